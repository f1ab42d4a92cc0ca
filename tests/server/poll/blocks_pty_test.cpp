// Pemo-IP blocks and processing units over a real port: the simulator's models on a
// pseudo-terminal (they answer from their own state and carry out the commands), the real clock.
// A barrier opened and closed with confirmation and one that never moves; a section latched at its
// alarm and released by the alarm reset; the link of a processing unit lost and back; the set-up
// frame at start.
#include "pollpty.h"

#include "common/eventcodes.h"
#include "common/objecttypes.h"
#include "server/poll/blockunits.h"
#include "server/startup/serialports.h"

#include <algorithm>

using namespace kavox::polltest;
using kavox::EventCode;
using kavox::ObjectType;
namespace block = kavox::poll::block;

namespace {

constexpr int kPemo = 101;
constexpr int kBod = 5;

struct BlocksPty : PollPty {
    void commandOutput(int request) {
        auto& d = dev(kPemo);
        d.SwitchRequest[8] = request;
        d.Command = kavox::poll::command::kPultEnd;
        d.CommandRepeat = 3;
        d.ElemCountdown[0] = settings.KavoLineQuota[kLine];
    }
    // A processing unit of kind at kBod: section 1 with units 0 and 1, section 3 with its first
    // unit; the simulator's model of modelKind answers for it.
    void processingUnit(int kind, const char* modelKind) {
        addProcessingUnit(kBod, kind, {0, 1, kind == ObjectType::BodOmbra ? 100 : 26});
        model(kBod, {std::string("kind ") + modelKind});
    }
};

}  // namespace

TEST_F(BlocksPty, BarrierOpenedAndClosedWithConfirmationAndATimeOut) {
    const int outputNode = barrierBlock(kPemo).output;
    model(kPemo, {"kind pemo", "barrier 1", "output 1 on"});  // closed while its output is on
    sim->start();
    start();
    ASSERT_TRUE(until([&] { return dev(kPemo).State[0] == EventCode::Norm; }));
    tick();
    EXPECT_EQ(events.codes(), std::vector<int>{EventCode::Closed});
    EXPECT_EQ(console.pictures[dev(kPemo).NodeIndex[0]], 37);
    EXPECT_EQ(console.pictures[outputNode], 23);

    // Open: output 1 off; the barrier opens, its alarm is acknowledged, event 111 confirms.
    std::size_t from = events.events.size();
    commandOutput(EventCode::Off);
    ASSERT_TRUE(until([&] { return count(codesSince(from), EventCode::Open) > 0; }))
        << ::testing::PrintToString(codesSince(from));
    EXPECT_EQ(dev(kPemo).ElemCountdown[0], 0);
    EXPECT_EQ(dev(kPemo).PulsePhase[0], 0);
    EXPECT_EQ(poll->SoundLevel, 0);  // opened where it was sent: no alarm sound
    EXPECT_EQ(console.pictures[dev(kPemo).NodeIndex[0]], 38);
    EXPECT_EQ(console.pictures[outputNode], 24);
    EXPECT_EQ(count(codesSince(from), EventCode::CommandFailed), 0);

    // Close: output 1 on, the barrier closes: 110.
    from = events.events.size();
    commandOutput(EventCode::On);
    ASSERT_TRUE(until([&] { return count(codesSince(from), EventCode::Closed) > 0; }));
    EXPECT_EQ(console.pictures[dev(kPemo).NodeIndex[0]], 37);
    EXPECT_EQ(count(codesSince(from), EventCode::CommandFailed), 0);

    // A barrier that does not move: the countdown runs out, the input fails with event 13.
    option(kPemo, "barrier 1 stuck");
    from = events.events.size();
    commandOutput(EventCode::Off);
    ASSERT_TRUE(until([&] { return count(codesSince(from), EventCode::CommandFailed) > 0; }));
    EXPECT_EQ(count(codesSince(from), EventCode::Open), 0);
    EXPECT_EQ(dev(kPemo).ElemCountdown[0], 0);
    // The block's output went off as asked; the barrier stayed closed.
    bool live = true;
    line->editDevice(kPemo, [&](DeviceScript& s) { live = (s.pemo->live & 1) != 0; });
    EXPECT_FALSE(live);
}

TEST_F(BlocksPty, SectionLatchedAtAlarmAndReleasedByTheAlarmReset) {
    processingUnit(ObjectType::BodBrisa, "brisam");
    sim->start();
    start();
    ASSERT_TRUE(until([&] { return image->SectionStates[kLine][0] == EventCode::Norm; }));
    option(kBod, "unit 1 01");  // sensing element 1 of unit 1 triggers
    ASSERT_TRUE(until([&] { return image->SectionStates[kLine][0] == EventCode::AlarmTriggered; }));
    EXPECT_EQ(count(events.codes(), 22), 1);
    EXPECT_TRUE(alarmFlag);
    option(kBod, "unit 1 00");
    // The acknowledgement clears the unit's latch: the unit is back in norm, the section stays.
    ASSERT_TRUE(until([&] { return block::ShownState(dev(kBod).Units[1]) == EventCode::Norm; }));
    tick();
    EXPECT_EQ(block::State(dev(kBod).Sections[0]), EventCode::Norm);
    EXPECT_EQ(image->SectionStates[kLine][0], EventCode::AlarmTriggered);
    EXPECT_EQ(console.pictures[dev(kBod).Sections[0].NodeIndex], kavox::poll::picture::kAlarm);

    // The alarm reset clears the image and releases the section.
    std::memset(image->SectionStates, 0, sizeof image->SectionStates);
    poll->ResetBlockDevices();
    ASSERT_TRUE(until([&] { return image->SectionStates[kLine][0] == EventCode::Norm; }));
    EXPECT_EQ(console.pictures[dev(kBod).Sections[0].NodeIndex], kavox::poll::picture::kNorm);
}

TEST_F(BlocksPty, LinkLostAndBackRerecordsEveryUnitOnce) {
    processingUnit(ObjectType::BodOmbra, "ombra");
    settings.KavoNoAnswerTicks[kLine] = 3;
    sim->start();
    start();
    option(kBod, "unit 1 2");  // unit 1's link is broken (latched as "was broken" too)
    ASSERT_TRUE(until([&] { return block::ShownState(dev(kBod).Units[100]) == EventCode::Norm; }));
    tick();
    const auto unitEvents = [&](std::size_t from, int node) {
        std::vector<int> c;
        for (std::size_t i = from; i < events.events.size(); ++i)
            if (events.events[i].args.name == tree.nodes[static_cast<std::size_t>(node)].obj.Name)
                c.push_back(events.events[i].args.code);
        return c;
    };
    ASSERT_TRUE(until([&] { return block::ShownState(dev(kBod).Units[1]) == EventCode::NoLink; }));

    option(kBod, "silent on");
    ASSERT_TRUE(until([&] { return dev(kBod).State[0] == EventCode::NoLink; }));
    std::size_t from = events.events.size() - 1;
    EXPECT_EQ(events.codes().back(), EventCode::NoLink);
    tick();
    EXPECT_EQ(block::ShownState(dev(kBod).Units[0]), EventCode::NoLink);
    EXPECT_EQ(image->SectionStates[kLine][2], EventCode::NoLink);

    option(kBod, "silent off");
    ASSERT_TRUE(until([&] { return dev(kBod).State[0] == EventCode::Norm; }));
    for (int i = 0; i < 6; ++i)
        tick();
    EXPECT_EQ(unitEvents(from, dev(kBod).NodeIndex[0]), (std::vector<int>{EventCode::NoLink, EventCode::Norm}));
    for (int u : {0, 100})
        EXPECT_EQ(unitEvents(from, dev(kBod).Units[static_cast<std::size_t>(u)].NodeIndex),
                  std::vector<int>{EventCode::Norm})
            << u;
    // Unit 1 still reports its link broken (the latch was read back): recorded once more.
    EXPECT_EQ(unitEvents(from, dev(kBod).Units[1].NodeIndex), std::vector<int>{EventCode::NoLink});
}

TEST_F(BlocksPty, SetUpFrameAtStartIsTaken) {
    processingUnit(ObjectType::BodOmbra, "ombra");
    sim->start();
    start();
    std::array<uint8_t, 26> map{};
    map[0] = 0x03;
    EXPECT_TRUE(kavox::startup::SetUpProcessingUnit((*ports)[kLine], kBod, 1, map, 1, 1));
    int frames = 0;
    line->editDevice(kBod, [&](DeviceScript& s) { frames = s.procUnit->setupFrames; });
    EXPECT_EQ(frames, 1);
    option(kBod, "silent on");
    EXPECT_FALSE(kavox::startup::SetUpProcessingUnit((*ports)[kLine], kBod, 1, map, 1, 1));
}
