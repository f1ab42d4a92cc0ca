// The built wardcore with two UDP lines (a Pemo-IP block of devsim on each of two loopback
// addresses), its journal in the test MariaDB and a subscribed integration client: an alarm of an
// input of the second block is recorded once in the shift table (readable while the server runs)
// and as one MySQL `events` row that names the second line, and the client's push carries that
// line's address and port. Every process started here is stopped by its process id.
#include "common/cp1251.h"
#include "common/installkey.h"
#include "common/db/eventsschema.h"
#include "server/journal/shifttable.h"
#include "tests/common/db/testdb.h"
#include "tests/server/integration/tcptestutil.h"
#include "tests/support/childprocess.h"
#include "tests/support/devsimprocess.h"
#include "tests/support/programsandbox.h"
#include "tests/support/tcprelay.h"
#include "tests/support/udpport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using kavox::testsupport::builtProgram;
using kavox::testsupport::ProgramSandbox;

namespace {

constexpr auto kWait = 20s;

class WardcoreUdpE2e : public kavox::db::testing::MySqlTest {};

// `devsim --ctl command` on the devsim of the runtime folder: what it printed, nothing when it
// failed.
std::optional<std::string> ctl(const std::string& home, const std::string& command) {
    kavox::testsupport::PipedProcess p({builtProgram("devsim"), "--home", home, "--ctl", command});
    p.readUntil("\x01never\x01", kWait);  // everything until it closes its output
    if (p.stop(0, kWait) != 0) return std::nullopt;
    return p.said();
}

// The kavox.ini keys that put an object on the UDP line host:port.
std::string udpKeys(const std::string& host, int port) {
    return "UdpUse=1\r\nUdpAdress=" + host + "\r\nUpdPort=" + std::to_string(port) + "\r\n";
}

}  // namespace

TEST_F(WardcoreUdpE2e, AnAlarmOfTheSecondLineReachesMySqlOnceWithItsOwnLine) {
    kavox::db::MySql db;
    ASSERT_EQ(db.connect(params()), 0u) << db.errorText();
    ASSERT_TRUE(db.execute(*kavox::journal::createEventsTableSql(scratchDb()))) << db.errorText();
    kavox::testsupport::TcpRelay relay(static_cast<int>(server().port));
    ASSERT_GT(relay.port(), 0);

    ProgramSandbox box("kavox-udp-e2e");
    std::string key;
    ASSERT_TRUE(kavox::EnsureScrambleKey(box.home + "/", key));
    const int iport = kavox::testsupport::freeLowPort();
    const int port1 = kavox::testsupport::FreeUdpPort("127.0.0.18");
    const int port2 = kavox::testsupport::FreeUdpPort("127.0.0.19");
    ASSERT_GT(iport, 0);
    ASSERT_GT(port1, 0);
    ASSERT_GT(port2, 0);
    const std::string line1 = "127.0.0.18:" + std::to_string(port1);
    const std::string line2 = "127.0.0.19:" + std::to_string(port2);
    // Input 3 of a block on each line: line 0 is 127.0.0.18, line 1 is 127.0.0.19.
    box.writeIni("[PARAMS]\r\nPlanType=2\r\n[MYSQL]\r\nUse=1\r\nHost=127.0.0.1\r\nPort=" +
                 std::to_string(relay.port()) + "\r\nLogin=" + server().user + "\r\nPassword=" +
                 kavox::text::toUtf8(kavox::EncodeScrambled(kavox::text::toCp1251(server().password), key)) +
                 "\r\nDbName=" + scratchDb() + "\r\n[INTEGRATION]\r\nUse=1\r\nPort=" + std::to_string(iport) +
                 "\r\nKeepAliveInterval=60\r\n[TREE]\r\nCount=2\r\n"
                 "[Obj_1]\r\nType=11\r\nNum2=3\r\nLevel=1\r\nName=Вход 3 ворота\r\n" +
                 udpKeys("127.0.0.18", port1) +
                 "[Obj_2]\r\nType=11\r\nNum2=3\r\nLevel=1\r\nAlarmMsgOn=1\r\nName=Вход 3 склад\r\n" +
                 udpKeys("127.0.0.19", port2));
    // devsim and its control socket live in the server's runtime folder.
    ::setenv("KAVOX_RUNTIME_DIR", box.run.c_str(), 1);
    kavox::testsupport::DevsimProcess sim(box.home, {"pemoip " + line1, "pemoip " + line2});
    ASSERT_TRUE(sim.ready);

    const pid_t pid = box.start(builtProgram("wardcore"));
    ASSERT_GT(pid, 0);
    auto heard = [&](const std::string& line, const std::string& frame) {
        return ctl(box.home, "received " + line).value_or("").find(frame) != std::string::npos;
    };
    ASSERT_TRUE(box.waitFor(
        pid, [&] { return heard(line1, "B5 FF 00 22 21") && heard(line2, "B5 FF 00 22 21"); }, 50ms))
        << box.output();

    testutil::Client client(static_cast<uint16_t>(iport));
    client.send("<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"10000\"/></Commands></KavoPlusPacket>");
    std::this_thread::sleep_for(300ms);  // the subscription is served at the server's next turn

    // Input 3 of the second block in alarm; the server reports it and then resets the latch.
    ASSERT_TRUE(ctl(box.home, "dev " + line2 + " 255 inputs 04"));
    ASSERT_TRUE(box.waitFor(
        pid, [&] { return heard(line2, "B5 FF 00 24 23"); }, 50ms))
        << box.output();
    // A few more steps of the block with the alarm still latched add no second event.
    std::this_thread::sleep_for(500ms);

    kavox::db::MySqlResult rows;
    ASSERT_TRUE(
        db.query("SELECT event_code, dev_type, dev_num1, dev_num2, dev_num3, dev_name FROM events "
                 "WHERE event_code = 20",
                 rows))
        << db.errorText();
    ASSERT_EQ(rows.rows.size(), 1u) << box.output();
    const std::vector<std::string> want = {"20", "11", "100", "2", "1", "Вход 3 склад"};
    for (size_t c = 0; c < want.size(); ++c)
        EXPECT_EQ(rows.rows[0][c].value_or(""), want[c]) << "column " << c;
    EXPECT_FALSE(heard(line1, "B5 FF 00 24 23")) << "the first line's block was left alone";

    {
        kavox::journal::ShiftTable table;
        ASSERT_TRUE(table.open(box.home + "/AppData/"));
        std::vector<int> lines;
        for (int64_t cnt = 1; cnt <= table.rowCount() + 100; ++cnt)
            if (auto r = table.row(cnt); r && r->Type == 20) lines.push_back(r->Dnum3);
        EXPECT_EQ(lines, std::vector<int>{1});
    }

    // The push names the second line's address and port.
    std::string push;
    for (auto until = std::chrono::steady_clock::now() + kWait; std::chrono::steady_clock::now() < until;) {
        push = kavox::text::toUtf8(client.received());
        if (push.find("<state id=\"20\"") != std::string::npos) break;
        std::this_thread::sleep_for(10ms);
    }
    const auto device = push.find("name=\"Вход 3 склад\"");
    ASSERT_NE(device, std::string::npos) << push;
    const auto end = push.find('>', device);
    const std::string tag = push.substr(device, end - device);
    EXPECT_NE(tag.find("udp_adress=\"127.0.0.19\""), std::string::npos) << tag;
    EXPECT_NE(tag.find("udp_port=\"" + std::to_string(port2) + "\""), std::string::npos) << tag;
    EXPECT_NE(push.find("<state id=\"20\"", end), std::string::npos) << push;

    ::kill(pid, SIGTERM);
    EXPECT_EQ(box.waitExit(pid), 0) << box.output();
}
