// The journal view's logic without widgets or a database server: row colours and pictures, font
// steps, the viewer start, the comment lists, local-only comments and the EventBook packet.
#include "server/journalview/journalactions.h"
#include "tests/support/testfakes.h"
#include "server/journalview/rowstyle.h"

#include "common/cp1251.h"
#include "common/db/mysqlconn.h"
#include "common/processlauncher.h"
#include "common/prompt.h"
#include "server/tables/tables.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

using namespace kavox::journalview;
namespace journal = kavox::journal;

// The pairs are checked as a plain table because colour and picture are chosen independently: 25/1
// and 28/1 are both red, but only the first has a dot. The device type can matter as much as the
// code, since 11/5 is blue while 11/14 and 11/17 have no colour of their own.
TEST(RowStyleTest, ColourAndPictureByCode) {
    struct Row {
        int code, dtype;
        RowColour colour;
        int picture;
    };
    // Several rows sit on range edges. With type 0, code 200 is orange, 299 is still red and 300
    // has no colour, so moving a limit by one fails here. Codes 142, 143 and 145 share type 3 yet
    // differ in colour or picture.
    const std::vector<Row> rows = {
        {11, 14, RowColour::None, kRedDot},    {11, 17, RowColour::None, kRedDot},
        {11, 5, RowColour::Blue, kBlueDot},    {902, 0, RowColour::None, kNoRowPicture},
        {25, 1, RowColour::Red, kRedDot},      {28, 1, RowColour::Red, kNoRowPicture},
        {29, 1, RowColour::Red, kNoRowPicture}, {132, 0, RowColour::None, kGreenTick},
        {161, 0, RowColour::Green, kNoRowPicture}, {906, 0, RowColour::Green, kNoRowPicture},
        {1902, 0, RowColour::Green, kNoRowPicture}, {1903, 0, RowColour::Green, kGreenTick},
        {10, 2, RowColour::Orange, kOrangeDot}, {200, 0, RowColour::Orange, kOrangeDot},
        {201, 26, RowColour::Red, kBlueDot},   {205, 26, RowColour::Red, kNoRowPicture},
        {252, 26, RowColour::Red, kBlueDot},   {299, 0, RowColour::Red, kNoRowPicture},
        {300, 0, RowColour::None, kNoRowPicture}, {17, 1, RowColour::None, kRedDot},
        {5, 3, RowColour::Green, kGreenDot},   {143, 3, RowColour::Green, kGreenDot},
        {142, 3, RowColour::Green, kGreenTick}, {145, 3, RowColour::Red, kRedDot},
        {1, 1, RowColour::None, kGreenDot},    {101, 4, RowColour::None, kGreenDot},
        {100, 4, RowColour::None, kBlackDot},  {113, 3, RowColour::None, kBlackDot},
        {30, 10, RowColour::Blue, kBlueDot},   {1005, 0, RowColour::Green, kGreenTick},
        {1007, 0, RowColour::Red, kRedDot},    {904, 0, RowColour::Red, kRedDot},
        {0, 0, RowColour::None, kNoRowPicture},
    };
    // EXPECT lets the loop go on after a mismatch, and the streamed code/type pair tells which
    // table row failed.
    for (const Row& r : rows) {
        EXPECT_EQ(RowFontColour(r.code, r.dtype), r.colour) << r.code << "/" << r.dtype;
        EXPECT_EQ(RowPicture(r.code, r.dtype), r.picture) << r.code << "/" << r.dtype;
    }
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    EXPECT_EQ(RgbOf(RowColour::Orange), (Rgb{255, 93, 0}));
    EXPECT_EQ(RgbOf(RowColour::Green), (Rgb{0, 128, 0}));
    // An odd value shows the rounding: half of 51 is 25.5 and the expected result is 25.
    EXPECT_EQ(RowPictureLeft(51), 25);
}

// The result is the change to apply, not the new size. From 14 a plus gives 2 and so reaches 16,
// where the next plus gives 0. A minus at 9 also gives 0, because 7 would fall below the lower
// limit of 8. Characters other than plus and minus leave the size alone, '=' included.
TEST(FontStepTest, StepsBetweenEightAndSixteen) {
    EXPECT_EQ(FontSizeStep(16, '+'), 0);
    EXPECT_EQ(FontSizeStep(14, '+'), 2);
    EXPECT_EQ(FontSizeStep(8, '+'), 2);
    EXPECT_EQ(FontSizeStep(10, '-'), -2);
    EXPECT_EQ(FontSizeStep(9, '-'), 0);
    EXPECT_EQ(FontSizeStep(8, '-'), 0);
    EXPECT_EQ(FontSizeStep(12, 'a'), 0);
    EXPECT_EQ(FontSizeStep(12, '='), 0);
}

TEST(ViewerStartTest, EditionPicksTheFileAndAMissingFileStartsNothing) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("journalview_viewer_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The temporary stream is destroyed at the end of the statement, so the file is closed and
    // complete before the viewer is looked for.
    std::ofstream(dir / "wardlog") << "#!/bin/sh\n";
    std::filesystem::create_directories(dir / "wardlog_ulmen");  // a folder is not the program
    kavox::RecordingProcessLauncher launcher;
    // Editions 2 and 1 must fail even though wardlog itself is present: the empty list of starts
    // below proves that there is no fallback to another edition's file.
    EXPECT_FALSE(StartViewer(dir.string(), 2, launcher));
    EXPECT_FALSE(StartViewer(dir.string(), 1, launcher));
    EXPECT_TRUE(launcher.starts.empty());
    // The folder may come with or without a closing slash; the recorded program path must not
    // contain a doubled one.
    EXPECT_TRUE(StartViewer(dir.string() + "/", 0, launcher));
    EXPECT_TRUE(StartViewer(dir.string(), 3, launcher));
    // Fatal on purpose, since the next lines index into the recorded starts.
    ASSERT_EQ(launcher.starts.size(), 2u);
    EXPECT_EQ(launcher.starts[0].program, (dir / "wardlog").string());
    EXPECT_TRUE(launcher.starts[0].args.empty());
    std::filesystem::remove_all(dir);
}

TEST(CommentListTest, CaseInsensitiveMembershipAndSortedPosition) {
    std::vector<std::string> list = {"Ветер", "Животное", "Птица"};
    EXPECT_TRUE(AddToCommentList(list, "гроза"));
    // The new text keeps its lower case but sorts as if case did not matter. A plain byte
    // comparison would put it last, because in UTF-8 a lower-case "г" (D0 B3) comes after a
    // capital "П" (D0 9F).
    EXPECT_EQ(list, (std::vector<std::string>{"Ветер", "гроза", "Животное", "Птица"}));
    EXPECT_FALSE(AddToCommentList(list, "ПТИЦА"));
    EXPECT_FALSE(AddToCommentList(list, "Гроза"));
    EXPECT_EQ(list.size(), 4u);
    EXPECT_TRUE(AddToCommentList(list, " Птица"));  // blanks count as text
    EXPECT_EQ(list.size(), 5u);
}

namespace {

// Each test gets three stored rows that differ in Dnum3, with a reason already present in the
// middle one. That lets a test tell filling an empty field from overwriting a used one.
class LocalCommentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The global prompt points at a member of this fixture, so TearDown has to clear it before
        // the fixture is destroyed.
        kavox::SetPrompt(&prompt_);
        dir_ = std::filesystem::temp_directory_path() /
               ("journalview_local_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        ASSERT_TRUE(table_.open(dir_.string()));
        for (int i = 0; i < 3; ++i) {
            // A fresh row on each turn leaves Comment unset unless it is assigned below; reusing
            // one object would carry "Старая" over into the third row.
            journal::ShiftRow r;
            r.Dt = 45000.25;
            r.Type = 20;
            r.Dtype = 3;
            r.Dnum1 = 1;
            r.Dnum2 = 2;
            r.Dnum3 = i + 1;
            r.Name = "Вход";
            if (i == 1) r.Comment = "Старая";
            // The table hands back the stored row with its Cnt. The tests use these numbers both
            // to select rows and to look them up again.
            cnt_.push_back(table_.append(r).Cnt);
        }
    }
    void TearDown() override {
        kavox::SetPrompt(nullptr);
        // The table is closed before its folder is deleted.
        table_.close();
        std::filesystem::remove_all(dir_);
    }
    // The side is used twice: here it picks the list that may grow, and inside AddComment it
    // decides which field of the row is filled.
    CommentOutcome add(CommentSide side, const std::string& text, const std::vector<int64_t>& rows) {
        CommentTargets t{table_, &mysql_, settings_, dbTexts_, side == CommentSide::Reason ? reasons_ : measures_};
        return AddComment(side, text, rows, t, {"Причина не задана!", "Ошибка"});
    }

    // Record mode notes an unexpected box instead of needing a scripted answer, so a test can
    // assert afterwards that none was shown.
    kavox::ScriptedPrompt prompt_{kavox::ScriptedPrompt::OnUnexpected::Record};
    std::filesystem::path dir_;
    journal::ShiftTable table_;
    kavox::db::MySql mysql_;  // never connected: any statement sent would fail and show a box
    journal::RecorderSettings settings_;
    journal::DbMessageTexts dbTexts_;
    std::vector<std::string> reasons_, measures_;
    std::vector<int64_t> cnt_;
};

}  // namespace

TEST_F(LocalCommentTest, ReasonFillsOnlyEmptyRowsAndSendsNothingWhileMySqlIsOff) {
    // Both 0 and -1 count as off. The first pass fills the two empty rows; the second finds all
    // three filled and changes none, and it must not add the same reason to the list twice.
    for (int use : {0, -1}) {
        settings_.MySqlUse = use;
        const auto out = add(CommentSide::Reason, "Ложная тревога по ветру, порыв", cnt_);  // 30 characters
        EXPECT_TRUE(out.accepted);
        EXPECT_EQ(out.localRowsChanged, use == 0 ? 2 : 0);
    }
    // The limit counts characters, not bytes: Cyrillic letters take two bytes each in UTF-8. The
    // 25th character is the blank after the comma, and it is kept.
    EXPECT_EQ(table_.row(cnt_[0])->Comment.value_or("?"), "Ложная тревога по ветру, ");  // cut to 25
    EXPECT_EQ(table_.row(cnt_[1])->Comment.value_or("?"), "Старая");
    EXPECT_EQ(table_.row(cnt_[2])->Comment.value_or("?"), "Ложная тревога по ветру, ");
    EXPECT_FALSE(table_.row(cnt_[0])->Comment2.has_value());
    EXPECT_TRUE(prompt_.asked().empty());  // no statement went to the (absent) server
    EXPECT_EQ(reasons_, (std::vector<std::string>{"Ложная тревога по ветру, порыв"}));  // the list keeps it whole

    // A measure goes to its own field and list.
    add(CommentSide::Measure, "Осмотр", {cnt_[1]});
    EXPECT_EQ(table_.row(cnt_[1])->Comment2.value_or("?"), "Осмотр");
    EXPECT_EQ(measures_, (std::vector<std::string>{"Осмотр"}));
}

TEST_F(LocalCommentTest, EmptyTextShowsTheBoxAndChangesNothingNoRowsStillGrowTheList) {
    const auto out = add(CommentSide::Reason, "", cnt_);
    EXPECT_FALSE(out.accepted);
    ASSERT_EQ(prompt_.asked().size(), 1u);
    EXPECT_EQ(prompt_.asked()[0].text, "Причина не задана!");
    EXPECT_EQ(prompt_.asked()[0].caption, "Ошибка");
    EXPECT_EQ(prompt_.asked()[0].icon, kavox::PromptIcon::Error);
    EXPECT_FALSE(table_.row(cnt_[0])->Comment.has_value());
    EXPECT_TRUE(reasons_.empty());

    // An empty selection is not an error: the text is still remembered for later use, while the
    // stored rows stay as they were.
    const auto none = add(CommentSide::Reason, "Гроза", {});
    EXPECT_EQ(none.localRowsChanged, 0);
    EXPECT_TRUE(none.listGrew);
    EXPECT_FALSE(table_.row(cnt_[0])->Comment.has_value());
    EXPECT_EQ(reasons_, (std::vector<std::string>{"Гроза"}));
}

TEST(CommentSqlTest, MatchesTheRowAndEscapesTheText) {
    kavox::db::MySql offline;  // character-set-free escaping without a connection
    journal::ShiftRow r;
    // The fraction 0.297326388889 of 86400 seconds is 25689 seconds, that is 7 h 8 min 9 s.
    r.Dt = 43804.297326388889;  // 2019-12-05 07:08:09
    r.Type = 20;
    r.Dtype = 3;
    r.Dnum1 = 1;
    r.Dnum2 = 5;
    r.Dnum3 = 2;
    // The text is O'Neil followed by one backslash; in the statement both the apostrophe and the
    // backslash gain a backslash in front. The condition on an empty comment2 protects a measure
    // already in the database, and the remaining conditions identify the event by second, code,
    // type and address.
    EXPECT_EQ(CommentUpdateSql(offline, "kavo_db1", CommentSide::Measure, "O'Neil\\", r),
              "UPDATE `kavo_db1`.events SET comment2='O\\'Neil\\\\', client_operator_fn='new' WHERE comment2='' AND "
              "event_dt='2019-12-05 07:08:09' AND event_code=20 AND dev_type=3 AND dev_num1=1 AND dev_num2=5 AND "
              "dev_num3=2");
}

// ---- EventBook ---------------------------------------------------------------------------------

namespace {

// The maps hold the attributes of the last device and state element read, so the counter is needed
// to notice a packet with more than one device.
struct Book {
    bool wellFormed = false;
    std::string packetType;
    int devices = 0;
    std::map<std::string, std::string> device, state;
};

Book parseBook(const kavox::packet::Lines& lines) {
    // The packet goes through its wire form and back to UTF-8, so a character lost in that
    // conversion shows up as a differing attribute.
    const std::string utf8 = kavox::text::toUtf8(kavox::packet::toWire(kavox::packet::joinLines(lines)));
    QXmlStreamReader x(QByteArray::fromStdString(utf8));
    Book b;
    // atEnd() also becomes true after a parse error, so the loop ends on broken XML too and
    // hasError() has to be asked afterwards.
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement) continue;
        std::map<std::string, std::string> a;
        for (const auto& at : x.attributes()) a[at.name().toString().toStdString()] = at.value().toString().toStdString();
        if (x.name() == QStringLiteral("KavoPlusPacket")) b.packetType = a["type"];
        if (x.name() == QStringLiteral("device")) {
            ++b.devices;
            b.device = a;
        }
        if (x.name() == QStringLiteral("state")) b.state = a;
    }
    b.wellFormed = !x.hasError();
    return b;
}

}  // namespace

TEST(EventBookTest, RowLocatedThroughTheTablesWithItsOwnCodeAndText) {
    auto tables = std::make_unique<kavox::tables::DeviceTables>();
    auto& d = tables->KavoSys->Dev[1][2];  // line 2, address 3
    d.NodeIndex[0] = 4;
    d.Lat[0] = 55.5;
    d.Lon[0] = 37.25;
    d.Description[0] = "Ворота \"В\"";
    d.Controlled[0] = false;  // the control state plays no part
    tables->DarvoSys2->Bl[0][0].Iu[0].NodeIndex = 6;
    // The levels differ by id (4 gives 2, 0 gives 7, others 1), so the level in the packet reveals
    // which id was looked up.
    journal::TablesLookup lookup(*tables, [](int id) { return id == 4 ? 2 : (id == 0 ? 7 : 1); }, [] { return 10; });

    journal::ShiftRow r;
    r.Dt = 43804.297326388889;
    r.Type = 25;
    r.Dtype = 111;
    r.Dnum1 = 3;
    r.Dnum3 = 2;
    // Markup characters and an apostrophe would break the XML if written raw; the parsed name must
    // equal this text exactly.
    r.Name = "Датчик <1> & 'Б'";
    Book b = parseBook(EventBookPacket(r, "Тревога - ВСКРЫТИЕ", lookup));
    ASSERT_TRUE(b.wellFormed);
    EXPECT_EQ(b.packetType, "EventBook");
    EXPECT_EQ(b.devices, 1);
    EXPECT_EQ(b.device["id"], "4");
    EXPECT_EQ(b.device["level"], "2");
    EXPECT_EQ(b.device["type"], "99");
    EXPECT_EQ(b.device["name"], r.Name);
    EXPECT_EQ(b.device["lat"], "55.50000000");
    EXPECT_EQ(b.device["description"], "Ворота \"В\"");
    EXPECT_EQ(b.state["id"], "25");
    EXPECT_EQ(b.state["datetime"], "2019-12-05 07:08:09");
    EXPECT_EQ(b.state["name"], "Тревога - ВСКРЫТИЕ");

    // A type outside the lookup: id 0, the first node's level, no location.
    r.Dtype = 42;
    b = parseBook(EventBookPacket(r, "x", lookup));
    EXPECT_EQ(b.device["id"], "0");
    EXPECT_EQ(b.device["level"], "7");
    EXPECT_EQ(b.device["lat"], "0.00000000");
    EXPECT_EQ(b.device["description"], "");
    // Outputs of the second block table are not in the journal's lookup either.
    r.Dtype = 43;
    r.Dnum1 = 1;
    r.Dnum2 = 1;
    r.Dnum3 = 1;
    // The entry prepared above carries NodeIndex 6, so an id of 6 here would mean that the second
    // block table was consulted.
    EXPECT_EQ(parseBook(EventBookPacket(r, "x", lookup)).device["id"], "0");
}
