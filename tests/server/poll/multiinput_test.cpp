// Concentrators, Hodan units and Brisa/Tavel units over a scripted line and a fake clock: their
// reply decoders from the byte examples of their wire descriptions, the pair-direction logic of
// the Brisa/Tavel unit, the zone mask of a concentrator, and the multi-input branch of the state
// engine. Replies are built from the wire description (polltestbed.h), never by the server's codec.
#include "polltestbed.h"

#include "common/eventcodes.h"
#include "common/objecttypes.h"

#include <algorithm>

using namespace kavox::polltest;
using kavox::EventCode;
using kavox::ObjectType;
namespace command = kavox::poll::command;
namespace picture = kavox::poll::picture;

namespace {

constexpr int kAddr = 3;

int count(const std::vector<int>& v, int x) { return static_cast<int>(std::count(v.begin(), v.end(), x)); }

Bytes State41(uint8_t b5, uint8_t b6, uint8_t b7) { return Reply(kAddr, 0x41, {b5, b6, b7}); }
Bytes Brisa33(uint8_t b5, uint8_t b6, uint8_t b7) { return Reply(kAddr, 0x33, {b5, b6, b7}); }
Bytes Brisa32(uint8_t b5, uint8_t b6, uint8_t b7) {
    std::vector<uint8_t> p{b5, b6, b7};
    p.resize(28, 0x11);
    return Reply(kAddr, 0x32, p);
}

struct Units : PollTestbed {
    // The unit at kAddr with the elements numbered in `elements` (from 1) configured, each with a
    // tree node of its own (Num2 = its number).
    void unit(int kind, int type, std::vector<int> elements) {
        const int first = addDevice(kAddr, kind, type);
        auto& d = dev(kAddr);
        d.ElemPresent[0] = false;
        d.NodeIndex[0] = 0;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const int e = elements[i];
            int idx = first;
            if (i > 0) {
                kavox::tables::SCfgObj o;
                o.Type = type;
                o.Num1 = kAddr;
                o.Num3 = kLine + 1;
                idx = addChild(0, o);
            }
            auto& o = tree.nodes[static_cast<std::size_t>(idx)].obj;
            o.Num2 = e;
            o.Name = "Вход " + std::to_string(e);
            d.ElemPresent[static_cast<std::size_t>(e - 1)] = true;
            d.NodeIndex[static_cast<std::size_t>(e - 1)] = idx;
        }
        if (kind == 7) devices.statePoll[kAddr] = 0x2E;
    }
    // A fresh line with the unit alone on it, its commands never acknowledged (so the reads are
    // its state replies), polled from the start.
    void freshUnit(int kind, int type, std::vector<int> elements) {
        reset();
        unit(kind, type, std::move(elements));
        devices.neverAck.insert(kAddr);
        start();
    }
    int node(int element) { return dev(kAddr).NodeIndex[static_cast<std::size_t>(element - 1)]; }
    std::vector<int> states(int n = 4) {
        std::vector<int> s;
        for (int i = 0; i < n; ++i)
            s.push_back(dev(kAddr).State[static_cast<std::size_t>(i)]);
        return s;
    }
    bool polled() const {
        for (const auto& r : devices.seen)
            if (r.addr == kAddr && (r.cmd == 0x22 || r.cmd == 0x2E || r.cmd == 0x2A)) return true;
        return false;
    }
    // Ticks until the unit has read reply r (the reply to a request is queued when the request is
    // written, so the first state poll after the change asks for r and the next tick reads it).
    // devices.seen then holds what went out since r was set.
    void feed(const Bytes& r) {
        devices.state[kAddr] = r;
        std::vector<Request> sent;
        for (int i = 0; i < 8; ++i) {
            devices.seen.clear();
            tick();
            sent.insert(sent.end(), devices.seen.begin(), devices.seen.end());
            if (polled()) break;
        }
        devices.seen.clear();
        tick();
        sent.insert(sent.end(), devices.seen.begin(), devices.seen.end());
        devices.seen = sent;
    }
    // The diagnostics view shows the unit.
    void showInView() {
        tables.BodDiagSnapshot->Address = kAddr;
        tables.BodDiagSnapshot->Line = kLine + 1;
        diag.grid = true;
        diag.firstShow = 1;
    }
    int sent24() const { return count(devices.commandsTo(kAddr), 0x24); }
    // Codes of the events of element e.
    std::vector<int> eventsOf(int e) const {
        std::vector<int> c;
        for (const auto& ev : events.events)
            if (ev.args.num2 == e) c.push_back(ev.args.code);
        return c;
    }
};

}  // namespace

// ---- concentrator -------------------------------------------------------------------------------

// One reply after a quiet one, for a concentrator with inputs 1 and 2 configured.
TEST_F(Units, ConcentratorReplies) {
    struct Case {
        const char* what;
        uint8_t b5, b6, b7;
        bool dkRunning;
        std::vector<int> states;  // inputs 1-4
        int command;
        int acksAtOnce;  // 0x24 written by the decoder
    };
    const Case cases[] = {
        {"alarm of input 2 before the common fault", 0x22, 0x30, 0x00, false, {21, 20, 0, 0}, command::kNone, 0},
        {"quiet", 0x00, 0x30, 0x00, false, {1, 1, 0, 0}, command::kNone, 0},
        {"common fault", 0x20, 0x30, 0x00, false, {21, 21, 0, 0}, command::kNone, 0},
        {"input 1 switched off", 0x01, 0x20, 0x00, false, {100, 1, 0, 0}, command::kNone, 0},
        {"report: alarm of the named input, configured or not", 0x00, 0x30, 0x36, false, {1, 20, 20, 0},
         command::kNone, 1},
        {"report: fault", 0x00, 0x30, 0xA0, false, {21, 21, 0, 0}, command::kNone, 1},
        {"report: answered, byte 5 not used", 0x03, 0x30, 0x73, true, {3, 3, 0, 0}, command::kNone, 0},
        {"remote-test bit outside a test", 0x00, 0x30, 0x40, false, {1, 1, 0, 0}, command::kNone, 1},
        // An unconfigured input that reports itself on is switched off; the rest is decoded.
        {"input 3 on without an object", 0x02, 0x70, 0x00, false, {1, 20, 0, 0}, command::kWrite, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshUnit(1, ObjectType::ConcentratorInput, {1, 2});
        feed(State41(0x00, 0x30, 0x00));
        ASSERT_EQ(states(), (std::vector<int>{1, 1, 0, 0}));
        if (c.dkRunning) {
            dev(kAddr).DkRequested = true;
            dev(kAddr).DkTries = 50;
        }
        feed(State41(c.b5, c.b6, c.b7));
        EXPECT_EQ(states(), c.states);
        EXPECT_EQ(dev(kAddr).Command == command::kWrite ? command::kWrite : command::kNone, c.command);
        EXPECT_EQ(sent24(), c.acksAtOnce);
        EXPECT_EQ(dev(kAddr).MissCount, 0);
    }
}

// The wanted-on mask keeps the configured inputs as they are and switches the stray one off.
TEST_F(Units, ConcentratorSwitchesAnUnconfiguredInputOffWithAMaskOfTheCurrentStates) {
    unit(1, ObjectType::ConcentratorInput, {1, 2, 4});
    start();
    feed(State41(0x00, 0x90, 0x00));  // inputs 1 and 4 on, 2 off
    EXPECT_EQ(states(), (std::vector<int>{1, 100, 0, 1}));
    feed(State41(0x00, 0xD0, 0x00));  // input 3 comes on without an object
    const auto& d = dev(kAddr);
    EXPECT_EQ(d.OutputOn[0], true);
    EXPECT_EQ(d.OutputOn[1], false);  // stays off
    EXPECT_EQ(d.OutputOn[2], false);  // switched off
    EXPECT_EQ(d.OutputOn[3], true);
    bool maskSent = false;
    for (const auto& r : devices.seen)
        if (r.cmd == 0x20) {
            EXPECT_EQ(r.data, (std::vector<uint8_t>{0x90}));
            maskSent = true;
        }
    EXPECT_TRUE(maskSent);
}

// The mask never taken: the concentrator answers it with its state replies. Its alarms are still
// decoded and recorded, and the mask goes out in four passes and is given up in the fifth.
TEST_F(Units, ConcentratorNeverTakingTheZoneMaskStillReportsAlarmsAndTheMaskIsGivenUp) {
    unit(1, ObjectType::ConcentratorInput, {1, 2});
    dev(kAddr).Controlled[1] = false;
    devices.stateForAck.insert(kAddr);
    start();
    feed(State41(0x00, 0x30, 0x00));
    events.events.clear();
    devices.state[kAddr] = State41(0x01, 0x70, 0x00);  // input 1 in alarm, input 3 on without an object
    devices.seen.clear();
    std::vector<int> commands;
    for (int i = 0; i < 8; ++i)
        tick();
    for (const auto& r : devices.seen)
        commands.push_back(r.cmd);
    EXPECT_EQ(dev(kAddr).State[0], EventCode::AlarmTriggered);
    EXPECT_EQ(eventsOf(1).front(), EventCode::AlarmTriggered);
    // Four masks, given up in the fifth pass: event 13 for the input under control, then the
    // state poll goes out again.
    const auto firstMask = std::find(commands.begin(), commands.end(), 0x20);
    ASSERT_NE(firstMask, commands.end());
    EXPECT_EQ(std::vector<int>(firstMask, firstMask + 5), (std::vector<int>{0x20, 0x20, 0x20, 0x20, 0x22}));
    EXPECT_EQ(eventsOf(1), (std::vector<int>{EventCode::AlarmTriggered, EventCode::CommandFailed}));
    EXPECT_TRUE(eventsOf(2).empty());
    EXPECT_FALSE(events.events.back().pushed);
}

TEST_F(Units, ConcentratorInputOffThenOn) {
    unit(1, ObjectType::ConcentratorInput, {1, 2});
    start();
    feed(State41(0x00, 0x30, 0x00));
    events.events.clear();
    feed(State41(0x00, 0x20, 0x00));
    feed(State41(0x00, 0x20, 0x00));
    EXPECT_EQ(dev(kAddr).State[0], EventCode::Off);
    EXPECT_EQ(eventsOf(1), (std::vector<int>{EventCode::Off}));
    EXPECT_EQ(console.pictures[node(1)], picture::kSwitchedOff);
    devices.state[kAddr] = State41(0x01, 0x30, 0x00);  // on again, in alarm
    std::vector<int> seenStates;
    for (int i = 0; i < 6; ++i) {
        tick();
        if (seenStates.empty() || seenStates.back() != dev(kAddr).State[0]) seenStates.push_back(dev(kAddr).State[0]);
    }
    EXPECT_EQ(seenStates, (std::vector<int>{EventCode::Off, EventCode::On, EventCode::AlarmTriggered}));
    EXPECT_EQ(eventsOf(1), (std::vector<int>{EventCode::Off, EventCode::On, EventCode::AlarmTriggered}));
}

// Four inputs answer the test; the unconfigured elements 5-12 keep it running until the countdown,
// which finds every input answered and only acknowledges.
TEST_F(Units, ConcentratorRemoteTestEndsThroughTheCountdown) {
    unit(1, ObjectType::ConcentratorInput, {1, 2, 3, 4});
    devices.neverAck.insert(kAddr);
    start();
    feed(State41(0x00, 0xF0, 0x00));
    auto& d = dev(kAddr);
    d.DkRequested = true;
    d.DkTries = 2;
    feed(State41(0x00, 0xF0, 0x7F));
    EXPECT_EQ(states(), (std::vector<int>{3, 3, 3, 3}));
    EXPECT_TRUE(d.DkRequested);
    EXPECT_EQ(sent24(), 0);
    feed(State41(0x00, 0xF0, 0x00));
    EXPECT_FALSE(d.DkRequested);
    EXPECT_EQ(states(), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(count(events.codes(), EventCode::RemoteTestFailed), 0);
    EXPECT_EQ(sent24(), 1);
    // A test nobody answers: the inputs that are on get 11 (the next reply shows them in norm).
    feed(State41(0x00, 0xB0, 0x00));  // input 3 off
    events.events.clear();
    d.DkRequested = true;
    d.DkTries = 0;
    feed(State41(0x00, 0xB0, 0x00));
    for (int e : {1, 2, 4})
        EXPECT_EQ(eventsOf(e), (std::vector<int>{EventCode::RemoteTestFailed, EventCode::Norm})) << e;
    EXPECT_TRUE(eventsOf(3).empty());
}

// ---- Hodan unit ---------------------------------------------------------------------------------

TEST_F(Units, HodanReplies) {
    struct Case {
        const char* what;
        uint8_t b5, b6, b7;
        std::vector<int> states;
        int command;
        int acksAtOnce;
    };
    const Case cases[] = {
        {"quiet", 0x00, 0x00, 0x00, {1, 1, 0, 0}, command::kNone, 0},
        {"common fault", 0x20, 0x00, 0x00, {21, 21, 0, 0}, command::kNone, 0},
        {"fault report", 0x00, 0x00, 0xA0, {21, 21, 0, 0}, command::kAlarmAck, 0},
        {"alarm report of inputs 2 and 3", 0x00, 0x00, 0x36, {1, 20, 20, 0}, command::kNone, 1},
        {"alarm-fault of input 2", 0x00, 0x20, 0x00, {1, 23, 0, 0}, command::kNone, 1},
        {"alarm-fault of input 3, not configured", 0x00, 0x40, 0x00, {1, 1, 0, 0}, command::kNone, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshUnit(6, ObjectType::HodanUnit, {1, 2});
        feed(State41(0x00, 0x00, 0x00));
        feed(State41(c.b5, c.b6, c.b7));
        EXPECT_EQ(states(), c.states);
        if (c.command == command::kAlarmAck) {
            EXPECT_GE(count(devices.commandsTo(kAddr), 0x24), 2);  // sent by the poll, with its tries
        } else {
            EXPECT_EQ(sent24(), c.acksAtOnce);
        }
    }
}

TEST_F(Units, HodanModeChangesAreRecordedAtOnceExceptTheFirst) {
    unit(6, ObjectType::HodanUnit, {1, 2, 3});
    dev(kAddr).Controlled[2] = false;
    start();
    feed(State41(0x80, 0x00, 0x00));  // first reply: mode on, learnt without events
    EXPECT_EQ(count(events.codes(), EventCode::DirectionOn), 0);
    events.events.clear();
    feed(State41(0x00, 0x00, 0x00));
    EXPECT_EQ(events.codes(), (std::vector<int>{EventCode::DirectionOff, EventCode::DirectionOff}));
    EXPECT_FALSE(events.events[0].pushed);
    EXPECT_EQ(eventsOf(3), std::vector<int>{});
    events.events.clear();
    feed(State41(0x80, 0x00, 0x00));
    EXPECT_EQ(events.codes(), (std::vector<int>{EventCode::DirectionOn, EventCode::DirectionOn}));
}

// A test the unit starts itself: inputs that answer get 3 at its end, every other element 11.
TEST_F(Units, HodanRemoteTestEndsWhenTheUnitClearsItsBit) {
    unit(6, ObjectType::HodanUnit, {1, 2, 3});
    devices.neverAck.insert(kAddr);
    start();
    feed(State41(0x00, 0x00, 0x00));
    feed(State41(0x80, 0x00, 0x40));  // test running; a mode change meanwhile records nothing
    EXPECT_TRUE(dev(kAddr).DkRequested);
    EXPECT_EQ(count(events.codes(), EventCode::DirectionOn), 0);
    feed(State41(0x80, 0x00, 0x75));  // inputs 1 and 3 answer
    EXPECT_EQ(states(), (std::vector<int>{1, 1, 1, 0}));
    feed(State41(0x80, 0x00, 0x00));
    EXPECT_FALSE(dev(kAddr).DkRequested);
    EXPECT_EQ(states(), (std::vector<int>{3, 11, 3, 11}));
    EXPECT_EQ(eventsOf(2).back(), EventCode::RemoteTestFailed);
    // A test the operator started ends at the first reply without the bit. (Element 0's 11 is
    // turned into a second test by the poll, which this unit never acknowledges.)
    feed(State41(0x80, 0x00, 0x00));
    ASSERT_EQ(states(3), (std::vector<int>{1, 1, 1}));
    events.events.clear();
    dev(kAddr).DkRequested = true;
    dev(kAddr).DkDone.fill(false);
    feed(State41(0x80, 0x00, 0x00));
    for (int e : {2, 3}) {
        ASSERT_FALSE(eventsOf(e).empty());
        EXPECT_EQ(eventsOf(e).front(), EventCode::RemoteTestFailed) << e;
    }
}

// ---- Brisa/Tavel unit ---------------------------------------------------------------------------

TEST_F(Units, BrisaReplies) {
    struct Case {
        const char* what;
        bool extended;
        uint8_t b5, b6, b7;
        std::vector<int> states;
        bool windowsKept;
        bool deviceAlarm;
    };
    const Case cases[] = {
        {"fault", false, 0x80, 0x00, 0x00, {21, 21, 21, 21}, false, false},
        {"supply fault: the device alarm bit", false, 0x40, 0x00, 0x00, {21, 21, 21, 21}, false, true},
        {"fault in the extended reply keeps the windows", true, 0x80, 0x00, 0x00, {21, 21, 21, 21}, true, false},
        {"remote-test report, elements 1 and 3 answer", false, 0x22, 0x20, 0x00, {3, 11, 3, 11}, false, false},
        {"element faults", false, 0x00, 0x0F, 0x00, {18, 18, 18, 18}, true, false},
        {"element fault under an alarm", false, 0x02, 0x01, 0x00, {20, 1, 1, 1}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        diag.grid = false;
        diag.firstShow = 0;
        freshUnit(7, ObjectType::BrisaTavel, {1, 2, 3, 4});
        feed(Brisa33(0x00, 0x00, 0x00));
        auto& d = dev(kAddr);
        d.DkRequested = true;
        d.DkTries = 50;
        d.SectionCount[3] = 100;  // a running window of element 4
        if (c.extended) showInView();
        devices.stateByPoll[{kAddr, 0x2E}] = Brisa33(c.b5, c.b6, c.b7);
        devices.stateByPoll[{kAddr, 0x2A}] = Brisa32(c.b5, c.b6, c.b7);
        feed(Brisa33(c.b5, c.b6, c.b7));
        EXPECT_EQ(states(), c.states);
        EXPECT_EQ(d.SectionCount[3] > 0, c.windowsKept);
        // Alarms, faults and reports leave command 0x24, which the poll sends with its tries.
        EXPECT_EQ(sent24() > 0, c.states[0] != 1 && c.states[0] != 18);
        // The device alarm bit shows every element as alarm.
        if (c.deviceAlarm) {
            EXPECT_EQ(console.pictures[node(2)], picture::kAlarm);
        }
        EXPECT_EQ(d.DkRequested, c.states[0] != 3);
    }
}

// The pairs 1/2 and 3/4 and their direction windows: replies in order, with direction detection on
// for the elements named, and the events recorded after the quiet start.
TEST_F(Units, BrisaPairDirections) {
    struct Step {
        uint8_t b5, b6, b7;
        int quietPollsAfter = 0;
    };
    struct Ev {
        int element, code;
        bool operator==(const Ev&) const = default;
    };
    struct Case {
        const char* what;
        std::vector<int> directionOn;  // elements 1-4
        std::vector<Step> replies;
        std::vector<int> states;
        std::vector<Ev> events;
    };
    const uint8_t e1 = 0x02, e2 = 0x08;  // byte 5
    const uint8_t e3 = 0x20, e4 = 0x80;  // byte 6
    const Case cases[] = {
        {"1 first with its direction, then 2 alone: 1 was first",
         {1}, {{e1, 0, 0x01}, {e2, 0, 0x00}}, {23, 1, 1, 1}, {{1, 20}, {1, 23}}},
        {"the same without direction detection: each alarms",
         {}, {{e1, 0, 0x01}, {e2, 0, 0x00}}, {20, 20, 1, 1}, {{1, 20}, {2, 20}}},
        {"2 first with its direction, then 1 alone: 2 was first",
         {2}, {{e2, 0, 0x02}, {e1, 0, 0x00}}, {1, 23, 1, 1}, {{2, 20}, {2, 23}}},
        {"both at once with the direction bit of 1: 1 was first",
         {1}, {{e1 | e2, 0, 0x01}}, {23, 1, 1, 1}, {{1, 23}}},
        {"both at once without a direction bit",
         {1, 2}, {{e1 | e2, 0, 0x00}}, {20, 20, 1, 1}, {{1, 20}, {2, 20}}},
        {"the direction bit of 1 with only 2 in alarm leaves the pair",
         {1}, {{e2, 0, 0x01}}, {1, 1, 1, 1}, {}},
        {"3 first with its direction, then 4 alone",
         {3}, {{0, e3, 0x04}, {0, e4, 0x00}}, {1, 1, 23, 1}, {{3, 20}, {3, 23}}},
        {"the window of 1 ran out before 2 alarmed",
         {1}, {{e1, 0, 0x01, 20}, {e2, 0, 0x00}}, {1, 20, 1, 1}, {{1, 20}, {1, 1}, {2, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        settings.BrisaDirectionInterval = 1;  // a window of 700 / 50 = 14 requests
        unit(7, ObjectType::BrisaTavel, {1, 2, 3, 4});
        for (int e : c.directionOn)
            dev(kAddr).SectionMarkOn[static_cast<std::size_t>(e - 1)] = true;
        start();
        feed(Brisa33(0, 0, 0));
        events.events.clear();
        for (const Step& s : c.replies) {
            feed(Brisa33(s.b5, s.b6, s.b7));
            if (s.quietPollsAfter > 0) {
                feed(Brisa33(0, 0, 0));
                for (int i = 0; i < s.quietPollsAfter; ++i)
                    tick();
            }
        }
        EXPECT_EQ(states(), c.states);
        std::vector<Ev> got;
        for (const auto& e : events.events)
            got.push_back({e.args.num2, e.args.code});
        EXPECT_EQ(got, c.events);
    }
}

TEST_F(Units, BrisaPollsExtendedWhileTheViewShowsIt) {
    unit(7, ObjectType::BrisaTavel, {1, 2});
    showInView();
    tree.selected = node(2);
    dev(kAddr).FilterOn[0] = 77;
    devices.stateByPoll[{kAddr, 0x2A}] = Brisa32(0, 0, 0);
    start();
    feed(Brisa33(0, 0, 0));  // the first reply switches the poll to 0x2A
    EXPECT_EQ(devices.seen.back().cmd, 0x2A);
    EXPECT_TRUE(diag.cableCalls.empty());  // a 0x33 reply is not shown
    tick();
    EXPECT_EQ(dev(kAddr).RequestCode, 0x2A);
    EXPECT_EQ(dev(kAddr).DiagValue, 110);
    EXPECT_EQ(tick(), 110);
    ASSERT_FALSE(diag.cableCalls.empty());
    EXPECT_EQ(diag.cableCalls.back(), (std::array<int, 4>{0x32, 28, 77, 2}));
    EXPECT_EQ(diag.counterCalls.back(), 2);
    EXPECT_EQ(states(2), (std::vector<int>{1, 1}));
    // The view moves away: back to 0x2E and the line interval.
    diag.firstShow = 0;
    tick();
    tick();
    EXPECT_EQ(dev(kAddr).RequestCode, 0x2E);
    EXPECT_EQ(dev(kAddr).DiagValue, 0);
    EXPECT_EQ(tick(), 50);
}

// A 0x33 reply with 28 payload bytes is decoded, then not taken as a valid answer.
TEST_F(Units, BrisaShortCodeWithTheLongLengthIsDecodedThenRejected) {
    unit(7, ObjectType::BrisaTavel, {1});
    start();
    feed(Brisa33(0, 0, 0));
    std::vector<uint8_t> p{0x02, 0x00, 0x00};
    p.resize(28, 0);
    feed(Reply(kAddr, 0x33, p));
    EXPECT_EQ(dev(kAddr).State[0], EventCode::AlarmTriggered);
    EXPECT_EQ(eventsOf(1).back(), EventCode::AlarmTriggered);
}

// ---- the multi-input branch of the state engine -------------------------------------------------

struct UnitEngine : Units {
    void SetUp() override {
        Units::SetUp();
        unit(1, ObjectType::ConcentratorInput, {1, 2});
        dev(kAddr).AlarmMsgOn[1] = true;
        dev(kAddr).State[0] = EventCode::Norm;
        start();
    }
    void pass(int state, bool alarmBit = false) {
        dev(kAddr).State[1] = state;
        const std::array<char, kavox::poll::kOutputFlags> flags{};
        poll->ProcessDeviceState(1, kAddr - 1, kLine, alarmBit ? 1 : 0, flags.data(), kavox::serial::TKavoReply{});
    }
};

TEST_F(UnitEngine, TransitionsOfAnElement) {
    struct Case {
        const char* what;
        bool controlled;
        bool dkAuto;
        int state;
        int picture;
        std::vector<int> events;
        int sound;
        bool dkAutoAfter;
    };
    const Case cases[] = {
        {"alarm", true, false, 20, picture::kAlarm, {20}, kavox::poll::kSoundAlarm, false},
        {"alarm out of control", false, false, 20, picture::kAlarmOff, {}, 0, false},
        {"fault of a sensitive element", true, false, 18, picture::kFault, {18}, kavox::poll::kSoundFault, false},
        {"periodic test passing", true, true, 1, picture::kNorm, {}, 0, true},
        {"periodic test failing", true, true, 11, picture::kFault, {11}, kavox::poll::kSoundFault, false},
        {"off", true, false, 100, picture::kSwitchedOff, {100}, 0, false},
        {"on", true, false, 101, picture::kNorm, {101}, 0, false},
        {"direction detection off", true, false, 7, picture::kOther, {7}, 0, false},
        {"command failed", true, false, 13, picture::kOther, {13}, kavox::poll::kSoundFault, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pass(EventCode::Norm);
        events.events.clear();
        alarmFlag = false;
        poll->SoundLevel = 0;
        dev(kAddr).Controlled[1] = c.controlled;
        dev(kAddr).DkAuto = c.dkAuto;
        pass(c.state);
        EXPECT_EQ(console.pictures[node(2)], c.picture);
        EXPECT_EQ(events.codes(), c.events);
        EXPECT_EQ(poll->SoundLevel, c.sound);
        EXPECT_EQ(alarmFlag, c.sound != 0);
        EXPECT_EQ(dev(kAddr).DkAuto, c.dkAutoAfter);
        EXPECT_EQ(image->LineStates[kLine][kAddr - 1][1], c.controlled ? c.state : 136);
        if (!c.events.empty()) {
            EXPECT_TRUE(events.events[0].pushed);
            EXPECT_EQ(events.events[0].args.num2, 2);
            EXPECT_EQ(events.events[0].args.popup, c.sound != 0);
        }
        events.events.clear();
        pass(c.state);  // no change: nothing recorded
        EXPECT_TRUE(events.events.empty());
        dev(kAddr).Controlled[1] = true;
        dev(kAddr).DkAuto = false;
    }
}

// The device alarm bit: the alarm picture while it is set; when it falls the state is shown and
// recorded again, once even when the state changes in the same pass.
TEST_F(UnitEngine, DeviceAlarmBit) {
    pass(EventCode::Norm);
    events.events.clear();
    pass(EventCode::AlarmTamper, true);
    EXPECT_EQ(events.codes(), std::vector<int>{EventCode::AlarmTamper});
    EXPECT_EQ(poll->SoundLevel, kavox::poll::kSoundAlarm);
    EXPECT_EQ(console.pictures[node(2)], picture::kAlarm);
    EXPECT_EQ(console.pictures[node(1)], picture::kAlarm);  // unchanged element, alarm picture too
    events.events.clear();
    pass(EventCode::Norm, false);
    EXPECT_EQ(eventsOf(2), std::vector<int>{EventCode::Norm});
    // Element 1 stayed in norm: the fall shows and records its norm again.
    EXPECT_EQ(eventsOf(1), std::vector<int>{EventCode::Norm});
    EXPECT_EQ(console.pictures[node(1)], picture::kNorm);
    events.events.clear();
    // Bit set then falling with the state unchanged: recorded again, without sound.
    pass(EventCode::AlarmTamper, false);
    poll->SoundLevel = 0;
    events.events.clear();
    pass(EventCode::AlarmTamper, true);
    EXPECT_TRUE(events.events.empty());
    pass(EventCode::AlarmTamper, false);
    EXPECT_EQ(eventsOf(2), std::vector<int>{EventCode::AlarmTamper});
    EXPECT_TRUE(events.events.back().args.popup);
    EXPECT_EQ(poll->SoundLevel, 0);
}

TEST_F(UnitEngine, AlarmsRunTheReactionsOfTheElementFaultsDoNot) {
    kavox::tables::SCfgObj cam;
    cam.Type = ObjectType::LomarQueueCamera;
    cam.Num1 = 2;
    cam.Num2 = 14;
    addChild(node(2), cam);
    pass(EventCode::Norm);
    pass(EventCode::RemoteTestFailed);
    EXPECT_EQ(lomarQueue[4], -1);
    pass(EventCode::AlarmFirst);
    EXPECT_EQ(lomarQueue[4], 14);
}
