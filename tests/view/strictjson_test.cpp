// The strict JSON reader: literals kept as written, strict conversions, strings decoded safely.
#include "view/core/strictjson.h"

#include <gtest/gtest.h>

#include <climits>

namespace kavox::view::json {
namespace {

// Feeds short JSON texts to Parse and checks two stages apart: the parse, which keeps a number as
// it was written, and ToInteger, ToText and ToBool, which decide whether the parsed value suits
// the wanted type. The conversions take null as the type's empty value, and a refused ToInteger or
// ToText leaves the caller's variable as it was. Malformed or too deeply nested text gives no
// value.
TEST(StrictJson, IntegersTakeOnlyIntegerLiteralsInRange) {
    struct Case {
        const char* text;
        bool ok;
        int64_t value;
    } cases[] = {
        {"5", true, 5},           {"-0", true, 0},   {"null", true, 0}, {"2147483647", true, INT_MAX},
        {"2147483648", false, 0}, {"5.0", false, 0}, {"5e0", false, 0}, {"\"5\"", false, 0},
        {"true", false, 0},       {"[5]", false, 0},
    };
    for (const Case& c : cases) {
        const auto v = Parse(c.text);
        ASSERT_TRUE(v) << c.text;
        // 77 is no case's expected value, so a refusal that still wrote to n would show: "5.0"
        // must leave 77, while null must turn it into 0.
        int64_t n = 77;
        EXPECT_EQ(ToInteger(*v, INT_MIN, INT_MAX, n), c.ok) << c.text;
        EXPECT_EQ(n, c.ok ? c.value : 77) << c.text;
    }
}

TEST(StrictJson, TextAndFlagsAreStrict) {
    std::string s = "old";
    // Starts true so that the change to false made by null is visible at the end.
    bool b = true;
    EXPECT_FALSE(ToText(*Parse("5"), s));
    EXPECT_EQ(s, "old");
    EXPECT_TRUE(ToText(*Parse("null"), s));
    EXPECT_EQ(s, "");
    EXPECT_FALSE(ToBool(*Parse("1"), b));
    EXPECT_FALSE(ToBool(*Parse("\"true\""), b));
    EXPECT_TRUE(ToBool(*Parse("null"), b));
    EXPECT_FALSE(b);
}

TEST(StrictJson, StringsDecodeEscapesSurrogatesAndBadBytes) {
    struct Case {
        std::string text;
        std::string decoded;
    } cases[] = {
        {R"("a\"b\\c\/d\n\t")", "a\"b\\c/d\n\t"},
        {R"("\u0416\u00e9")", "Жé"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\ud83d!")", "\xEF\xBF\xBD!"},  // lone high surrogate
        {R"("\ud83d\u0041")",
         "\xEF\xBF\xBD"
         "A"},                                                         // high surrogate before a plain escape
        {"\"\xC3(\"", "\xEF\xBF\xBD("},                                // broken UTF-8 byte
        {"\"\xED\xA0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
        {"\"Ёж\"", "Ёж"},
    };
    for (const Case& c : cases) {
        const auto v = Parse(c.text);
        // An ASSERT, since v is dereferenced on the next lines.
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(v->kind, Value::Kind::String);
        EXPECT_EQ(v->text, c.decoded) << c.text;
    }
}

TEST(StrictJson, MalformedTextsAreRefusedWithAPlace) {
    for (const char* text : {"", "{", "[1,]", "{\"a\" 1}", "01", "1.", "-", "\"a\nb\"", "\"\\x\"", "tru", "{} x",
                             "[1 2]", "{\"a\":1,}", "\"\\u12\""}) {
        std::string error;
        EXPECT_FALSE(Parse(text, &error)) << text;
        EXPECT_NE(error.find("JSON at byte"), std::string::npos) << text;
    }
    // The brackets balance, so depth is the one reason left to refuse this text; 50 levels must
    // still pass.
    std::string deep(kMaxDepth + 5, '[');
    deep += std::string(kMaxDepth + 5, ']');
    EXPECT_FALSE(Parse(deep));
    std::string fine(50, '[');
    fine += std::string(50, ']');
    EXPECT_TRUE(Parse(fine));
}

TEST(StrictJson, ObjectsKeepMembersInOrderAndKeysMatchWithoutCase) {
    const auto v = Parse(R"( {"B": 1, "a": [true, null], "b": "x"} )");
    ASSERT_TRUE(v);
    // "B" and "b" differ in case alone, yet both stay: Parse merges no members, and comparing
    // without case is left to SameKey.
    ASSERT_EQ(v->members.size(), 3u);
    EXPECT_EQ(v->members[0].key, "B");
    EXPECT_EQ(v->members[1].value.items.size(), 2u);
    EXPECT_TRUE(SameKey("WndWidth", "wndwidth"));
    EXPECT_FALSE(SameKey("WndWidth", "WndWidth2"));
}

}  // namespace
}  // namespace kavox::view::json
