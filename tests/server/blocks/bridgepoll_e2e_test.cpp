// The version-3 block line end to end: the real bridge library in a child process
// (bridgepoll_probe) against simulated bridges served from this process, with devsim's
// version-3 block bus on channel 1. The bridge is pulled out and put back while it is polled.
#include "tests/bridge/childprocess.h"
#include "tools/devsim/bridge/bridgeserver.h"
#include "tools/devsim/bridge/linechannel.h"
#include "tools/devsim/ulmenbus/ulmenbus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>
#include <sstream>

namespace {

using kavox::devsim::bridge::BridgeServer;
using kavox::devsim::bridge::LineChannel;
using kavox::devsim::ulmenbus::UlmenBus;

// What one ticks command of the probe printed, gathered by BridgePollE2e::ticks. The event key
// leaves num1 out, as the probe polls channel 1 alone. Equal events add up, so a value above 1
// shows a repeat.
struct TickReport {
    std::vector<std::string> status;
    std::map<std::tuple<int, int, int, int>, int> events;  // (code, type, block, num3) -> count
    std::map<int, std::vector<int>> blocks;                // block -> inputs 1..5, output
    // Sums over every type, block and num3, so count(12) takes in the inputs of all blocks at
    // once.
    int count(int code) const {
        int n = 0;
        for (const auto& [k, v] : events)
            n += std::get<0>(k) == code ? v : 0;
        return n;
    }
};

struct BridgePollE2e : ::testing::Test {
    std::string dir;
    std::unique_ptr<BridgeServer> server;
    // Points into the model handed over to the LineChannel, so it may be used only while server
    // lives.
    UlmenBus* bus = nullptr;
    testutil::ChildProcess probe;

    void SetUp() override {
        char tmpl[] = "/tmp/kbpXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        server = std::make_unique<BridgeServer>(dir);
        server->add("bridge0").setSerial({0x00, 0x11, 0x22, 0x33, 0x44});  // not ours
        auto& ours = server->add("bridge1");
        ours.setSerial({0x12, 0x34, 0x56, 0x78, 0x9A});
        auto model = std::make_unique<UlmenBus>(UlmenBus::Version::V3);
        bus = model.get();
        ours.attach(1, std::make_shared<LineChannel>(std::move(model)));
        for (int num = 1; num <= 7; ++num)
            ASSERT_FALSE(bus->device({std::to_string(num)}).has_value());
        ASSERT_TRUE(server->start());
    }
    void TearDown() override {
        // The child goes first, since its bridge library works in dir; the server follows, and the
        // folder is removed when neither uses it.
        probe.kill();
        server.reset();
        std::filesystem::remove_all(dir);
    }
    TickReport ticks(int n) {
        TickReport r;
        EXPECT_TRUE(probe.writeLine("ticks " + std::to_string(n)));
        // Lines of another kind are skipped. A read that brings no line ends the loop, and the
        // failure below is reported with whatever was gathered so far.
        while (auto line = probe.readLine(60000)) {
            if (*line == "done") return r;
            std::istringstream in(*line);
            std::string what;
            in >> what;
            if (what == "status") {
                r.status.push_back(line->substr(7));
            } else if (what == "event") {
                int code, type, num1, num2, num3;
                in >> code >> type >> num1 >> num2 >> num3;
                // The line "event 20 3 1 6 2" is counted under {20, 3, 6, 2}; num1, the channel,
                // is dropped.
                ++r.events[{code, type, num2, num3}];
            } else if (what == "block") {
                int num;
                in >> num;
                // Reads until the line runs out: "block 6 1 1 1 1 1 100" gives block 6 five input
                // states of 1, then 100 for its output.
                for (int v; in >> v;)
                    r.blocks[num].push_back(v);
            }
        }
        ADD_FAILURE() << "the probe did not finish";
        return r;
    }
    std::vector<int> asked() const {
        std::vector<int> out;
        // Byte 1 of a request is the address. A request of another length becomes -1, which makes
        // the comparison of polled addresses fail.
        for (const auto& f : server->device(1).sent(1))
            out.push_back(f.size() == 6 ? f[1] : -1);
        return out;
    }
};

TEST_F(BridgePollE2e, SevenBlocksPolledAndTheBridgePulledAndPutBack) {
    ASSERT_TRUE(probe.start(BRIDGEPOLL_PROBE_PATH, {"12 34 56 78 9A", "50", "1", "2", "3", "4", "5", "6", "7"},
                            {"SERBRIDGE_DIR=" + dir}));
    std::optional<std::string> first;
    do  // the library names the bridges it lists first
        first = probe.readLine(30000);
    while (first && first->rfind("device", 0) != 0);
    // Index 1 shows that the search goes by serial number, as bridge0 stands first with a
    // different one.
    ASSERT_EQ(first, std::optional<std::string>("device 1"));

    // Six ticks make one broadcast (255) and five block requests, so 20 ticks hold 4 broadcasts
    // and 16 block requests, enough to reach each of the seven blocks twice.
    TickReport r = ticks(20);
    std::set<int> polled;
    for (int a : asked())
        polled.insert(a);
    EXPECT_EQ(polled, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 255})) << "every block of the channel";
    for (int num = 1; num <= 7; ++num)
        EXPECT_EQ(r.blocks[num], (std::vector<int>{1, 1, 1, 1, 1, 100})) << "block " << num;
    EXPECT_EQ(r.status, (std::vector<std::string>{"Устройство: 12 34 56 78 9A  Скорость: 2500000  Таймаут: 50"}));

    // Input 2 of block 6 comes on: one alarm, acknowledged.
    ASSERT_FALSE(bus->device({"6", "inputs", "02"}).has_value());
    r = ticks(20);
    EXPECT_EQ((r.events[{20, 3, 6, 2}]), 1);
    bool acked = false;
    for (const auto& f : server->device(1).sent(1))
        acked = acked || (f.size() == 6 && f[1] == 6 && f[3] == 148);
    EXPECT_TRUE(acked);

    // Pulled out: one status, one event 12 per input, then only the search.
    server->vanish(1);
    r = ticks(4);
    EXPECT_EQ(r.status, (std::vector<std::string>{"Нет связи с устройством: 12 34 56 78 9A"}));
    // Five inputs in each of seven blocks give 35; the outputs add no event 12 of their own.
    EXPECT_EQ(r.count(12), 7 * 5);
    for (int num = 1; num <= 7; ++num)
        EXPECT_EQ(r.blocks[num][0], 12) << "block " << num;
    // The loss is recorded once, on the change, and further ticks without the bridge must not
    // repeat it.
    r = ticks(3);
    EXPECT_EQ(r.count(12), 0);

    // Put back: found again without a restart, polling resumes.
    const std::size_t before = server->device(1).sent(1).size();
    ASSERT_TRUE(server->replug(1));
    r = ticks(20);
    EXPECT_EQ(r.status, (std::vector<std::string>{"Устройство: 12 34 56 78 9A  Скорость: 2500000  Таймаут: 50"}));
    EXPECT_GT(server->device(1).sent(1).size(), before);
    for (int num = 1; num <= 7; ++num)
        EXPECT_EQ(r.blocks[num][4], 1) << "block " << num;
    EXPECT_EQ(r.blocks[6][1], 1) << "input 2 of block 6 is on but no longer in alarm";
}

}  // namespace
