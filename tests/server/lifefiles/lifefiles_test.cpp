// Last-alive files, the window layout file, the reason and measure lists and the start-up status
// texts, on real files in a temporary folder and with the fake clock.
#include "server/lifefiles/alivefiles.h"
#include "tests/support/testfakes.h"
#include "common/commentlists.h"
#include "server/lifefiles/statustexts.h"
#include "server/lifefiles/windowlayout.h"

#include "common/clock.h"
#include "common/datetime.h"
#include "common/inifile.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

using namespace kavox;
using namespace kavox::lifefiles;
using namespace kavox::comments;

namespace {

// Base for three suites: AliveFiles, LayoutFile and CommentLists are aliases of this class, and
// each test gets its own instance, so neither files nor clock time carry over from one test to the
// next.
class TempFolder : public ::testing::Test {
protected:
    // The clock set here is program-wide, while clock_ dies with the fixture. TearDown therefore
    // has to take it back before the members are destroyed, or the program would keep a dangling
    // pointer.
    void SetUp() override { SetClock(&clock_); }
    void TearDown() override { SetClock(nullptr); }
    // Plain joining is enough because folder_ is created with PathEnd::Slash, so dir_ already ends
    // in a slash.
    std::string path(const std::string& name) const { return dir_ + name; }
    // Uses EXPECT because ASSERT needs a function returning void; after a failed read the test
    // goes on with whatever bytes holds.
    static std::string content(const std::string& p) {
        std::string bytes;
        EXPECT_TRUE(readFile(p, bytes)) << p;
        return bytes;
    }
    // A failed ASSERT here leaves only put, not the calling test, which then runs on with the
    // failure recorded.
    static void put(const std::string& p, const std::string& bytes) { ASSERT_TRUE(writeFileAtomic(p, bytes)); }
    // Follows the fake clock, so the value stays the same until a test advances the clock.
    std::string stampNow() { return "<SAVE>" + FormatDateTime(clock_.now()) + "</SAVE>"; }

    // Must stay declared before dir_, which is initialised from it. The full qualification is
    // needed because inside this class the plain name means the fixture itself.
    kavox::testsupport::TempFolder folder_{"kavox-lifefiles", kavox::testsupport::PathEnd::Slash};
    const std::string dir_ = folder_.path;
    FakeClock clock_{0, EncodeDateTime({2026, 12, 16, 22, 30, 5})};
};

using AliveFiles = TempFolder;

// One call both reports what the file said and replaces it, so every case checks the result, the
// six date parts and the stamp left behind, even where no file existed.
TEST_F(AliveFiles, WhatAFileSaysAndTheFreshStampLeftBehind) {
    struct Case {
        std::optional<std::string> content;  // nullopt: no file
        int result;
        std::array<int, 6> parts;
    };
    const std::array<int, 6> none{0, 0, 0, 0, 0, 0};
    // CLOSE counts only at the very start of the file: CLOSEDOWN still reads as closed, but a
    // leading blank makes it unreadable. A stamp needs both tags and a real calendar date, so 30
    // February is refused although each of its numbers is in range by itself.
    const Case cases[] = {
        {std::nullopt, kAliveMissing, none},
        {"CLOSE", kAliveClosed, none},
        {"CLOSEDOWN", kAliveClosed, none},
        {" CLOSE", kAliveUnreadable, none},
        {"<SAVE>2019-12-05 14:07:33</SAVE>", kAliveStamp, {2019, 12, 5, 14, 7, 33}},
        {"<SAVE>2019-1x-05 14:07:33</SAVE>", kAliveUnreadable, none},
        {"<SAVE>2019-12-05 14:07:33", kAliveUnreadable, none},  // no closing tag
        {"<SAVE></SAVE>", kAliveUnreadable, none},
        {"", kAliveUnreadable, none},
        // Numbers that form no real date or time count as no stamp.
        {"<SAVE>2019-13-05 14:07:33</SAVE>", kAliveUnreadable, none},
        {"<SAVE>2019-02-30 14:07:33</SAVE>", kAliveUnreadable, none},
        {"<SAVE>2019-12-05 24:07:33</SAVE>", kAliveUnreadable, none},
        {"<SAVE>0000-12-05 14:07:33</SAVE>", kAliveUnreadable, none},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new file name per case keeps the stamp written by one case from being read by the
        // next.
        const std::string p = path("wardcore.gs" + std::to_string(++n));
        if (c.content) put(p, *c.content);
        // Filled with nines so that zeros in the result prove the call cleared the parts itself.
        std::array<int, 6> got{9, 9, 9, 9, 9, 9};
        const int result = StampAliveFile(p, got[0], got[1], got[2], got[3], got[4], got[5]);
        const std::string label = c.content ? "\"" + *c.content + "\"" : "missing";
        EXPECT_EQ(result, c.result) << label;
        EXPECT_EQ(got, c.parts) << label;
        const std::string after = content(p);
        EXPECT_EQ(after, stampNow()) << label;
        // 6 characters of opening tag, 19 of date and time, 7 of closing tag.
        EXPECT_EQ(after.size(), 32u);
    }
}

TEST_F(AliveFiles, AFileThatCannotBeWrittenGivesUnreadable) {
    // A regular file used as a folder: nothing can be created below it, whatever rights the test
    // runs with.
    put(path("plain"), "x");
    int y = 9, mo = 9, d = 9, h = 9, mi = 9, s = 9;
    // Although no such file exists, the result is unreadable and not missing, because the new
    // stamp could not be written.
    EXPECT_EQ(StampAliveFile(path("plain/wardcore.gs1"), y, mo, d, h, mi, s), kAliveUnreadable);
    EXPECT_EQ(y + mo + d + h + mi + s, 0);
    WriteAliveClose(path("plain/wardcore.gs1"));  // ignored failure, no throw
}

// Two files take turns, so while one is being rewritten the other still holds the previous stamp.
TEST_F(AliveFiles, StampCycleAlternatesStartingWithGs1AndCloseWritesBoth) {
    bool toggle = false;
    std::string stamps[3];
    for (auto& stamp : stamps) {
        // Taken before the call; the fake clock stands still in between, so the file must hold
        // exactly this text.
        stamp = stampNow();
        StampNextAliveFile(dir_, "wardcore", toggle);
        // Comparing addresses picks out the first pass, after which only gs1 may exist.
        if (&stamp == &stamps[0]) {
            EXPECT_EQ(content(path("wardcore.gs1")), stamps[0]);
            EXPECT_FALSE(std::filesystem::exists(path("wardcore.gs2")));
        }
        clock_.advance(kAliveStampIntervalMs);
    }
    EXPECT_NE(stamps[0], stamps[1]);
    // The passes write gs1, gs2, gs1, so gs1 holds the third stamp and gs2 the second; three flips
    // from false leave the toggle true.
    EXPECT_EQ(content(path("wardcore.gs1")), stamps[2]);
    EXPECT_EQ(content(path("wardcore.gs2")), stamps[1]);
    EXPECT_TRUE(toggle);

    // The last argument picks the file: false is gs1, true is gs2.
    WriteAliveClose(AliveFilePath(dir_, "wardcore", false));
    WriteAliveClose(AliveFilePath(dir_, "wardcore", true));
    EXPECT_EQ(content(path("wardcore.gs1")), "CLOSE");
    EXPECT_EQ(content(path("wardcore.gs2")), "CLOSE");
}

TEST(AbnormalEnd, DecisionTable) {
    // t1 < t2 < now, all different, so the result shows which source was chosen.
    const double now = 46000.9, t1 = 46000.25, t2 = 46000.5;
    const AliveReading missing{kAliveMissing, 0}, closed{kAliveClosed, 0}, bad{kAliveUnreadable, 0};
    const AliveReading stamp1{kAliveStamp, t1}, stamp2{kAliveStamp, t2};
    struct Case {
        AliveReading gs1, gs2;
        std::optional<double> expected;
    };
    // A close in either file means no abnormal end, even beside a stamp. Otherwise the later stamp
    // wins, or the only one. Without a stamp, two unreadable files give the current time, while a
    // missing file gives no event.
    const Case cases[] = {
        {stamp1, stamp2, t2},
        {stamp2, stamp1, t2},
        {stamp1, stamp1, t1},
        {stamp1, bad, t1},
        {stamp1, missing, t1},
        {missing, stamp2, t2},
        {bad, stamp2, t2},
        {bad, bad, now},
        {missing, missing, std::nullopt},
        {missing, bad, std::nullopt},
        {bad, missing, std::nullopt},
        {closed, stamp2, std::nullopt},
        {stamp1, closed, std::nullopt},
        {closed, closed, std::nullopt},
        {bad, closed, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(AbnormalEndTime({cases[i].gs1, cases[i].gs2}, now), cases[i].expected) << "case " << i;
}

TEST_F(AliveFiles, StartAfterEachKindOfPreviousEnd) {
    struct Case {
        const char* what;
        std::optional<std::string> gs1, gs2;
        std::optional<double> expected;  // time of the abnormal-end event
    };
    const double now = clock_.now();
    // Runs the same decision from real file contents. In the "both dates impossible" case month 13
    // and minute 61 make both files unreadable, so the event gets the current time; with only gs1
    // spoiled, the time of gs2 is used.
    const Case cases[] = {
        {"first start", std::nullopt, std::nullopt, std::nullopt},
        {"confirmed close", "CLOSE", "CLOSE", std::nullopt},
        {"killed", "<SAVE>2026-12-16 21:58:10</SAVE>", "<SAVE>2026-12-16 21:59:10</SAVE>",
         EncodeDateTime({2026, 12, 16, 21, 59, 10})},
        {"killed, gs1 newer", "<SAVE>2026-12-16 22:00:10</SAVE>", "<SAVE>2026-12-16 21:59:10</SAVE>",
         EncodeDateTime({2026, 12, 16, 22, 0, 10})},
        {"gs1 missing, gs2 malformed", std::nullopt, "garbage", std::nullopt},
        {"both dates impossible", "<SAVE>2026-13-16 21:58:10</SAVE>", "<SAVE>2026-12-16 21:61:10</SAVE>", now},
        {"one stamp impossible", "<SAVE>2026-00-16 21:58:10</SAVE>", "<SAVE>2026-12-16 21:59:10</SAVE>",
         EncodeDateTime({2026, 12, 16, 21, 59, 10})},
    };
    for (const auto& c : cases) {
        // The pointer difference is the case's index and works only while c is a reference into
        // the array.
        const std::string name = std::string("wardcore_case") + std::to_string(&c - cases);
        if (c.gs1) put(AliveFilePath(dir_, name, false), *c.gs1);
        if (c.gs2) put(AliveFilePath(dir_, name, true), *c.gs2);
        const AliveReadings r = ReadAliveFilesAtStart(dir_, name);
        const std::optional<double> t = AbnormalEndTime(r, clock_.now());
        // Must be an ASSERT: it guarantees that c.expected has a value when t has one, which the
        // dereference below relies on.
        ASSERT_EQ(t.has_value(), c.expected.has_value()) << c.what;
        if (t) {
            EXPECT_NEAR(*t, *c.expected, 1e-9) << c.what;
        }
        // Reading at the start also stamps both files afresh, whatever they held, so a CLOSE does
        // not survive into the new run.
        EXPECT_EQ(content(AliveFilePath(dir_, name, false)), stampNow()) << c.what;
        EXPECT_EQ(content(AliveFilePath(dir_, name, true)), stampNow()) << c.what;
    }
}

using LayoutFile = TempFolder;

TEST_F(LayoutFile, DefaultsMinimumsAndNonDecimalValues) {
    // No file at all: loading still succeeds and gives the defaults.
    const WindowLayout missing = LoadWindowLayout(path("wardcore.ini"));
    EXPECT_EQ(missing.LayoutLeft, -10);
    EXPECT_EQ(missing.LayoutTop, -10);
    EXPECT_EQ(missing.LayoutWidth, 0);
    EXPECT_EQ(missing.LayoutHeight, 0);
    EXPECT_TRUE(PlaceWindow(missing, false).maximised);

    put(path("wardcore.ini"),
        "[MAINFORM]\r\nMainFormLeft=12\r\nMainFormTop=34\r\nMainFormWidth=0\r\nMainFormHeight=50\r\n");
    // The [SIZES] section is absent, so these are defaults; the panel's default of 260 differs
    // from its minimum of 250 tested below.
    const WindowLayout noSizes = LoadWindowLayout(path("wardcore.ini"));
    EXPECT_EQ(noSizes.panel1Width, 260);
    EXPECT_EQ(noSizes.fontPt, 8);
    EXPECT_EQ(noSizes.columnWidths, (std::array<int, 8>{50, 115, 150, 150, 150, 150, 150, 150}));
    // Width 0 and height 50 are both raised to 100 when the window is placed, while the position
    // is taken unchanged.
    const WindowPlacement placed = PlaceWindow(noSizes, true);
    EXPECT_FALSE(placed.maximised);
    EXPECT_EQ(placed.left, 12);
    EXPECT_EQ(placed.top, 34);
    EXPECT_EQ(placed.width, 100);
    EXPECT_EQ(placed.height, 100);

    // Only plain decimal numbers count. 12px gives the default 0 and not 12, and $0A gives font 8
    // and not 10.
    put(path("wardcore.ini"),
        "[MAINFORM]\r\nMainFormLeft=0x20\r\nMainFormTop=abc\r\nMainFormWidth=101\r\nMainFormHeight=12px\r\n"
        "[SIZES]\r\nPanel1_Width=100\r\nFont=$0A\r\nCol3_Width=-7\r\nCol8_Width=333\r\n");
    const WindowLayout odd = LoadWindowLayout(path("wardcore.ini"));
    EXPECT_EQ(odd.LayoutLeft, -10);
    EXPECT_EQ(odd.LayoutTop, -10);
    EXPECT_EQ(odd.LayoutWidth, 101);
    EXPECT_EQ(odd.LayoutHeight, 0);
    // The 100 in the file is a valid number below the minimum, so it is raised to 250. Column
    // widths have no such minimum: -7 is kept.
    EXPECT_EQ(odd.panel1Width, 250);
    EXPECT_EQ(odd.fontPt, 8);
    EXPECT_EQ(odd.columnWidths[2], -7);
    EXPECT_EQ(odd.columnWidths[7], 333);
    EXPECT_EQ(PlaceWindow(odd, true).width, 101);
}

TEST_F(LayoutFile, SaveRoundTripsAndKeepsOtherSectionsAndKeys) {
    // Font is a key the save must replace; Mine in the same section and all of [OTHER] must
    // survive it.
    put(path("wardcore.ini"), "[OTHER]\r\nKeep=\xC4\xE0\r\n\r\n[SIZES]\r\nMine=7\r\nFont=10\r\n");
    WindowLayout l;
    l.LayoutLeft = -4;
    l.LayoutTop = 20;
    l.LayoutWidth = 1280;
    l.LayoutHeight = 1000;
    l.panel1Width = 300;
    l.fontPt = 11;
    l.columnWidths = {40, 120, 160, 170, 180, 190, 200, 210};
    ASSERT_TRUE(SaveWindowLayout(path("wardcore.ini"), l));

    const WindowLayout back = LoadWindowLayout(path("wardcore.ini"));
    EXPECT_EQ(back.LayoutLeft, -4);
    EXPECT_EQ(back.LayoutTop, 20);
    EXPECT_EQ(back.LayoutWidth, 1280);
    EXPECT_EQ(back.LayoutHeight, 1000);
    EXPECT_EQ(back.panel1Width, 300);
    EXPECT_EQ(back.fontPt, 11);
    EXPECT_EQ(back.columnWidths, l.columnWidths);
    IniFile ini;
    ASSERT_TRUE(ini.load(path("wardcore.ini")));
    // The bytes C4 E0 are Windows-1251, and readString returns them converted.
    EXPECT_EQ(ini.readString("OTHER", "Keep", ""), "Да");
    EXPECT_EQ(ini.readString("SIZES", "Mine", ""), "7");
    EXPECT_EQ(ini.readRaw("SIZES", "Col1_Width", ""), "40");

    // A folder that cannot hold the file: the failure is reported, nothing thrown.
    put(path("plain"), "x");
    EXPECT_FALSE(SaveWindowLayout(path("plain/wardcore.ini"), l));
}

TEST(StatusTexts, PanelsAndHiddenMenuItems) {
    // 1 shows the address, -1 adds the error text to it, and 0 gives a dash without any address.
    EXPECT_EQ(MySqlStatusText(1, "db.local", 3306), "MySQL:db.local:3306");
    EXPECT_EQ(MySqlStatusText(-1, "db.local", 3307), "MySQL:db.local:3307 - Ошибка подключения!");
    EXPECT_EQ(MySqlStatusText(0, "db.local", 3306), "MySQL: -");

    // The first flag decides whether the dash is shown, whatever the second says; the second then
    // chooses between address with client count and the error text.
    EXPECT_EQ(ServerStatusText(kVideoLinkPrefix, true, true, "post1", 4000, 3), "LOMAR-M-TV: post1:4000 Клиентов: 3");
    EXPECT_EQ(ServerStatusText(kVideoLinkPrefix, true, false, "post1", 4000, 0), "LOMAR-M-TV: Ошибка!");
    EXPECT_EQ(ServerStatusText(kVideoLinkPrefix, false, true, "post1", 4000, 0), "LOMAR-M-TV: -");
    EXPECT_EQ(ServerStatusText(kIntegrationPrefix, true, true, "10.0.0.5", 7000, 0),
              "iServer: 10.0.0.5:7000 Клиентов: 0");
    EXPECT_EQ(ServerStatusText(kIntegrationPrefix, false, false, "", 0, 0), "iServer: -");

    struct Case {
        int edition, version;
        bool kavo, diag;
    };
    // Only edition 1 hides anything, and the diagnostics item goes only when the version is 1 as
    // well.
    for (const Case c : {Case{1, 3, true, false}, Case{1, 2, true, false}, Case{1, 1, true, true},
                         Case{0, 1, false, false}, Case{2, 1, false, false}}) {
        const HiddenMenuItems h = MenuItemsToHide(c.edition, c.version);
        EXPECT_EQ(h.kavoItems, c.kavo) << c.edition << "/" << c.version;
        EXPECT_EQ(h.diagItem, c.diag) << c.edition << "/" << c.version;
    }
}

using CommentLists = TempFolder;

TEST_F(CommentLists, LoadAnyLineEndAndSaveCrLfInWindows1251) {
    // The old entry shows that a failed load empties the list and does not leave it as it was.
    std::vector<std::string> list{"stale"};
    EXPECT_FALSE(LoadCommentList(path("comment.lst"), list));
    EXPECT_TRUE(list.empty());

    // "Ложная тревога", "Проверка" and an empty entry, with mixed line ends, Windows-1251.
    put(path("comment.lst"),
        "\xCB\xEE\xE6\xED\xE0\xFF \xF2\xF0\xE5\xE2\xEE\xE3\xE0\r\n\r\nwind\nrain\r\xCF\xF0\xEE\xE2\xE5\xF0\xEA\xE0");
    ASSERT_TRUE(LoadCommentList(path("comment.lst"), list));
    // CR LF, a lone LF and a lone CR each end one line. The doubled CR LF gives the empty entry,
    // and the last line counts without a line end.
    EXPECT_EQ(list, (std::vector<std::string>{"Ложная тревога", "", "wind", "rain", "Проверка"}));

    ASSERT_TRUE(SaveCommentList(path("comment2.lst"), {"Проверка", "wind"}));
    EXPECT_EQ(content(path("comment2.lst")), "\xCF\xF0\xEE\xE2\xE5\xF0\xEA\xE0\r\nwind\r\n");
    ASSERT_TRUE(LoadCommentList(path("comment2.lst"), list));
    // The line end after the last saved entry does not come back as an extra empty entry.
    EXPECT_EQ(list, (std::vector<std::string>{"Проверка", "wind"}));

    ASSERT_TRUE(SaveCommentList(path("comment2.lst"), {}));
    // Saving an empty list leaves an empty file, since content also fails the test if the file
    // cannot be read.
    EXPECT_EQ(content(path("comment2.lst")), "");

    put(path("plain"), "x");
    EXPECT_FALSE(SaveCommentList(path("plain/comment.lst"), {"a"}));
}

}  // namespace
