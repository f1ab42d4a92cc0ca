// The built wardcore polling a simulated Kavo line (the devsim program on a pseudo-terminal), with
// its journal in the test MariaDB and a subscribed integration client: an alarm raised through
// the simulator's control socket reaches the shift table, MariaDB, the client's push and the state
// image within two poll cycles, and InitialStatus then reports it. Every process started here is
// stopped by its process id.
#include "common/areas/areas.h"
#include "common/cp1251.h"
#include "common/installkey.h"
#include "common/sharedarea.h"
#include "common/db/eventsschema.h"
#include "server/journal/shifttable.h"
#include "tests/common/db/testdb.h"
#include "tests/server/integration/tcptestutil.h"
#include "tests/support/childprocess.h"
#include "tests/support/devsimprocess.h"
#include "tests/support/programsandbox.h"
#include "tests/support/tcprelay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using kavox::testsupport::builtProgram;

namespace {

constexpr int kIntervalMs = 500;   // line 3's poll interval; one sensor: one poll cycle
constexpr int kCycleMs = kIntervalMs;
constexpr int kJitterMs = 300;     // scheduling of three processes on a busy machine
constexpr auto kWait = 20s;

class WardcorePollE2e : public kavox::db::testing::MySqlTest {};

// The state image of the server in the sandbox, mapped as the plan window maps it.
struct ImageView {
    explicit ImageView(const std::string& runDir) { ::setenv("KAVOX_RUNTIME_DIR", runDir.c_str(), 1); }
    const kavox::areas::TOprosImage* image() {
        if (!area.data() && !area.open(kavox::areas::kOprosAreaName, kavox::areas::kOprosAreaBytes)) return nullptr;
        return static_cast<const kavox::areas::TOprosImage*>(area.data());
    }
    int sensor() {
        const auto* i = image();
        return i ? i->LineStates[2][4][0] : -1;  // line 3, address 5, element 0
    }
    kavox::SharedArea area;
};

}  // namespace

TEST_F(WardcorePollE2e, AlarmRaisedOnTheSimulatorReachesEveryOutputWithinTwoPollCycles) {
    kavox::db::MySql db;
    ASSERT_EQ(db.connect(params()), 0u) << db.errorText();
    ASSERT_TRUE(db.execute(*kavox::journal::createEventsTableSql(scratchDb()))) << db.errorText();
    kavox::testsupport::TcpRelay relay(static_cast<int>(server().port));
    ASSERT_GT(relay.port(), 0);

    kavox::testsupport::ProgramSandbox box("kavox-poll-e2e");
    std::string key;
    ASSERT_TRUE(kavox::EnsureScrambleKey(box.home + "/", key));
    const int iport = kavox::testsupport::freeLowPort();
    ASSERT_GT(iport, 0);
    box.writeIni("[PARAMS]\r\nPlanType=2\r\n[MYSQL]\r\nUse=1\r\nHost=127.0.0.1\r\nPort=" + std::to_string(relay.port()) +
                 "\r\nLogin=" + server().user + "\r\nPassword=" +
                 kavox::text::toUtf8(kavox::EncodeScrambled(kavox::text::toCp1251(server().password), key)) +
                 "\r\nDbName=" + scratchDb() + "\r\n[INTEGRATION]\r\nUse=1\r\nPort=" + std::to_string(iport) +
                 "\r\nKeepAliveInterval=60\r\n[Kavo]\r\nKavoPortSpeed3=9600\r\nKavoPortInterval3=" +
                 std::to_string(kIntervalMs) +
                 "\r\n[TREE]\r\nCount=1\r\n[Obj_1]\r\nType=1\r\nNum1=5\r\nNum3=3\r\nLevel=1\r\nAlarmMsgOn=1\r\nName=Датчик ворот\r\n");
    // The simulator (and its control socket) and the server share the sandbox's runtime folder.
    ImageView view(box.run);
    kavox::testsupport::DevsimProcess sim(box.home, {"kavo 3", "dev 3 5 kind mirta"});
    ASSERT_TRUE(sim.ready);

    const pid_t pid = box.start(builtProgram("wardcore"));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(box.waitFor(pid, [&] { return view.sensor() == 1; }, 20ms)) << box.output() << box.logLines().size();

    testutil::Client client(static_cast<uint16_t>(iport));
    client.send("<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"10000\"/></Commands></KavoPlusPacket>");
    std::this_thread::sleep_for(300ms);  // the subscription is served at the server's next turn

    // The alarm, through the simulator's control socket.
    kavox::testsupport::PipedProcess ctl({builtProgram("devsim"), "--home", box.home, "--ctl", "dev 3 5 alarm on"});
    EXPECT_EQ(ctl.stop(0, kWait), 0) << ctl.said();
    const auto raised = std::chrono::steady_clock::now();
    bool pushed = false;
    while (!pushed && std::chrono::steady_clock::now() - raised < kWait) {
        pushed = client.received().find("<state id=\"20\"") != std::string::npos;
        if (!pushed) std::this_thread::sleep_for(2ms);
    }
    const auto latency =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - raised).count();
    ASSERT_TRUE(pushed) << kavox::text::toUtf8(client.received());
    EXPECT_LE(latency, 2 * kCycleMs + kJitterMs);
    RecordProperty("alarm_latency_ms", static_cast<int>(latency));
    const std::string push = kavox::text::toUtf8(client.received());
    EXPECT_NE(push.find("<KavoPlusPacket type=\"EventsAndStates\">"), std::string::npos) << push;
    EXPECT_NE(push.find("name=\"Датчик ворот\""), std::string::npos) << push;

    // The same event in the state image, the shift table and MariaDB.
    EXPECT_EQ(view.sensor(), 20);
    EXPECT_EQ(view.image()->ResetFlag, 0);
    {
        kavox::journal::ShiftTable table;
        ASSERT_TRUE(table.open(box.home + "/AppData/"));
        std::vector<int> codes;
        for (int64_t cnt = 1; cnt <= table.rowCount() + 100; ++cnt)
            if (auto r = table.row(cnt)) codes.push_back(r->Type);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 20), 1) << ::testing::PrintToString(codes);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 1), 1);
    }
    kavox::db::MySqlResult rows;
    ASSERT_TRUE(db.query("SELECT event_code, dev_name, dev_type, dev_num1, dev_num3 FROM events WHERE event_code = 20",
                         rows))
        << db.errorText();
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0][1].value_or(""), "Датчик ворот");
    EXPECT_EQ(rows.rows[0][2].value_or(""), "1");
    EXPECT_EQ(rows.rows[0][3].value_or(""), "5");
    EXPECT_EQ(rows.rows[0][4].value_or(""), "3");

    // InitialStatus: the sensor in alarm.
    EXPECT_EQ(testutil::reportedState(client, "Датчик ворот", kWait), "20");

    ::kill(pid, SIGTERM);
    EXPECT_EQ(box.waitExit(pid), 0) << box.output();
}
