// One pass of a Pemo-IP block's state engine into the test MariaDB through the server's recorder:
// its events go to the journal one by one and to the events table as one multi-row INSERT, with
// a name holding a quote stored intact.
#include "common/clock.h"
#include "common/eventcodes.h"
#include "common/objecttypes.h"
#include "common/db/eventsschema.h"
#include "server/journal/recorder.h"
#include "server/journal/shifttable.h"
#include "server/poll/linepoll.h"
#include "tests/common/db/testdb.h"
#include "tests/server/journal/quietoutputs.h"
#include "tests/support/testfakes.h"

#include <unistd.h>
#include <filesystem>

namespace {

using namespace kavox;

using QuietOutputs = testsupport::QuietRecorderOutputs;

// Gives a test a recorder that works on a journal folder of its own and on the scratch database.
// Members are built in the order declared: lookup_ dereferences tables_, so tables_ must stay
// above it.
class PollPassDb : public db::testing::MySqlTest {
protected:
    void SetUp() override {
        MySqlTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so without
        // this check the steps below would run with no database behind them.
        if (IsSkipped() || HasFatalFailure()) return;
        SetClock(&clock_);
        // The process id and the scratch database name keep runs at the same time out of each
        // other's folder.
        dir_ = std::filesystem::temp_directory_path() / ("poll_pass_" + std::to_string(::getpid()) + "_" + scratchDb());
        std::filesystem::create_directories(dir_);
        ASSERT_TRUE(table_.open(dir_.string()));
        ASSERT_EQ(mysql_.connect(params()), 0u) << mysql_.errorText();
        ASSERT_TRUE(mysql_.execute(*journal::createEventsTableSql(scratchDb()))) << mysql_.errorText();
        settings_.MySqlUse = 1;
        settings_.MySqlDbName = scratchDb();
        recorder_ = std::make_unique<journal::Recorder>(table_, &mysql_, texts_, settings_, lookup_, out_, alarms_);
        ASSERT_TRUE(recorder_->initNextEventNum());
    }
    // GoogleTest calls this even when SetUp stopped early, so recorder_ may still be null, which
    // reset() accepts. The recorder goes before the table and the connection it was given are
    // closed.
    void TearDown() override {
        SetClock(nullptr);
        recorder_.reset();
        table_.close();
        mysql_.close();
        // With an error code remove_all does not throw on a file system error, so the base
        // TearDown is still reached.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        MySqlTest::TearDown();
    }
    // Com_insert counts statements, not rows: one INSERT with three rows adds 1. SESSION limits it
    // to this connection, the one the recorder was given. A missing row or a null value gives -1.
    long insertsSoFar() {
        db::MySqlResult r;
        EXPECT_TRUE(mysql_.query("SHOW SESSION STATUS LIKE 'Com_insert'", r)) << mysql_.errorText();
        return r.rows.empty() ? -1 : std::stol(r.rows[0][1].value_or("-1"));
    }

    FakeClock clock_;
    std::filesystem::path dir_;
    journal::ShiftTable table_;
    db::MySql mysql_;
    journal::JournalTexts texts_;
    journal::RecorderSettings settings_;
    std::unique_ptr<tables::DeviceTables> tables_ = std::make_unique<tables::DeviceTables>();
    journal::TablesLookup lookup_{*tables_, [](int) { return 1; }, [] { return 4; }};
    QuietOutputs out_;
    journal::AlarmTransferQueue alarms_;
    std::unique_ptr<journal::Recorder> recorder_;
};

}  // namespace

TEST_F(PollPassDb, OnePassWithThreeEventsIsOneStatementWithThreeRows) {
    config::CoreSettings settings;
    config::ObjectTreeModel tree;
    // An empty node takes index 0, so input i has its node at i + 1, the value stored in NodeIndex
    // below.
    tree.nodes.emplace_back();
    auto ports = std::make_unique<std::array<serial::CSerial, tables::kKavoLines>>();
    auto& d = tables_->KavoSys->Dev[0][tables::kPemoAddressIndex];
    d.Present = true;
    d.Kind = 11;
    d.Address = 101;
    // Unescaped, the quotes in the first name would end the SQL string early, and MySQL would drop
    // the single backslash in the third.
    const char* names[] = {"Ворота 'Север'", "Калитка", "Склад \\ 2"};
    for (int i = 0; i < 3; ++i) {
        config::ObjNode n;
        n.obj.Type = ObjectType::PemoInput;
        n.obj.Num1 = 255;
        n.obj.Num2 = i + 1;
        n.obj.Num3 = 1;
        n.obj.Name = names[i];
        tree.nodes.push_back(n);
        d.ElemPresent[static_cast<std::size_t>(i)] = true;
        d.NodeIndex[static_cast<std::size_t>(i)] = i + 1;
        d.State[static_cast<std::size_t>(i)] = EventCode::AlarmTriggered;
    }
    poll::RecorderEvents events(*recorder_);
    poll::PollConsole console;
    poll::DiagnosticsView diag;
    const std::string op = "Петров";
    bool alarm = false;
    poll::LinePoll poll(poll::PollEnv{
        *tables_, settings, tree, *ports, nullptr, events, console, diag, op, op, op, alarm, nullptr, {}});

    // The session may have sent inserts already, so only the difference across the pass is
    // compared.
    const long before = insertsSoFar();
    const std::array<char, poll::kOutputFlags> flags{};
    // The reply is empty: the alarms come from the states set by hand above.
    poll.ProcessDeviceState(1, tables::kPemoAddressIndex, 0, 0, flags.data(), serial::TKavoReply{});
    EXPECT_EQ(insertsSoFar() - before, 1) << "one statement for the pass";
    db::MySqlResult rows;
    ASSERT_TRUE(
        mysql_.query("SELECT event_code, dev_name, dev_num2 FROM " + scratchDb() + ".events ORDER BY event_num", rows))
        << mysql_.errorText();
    ASSERT_EQ(rows.rows.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // Rows come in event number order, so row 1 must hold code 20, the second name and input
        // number 2.
        EXPECT_EQ(rows.rows[i][0].value_or(""), "20");
        EXPECT_EQ(rows.rows[i][1].value_or(""), names[i]);
        EXPECT_EQ(rows.rows[i][2].value_or(""), std::to_string(i + 1));
    }
    EXPECT_EQ(settings_.MySqlUse, 1);
    EXPECT_TRUE(alarm);

    // The next pass without a change writes nothing.
    const long after = insertsSoFar();
    // The three inputs are still in alarm, so a standing alarm must not be recorded again.
    poll.ProcessDeviceState(1, tables::kPemoAddressIndex, 0, 0, flags.data(), serial::TKavoReply{});
    EXPECT_EQ(insertsSoFar(), after);
}
