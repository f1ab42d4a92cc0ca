// The version-1 block line over a scripted serial line on a fake clock: frames are written here
// byte by byte from the controller's wire layout (one 32-byte section per channel, bytes A and B
// per block from offset 2), and the tick is called directly.
#include "server/blocks/ulmen1line.h"

#include "common/objecttypes.h"
#include "server/journal/links.h"
#include "tests/server/blocks/blockevents.h"
#include "tests/support/scriptedline.h"
#include "tests/support/testfakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <tuple>

namespace {

using kavox::blocks::Ulmen1Line;
using kavox::journal::EventArgs;
using kavox::testsupport::ScriptedLine;
using Bytes = ScriptedLine::Bytes;

using kavox::blocktest::Events;

struct Host : kavox::blocks::Ulmen1Host {
    int level = 0;
    int alarms = 0;
    std::map<int, int> pictures;
    std::map<std::tuple<int, int, int>, int> inputImage, outputImage;
    int clients = 0;
    std::vector<std::string> texts;
    // Children handed over for the line poll's reactions: type, source and time of the run, and
    // how many children of the same run came before (counted in the run itself).
    struct Other {
        int type;
        kavox::poll::ReactionSource source;
        double now;
        int before;
    };
    std::vector<Other> other;
    void otherReaction(const kavox::tables::SCfgObj& o, kavox::poll::ReactionRun& run) override {
        other.push_back({o.Type, run.source, run.now, run.tourCount[0]++});
    }
    void showPicture(int node, int picture) override { pictures[node] = picture; }
    int soundLevel() const override { return level; }
    void raiseAlarm(int l) override {
        ++alarms;
        level = l;
    }
    void setSoundLevel(int l) override { level = l; }
    void writeInputImage(int c, int b, int i, int v) override { inputImage[{c, b, i}] = v; }
    void writeOutputImage(int c, int b, int k, int v) override { outputImage[{c, b, k}] = v; }
    int videoClients() const override { return clients; }
    void sendCameraGroup(const std::string& name, bool on) override {
        texts.push_back(kavox::journal::cameraGroupText(name, on));
    }
};

// One frame: every block of the listed channels answers with A and B as given; other blocks
// silent (bytes without bit 7).
struct Frame {
    Bytes bytes = Bytes(128, 0x00);
    Frame& block(int channel, int block, uint8_t a, uint8_t b) {
        bytes[32 * (channel - 1) + 2 + 2 * (block - 1)] = a;
        bytes[32 * (channel - 1) + 3 + 2 * (block - 1)] = b;
        return *this;
    }
};

constexpr uint8_t kAnswer = 0x80;

struct Ulmen1 : ::testing::Test {
    kavox::FakeClock clock{0, 46000.5};
    ScriptedLine::Script script;
    kavox::serial::CSerial port;
    kavox::tables::TDarvoSys darvo;
    kavox::config::ObjectTreeModel tree;
    Events events;
    Host host;
    std::unique_ptr<Ulmen1Line> line;
    int blockNode = 0;

    void SetUp() override {
        kavox::SetClock(&clock);
        port.SetDevice(std::make_unique<ScriptedLine>(script));
        ASSERT_EQ(port.Open(1, 19200), 1);
        tree.append(-1, {});  // root
        // Channel 1, block 1: inputs 1..9 and outputs 1..3; channel 2 present without blocks.
        addBlock(1, 1);
        darvo.Kanal[1].Present = true;
        line = std::make_unique<Ulmen1Line>(darvo, port, tree, events, host, kavox::blocks::Ulmen1Settings{});
    }
    void TearDown() override {
        port.Close();
        kavox::SetClock(nullptr);
    }

    void addBlock(int c, int b) {
        darvo.Kanal[c - 1].Present = true;
        auto& bl = darvo.Kanal[c - 1].Bl[b - 1];
        bl.Present = true;
        kavox::tables::SCfgObj group;
        group.Name = "Block";
        blockNode = tree.append(0, {0, -1, 0, group});
        auto element = [&](int type, int num3, const std::string& name) {
            kavox::tables::SCfgObj o;
            o.Type = type;
            o.Num1 = c, o.Num2 = b, o.Num3 = num3;
            o.Name = name;
            return tree.append(blockNode, {blockNode, -1, 0, o});
        };
        for (int i = 0; i < 9; ++i) {
            bl.Sd[i].Present = true;
            bl.Sd[i].Name = "In" + std::to_string(i + 1);
            bl.Sd[i].NodeIndex = element(kavox::ObjectType::BlockInput, i + 1, bl.Sd[i].Name);
        }
        for (int k = 0; k < 3; ++k) {
            bl.Iu[k].Present = true;
            bl.Iu[k].NodeIndex = element(kavox::ObjectType::BlockOutput, k + 1, "Out" + std::to_string(k + 1));
        }
    }
    static kavox::tables::SCfgObj obj(int type, int num1, int num2, int num3) {
        kavox::tables::SCfgObj o;
        o.Type = type;
        o.Num1 = num1, o.Num2 = num2, o.Num3 = num3;
        return o;
    }
    // The tree and the table made anew: channel 1, block 1 with input 1 (its node returned, for
    // children to follow at once) and outputs 1..3.
    int inputOnlyTree() {
        tree.clear();
        darvo.Clear();
        tree.append(-1, {});
        auto& bl = darvo.Kanal[0].Bl[0];
        darvo.Kanal[0].Present = bl.Present = true;
        bl.Sd[0].Present = true;
        for (auto& iu : bl.Iu)
            iu.Present = true;
        return bl.Sd[0].NodeIndex = tree.append(0, {0, -1, 0, obj(kavox::ObjectType::BlockInput, 1, 1, 1)});
    }
    kavox::tables::TDarvoSd& in(int i) { return darvo.Kanal[0].Bl[0].Sd[i - 1]; }
    kavox::tables::TDarvoIu& out(int k) { return darvo.Kanal[0].Bl[0].Iu[k - 1]; }

    // One 250 ms tick, with a frame arriving before it when given.
    void tick(const Bytes* frame = nullptr) {
        if (frame) script.unsolicited.insert(script.unsolicited.end(), frame->begin(), frame->end());
        line->OprosDarvoTimerTimer();
        clock.advance(250);
    }
    void frames(const Frame& f, int count) {
        for (int n = 0; n < count; ++n)
            tick(&f.bytes);
    }
    // Link up and every element announced in its idle state (first announcements done).
    void settle(uint8_t a = kAnswer, uint8_t b = kAnswer) {
        frames(Frame{}.block(1, 1, a, b), 5);
        events.rows.clear();
        events.xmlOnly.clear();
        host.alarms = 0;
        host.level = 0;
    }
    Bytes written() const {
        Bytes all;
        for (const auto& w : script.writes)
            all.insert(all.end(), w.bytes.begin(), w.bytes.end());
        return all;
    }
    int count(int code) const {
        int n = 0;
        for (const auto& a : events.rows)
            n += a.code == code;
        return n;
    }
};

// Byte A: answer, outputs 1..3 in bits 4..6, inputs 1..4 in bits 0..3; byte B: answer, tamper in
// bit 4, inputs 5..8 in bits 0..3.
TEST_F(Ulmen1, FrameBytesGiveInputOutputAndTamperStates) {
    struct Case {
        uint8_t a, b;
        std::array<int, 9> inputs;
        std::array<int, 3> outputs;
    };
    const Case cases[] = {
        {0x80, 0x80, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 2}},    {0x81, 0x80, {20, 1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 2}},
        {0x88, 0x88, {1, 1, 1, 20, 1, 1, 1, 20, 1}, {2, 2, 2}},  {0xD0, 0x90, {1, 1, 1, 1, 1, 1, 1, 1, 25}, {1, 2, 1}},
        {0xE6, 0xA1, {1, 20, 20, 1, 20, 1, 1, 1, 1}, {2, 1, 1}},  // B bit 5 is not used
        {0xF0, 0x80, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.a) << " " << int(c.b));
        frames(Frame{}.block(1, 1, c.a, c.b), 2);  // the first one of the test is dropped
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(in(i + 1).State, c.inputs[i]) << "input " << i + 1;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(out(k + 1).State, c.outputs[k]) << "output " << k + 1;
    }
}

TEST_F(Ulmen1, FirstFrameDroppedAndQueuedFramesThrownAway) {
    const Frame alarm = Frame{}.block(1, 1, 0x81, 0x80);
    tick(&alarm.bytes);
    EXPECT_EQ(darvo.LinkState, 1);
    EXPECT_EQ(in(1).State, 0) << "first frame is not decoded";
    // 129 bytes waiting: nothing decoded, the queue emptied.
    Bytes more = Frame{}.block(1, 1, 0x81, 0x80).bytes;
    more.push_back(0x80);
    tick(&more);
    EXPECT_EQ(in(1).State, 0);
    EXPECT_EQ(port.InQueue(), 0);
    tick(&alarm.bytes);
    EXPECT_EQ(in(1).State, 20);
}

TEST_F(Ulmen1, SilentBlockGetsNoLinkAfterTwentyFrames) {
    settle();
    const Frame silent;  // block 1 does not answer
    frames(silent, 19);
    EXPECT_EQ(in(1).State, 1);
    frames(silent, 2);
    EXPECT_EQ(in(1).State, 10);
    EXPECT_EQ(out(1).State, 10);
    frames(silent, 3);
    EXPECT_EQ(count(10), 12) << "9 inputs and 3 outputs";
}

// Link loss at the 21st tick without a frame: one event 200, everything 10, no element events;
// the return records nothing of its own and the elements get their states again.
TEST_F(Ulmen1, LinkLossAndReturn) {
    settle();
    for (int n = 0; n < 20; ++n)
        tick();
    EXPECT_EQ(darvo.LinkState, 1);
    tick();
    EXPECT_EQ(darvo.LinkState, 200);
    for (int n = 0; n < 40; ++n)
        tick();
    ASSERT_EQ(events.rows.size(), 1u);
    EXPECT_EQ(events.rows[0].code, 200);
    EXPECT_EQ(events.rows[0].name, "Система Ulmen");
    EXPECT_EQ(in(1).State, 10);
    EXPECT_EQ(out(1).State, 10);
    EXPECT_EQ(host.pictures[in(1).NodeIndex], 8);
    EXPECT_EQ(host.level, 3);
    // Back: first frame dropped, then the inputs return to 1 and that is recorded per input.
    frames(Frame{}.block(1, 1, kAnswer, kAnswer), 5);
    EXPECT_EQ(darvo.LinkState, 1);
    EXPECT_EQ(in(1).State, 1);
    EXPECT_EQ(count(200), 1);
    EXPECT_EQ(count(1), 9);
}

TEST_F(Ulmen1, BlipsAreNeverAnnouncedAlarmIsAnnouncedOnce) {
    settle();
    const Frame idle = Frame{}.block(1, 1, kAnswer, kAnswer);
    const Frame alarm = Frame{}.block(1, 1, 0x81, 0x80);
    for (int len : {1, 2}) {
        frames(alarm, len);
        frames(idle, 4);
        EXPECT_TRUE(events.rows.empty()) << len << "-frame blip";
        EXPECT_EQ(host.alarms, 0);
    }
    frames(alarm, 3);
    ASSERT_EQ(events.codes(), std::vector<int>{20});
    EXPECT_EQ(events.rows[0].num1, 1);
    EXPECT_EQ(events.rows[0].num3, 1);
    EXPECT_EQ(events.rows[0].devType, 3);
    EXPECT_EQ(host.alarms, 1);
    EXPECT_EQ(host.level, 1);
    EXPECT_EQ(host.pictures[in(1).NodeIndex], 9);
    EXPECT_EQ((host.inputImage[{0, 0, 0}]), 20);
    frames(alarm, 5);
    EXPECT_EQ(count(20), 1);
    frames(idle, 3);
    EXPECT_EQ(events.codes(), (std::vector<int>{20, 1}));
    EXPECT_EQ(host.pictures[in(1).NodeIndex], 7);
}

TEST_F(Ulmen1, FirstAnnouncementAfterStartGoesToIntegrationOnly) {
    frames(Frame{}.block(1, 1, 0x81, kAnswer), 5);
    EXPECT_EQ(count(20), 0);
    ASSERT_EQ(events.xmlOnly.size(), 1u);
    EXPECT_EQ(events.xmlOnly[0].code, 20);
    EXPECT_EQ(host.level, 0) << "no alarm for the first announcement";
}

TEST_F(Ulmen1, LatchedAlarmStaysUntilAnotherAlarmClass) {
    line->settings().fixNewWarning = 1;
    settle();
    const Frame alarm = Frame{}.block(1, 1, 0x81, 0x80);
    frames(alarm, 3);
    EXPECT_EQ(count(20), 1);
    frames(Frame{}.block(1, 1, kAnswer, kAnswer), 4);
    EXPECT_EQ(count(1), 0) << "20 -> 1 is kept latched";
    EXPECT_EQ(host.pictures[in(1).NodeIndex], 9);
    in(1).Last[0] = -1;  // alarm reset
    frames(alarm, 4);
    EXPECT_EQ(count(20), 2);
}

TEST_F(Ulmen1, HodanGroups) {
    for (int i = 1; i <= 4; ++i)
        in(i).Hodan = true;
    settle();
    frames(Frame{}.block(1, 1, 0x83, kAnswer), 2);
    EXPECT_EQ(in(1).State, 17);
    EXPECT_EQ(in(2).State, 17);
    EXPECT_EQ(in(3).State, 1);
    frames(Frame{}.block(1, 1, 0x8F, kAnswer), 2);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(in(i).State, 21);
}

// A channel remote test: start command at the next frame, stop after 4.75 s, results after
// 15 s: inputs that answered get 3, the others 11.
TEST_F(Ulmen1, ChannelRemoteTestPassesAndFails) {
    settle();
    script.writes.clear();
    ASSERT_TRUE(line->DkUlmenChannel(0, false));
    EXPECT_FALSE(line->DkUlmenChannel(0, false)) << "refused while running";
    ASSERT_EQ(events.codes(), std::vector<int>{133});
    EXPECT_EQ(events.rows[0].name, "Канал 1");
    events.rows.clear();
    const Frame idle = Frame{}.block(1, 1, kAnswer, kAnswer);
    const Frame answering = Frame{}.block(1, 1, 0x87, 0x8F);  // inputs 1..3 and 5..8 answer
    tick(&idle.bytes);
    EXPECT_EQ(written(), (Bytes{0x80, 0x10}));
    EXPECT_EQ(darvo.Kanal[0].DkPhase, 3);
    frames(answering, 10);
    EXPECT_EQ(in(1).State, 1) << "no alarm during the test";
    frames(answering, 10);  // 5 s after the start
    EXPECT_EQ(written(), (Bytes{0x80, 0x10, 0x80, 0x00}));
    EXPECT_EQ(darvo.Kanal[0].DkPhase, 4);
    frames(idle, 42);  // past 15 s
    EXPECT_EQ(darvo.Kanal[0].DkPhase, 0);
    frames(idle, 1);
    EXPECT_EQ(count(3), 7);
    // Input 4 did not answer; the tamper input takes its state from the frame at once.
    EXPECT_EQ(count(11), 1);
    EXPECT_EQ(host.pictures[in(4).NodeIndex], 10);
    EXPECT_TRUE(events.xmlOnly.empty());
    // Back to norm after the test: the 11 -> 1 change is recorded, 3 -> 1 too.
    frames(idle, 3);
    EXPECT_GE(count(1), 2);
}

TEST_F(Ulmen1, PeriodicRemoteTestRecordsOnlyFailures) {
    line->settings().autoDk = true;
    darvo.Kanal[0].NextDk = clock.now() + 1.0 / 24;
    darvo.Kanal[1].NextDk = clock.now() + 10;
    settle();
    clock.setNow(clock.now() + 1.0 / 24);
    const Frame answering = Frame{}.block(1, 1, 0x87, 0x8F);  // input 4 silent
    frames(Frame{}.block(1, 1, kAnswer, kAnswer), 2);
    EXPECT_EQ(darvo.Kanal[0].DkPhase, 3);
    frames(answering, 70);
    EXPECT_EQ(count(3), 0);
    EXPECT_EQ(count(11), 1) << "input 4 did not answer";
    EXPECT_NEAR(darvo.Kanal[0].NextDk, 46000.5 + 1.0 / 24 + 4.0 / 24, 1e-9);
}

TEST_F(Ulmen1, AllChannelsRunSkipsAbsentChannels) {
    darvo.Kanal[1].Present = false;
    addBlock(3, 1);
    addBlock(4, 2);
    settle();
    ASSERT_TRUE(line->DkAllUlmenChannels());
    EXPECT_FALSE(line->DkAllUlmenChannels());
    std::vector<int> started;
    for (int n = 0; n < 20 && line->dkRunActive(); ++n) {
        line->DarvoDkTimerTimer();
        for (const auto& a : events.rows)
            started.push_back(a.name.back() - '0');
        events.rows.clear();
        for (auto& k : darvo.Kanal)
            k.DkPhase = 0;  // each test over before the next step
    }
    EXPECT_EQ(started, (std::vector<int>{1, 3, 4}));
    EXPECT_FALSE(line->dkRunActive());
}

// Marks at 23:30 and 00:10 with 5 min tolerance: hit, missed, and the done flags cleared at the
// day change.
TEST_F(Ulmen1, GuardTourMarksAcrossMidnight) {
    in(2).Metka = true;
    line->SaveMarkEdit(in(2).NodeIndex, {24, 30, 1, 10, 0, 0, 0, 0}, {0, 5});
    EXPECT_NEAR(in(2).MarkTime[0], (23 * 60 + 30) / 1440.0, 1e-12);
    EXPECT_NEAR(in(2).MarkTime[1], 10 / 1440.0, 1e-12);
    EXPECT_EQ(in(2).MarkTime[2], 0);
    const double day = 46000;
    clock.setNow(day + (23 * 60 + 20) / 1440.0);
    settle();
    const Frame idle = Frame{}.block(1, 1, kAnswer, kAnswer);
    const Frame press = Frame{}.block(1, 1, 0x82, kAnswer);
    EXPECT_TRUE(in(2).MarkDone[1]) << "00:15 is past: missed for today";
    frames(press, 3);  // 23:20: outside every window
    frames(idle, 3);
    EXPECT_TRUE(events.rows.empty());
    clock.setNow(day + (23 * 60 + 28) / 1440.0);
    frames(press, 3);
    frames(idle, 3);
    ASSERT_EQ(events.codes(), std::vector<int>{5});
    EXPECT_EQ(host.level, 2);
    EXPECT_TRUE(in(2).MarkDone[0]);
    frames(press, 3);  // the same mark again: nothing
    frames(idle, 3);
    EXPECT_EQ(count(5), 1);
    EXPECT_EQ(count(26), 0);
    // Past midnight: flags cleared; mark 2 not pressed until 00:15 is missed once.
    clock.setNow(day + 1 + 1 / 1440.0);
    frames(idle, 2);
    EXPECT_FALSE(in(2).MarkDone[0]);
    clock.setNow(day + 1 + 16 / 1440.0);
    frames(idle, 1);
    EXPECT_EQ(count(26), 1);
    EXPECT_EQ(host.pictures[in(2).NodeIndex], 9);
    frames(idle, 5);
    EXPECT_EQ(count(26), 1);
    // Changing only the tolerance keeps the flags; changing mark 2 clears its flag only.
    in(2).MarkDone[0] = true;
    line->SaveMarkEdit(in(2).NodeIndex, {24, 30, 1, 10, 0, 0, 0, 0}, {0, 7});
    EXPECT_TRUE(in(2).MarkDone[0]);
    EXPECT_TRUE(in(2).MarkDone[1]);
    line->SaveMarkEdit(in(2).NodeIndex, {24, 30, 1, 20, 0, 0, 0, 0}, {0, 7});
    EXPECT_TRUE(in(2).MarkDone[0]);
    EXPECT_FALSE(in(2).MarkDone[1]);
}

// An input alarm whose reaction names block output 2: the output is switched on with the bits
// of the other outputs kept; with an off-delay it is switched off again 5 s later.
struct Ulmen1Reaction : Ulmen1 {
    void SetUp() override {
        Ulmen1::SetUp();
        const int input = inputOnlyTree();
        tree.append(input, {input, -1, 0, obj(kavox::ObjectType::BlockOutput, 1, 1, 2)});
        darvo.Kanal[0].Bl[0].Iu[1].AutoOff = 1;  // 5 s
    }
};

TEST_F(Ulmen1Reaction, ReactionSwitchesOutputOnAndOffDelaySwitchesItOff) {
    settle(kAnswer | 0x10, kAnswer);  // output 1 on
    script.writes.clear();
    const Frame alarm = Frame{}.block(1, 1, 0x91, kAnswer);
    frames(alarm, 3);
    EXPECT_EQ(out(2).Counter, 2);
    EXPECT_TRUE(script.writes.empty());
    frames(alarm, 1);
    // Block 1: output 1 kept on (0x10), output 2 switched on (0x20), output 3 off.
    EXPECT_EQ(written(), (Bytes{0x80, 0x31}));
    script.writes.clear();
    const Frame outputOn = Frame{}.block(1, 1, 0xB1, kAnswer);
    frames(outputOn, 19);
    EXPECT_TRUE(script.writes.empty()) << "before the 5 s delay";
    frames(outputOn, 3);
    EXPECT_EQ(written(), (Bytes{0x80, 0x11}));
}

// An alarmed input with an output, a camera group, matrix and TV-output children and a
// grandchild: outputs and camera groups are handled by the line, every other child goes to the
// line poll's reaction of its type, all children of one alarm in one run.
struct Ulmen1OtherReactions : Ulmen1 {
    void SetUp() override {
        Ulmen1::SetUp();
        const int input = inputOnlyTree();
        using kavox::ObjectType;
        tree.append(input, {input, -1, 0, obj(ObjectType::BlockOutput, 1, 1, 2)});
        tree.append(input, {input, -1, 0, obj(ObjectType::LomarCamera, 2, 5, 0)});
        tree.append(input, {input, -1, 0, obj(ObjectType::UlmenCamera, 1, 1, 3)});
        const int group = tree.append(input, {input, -1, 0, obj(ObjectType::Group, 0, 0, 0)});
        tree.append(group, {group, -1, 0, obj(ObjectType::VoskelCamera, 1, 0, 0)});  // a grandchild
        tree.append(input, {input, -1, 0, obj(ObjectType::VoskelCamera, 121, 0, 0)});
        tree.append(input, {input, -1, 0, obj(ObjectType::DisplayBoard, 1, 17, 0)});
        darvo.Kanal[0].Bl[0].Iu[2].IsCamGroup = true;
    }
};

TEST_F(Ulmen1OtherReactions, ChildrenOtherThanOutputsGoToTheLinePollInOneRun) {
    settle();
    const Frame alarm = Frame{}.block(1, 1, 0x81, kAnswer);
    frames(alarm, 2);
    EXPECT_TRUE(host.other.empty()) << "not announced yet";
    const double at = clock.now();
    frames(alarm, 1);
    ASSERT_EQ(host.other.size(), 4u);
    const int types[] = {kavox::ObjectType::LomarCamera, kavox::ObjectType::Group, kavox::ObjectType::VoskelCamera,
                         kavox::ObjectType::DisplayBoard};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(host.other[n].type, types[n]);
        EXPECT_EQ(host.other[n].source, kavox::poll::ReactionSource::BlockLine);
        EXPECT_DOUBLE_EQ(host.other[n].now, at);
        EXPECT_EQ(host.other[n].before, n);
    }
    // The output and the camera group were handled here.
    EXPECT_EQ(out(2).Counter, 2);
    EXPECT_EQ(darvo.CamSlots[3].Output, 2);
    // The next alarm is a run of its own.
    frames(Frame{}.block(1, 1, kAnswer, kAnswer), 3);
    host.other.clear();
    frames(alarm, 3);
    ASSERT_EQ(host.other.size(), 4u);
    EXPECT_EQ(host.other[0].before, 0);
}

// The alarm reset with alarms kept shown: an input latched on an alarm class is announced again
// from its current state (norm recorded, a lasting alarm recorded again); inputs latched on the
// norm are left alone; without latching the reset changes nothing here.
TEST_F(Ulmen1, AlarmResetClearsLatchedInputs) {
    line->settings().fixNewWarning = 1;
    settle();
    const Frame alarm = Frame{}.block(1, 1, 0x81, kAnswer);
    const Frame norm = Frame{}.block(1, 1, kAnswer, kAnswer);
    frames(alarm, 3);
    frames(norm, 4);
    EXPECT_EQ(count(20), 1);
    EXPECT_EQ(count(1), 0) << "kept latched";
    EXPECT_EQ(host.pictures[in(1).NodeIndex], 9);
    const int input2Announced = in(2).Value;

    line->ResetLatches();
    EXPECT_EQ(in(1).Last[0], -1);
    EXPECT_EQ(in(1).Value, -1);
    EXPECT_EQ(in(2).Last[0], 1);
    EXPECT_EQ(in(2).Value, input2Announced);
    frames(norm, 1);
    EXPECT_EQ(count(1), 1) << "the norm is announced again at once";
    EXPECT_EQ(host.pictures[in(1).NodeIndex], 7);

    // An alarm that lasts through the reset is recorded again after three passes.
    frames(alarm, 3);
    EXPECT_EQ(count(20), 2);
    line->ResetLatches();
    frames(alarm, 2);
    EXPECT_EQ(count(20), 2);
    frames(alarm, 1);
    EXPECT_EQ(count(20), 3);

    // Without latching nothing is touched.
    line->settings().fixNewWarning = 0;
    const auto before = in(1);
    line->ResetLatches();
    EXPECT_EQ(in(1).Last[0], before.Last[0]);
    EXPECT_EQ(in(1).Value, before.Value);
    EXPECT_EQ(in(1).PrevState, before.PrevState);
}

TEST_F(Ulmen1, CameraGroupTourCyclesThroughQueue) {
    host.clients = 1;
    line->settings().hasCamGroups = true;
    for (int k = 1; k <= 3; ++k)
        out(k).IsCamGroup = true;
    settle(0xF0, kAnswer);  // all three groups idle (bits set)
    line->UlmenCamName = "Gate";
    for (int k = 0; k < 3; ++k) {
        darvo.CamSlots[static_cast<std::size_t>(k + 1)] = {0, 0, k};
    }
    darvo.CamSlotsNext = darvo.CamSlots;
    script.writes.clear();
    std::vector<Bytes> sent;
    for (int n = 0; n < 14; ++n) {
        script.writes.clear();
        line->DarvoCamTimerTimer();
        sent.push_back(written());
    }
    // Tick 0 (phase 0): nothing pending, no group active: take group 1. Tick 1: switch it on.
    EXPECT_EQ(sent[0], Bytes{});
    EXPECT_EQ(sent[1], (Bytes{0x80, 0x01 | 0x20 | 0x40}));
    EXPECT_EQ(sent[2], Bytes{});
    EXPECT_EQ(sent[3], (Bytes{0x80, 0x01 | 0x10 | 0x40}));
    EXPECT_EQ(sent[5], (Bytes{0x80, 0x01})) << "output 3 clears outputs 1 and 2 as well";
    EXPECT_EQ(sent[6], Bytes{}) << "queue used up: refilled from the copy";
    EXPECT_EQ(sent[9], (Bytes{0x80, 0x01 | 0x20 | 0x40})) << "the cycle starts again";
    EXPECT_EQ(host.texts.size(), 6u);
    EXPECT_EQ(host.texts[0], "start Gate on finish");
    line->ResetCamTour();
    EXPECT_EQ(host.texts.size(), 6u);
    for (const auto& q : darvo.CamSlotsNext)
        EXPECT_EQ(q.Channel, -1);
    // A group left switched on (bit clear) is set back to idle by the scan.
    out(2).State = 2;
    line->UlmenCamSlots = {-1, -1, -1, -1};
    script.writes.clear();
    line->DarvoCamTimerTimer();
    EXPECT_EQ(written(), (Bytes{0x80, 0x71}));
}

TEST_F(Ulmen1, BarrierCommandTimesOutWithoutSelection) {
    in(1).Tordal = true;
    settle();
    in(1).LastAlarm = 280;  // a command given
    tree.selected = -1;
    frames(Frame{}.block(1, 1, kAnswer, kAnswer), 278);
    EXPECT_EQ(count(13), 0);
    frames(Frame{}.block(1, 1, kAnswer, kAnswer), 1);
    EXPECT_EQ(count(13), 1);
    EXPECT_EQ(in(1).LastAlarm, 0);
    EXPECT_EQ(in(1).State, 0) << "13 is shown once, then cleared";
}

}  // namespace

TEST(Ulmen1Start, BlocksBeyondTheFrameAreNamedAtStart) {
    auto d = std::make_unique<kavox::tables::TDarvoSys>();
    d->Kanal[0].Bl[14].Present = true;  // block 15: in the frame
    d->Kanal[1].Bl[15].Present = true;  // block 16
    d->Kanal[3].Bl[127].Present = true;
    EXPECT_EQ(kavox::blocks::BlocksBeyondFrame(*d),
              (std::vector<std::string>{
                  "Ulmen channel 2, block 16: the controller's frame carries blocks 1 to 15 only; this block is not polled",
                  "Ulmen channel 4, block 128: the controller's frame carries blocks 1 to 15 only; this block is not "
                  "polled"}));
}
