// The plan icon dialog's rows per object type and flags, the on/off switch, stored files that
// exist or not, and "Изменить все" on a folder.
#include "setup/iconrows.h"

#include <gtest/gtest.h>

#include <set>

using namespace kavox;
using namespace kavox::setup;

namespace {

// Builds a record with empty icon paths and the switch on. IconVisible has to start true, because
// for a type in the table a false value hides every row; a test that wants it off sets it
// afterwards.
ini::ObjectRecord object(int type, bool tordal = false, bool connectBlock = false) {
    ini::ObjectRecord r;
    r.Type = type;
    r.Tordal = tordal;
    r.ConnectBlock = connectBlock;
    r.IconVisible = true;
    return r;
}

// With no file ever found, each row falls back to its default picture, so the result depends on
// type and flags alone.
const auto kNoFiles = [](const std::string&) { return false; };

// Keeps row order and skips hidden rows, so one vector comparison checks the order, the pictures
// and the number of rows shown.
std::vector<int> shownPictures(const IconRows& rows) {
    std::vector<int> out;
    for (const IconRow& r : rows.rows)
        if (r.shown) out.push_back(r.picture);
    return out;
}

}  // namespace

TEST(SetupIconRows, RowsPerTypeAndFlags) {
    struct Case {
        const char* what;
        ini::ObjectRecord rec;
        std::vector<int> pictures;
    };
    const Case cases[] = {
        {"line device 1", object(1), {5, 6, 7, 8, 9}},
        {"type 11 without Quarn", object(11), {10, 11, 12, 13, 14}},
        {"type 2 with Quarn", object(2, true), {49, 32, 33, 34, 35, 36}},
        {"type 10", object(10), {15, 16, 17, 18, 19, 20, 21}},
        {"block-line input", object(3), {0, 1, 2, 3, 4}},
        {"block-line input with Quarn", object(3, true), {49, 32, 33, 34, 35, 36, 56}},
        {"block-line input with communication block", object(3, false, true), {57, 58, 59, 60}},
        {"relay output", object(7), {28, 29, 30, 31}},
        {"camera", object(42), {48, 37}},
        {"processing unit", object(26), {50, 51, 52, 53, 54}},
        {"monitor", object(30), {38, 39, 40, 41, 42}},
        {"section", object(28), {43, 44, 45, 46, 47}},
        {"type not in the table", object(71), {0, 1, 2, 3, 4, 20, 21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Type 3 takes three forms by its flags: plain gives 0 to 4, Tordal gives 49, 32 to 36 and
        // 56, ConnectBlock gives 57 to 60.
        EXPECT_EQ(shownPictures(IconRowsOf(c.rec, kNoFiles)), c.pictures);
    }
}

TEST(SetupIconRows, QuarnInputCaptionsAndTheSwitch) {
    ini::ObjectRecord r = object(3, true);
    // Starts off so that the check below proves OpenIconDialog itself turns the flag on; for this
    // record the switch is disabled.
    r.IconVisible = false;
    OpenIconDialog(r);
    EXPECT_TRUE(r.IconVisible);
    IconRows rows = IconRowsOf(r, kNoFiles);
    EXPECT_FALSE(rows.switchEnabled);
    EXPECT_TRUE(rows.allButtonsShown);
    EXPECT_EQ(rows.rows[0].caption, DesignedIconCaptions()[0]);
    EXPECT_EQ(rows.rows[1].caption, "2. Закрыт");
    EXPECT_EQ(rows.rows[6].caption, "7. Команда не выполнена");

    ini::ObjectRecord cb = object(3, false, true);
    rows = IconRowsOf(cb, kNoFiles);
    EXPECT_EQ(rows.rows[0].caption, "1. Cостояние при начале опроса");
    EXPECT_EQ(rows.rows[2].caption, "3. Входящий звонок, исходящий звонок");
    // The block has four pictures, yet the fifth row still exists with shown false, so rows can be
    // read by index.
    EXPECT_FALSE(rows.rows[4].shown);

    // Off hides every row and the "all" buttons; on shows them again with the same pictures.
    cb.IconVisible = false;
    // The rows are a snapshot of the record and must be worked out again after each change of
    // IconVisible.
    rows = IconRowsOf(cb, kNoFiles);
    EXPECT_TRUE(shownPictures(rows).empty());
    EXPECT_FALSE(rows.allButtonsShown);
    cb.IconVisible = true;
    EXPECT_EQ(shownPictures(IconRowsOf(cb, kNoFiles)), (std::vector<int>{57, 58, 59, 60}));

    // A type outside the table shows its rows whatever the switch says.
    ini::ObjectRecord other = object(71);
    other.IconVisible = false;
    EXPECT_EQ(shownPictures(IconRowsOf(other, kNoFiles)).size(), 7u);
}

TEST(SetupIconRows, StoredFilesAndTheWholeFolder) {
    const std::set<std::string> files{"/icons/2.ico", "/icons/5.ico", "/old/3.ico"};
    const auto exists = [&files](const std::string& p) { return files.count(p) > 0; };
    ini::ObjectRecord r = object(1);
    r.IconPath[2] = "/old/3.ico";
    r.IconPath[3] = "/gone/4.ico";
    IconRows rows = IconRowsOf(r, exists);
    EXPECT_EQ(rows.rows[2].file, "/old/3.ico");
    EXPECT_EQ(rows.rows[3].file, "");  // missing file: default picture, path kept
    // Type 1 rows start at picture 5, so row index 3 falls back to 5 + 3 = 8.
    EXPECT_EQ(rows.rows[3].picture, 8);
    EXPECT_EQ(r.IconPath[3], "/gone/4.ico");

    // File names count from 1 and indexes from 0: 2.ico goes to index 1 and 5.ico to index 4,
    // hence 2 taken. There is no /icons/3.ico, so index 2 keeps its old path.
    EXPECT_EQ(TakeIconFolder(r, "/icons/", exists), 2);
    EXPECT_EQ(r.IconPath[1], "/icons/2.ico");
    EXPECT_EQ(r.IconPath[4], "/icons/5.ico");
    EXPECT_EQ(r.IconPath[2], "/old/3.ico");
    EXPECT_EQ(TakeIconFolder(r, "/empty/", exists), 0);
}
