// The console's commands reaching the devices over a real port: the simulator's models on a
// pseudo-terminal answer the line poll, which sends what the commands left pending. A sensor
// switched off and on, a sensor's remote test with its result, a Pemo-IP barrier opened, and the
// direct remote test of a processing unit (acknowledged, then refused by a silent unit).
#include "pollpty.h"

#include "server/console/commands.h"
#include "tests/support/testfakes.h"

using namespace kavox::polltest;
using kavox::EventCode;
using kavox::ObjectType;
using kavox::devsim::kavo::DeviceScript;

namespace {

// The address of the Pemo-IP block, used both as its index in dev() and to pick its model on the
// simulated line.
constexpr int kPemo = 101;
constexpr int kBod = 7;

// Stands between the commands and the port. A processing unit's remote test runs its whole
// exchange on this port inside the command call, so its result can be checked without a tick. The
// key question is answered yes, so it stops no command.
class PortHost : public kavox::console::CommandHost {
public:
    explicit PortHost(kavox::serial::CSerial& port) : port_(port) {}
    bool askAdminKey(bool) override { return true; }
    void startGauge(int maximum, const char*) override { gaugeMax = maximum; }
    bool processingUnitDk(int, int address, int kind) override {
        return kavox::console::ExchangeProcessingUnitDk(port_, address, kind);
    }
    // Stays -1 until a command starts the gauge, which tells "never started" from a maximum of 0.
    int gaugeMax = -1;

private:
    kavox::serial::CSerial& port_;
};

struct ConsolePty : PollPty {
    void SetUp() override {
        PollPty::SetUp();
        kavox::SetPrompt(&prompt);
    }
    // The prompt is a member of the fixture, so the global pointer to it is cleared before the
    // fixture goes away.
    void TearDown() override {
        kavox::SetPrompt(nullptr);
        PollPty::TearDown();
    }
    // Call it after start(), as the tests do, since it dereferences ports. The host is kept in the
    // fixture to outlive the returned object; a second call would destroy the host handed to the
    // first.
    kavox::console::ConsoleCommands commands() {
        // The commands read settings of their own, so the line's port and quota are repeated here
        // to match the poll's.
        commandSettings.KavoPortNum[kLine] = kPtyPort;
        commandSettings.KavoLineQuota[kLine] = settings.KavoLineQuota[kLine];
        commandSettings.OperatorFn = "Иванов";
        host = std::make_unique<PortHost>((*ports)[kLine]);
        return kavox::console::ConsoleCommands(tables, events, *host, env, commandSettings);
    }
    const kavox::tables::SCfgObj& object(int node) { return tree.nodes[static_cast<std::size_t>(node)].obj; }

    kavox::ScriptedPrompt prompt;
    kavox::console::ConsoleEnv env;
    kavox::console::CommandSettings commandSettings;
    std::unique_ptr<PortHost> host;
};

}  // namespace

TEST_F(ConsolePty, SensorSwitchedOffAndOnReachesTheSensor) {
    sensor(5, "mirta", 0, ObjectType::KavoMirta);
    const int node = dev(5).NodeIndex[0];
    sim->start();
    start();
    ASSERT_GT(ticksUntil(5, EventCode::Norm), 0);
    auto c = commands();

    // Only switching off is given an answer; the pending() check at the end shows that it was
    // used.
    prompt.expect("Вы действительно ходите отключить устройство?", kavox::PromptButton::Yes);
    std::size_t from = events.events.size();
    line->clearRequests();
    // The same call switches both ways: off from the norm here, on again below. It only leaves the
    // command pending; the ticks that follow carry it to the sensor.
    c.OnOff(object(node), kavox::GetClock().now());
    ASSERT_GT(ticksUntil(5, EventCode::Off), 0);
    EXPECT_EQ(codesSince(from), (std::vector<int>{EventCode::OffSent, EventCode::Off}));
    EXPECT_GE(count(heardCommands(5), 0x25), 1);
    // Starts as the opposite of the expected value, so the check fails if the callback never
    // writes it.
    bool on = true;
    line->editDevice(5, [&](DeviceScript& s) { on = s.sensor->switchedOn; });
    EXPECT_FALSE(on);
    EXPECT_EQ(dev(5).Command, kavox::poll::command::kNone) << "the acknowledgement ends the command";

    from = events.events.size();
    c.OnOff(object(node), kavox::GetClock().now());
    ASSERT_GT(ticksUntil(5, EventCode::Norm), 0);
    EXPECT_EQ(codesSince(from).front(), EventCode::OnSent);
    EXPECT_GE(count(heardCommands(5), 0x26), 1);
    line->editDevice(5, [&](DeviceScript& s) { on = s.sensor->switchedOn; });
    EXPECT_TRUE(on);
    EXPECT_EQ(prompt.pending(), 0u);
}

TEST_F(ConsolePty, RemoteTestOfASensorFromAClientEndsWithItsResult) {
    sensor(5, "mirta", 0, ObjectType::KavoMirta);
    dev(5).DkAllowed[0] = true;
    const int node = dev(5).NodeIndex[0];
    sim->start();
    start();
    ASSERT_GT(ticksUntil(5, EventCode::Norm), 0);
    auto c = commands();
    const std::size_t from = events.events.size();
    line->clearRequests();
    c.DkSelected(object(node), true);
    // Recorded by the command itself, before any tick. A test asked for with false, as in the
    // processing unit's case, records RemoteTestSent instead.
    EXPECT_EQ(codesSince(from), std::vector<int>{1133});
    // The test frame goes out at the sensor's next turn; its acknowledgement starts the wait for
    // the result, which the sensor then reports.
    ASSERT_TRUE(until([&] { return count(codesSince(from), EventCode::RemoteTestDone) > 0; }))
        << ::testing::PrintToString(codesSince(from));
    EXPECT_EQ(count(heardCommands(5), 0x21), 1);
    EXPECT_EQ(count(codesSince(from), EventCode::CommandFailed), 0);
}

TEST_F(ConsolePty, PemoBarrierOpenedFromTheConsole) {
    const int input = barrierBlock(kPemo).input;
    model(kPemo, {"kind pemo", "barrier 1", "output 1 on"});  // closed while its output is on
    sim->start();
    start();
    ASSERT_TRUE(until([&] { return dev(kPemo).State[0] == EventCode::Norm; }));
    tick();

    // A copy, so the changes below do not touch the object in the tree.
    kavox::tables::SCfgObj barrier = object(input);
    barrier.Num2 = 1;
    barrier.Tordal = true;
    auto c = commands();
    const std::size_t from = events.events.size();
    line->clearRequests();
    c.OnOff(barrier, kavox::GetClock().now());
    EXPECT_EQ(codesSince(from), std::vector<int>{EventCode::OpenSent});
    EXPECT_EQ(host->gaugeMax, 6);
    ASSERT_TRUE(until([&] { return count(codesSince(from), EventCode::Open) > 0; }))
        << ::testing::PrintToString(codesSince(from));
    EXPECT_EQ(count(codesSince(from), EventCode::CommandFailed), 0);
    // The first output switch the block heard (to all, command 0x23) had output 1 off.
    bool switched = false;
    for (const auto& r : line->requests()) {
        // The empty check must come before back(), which is undefined on an empty container.
        if (r.addr != 255 || r.command != 0x23 || r.data.empty()) continue;
        // Bit 0 of the last data byte is output 1: 0x02 would pass, 0x03 would fail.
        EXPECT_EQ(r.data.back() & 1, 0) << "output 1 off opens the barrier";
        switched = true;
        break;
    }
    // Without this, a run in which no such frame was heard would pass unnoticed.
    EXPECT_TRUE(switched);
}

TEST_F(ConsolePty, ProcessingUnitRemoteTestIsExchangedAtOnce) {
    addProcessingUnit(kBod, ObjectType::BodBrisa, {0, 1, 26});
    model(kBod, {"kind brisam"});
    sim->start();
    start();
    ASSERT_TRUE(until([&] { return dev(kBod).State[0] == EventCode::Norm && dev(kBod).DevState == EventCode::Norm; }));
    const int node = dev(kBod).NodeIndex[0];
    auto c = commands();
    std::size_t from = events.events.size();
    line->clearRequests();
    c.DkSelected(object(node), false);
    EXPECT_EQ(codesSince(from).front(), EventCode::RemoteTestSent);
    EXPECT_EQ(count(heardCommands(kBod), 0x21), 1) << "acknowledged at the first try";
    EXPECT_TRUE(dev(kBod).DkRequested);
    EXPECT_EQ(dev(kBod).DkTries, 5);

    // A unit that stops answering: five tries, then event 13.
    option(kBod, "silent on");
    // Cleared by hand after the acknowledged test, so that the last check shows the failed
    // exchange did not set it again.
    dev(kBod).DkRequested = false;
    from = events.events.size();
    line->clearRequests();
    c.DkSelected(object(node), false);
    // All five tries go out within the one call, as no tick runs in between.
    EXPECT_EQ(count(heardCommands(kBod), 0x21), 5);
    EXPECT_EQ(codesSince(from), (std::vector<int>{EventCode::RemoteTestSent, EventCode::CommandFailed}));
    EXPECT_FALSE(dev(kBod).DkRequested);
}
