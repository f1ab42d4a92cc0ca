// The main-thread step of a UDP line against a record set and a recording window: pictures,
// events, sound, reactions, the remote test, commands never acknowledged, the Tordal pair and
// the diagnostics panel.
#include "server/udp/syncstates.h"
#include "server/udp/udpframes.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kavox::udp;
using kavox::tables::TKavo2SysCh;

// Times are doubles counted in days, so one second is 1/86400.
constexpr double kSecond = 1.0 / 86400.0;
constexpr int kLine = 2;

// Holds just the parts of an event that differ between tests; line and device are checked on
// arrival. The defaulted comparison lets whole vectors be compared, order included.
struct Event {
    int code, type, unit;
    bool operator==(const Event&) const = default;
};

// Keeps what SyncStates asks of its host and checks the arguments that are fixed for this fixture.
// The vectors keep calls in order, while icons keeps the last picture set for a node.
class RecordingHost : public UdpStatesHost {
public:
    std::vector<Event> events;
    std::map<int, int> icons;
    std::vector<int> sounds;
    std::vector<int> reactions;
    std::optional<Selection> selected;
    bool diagShown = false;
    int diagShows = 0;
    bool gaugeShown = false;
    std::string gaugeCaption;
    int gaugeValue = -1;

    void recordUdpEvent(const kavox::journal::EventArgs& a, int line) override {
        EXPECT_EQ(line, kLine);
        EXPECT_EQ(a.num3, kLine);
        EXPECT_EQ(a.num1, kPemoDevice);
        events.push_back({a.code, a.devType, a.num2});
    }
    void setIcon(int node, int icon) override { icons[node] = icon; }
    void setSoundLevel(int level) override { sounds.push_back(level); }
    void alarmReactions(int line, int device, int input) override {
        EXPECT_EQ(line, kLine);
        EXPECT_EQ(device, kPemoDevice);
        reactions.push_back(input);
    }
    std::vector<int> outputNodes(const std::string& host, int output) override {
        EXPECT_EQ(host, "127.0.0.21");
        // One output maps to two nodes, so output 0 must show its picture on both 200 and 300.
        return {200 + output, 300 + output};
    }
    std::optional<Selection> selection() override { return selected; }
    std::string lineAddress(int) override { return "127.0.0.21"; }
    int gaugeMaximum() override { return 1000; }
    void showGauge(const std::string& caption, int progress) override {
        gaugeShown = true;
        gaugeCaption = caption;
        gaugeValue = progress;
    }
    void setGaugeProgress(int progress) override { gaugeValue = progress; }
    void hideGauge() override { gaugeShown = false; }
    bool diagnosticsShown() override { return diagShown; }
    void hideDiagnostics() override { diagShown = false; }
    void showKavo2Diag(int kind, int line, int device) override {
        EXPECT_EQ(kind, 1);
        EXPECT_EQ(line, kLine);
        EXPECT_EQ(device, kPemoDevice);
        ++diagShows;
    }
    // Pictures, selection and gauge are left as they are, so a test can still read an icon set
    // before the last clear.
    void clear() {
        events.clear();
        sounds.clear();
        reactions.clear();
    }
};

// Input i has node 10 + i, output j node 20 + j.
class UdpSyncStates : public ::testing::Test {
protected:
    UdpSyncStates() {
        rec->Host = "127.0.0.21";
        rec->Port = 950;
        block().Present = true;
        block().Kind = kKindPemo;
        block().Inputs.resize(8);
        block().Outputs.resize(8);
        for (int i = 0; i < 8; ++i) {
            block().Inputs[i].Present = true;
            block().Inputs[i].NodeIndex = 10 + i;
        }
        // Eight outputs are allocated but four are present, so a lost block yields 8 + 4 = 12
        // events.
        for (int j = 0; j < 4; ++j) {
            block().Outputs[j].Present = true;
            block().Outputs[j].NodeIndex = 20 + j;
        }
    }
    kavox::tables::TKavo2Dev& block() { return rec->Dev[kPemoDevice]; }
    // The thread decoded a status: inputs in alarm now, outputs, latched, switched on.
    void status(uint8_t now, uint8_t outputs, uint8_t latched, uint8_t on = 0xFF) {
        // Bit i of a mask belongs to input i: 0x24 means inputs 2 and 5. Just the current values
        // are written here; what the previous step remembered stays, which is how the next step
        // can see a change.
        for (int i = 0; i < 8; ++i) {
            Cur(block().Inputs[i], kState) = (now >> i) & 1;
            Cur(block().Inputs[i], kWas) = (latched >> i) & 1;
            Cur(block().Inputs[i], kEnabled) = (on >> i) & 1;
        }
        for (int j = 0; j < 4; ++j) Cur(block().Outputs[j], kOutState) = (outputs >> j) & 1;
    }
    // The argument is an offset from t0, not an increment, so step(12) after step(5) runs at
    // second 12. No real clock is involved.
    void step(double atSeconds = 0) { SyncStates(*rec, kLine, kPemoDevice, t0 + atSeconds * kSecond, host); }

    std::unique_ptr<TKavo2SysCh> rec = std::make_unique<TKavo2SysCh>();
    RecordingHost host;
    const double t0 = 46000.5;
};

TEST_F(UdpSyncStates, ALatchedAlarmIsRecordedOnceWithItsReactionsAndThenTheLatchIsReset) {
    // An uncontrolled input still changes its picture (12 at rest, 14 in alarm, against 7 and 9)
    // but causes no event, sound or reaction.
    block().Inputs[5].Controlled = false;
    status(0x00, 0x00, 0x00);
    step();
    EXPECT_EQ(host.icons[10], 7);
    EXPECT_EQ(host.icons[15], 12);
    EXPECT_EQ(host.icons[200], 24);
    EXPECT_EQ(host.icons[303], 24);
    host.clear();

    status(0x24, 0x00, 0x24);  // inputs 2 (controlled) and 5 (uncontrolled) in alarm
    step(1);
    EXPECT_EQ(host.events, (std::vector<Event>{{20, 11, 2}}));
    EXPECT_EQ(host.icons[12], 9);
    EXPECT_EQ(host.icons[15], 14);
    EXPECT_EQ(host.sounds, (std::vector<int>{1}));
    EXPECT_EQ(host.reactions, (std::vector<int>{2}));
    // The latch reset is not requested in the step that records the alarm. It follows one step
    // later as command 2, and the latch still being set then must not give a second event.
    EXPECT_EQ(block().Command, 0);
    host.clear();

    step(2);  // still latched at the next step
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(host.reactions.empty());
    EXPECT_EQ(block().Command, 2);
    EXPECT_EQ(block().CommandRepeat, 0);
}

TEST_F(UdpSyncStates, ALostBlockIsReportedOnceAndItsStatesAgainWhenItAnswers) {
    // 0xFE switches input 0 off, and output 0 starts on, so the return below has different states
    // to report.
    status(0x00, 0x01, 0x00, 0xFE);
    step();
    host.clear();
    block().NoAnswer = true;
    step(21);
    std::vector<Event> lost;
    for (int i = 1; i < 8; ++i) lost.push_back({10, 11, i});  // input 0 is switched off: also lost
    // Events come in unit order, inputs before outputs, so input 0 goes to the front.
    lost.insert(lost.begin(), {10, 11, 0});
    for (int j = 0; j < 4; ++j) lost.push_back({10, 12, j});
    EXPECT_EQ(host.events, lost);
    EXPECT_EQ(host.icons[13], 8);
    EXPECT_EQ(host.icons[202], 8);
    EXPECT_EQ(host.sounds, std::vector<int>(12, 3));
    host.clear();
    step(22);
    EXPECT_TRUE(host.events.empty());

    block().NoAnswer = false;
    // Input 3 is no longer in alarm but its latch is set, so an alarm that came and went during
    // the silence still gives code 20. The other units report their present state again even where
    // it equals the one before the loss.
    status(0x00, 0x01, 0x08, 0xFE);  // input 3 latched meanwhile, input 0 switched off, output 0 on
    step(23);
    const std::vector<Event> back = {{100, 11, 0}, {1, 11, 1}, {1, 11, 2}, {20, 11, 3}, {1, 11, 4}, {1, 11, 5},
                                     {1, 11, 6},   {1, 11, 7}, {101, 12, 0}, {100, 12, 1}, {100, 12, 2},
                                     {100, 12, 3}};
    EXPECT_EQ(host.events, back);
    EXPECT_EQ(host.icons[10], 11);
    EXPECT_EQ(host.icons[200], 23);
    EXPECT_EQ(host.icons[300], 23);
}

TEST_F(UdpSyncStates, AnInputSwitchedOffIsReportedOnceAndItsAlarmsIgnored) {
    status(0x00, 0x00, 0x00, 0xF7);
    step();
    // Counting one event leaves room for whatever else the first step reports about the other
    // units.
    EXPECT_EQ(std::count(host.events.begin(), host.events.end(), Event{100, 11, 3}), 1);
    EXPECT_EQ(host.icons[13], 11);
    host.clear();
    status(0x08, 0x00, 0x08, 0xF7);
    step(1);
    EXPECT_TRUE(host.events.empty());
    // The latch of a switched-off input does not lead to a reset command either.
    EXPECT_EQ(block().Command, 0);
}

TEST_F(UdpSyncStates, RemoteTestPassesTheInputsThatAnsweredAndFailsTheOthersAfterTenSeconds) {
    // Inputs 0 to 2 are switched on; the others take no part in the test and neither pass nor
    // fail.
    status(0x00, 0x00, 0x00, 0x07);
    step();
    host.clear();
    host.selected = UdpStatesHost::Selection{10, 11, "127.0.0.21", 950};
    // Ten seconds from here end at second 11, so step(5) is still silent and step(12) fails the
    // input that has not answered.
    block().CommandTime = t0 + 1 * kSecond;  // the thread sent command 3
    for (auto& u : block().Inputs) Cur(u, kDkDone) = 0;
    block().Flag2 = true;
    // While the remote test runs, a latched input counts as an answer: inputs 0 and 1 give code 3
    // instead of alarm code 20.
    status(0x00, 0x00, 0x03, 0x07);
    step(2);
    EXPECT_EQ(host.events, (std::vector<Event>{{3, 11, 0}, {3, 11, 1}}));
    EXPECT_TRUE(host.gaugeShown);
    EXPECT_EQ(host.gaugeCaption, "Выполнение команды ДК");
    // Nine of the ten seconds remain at second 2: 1000 - 9 / 86400 * 100000 is about 989.58, cut
    // to 989.
    EXPECT_EQ(host.gaugeValue, static_cast<int>(1000 - 9 * kSecond * 100000));
    host.clear();
    step(5);
    EXPECT_TRUE(host.events.empty());
    step(12);
    EXPECT_EQ(host.events, (std::vector<Event>{{11, 11, 2}}));
    EXPECT_EQ(host.icons[12], 10);
    EXPECT_EQ(host.icons[10], 6);
    EXPECT_EQ(host.sounds, (std::vector<int>{3}));
    // The end of the test also asks for a latch reset, since the answers of inputs 0 and 1 are
    // still latched.
    EXPECT_EQ(block().Command, 2);
    EXPECT_FALSE(host.gaugeShown);
}

TEST_F(UdpSyncStates, ACommandNeverAcknowledgedIsReportedForTheInputsThatAskedOnly) {
    status(0x00, 0x00, 0x00);
    step();
    host.clear();
    block().Command = 4;
    // With the repeat count at 5 the step gives the command up. For command 4, which concerns
    // outputs, it is dropped without an event.
    block().CommandRepeat = 5;
    block().Outputs[1].Wanted = 2;
    step(1);
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(block().Command, 0);
    EXPECT_EQ(block().CommandRepeat, 0);

    block().Command = 1;
    block().CommandRepeat = 5;
    block().Inputs[4].Wanted = 1;
    // Both inputs asked for a change, but input 6 is uncontrolled: it gets picture 32 and no
    // event, while input 4 gets picture 10 and code 13.
    block().Inputs[6].Wanted = 2;
    block().Inputs[6].Controlled = false;
    step(2);
    EXPECT_EQ(host.events, (std::vector<Event>{{13, 11, 4}}));
    EXPECT_EQ(host.icons[14], 10);
    EXPECT_EQ(host.icons[16], 32);
    EXPECT_EQ(block().Inputs[4].Wanted, 0);
    EXPECT_EQ(block().Command, 0);
    host.clear();
    step(3);  // the previous values were forgotten: the state is reported again
    EXPECT_EQ(host.events, (std::vector<Event>{{1, 11, 4}}));
}

TEST_F(UdpSyncStates, TordalPairReportsItsPositionsAndADeviceThatDoesNotMove) {
    // The flag ties input 0 to output 0. Input 0 with output on is one position (code 110, picture
    // 37); input 1 with output off is the other (code 111, picture 38).
    block().Inputs[0].Tordal = true;
    status(0x00, 0x01, 0x00);
    step();
    EXPECT_EQ(host.icons[10], 37);
    EXPECT_EQ(std::count(host.events.begin(), host.events.end(), Event{110, 11, 0}), 1);
    EXPECT_EQ(std::count(host.events.begin(), host.events.end(), Event{101, 12, 0}), 0);  // taken over by the pair
    host.clear();

    // The console switched the output off (phase 1); the device moves within the 60 s.
    block().Inputs[0].Time = t0 + 61 * kSecond;
    // Time is the deadline, 60 seconds after second 1. Until then input and output may disagree
    // without an event, and the new position is reported once the input follows.
    Cur(block().Inputs[0], kTordalWait) = 1;
    status(0x00, 0x00, 0x00);
    step(2);
    EXPECT_TRUE(host.events.empty());
    status(0x01, 0x00, 0x00);
    step(3);
    EXPECT_EQ(host.events, (std::vector<Event>{{111, 11, 0}}));
    EXPECT_EQ(host.icons[10], 38);
    host.clear();

    // Again, but the device does not move.
    block().Inputs[0].Time = t0 + 70 * kSecond;
    Cur(block().Inputs[0], kTordalWait) = 1;
    // The output is on again while the input keeps its old value. Second 10 is before the deadline
    // of 70 and stays silent; second 71 is past it, so the failure is reported as code 13 followed
    // by 113.
    status(0x01, 0x01, 0x00);
    step(10);
    EXPECT_TRUE(host.events.empty());
    step(71);
    EXPECT_EQ(host.events, (std::vector<Event>{{13, 11, 0}, {113, 11, 0}}));
    host.clear();

    // Phase 2: switched back after the deadline.
    block().Inputs[0].Time = t0 + 80 * kSecond;
    Cur(block().Inputs[0], kTordalWait) = 2;
    // Past the deadline, phase 2 asks for output 0 through command 4 and goes back to phase 1. The
    // new deadline counts from the time of this step, second 81, not from the old deadline of 80.
    step(81);
    EXPECT_EQ(block().Command, 4);
    EXPECT_EQ(block().Outputs[0].Wanted, 1);
    EXPECT_EQ(Cur(block().Inputs[0], kTordalWait), 1);
    EXPECT_DOUBLE_EQ(block().Inputs[0].Time, t0 + 81 * kSecond + kTordalDays);
}

TEST_F(UdpSyncStates, TheDiagnosticsPanelAlternatesStatusAndReadUntilAnotherObjectIsSelected) {
    status(0x00, 0x00, 0x00);
    host.diagShown = true;
    // The selection names the node of input 0 with the same host and port as the record, so the
    // panel belongs to this block.
    host.selected = UdpStatesHost::Selection{10, 11, "127.0.0.21", 950};
    step();
    EXPECT_EQ(block().Command, 5);
    EXPECT_EQ(host.diagShows, 1);
    step(1);  // the wrap step before the read was sent
    EXPECT_EQ(block().Command, 0);
    EXPECT_EQ(host.diagShows, 2);
    step(2);
    EXPECT_EQ(block().Command, 5);
    // Another node is selected while a read is still pending: the step must both withdraw command
    // 5 and hide the panel, and the next step must not start the alternation again.
    host.selected = UdpStatesHost::Selection{40, 2, "", 0};
    step(3);
    EXPECT_EQ(block().Command, 0);
    EXPECT_FALSE(host.diagShown);
    step(4);
    EXPECT_EQ(block().Command, 0);
}

TEST_F(UdpSyncStates, DevicesOfOtherKindsAreLeftAlone) {
    auto& unit = rec->Dev[4];
    unit.Present = true;
    unit.Kind = kKindBrisa;
    unit.Inputs.resize(4);
    for (auto& u : unit.Inputs) {
        u.Present = true;
        u.NodeIndex = 50;
        Cur(u, kWas) = 1;
    }
    unit.NoAnswer = true;
    // Called directly because step() is bound to kPemoDevice. The latched inputs and the missing
    // answer would produce events on a block of the handled kind, so empty events and icons show
    // that the kind alone stops the step.
    SyncStates(*rec, kLine, 4, t0, host);
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(host.icons.empty());
}

}  // namespace
