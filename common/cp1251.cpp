/*
 * Converts between Windows-1251 and UTF-8 and compares Windows-1251 text without regard to letter
 * case. One table of code points drives both directions: it is expanded at compile time into ready
 * UTF-8 sequences for decoding, and searched or bypassed by arithmetic for encoding. Both
 * converters copy ASCII runs whole and treat the other bytes one character at a time. Malformed or
 * unmappable input becomes a question mark instead of stopping the conversion.
 */
#include "common/cp1251.h"

#include <array>
#include <cstring>

namespace kavox::text {
namespace {

// Indexed by the byte value. Byte 0x98 maps to U+0098, so every byte has a code point and decoding
// cannot fail. The arithmetic in unicodeToCp1251 relies on the entries from 0xC0 on being
// consecutive, starting at U+0410.
constexpr std::array<char16_t, 256> kTable = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007,  // 0x00
    0x0008, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E, 0x000F,  // 0x08
    0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017,  // 0x10
    0x0018, 0x0019, 0x001A, 0x001B, 0x001C, 0x001D, 0x001E, 0x001F,  // 0x18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 0x20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 0x28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 0x30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 0x38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 0x40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 0x48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 0x50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 0x58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 0x60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 0x68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 0x70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x007F,  // 0x78
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 0xC0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 0xC8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 0xD0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 0xD8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // 0xE0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // 0xE8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // 0xF0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // 0xF8
};

// The UTF-8 form of every byte, so a conversion copies instead of encoding.
struct Utf8Form {
    // Three bytes are enough because table entries are 16-bit values; positions past size are zero
    // and are not copied.
    std::array<char, 3> bytes;
    unsigned char size;
};
constexpr std::array<Utf8Form, 256> kUtf8 = [] {
    std::array<Utf8Form, 256> t{};
    for (std::size_t b = 0; b < 256; ++b) {
        const char32_t cp = kTable[b];
        if (cp < 0x80) {
            t[b] = {{static_cast<char>(cp), 0, 0}, 1};
        } else if (cp < 0x800) {
            // Byte 0xC0 is U+0410: the upper bits give 0xD0 and the lower six give 0x90.
            t[b] = {{static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F)), 0}, 2};
        } else {
            // Byte 0x88 is U+20AC and becomes E2 82 AC.
            t[b] = {{static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (cp & 0x3F))},
                    3};
        }
    }
    return t;
}();

}  // namespace

// Decodes one character at i, which must be below s.size(), since the first byte is read
// unchecked. Every path moves i forward by at least one, so a caller's loop ends even on garbage.
// On false, cp may hold a partial value and must not be used.
bool nextCodePoint(std::string_view s, std::size_t& i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        cp = b0;
        ++i;
        return true;
    } else if ((b0 & 0xE0) == 0xC0) {
        // min is the smallest value that needs this sequence length; it serves to reject overlong
        // forms after decoding.
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return false;
    }
    if (i + static_cast<std::size_t>(extra) >= s.size()) {  // sequence cut short
        // Skips just the lead byte, so what follows is examined afresh. A text ending in E2 82
        // therefore fails twice and yields two question marks in appendCp1251.
        ++i;
        return false;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            // The byte that broke the sequence may start a valid character, so it is not skipped
            // along with the lead byte.
            ++i;
            return false;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    // These sequences are well formed but encode overlong, out-of-range or surrogate values. i is
    // already past the whole sequence, so C0 80 yields one failure, not two.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    return true;
}

// Picks the length by the size of c alone and does not validate it, so the caller must pass a real
// code point. U+1F600 takes the last branch and gives F0 9F 98 80.
void appendCodePoint(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char32_t cp1251ToUnicode(unsigned char byte) { return kTable[byte]; }

// Leaves byte untouched when it returns false, so the caller has to check the result or preset a
// substitute.
bool unicodeToCp1251(char32_t cp, unsigned char& byte) {
    if (cp < 0x80) {
        byte = static_cast<unsigned char>(cp);
        return true;
    }
    if (cp >= 0x0410 && cp <= 0x044F) {  // А..я sit at 0xC0..0xFF in table order
        // U+0430 gives 0x20 + 0xC0 = 0xE0, the same place it has in the table.
        byte = static_cast<unsigned char>(cp - 0x0410 + 0xC0);
        return true;
    }
    // The remaining 64 bytes follow no simple order, so they are searched; U+20AC is found at
    // 0x88. ASCII and the 0xC0 block were settled above.
    for (std::size_t b = 0x80; b < 0xC0; ++b) {
        if (kTable[b] == cp) {
            byte = static_cast<unsigned char>(b);
            return true;
        }
    }
    return false;
}

void appendUtf8(std::string& out, std::string_view cp1251) {
    std::size_t i = 0;
    while (i < cp1251.size()) {
        // Finds the end of the ASCII run so that it can be appended in one call; the run is empty
        // when the text starts with a non-ASCII byte.
        std::size_t run = i;
        while (run < cp1251.size() && static_cast<unsigned char>(cp1251[run]) < 0x80) ++run;
        out.append(cp1251.data() + i, run - i);
        for (i = run; i < cp1251.size() && static_cast<unsigned char>(cp1251[i]) >= 0x80; ++i) {
            const Utf8Form& f = kUtf8[static_cast<unsigned char>(cp1251[i])];
            out.append(f.bytes.data(), f.size);
        }
    }
}

std::string toUtf8(std::string_view cp1251) {
    std::string out;
    out.reserve(cp1251.size());  // grows only for letters beyond ASCII; short names stay in place
    appendUtf8(out, cp1251);
    return out;
}

// The reverse of appendUtf8, but lossy: a character without a Windows-1251 byte, or an invalid
// sequence, turns into a question mark. Existing content of out is kept.
void appendCp1251(std::string& out, std::string_view utf8) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t run = i;
        while (run < utf8.size() && static_cast<unsigned char>(utf8[run]) < 0x80) ++run;
        out.append(utf8.data() + i, run - i);
        i = run;
        // nextCodePoint advances i here, on failure as well. The loop stops at the next ASCII
        // byte, where the outer loop starts a new run.
        while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) >= 0x80) {
            char32_t cp = 0;
            unsigned char b = '?';
            if (nextCodePoint(utf8, i, cp) && unicodeToCp1251(cp, b))
                out.push_back(static_cast<char>(b));
            else
                out.push_back('?');
        }
    }
}

std::string toCp1251(std::string_view utf8) {
    std::string out;
    // Enough for the whole result: each output byte uses up at least one input byte, so the text
    // cannot grow.
    out.reserve(utf8.size());
    appendCp1251(out, utf8);
    return out;
}

std::size_t utf8Length(std::string_view utf8) {
    std::size_t n = 0;
    // Counts the bytes that are not continuation bytes, one per character in valid UTF-8: 61 D0 AF
    // is three bytes and gives 2. Nothing is validated, so stray continuation bytes are not
    // counted.
    for (unsigned char b : utf8)
        if ((b & 0xC0) != 0x80) ++n;
    return n;
}

std::string cp1251UpperCase(std::string_view bytes) {
    std::string out(bytes);
    for (char& c : out)
        c = static_cast<char>(cp1251Upper(static_cast<unsigned char>(c)));
    return out;
}

bool cp1251EqualNoCase(std::string_view a, std::string_view b) {
    // Folding maps one byte to one byte, so texts of different length cannot be equal.
    if (a.size() != b.size()) return false;
    // The empty test comes first so that memcmp is not handed the null pointer an empty view may
    // hold.
    if (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0) return true;  // mostly spelt alike
    for (std::size_t i = 0; i < a.size(); ++i)
        if (cp1251Upper(static_cast<unsigned char>(a[i])) != cp1251Upper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Folds with the same cp1251Upper as cp1251EqualNoCase, so texts that compare equal there hash
// alike. A hash table using the pair depends on that; change the folding in both together.
std::size_t cp1251FoldedHash(std::string_view bytes) {
    std::size_t h = 14695981039346656037ull;  // FNV-1a over the folded bytes
    for (char c : bytes) h = (h ^ cp1251Upper(static_cast<unsigned char>(c))) * 1099511628211ull;
    return h;
}

}  // namespace kavox::text
