// The version-2 block line over scripted serial lines on a fake clock. The blocks of the bus are
// played here from the wire layout: a request B5 addr FE cmd p sum is answered by the addressed
// block with B5 FE FE addr d0 d1 d2 d3 sum (sum of bytes 1..7), queued for the next tick.
#include "server/blocks/ulmen2line.h"

#include "common/objecttypes.h"
#include "tests/server/blocks/blockevents.h"
#include "tests/support/scriptedline.h"
#include "tests/support/testfakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>
#include <memory>
#include <tuple>

namespace {

using kavox::blocks::Ulmen2Line;
using kavox::journal::EventArgs;
using kavox::testsupport::ScriptedLine;
using Bytes = ScriptedLine::Bytes;

using kavox::blocktest::Events;

struct Host : kavox::blocks::Ulmen2Host {
    int level = 0, alarms = 0, resetCleared = 0;
    std::map<int, int> pictures;
    std::map<std::tuple<int, int, int>, int> inputImage, outputImage, output2Image;
    std::vector<int> reactions;  // types handed on
    bool diag = false;
    std::vector<std::pair<int, kavox::blocks::UlmenMDiagBits>> shown;
    void showPicture(int node, int picture) override { pictures[node] = picture; }
    int soundLevel() const override { return level; }
    void raiseAlarm(int l) override {
        ++alarms;
        ++resetCleared;
        level = l;
    }
    void setSoundLevel(int l) override { level = l; }
    void clearImageResetFlag() override { ++resetCleared; }
    void writeInputImage(int c, int b, int i, int v) override { inputImage[{c, b, i}] = v; }
    void writeOutputImage(int c, int b, int k, int v) override { outputImage[{c, b, k}] = v; }
    void writeOutput2Image(int c, int b, int k, int v) override { output2Image[{c, b, k}] = v; }
    void otherReaction(const kavox::tables::SCfgObj& o, kavox::poll::ReactionRun& run) override {
        EXPECT_EQ(run.source, kavox::poll::ReactionSource::BlockLine);
        reactions.push_back(o.Type);
    }
    bool diagVisible() const override { return diag; }
    void ShowUlmenMDiag(int state, const kavox::blocks::UlmenMDiagBits& b) override { shown.push_back({state, b}); }
};

// One block on the bus as the test plays it.
struct BusBlock {
    uint8_t d0 = 0, d1 = 0, d2 = 0, d3 = 0;
    bool silent = false;
    int split = 0;  // > 0: only this many bytes of the reply come at once, the rest at the next look
    Bytes instead;  // answered in place of the block's own reply when not empty
};

// A fake clock that can let bytes arrive while the poll waits.
struct HookClock : kavox::FakeClock {
    using FakeClock::FakeClock;
    std::function<void()> onSleep;
    void sleepMs(unsigned ms) override {
        FakeClock::sleepMs(ms);
        if (onSleep) std::exchange(onSleep, nullptr)();
    }
};

Bytes reply(int addr, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3, uint8_t marker = 0xFE) {
    Bytes f{0xB5, 0xFE, marker, static_cast<uint8_t>(addr), d0, d1, d2, d3, 0};
    int s = 0;
    for (int i = 1; i <= 7; ++i)
        s += f[i];
    f[8] = static_cast<uint8_t>(s);
    return f;
}

constexpr int kInterval = 30, kMaxErr = 60;  // 1500 ms, two tries

struct Ulmen2 : ::testing::Test {
    HookClock clock{0, 46000.5};
    ScriptedLine::Script script;
    kavox::serial::CSerial port;
    kavox::tables::TDarvoSys2 darvo;
    kavox::config::ObjectTreeModel tree;
    Events events;
    Host host;
    std::map<int, BusBlock> bus;
    std::vector<Bytes> requests;
    Bytes held;  // the tail of a split reply
    std::unique_ptr<Ulmen2Line> line;

    void SetUp() override {
        kavox::SetClock(&clock);
        script.answer = [this](const Bytes& req) {
            requests.push_back(req);
            if (req.size() != 6 || req[0] != 0xB5 || req[2] != 0xFE) return Bytes{};
            auto it = bus.find(req[1]);
            if (it == bus.end() || it->second.silent) return Bytes{};
            const BusBlock& b = it->second;
            Bytes r = b.instead.empty() ? reply(req[1], b.d0, b.d1, b.d2, b.d3) : b.instead;
            if (b.split > 0) {
                held.assign(r.begin() + b.split, r.end());
                r.resize(static_cast<std::size_t>(b.split));
            }
            return r;
        };
        port.SetDevice(std::make_unique<ScriptedLine>(script));
        ASSERT_EQ(port.Open(1, 19200), 1);
        tree.append(-1, {});  // root
    }
    void TearDown() override {
        port.Close();
        kavox::SetClock(nullptr);
    }

    // Block `addr` of channel 1 with all nine inputs and six outputs, and child objects under
    // some inputs (by input number); returns the group node.
    int addBlock(int addr, const std::map<int, std::vector<kavox::tables::SCfgObj>>& children = {}) {
        auto& bl = darvo.Bl[0][addr - 1];
        bl.Present = true;
        bl.NextDk = clock.now() + 4.0 / 24 + addr / 1440.0;
        kavox::tables::SCfgObj group;
        group.Name = "Block " + std::to_string(addr);
        const int groupNode = tree.append(0, {0, -1, 0, group});
        for (int i = 0; i < 9; ++i) {
            bl.Sd[i].Present = true;
            bl.Sd[i].Name = "In" + std::to_string(i + 1);
            bl.Sd[i].NodeIndex = element(groupNode, kavox::ObjectType::BlockInput2, addr, i + 1, bl.Sd[i].Name);
            if (auto it = children.find(i + 1); it != children.end())
                for (const auto& o : it->second)
                    tree.append(bl.Sd[i].NodeIndex, {bl.Sd[i].NodeIndex, -1, 0, o});
        }
        for (int k = 0; k < 6; ++k) {
            auto& o = k < 3 ? bl.Iu[k] : bl.Iu2[k - 3];
            o.Present = true;
            o.NodeIndex = element(groupNode, kavox::ObjectType::BlockOutput2, addr, k + 1, "Out" + std::to_string(k + 1));
        }
        bus[addr];
        int n = 0;
        for (int b = 0; b < 128; ++b)
            if (darvo.Bl[0][b].Present) darvo.BlockList[0][n++] = b + 1;
        return groupNode;
    }
    int element(int parent, int type, int addr, int num3, const std::string& name) {
        kavox::tables::SCfgObj o;
        o.Type = type;
        o.Num1 = 1, o.Num2 = addr, o.Num3 = num3;
        o.Name = name;
        return tree.append(parent, {parent, -1, 0, o});
    }
    void start(bool autoDk = false) {
        kavox::blocks::Ulmen2Settings s;
        s.portNum = {1, 0, 0, 0};
        s.interval = {kInterval, 1, 1, 1};
        s.maxErr = {kMaxErr, 1, 1, 1};
        s.objCount = {15, 0, 0, 0};
        s.autoDk = autoDk;
        line = std::make_unique<Ulmen2Line>(darvo, std::array<kavox::serial::CSerial*, 4>{&port, nullptr, nullptr, nullptr},
                                            tree, events, host, s);
    }
    void tick(int n = 1) {
        for (int k = 0; k < n; ++k) {
            line->UlmenMTimerTimer(0);
            clock.advance(50);
            if (!held.empty()) {
                script.unsolicited.insert(script.unsolicited.end(), held.begin(), held.end());
                held.clear();
            }
        }
    }
    // Runs until every block of the list has answered once more and clears what was seen.
    void settle(int passes = 3) {
        tick(passes * static_cast<int>(bus.size()) + 1);
        events.rows.clear();
        events.xmlOnly.clear();
        host.alarms = host.level = host.resetCleared = 0;
        requests.clear();
    }
    kavox::tables::TDarvoBl& block(int addr) { return darvo.Bl[0][addr - 1]; }
    kavox::tables::TDarvoSd& in(int addr, int i) { return block(addr).Sd[i - 1]; }
};

TEST_F(Ulmen2, RequestsAndReplyBitsGiveStates) {
    addBlock(1);
    start();
    tick();
    ASSERT_EQ(requests.size(), 1u) << "the first tick asks at once";
    EXPECT_EQ(requests[0], (Bytes{0xB5, 0x01, 0xFE, 0xF0, 0x00, 0xEF}));
    settle();
    struct Case {
        uint8_t d0, d1, d2, d3;
        std::array<int, 9> inputs;
        std::array<int, 6> outputs;
        uint8_t nextCmd;
    };
    const Case cases[] = {
        {0x00, 0x00, 0x00, 0x00, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2}, 0xF0},
        // alarm with inputs 1 and 8 triggered; the trigger bits decide the states
        {0x81, 0x20, 0x81, 0x00, {20, 1, 1, 1, 1, 1, 1, 20, 1}, {2, 2, 2, 2, 2, 2}, 0xF1},
        // tamper alarm: input 9 active, the tamper input bit
        {0x00, 0x70, 0x00, 0x00, {1, 1, 1, 1, 1, 1, 1, 1, 21}, {2, 2, 2, 2, 2, 2}, 0xF1},
        // outputs 1 and 3 of the first group, 2 of the second
        {0x00, 0x05, 0x00, 0x02, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 2, 1, 2, 1, 2}, 0xF0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.d0) << " " << int(c.d1) << " " << int(c.d2));
        bus[1] = {c.d0, c.d1, c.d2, c.d3};
        tick(2);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(in(1, i + 1).State, c.inputs[i]) << "input " << i + 1;
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(k < 3 ? block(1).Iu[k].State : block(1).Iu2[k - 3].State, c.outputs[k]) << "output " << k + 1;
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back()[3], c.nextCmd);
        EXPECT_EQ(host.output2Image[std::make_tuple(0, 0, 1)], c.outputs[4]);
    }
}

TEST_F(Ulmen2, SplitReplyOtherAddressAndMarkerRules) {
    addBlock(1);
    start();
    settle();
    // A reply in two pieces is found when its tail arrives, because the bytes accumulate.
    bus[1] = {0x02, 0x20, 0x02, 0x00, false, 5};
    tick(4);
    EXPECT_EQ(in(1, 2).State, 20);
    EXPECT_EQ(events.count(20, 2), 1);
    // A reply with another block's address, and one with marker 01 while block 1 has its link,
    // are not replies: block 1 counts as silent.
    bus[1] = {};
    settle();
    Bytes wrong = reply(2, 0x01, 0x20, 0x01, 0);
    const Bytes marked = reply(1, 0x01, 0x20, 0x01, 0, 0x01);
    wrong.insert(wrong.end(), marked.begin(), marked.end());
    bus[1].instead = wrong;
    tick(kInterval + 2);
    EXPECT_GE(block(1).NoAnswer, kInterval);
    EXPECT_EQ(in(1, 1).State, 1);
    EXPECT_EQ(events.count(20), 0);
}

TEST_F(Ulmen2, ZeroSumReplyWaitsForItsTail) {
    // Block 4 with all data 0 sums to 0 (FE + FE + 04): a candidate that sums to 0 gets 150 ms
    // for late bytes; a whole frame is then taken, a head alone is not.
    addBlock(4);
    start();
    tick();
    uint32_t before = clock.tickMs();
    tick();
    EXPECT_EQ(clock.tickMs() - before, 150u + 50u);
    EXPECT_EQ(in(4, 1).State, 1) << "the quiet reply of block 4 is taken";
    bus[4].instead = {0xB5, 0xFE, 0xFE, 0x04};
    tick();  // takes the reply already there; the new request is answered by the head only
    before = clock.tickMs();
    line->UlmenMTimerTimer(0);
    EXPECT_EQ(clock.tickMs() - before, 150u);
    EXPECT_EQ(block(4).NoAnswer, 1) << "a head alone is no reply";
    // At the next try the tail (an alarm of input 1) comes while the poll waits.
    requests.clear();
    while (requests.empty())
        tick();
    clock.onSleep = [this] { script.unsolicited = {0x01, 0x20, 0x01, 0x00, 0x22}; };
    line->UlmenMTimerTimer(0);
    EXPECT_EQ(block(4).NoAnswer, 0);
    EXPECT_EQ(in(4, 1).State, 20);
}

TEST_F(Ulmen2, SilentBlockIsAskedTwiceThenLostAndComesBack) {
    addBlock(1);
    bus[1].silent = true;
    start();
    tick();  // the first request goes out at once
    int silentTicks = 0;
    while (!block(1).Flag && silentTicks < 200) {
        tick();
        ++silentTicks;
    }
    EXPECT_EQ(silentTicks, 62) << "31 ticks per request, limit 60";
    ASSERT_EQ(requests.size(), 3u) << "two tries, then the request after the loss";
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(in(1, i).State, 10);
    EXPECT_EQ(events.count(10), 9 + 6) << "each input and output once";
    EXPECT_EQ(host.level, 3);
    tick(2 * kInterval + 2);
    EXPECT_EQ(events.count(10), 15) << "no new events while it lasts";
    // Block 1 lost: the tick waits 200 ms before reading it, and a reply with marker 01 counts.
    events.rows.clear();
    bus[1] = {};
    bus[1].instead = reply(1, 0, 0, 0x01, 0, 0x01);  // a trigger bit without the alarm bit
    requests.clear();
    while (requests.empty())
        tick();
    const uint32_t before = clock.tickMs();
    line->UlmenMTimerTimer(0);
    EXPECT_EQ(clock.tickMs() - before, 200u);
    EXPECT_FALSE(block(1).Flag);
    EXPECT_EQ(in(1, 3).State, 1);
    EXPECT_EQ(events.count(1), 2 * 9) << "norm recorded twice after no link";
    EXPECT_EQ(events.count(100), 6);
}

TEST_F(Ulmen2, SevenBlocksAreAllPolledInTurn) {
    for (int a : {1, 2, 5, 9, 17, 40, 128})
        addBlock(a);
    start();
    tick(15);
    std::vector<int> asked;
    for (const auto& r : requests)
        asked.push_back(r[1]);
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 5, 9, 17, 40, 128, 1, 2, 5, 9, 17, 40, 128, 1}));
    for (int a : {1, 2, 5, 9, 17, 40, 128})
        EXPECT_EQ(in(a, 1).State, 1) << "block " << a;
}

TEST_F(Ulmen2, RemoteTestOfABlock) {
    addBlock(1);
    start();
    in(1, 3).DK = false;
    settle();
    block(1).Counter = 1;  // the console asks
    tick(2);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0][3], 0xF3);
    // The test runs: inputs 1 and 2 answer, 4..8 not; no alarm.
    bus[1] = {0x03, 0xA0, 0x03, 0x00};
    tick(20);
    EXPECT_EQ(host.alarms, 0);
    EXPECT_EQ(events.count(20), 0);
    EXPECT_EQ(in(1, 1).State, 1);
    clock.advance(10000);
    bus[1] = {};
    tick();  // the results show for one pass
    EXPECT_EQ(in(1, 1).State, 3);
    EXPECT_EQ(in(1, 2).State, 3);
    EXPECT_EQ(in(1, 4).State, 11);
    EXPECT_EQ(in(1, 3).State, 1) << "not allowed, not tested";
    EXPECT_EQ(events.count(3), 2);
    EXPECT_EQ(events.count(11), 5);
    EXPECT_EQ(host.level, 3);
    // The periodic test of the block: passes are not recorded.
    settle();
    line->settings().autoDk = true;
    clock.advance(5 * 3600 * 1000);
    tick(2);
    bus[1] = {0xFB, 0xA0, 0xFB, 0x00};
    tick(4);
    clock.advance(10000);
    bus[1] = {};
    tick(4);
    EXPECT_EQ(in(1, 1).State, 1);
    EXPECT_EQ(events.count(3), 0);
    EXPECT_EQ(events.count(11), 0);
    EXPECT_GT(block(1).NextDk, clock.now()) << "the next one is 4 h later";
}

TEST_F(Ulmen2, CallInputs) {
    addBlock(1);
    in(1, 4).ConnectBlock = true;
    start();
    settle();
    // Triggered while its call output is off: incoming call, sound level 2.
    bus[1] = {0x08, 0x20, 0x08, 0x00};
    tick(2);
    EXPECT_EQ(events.count(145), 1);
    EXPECT_EQ(host.level, 2);
    EXPECT_EQ(host.pictures[in(1, 4).NodeIndex], 44);
    // The output is on (the call was taken); a client asked for an outgoing call: 143, the
    // output stays on. Without the client's wish: 144 and the output is switched off.
    for (bool requested : {true, false}) {
        SCOPED_TRACE(requested);
        bus[1] = {0x00, 0x01, 0x00, 0x00};
        settle(2);
        in(1, 4).Flag3 = requested;
        bus[1] = {0x08, 0x21, 0x08, 0x00};
        tick(3);
        EXPECT_EQ(events.count(143), requested ? 1 : 0);
        EXPECT_EQ(events.count(144), requested ? 0 : 1);
        EXPECT_FALSE(in(1, 4).Flag3);
        const Bytes* setPoint = nullptr;
        for (const auto& r : requests)
            if (r[3] == 0xF2) setPoint = &r;
        ASSERT_NE(setPoint, nullptr);
        EXPECT_EQ((*setPoint)[4] & 0x01, requested ? 0x01 : 0x00);
    }
}

TEST_F(Ulmen2, BarrierCommandRunsOutIsRepeatedOnceThenFails) {
    addBlock(1);
    in(1, 1).Tordal = true;
    start();
    settle();
    EXPECT_EQ(host.pictures[in(1, 1).NodeIndex], 37) << "closed, output off";
    // The console's command: open (output on), repeated once when it runs out.
    auto& out = block(1).Iu[0];
    out.Counter = 1;
    block(1).Mode = 0xF2;
    in(1, 1).LastAlarm = 1200;
    in(1, 1).Flag2 = true;
    tick(1202);
    EXPECT_EQ(events.count(13), 0) << "the first run-out repeats the command";
    EXPECT_GT(in(1, 1).LastAlarm, 1000);
    tick(1205);
    EXPECT_EQ(events.count(13, 1), 1);
    EXPECT_EQ(host.level, 0) << "a run-out raises no alarm";
    // It moves after all: opened, output on.
    bus[1] = {0x01, 0x01, 0x00, 0x00};
    tick(3);
    EXPECT_EQ(events.count(111, 1), 1);
    EXPECT_EQ(host.pictures[in(1, 1).NodeIndex], 38);
}

TEST_F(Ulmen2, AlarmReactionSwitchesAnOutputWithItsOffDelay) {
    // Input 2 of block 1 switches output 3 of block 2 (off after 10 s) and hands a camera on.
    kavox::tables::SCfgObj output, camera;
    output.Type = kavox::ObjectType::BlockOutput2, output.Num1 = 1, output.Num2 = 2, output.Num3 = 3;
    camera.Type = kavox::ObjectType::LomarMtvCamera, camera.Num1 = 7;
    addBlock(1, {{2, {output, camera}}});
    addBlock(2);
    block(2).Iu[2].AutoOff = 2;
    start();
    settle();
    bus[1] = {0x02, 0x20, 0x02, 0x00};
    tick(4);
    EXPECT_EQ(host.reactions, (std::vector<int>{kavox::ObjectType::LomarMtvCamera}));
    Bytes setPoint;
    for (const auto& r : requests)
        if (r[1] == 2 && r[3] == 0xF2) setPoint = r;
    ASSERT_FALSE(setPoint.empty());
    EXPECT_EQ(setPoint[4], 0x04);
    const uint8_t sum = static_cast<uint8_t>(setPoint[1] + setPoint[2] + setPoint[3] + setPoint[4]);
    EXPECT_EQ(setPoint[5], sum);
    // The output comes on; 10 s later the block is told to switch it off.
    bus[2] = {0x00, 0x04, 0x00, 0x00};
    tick(4);
    EXPECT_EQ(events.count(101, 3), 1);
    requests.clear();
    clock.advance(10000);
    tick(4);
    bool off = false;
    for (const auto& r : requests)
        off = off || (r[1] == 2 && r[3] == 0xF2 && (r[4] & 0x04) == 0);
    EXPECT_TRUE(off);
}

TEST_F(Ulmen2, ChatteringBusKeepsTheBufferBounded) {
    addBlock(1);
    start();
    settle();
    bus[1].silent = true;
    tick();  // takes the reply already there; the block is silent from now on
    Bytes noise(25000, 0x55);
    const Bytes good = reply(1, 0x01, 0x20, 0x01, 0x00);
    noise.insert(noise.end(), good.begin(), good.end());
    script.unsolicited = noise;
    tick(2);
    EXPECT_EQ(line->UlmenMRxCount[0], kavox::blocks::kUlmen2RxBytes);
    EXPECT_EQ(line->UlmenMRxDropped[0], 10000);
    EXPECT_EQ(in(1, 1).State, 1);
    tick();
    EXPECT_EQ(in(1, 1).State, 20) << "the reply at the end is still found";
}

TEST_F(Ulmen2, DiagnosticsShowTheSelectedElement) {
    addBlock(1);
    start();
    settle();
    host.diag = true;
    tree.selected = block(1).Iu2[1].NodeIndex;
    bus[1] = {0x10, 0x3C, 0x30, 0x02};
    tick(2);
    ASSERT_FALSE(host.shown.empty());
    const auto& [state, bits] = host.shown.back();
    EXPECT_EQ(state, 1);
    EXPECT_TRUE(bits.alarm && bits.tamperInput && bits.dkInput);
    EXPECT_FALSE(bits.tamper || bits.dkRunning);
    EXPECT_EQ(bits.alarmBits, 0x10);
    EXPECT_EQ(bits.triggerBits, 0x30);
    EXPECT_EQ(bits.outputs, 0x04);
    EXPECT_EQ(bits.outputs2, 0x02);
}

}  // namespace
