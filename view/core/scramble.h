// The column scramble of the page's plan drawing files: the text's characters laid row by row
// into a table of kScrambleColumns columns and written column by column, last column first.
// Characters are Unicode characters (UTF-8 decoded), never bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavox::view {

// Files written with one column count are read back only with the same count.
inline constexpr std::size_t kScrambleColumns = 16;

// The code points of a UTF-8 text; an invalid byte gives U+FFFD.
std::vector<char32_t> DecodeUtf8(std::string_view text);
std::string EncodeUtf8(const std::vector<char32_t>& chars);

// C·R characters (R = n / C rounded up); the missing places of the last row are blanks.
std::string scramble(std::string_view text);
// The table read back row by row from the first C·(m / C) characters, white space removed from
// both ends; a text shorter than C characters gives "".
std::string descramble(std::string_view text);

}  // namespace kavox::view
