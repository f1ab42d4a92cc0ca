// The column scramble of the plan drawing files: characters, never bytes, a last row filled with
// blanks, surplus characters ignored on reading, and white space lost at the ends.
#include "view/core/scramble.h"

#include <gtest/gtest.h>

#include <string>

namespace kavox::view {
namespace {

constexpr std::size_t C = kScrambleColumns;

std::string repeatChar(const std::string& ch, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += ch;
    return out;
}

TEST(Scramble, ColumnsFromTheLastAndBackAgain) {
    // n = 2C + 3: three rows; the first R characters are the C-th, 2C-th, 3C-th (a blank).
    std::string text;
    for (std::size_t i = 0; i < 2 * C + 3; ++i)
        text += static_cast<char>('A' + i % 26);
    const std::string s = scramble(text);
    ASSERT_EQ(s.size(), 3 * C);
    EXPECT_EQ(s.substr(0, 3), (std::string{text[C - 1], text[2 * C - 1], ' '}));
    // The column c of row i is at (C - 1 - c) * R + i.
    for (std::size_t at = 0; at < text.size(); ++at)
        EXPECT_EQ(s[(C - 1 - at % C) * 3 + at / C], text[at]) << at;
    EXPECT_EQ(descramble(s), text);
    EXPECT_EQ(scramble(""), "");
    EXPECT_EQ(descramble(""), "");
}

TEST(Scramble, CyrillicIsCountedInCharacters) {
    const std::string text = "Периметр: датчик №5 — открыт" + repeatChar("ж", C);
    const std::size_t n = DecodeUtf8(text).size();
    const std::size_t R = (n + C - 1) / C;
    const std::string s = scramble(text);
    EXPECT_EQ(DecodeUtf8(s).size(), C * R);
    EXPECT_EQ(descramble(s), text);
}

TEST(Scramble, ReadingKeepsWholeRowsAndTrimsTheEnds) {
    struct Case {
        std::string stored, read;
    } cases[] = {
        // Fewer characters than columns: no row at all.
        {repeatChar("я", C - 1), ""},
        // Surplus characters after the last whole row are not used.
        {scramble("abc") + "XYZ", "abc"},
        // The line break at the end of a saved text is lost, and blanks at its start.
        {scramble("  line one\nline two\n"), "line one\nline two"},
        {scramble("\t\u00a0x\u3000"), "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(descramble(c.stored), c.read) << c.stored;
}

TEST(Scramble, InvalidBytesBecomeReplacementCharacters) {
    EXPECT_EQ(DecodeUtf8("a\xFF\xC3(b\xE2\x82"),
              (std::vector<char32_t>{U'a', 0xFFFD, 0xFFFD, U'(', U'b', 0xFFFD, 0xFFFD}));
    EXPECT_EQ(descramble(scramble("\xC0x")), "\xEF\xBF\xBDx");
    EXPECT_EQ(EncodeUtf8(DecodeUtf8("ok \xF0\x9F\x99\x82 \xD0\xB6")), "ok \xF0\x9F\x99\x82 \xD0\xB6");
}

}  // namespace
}  // namespace kavox::view
