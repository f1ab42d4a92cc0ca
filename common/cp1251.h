// Windows-1251 <-> UTF-8 conversion with our own table.
//
// Files and wire formats of the complex are Windows-1251; inside the programs text is UTF-8.
// Every one of the 256 bytes maps to one code point (0x98, undefined in the code page, maps to
// U+0098), so bytes -> UTF-8 -> bytes is lossless for any byte string, scrambled passwords included.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kavox::text {

// Code point of one Windows-1251 byte.
char32_t cp1251ToUnicode(unsigned char byte);

// Windows-1251 byte for a code point; false when the code page has no such character.
bool unicodeToCp1251(char32_t cp, unsigned char& byte);

// Windows-1251 bytes -> UTF-8.
std::string toUtf8(std::string_view cp1251);

// UTF-8 -> Windows-1251 bytes. Characters the code page lacks, and malformed UTF-8 sequences,
// become '?'.
std::string toCp1251(std::string_view utf8);

// The same conversions appended to out.
void appendUtf8(std::string& out, std::string_view cp1251);
void appendCp1251(std::string& out, std::string_view utf8);

// Decodes one UTF-8 sequence at s[i] (i < s.size()) and advances i. False for a malformed,
// overlong or surrogate sequence (i then moves past its first byte, or past the whole sequence
// when only its value is wrong).
bool nextCodePoint(std::string_view s, std::size_t& i, char32_t& cp);
// Appends one code point as UTF-8.
void appendCodePoint(std::string& out, char32_t cp);

// Number of characters (code points) in a UTF-8 text; "at most N characters" counts these.
std::size_t utf8Length(std::string_view utf8);

namespace detail {
// The fold of every byte.
inline constexpr std::array<unsigned char, 256> kCp1251UpperOf = [] {
    std::array<unsigned char, 256> t{};
    for (int b = 0; b < 256; ++b) {
        int u = b;
        if (b >= 'a' && b <= 'z') u = b - 32;
        else if (b >= 0xE0) u = b - 32;  // а..я -> А..Я
        else if (b == 0xB8) u = 0xA8;    // ё -> Ё
        t[static_cast<std::size_t>(b)] = static_cast<unsigned char>(u);
    }
    return t;
}();
}  // namespace detail

// Upper-case fold of one Windows-1251 byte (Latin and Cyrillic letters), for names compared
// without regard to case. A lookup: names are folded a byte at a time in every INI key lookup.
inline unsigned char cp1251Upper(unsigned char byte) { return detail::kCp1251UpperOf[byte]; }

// Windows-1251 bytes with every byte folded by cp1251Upper.
std::string cp1251UpperCase(std::string_view bytes);

// True when two Windows-1251 byte strings are the same after cp1251Upper on every byte.
bool cp1251EqualNoCase(std::string_view a, std::string_view b);

// Hash of Windows-1251 bytes folded by cp1251Upper: equal for names cp1251EqualNoCase calls equal.
std::size_t cp1251FoldedHash(std::string_view bytes);

}  // namespace kavox::text
