/*
 * Builds a journal kept in two stores at once, a SQLite shift table in a scratch folder and an
 * events table in a scratch MySQL database, and puts one recorder over both. Events enter through
 * that recorder, so both copies of a row come from the same call, and the MySQL side is read back
 * over a separate connection. A test may move the recorder's connection to a restricted account,
 * whose name is kept until teardown drops it.
 */
#include "tests/server/journalview/journalfixture.h"

#include "common/datetime.h"
#include "common/db/eventsschema.h"
#include "tests/support/testdates.h"

#include <unistd.h>

namespace journalviewtest {

using namespace kavox;

void JournalDbTest::SetUp() {
    MySqlTest::SetUp();
    // A skip or fatal failure in the base only returns from the base's own SetUp, so without this
    // check the steps below would run with no database.
    if (IsSkipped() || HasFatalFailure()) return;
    SetClock(&clock_);
    SetPrompt(&prompt_);
    dir_ = std::filesystem::temp_directory_path() / ("journalview_" + std::to_string(::getpid()) + "_" + scratchDb());
    std::filesystem::create_directories(dir_);
    ASSERT_TRUE(table_.open(dir_.string()));
    ASSERT_EQ(mysql_.connect(params()), 0u) << mysql_.errorText();
    ASSERT_TRUE(mysql_.execute(*journal::createEventsTableSql(scratchDb()))) << mysql_.errorText();
    settings_.MySqlUse = 1;
    settings_.MySqlDbName = scratchDb();
    settings_.IntegrationUse = true;
    lookup_ = std::make_unique<journal::TablesLookup>(*tables_, [](int) { return 1; }, [] { return 10; });
    recorder_ = std::make_unique<journal::Recorder>(table_, &mysql_, texts_, settings_, *lookup_, out_, alarms_);
    ASSERT_TRUE(recorder_->initNextEventNum());
    clock_.setNow(testsupport::dateTime(2024, 3, 7, 9, 5, 4));
}

void JournalDbTest::TearDown() {
    SetClock(nullptr);
    SetPrompt(nullptr);
    // The recorder goes before the table and connection it was built on are closed.
    recorder_.reset();
    table_.close();
    mysql_.close();
    if (!account_.empty()) dropOwnUser();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    MySqlTest::TearDown();
}

int64_t JournalDbTest::record(int code, int type, int n1, int n2, int n3, const std::string& name) {
    journal::EventArgs a;
    a.code = code;
    a.devType = type;
    a.num1 = n1, a.num2 = n2, a.num3 = n3;
    a.name = name;
    a.opFn = "Петров";
    recorder_->AddEvent(a);
    // This is the connection's last insert, so it is the new row's Cnt only if AddEvent wrote that
    // row at once.
    return table_.database().lastInsertId();
}

std::vector<DbRow> JournalDbTest::dbRows() {
    db::MySql reader;
    EXPECT_EQ(reader.connect(params()), 0u);
    db::MySqlResult r;
    EXPECT_TRUE(reader.query("SELECT event_num, comment1, comment2, client_operator_fn FROM events ORDER BY event_num", r))
        << reader.errorText();
    std::vector<DbRow> rows;
    // A NULL comes back as the text "NULL", so a test can tell it from an empty comment.
    for (const auto& row : r.rows)
        rows.push_back({std::stoi(row[0].value_or("0")), row[1].value_or("NULL"), row[2].value_or("NULL"),
                        row[3].value_or("NULL")});
    return rows;
}

std::string JournalDbTest::connectAsOwnUser() {
    db::MySql admin;
    EXPECT_EQ(admin.connect(server()), 0u);
    account_ = admin.quote("jv_" + std::to_string(::getpid())) + "@'127.0.0.1'";
    admin.execute("DROP USER IF EXISTS " + account_);
    EXPECT_TRUE(admin.execute("CREATE USER " + account_ + " IDENTIFIED BY 'pw'")) << admin.errorText();
    EXPECT_TRUE(admin.execute("GRANT SELECT, INSERT, UPDATE ON " + *db::QuoteIdentifier(scratchDb()) + ".* TO " + account_))
        << admin.errorText();
    db::MySqlParams p = params();
    p.host = "127.0.0.1";
    p.socket.clear();
    p.user = "jv_" + std::to_string(::getpid());
    p.password = "pw";
    EXPECT_EQ(mysql_.connect(p), 0u) << mysql_.errorText();
    return account_;
}

void JournalDbTest::dropOwnUser() {
    db::MySql admin;
    if (admin.connect(server()) == 0) admin.execute("DROP USER IF EXISTS " + account_);
    account_.clear();
}

}  // namespace journalviewtest
