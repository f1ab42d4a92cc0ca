// wardlog's connection, statement runner, queries, shift load and comments against the test
// MariaDB, with a journal of a few hundred rows in three shifts.
#include "common/db/mysqlconn.h"
#include "common/prompt.h"
#include "journal/logic/journaldb.h"
#include "common/db/eventsschema.h"
#include "tests/support/programsandbox.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testfakes.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <set>

using namespace kavox;
using namespace kavox::wardlog;
using kavox::ScriptedPrompt;
using kavox::testsupport::TempFolder;

namespace {

// Seeds a scratch events table and keeps the same rows in memory, so that what wardlog loads can
// be compared with a plain rule. A test builds a statement with SelectEventsSql, lets
// SelectEventsInto or LoadShift carry its rows through jdb_ into the work table, then compares
// keys() with expected(). Comments are read back from both the work table and the server. A
// second, plain connection kills jdb_'s session or changes rows behind its back. Message boxes go
// to a scripted prompt, which must be installed before connectDb and removed before it is
// destroyed. The connect-error test stands outside the fixture and needs no seeded server.
struct Seeded {
    int64_t num;
    std::string dt;
    int code, type, n1, n2, n3;
};

// SetUp fills the server table and seed_ from the same loop; a column changed in one must be
// changed in the other, or expected() describes rows the server does not hold.
class JournalDbTest : public db::testing::MySqlTest {
protected:
    void SetUp() override {
        MySqlTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function alone, so it has
        // to be tested here before the server is used.
        if (IsSkipped() || HasFatalFailure()) return;
        db::MySql admin;
        ASSERT_EQ(admin.connect(params()), 0u) << admin.errorText();
        ASSERT_TRUE(admin.execute(*journal::createEventsTableSql(scratchDb()))) << admin.errorText();
        // Three shifts starting at 1, 101 and 201; the rows walk over three days in steps of
        // 17 minutes, the first and the last second of 2019-11-04 included.
        std::string sql = "INSERT INTO " + *EventsTable(scratchDb()) +
                          " (event_num, event_dt, event_code, event_name, dev_type, dev_num1, dev_num2, dev_num3, "
                          "dev_name, comment1, local_operator_fn, local_operator_n1, local_operator_n2) VALUES ";
        // Code and type both come from n, with cycles of 12 and 6, so a code always meets the same
        // type: 13 falls on type 4 and 1000 on type 43. Reordering either array changes which rows
        // the filter tests find.
        const int codes[] = {1, 10, 13, 20, 21, 100, 111, 130, 200, 1000, 3, 25};
        const int types[] = {3, 33, 4, 43, 1, 91};
        for (int64_t n = 1; n <= 260; ++n) {
            Seeded s;
            s.num = n;
            // Row 85 gives 1445 minutes, which is one day and five minutes, so 2019-11-04
            // 00:05:00. Rows 85 to 169 land on that day, except 122, which is moved to the first
            // second of the next.
            const int minutes = static_cast<int>(n) * 17;
            char dt[32];
            std::snprintf(dt, sizeof dt, "2019-11-%02d %02d:%02d:00", 3 + minutes / 1440, minutes % 1440 / 60, minutes % 60);
            s.dt = dt;
            if (n == 120) s.dt = "2019-11-04 00:00:00";
            if (n == 121) s.dt = "2019-11-04 23:59:59";
            if (n == 122) s.dt = "2019-11-05 00:00:00";
            s.code = (n == 1 || n == 101 || n == 201) ? 902 : codes[n % 12];
            s.type = types[n % 6];
            s.n1 = 1 + n % 4, s.n2 = 1 + n % 15, s.n3 = 1 + n % 8;
            // The formula for n3 ends at 8, so input 9 exists in this row alone. Its 2550 minutes
            // put it at 18:30 on 2019-11-04, inside the period the detail test asks for.
            if (n == 150) s.type = 3, s.n1 = 2, s.n2 = 5, s.n3 = 9;  // the only tamper input of block 2/5
            seed_.push_back(s);
            // Row 12 is seeded with a reason of its own, which the comment test needs to prove
            // that a filled comment survives.
            const std::string reason = n == 12 ? "своя причина" : "";
            sql += std::string(n == 1 ? "" : ",") + "(" + std::to_string(n) + ",'" + s.dt + "'," +
                   std::to_string(s.code) + ",'Событие & <" + std::to_string(n) + ">'," + std::to_string(s.type) +
                   "," + std::to_string(s.n1) + "," + std::to_string(s.n2) + "," + std::to_string(s.n3) +
                   ",'Объект','" + reason + "','(null)','Иванов','(null)')";
        }
        ASSERT_TRUE(admin.execute(sql)) << admin.errorText();
        // The prompt has to be in place before connectDb, which shows a box on success.
        SetPrompt(&prompt_);
        ASSERT_TRUE(jdb_.connectDb(connectParams()));
        table_.create(folder_.path);
    }
    // GoogleTest runs this even when SetUp failed or skipped. The prompt is taken away first
    // because prompt_ is a member and dies with the fixture. Boxes nobody expected are reported
    // through failures(), expected boxes that never came through pending(), so each test also
    // checks that wardlog stayed silent where it should.
    void TearDown() override {
        SetPrompt(nullptr);
        EXPECT_TRUE(prompt_.failures().empty()) << prompt_.failures().front();
        EXPECT_EQ(prompt_.pending(), 0u);
        jdb_.close();
        MySqlTest::TearDown();
    }
    // Queues one expected box for each call, so it belongs to a single connectDb. Plain db::MySql
    // connections use params() instead; going through here would leave a box pending and fail
    // TearDown.
    db::MySqlParams connectParams() {
        prompt_.expect(texts_["InfoStr1"], PromptButton::Ok);
        return params();
    }
    // Turning the keys into a set drops their order, so comparisons made with it say which rows
    // came, not in what sequence.
    std::set<int64_t> keys() const { return {table_.keys().begin(), table_.keys().end()}; }
    template <class Rule>
    std::set<int64_t> expected(Rule rule) const {
        std::set<int64_t> out;
        for (const auto& s : seed_)
            if (rule(s)) out.insert(s.num);
        return out;
    }
    std::string table() const { return *EventsTable(scratchDb()); }

    ViewerTexts texts_;
    ScriptedPrompt prompt_{ScriptedPrompt::OnUnexpected::Record};
    // Members are built in the order they are declared, so texts_ has to stay above jdb_, which is
    // constructed from it.
    JournalDb jdb_{texts_};
    TempFolder folder_{"wardlog-db", kavox::testsupport::PathEnd::Slash};
    WorkTable table_;
    std::vector<Seeded> seed_;
};

TEST_F(JournalDbTest, ShiftsAreListedAndAShiftLoadsItsRows) {
    // A Selection left at its defaults lists the new-shift rows, here the three seeded with code
    // 902.
    Selection s;
    const auto out = SelectEventsInto(jdb_, table_, SelectEventsSql(jdb_.conn(), table(), s));
    EXPECT_TRUE(out.succeeded);
    EXPECT_EQ(keys(), (std::set<int64_t>{1, 101, 201}));
    const auto first = table_.rowsAt(0, 1).at(0);
    EXPECT_EQ(first.Etype, 902);
    EXPECT_EQ(first.Ename, "Событие & <1>");
    // The seeded name parts are "(null)", "Иванов" and "(null)". The missing first part leaves
    // nothing, but the second still brings its leading space.
    EXPECT_EQ(first.OpFio, " Иванов");

    // An earlier shift: its new-shift row up to the next one; the latest: the rows after it.
    EXPECT_EQ(LoadShift(jdb_, table_, table(), 101).rows, 100);
    EXPECT_EQ(keys(), expected([](const Seeded& r) { return r.num >= 101 && r.num < 201; }));
    // The latest shift leaves out its own new-shift row: 202 to 260 makes 59 rows, while the
    // earlier shift counted 101 itself and reached 100.
    EXPECT_EQ(LoadShift(jdb_, table_, table(), 201).rows, 59);
    EXPECT_EQ(keys(), expected([](const Seeded& r) { return r.num > 201; }));
    // The latest new-shift row with nothing after it: the table keeps what it showed.
    db::MySql admin;
    ASSERT_EQ(admin.connect(params()), 0u);
    ASSERT_TRUE(admin.execute("DELETE FROM " + table() + " WHERE event_num > 201"));
    // Zero rows here is not a request to empty the table: the 59 rows of the previous load stay,
    // although the server has just lost them.
    EXPECT_EQ(LoadShift(jdb_, table_, table(), 201).rows, 0);
    EXPECT_EQ(table_.rowCount(), 59);
}

TEST_F(JournalDbTest, PeriodDetailAndClassFilters) {
    Selection s;
    s.mode = 1;
    // The same day at both ends must cover it from 00:00:00 to 23:59:59, which rows 120 and 121
    // check; row 122, one second later, must stay out.
    s.from = s.to = {2019, 11, 4};
    SelectEventsInto(jdb_, table_, SelectEventsSql(jdb_.conn(), table(), s));
    const auto day4 = expected([](const Seeded& r) { return r.dt.rfind("2019-11-04", 0) == 0; });
    EXPECT_EQ(keys(), day4);
    EXPECT_TRUE(day4.count(120) && day4.count(121) && !day4.count(122));

    s.from = {2019, 11, 3};
    s.to = {2019, 11, 5};
    s.objectType = 1;
    s.classList = ClassList::Inputs;
    s.channel = 2, s.block = 5, s.io = 9;
    SelectEventsInto(jdb_, table_, SelectEventsSql(jdb_.conn(), table(), s));
    EXPECT_EQ(keys(), std::set<int64_t>{150});

    s = {};
    s.mode = 1;
    s.from = {2019, 11, 3};
    s.to = {2019, 11, 5};
    s.objectType = 2;
    s.classList = ClassList::Outputs;
    s.eventClass = 4;
    SelectEventsInto(jdb_, table_, SelectEventsSql(jdb_.conn(), table(), s));
    const std::set<int> commandCodes{13, 100, 111, 112, 113, 130, 131, 140, 141, 1000, 1001};
    // The rule has no date test although rows 255 to 260 fall on 2019-11-06, after the period. It
    // still holds because none of those six pairs type 4 or 43 with a listed code; new seed rows
    // could break that.
    const auto want = expected([&](const Seeded& r) {
        return (r.type == 4 || r.type == 43) && commandCodes.count(r.code) != 0;
    });
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(keys(), want);

    // Nothing matches: a success without rows (the window shows the no-data box once its wait
    // window is closed).
    s.from = s.to = {2020, 1, 1};
    const auto none = SelectEventsInto(jdb_, table_, SelectEventsSql(jdb_.conn(), table(), s));
    EXPECT_TRUE(none.succeeded);
    EXPECT_EQ(none.rows, 0);
}

TEST_F(JournalDbTest, ReasonGoesToThreeSelectedRowsWithoutOverwriting) {
    Selection s;
    s.mode = 1;
    s.from = {2019, 11, 3};
    s.to = {2019, 11, 5};
    SelectEventsInto(jdb_, table_, SelectEventsSql(jdb_.conn(), table(), s));
    // The quote and the backslash both need escaping in the statement, and the text must come back
    // unchanged from the server.
    const std::string reason = "Ветер 'шквал' \\";
    // Three rows are asked for and two are counted, since row 12 already has a reason.
    EXPECT_EQ(ApplyComment(jdb_, table_, table(), CommentColumn::Reason, reason, {11, 12, 13}), 2);
    EXPECT_EQ(table_.rowByEcnt(11)->Comment, reason);
    EXPECT_EQ(table_.rowByEcnt(12)->Comment, "своя причина");
    db::MySql check;
    ASSERT_EQ(check.connect(params()), 0u);
    db::MySqlResult res;
    ASSERT_TRUE(check.query("SELECT event_num, comment1 FROM " + table() + " WHERE event_num BETWEEN 10 AND 14 ORDER BY event_num", res));
    ASSERT_EQ(res.rows.size(), 5u);
    EXPECT_EQ(*res.rows[0][1], "");
    EXPECT_EQ(*res.rows[1][1], reason);
    EXPECT_EQ(*res.rows[2][1], "своя причина");
    EXPECT_EQ(*res.rows[3][1], reason);
    EXPECT_EQ(*res.rows[4][1], "");
    // A stored comment written meanwhile by the server is never overwritten.
    ASSERT_TRUE(check.execute("UPDATE " + table() + " SET comment2 = 'сервер' WHERE event_num = 20"));
    // The count is 1 although the server keeps its own text: the work table still showed an empty
    // field for row 20, so the count does not tell what is stored.
    EXPECT_EQ(ApplyComment(jdb_, table_, table(), CommentColumn::Measure, "меры", {20}), 1);
    ASSERT_TRUE(check.query("SELECT comment2 FROM " + table() + " WHERE event_num = 20", res));
    EXPECT_EQ(*res.rows[0][0], "сервер");
    // Clearing carries no such condition, so it removes even the text the work table never knew
    // about.
    ClearComment(jdb_, table_, table(), CommentColumn::Measure, {20});
    ASSERT_TRUE(check.query("SELECT comment2 FROM " + table() + " WHERE event_num = 20", res));
    EXPECT_EQ(*res.rows[0][0], "");
    EXPECT_EQ(table_.rowByEcnt(20)->Comment2, "");
}

TEST_F(JournalDbTest, AKilledConnectionIsRecoveredByTheOneRepeat) {
    db::MySql admin;
    ASSERT_EQ(admin.connect(params()), 0u);
    // The session is killed from a second connection, so jdb_ learns of it at its next statement.
    // No box is queued, so a recovery that showed one would fail in TearDown.
    ASSERT_TRUE(admin.execute("KILL " + std::to_string(jdb_.conn().threadId()))) << admin.errorText();
    Selection s;
    const auto out = SelectEventsInto(jdb_, table_, SelectEventsSql(jdb_.conn(), table(), s));
    EXPECT_TRUE(out.succeeded);
    EXPECT_EQ(keys(), (std::set<int64_t>{1, 101, 201}));
    // Killed again before a comment: the comment still arrives.
    ASSERT_TRUE(admin.execute("KILL " + std::to_string(jdb_.conn().threadId())));
    EXPECT_EQ(ApplyComment(jdb_, table_, table(), CommentColumn::Reason, "после сбоя", {101}), 1);
    db::MySqlResult res;
    ASSERT_TRUE(admin.query("SELECT comment1 FROM " + table() + " WHERE event_num = 101", res));
    EXPECT_EQ(*res.rows[0][0], "после сбоя");
}

TEST_F(JournalDbTest, AConnectionKilledWhileRowsStreamIsRepeatedWhole) {
    db::MySql admin;
    // Seeding 200,000 rows can outlast the default read time-out on a busy machine.
    auto seeding = params();
    seeding.readTimeoutS = 120;
    ASSERT_EQ(admin.connect(seeding), 0u);
    // Enough rows that the server is still sending when the connection is killed.
    ASSERT_TRUE(admin.execute("INSERT INTO " + table() +
                              " (event_num, event_dt, event_code, event_name, dev_name) SELECT seq + 1000, "
                              "'2019-11-04 12:00:00', 1, 'Норма', 'Объект с длинным именем' FROM seq_1_to_200000"))
        << admin.errorText();
    Selection s;
    s.mode = 1;
    s.from = s.to = {2019, 11, 4};
    const auto day4 = expected([](const Seeded& r) { return r.dt.rfind("2019-11-04", 0) == 0; });
    std::vector<int64_t> progress;
    // The kill happens on the first progress report alone, while progress is still empty. Killing
    // the repeat as well would use up the one retry. It goes through admin, as jdb_'s own
    // connection is busy sending rows.
    const auto out = SelectEventsInto(jdb_, table_, SelectEventsSql(jdb_.conn(), table(), s), [&](int64_t rows) {
        if (progress.empty()) {
            EXPECT_TRUE(admin.execute("KILL " + std::to_string(jdb_.conn().threadId())));
        }
        progress.push_back(rows);
    });
    // The killed attempt broke off; the repeat started the table anew and read every row.
    EXPECT_EQ(std::count(progress.begin(), progress.end(), kProgressRows), 2);
    EXPECT_TRUE(out.succeeded);
    EXPECT_EQ(out.rows, static_cast<int64_t>(day4.size()) + 200000);
    EXPECT_EQ(table_.rowCount(), out.rows);
    // The added rows are numbered 1001 to 201000, clear of the seeded 1 to 260, so the largest key
    // shows that the repeat reached the end.
    EXPECT_EQ(table_.keys().back(), 201000);
}

TEST_F(JournalDbTest, AQueryFailingTwiceShowsTheSecondErrorAndEmptiesTheTable) {
    Selection s;
    // The table is filled first, so that its emptying by the failed query can be seen.
    SelectEventsInto(jdb_, table_, SelectEventsSql(jdb_.conn(), table(), s));
    ASSERT_EQ(table_.rowCount(), 3);
    const std::string missing = *EventsTable("kavox_t_no_such_db");
    // One box is queued for two failed attempts: the first error must pass without a box.
    prompt_.expect(DatabaseFailureText(texts_, 1146, "Table 'kavox_t_no_such_db.events' doesn't exist"),
                   PromptButton::Ok);
    const auto out = SelectEventsInto(jdb_, table_, SelectEventsSql(jdb_.conn(), missing, s));
    EXPECT_FALSE(out.succeeded);
    EXPECT_EQ(table_.rowCount(), 0);
}

TEST(JournalDbConnect, APortWhereNothingListensShowsTheConnectError) {
    ViewerTexts texts;
    ScriptedPrompt prompt(ScriptedPrompt::OnUnexpected::Record);
    SetPrompt(&prompt);
    JournalDb jdb(texts);
    db::MySqlParams p;
    p.host = "127.0.0.1";
    p.port = static_cast<unsigned>(kavox::testsupport::freeLowPort());
    p.user = "nobody";
    EXPECT_FALSE(jdb.connectDb(p));
    // The prompt is a local, so it is uninstalled before the ASSERT below, which may leave the
    // function early.
    SetPrompt(nullptr);
    ASSERT_EQ(prompt.asked().size(), 1u);
    // Only the start of the text is compared, up to the error number 2002, because the client
    // library's own wording follows it.
    EXPECT_EQ(prompt.asked()[0].text.rfind(texts["InfoStr2"] + " " + texts["InfoStr3"] + ": 2002. " + texts["InfoStr4"] + ": ", 0), 0u)
        << prompt.asked()[0].text;
}

}  // namespace
