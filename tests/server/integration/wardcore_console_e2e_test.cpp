// The built wardcore with a sensor on a simulated Kavo line (devsim on a pseudo-terminal) and its
// integration server on: a real client on 127.0.0.1 takes the sensor off control (136), puts it
// back with a second 136 (both ids toggle), and asks its remote test (133). The events come back
// in the pushes, InitialStatus follows the control flag, and the test frame reaches the sensor. Every process started here is stopped by its process id.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>

#include "common/cp1251.h"
#include "tests/server/integration/tcptestutil.h"
#include "tests/support/childprocess.h"
#include "tests/support/devsimprocess.h"
#include "tests/support/programsandbox.h"

using namespace std::chrono_literals;
using kavox::testsupport::builtProgram;

namespace {

constexpr auto kWait = 20s;

std::string command(int id, const std::string& attributes = {}) {
    return "<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"" + std::to_string(id) + "\"" + attributes +
           "/></Commands></KavoPlusPacket>";
}

// `devsim --ctl command`: what it printed, nothing when it failed.
std::optional<std::string> ctl(const std::string& home, const std::string& c) {
    kavox::testsupport::PipedProcess p({builtProgram("devsim"), "--home", home, "--ctl", c});
    p.readUntil("\x01never\x01", kWait);
    if (p.stop(0, kWait) != 0) return std::nullopt;
    return p.said();
}

// What the client received, as UTF-8, once it holds what (or after the wait).
std::string waitFor(testutil::Client& client, const std::string& what) {
    std::string text;
    for (auto until = std::chrono::steady_clock::now() + kWait; std::chrono::steady_clock::now() < until;) {
        text = kavox::text::toUtf8(client.received());
        if (text.find(what) != std::string::npos) break;
        std::this_thread::sleep_for(10ms);
    }
    return text;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(WardcoreConsole, ClientTakesASensorOffControlPutsItBackAndTestsIt) {
    kavox::testsupport::ProgramSandbox box("kavox-console-e2e");
    const int iport = kavox::testsupport::freeLowPort();
    ASSERT_GT(iport, 0);
    box.writeIni("[INTEGRATION]\r\nUse=1\r\nPort=" + std::to_string(iport) +
                 "\r\nKeepAliveInterval=60\r\n[Kavo]\r\nKavoPortSpeed3=9600\r\nKavoPortInterval3=200"
                 "\r\n[TREE]\r\nCount=1\r\n[Obj_1]\r\nType=1\r\nNum1=5\r\nNum3=3\r\nLevel=1\r\nDK=1\r\n"
                 "Name=Датчик ворот\r\n");
    ::setenv("KAVOX_RUNTIME_DIR", box.run.c_str(), 1);  // devsim's control socket beside the server's
    kavox::testsupport::DevsimProcess sim(box.home, {"kavo 3", "dev 3 5 kind mirta"});
    ASSERT_TRUE(sim.ready);
    const pid_t pid = box.start(builtProgram("wardcore"));
    ASSERT_GT(pid, 0);

    // The sensor answers its polls; the client subscribes and sees it in the norm.
    ASSERT_TRUE(box.waitFor(
        pid, [&] { return ctl(box.home, "received 3 5").value_or("").find("B5 05 00 22 27") != std::string::npos; },
        50ms))
        << box.output();
    testutil::Client client(static_cast<uint16_t>(iport));
    client.send(command(10000));
    std::string state;
    for (auto until = std::chrono::steady_clock::now() + kWait; std::chrono::steady_clock::now() < until;) {
        state = testutil::reportedState(client, "Датчик ворот", kWait);
        if (state == "1") break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(state, "1");

    // 136: off control. The event (1136 in the journal) reaches the client in the sensor's block,
    // which an element off control always carries as the control-off state 136; InitialStatus
    // reports that state too.
    const std::string sensorBlock = "name=\"Датчик ворот\" lat=\"0.00000000\" lon=\"0.00000000\" description=\"\">\r\n"
                                    "<states>\r\n<state id=\"";
    client.received().clear();
    client.send(command(136, " device id=\"1\""));
    std::string pushed = waitFor(client, sensorBlock + "136\"");
    ASSERT_NE(pushed.find(sensorBlock + "136\""), std::string::npos) << pushed;
    EXPECT_EQ(testutil::reportedState(client, "Датчик ворот", kWait), "136");

    // 136 again puts it back under control, recorded as 1137.
    client.received().clear();
    client.send(command(136, " device id=\"1\""));
    pushed = waitFor(client, "<state id=\"1137\"");
    ASSERT_NE(pushed.find("<state id=\"1137\""), std::string::npos) << pushed;
    EXPECT_EQ(count(pushed, "<state id=\"1137\""), 1u) << pushed;
    EXPECT_EQ(count(pushed, sensorBlock + "136\""), 0u) << pushed;
    for (auto until = std::chrono::steady_clock::now() + kWait; std::chrono::steady_clock::now() < until;) {
        state = testutil::reportedState(client, "Датчик ворот", kWait);
        if (state == "1") break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(state, "1");

    // The remote test is pushed as 1133, the test frame (command 0x21) reaches the sensor and its
    // result comes back.
    ASSERT_TRUE(ctl(box.home, "clear 3"));
    client.received().clear();
    client.send(command(133, " device id=\"1\""));
    // The result is pushed at once, the request with the next keep-alive tick.
    waitFor(client, sensorBlock + "3\"");
    pushed = waitFor(client, "<state id=\"1133\"");
    EXPECT_NE(pushed.find("<state id=\"1133\""), std::string::npos) << pushed;
    EXPECT_NE(pushed.find(sensorBlock + "3\""), std::string::npos) << pushed;
    EXPECT_EQ(count(pushed, "<state id=\"1137\""), 0u) << pushed;
    EXPECT_NE(ctl(box.home, "received 3 5").value_or("").find("B5 05 00 21 26"), std::string::npos);

    ::kill(pid, SIGTERM);
    EXPECT_EQ(box.waitExit(pid), 0) << box.output();
}
