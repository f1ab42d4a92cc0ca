/*
 * Reorders text through a table of 16 columns and back. Both directions decode UTF-8 into code
 * points first, so a multi-byte character moves as one piece, and encode again at the end.
 * scramble pads its last row with blanks; descramble cannot tell these from blanks of the text, so
 * it trims both ends and white space around the original is lost.
 */
#include "view/core/scramble.h"

#include "common/cp1251.h"

namespace kavox::view {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isUnicodeSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::vector<char32_t> DecodeUtf8(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        out.push_back(text::nextCodePoint(text, i, cp) ? cp : kReplacement);
    }
    return out;
}

std::string EncodeUtf8(const std::vector<char32_t>& chars) {
    std::string out;
    out.reserve(chars.size());
    for (char32_t c : chars)
        text::appendCodePoint(out, c);
    return out;
}

std::string scramble(std::string_view text) {
    const std::vector<char32_t> in = DecodeUtf8(text);
    constexpr std::size_t C = kScrambleColumns;
    // 18 characters give R = (18 + 15) / 16 = 2 and 32 places; the output starts with in[15] and a
    // blank for the missing in[31].
    const std::size_t R = (in.size() + C - 1) / C;
    std::vector<char32_t> out;
    out.reserve(C * R);
    for (std::size_t c = C; c-- > 0;)
        for (std::size_t i = 0; i < R; ++i) {
            const std::size_t at = c + i * C;
            out.push_back(at < in.size() ? in[at] : U' ');
        }
    return EncodeUtf8(out);
}

std::string descramble(std::string_view text) {
    const std::vector<char32_t> in = DecodeUtf8(text);
    constexpr std::size_t C = kScrambleColumns;
    // Rounds down: characters beyond the last full multiple of 16 are ignored.
    const std::size_t R = in.size() / C;
    std::vector<char32_t> out;
    out.reserve(C * R);
    // Column c was written as block 15 - c, so with R = 2 the first character comes from in[30].
    for (std::size_t i = 0; i < R; ++i)
        for (std::size_t c = 0; c < C; ++c)
            out.push_back(in[i + R * (C - 1 - c)]);
    std::size_t begin = 0, end = out.size();
    while (begin < end && isUnicodeSpace(out[begin]))
        ++begin;
    while (end > begin && isUnicodeSpace(out[end - 1]))
        --end;
    return EncodeUtf8(std::vector<char32_t>(out.begin() + begin, out.begin() + end));
}

}  // namespace kavox::view
