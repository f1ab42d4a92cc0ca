// wardlog's widget-free logic: the query builder run against a real SQLite copy of `events`, the
// event-class and colour tables, the filing table of kavox.ini, texts, layout and working table.
#include "common/cp1251.h"
#include "common/db/mysqlconn.h"
#include "common/db/sqlitedb.h"
#include "common/inifile.h"
#include "journal/logic/eventbook.h"
#include "journal/logic/journalquery.h"
#include "journal/logic/layout.h"
#include "journal/logic/rowcolours.h"
#include "journal/logic/viewertables.h"
#include "journal/logic/viewertexts.h"
#include "journal/logic/worktable.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace kavox;
using namespace kavox::wardlog;
using kavox::testsupport::TempFolder;

namespace {

// ---------------------------------------------------------------------------------------------
// Query builder: every statement runs against an SQLite `events` table attached under the
// database's name, and the rows it returns are compared with the rule written out independently.

struct EventRow {
    // dt points at string literals, which outlive SetUp, so the copies kept in rows_ stay valid.
    int num, code, type, n1, n2, n3, outType;
    const char* dt;
};

class QueryBuilder : public ::testing::Test {
protected:
    void SetUp() override {
        // The statements name the table as `kavo_db0`.`events`. SQLite accepts the backticks and
        // resolves the first part to an attached database, so the MySQL text runs here unchanged.
        db_.exec("ATTACH DATABASE ':memory:' AS kavo_db0");
        db_.exec("CREATE TABLE kavo_db0.events (event_num INTEGER PRIMARY KEY, event_dt TEXT, event_code INTEGER, "
                 "event_name TEXT, dev_type INTEGER, dev_num1 INTEGER, dev_num2 INTEGER, dev_num3 INTEGER, "
                 "dev_name TEXT, comment1 TEXT, comment2 TEXT, local_operator_fn TEXT, local_operator_n1 TEXT, "
                 "local_operator_n2 TEXT, client_operator_fn TEXT, client_operator_n1 TEXT, client_operator_n2 "
                 "TEXT, out_dev_type INTEGER)");
        // Every code of interest on each object type, with two addresses, on three days.
        const int codes[] = {0, 1, 2, 3, 4, 9, 10, 11, 12, 13, 15, 19, 20, 21, 22, 25, 29, 30, 31, 99, 100, 110,
                             111, 112, 113, 130, 131, 133, 135, 136, 137, 140, 141, 150, 151, 199, 200, 201, 900,
                             902, 1000, 1001, 1002, 1003, 1004, 1900, 1902};
        const int types[] = {1, 2, 3, 33, 4, 43, 7, 8, 9, 10, 11, 12, 21, 26, 28, 29, 31, 91, 111};
        const char* days[] = {"2019-11-03 23:59:59", "2019-11-04 00:00:00", "2019-11-04 12:30:00",
                              "2019-11-04 23:59:59", "2019-11-05 00:00:00"};
        auto ins = db_.prepare("INSERT INTO kavo_db0.events (event_num, event_dt, event_code, dev_type, dev_num1, "
                               "dev_num2, dev_num3, out_dev_type) VALUES (?,?,?,?,?,?,?,?)");
        int num = 1;
        int k = 0;
        for (int code : codes)
            for (int type : types) {
                ++k;
                // The different moduli spread addresses, connected types and days over the rows.
                // The first row has k = 1, which gives 2/2/2, connected type 1 and the first
                // second of 2019-11-04.
                const EventRow r{num++, code, type, 1 + k % 4, 1 + k % 15, 1 + k % 9, k % 8, days[k % 5]};
                // SQLite refuses new bindings on a statement that has been stepped until it is
                // reset.
                ins.reset();
                ins.bindInt64(1, r.num).bindText(2, r.dt).bindInt64(3, r.code).bindInt64(4, r.type);
                ins.bindInt64(5, r.n1).bindInt64(6, r.n2).bindInt64(7, r.n3).bindInt64(8, r.outType);
                ins.step();
                rows_.push_back(r);
            }
        // Rows the detail cases must find (the tamper input 9 of block 5 on channel 2; output 2 of
        // channel 3), next to rows that differ in one number.
        for (const EventRow& r : {EventRow{num++, 20, 3, 2, 5, 9, 0, days[2]}, EventRow{num++, 21, 33, 2, 5, 9, 6, days[1]},
                                  EventRow{num++, 20, 3, 2, 5, 8, 0, days[2]}, EventRow{num++, 13, 4, 3, 7, 2, 0, days[3]},
                                  EventRow{num++, 13, 43, 3, 1, 2, 0, days[3]}, EventRow{num++, 13, 4, 2, 7, 2, 0, days[3]}}) {
            ins.reset();
            ins.bindInt64(1, r.num).bindText(2, r.dt).bindInt64(3, r.code).bindInt64(4, r.type);
            ins.bindInt64(5, r.n1).bindInt64(6, r.n2).bindInt64(7, r.n3).bindInt64(8, r.outType);
            ins.step();
            rows_.push_back(r);
        }
    }

    // Takes the event number from the first column, so each statement tested must put it there.
    // The set hides order and duplicates; a statement without rows gives an empty set.
    std::set<int> run(const std::string& sql) {
        std::set<int> nums;
        auto st = db_.prepare(sql);
        while (st.step()) nums.insert(static_cast<int>(st.columnInt64(0)));
        return nums;
    }
    // The counterpart of run(): it applies a rule written in C++ to the rows in memory, so a
    // mistake in the SQL cannot repeat itself in the expectation.
    std::set<int> expected(const std::function<bool(const EventRow&)>& rule) const {
        std::set<int> nums;
        for (const auto& r : rows_)
            if (rule(r)) nums.insert(r.num);
        return nums;
    }

    db::SqliteDatabase db_{":memory:"};
    db::MySql conn_;  // unconnected: escaping without a character set
    std::vector<EventRow> rows_;
    const std::string table_ = *EventsTable("kavo_db0");
};

// The parameter mode over all three seeded days, for an object type and its class list.
Selection wholeSeed(int objectType, ClassList list) {
    Selection s;
    s.mode = 1;
    // The seed runs from 23:59:59 on the 3rd to 00:00:00 on the 5th, so this period drops no row
    // and the rules built on it need no date test.
    s.from = {2019, 11, 3};
    s.to = {2019, 11, 5};
    s.objectType = objectType;
    s.classList = list;
    return s;
}

// True for three of the five seeded times, the first and the last second of the day among them.
bool onDay4(const EventRow& r) { return std::string(r.dt).rfind("2019-11-04", 0) == 0; }

// A shift is begun at the server (902) or for an integration client (1902): both are listed.
TEST_F(QueryBuilder, AllShiftsListsOnlyNewShiftRows) {
    Selection s;
    s.mode = 0;
    s.objectType = 3;  // ignored in this mode
    const auto shifts = expected([](const EventRow& r) { return r.code == 902 || r.code == 1902; });
    EXPECT_EQ(run(SelectEventsSql(conn_, table_, s)), shifts);
    // Guards the seed: without a 1902 row the comparison above would pass while testing half the
    // rule.
    EXPECT_TRUE(std::any_of(rows_.begin(), rows_.end(), [](const EventRow& r) { return r.code == 1902; }));
    EXPECT_TRUE(IsNewShiftCode(902) && IsNewShiftCode(1902));
    // Neighbouring codes, and 1900, which is seeded too, must not start a shift.
    EXPECT_FALSE(IsNewShiftCode(1900) || IsNewShiftCode(903) || IsNewShiftCode(1903));
}

TEST_F(QueryBuilder, PeriodIsWholeDaysInclusive) {
    Selection s;
    s.mode = 1;
    // The rows one second before and at the midnight after this day are in the seed, so a bound
    // that is off by a second shows up.
    s.from = s.to = {2019, 11, 4};
    const auto got = run(SelectEventsSql(conn_, table_, s));
    EXPECT_EQ(got, expected(onDay4));
    EXPECT_FALSE(got.empty());
}

TEST_F(QueryBuilder, ObjectTypePositionsAndDetails) {
    // objectType is a position in the window's list, not a dev_type: 7 selects type 91 and 10
    // selects type 7. Zero in a detail field means no restriction. Channel, block and input or
    // output are compared with dev_num1, dev_num2 and dev_num3, the connected type with
    // out_dev_type.
    struct Case {
        int objectType;
        ClassList list;
        int channel, block, io, connected;
        std::function<bool(const EventRow&)> rule;
    };
    // Some rows set a detail that their rule ignores: channel 2 has no effect for position 3, and
    // connected type 6 has none for outputs. The 2/5/9 case must return exactly the two added rows
    // with that address and not the 2/5/8 row beside them.
    const std::vector<Case> cases = {
        {0, ClassList::Other, 2, 5, 9, 3, [](const EventRow&) { return true; }},  // details ignored for "Все"
        {1, ClassList::Inputs, 0, 0, 0, 0, [](const EventRow& r) { return r.type == 3 || r.type == 33; }},
        {1, ClassList::Inputs, 2, 5, 9, 0,
         [](const EventRow& r) { return (r.type == 3 || r.type == 33) && r.n1 == 2 && r.n2 == 5 && r.n3 == 9; }},
        {1, ClassList::Inputs, 0, 0, 0, 6,
         [](const EventRow& r) { return (r.type == 3 || r.type == 33) && r.outType == 6; }},
        {2, ClassList::Outputs, 3, 0, 2, 6,  // connected type only for "СД"
         [](const EventRow& r) { return (r.type == 4 || r.type == 43) && r.n1 == 3 && r.n3 == 2; }},
        {3, ClassList::Other, 2, 0, 0, 0, [](const EventRow& r) { return r.type == 1; }},
        {7, ClassList::Other, 0, 0, 0, 0, [](const EventRow& r) { return r.type == 91; }},
        {10, ClassList::Other, 0, 0, 0, 0, [](const EventRow& r) { return r.type == 7; }},
        {13, ClassList::Other, 0, 0, 0, 0, [](const EventRow& r) { return r.type == 111; }},
        {15, ClassList::Other, 0, 0, 0, 0, [](const EventRow& r) { return r.type == 28; }},
        {17, ClassList::Other, 0, 0, 0, 0, [](const EventRow& r) { return r.type == 31; }},
    };
    for (const auto& c : cases) {
        Selection s = wholeSeed(c.objectType, c.list);
        s.channel = c.channel, s.block = c.block, s.io = c.io, s.connectedType = c.connected;
        const auto want = expected(c.rule);
        EXPECT_EQ(run(SelectEventsSql(conn_, table_, s)), want) << "object type " << c.objectType;
        // Two empty sets would compare equal, so a case the seed cannot serve is reported instead
        // of passing.
        EXPECT_FALSE(want.empty()) << "object type " << c.objectType << " selects nothing in the seed";
    }
}

TEST_F(QueryBuilder, EventClassesSelectTheirExactCodeSets) {
    // position counts within the class list of its kind, and the cases cover 1 to 10 for inputs, 1
    // to 4 for outputs and 1 to 3 for the rest. A code added to the seed has to be added to each
    // set whose class selects it.
    struct Case {
        ClassList list;
        int objectType, position;
        std::set<int> codes;  // of the seeded codes, those the class selects
    };
    const std::set<int> from30 = {30, 31, 99, 100, 110, 111, 112, 113, 130, 131, 133, 135, 136, 137, 140, 141, 150,
                                  151, 199, 200, 201, 900, 902, 1000, 1001, 1002, 1003, 1004, 1900, 1902};
    // Class 7 of the inputs takes each seeded code outside 10 to 29, so the low codes are added to
    // those from 30 up.
    std::set<int> commands = from30;
    for (int c : {0, 1, 2, 3, 4, 9}) commands.insert(c);
    const std::vector<Case> cases = {
        {ClassList::Inputs, 1, 1, {20, 21, 22, 25, 29}},
        {ClassList::Inputs, 1, 2, {20}},
        {ClassList::Inputs, 1, 3, {21, 25}},
        {ClassList::Inputs, 1, 4, {10, 11, 12, 13, 15, 19, 200}},
        {ClassList::Inputs, 1, 5, {10, 200}},
        {ClassList::Inputs, 1, 6, {3, 11, 133, 1002}},
        {ClassList::Inputs, 1, 7, commands},
        {ClassList::Inputs, 1, 8, {3, 11, 133, 1002}},
        {ClassList::Inputs, 1, 9, {13, 110, 111, 112, 113, 150, 151, 1003, 1004}},
        {ClassList::Inputs, 1, 10, {135, 136, 137, 900, 902, 1000, 1001, 1002, 1003, 1004, 1900, 1902}},
        {ClassList::Outputs, 2, 1, {10, 11, 200}},
        {ClassList::Outputs, 2, 2, {10, 200}},
        {ClassList::Outputs, 2, 3, {13}},
        {ClassList::Outputs, 2, 4, {13, 100, 111, 112, 113, 130, 131, 140, 141, 1000, 1001}},
        {ClassList::Other, 7, 1, {20, 21, 22, 25, 29}},
        {ClassList::Other, 7, 2, {10, 11, 12, 13, 15, 19, 200}},
        {ClassList::Other, 7, 3, {2, 3, 4, 15, 30, 31, 100, 110, 111, 112, 113, 130, 131, 133, 135, 136, 137, 140,
                                  141, 150, 151, 199, 900, 902, 1000, 1001, 1002, 1003, 1004, 1900, 1902}},
    };
    for (const auto& c : cases) {
        Selection s = wholeSeed(c.objectType, c.list);
        s.eventClass = c.position;
        // The device types come from the tested library itself, so this test checks codes only;
        // the types have their own independent rules in ObjectTypePositionsAndDetails.
        const auto types = ObjectDevTypes(c.objectType);
        const auto want = expected([&](const EventRow& r) {
            return std::find(types.begin(), types.end(), r.type) != types.end() && c.codes.count(r.code) != 0;
        });
        EXPECT_EQ(run(SelectEventsSql(conn_, table_, s)), want)
            << "list " << static_cast<int>(c.list) << " position " << c.position;
        // Holds the in-memory code sets to the same answer as the SQL, but in one direction: it
        // would not notice a set that contains too much.
        for (int code : c.codes) EXPECT_TRUE(InCodeSet(EventClassCodes(c.list, c.position), code)) << code;
    }
}

// Each shift runs from its own new-shift row to the next one, whichever code either has (the
// seed's 902 rows are followed by its 1902 rows).
TEST_F(QueryBuilder, ShiftStatementsFindTheNextShiftAndItsRows) {
    const auto set = expected([](const EventRow& r) { return r.code == 902 || r.code == 1902; });
    // A std::set iterates in ascending order, so neighbours in this vector are consecutive shifts.
    const std::vector<int> shifts(set.begin(), set.end());
    // Keeps the loop from passing without a single round and makes back() below valid.
    ASSERT_GE(shifts.size(), 2u);
    for (std::size_t i = 0; i + 1 < shifts.size(); ++i) {
        const int from = shifts[i], next = shifts[i + 1];
        EXPECT_EQ(run(NextShiftSql(table_, from)), std::set<int>{next}) << from;
        // The new-shift row belongs to its shift and the next one does not. From 742 the shift is
        // one row long, as 743 starts another; from 760 it runs to 874, which is 115 rows.
        EXPECT_EQ(run(ShiftRowsSql(table_, from, next)),
                  expected([&](const EventRow& r) { return r.num >= from && r.num < next; }))
            << from;
    }
    const int last = shifts.back();
    EXPECT_TRUE(run(NextShiftSql(table_, last)).empty());
    // With no next shift the new-shift row itself is left out: after 893 come the six rows 894 to
    // 899. LoadShift shows the same difference between earlier shifts and the latest.
    EXPECT_EQ(run(ShiftRowsSql(table_, last, std::nullopt)), expected([&](const EventRow& r) { return r.num > last; }));
}

TEST(QueryText, NamesAreQuotedAndTextsEscaped) {
    db::MySql conn;
    // A backtick inside a name is doubled, so it cannot end the quoted name early. An empty name
    // gives no table at all, and callers must test for that before they dereference.
    EXPECT_EQ(*EventsTable("kavo`db"), "`kavo``db`.`events`");
    EXPECT_FALSE(EventsTable("").has_value());
    const std::string sql = CommentUpdateSql(conn, *EventsTable("d"), CommentColumn::Reason, "it's \\ x", 7, true);
    EXPECT_EQ(sql, "UPDATE `d`.`events` SET comment1 = 'it\\'s \\\\ x' WHERE event_num = 7 AND comment1 = ''");
    // Without the flag the update is unconditional, the form that clearing a comment needs.
    EXPECT_EQ(CommentUpdateSql(conn, "`d`.`events`", CommentColumn::Measure, "", 9, false),
              "UPDATE `d`.`events` SET comment2 = '' WHERE event_num = 9");
}

// ---------------------------------------------------------------------------------------------

TEST(RowColours, ByCodeAndObjectType) {
    // An empty colour means that the row keeps the grid's own text colour.
    struct Case {
        int code, dtype;
        std::optional<Rgb> colour;
    };
    // The codes sit on both sides of the limits: 299 is red and 300 has none, 144 is green and 145
    // red, 175 is green and 176 has none. The object type counts as well: 11 is blue for type 3
    // but uncoloured for 14 and 17, while 12 is blue for 14.
    const Case cases[] = {
        {20, 3, kRed},    {29, 1, kRed},     {145, 3, kRed},   {201, 3, kRed},     {250, 3, kRed},
        {299, 3, kRed},   {300, 3, {}},      {3, 3, kGreen},   {144, 3, kGreen},   {138, 3, kGreen},
        {139, 3, {}},     {132, 3, {}},      {161, 3, kGreen}, {175, 3, kGreen},   {176, 3, {}},
        {900, 3, kGreen}, {902, 3, {}},      {903, 3, kGreen}, {1002, 3, kGreen},  {1003, 3, {}},
        {11, 3, kBlue},   {11, 14, {}},      {11, 17, {}},     {12, 14, kBlue},    {31, 3, kBlue},
        {10, 3, kOrange}, {200, 3, kOrange}, {19, 3, {}},      {0, 3, {}},         {1, 3, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(RowTextColour(c.code, c.dtype), c.colour) << c.code << "/" << c.dtype;
    // The grid test looks for this same colour among the painted pixels.
    EXPECT_EQ(kSelectedBackground, (Rgb{166, 202, 240}));
}

// ---------------------------------------------------------------------------------------------
// Filing table of kavox.ini.

IniFile configOf(const std::vector<std::vector<std::pair<std::string, std::string>>>& objects,
                 const std::string& head = "") {
    // head lands inside the [MYSQL] section, so it can add keys there or open further sections
    // before [TREE]. Objects are numbered from 1, and that number is the id the lookups return.
    std::string text = "[MYSQL]\r\nHost=db.local\r\nDbName=kavo_db1\r\nLogin=op\r\n" + head + "[TREE]\r\nCount=" +
                       std::to_string(objects.size()) + "\r\n";
    for (std::size_t i = 0; i < objects.size(); ++i) {
        text += "[Obj_" + std::to_string(i + 1) + "]\r\n";
        for (const auto& [k, v] : objects[i]) text += k + "=" + v + "\r\n";
    }
    IniFile ini;
    // The literals are converted to code page 1251 before parsing, so the loader gets its names in
    // the encoding it has to decode.
    ini.parse(text::toCp1251(text));
    return ini;
}

std::vector<std::pair<std::string, std::string>> obj(int type, int n1, int n2, int n3, const std::string& name,
                                                     int level = 2) {
    // One coordinate is written with a comma and the other with a point; the lookups expect 55.5
    // and 37.25, so both separators must be understood.
    return {{"Type", std::to_string(type)}, {"Num1", std::to_string(n1)}, {"Num2", std::to_string(n2)},
            {"Num3", std::to_string(n3)},   {"Level", std::to_string(level)}, {"Name", name},
            {"Description", "о " + name},  {"lan", "55,5"}, {"lon", "37.25"}};
}

TEST(ViewerTables, FilingTableAndItsLookups) {
    TempFolder keys("wardlog-keys", kavox::testsupport::PathEnd::Slash);
    ViewerSettings s;
    DeviceTables t;
    // The order of the objects matters: a section or sensor comes after the processing unit at the
    // same line and address, and object 18 must follow object 1 to overwrite it. Inserting an
    // object shifts the ids expected below.
    const IniFile ini = configOf({
        obj(1, 5, 0, 7, "mirta"),          // 1: line 7, address 5, element 0
        obj(2, 6, 12, 7, "conc12"),        // 2: element 11
        obj(12, 0, 4, 7, "pemo-out4"),     // 3: address 101, element 11
        obj(11, 0, 2, 7, "pemo-in2"),      // 4: address 101, element 1
        obj(26, 9, 0, 3, "unit"),          // 5: processing unit at line 3, address 9
        obj(27, 9, 100, 3, "section1"),    // 6: section index 0
        obj(28, 9, 305, 3, "sensor305"),   // 7: sensor slot 31
        obj(31, 9, 305, 3, "ombra305"),    // 8: sensor slot 105
        obj(28, 9, 205, 3, "sensor205"),   // 9: slot 5
        obj(4, 1, 2, 5, "out5"),           // 10: block output 5, number and level only
        obj(43, 2, 3, 1, "out-b", 3),      // 11: second system, level 3
        obj(3, 4, 128, 9, "tamper"),       // 12: last block, input 9
        obj(3, 5, 1, 1, "channel5"),       // 13: out of range: skipped
        obj(2, 6, 13, 7, "conc13"),        // 14: element 13: skipped
        obj(1, 1, 0, 257, "line257"),      // 15: skipped
        obj(30, 1, 100, 1, "orphan"),      // 16: section without its unit: skipped
        obj(5, 1, 1, 1, "not filed"),      // 17: no place
        obj(1, 5, 0, 7, "mirta again"),    // 18: overwrites object 1
    });
    const LoadReport report = LoadComplexConfig(ini, keys.path, s, t);
    EXPECT_EQ(report.objectsRead, 18);
    // Skipped are 13, 14, 15 and 16. Object 17, whose type has no place in the tables, is not
    // counted, though its lookup finds nothing either.
    EXPECT_EQ(report.objectsSkipped, 4);
    EXPECT_EQ(s.MySqlHost, "db.local");
    EXPECT_EQ(s.MySqlDbName, "kavo_db1");
    // The file has no port key, so this is the default; the integration values below are defaults
    // too.
    EXPECT_EQ(s.MySqlPort, 3306);
    EXPECT_FALSE(s.IntegrationUse);
    EXPECT_EQ(s.IntegrationPort, 1976);

    // id is the number in the object's section name, and 0 means that nothing is filed there.
    struct Case {
        int type, n1, n2, n3;
        int id, level;
        bool located;  // description and coordinates kept
    };
    // Types 111 and 1 share a place, but 33 does not find the input filed under type 3. Address
    // 205 leads types 28 and 31 to the same object 9, while 305 keeps them apart as objects 7 and
    // 8. Negative or too large numbers must give an empty place rather than reach outside the
    // tables.
    const Case cases[] = {
        {1, 5, 0, 7, 18, 2, true},   {111, 5, 0, 7, 18, 2, true}, {2, 6, 12, 7, 2, 2, true},
        {12, 0, 4, 7, 3, 2, false},  {11, 0, 2, 7, 4, 2, true},   {26, 9, 0, 3, 5, 2, true},
        {27, 9, 100, 3, 6, 2, true}, {28, 9, 305, 3, 7, 2, true}, {31, 9, 305, 3, 8, 2, true},
        {28, 9, 205, 3, 9, 2, true}, {31, 9, 205, 3, 9, 2, true}, {4, 1, 2, 5, 10, 2, false},
        {43, 2, 3, 1, 11, 3, false}, {3, 4, 128, 9, 12, 2, true}, {33, 4, 128, 9, 0, 0, false},
        {3, 5, 1, 1, 0, 0, false},   {2, 6, 13, 7, 0, 0, false},  {7, 1, 1, 1, 0, 0, false},
        {1, 1, 0, 257, 0, 0, false}, {3, -1, -5, 0, 0, 0, false}, {28, 9, -1, 3, 0, 0, false},
    };
    for (const auto& c : cases) {
        const Place p = LocateRow(t, c.type, c.n1, c.n2, c.n3);
        EXPECT_EQ(p.NodeIndex, c.id) << c.type << " " << c.n1 << "/" << c.n2 << "/" << c.n3;
        EXPECT_EQ(p.NodeLevel, c.level) << c.type;
        // Outputs and type 12 are found by number and level but carry no description or
        // coordinates, so a found id does not promise a position on the map.
        if (c.located) {
            EXPECT_DOUBLE_EQ(p.Lat, 55.5) << c.type;
            EXPECT_DOUBLE_EQ(p.Lon, 37.25) << c.type;
            EXPECT_FALSE(p.Description.empty()) << c.type;
        } else {
            EXPECT_EQ(p.Lat, 0.0);
            EXPECT_TRUE(p.Description.empty()) << c.type;
        }
    }
    // The last object filed at an address wins, in its name as well as its id.
    EXPECT_EQ(LocateRow(t, 1, 5, 0, 7).Name, "mirta again");
    EXPECT_EQ(SensorSlot(28, 305), 31);
    EXPECT_EQ(SensorSlot(31, 305), 105);
}

TEST(ViewerTables, IntegrationKeysAndStoredPassword) {
    TempFolder keys("wardlog-keys", kavox::testsupport::PathEnd::Slash);
    ViewerSettings s;
    DeviceTables t;
    // Port still belongs to [MYSQL], because head continues that section. The section is opened
    // again at the end, and the object list is empty.
    LoadComplexConfig(configOf({}, "Port=3307\r\n[INTEGRATION]\r\nUse=1\r\nKeepAliveInterval=12\r\n[MYSQL]\r\n"), keys.path,
                      s, t);
    EXPECT_TRUE(s.IntegrationUse);
    EXPECT_EQ(s.IntegrationPort, 1976);  // no Port2 key
    EXPECT_EQ(s.IntegrationKeepAlive, 12);
    EXPECT_EQ(s.MySqlPort, 3307);
    EXPECT_TRUE(s.MySqlPassword.empty());
    // A stored password without the installation key is reported, never guessed.
    ViewerSettings s2;
    // The key folder is empty, so the stored value cannot be turned into a password. The problem
    // is put into the report and the password stays empty.
    const auto report = LoadComplexConfig(configOf({}, "Password=hex:0102\r\n"), keys.path, s2, t);
    EXPECT_TRUE(s2.MySqlPassword.empty());
    EXPECT_FALSE(report.passwordProblem.empty());
}

// ---------------------------------------------------------------------------------------------

TEST(ViewerTextsTest, DefaultsListsAndEditions) {
    ViewerTexts t;
    EXPECT_EQ(t["InfoStr6"], "Ошибка записи в таблицу EVENTS!");
    EXPECT_EQ(t["Table1Str8"], "Тревога - СРАБОТКА");
    EXPECT_EQ(t["Table1Str9"], "Тревога - ВСКРЫТИЕ");
    EXPECT_EQ(t["InfoStr33"], "дата, время создания");
    EXPECT_EQ(t["MainCaption"], "База данных");
    EXPECT_EQ(t["MsgStr1"], "Ошибка загрузки конфигурации!");
    // An unknown key throws instead of giving an empty text, so a mistyped key cannot go
    // unnoticed.
    EXPECT_THROW(t["NoSuchKey"], std::out_of_range);
    // List positions are what the query builder receives as objectType: entry 7 is the one that
    // selects device type 91 and entry 17 the one for type 31. Reordering the items would change
    // the filters without any error.
    EXPECT_EQ(ObjectTypeItems(t, 0).size(), 18u);
    EXPECT_EQ(ObjectTypeItems(t, 0)[7], "Pelta");
    EXPECT_EQ(ObjectTypeItems(t, 0)[17], "ДД Ombra/Ombra-М");
    EXPECT_EQ(ObjectTypeItems(t, 1), (std::vector<std::string>{"Все", "СД", "ИУ"}));
    // Each list has a first entry at position 0, so the sizes 11, 5 and 4 fit the 10, 4 and 3
    // classes tested with the query builder.
    EXPECT_EQ(EventClassItems(t, ClassList::Inputs).size(), 11u);
    EXPECT_EQ(EventClassItems(t, ClassList::Inputs)[2], "- Тревога - СРАБОТКА");
    EXPECT_EQ(EventClassItems(t, ClassList::Outputs).size(), 5u);
    EXPECT_EQ(EventClassItems(t, ClassList::Other).size(), 4u);
    // The class list is chosen by the label, so the labels must match the texts in use.
    EXPECT_EQ(ClassListOf(t, "СД"), ClassList::Inputs);
    EXPECT_EQ(ClassListOf(t, "Pelta"), ClassList::Other);
    // Position and number agree, so the chosen index can serve directly as a block or input
    // number: input 9 is the tamper input.
    EXPECT_EQ(BlockItems(t)[1], "01");
    EXPECT_EQ(InputItems(t)[9], "Вскрытие");

}

TEST(ViewerTextsTest, FileReplacesKeysAndEmptyValueStaysEmpty) {
    TempFolder dir("wardlog-lang", kavox::testsupport::PathEnd::Slash);
    IniFile ini;
    ini.writeString("DB", "InfoStr6", "Сбой");
    // Written in lower case and looked up as ErrorMsg below, which shows that names are matched
    // without regard to case.
    ini.writeString("msgstring", "errormsg", "");
    ASSERT_TRUE(ini.save(dir.path + "lang1.ini"));
    lang::LangFile f;
    f.open(dir.path + "lang1.ini");
    ViewerTexts t;
    t.read(f);
    EXPECT_EQ(t["InfoStr6"], "Сбой");
    // A key present with an empty value replaces the default, while one missing from the file,
    // like WarningMsg, keeps it.
    EXPECT_EQ(t["ErrorMsg"], "");
    EXPECT_EQ(t["WarningMsg"], "Предупреждение");
}

TEST(Layout, DefaultsRoundTripAndMaximised) {
    TempFolder dir("wardlog-layout", kavox::testsupport::PathEnd::Slash);
    const std::string path = dir.path + "wardlog.ini";
    // Nothing has been saved at this path yet, so these are the defaults.
    ViewerLayout l = LoadLayout(path);
    EXPECT_EQ(l.width, 640);
    EXPECT_EQ(l.columnWidths[2], 170);
    l.left = 33, l.width = 900, l.fontSize = 11, l.columnWidths[7] = 99;
    ASSERT_TRUE(SaveLayout(path, l));
    ViewerLayout back = LoadLayout(path);
    EXPECT_EQ(back.left, 33);
    EXPECT_EQ(back.width, 900);
    EXPECT_EQ(back.fontSize, 11);
    EXPECT_EQ(back.columnWidths[7], 99);
    // The bounds from before are still in l and are still written: the file holds 33 for the left
    // edge, yet loading a maximised layout gives the default 10.
    l.maximized = true;
    ASSERT_TRUE(SaveLayout(path, l));
    back = LoadLayout(path);
    EXPECT_TRUE(back.maximized);
    EXPECT_EQ(back.left, 10);  // bounds not read when maximised
    IniFile written;
    written.load(path);
    EXPECT_EQ(written.readInteger("MAINFORM", "MainFormMaximixed", -1), 1);
    EXPECT_EQ(written.readInteger("MAINFORM", "MainFormLeft", -1), 33);
}

// Column widths scaled to the grid's font come back to the file in its own units, unchanged over
// any number of starts; a font that needs less room never narrows them.
TEST(Layout, ColumnWidthsScaleToTheFontAndComeBackUnchanged) {
    // The scale is the width of a date cell divided by 100, with 1.0 as its lowest value, so 80
    // does not give 0.8.
    EXPECT_DOUBLE_EQ(ColumnScale(80), 1.0);
    EXPECT_DOUBLE_EQ(ColumnScale(124), 1.24);
    for (const double dateCell : {100.0, 113.0, 124.0, 171.0, 260.0}) {
        const double scale = ColumnScale(dateCell);
        // 1.13 has no exact binary form, so a product cut down to a whole number could end one
        // pixel short of the date.
        EXPECT_GE(ShownColumnWidth(100, scale), static_cast<int>(dateCell)) << dateCell;
        for (const int saved : {1, 50, 70, 99, 100, 150, 170, 999}) {
            int w = saved;
            for (int start = 0; start < 5; ++start)
                w = SavedColumnWidth(ShownColumnWidth(w, scale), scale);
            EXPECT_EQ(w, saved) << dateCell << " " << saved;
        }
    }
}

// ---------------------------------------------------------------------------------------------

WorkRow row(int64_t ecnt, int code = 1) {
    WorkRow r;
    r.Ecnt = ecnt;
    r.Etype = code;
    r.Edt = "2019-11-04 10:00:00";
    // The name carries the event number, so a row that was read can be recognised by its text.
    r.Ename = "событие " + std::to_string(ecnt);
    return r;
}

TEST(WorkTableTest, FillsInEventOrderReadsWindowsAndKeepsContentOfAnAbandonedFill) {
    TempFolder dir("wardlog-work", kavox::testsupport::PathEnd::Slash);
    // Leaves a file under the work table's name that is not a work table, which create() has to
    // cope with.
    IniFile().save(dir.path + kWorkTableFileName);  // a stale file is replaced
    WorkTable t;
    t.create(dir.path);
    {
        // The block ends the life of the Fill, whose commit decides whether its rows count.
        WorkTable::Fill f(t);
        // Appended out of order on purpose: positions follow the event number, not the order of
        // arrival.
        for (int64_t e : {30, 10, 20, 50, 40}) f.append(row(e));
        f.commit();
    }
    EXPECT_EQ(t.keys(), (std::vector<int64_t>{10, 20, 30, 40, 50}));
    // The arguments are a position and a number of rows, so this reads events 20, 30 and 40. A
    // start behind the last row gives an empty window, not an error.
    const auto window = t.rowsAt(1, 3);
    ASSERT_EQ(window.size(), 3u);
    EXPECT_EQ(window[0].Ecnt, 20);
    EXPECT_EQ(window[2].Ename, "событие 40");
    EXPECT_TRUE(t.rowsAt(5, 3).empty());
    EXPECT_EQ(t.positionOf(40), 3);
    EXPECT_EQ(t.positionOf(41), -1);
    {
        // A Fill destroyed without commit leaves the previous rows in place, so event 99 never
        // shows and the five old rows can still be read.
        WorkTable::Fill f(t);
        f.append(row(99));
    }  // abandoned
    EXPECT_EQ(t.rowCount(), 5);
    EXPECT_TRUE(t.rowByEcnt(10).has_value());
    // Comments are addressed by event number, not by position.
    t.setComment(20, CommentColumn::Measure, "меры");
    EXPECT_EQ(t.rowByEcnt(20)->Comment2, "меры");
    t.clear();
    EXPECT_EQ(t.rowCount(), 0);
    // clear() leaves an empty table that can be filled again; drop() also removes its file from
    // the disk.
    t.drop();
    EXPECT_TRUE(kavox::testsupport::readFile(dir.path + kWorkTableFileName).empty());
}

TEST(WorkTableTest, OperatorNamesSkipNullMarkers) {
    struct Case {
        const char* a;
        const char* b;
        const char* c;
        std::string joined;
    };
    // Both a null cell and the text "(null)" count as missing. The second and third parts bring
    // their own leading space even when the first is missing, so "А" alone becomes " А", while
    // three missing parts give an empty string.
    const Case cases[] = {
        {"(null)", "Иванов", "(null)", " Иванов"},
        {"(null)", "(null)", "(null)", ""},
        {"Петров", "Пётр", "Петрович", "Петров Пётр Петрович"},
        {nullptr, "А", nullptr, " А"},
        {"Сидоров", "(null)", "И", "Сидоров И"},
    };
    for (const auto& c : cases) {
        // The row view takes cells as the client library delivers them, as char*. The casts are
        // valid as long as nothing writes through them, because they point at string literals.
        char* cells[3] = {const_cast<char*>(c.a), const_cast<char*>(c.b), const_cast<char*>(c.c)};
        // strlen must not be called on a null pointer, so a null cell gets length 0.
        unsigned long lengths[3] = {c.a ? strlen(c.a) : 0, c.b ? strlen(c.b) : 0, c.c ? strlen(c.c) : 0};
        EXPECT_EQ(JoinOperatorName(db::MySqlRowView(cells, lengths, 3), 0), c.joined);
    }
}

}  // namespace
