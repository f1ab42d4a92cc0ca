// The server link against the built wardcore polling a simulated line (devsim): the link's first
// packet gets the InitialStatus of the configured complex, then the alarm raised on the simulator
// arrives as a pushed packet, each as one handlers.msg in UTF-8. Every process started here is
// stopped by its process id.
#include "tests/support/childprocess.h"
#include "tests/support/devsimprocess.h"
#include "tests/support/programsandbox.h"
#include "view/core/serverlink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavox::view {
namespace {

using namespace std::chrono_literals;
using testsupport::builtProgram;

struct Page {
    std::mutex mutex;
    std::vector<std::string> calls;
    // The first call holding text, or "".
    std::string find(const std::string& text) {
        std::lock_guard lock(mutex);
        for (const auto& c : calls)
            if (c.find(text) != std::string::npos) return c;
        return "";
    }
    bool waitFor(const std::string& text, std::chrono::milliseconds wait) {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (find(text).empty()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    std::string all() {
        std::lock_guard lock(mutex);
        std::string out;
        for (const auto& c : calls)
            out += c + "\n";
        return out;
    }
};

TEST(ServerLinkWardcore, InitialStatusThenPushedEvents) {
    testsupport::ProgramSandbox box("kavox-view-link-e2e");
    const int port = testsupport::freeLowPort();
    ASSERT_GT(port, 0);
    box.writeIni(
        "[PARAMS]\r\nPlanType=2\r\n[MYSQL]\r\nUse=0\r\n[INTEGRATION]\r\nUse=1\r\nPort=" + std::to_string(port) +
        "\r\nKeepAliveInterval=60\r\n[Kavo]\r\nKavoPortSpeed3=9600\r\nKavoPortInterval3=500"
        "\r\n[TREE]\r\nCount=1\r\n[Obj_1]\r\nType=1\r\nNum1=5\r\nNum3=3\r\nLevel=1\r\nAlarmMsgOn=1\r\n"
        "Name=Датчик ворот\r\n");
    testsupport::DevsimProcess sim(box.home, {"kavo 3", "dev 3 5 kind mirta"});
    ASSERT_TRUE(sim.ready);
    const pid_t pid = box.start(builtProgram("wardcore"));
    ASSERT_GT(pid, 0);

    Page page;
    std::vector<std::string> log;
    std::mutex logMutex;
    XMLapi api(
        [&](const std::string& s) {
            std::lock_guard lock(page.mutex);
            page.calls.push_back(s);
        },
        [&](const std::string& l) {
            std::lock_guard lock(logMutex);
            log.push_back(l);
        });
    api.setServer("127.0.0.1", port, 5);
    ASSERT_TRUE(api.Run(""));

    // Until wardcore listens the link keeps trying; its first packet asks for the tree.
    ASSERT_TRUE(page.waitFor("type=\\\"InitialStatus\\\"", 30s)) << page.all() << box.output();
    const std::string initial = page.find("type=\\\"InitialStatus\\\"");
    EXPECT_EQ(initial.rfind("handlers.msg(\"<KavoPlusPacket type=\\\"InitialStatus\\\"", 0), 0u) << initial;
    EXPECT_NE(initial.find("name=\\\"Датчик ворот\\\""), std::string::npos) << initial;
    EXPECT_EQ(initial.find('\n'), std::string::npos);
    EXPECT_EQ(initial.find('\r'), std::string::npos);
    EXPECT_TRUE(box.running(pid));

    // The alarm, through the simulator's control socket, is pushed to the subscribed link.
    std::this_thread::sleep_for(300ms);  // the subscription is served at the server's next turn
    testsupport::PipedProcess ctl({builtProgram("devsim"), "--home", box.home, "--ctl", "dev 3 5 alarm on"});
    EXPECT_EQ(ctl.stop(0, 20s), 0) << ctl.said();
    ASSERT_TRUE(page.waitFor("<state id=\\\"20\\\"", 20s)) << page.all();
    const std::string pushed = page.find("<state id=\\\"20\\\"");
    EXPECT_EQ(pushed.rfind("handlers.msg(\"<KavoPlusPacket type=\\\"EventsAndStates\\\">", 0), 0u) << pushed;
    EXPECT_NE(pushed.find("name=\\\"Датчик ворот\\\""), std::string::npos) << pushed;

    api.stop();
    box.stop(pid);
    EXPECT_FALSE(box.running(pid));
}

}  // namespace
}  // namespace kavox::view
