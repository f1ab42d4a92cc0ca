// The Lyrne import parser: points of kind "CO" become objects in file order, with the keys found
// anywhere in a line, "end" clearing what was gathered, and the three kinds of line end.
#include "setup/lyrneimport.h"
#include "common/cp1251.h"

#include <gtest/gtest.h>

using namespace kavox;
using namespace kavox::setup;

namespace {

// name|id|description of every point.
std::vector<std::string> points(const std::string& utf8Text) {
    std::vector<std::string> out;
    // The cases are written in UTF-8 but LyrneLines expects cp1251 bytes, hence the conversion.
    // The parser leaves the point's id in IconPath[0] and its description in IconPath[1].
    for (const ini::ObjectRecord& r : ParseLyrnePoints(LyrneLines(text::toCp1251(utf8Text))))
        out.push_back(r.Name + "|" + r.IconPath[0] + "|" + r.IconPath[1]);
    return out;
}

}  // namespace

TEST(SetupLyrneImport, PointsOfKindCoInFileOrder) {
    struct Case {
        const char* what;
        const char* file;
        std::vector<std::string> points;
    };
    const Case cases[] = {
        {"six lines",
         "object=\r\nname=Gate 1\r\ndesc=North\r\nphispointtype=CO\r\npointid=17\r\nend\r\n",
         {"Gate 1|17|North"}},
        {"kind CD", "object=\r\nname=Gate 1\r\ndesc=North\r\nphispointtype=CD\r\npointid=17\r\nend\r\n", {}},
        {"id before name", "object=\npointid=5\nphispointtype=CO\nname=Ворота\nend\n", {"Ворота|5|"}},
        {"no desc", "object=\rname=A\rphispointtype=CO\rpointid=1\rend\r", {"A|1|"}},
        {"name=Legend cleared at its own line", "object=\nname=Legend\nphispointtype=CO\npointid=3\nend\n", {}},
        {"name=Legend made on that line when kind and id came first",
         "object=\nphispointtype=CO\npointid=3\nname=Legend\n",
         {"Legend|3|"}},
        {"name and desc on one line", "object=\n  name=X desc=Y\nphispointtype=CO\npointid=9\n", {"X desc=Y|9|Y"}},
        {"object= clears a half point", "name=Old\nobject=\nphispointtype=CO\npointid=4\n", {}},
        {"two points, blanks kept, no last line end",
         "object=\nname= P 1 \nphispointtype=CO\npointid=1\nend\nobject=\nname=P2\nphispointtype=CO\npointid=2",
         {" P 1 |1|", "P2|2|"}},
        {"kind compared exactly", "name=A\nphispointtype=CO \npointid=1\n", {}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A point is made on the line that completes name, kind and id, before that line is
        // searched for "end". So "name=Legend" still yields a point when kind and id came first,
        // and otherwise clears the name just read. A value runs to the end of its line: "name=X
        // desc=Y" gives the name "X desc=Y" and the description "Y".
        EXPECT_EQ(points(c.file), c.points);
    }
}

TEST(SetupLyrneImport, ObjectsAreNetworkPointsUnderTheRoot) {
    // Lines go straight to the parser here; neither "object=" nor "end" is needed to make a point.
    const auto r = ParseLyrnePoints({"name=Gate", "phispointtype=CO", "pointid=17"});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Type, 100);
    EXPECT_EQ(r[0].Level, 1);
    EXPECT_EQ(r[0].Num1 + r[0].Num2 + r[0].Num3, 0);
    EXPECT_FALSE(r[0].IconVisible);
    EXPECT_EQ(r[0].X, 0);
    EXPECT_EQ(r[0].Y, 0);
    EXPECT_FALSE(r[0].DK);
    // Slots 0 and 1 carry id and description, so the check starts at 2.
    for (int k = 2; k < 8; ++k)
        EXPECT_TRUE(r[0].IconPath[static_cast<std::size_t>(k)].empty()) << k;
}

TEST(SetupLyrneImport, LineEnds) {
    // "\r\n" counts as one line end, not two, so no empty line appears between "a" and "b".
    EXPECT_EQ(LyrneLines("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    // The second "\r\n" ends an empty line, which is kept; nothing is added after the last line
    // end.
    EXPECT_EQ(LyrneLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(LyrneLines("\xc4\xe0"), (std::vector<std::string>{"Да"}));
    EXPECT_TRUE(LyrneLines("").empty());
}
