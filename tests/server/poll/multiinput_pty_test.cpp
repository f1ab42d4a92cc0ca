// Concentrators, Hodan units and Brisa/Tavel units polled over a real port: the devices are the
// simulator's unit models (they answer from their own state and carry out the commands), steered
// per input as the control socket steers them. The main path of each kind.
#include "pollpty.h"

using namespace kavox::polltest;
using kavox::EventCode;
using kavox::ObjectType;
using kavox::devsim::kavo::DeviceScript;

namespace {

struct UnitsPty : PollPty {
    // Ticks until pred holds (at most kMaxTicks); false when it never did.
    template <class Pred>
    bool ticksUntilTrue(Pred pred) {
        for (int n = 0; n < kMaxTicks; ++n) {
            tick();
            if (pred()) return true;
        }
        return false;
    }
    kavox::devsim::kavo::Unit model(int addr) {
        kavox::devsim::kavo::Unit u;
        line->editDevice(static_cast<uint8_t>(addr), [&](DeviceScript& s) { u = *s.unit; });
        return u;
    }
    bool recorded(int code, int num2) const {
        for (const auto& e : events.events)
            if (e.args.code == code && e.args.num2 == num2) return true;
        return false;
    }
};

}  // namespace

TEST_F(UnitsPty, ConcentratorSwitchesItsStrayInputsOffAndReportsItsAlarms) {
    unitModel(4, "concentrator", 1, ObjectType::ConcentratorInput, {1, 2});
    sim->start();
    start();
    ASSERT_GT(ticksUntil(4, EventCode::Norm, 1), 0);
    // Inputs 3 and 4 are on at the unit without objects: a mask of inputs 1 and 2 switches them off.
    ASSERT_TRUE(ticksUntilTrue([&] { return model(4).switchedOn == 0x03; }));
    bool maskHeard = false;
    for (const auto& r : line->requests())
        maskHeard = maskHeard || (r.addr == 4 && r.command == 0x20 && r.data == std::vector<uint8_t>{0x30});
    EXPECT_TRUE(maskHeard);
    EXPECT_EQ(dev(4).State[0], EventCode::Norm);

    option(4, "alarm 2");
    ASSERT_GT(ticksUntil(4, EventCode::AlarmTriggered, 1), 0);
    EXPECT_TRUE(recorded(EventCode::AlarmTriggered, 2));
    EXPECT_EQ(dev(4).State[0], EventCode::Norm);
    EXPECT_EQ(imageState(4), EventCode::Norm);
    EXPECT_EQ(image->LineStates[kLine][3][1], EventCode::AlarmTriggered);
    option(4, "alarm off");
    ASSERT_GT(ticksUntil(4, EventCode::Norm, 1), 0);
}

// The unit answers the mask with its state reply: an alarm of input 1 is still reported, and the
// mask is given up after its repeats with event 13.
TEST_F(UnitsPty, ConcentratorThatNeverTakesTheZoneMask) {
    unitModel(4, "concentrator", 1, ObjectType::ConcentratorInput, {1, 2});
    option(4, "mask state");
    option(4, "alarm 1");
    sim->start();
    start();
    ASSERT_GT(ticksUntil(4, EventCode::AlarmTriggered, 0), 0);
    EXPECT_TRUE(recorded(EventCode::AlarmTriggered, 1));
    ASSERT_TRUE(ticksUntilTrue([&] { return recorded(EventCode::CommandFailed, 1); }));
    EXPECT_TRUE(recorded(EventCode::CommandFailed, 2));
    EXPECT_GE(count(heardCommands(4), 0x20), 4);
    EXPECT_EQ(model(4).switchedOn, 0x0F);
    EXPECT_EQ(dev(4).State[0], EventCode::AlarmTriggered);
}

TEST_F(UnitsPty, HodanModeAlarmAndRemoteTest) {
    unitModel(6, "hodan", 6, ObjectType::HodanUnit, {1, 2});
    sim->start();
    start();
    ASSERT_GT(ticksUntil(6, EventCode::Norm, 1), 0);
    option(6, "mode on");
    ASSERT_TRUE(ticksUntilTrue([&] { return recorded(EventCode::DirectionOn, 2); }));
    EXPECT_TRUE(recorded(EventCode::DirectionOn, 1));

    // An alarm of input 2, read back at once with 0x24.
    option(6, "alarm 2");
    ASSERT_GT(ticksUntil(6, EventCode::AlarmTriggered, 1), 0);
    EXPECT_GE(count(heardCommands(6), 0x24), 1);
    option(6, "alarm off");
    ASSERT_GT(ticksUntil(6, EventCode::Norm, 1), 0);
    EXPECT_EQ(model(6).latchedAlarm, 0);

    // The operator's remote test: input 1 answers, input 2 does not.
    option(6, "dk pass 1");
    option(6, "dk polls 4");
    events.events.clear();
    dev(6).Command = kavox::poll::command::kRemoteTest;
    ASSERT_TRUE(ticksUntilTrue([&] { return recorded(EventCode::RemoteTestFailed, 2); }));
    EXPECT_TRUE(recorded(EventCode::RemoteTestDone, 1));
    EXPECT_FALSE(recorded(EventCode::RemoteTestFailed, 1));
    EXPECT_FALSE(dev(6).DkRequested);
}

// Element 1 alarms with its direction; element 2 alarms alone within the window: 1 was first.
TEST_F(UnitsPty, BrisaDirectionAndTheExtendedPollOfTheDiagnosticsView) {
    unitModel(7, "brisa", 7, ObjectType::BrisaTavel, {1, 2, 3, 4});
    dev(7).SectionMarkOn[0] = true;
    sim->start();
    start();
    ASSERT_GT(ticksUntil(7, EventCode::Norm, 3), 0);
    option(7, "direction 1");
    option(7, "alarm 1");
    ASSERT_GT(ticksUntil(7, EventCode::AlarmTriggered, 0), 0);
    EXPECT_GT(dev(7).SectionCount[0], 0);  // the window runs
    option(7, "direction off");
    option(7, "alarm off");
    ASSERT_GT(ticksUntil(7, EventCode::Norm, 0), 0);  // the latch read back with 0x24
    EXPECT_GE(count(heardCommands(7), 0x24), 1);
    option(7, "alarm 2");
    ASSERT_GT(ticksUntil(7, EventCode::AlarmFirst, 0), 0);
    EXPECT_TRUE(recorded(EventCode::AlarmFirst, 1));
    EXPECT_EQ(dev(7).SectionCount[0], 0);
    option(7, "alarm off");

    // The view shows the unit: it is polled with 0x2A and its long reply goes to the view.
    tables.BodDiagSnapshot->Address = 7;
    tables.BodDiagSnapshot->Line = kLine + 1;
    diag.grid = true;
    diag.firstShow = 1;
    line->clearRequests();
    ASSERT_TRUE(ticksUntilTrue([&] { return !diag.cableCalls.empty(); }));
    EXPECT_EQ(diag.cableCalls.back()[0], 0x32);
    EXPECT_EQ(diag.cableCalls.back()[1], 28);
    EXPECT_GE(count(heardCommands(7), 0x2A), 1);
    EXPECT_EQ(dev(7).DiagValue, 110);
}
