// The server link against the built wardcore polling a simulated line (devsim): the link's first
// packet gets the InitialStatus of the configured complex, then the alarm raised on the simulator
// arrives as a pushed packet, each as one handlers.msg in UTF-8. Every process started here is
// stopped by its process id.
#include "tests/support/childprocess.h"
#include "tests/support/devsimprocess.h"
#include "tests/support/programsandbox.h"
#include "tests/support/tempfolder.h"
#include "tests/view/pagecomplex.h"
#include "view/core/serverlink.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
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
    // The packet of a handlers.msg call, as the page gets it.
    static std::string packetOf(const std::string& call) {
        static const std::string kHead = "handlers.msg(";
        if (call.rfind(kHead, 0) != 0 || call.back() != ')') return "";
        const std::string literal = call.substr(kHead.size(), call.size() - kHead.size() - 1);
        return QJsonDocument::fromJson(QByteArray::fromStdString("[" + literal + "]"))
            .array()
            .at(0)
            .toString()
            .toStdString();
    }
    // The first packet from call number `from` on that fits, waiting for it; "" when none came.
    std::string waitPacket(std::size_t from, const std::function<bool(const std::string&)>& fits,
                           std::chrono::milliseconds wait, std::size_t* at = nullptr) {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard lock(mutex);
                for (std::size_t i = from; i < calls.size(); ++i) {
                    const std::string p = packetOf(calls[i]);
                    if (!p.empty() && fits(p)) {
                        if (at) *at = i;
                        return p;
                    }
                }
            }
            std::this_thread::sleep_for(20ms);
        }
        return "";
    }
    std::size_t size() {
        std::lock_guard lock(mutex);
        return calls.size();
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

// The device blocks of a packet ("<device ...>...</device>"), in order.
std::vector<std::string> deviceBlocks(const std::string& packet) {
    std::vector<std::string> out;
    for (std::size_t at = packet.find("<device "); at != std::string::npos; at = packet.find("<device ", at + 1)) {
        const auto end = packet.find("</device>", at);
        if (end == std::string::npos) break;
        out.push_back(packet.substr(at, end + 9 - at));
    }
    return out;
}

// Some device block of `id` in a packet holds a state line with that state id.
bool hasState(const std::string& packet, int id, int state) {
    const std::string head = "<device id=\"" + std::to_string(id) + "\"";
    const std::string line = "<state id=\"" + std::to_string(state) + "\"";
    for (const auto& block : deviceBlocks(packet))
        if (block.rfind(head, 0) == 0 && block.find(line) != std::string::npos) return true;
    return false;
}

std::string withoutTimes(const std::string& packet) {
    static const std::regex kTime("datetime=\"[^\"]*\"");
    return std::regex_replace(packet, kTime, "datetime=\"\"");
}

// The packets the page tests feed on (tests/page/data, see its README), recorded from wardcore
// through the link, each as the page gets it. With KAVOX_RECORD_PAGE_PACKETS set the files are
// written anew; otherwise every file must still be what the server sends, apart from the times.
TEST(ServerLinkWardcore, ThePacketsThePageTestsFeedOnAreWhatWardcoreSends) {
    namespace complex = pagecomplex;
    testsupport::ProgramSandbox box("kavox-view-record");
    const int port = testsupport::freeLowPort();
    ASSERT_GT(port, 0);
    box.writeIni(complex::kavoxIni(port));
    testsupport::DevsimProcess sim(box.home, complex::devsimLines());
    ASSERT_TRUE(sim.ready);
    const pid_t pid = box.start(builtProgram("wardcore"));
    ASSERT_GT(pid, 0);

    Page page;
    XMLapi api(
        [&](const std::string& s) {
            std::lock_guard lock(page.mutex);
            page.calls.push_back(s);
        },
        [](const std::string&) {});
    api.setServer("127.0.0.1", port, 5);
    ASSERT_TRUE(api.Run(""));
    auto ctl = [&](const std::string& command) {
        testsupport::PipedProcess p({builtProgram("devsim"), "--home", box.home, "--ctl", command});
        EXPECT_EQ(p.stop(0, 20s), 0) << command << ": " << p.said();
    };
    std::vector<std::pair<std::string, std::string>> recorded;  // file name, packet

    // The tree once the line has been polled: the sensors in norm, the output off.
    ASSERT_FALSE(
        page.waitPacket(
                0, [](const std::string& p) { return p.find("type=\"InitialStatus\"") != std::string::npos; }, 30s)
            .empty())
        << page.all() << box.output();
    std::string tree;
    for (int i = 0; i < 100 && tree.empty(); ++i) {
        const std::size_t from = page.size();
        api.SendCommand(R"(<KavoPlusPacket type="Commands"><Commands><Command id="0"/></Commands></KavoPlusPacket>)");
        const std::string p = page.waitPacket(
            from, [](const std::string& p) { return p.find("type=\"InitialStatus\"") != std::string::npos; }, 5s);
        if (hasState(p, complex::kGateSensorId, 1) && hasState(p, complex::kSouthSensorId, 1) &&
            hasState(p, complex::kOutputId, 100))
            tree = p;
        else
            std::this_thread::sleep_for(200ms);
    }
    ASSERT_FALSE(tree.empty()) << page.all();
    recorded.emplace_back("initial-status.xml", tree);

    // An alarm raised on the simulator.
    std::size_t from = page.size();
    ctl("dev 3 5 alarm on");
    const std::string alarm = page.waitPacket(
        from, [&](const std::string& p) { return hasState(p, complex::kGateSensorId, 20); }, 20s);
    ASSERT_FALSE(alarm.empty()) << page.all();
    EXPECT_EQ(alarm.rfind("<KavoPlusPacket type=\"EventsAndStates\">", 0), 0u) << alarm;
    recorded.emplace_back("alarm.xml", alarm);

    // The output switched on by a command, as the page sends it: the server reports the command.
    from = page.size();
    api.SendCommand("<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"101\"/><device id=\"" +
                    std::to_string(complex::kOutputId) +
                    "\" level=\"1\" type=\"12\" num1=\"0\" num2=\"1\" num3=\"3\"/></Commands></KavoPlusPacket>");
    const std::string on = page.waitPacket(
        from, [&](const std::string& p) { return hasState(p, complex::kOutputId, 1001); }, 20s);
    ASSERT_FALSE(on.empty()) << page.all();
    recorded.emplace_back("remote-on.xml", on);

    // The alarms reset, as the page's reset button asks for it.
    from = page.size();
    api.SendCommand("<KavoPlusPacket type=\"AlarmsReset\"></KavoPlusPacket>");
    const std::string reset = page.waitPacket(
        from, [](const std::string& p) { return p.find("<state id=\"1903\"") != std::string::npos; }, 20s);
    ASSERT_FALSE(reset.empty()) << page.all();
    recorded.emplace_back("alarms-reset.xml", reset);

    // The Pemo-IP block falls silent: its input and output lose their link.
    from = page.size();
    ctl("dev 3 101 silent");
    const std::string lost = page.waitPacket(
        from, [&](const std::string& p) { return hasState(p, complex::kInputId, 10); }, 60s);
    ASSERT_FALSE(lost.empty()) << page.all();
    recorded.emplace_back("no-link.xml", lost);

    api.stop();
    box.stop(pid);

    const std::string folder = std::string(KAVOX_TEST_SOURCE_DIR) + "/tests/page/data/";
    for (const auto& [name, packet] : recorded)
        EXPECT_EQ(packet.find_first_of("\r\n"), std::string::npos) << name << ": the page gets one line";
    if (std::getenv("KAVOX_RECORD_PAGE_PACKETS")) {
        for (const auto& [name, packet] : recorded)
            std::ofstream(folder + name, std::ios::binary) << packet;
        return;
    }
    // The tree is the same packet again. The server pushes the events of one poll pass together,
    // so which blocks share a packet varies from run to run: each block of a recorded event packet
    // must be one the server sent in this run.
    EXPECT_EQ(withoutTimes(testsupport::readFile(folder + recorded[0].first)), withoutTimes(tree))
        << "the tree differs from what wardcore sends now; record the files again (tests/page/data/README.md)";
    std::vector<std::string> sent;
    {
        std::lock_guard lock(page.mutex);
        for (const auto& call : page.calls)
            for (const auto& block : deviceBlocks(Page::packetOf(call)))
                sent.push_back(withoutTimes(block));
    }
    for (std::size_t i = 1; i < recorded.size(); ++i) {
        const std::string stored = testsupport::readFile(folder + recorded[i].first);
        EXPECT_EQ(stored.rfind("<KavoPlusPacket type=\"EventsAndStates\"><devices><device ", 0), 0u)
            << recorded[i].first;
        for (const auto& block : deviceBlocks(stored))
            EXPECT_NE(std::find(sent.begin(), sent.end(), withoutTimes(block)), sent.end())
                << recorded[i].first << ": " << block
                << " is not what wardcore sends now; record the files again (tests/page/data/README.md)";
    }
}

}  // namespace
}  // namespace kavox::view
