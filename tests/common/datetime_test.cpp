/*
 * Checks that calendar parts, a day count held in a double, and text all convert to the same
 * moment. Day 0.0 is 1899-12-30, and the time of day is the fraction, so 18:00 adds 0.75.
 */
#include "common/datetime.h"

#include <gtest/gtest.h>

using namespace kavox;

TEST(DateTime, KnownValues) {
    struct Row {
        DateTimeParts p;
        double value;
        const char* text;
    };
    const Row rows[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0, "1899-12-30 00:00:00"},
        {{1900, 1, 1, 0, 0, 0, 0}, 2.0, "1900-01-01 00:00:00"},
        {{2000, 2, 29, 12, 0, 0, 0}, 36585.5, "2000-02-29 12:00:00"},
        {{2026, 12, 16, 18, 0, 0, 0}, 46372.75, "2026-12-16 18:00:00"},
    };
    for (const auto& r : rows) {
        EXPECT_DOUBLE_EQ(EncodeDateTime(r.p), r.value) << r.text;
        EXPECT_EQ(FormatDateTime(r.value), r.text);
        // Starts at a value no row uses, so a parse that succeeds without storing a result is
        // noticed.
        double back = -1;
        ASSERT_TRUE(ParseDateTime(r.text, back)) << r.text;
        EXPECT_DOUBLE_EQ(back, r.value);
    }
}

TEST(DateTime, RoundsToTheSecondEdge) {
    // 23:59:59.9996 must not print as 23:59:59 of one day and 00:00 of the next at once.
    const double v = EncodeDateTime({2026, 1, 1, 23, 59, 59, 999}) + 0.4 / 86400000.0;
    // The fraction of a second is dropped; rounding it up would print 2026-01-02 00:00:00.
    EXPECT_EQ(FormatDateTime(v), "2026-01-01 23:59:59");
}

TEST(DateTime, RejectsImpossibleText) {
    double v = 0;
    for (const char* bad : {"2026-02-30 00:00:00", "2026-13-01", "2026-01-01 24:00:00", "2026-1-1", "", "abcd-ef-gh",
                            "2026-01-01T00:00:00", "2026-01-01 00:00:0x"})
        EXPECT_FALSE(ParseDateTime(bad, v)) << bad;
    EXPECT_TRUE(ParseDateTime("2024-02-29", v));
}
