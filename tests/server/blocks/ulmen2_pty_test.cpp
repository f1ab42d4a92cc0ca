// The version-2 block line against devsim's block buses on pseudo-terminals, in real time: two
// ports (channels 1 and 2) ticked every 50 ms, the blocks answering each request at once.
#include "server/blocks/ulmen2line.h"

#include "common/objecttypes.h"
#include "tests/support/tempfolder.h"
#include "tools/devsim/core/simulator.h"
#include "tools/devsim/ulmenbus/ulmenbus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

constexpr int kPorts[2] = {22, 23};
using kavox::devsim::ulmenbus::UlmenBus;

struct Events : kavox::poll::PollEvents {
    std::vector<kavox::journal::EventArgs> rows;
    void AddEvent(const kavox::journal::EventArgs& a) override { rows.push_back(a); }
    void AddEventPush(const kavox::journal::EventArgs& a) override { rows.push_back(a); }
    int count(int code, int num1, int num2 = 0, int num3 = 0) const {
        int n = 0;
        for (const auto& a : rows)
            n += a.code == code && a.num1 == num1 && (num2 == 0 || a.num2 == num2) && (num3 == 0 || a.num3 == num3);
        return n;
    }
};

struct Ulmen2Pty : ::testing::Test {
    kavox::testsupport::HomeFolder home{"kavox_ulmen2_pty"};
    std::unique_ptr<kavox::devsim::Simulator> sim;
    UlmenBus* bus[2] = {};
    kavox::serial::CSerial ports[2];
    kavox::tables::TDarvoSys2 darvo;
    kavox::config::ObjectTreeModel tree;
    Events events;
    kavox::blocks::Ulmen2Host host;
    std::unique_ptr<kavox::blocks::Ulmen2Line> line;
    // A controlled input with a reaction: a child node driving output 1 of its own block
    // (channel index, block, input index; block 0: none).
    struct {
        int p = 0, block = 0, input = 0;
    } reaction;

    void SetUp() override {
        sim = std::make_unique<kavox::devsim::Simulator>(home.path);
        for (int p = 0; p < 2; ++p)
            bus[p] = &sim->addLine(kPorts[p], std::make_unique<UlmenBus>(UlmenBus::Version::V2));
        sim->start();
        tree.append(-1, {});
        // Channel 1: seven blocks (block 4 answers with a frame that sums to 0); channel 2: one.
        for (int a = 1; a <= 7; ++a)
            addBlock(0, a);
        addBlock(1, 9);
        kavox::blocks::Ulmen2Settings s;
        s.portNum = {kPorts[0], kPorts[1], 0, 0};
        s.interval = {6, 6, 1, 1};  // 300 ms
        s.maxErr = {12, 12, 1, 1};
        s.objCount = {7 * 15, 15, 0, 0};
        for (int p = 0; p < 2; ++p)
            ASSERT_EQ(ports[p].Open(kPorts[p], 19200), 1);
        line = std::make_unique<kavox::blocks::Ulmen2Line>(
            darvo, std::array<kavox::serial::CSerial*, 4>{&ports[0], &ports[1], nullptr, nullptr}, tree, events, host, s);
    }
    void TearDown() override {
        for (auto& p : ports)
            p.Close();
        sim.reset();
    }
    void addBlock(int p, int a) {
        auto& bl = darvo.Bl[p][a - 1];
        bl.Present = true;
        for (int i = 0; i < 9; ++i) {
            kavox::tables::SCfgObj o;
            o.Type = kavox::ObjectType::BlockInput2;
            o.Num1 = p + 1, o.Num2 = a, o.Num3 = i + 1;
            bl.Sd[i].Present = true;
            bl.Sd[i].NodeIndex = tree.append(0, {0, -1, 0, o});
            if (p == reaction.p && a == reaction.block && i == reaction.input) {
                bl.Sd[i].Controlled = true;
                kavox::tables::SCfgObj out;
                out.Type = kavox::ObjectType::BlockOutput2;
                out.Num1 = p + 1, out.Num2 = a, out.Num3 = 1;
                tree.append(bl.Sd[i].NodeIndex, {bl.Sd[i].NodeIndex, -1, 0, out});
            }
        }
        for (int k = 0; k < 3; ++k) {
            kavox::tables::SCfgObj o;
            o.Type = kavox::ObjectType::BlockOutput2;
            o.Num1 = p + 1, o.Num2 = a, o.Num3 = k + 1;
            bl.Iu[k].Present = true;
            bl.Iu[k].NodeIndex = tree.append(0, {0, -1, 0, o});
        }
        int n = 0;
        for (int b = 0; b < 128; ++b)
            if (darvo.Bl[p][b].Present) darvo.BlockList[p][n++] = b + 1;
        set(p, {std::to_string(a)});
    }
    // Ticks both ports every 50 ms until done() holds; false after maxSeconds.
    bool tickUntil(const std::function<bool()>& done, double maxSeconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(maxSeconds * 1000));
        while (std::chrono::steady_clock::now() < end) {
            line->UlmenMTimerTimer(0);
            line->UlmenMTimerTimer(1);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return done();
    }
    void set(int p, std::vector<std::string> words) {
        std::vector<std::string_view> w(words.begin(), words.end());
        ASSERT_FALSE(bus[p]->device(w).has_value());
    }
    // Frames heard by the device that set its outputs (F2).
    std::vector<std::vector<uint8_t>> outputFrames(int p, const std::string& device) const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& f : heard(p, device))
            if (f.size() > 4 && f[3] == 0xF2) out.push_back(f);
        return out;
    }
    std::vector<std::vector<uint8_t>> heard(int p, const std::string& device) const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& h : bus[p]->heard())
            if (h.device == device) out.push_back(h.frame);
        return out;
    }
};

TEST_F(Ulmen2Pty, SevenBlocksAlarmsRemoteTestOutputsAndLinkLoss) {
    ASSERT_TRUE(tickUntil([&] { return events.count(1, 1) == 7 * 9 && events.count(1, 2) == 9; }, 15))
        << "every input of all seven blocks of channel 1 and of channel 2 announced";
    for (int a = 1; a <= 7; ++a)
        EXPECT_EQ(heard(0, std::to_string(a)).front(),
                  (std::vector<uint8_t>{0xB5, uint8_t(a), 0xFE, 0xF0, 0x00, uint8_t(a + 0xFE + 0xF0)}));

    // An alarm on block 6, and on block 3 whose replies come in two pieces 30 ms apart.
    set(0, {"3", "split", "4", "30"});
    set(0, {"6", "inputs", "02"});
    set(0, {"3", "inputs", "01"});
    ASSERT_TRUE(tickUntil([&] { return events.count(20, 1, 6, 2) == 1 && events.count(20, 1, 3, 1) == 1; }, 8));
    set(0, {"6", "inputs", "00"});
    set(0, {"3", "inputs", "00"});
    ASSERT_TRUE(tickUntil([&] { return events.count(1, 1, 6, 2) == 2 && events.count(1, 1, 3, 1) == 2; }, 8));
    EXPECT_EQ(events.count(10, 1), 0) << "no block was lost";

    // Remote test of block 2: input 2 does not answer.
    set(0, {"2", "dk", "FD"});
    darvo.Bl[0][1].Counter = 1;
    ASSERT_TRUE(tickUntil([&] { return events.count(11, 1, 2, 2) == 1; }, 15));
    for (int i : {1, 3, 4, 5, 6, 7, 8})
        EXPECT_EQ(events.count(3, 1, 2, i), 1) << "input " << i;
    EXPECT_EQ(events.count(20, 1, 2), 0) << "answers during the test are no alarms";

    // Output 2 of block 5 switched on by a set-point.
    bus[0]->clearHeard();
    darvo.Bl[0][4].Iu[1].Counter = 1;
    darvo.Bl[0][4].Mode = 0xF2;
    ASSERT_TRUE(tickUntil([&] { return events.count(101, 1, 5, 2) == 1; }, 5));
    const auto sent = heard(0, "5");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), (std::vector<uint8_t>{0xB5, 0x05, 0xFE, 0xF2, 0x02, 0xF7}));
    EXPECT_EQ(bus[0]->block(5).outputs, 0x02);

    // Block 7 goes silent: lost after two tries, back when it answers again.
    set(0, {"7", "silent", "on"});
    ASSERT_TRUE(tickUntil([&] { return events.count(10, 1, 7) == 9 + 3; }, 8)) << "its inputs and outputs";
    EXPECT_EQ(events.count(10, 1, 6), 0);
    set(0, {"7", "silent", "off"});
    ASSERT_TRUE(tickUntil([&] { return events.count(1, 1, 7, 1) == 3; }, 8));
    EXPECT_EQ(events.count(10, 2), 0) << "channel 2 went on all along";
}

// Only an alarm switches on an input's reaction outputs: a failed remote test (11) and a lost link
// (10) of the same input raise the alarm flag and nothing more.
struct Ulmen2PtyReaction : Ulmen2Pty {
    Ulmen2PtyReaction() { reaction = {0, 2, 1}; }  // channel 1, block 2, input 2
};

TEST_F(Ulmen2PtyReaction, NoOutputForAFailedRemoteTestOrALostLinkOnlyForAnAlarm) {
    ASSERT_TRUE(tickUntil([&] { return events.count(1, 1) == 7 * 9 && events.count(1, 2) == 9; }, 15));
    ASSERT_EQ(darvo.Bl[0][1].Iu[0].Last[0], 2) << "output 1 of block 2 is known to be off";
    bus[0]->clearHeard();
    // Two more requests to block 2 after the state was recorded: the one that would carry the set-point.
    auto twoMorePolls = [&] {
        const std::size_t n = heard(0, "2").size();
        return tickUntil([&] { return heard(0, "2").size() >= n + 2; }, 5);
    };

    // Remote test of block 2: input 2 does not answer.
    set(0, {"2", "dk", "FD"});
    darvo.Bl[0][1].Counter = 1;
    ASSERT_TRUE(tickUntil([&] { return events.count(11, 1, 2, 2) == 1; }, 15));
    ASSERT_TRUE(twoMorePolls());
    EXPECT_TRUE(outputFrames(0, "2").empty()) << "a failed remote test switched the reaction output on";
    EXPECT_EQ(bus[0]->block(2).outputs, 0x00);

    // Block 2 goes silent, then answers again.
    set(0, {"2", "silent", "on"});
    ASSERT_TRUE(tickUntil([&] { return events.count(10, 1, 2, 2) == 1; }, 8));
    const int norms = events.count(1, 1, 2, 1);
    set(0, {"2", "silent", "off"});
    // (its inputs come back once the block's own remote test has run out)
    ASSERT_TRUE(tickUntil([&] { return events.count(1, 1, 2, 1) > norms; }, 25)) << "the block answers again";
    ASSERT_TRUE(twoMorePolls());
    EXPECT_TRUE(outputFrames(0, "2").empty()) << "a lost link switched the reaction output on";
    EXPECT_EQ(bus[0]->block(2).outputs, 0x00);

    // An alarm on the input does switch it on.
    set(0, {"2", "inputs", "02"});
    ASSERT_TRUE(tickUntil([&] { return events.count(20, 1, 2, 2) == 1; }, 8));
    ASSERT_TRUE(tickUntil([&] { return !outputFrames(0, "2").empty(); }, 5));
    EXPECT_EQ(outputFrames(0, "2").front(), (std::vector<uint8_t>{0xB5, 0x02, 0xFE, 0xF2, 0x01, 0xF3}));
}

}  // namespace
