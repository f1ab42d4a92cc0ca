/*
 * Checks the conversion between Windows-1251 and UTF-8 in both directions, then the case folding
 * that works directly on the single-byte form. A full pass over the 256 byte values shows that
 * nothing is lost, and a table pins chosen bytes to their characters. Input that has no
 * single-byte form must turn into question marks rather than fail.
 */
#include "common/cp1251.h"

#include <gtest/gtest.h>

using namespace kavox::text;

TEST(Cp1251, EveryByteRoundTrips) {
    std::string all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string utf8 = toUtf8(all);
    EXPECT_EQ(toCp1251(utf8), all);
    // Characters are counted, not bytes: the upper half takes more than one byte each in UTF-8.
    EXPECT_EQ(utf8Length(utf8), 256u);
}

TEST(Cp1251, KnownBytes) {
    struct Row {
        unsigned char byte;
        const char* utf8;
    };
    const Row rows[] = {
        {0x41, "A"},       {0xC0, "А"}, {0xFF, "я"}, {0xA8, "Ё"}, {0xB8, "ё"}, {0xB9, "№"},
        {0x88, "€"},       {0x96, "–"}, {0x97, "—"}, {0xAB, "«"}, {0xBB, "»"}, {0x98, "\xC2\x98"},
        {0x80, "Ђ"},       {0xA0, "\xC2\xA0"},
    };
    for (const auto& r : rows) {
        std::string b(1, static_cast<char>(r.byte));
        EXPECT_EQ(toUtf8(b), r.utf8) << int(r.byte);
        EXPECT_EQ(toCp1251(r.utf8), b) << int(r.byte);
    }
}

TEST(Cp1251, UnmappableAndMalformedBecomeQuestionMarks) {
    EXPECT_EQ(toCp1251("a\xE4\xB8\xAD" "b"), "a?b");        // a CJK character
    EXPECT_EQ(toCp1251("a\xFF" "b"), "a?b");                // not UTF-8
    EXPECT_EQ(toCp1251("a\xD0"), "a?");                     // cut short
    EXPECT_EQ(toCp1251("\xC0\x80"), "?");                   // overlong NUL
    EXPECT_EQ(toCp1251("Пример"), "\xCF\xF0\xE8\xEC\xE5\xF0");
}

TEST(Cp1251, UpperFold) {
    EXPECT_EQ(cp1251Upper('a'), 'A');
    EXPECT_EQ(cp1251Upper(0xE0), 0xC0);
    // This pair lies 0x10 apart, while 0xE0 and 0xC0 lie 0x20 apart, so one fixed offset cannot
    // fold both.
    EXPECT_EQ(cp1251Upper(0xB8), 0xA8);
    EXPECT_EQ(cp1251Upper('1'), '1');
}

TEST(Cp1251, FoldedTextsAndEqualityWithoutCase) {
    const std::string mixed = toCp1251("Ёлка-1 Zz"), upper = toCp1251("ЁЛКА-1 ZZ");
    EXPECT_EQ(cp1251UpperCase(mixed), upper);
    EXPECT_EQ(cp1251UpperCase(""), "");
    EXPECT_TRUE(cp1251EqualNoCase(mixed, upper));
    EXPECT_TRUE(cp1251EqualNoCase("", ""));
    EXPECT_FALSE(cp1251EqualNoCase(mixed, upper + " "));           // lengths differ
    EXPECT_FALSE(cp1251EqualNoCase(toCp1251("ёлка"), toCp1251("елка")));  // Ё is its own letter
    EXPECT_FALSE(cp1251EqualNoCase("a[", "A{"));                   // only letters fold
}
