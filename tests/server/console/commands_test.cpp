// The console's commands over real device tables: per object kind and command, the events
// recorded and the pending fields left for the polls, the questions asked and the gauge started.
#include "server/console/commands.h"

#include "common/eventcodes.h"
#include "common/objecttypes.h"
#include "server/poll/blockunits.h"
#include "server/udp/udpframes.h"
#include "tests/server/console/consoleobjects.h"
#include "tests/support/testfakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kavox;
using namespace kavox::console;
using kavox::consoletest::object;
using kavox::tables::SCfgObj;
using kavox::tables::kPemoAddressIndex;

namespace {

// Times are counted in days, so .5 is half a day and kSecond is 1/86400 of one. A minute ahead is
// kNow + 60 * kSecond, about 46000.500694.
constexpr double kNow = 46000.5;
constexpr double kSecond = 1.0 / 86400.0;

// The defaulted comparison covers all six fields, so an expected event must match in its name too.
// The stream operator below lets a failed comparison print the events in readable form.
struct Ev {
    int code, type, n1, n2, n3;
    std::string name;
    bool operator==(const Ev&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Ev& e) {
    return os << "{" << e.code << ", " << e.type << ", " << e.n1 << ", " << e.n2 << ", " << e.n3 << ", " << e.name
              << "}";
}

class RecordingEvents : public poll::PollEvents {
public:
    // The event is stored before the operator's name is checked, so a wrong name fails the test
    // without shortening the list. outType is kept in a parallel vector, which spares the expected
    // events a seventh field; entry i of both vectors belongs to the same event.
    void AddEvent(const poll::EventArgs& a) override {
        events.push_back({a.code, a.devType, a.num1, a.num2, a.num3, a.name});
        outTypes.push_back(a.outType);
        ASSERT_EQ(a.opFn, "Иванов");
    }
    // Pushed events land in the same list as plain ones, so the tests check what is recorded and
    // in which order, not which of the two calls delivered it.
    void AddEventPush(const poll::EventArgs& a) override { AddEvent(a); }
    std::vector<Ev> events;
    std::vector<int> outTypes;
};

// Stands in for the console's surroundings: it records what the commands ask for and answers from
// keyPresent and unitAcks, which a test sets beforehand. The starting values -1 for the gauge and
// -9 for the camera slots differ from what the tests expect after a call, so a call that did not
// happen shows up.
class FakeHost : public CommandHost {
public:
    bool askAdminKey(bool fixedTexts) override {
        keyAsked.push_back(fixedTexts);
        return keyPresent;
    }
    void startGauge(int maximum, const char* caption) override {
        gaugeMax = maximum;
        // A null caption is stored as a marker text, so a test can tell a gauge started without a
        // new caption from one that was given a text.
        gaugeCaption = caption ? caption : "(unchanged)";
    }
    void setNodePicture(int node, int picture) override { pictures.emplace_back(node, picture); }
    bool processingUnitDk(int line, int address, int kind) override {
        exchanges.push_back({line, address, kind});
        return unitAcks;
    }
    void ulmen1AllChannelsDk() override { ++allChannelRuns; }
    void cameraGroupsOff() override { ++groupsOff; }
    void setUlmenCamSlots(const std::array<int, 4>& cam) override { camSlots = cam; }
    // Only node 7 has an object. A test that wants a unit's object found sets the unit's NodeIndex
    // to 7 and fills unitObject; other nodes give null.
    const SCfgObj* nodeObject(int node) const override { return node == 7 ? &unitObject : nullptr; }

    bool keyPresent = true;
    bool unitAcks = true;
    std::vector<bool> keyAsked;
    int gaugeMax = -1;
    std::string gaugeCaption;
    std::vector<std::pair<int, int>> pictures;
    std::vector<std::array<int, 3>> exchanges;
    int allChannelRuns = 0;
    int groupsOff = 0;
    std::array<int, 4> camSlots{-9, -9, -9, -9};
    SCfgObj unitObject;
};

class ConsoleCommandsTest : public ::testing::Test {
protected:
    // Also called by CommandRows::run for each row, so it must stay repeatable: it assigns fixed
    // values and fills whatever tables_ holds at that moment.
    void SetUp() override {
        SetPrompt(&prompt_);
        settings_.OperatorFn = "Иванов";
        settings_.KavoPortNum[1] = 2;  // line 2 has a port
        settings_.KavoLineQuota[1] = 125;
        // Channels 1 and 2 of the block line have ports, 3 and 4 have none; the rows about a
        // missing port rely on the zeros.
        settings_.UlmenMPortNum = {5, 6, 0, 0};
        env_.UdpAddressList = {"10.0.0.5", "10.0.0.6"};
        // Line[1] belongs to the second entry of the address list above, which is also the default
        // address of udpObj(). Inputs and Outputs are vectors, so they need their size before a
        // test indexes them.
        auto& udp = tables_->Kavo2Sys->Line[1].Dev[kPemoAddressIndex];
        udp.Present = true;
        udp.Inputs.resize(8);
        udp.Outputs.resize(8);
    }
    void TearDown() override {
        // The prompt is a member of the fixture, so the global pointer to it is dropped before the
        // fixture is destroyed. The streamed failures().front() is evaluated only when the check
        // fails, that is when the list has an element.
        SetPrompt(nullptr);
        EXPECT_EQ(prompt_.pending(), 0u) << "a question was not asked";
        EXPECT_TRUE(prompt_.failures().empty()) << prompt_.failures().front();
    }
    // Builds the object from the tables, environment and settings as they stand at the call. Tests
    // that switch the edition, the version or a port therefore change env_ or settings_ first and
    // then ask for a new object.
    ConsoleCommands commands() { return ConsoleCommands(*tables_, events_, host_, env_, settings_); }
    // These accessors take numbers counted from 1, as the objects carry them: kavo(2, 4) is
    // Dev[1][3] and block1(1, 2) is Kanal[0].Bl[1]. The Pemo-IP devices sit at a fixed index
    // instead, although their objects and events carry 101 as the address.
    tables::TKavo_KoncentratorDev& kavo(int line, int address) { return tables_->KavoSys->Dev[line - 1][address - 1]; }
    tables::TKavo_KoncentratorDev& pemo(int line) { return tables_->KavoSys->Dev[line - 1][kPemoAddressIndex]; }
    tables::TKavo2Dev& udpPemo() { return tables_->Kavo2Sys->Line[1].Dev[kPemoAddressIndex]; }
    tables::TDarvoBl& block1(int c, int b) { return tables_->DarvoSys->Kanal[c - 1].Bl[b - 1]; }
    tables::TDarvoBl& block2(int c, int b) { return tables_->DarvoSys2->Bl[c - 1][b - 1]; }
    static SCfgObj udpObj(int type, int n2, std::string address = "10.0.0.6") {
        SCfgObj o = object(type, 101, n2, 0);
        o.UdpUse = true;
        o.UdpAddress = std::move(address);
        o.UdpPort = 950;
        return o;
    }

    ScriptedPrompt prompt_;
    std::unique_ptr<tables::DeviceTables> tables_ = std::make_unique<tables::DeviceTables>();
    RecordingEvents events_;
    FakeHost host_;
    ConsoleEnv env_;
    CommandSettings settings_;
};

// One command on one object: what the tables hold before, the question answered, the events.
struct Row {
    const char* name;
    // before and after may be null; run() checks them before the call. The list of events between
    // them is compared whole, so an empty list asserts that nothing was recorded.
    std::function<void(ConsoleCommandsTest&)> before;
    SCfgObj object;
    std::vector<Ev> events;
    std::function<void(ConsoleCommandsTest&)> after;
    const char* question = nullptr;  // the one question expected, with its answer
    PromptButton answer = PromptButton::None;
    // Copied into env_.Edition for this row. The rows with 2 run the commands as in the
    // Lomar-M-Ulmen complex.
    int edition = 0;
};

}  // namespace

// The rows' fixture access.
struct CommandRows : ConsoleCommandsTest {
    // Runs each row as if it were a test of its own. The order matters: new tables come first,
    // SetUp then fills them, the recorders are reset, the question is queued, and the row's own
    // preparation comes last so that it can override the defaults. The commands are built after
    // all of this.
    void run(const std::vector<Row>& rows, const std::function<void(ConsoleCommands&, const SCfgObj&)>& command) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            tables_ = std::make_unique<tables::DeviceTables>();
            SetUp();
            events_ = RecordingEvents{};
            host_ = FakeHost{};
            // Assigning to the member keeps its address, so the pointer SetUp installed stays
            // valid. The question must be queued after this line, or the assignment would discard
            // it.
            prompt_ = ScriptedPrompt{};
            env_.Edition = row.edition;
            if (row.question) prompt_.expect(row.question, row.answer);
            if (row.before) row.before(*this);
            ConsoleCommands c = commands();
            command(c, row.object);
            EXPECT_EQ(events_.events, row.events);
            if (row.after) row.after(*this);
            // Checked inside the loop because the next row replaces the prompt, and with it any
            // question still waiting.
            EXPECT_EQ(prompt_.pending(), 0u);
        }
    }
    // Accessors for the row lambdas.
    using ConsoleCommandsTest::block1;
    using ConsoleCommandsTest::block2;
    using ConsoleCommandsTest::host_;
    using ConsoleCommandsTest::kavo;
    using ConsoleCommandsTest::pemo;
    using ConsoleCommandsTest::tables_;
    using ConsoleCommandsTest::udpPemo;
};

// The rows fix which way the toggle goes. For sensors, only the state Off leads to switching on;
// another state, such as no link, leads to switching off. A fresh device holds Command 34, so the
// rows that expect 34 assert that no command was left for the poll.
TEST_F(CommandRows, OnOffPerObjectKind) {
    const char* offQuestion = "Вы действительно ходите отключить устройство?";
    SCfgObj pemoUdpIn = udpObj(ObjectType::PemoInput, 3);
    SCfgObj pemoUdpOut = udpObj(ObjectType::PemoOutput, 2);
    SCfgObj pemoUdpUnknown = udpObj(ObjectType::PemoOutput, 2, "10.9.9.9");
    // Module and relay are counted differently: module 3 is Module[2], while relay 5 is used
    // directly as index 5 of State, Command and OffTime.
    SCfgObj relay = object(ObjectType::AdamRelay, 3, 5, 0);
    SCfgObj cam = object(ObjectType::UlmenCamera, 1, 2, 3);
    std::vector<Row> rows;
    // CommandRepeat starts at 2 so that its reset shows: a new command must begin with a count of
    // 0 and not inherit the one left by an earlier command. Switching on asks for the key but no
    // question, and the row would fail on an unexpected event or a command other than 38.
    rows.push_back({"a switched-off sensor is switched on after the key alone",
                    [](auto& t) {
                        auto& d = static_cast<CommandRows&>(t).kavo(2, 4);
                        d.State[0] = EventCode::Off;
                        d.Controlled[0] = true;
                        d.CommandRepeat = 2;
                    },
                    object(ObjectType::KavoMirta, 4, 0, 2),
                    {{130, 1, 4, 0, 2, "Объект"}},
                    [](auto& t) {
                        auto& r = static_cast<CommandRows&>(t);
                        EXPECT_EQ(r.kavo(2, 4).Command, 38);
                        EXPECT_EQ(r.kavo(2, 4).CommandRepeat, 0);
                        EXPECT_EQ(r.host_.keyAsked, std::vector<bool>{false});
                    }});
    rows.push_back({"a sensor without link is switched off after the key and Yes",
                    [](auto& t) { static_cast<CommandRows&>(t).kavo(2, 4).State[0] = EventCode::NoLink; },
                    object(ObjectType::Fjorn, 4, 0, 2),
                    {{131, 8, 4, 0, 2, "Объект"}},
                    [](auto& t) { EXPECT_EQ(static_cast<CommandRows&>(t).kavo(2, 4).Command, 37); },
                    offQuestion, PromptButton::Yes});
    // The answer No comes after the key was accepted, so this row shows the second barrier on its
    // own: neither the event nor the command may be there before the answer is known.
    rows.push_back({"No leaves the sensor alone",
                    [](auto& t) { static_cast<CommandRows&>(t).kavo(2, 4).State[0] = EventCode::Norm; },
                    object(ObjectType::KavoMirtaC, 4, 0, 2),
                    {},
                    [](auto& t) { EXPECT_EQ(static_cast<CommandRows&>(t).kavo(2, 4).Command, 34); },
                    offQuestion, PromptButton::No});
    // Control decides only about the record. The command 38 goes out just as in the first row, but
    // without event 130.
    rows.push_back({"a sensor off control gets its command without an event",
                    [](auto& t) {
                        auto& d = static_cast<CommandRows&>(t).kavo(2, 4);
                        d.State[0] = EventCode::Off;
                        d.Controlled[0] = false;
                    },
                    object(ObjectType::KavoMirta, 4, 0, 2),
                    {},
                    [](auto& t) { EXPECT_EQ(static_cast<CommandRows&>(t).kavo(2, 4).Command, 38); }});
    rows.push_back({"no key: no command",
                    [](auto& t) {
                        auto& r = static_cast<CommandRows&>(t);
                        r.kavo(2, 4).State[0] = EventCode::Off;
                        r.host_.keyPresent = false;
                    },
                    object(ObjectType::KavoMirta, 4, 0, 2),
                    {},
                    [](auto& t) { EXPECT_EQ(static_cast<CommandRows&>(t).kavo(2, 4).Command, 34); }});
    rows.push_back({"a line without a port: nothing, not even the key",
                    nullptr,
                    object(ObjectType::KavoMirta, 4, 0, 3),
                    {},
                    [](auto& t) { EXPECT_TRUE(static_cast<CommandRows&>(t).host_.keyAsked.empty()); }});
    // The device takes its inputs as one mask, so switching a single input means restating all
    // twelve. Inputs 2, 5 and 7 start off; the mask keeps 2 and 7 off (indices 1 and 6), turns 5
    // on and repeats "on" for the rest. Leaving the others out would change inputs nobody touched.
    rows.push_back({"concentrator input 5 on while inputs 2 and 7 are off: the zone mask",
                    [](auto& t) {
                        auto& d = static_cast<CommandRows&>(t).kavo(2, 9);
                        d.Controlled.fill(true);
                        d.State.fill(EventCode::Norm);
                        d.State[1] = d.State[6] = d.State[4] = EventCode::Off;
                    },
                    object(ObjectType::ConcentratorInput, 9, 5, 2),
                    {{130, 2, 9, 5, 2, "Объект"}},
                    [](auto& t) {
                        auto& d = static_cast<CommandRows&>(t).kavo(2, 9);
                        for (int i = 0; i < 12; ++i) EXPECT_EQ(d.OutputOn[i], i != 1 && i != 6) << "input " << i + 1;
                        EXPECT_EQ(d.Command, 32);
                        EXPECT_EQ(d.CommandRepeat, 0);
                    }});
    // On version 1, State 2 means off and Counter is the request: 2 asks for on, 1 for off. Delay
    // code 4 gives 60 seconds, so OffTime becomes kNow + 60/86400. The tolerance 1e-9 of a day is
    // under a tenth of a millisecond.
    rows.push_back({"version 1 output with delay code 4 switched on gets its switch-off a minute ahead",
                    [](auto& t) {
                        auto& o = static_cast<CommandRows&>(t).block1(1, 2).Iu[2];
                        o.State = 2;
                        o.AutoOff = 4;
                    },
                    object(ObjectType::BlockOutput, 1, 2, 3),
                    {{130, 4, 1, 2, 3, "Объект"}},
                    [](auto& t) {
                        auto& o = static_cast<CommandRows&>(t).block1(1, 2).Iu[2];
                        EXPECT_EQ(o.Counter, 2);
                        EXPECT_NEAR(o.OffTime, kNow + 60 * kSecond, 1e-9);
                    }});
    // The delay is applied on switching on only. AutoOff is 4 here as well, yet the old OffTime of
    // 7 must survive.
    rows.push_back({"version 1 output switched off keeps its switch-off time",
                    [](auto& t) {
                        auto& o = static_cast<CommandRows&>(t).block1(1, 2).Iu[0];
                        o.State = 1;
                        o.AutoOff = 4;
                        o.OffTime = 7;
                    },
                    object(ObjectType::BlockOutput, 1, 2, 1),
                    {{131, 4, 1, 2, 1, "Объект"}},
                    [](auto& t) {
                        auto& o = static_cast<CommandRows&>(t).block1(1, 2).Iu[0];
                        EXPECT_EQ(o.Counter, 1);
                        EXPECT_EQ(o.OffTime, 7);
                    }});
    // In this edition the output reports 101 for on, where the other version 1 rows have 1, but
    // the request for off is still Counter 1.
    rows.push_back({"version 3 output reading 101 is switched off",
                    [](auto& t) { static_cast<CommandRows&>(t).block1(2, 1).Iu[0].State = 101; },
                    object(ObjectType::BlockOutput, 2, 1, 1),
                    {{131, 4, 2, 1, 1, "Объект"}},
                    [](auto& t) { EXPECT_EQ(static_cast<CommandRows&>(t).block1(2, 1).Iu[0].Counter, 1); },
                    nullptr, PromptButton::None, 2});
    // The first group holds three outputs, so output 5 is 5 - 3 = 2, the second of Iu2, at index
    // 1. The request codes are the reverse of version 1: here Counter 1 asks for on and 2 for off.
    // AutoOff is set to show that it is not used: OffTime stays 0.
    rows.push_back({"version 2 output 5 is element 2 of the second group, without switch-off time",
                    [](auto& t) {
                        auto& o = static_cast<CommandRows&>(t).block2(2, 7).Iu2[1];
                        o.State = 2;
                        o.AutoOff = 3;
                    },
                    object(ObjectType::BlockOutput2, 2, 7, 5),
                    {{130, 43, 2, 7, 5, "Объект"}},
                    [](auto& t) {
                        auto& r = static_cast<CommandRows&>(t);
                        EXPECT_EQ(r.block2(2, 7).Iu2[1].Counter, 1);
                        EXPECT_EQ(r.block2(2, 7).Iu2[1].OffTime, 0);
                        EXPECT_EQ(r.block2(2, 7).Mode, 242);
                    }});
    rows.push_back({"a version 2 output on a channel without port: nothing", nullptr,
                    object(ObjectType::BlockOutput2, 3, 7, 1), {}, nullptr});
    // State 10 is not the off value 100, so the relay counts as on and gets 100 as its command. An
    // unknown state thus leads to switching off, not on.
    rows.push_back({"a relay in any state but off (here no link) is switched off",
                    [](auto& t) { static_cast<CommandRows&>(t).tables_->Adam4068Sys->Module[2].State[5] = 10; },
                    relay,
                    {{131, 7, 3, 5, 0, "Объект"}},
                    [](auto& t) {
                        EXPECT_EQ(static_cast<CommandRows&>(t).tables_->Adam4068Sys->Module[2].Command[5], 100);
                    }});
    rows.push_back({"a relay that is off is switched on with its delay",
                    [](auto& t) {
                        auto& m = static_cast<CommandRows&>(t).tables_->Adam4068Sys->Module[2];
                        m.State[5] = 100;
                        m.AutoOff[5] = 1;
                    },
                    relay,
                    {{130, 7, 3, 5, 0, "Объект"}},
                    [](auto& t) {
                        auto& m = static_cast<CommandRows&>(t).tables_->Adam4068Sys->Module[2];
                        EXPECT_EQ(m.Command[5], 101);
                        EXPECT_NEAR(m.OffTime[5], kNow + 5 * kSecond, 1e-9);
                    }});
    // Inputs and outputs share one array: the inputs take indices 0 to 7 and output n sits at 8 +
    // n - 1, so output 2 is index 9. StateTime at that index holds the switch-off time, and delay
    // code 2 gives 10 seconds.
    rows.push_back({"serial Pemo-IP output 2 on: wanted state, command 35 with three tries, switch-off time",
                    [](auto& t) {
                        auto& p = static_cast<CommandRows&>(t).pemo(2);
                        p.PrevState[9] = 100;
                        p.AutoOff[9] = 2;
                    },
                    object(ObjectType::PemoOutput, 101, 2, 2),
                    {{130, 12, 101, 2, 2, "Объект"}},
                    [](auto& t) {
                        auto& p = static_cast<CommandRows&>(t).pemo(2);
                        EXPECT_EQ(p.SwitchRequest[9], 101);
                        EXPECT_EQ(p.Command, 35);
                        EXPECT_EQ(p.CommandRepeat, 3);
                        EXPECT_NEAR(p.StateTime[9], kNow + 10 * kSecond, 1e-9);
                    }});
    // Input 3 is index 2 of the same arrays, without the offset of the outputs. The command
    // differs as well, 32 for inputs against 35 for outputs, while both get three tries.
    rows.push_back({"serial Pemo-IP input (no barrier) on after the key: the input mask",
                    [](auto& t) { static_cast<CommandRows&>(t).pemo(2).PrevState[2] = 100; },
                    object(ObjectType::PemoInput, 101, 3, 2),
                    {{130, 11, 101, 3, 2, "Объект"}},
                    [](auto& t) {
                        auto& r = static_cast<CommandRows&>(t);
                        EXPECT_EQ(r.pemo(2).SwitchRequest[2], 101);
                        EXPECT_EQ(r.pemo(2).Command, 32);
                        EXPECT_EQ(r.pemo(2).CommandRepeat, 3);
                        EXPECT_EQ(r.host_.keyAsked.size(), 1u);
                    }});
    // On UDP devices Wanted is 1 for off and 2 for on, and Command tells the poll what to send: 4
    // for outputs, 1 for inputs. The 2 at the end of the event is the line found by the address.
    rows.push_back({"UDP Pemo-IP output that is on: switched off through its line, named by the line",
                    [](auto& t) { static_cast<CommandRows&>(t).udpPemo().Outputs[1].Values[udp::kOutState][0] = 1; },
                    pemoUdpOut,
                    {{131, 12, 101, 2, 2, "Объект"}},
                    [](auto& t) {
                        auto& d = static_cast<CommandRows&>(t).udpPemo();
                        EXPECT_EQ(d.Outputs[1].Wanted, 1);
                        EXPECT_EQ(d.Command, 4);
                    }});
    // An input's on/off is whether it is switched on at the device, not its alarm level; the poll
    // leaves the level of a switched-off input unknown (-1).
    rows.push_back({"UDP Pemo-IP input that is off: switched on with the input mask",
                    [](auto& t) {
                        auto& in = static_cast<CommandRows&>(t).udpPemo().Inputs[2];
                        in.Values[udp::kEnabled][0] = 0;
                        in.Values[udp::kState][0] = -1;
                    },
                    pemoUdpIn,
                    {{130, 11, 101, 3, 2, "Объект"}},
                    [](auto& t) {
                        auto& d = static_cast<CommandRows&>(t).udpPemo();
                        EXPECT_EQ(d.Inputs[2].Wanted, 2);
                        EXPECT_EQ(d.Command, 1);
                    }});
    rows.push_back({"UDP Pemo-IP input that is on, in the norm: switched off with the input mask",
                    [](auto& t) {
                        auto& in = static_cast<CommandRows&>(t).udpPemo().Inputs[2];
                        in.Values[udp::kEnabled][0] = 1;
                        in.Values[udp::kState][0] = 0;
                    },
                    pemoUdpIn,
                    {{131, 11, 101, 3, 2, "Объект"}},
                    [](auto& t) {
                        auto& d = static_cast<CommandRows&>(t).udpPemo();
                        EXPECT_EQ(d.Inputs[2].Wanted, 1);
                        EXPECT_EQ(d.Command, 1);
                    }});
    rows.push_back({"UDP object whose address is not a line: nothing", nullptr, pemoUdpUnknown, {}, nullptr});
    // The object's numbers 1, 2, 3 reach the host counted from 0, as the first three of the four
    // values {0, 1, 2, 1}. Channel -1 marks the waiting slot as empty. No event is expected, as
    // the list of the row is empty.
    rows.push_back({"camera group: the queue emptied, the video link told, the switch asked",
                    [](auto& t) {
                        auto& r = static_cast<CommandRows&>(t);
                        r.tables_->DarvoSys->CamSlots[1] = {1, 2, 3};
                        r.block1(1, 2).Iu[2].State = 1;
                    },
                    cam,
                    {},
                    [](auto& t) {
                        auto& r = static_cast<CommandRows&>(t);
                        EXPECT_EQ(r.tables_->DarvoSys->CamSlots[1].Channel, -1);
                        EXPECT_EQ(r.host_.groupsOff, 0) << "the tree holds no camera groups";
                        EXPECT_EQ(r.host_.camSlots, (std::array<int, 4>{0, 1, 2, 1}));
                    }});
    run(rows, [](ConsoleCommands& c, const SCfgObj& o) { c.OnOff(o, kNow); });
}

// For an object with Tordal set, OnOff means open and records 150, while Close records 151. The
// device is moved through an output paired with its input: input 2 with output 2 on version 1 and
// Pemo-IP, input 1 with output 1 on version 2.
TEST_F(CommandRows, ProtectionDevicesOpenAndClose) {
    auto barrier = [](int type, int n1, int n2, int n3) {
        SCfgObj o = object(type, n1, n2, n3);
        o.Tordal = true;
        o.OutType = 7;
        return o;
    };
    SCfgObj udpBarrier = udpObj(ObjectType::PemoInput, 2);
    udpBarrier.Tordal = true;
    const SCfgObj v1 = barrier(ObjectType::BlockInput, 1, 2, 2);
    const SCfgObj v2 = barrier(ObjectType::BlockInput2, 1, 2, 1);
    const SCfgObj pemoSerial = barrier(ObjectType::PemoInput, 101, 2, 2);

    std::vector<Row> open = {
        {"version 1, input in the norm, output on: switched off with the repeat flag",
         [](auto& t) {
             // The request needs both conditions, the input in the norm (1) and the output on (1).
             // The next row breaks the first of them and loses the request.
             auto& b = static_cast<CommandRows&>(t).block1(1, 2);
             b.Sd[1].State = 1;
             b.Iu[1].State = 1;
         },
         v1, {{150, 3, 1, 2, 2, "Объект"}},
         [](auto& t) {
             auto& r = static_cast<CommandRows&>(t);
             EXPECT_EQ(r.block1(1, 2).Iu[1].Counter, 1);
             EXPECT_TRUE(r.block1(1, 2).Iu[1].Flag);
             EXPECT_EQ(r.block1(1, 2).Sd[1].LastAlarm, 280);
             EXPECT_EQ(r.host_.gaugeMax, 280);
         }},
        {"version 1, input not in the norm: event and gauge, no switch request",
         [](auto& t) { static_cast<CommandRows&>(t).block1(1, 2).Sd[1].State = 5; },
         v1, {{150, 3, 1, 2, 2, "Объект"}},
         [](auto& t) {
             auto& r = static_cast<CommandRows&>(t);
             // The event, the countdown of 280 and the gauge do not depend on the request. The
             // operator's command is recorded and shown even if the output is left alone, so
             // Counter is 0 while LastAlarm is filled.
             EXPECT_EQ(r.block1(1, 2).Iu[1].Counter, 0);
             EXPECT_EQ(r.block1(1, 2).Sd[1].LastAlarm, 280);
         }},
        {"version 2, output on and device not moved: switched off, the pulse asked",
         [](auto& t) {
             auto& b = static_cast<CommandRows&>(t).block2(1, 2);
             // State 1 with Counter 2 is again the version 2 coding, where 2 asks for off. Value 0
             // stands for a device that has not moved, which is what brings in the pulse through
             // Flag2.
             b.Iu[0].State = 1;
             b.Sd[0].Value = 0;
         },
         v2, {{150, 33, 1, 2, 1, "Объект"}},
         [](auto& t) {
             auto& r = static_cast<CommandRows&>(t);
             EXPECT_EQ(r.block2(1, 2).Iu[0].Counter, 2);
             EXPECT_TRUE(r.block2(1, 2).Sd[0].Flag2);
             EXPECT_EQ(r.block2(1, 2).Mode, 242);
             EXPECT_EQ(r.block2(1, 2).Sd[0].LastAlarm, 1200);
             EXPECT_EQ(r.host_.gaugeMax, 1200);
         }},
        {"serial Pemo-IP barrier: its output off, the line's quota as countdown and gauge",
         nullptr, pemoSerial, {{150, 11, 101, 2, 2, "Объект"}},
         [](auto& t) {
             auto& r = static_cast<CommandRows&>(t);
             EXPECT_EQ(r.pemo(2).SwitchRequest[9], 100);
             EXPECT_EQ(r.pemo(2).Command, 35);
             EXPECT_EQ(r.pemo(2).CommandRepeat, 3);
             EXPECT_EQ(r.pemo(2).ElemCountdown[1], 125);
             EXPECT_EQ(r.host_.gaugeMax, 125);
             EXPECT_EQ(r.host_.gaugeCaption, "Выполнение команды УЗ \"Quarn\"");
         }},
        {"UDP Pemo-IP barrier whose output is off: the request, the box and the event all the same",
         nullptr, udpBarrier, {{150, 12, 101, 2, 2, "Объект"}},
         [](auto& t) {
             auto& r = static_cast<CommandRows&>(t);
             auto& d = r.udpPemo();
             // The request is the opposite of the output's present state: off gives 2 here, on
             // gives 1 in the matching row for Close. The events of a UDP barrier carry type 12,
             // the output's, where the serial barrier records its input type 11.
             EXPECT_EQ(d.Outputs[1].Wanted, 2);
             EXPECT_EQ(d.Inputs[1].Values[udp::kTordalWait][0], 2);
             // The tolerance is smaller than the spacing of doubles near 46000, about 7e-12, so
             // this is in effect an exact comparison. The constant must be spelled this way: 60 *
             // kSecond is larger by about 2.4e-10 and would fail.
             EXPECT_NEAR(d.Inputs[1].Time, kNow + 0.0006944442, 1e-12);
             EXPECT_EQ(d.Command, 4);
             EXPECT_EQ(r.host_.gaugeMax, 69);
         }},
    };
    run(open, [](ConsoleCommands& c, const SCfgObj& o) { c.OnOff(o, kNow); });

    std::vector<Row> close = {
        {"version 1, input active, output off: switched on with the repeat flag",
         [](auto& t) {
             auto& b = static_cast<CommandRows&>(t).block1(1, 2);
             // Closing wants the opposite of opening: the input active, here 21, and the output
             // off. With the input in the norm, as in the next row, the event is recorded but
             // Counter stays 0.
             b.Sd[1].State = 21;
             b.Iu[1].State = 2;
         },
         v1, {{151, 3, 1, 2, 2, "Объект"}},
         [](auto& t) {
             auto& b = static_cast<CommandRows&>(t).block1(1, 2);
             EXPECT_EQ(b.Iu[1].Counter, 2);
             EXPECT_TRUE(b.Iu[1].Flag);
         }},
        {"version 1, input in the norm (not active): event, no request",
         [](auto& t) { static_cast<CommandRows&>(t).block1(1, 2).Sd[1].State = 1; },
         v1, {{151, 3, 1, 2, 2, "Объект"}},
         [](auto& t) { EXPECT_EQ(static_cast<CommandRows&>(t).block1(1, 2).Iu[1].Counter, 0); }},
        {"Lomar-M-Ulmen closes a type 3 device by the bridge route though a version 1 port is set",
         [](auto& t) { static_cast<CommandRows&>(t).block1(1, 2).Iu[0].State = 100; },
         v1, {{151, 3, 1, 2, 2, "Объект"}},
         [](auto& t) {
             auto& r = static_cast<CommandRows&>(t);
             // The bridge route sets the same request and flag as the direct one but runs the
             // gauge to 470 and leaves the input's countdown alone. LastAlarm 0 is what tells the
             // two routes apart.
             EXPECT_EQ(r.block1(1, 2).Iu[1].Counter, 2);
             EXPECT_TRUE(r.block1(1, 2).Iu[1].Flag);
             EXPECT_EQ(r.block1(1, 2).Sd[1].LastAlarm, 0);
             EXPECT_EQ(r.host_.gaugeMax, 470);
         },
         nullptr, PromptButton::None, 2},
        {"serial Pemo-IP barrier closed: its output on",
         nullptr, pemoSerial, {{151, 11, 101, 2, 2, "Объект"}},
         [](auto& t) {
             auto& r = static_cast<CommandRows&>(t);
             EXPECT_EQ(r.pemo(2).SwitchRequest[9], 101);
             // Closing a serial barrier passes no new caption to the gauge, or starts none with a
             // text of its own, whereas opening it does; the marker from FakeHost makes the
             // difference visible.
             EXPECT_EQ(r.host_.gaugeCaption, "(unchanged)");
         }},
        {"UDP Pemo-IP barrier whose output is on: switched off, recorded, the box with its caption",
         [](auto& t) { static_cast<CommandRows&>(t).udpPemo().Outputs[1].Values[udp::kOutState][0] = 1; },
         udpBarrier, {{151, 12, 101, 2, 2, "Объект"}},
         [](auto& t) {
             auto& r = static_cast<CommandRows&>(t);
             EXPECT_EQ(r.udpPemo().Outputs[1].Wanted, 1);
             EXPECT_EQ(r.udpPemo().Inputs[1].Values[udp::kTordalWait][0], 2);
             EXPECT_EQ(r.host_.gaugeCaption, "Выполнение команды УЗ \"Quarn\"");
         }},
    };
    run(close, [](ConsoleCommands& c, const SCfgObj& o) { c.Close(o, kNow); });
}

// One commands object serves the whole test and the events pile up, so the counts below are totals
// over the steps so far. The steps also build on each other: the barrier flag set on input 2 still
// holds when OnOff2 is tried at the end.
TEST_F(ConsoleCommandsTest, AllOffAndTheSecondSwitchItem) {
    auto c = commands();
    // Serial Pemo-IP: outputs 1 and 2 on, output 2's input drives a barrier.
    auto& p = pemo(2);
    p.PrevState[8] = p.PrevState[9] = 101;
    // The flag sits on input 2 (index 1) and protects output 2 (index 9). Both outputs are on, but
    // only output 1 gets the request 100; index 9 keeps 0, which means no request. Switching that
    // output off would move the barrier.
    p.TordalFlag[1] = true;
    c.OnOffAll(object(ObjectType::PemoOutput, 101, 3, 2, "Выходы"), kNow);
    EXPECT_EQ(events_.events, (std::vector<Ev>{{131, 12, 101, 3, 2, "Выходы"}}));
    EXPECT_EQ(p.SwitchRequest[8], 100);
    EXPECT_EQ(p.SwitchRequest[9], 0) << "a barrier's output stays on";
    EXPECT_EQ(p.Command, 35);

    // Nothing on: the command goes out all the same.
    auto& p3 = pemo(3);
    c.OnOffAll(object(ObjectType::PemoOutput, 101, 1, 3), kNow);
    EXPECT_EQ(p3.Command, 35);
    EXPECT_EQ(p3.CommandRepeat, 3);
    EXPECT_EQ(events_.events.size(), 1u);

    // Version 2 channel 1, first group: one event, every present output that is on.
    block2(1, 4).Iu[0] = {};
    block2(1, 4).Iu[0].Present = true;
    block2(1, 4).Iu[0].State = 1;
    block2(1, 9).Iu[2].Present = true;
    block2(1, 9).Iu[2].State = 2;
    // The object names block 4, but the command covers the channel: the event has 0 for block and
    // output and a fixed name in place of the object's. Block 4 has an output on and gets Counter
    // 2, the version 2 request for off; the output of block 9 is already off and keeps 0.
    c.OnOffAll(object(ObjectType::BlockOutput2, 1, 4, 1), kNow);
    EXPECT_EQ(events_.events.back(), (Ev{141, 43, 1, 0, 0, "ИУ Ulmen"}));
    EXPECT_EQ(block2(1, 4).Iu[0].Counter, 2);
    EXPECT_EQ(block2(1, 4).Mode, 242);
    EXPECT_EQ(block2(1, 9).Iu[2].Counter, 0);

    // The object names module 1, yet a relay of the eighth module is cleared too, so the command
    // is not limited to the named module. It works on Command, the wanted state, and State is not
    // set here at all.
    tables_->Adam4068Sys->Module[7].Command[3] = 101;
    c.OnOffAll(object(ObjectType::AdamRelay, 1, 0, 0), kNow);
    EXPECT_EQ(tables_->Adam4068Sys->Module[7].Command[3], 100);
    EXPECT_EQ(events_.events.back(), (Ev{141, 7, 1, 0, 0, "Адам-4068(9)/4168"}));

    // The second item of a serial barrier input switches the input itself, after the key.
    p.PrevState[1] = 101;
    c.OnOff2(object(ObjectType::PemoInput, 101, 2, 2));
    EXPECT_EQ(events_.events.back(), (Ev{131, 11, 101, 2, 2, "Объект"}));
    EXPECT_EQ(p.SwitchRequest[1], 100);
    EXPECT_EQ(p.Command, 32);
    // The count is a total for the test: the single key request came from OnOff2, so none of the
    // switch-all commands above asked for one.
    EXPECT_EQ(host_.keyAsked.size(), 1u);
}

TEST_F(ConsoleCommandsTest, PanelWork) {
    auto c = commands();
    // State 30 already stands for work with the panel, so the command returns before the key. The
    // device at address 5 has no state set yet and is turned away in the same silent manner; it is
    // accepted once its state is 1.
    kavo(2, 4).State[0] = 30;
    c.PanelWork(object(ObjectType::KavoMirta, 4, 0, 2));
    EXPECT_TRUE(host_.keyAsked.empty()) << "already at work with the panel: no key asked";
    c.PanelWork(object(ObjectType::KavoMirtaC, 5, 0, 2));
    EXPECT_TRUE(host_.keyAsked.empty());
    kavo(2, 5).State[0] = 1;
    // Unlike OnOff, where a sensor off control leaves no record, this command records its event in
    // any case. The key request differs too: it passes true for the fixed texts, where OnOff
    // passes false.
    kavo(2, 5).Controlled[0] = false;
    c.PanelWork(object(ObjectType::Fjorn, 5, 0, 2));
    EXPECT_EQ(host_.keyAsked, std::vector<bool>{true}) << "the panel item's fixed texts";
    EXPECT_EQ(events_.events, (std::vector<Ev>{{132, 8, 5, 0, 2, "Объект"}})) << "recorded whatever the control";
    EXPECT_EQ(kavo(2, 5).Command, 39);

    c.PanelWorkEnd(object(ObjectType::Gulen, 6, 0, 2));
    EXPECT_EQ(events_.events.back(), (Ev{138, 9, 6, 0, 2, "Объект"}));
    // Command numbers depend on the kind of device: 35 ends panel work on a sensor, while on a
    // Pemo-IP device it switches the outputs.
    EXPECT_EQ(kavo(2, 6).Command, 35);
    EXPECT_EQ(host_.keyAsked.size(), 1u) << "the end asks no key";
}

TEST_F(ConsoleCommandsTest, OutgoingCalls) {
    auto c = commands();
    // On version 1 an output that is on means the call is up, so the command ends it with event
    // 146 and Counter 1. Nothing polls between the two calls, State stays 1, and the second call
    // therefore does the same again instead of starting a new call.
    block1(1, 2).Iu[1].State = 1;  // call input 5 with output 2 on
    c.ConnectBlock(object(ObjectType::BlockInput, 1, 2, 5));
    c.ConnectBlock(object(ObjectType::BlockInput, 1, 2, 5));
    EXPECT_EQ(events_.events, (std::vector<Ev>{{146, 3, 1, 2, 5, "Объект"}, {146, 3, 1, 2, 5, "Объект"}}));
    EXPECT_EQ(block1(1, 2).Iu[1].Counter, 1);

    // Version 2 pairs call input 4 with output 1. State 2, off, starts the call: event 143,
    // Counter 1 as the request for on, and Flag3 on the input. Only this state starts one; the 0
    // tried next is handled as if a call were up.
    block2(1, 3).Iu[0].State = 2;  // version 2, call input 4 with output 1 off
    c.ConnectBlock(object(ObjectType::BlockInput2, 1, 3, 4));
    EXPECT_EQ(events_.events.back(), (Ev{143, 33, 1, 3, 4, "Объект"}));
    EXPECT_EQ(block2(1, 3).Iu[0].Counter, 1);
    EXPECT_EQ(block2(1, 3).Mode, 242);
    EXPECT_TRUE(block2(1, 3).Sd[3].Flag3);

    block2(1, 3).Iu[0].State = 0;  // any other state ends the call
    c.ConnectBlock(object(ObjectType::BlockInput2, 1, 3, 4));
    EXPECT_EQ(events_.events.back().code, 146);
    EXPECT_EQ(block2(1, 3).Iu[0].Counter, 2);
    EXPECT_FALSE(block2(1, 3).Sd[3].Flag3);

    // The object lies on channel 2, whose own port stays set. The command still does nothing,
    // because the check looks at the first port and not at the port of the channel.
    settings_.UlmenMPortNum[0] = 0;
    auto none = commands();
    none.ConnectBlock(object(ObjectType::BlockInput2, 2, 3, 4));
    EXPECT_EQ(events_.events.size(), 4u) << "no first port: nothing for either type";
}

// Removing control is recorded as 136 and restoring it as 137; a client's command adds 1000 to
// either. The last argument of ToggleControl says whether it comes from a client.
TEST_F(ConsoleCommandsTest, ControlOfLineElementsAsksLocallyAndTogglesForClients) {
    auto c = commands();
    auto& d = kavo(2, 4);
    d.Controlled[0] = true;
    d.PrevState[0] = 1;
    const SCfgObj sensor = object(ObjectType::KavoMirta, 4, 0, 2);
    prompt_.expect("Убрать контроль?", PromptButton::Cancel, "Предупреждение");
    c.ToggleControl(sensor, 3, false);
    // Cancel must leave the flag, the remembered state and the log as they were.
    EXPECT_TRUE(d.Controlled[0]);
    EXPECT_TRUE(events_.events.empty());

    prompt_.expect("Убрать контроль?", PromptButton::Ok);
    c.ToggleControl(sensor, 3, false);
    EXPECT_FALSE(d.Controlled[0]);
    // The remembered state is set to -1, a value no reading in this test has, so the next poll
    // cannot take the current state for the old one.
    EXPECT_EQ(d.PrevState[0], -1);
    EXPECT_EQ(events_.events.back(), (Ev{136, 1, 4, 0, 2, "Объект"}));

    // A client's command turns the flag over without a question, recording the direction taken.
    c.ToggleControl(sensor, 3, true);
    EXPECT_TRUE(d.Controlled[0]);
    EXPECT_EQ(events_.events.back(), (Ev{1137, 1, 4, 0, 2, "Объект"}));
    c.ToggleControl(sensor, 3, true);
    EXPECT_FALSE(d.Controlled[0]);
    EXPECT_EQ(events_.events.back(), (Ev{1136, 1, 4, 0, 2, "Объект"}));

    // Concentrator element; a serial barrier input is never toggled.
    kavo(2, 9).Controlled[4] = true;
    c.ToggleControl(object(ObjectType::ConcentratorInput, 9, 5, 2), 4, true);
    // Element 5 of the object is index 4. The same shift applies to the Pemo-IP inputs below,
    // where input 2 is index 1.
    EXPECT_FALSE(kavo(2, 9).Controlled[4]);
    EXPECT_EQ(kavo(2, 9).PrevState[4], -1);
    pemo(2).Controlled[1] = true;
    pemo(2).TordalFlag[1] = true;
    // The barrier flag wins over the client's command: the toggle is dropped without a question
    // and control stays on.
    c.ToggleControl(object(ObjectType::PemoInput, 101, 2, 2), 5, true);
    EXPECT_TRUE(pemo(2).Controlled[1]);

    // A UDP Pemo-IP input asks even a client's command.
    udpPemo().Inputs[2].Controlled = true;
    prompt_.expect("Убрать контроль?", PromptButton::Cancel);
    c.ToggleControl(udpObj(ObjectType::PemoInput, 3), 6, true);
    EXPECT_TRUE(udpPemo().Inputs[2].Controlled);
    prompt_.expect("Убрать контроль?", PromptButton::Ok);
    c.ToggleControl(udpObj(ObjectType::PemoInput, 3), 6, true);
    EXPECT_FALSE(udpPemo().Inputs[2].Controlled);
    EXPECT_EQ(udpPemo().Inputs[2].Values[udp::kState][1], -1);
    EXPECT_EQ(events_.events.back(), (Ev{1136, 11, 101, 3, 0, "Объект"}));
}

TEST_F(ConsoleCommandsTest, ControlOfBlockInputsDrawsTheIconAndAnnouncesAgain) {
    auto c = commands();
    auto& s = block1(1, 2).Sd[4];
    // State 25 is an active input taken off control, which draws picture 14; later State 5 with
    // control restored draws 6. The picture is set at once for the node passed in, without waiting
    // for a poll.
    s.Controlled = true;
    s.State = 25;
    s.Value = 25;
    SCfgObj in = object(ObjectType::BlockInput, 1, 2, 5);
    in.OutType = 9;
    prompt_.expect("Убрать контроль?", PromptButton::Ok);
    c.ToggleControl(in, 11, false);
    EXPECT_FALSE(s.Controlled);
    EXPECT_TRUE(s.Flag5) << "the next announcement goes to the clients only";
    EXPECT_EQ(s.Value, -1);
    EXPECT_EQ(host_.pictures, (std::vector<std::pair<int, int>>{{11, 14}}));
    // The object's OutType has to travel with the event; it is checked here because Ev does not
    // carry it.
    EXPECT_EQ(events_.outTypes.back(), 9);
    s.State = 5;
    prompt_.expect("Восстановить контроль?", PromptButton::Ok);
    c.ToggleControl(in, 11, false);
    EXPECT_EQ(host_.pictures.back(), (std::pair<int, int>{11, 6}));

    // Call inputs and barrier inputs are not toggled.
    block1(1, 2).Sd[3].ConnectBlock = true;
    c.ToggleControl(object(ObjectType::BlockInput, 1, 2, 4), 12, true);
    EXPECT_EQ(events_.events.size(), 2u);

    // In the Lomar-M-Ulmen complex only the previous state is forgotten; no icon.
    env_.Edition = 2;
    auto bridge = commands();
    block1(2, 1).Sd[0].Controlled = true;
    block1(2, 1).Sd[0].Counter = 1;
    bridge.ToggleControl(object(ObjectType::BlockInput, 2, 1, 1), 13, true);
    // Counter holds the previous state of an input in this edition, so it is the field to forget.
    // The count of pictures stays at the 2 drawn earlier, which shows that no icon is set.
    EXPECT_EQ(block1(2, 1).Sd[0].Counter, -1);
    EXPECT_EQ(host_.pictures.size(), 2u);
    EXPECT_EQ(events_.events.back().code, 1136);

    // Version 2: the state at the previous pass forgotten.
    block2(1, 1).Sd[0].Controlled = true;
    block2(1, 1).Sd[0].Last[0] = 1;
    block2(1, 1).Sd[0].State = 1;
    c.ToggleControl(object(ObjectType::BlockInput2, 1, 1, 1), 14, true);
    EXPECT_EQ(block2(1, 1).Sd[0].Last[0], -1);
    EXPECT_EQ(host_.pictures.back(), (std::pair<int, int>{14, 12}));
}

// The picture a version-2 input gets at once: its state, its own alarm bit and the block's common
// alarm bit (kept on the ninth input); a local command in state 1 looks at one bit only.
TEST_F(ConsoleCommandsTest, ControlOfVersion2InputsDrawsThePictureOfTheBits) {
    struct Case {
        int state;
        bool blockFlag, deviceFlag, local;
        int num3;
        bool controlledBefore;
        int picture;
    };
    // In state 1 without an alarm bit the input gets 12 when control is removed and 7 when it is
    // restored; with an alarm bit these become 14 and 9. The bits do not matter in each state: 20
    // gives 14 with both bits clear, 31 gives 12 with both set, and 25 and 5 give 6.
    const Case cases[] = {
        // state 1 from a client: either bit means the alarm picture
        {1, false, false, false, 1, true, 12}, {1, true, false, false, 1, true, 14},
        {1, false, true, false, 1, false, 9},  {1, false, false, false, 1, false, 7},
        // state 1 from the console: the input's own bit alone
        {1, true, false, true, 1, true, 12},   {1, false, true, true, 1, true, 14},
        {1, true, true, true, 3, false, 9},    {1, true, false, true, 3, false, 7},
        // state 1 from the console, eighth input: the block's bit alone, the other way round
        {1, true, false, true, 8, true, 12},   {1, false, false, true, 8, true, 14},
        {1, false, true, true, 8, false, 9},   {1, true, true, true, 8, false, 7},
        // states 2..4 look at both bits from the console too
        {2, true, false, true, 1, true, 14},   {3, false, false, true, 1, false, 7},
        {4, false, true, true, 1, false, 9},
        {10, true, true, true, 1, true, 13},   {14, false, false, false, 1, false, 8},
        {20, false, false, true, 1, true, 14}, {22, false, false, false, 1, false, 9},
        {30, true, true, true, 1, true, 10},   {31, true, true, true, 1, true, 12},
        {101, true, true, false, 1, false, 7}, {100, false, false, true, 1, true, 11},
        {25, true, true, true, 1, true, 6},    {5, false, false, false, 1, false, 6},
    };
    // Each case draws on a node of its own, from 31 up. A case that draws nothing is then caught,
    // since the last picture would still belong to the node of the case before.
    int node = 30;
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "state " << k.state << " block " << k.blockFlag << " device "
                                          << k.deviceFlag << " local " << k.local << " input " << k.num3);
        auto& bl = block2(2, 3);
        // The block is shared by the cases, so each one sets both bits itself: the input's own bit
        // in its Value, the common one in the Value of the ninth input. Without that, a bit from
        // the case before would leak in.
        auto& s = bl.Sd[k.num3 - 1];
        s.Controlled = k.controlledBefore;
        s.State = k.state;
        s.Value = k.deviceFlag ? 1 : 0;
        bl.Sd[8].Value = k.blockFlag ? 1 : 0;
        // Only a console command asks, and the text depends on the direction of the change, so the
        // expected question is chosen from the control flag before the toggle.
        if (k.local) prompt_.expect(k.controlledBefore ? "Убрать контроль?" : "Восстановить контроль?", PromptButton::Ok);
        auto c = commands();
        c.ToggleControl(object(ObjectType::BlockInput2, 2, 3, k.num3), ++node, !k.local);
        EXPECT_EQ(s.Controlled, !k.controlledBefore);
        // Stops the test before back() is called on an empty vector.
        ASSERT_FALSE(host_.pictures.empty());
        EXPECT_EQ(host_.pictures.back(), (std::pair<int, int>{node, k.picture}));
    }
}

// Concentrator, Hodan and Brisa/Tavel elements are shown anew after a control change; plain
// sensors keep their shown flag, and a refused question changes nothing.
TEST_F(ConsoleCommandsTest, ControlOfElementsForgetsTheShownFlag) {
    struct Case {
        int type;
        int address, element;  // Num1, Num2 (element b + 1)
        bool reset;
    };
    const Case cases[] = {{ObjectType::ConcentratorInput, 3, 5, true},
                          {ObjectType::HodanUnit, 4, 2, true},
                          {ObjectType::BrisaTavel, 5, 3, true},
                          {ObjectType::KavoMirta, 6, 0, false},
                          {ObjectType::Gulen, 7, 0, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        auto& d = kavo(2, k.address);
        // Plain sensors have no element number and carry 0, which must map to index 0 just like
        // element 1; other numbers are shifted, so 5 becomes 4. A bare subtraction would give -1
        // for the sensors.
        const int el = k.element == 0 ? 0 : k.element - 1;
        d.Controlled[el] = true;
        d.LastElemFlag[el] = true;
        const SCfgObj o = object(k.type, k.address, k.element, 2);
        auto c = commands();
        // The same object goes through twice: first the console command is cancelled and both
        // flags must survive, then the client's command goes through without a question. The
        // second step therefore starts from the values set above.
        prompt_.expect("Убрать контроль?", PromptButton::Cancel);
        c.ToggleControl(o, 40, false);
        EXPECT_TRUE(d.Controlled[el]);
        EXPECT_TRUE(d.LastElemFlag[el]) << "a cancelled change forgets nothing";
        c.ToggleControl(o, 40, true);
        EXPECT_FALSE(d.Controlled[el]);
        EXPECT_EQ(d.PrevState[el], -1);
        EXPECT_EQ(d.LastElemFlag[el], !k.reset);
    }
}

// Control runs in both directions through a tree of unit, sections and detection units: switching
// a parent carries its children along, and losing the last controlled child takes the section off
// control. The steps share one device, so each starts from the state the step before left.
TEST_F(ConsoleCommandsTest, ControlOfProcessingUnitsSectionsAndDetectionUnits) {
    namespace blk = kavox::poll::block;
    auto c = commands();
    auto& d = kavo(2, 10);
    d.Kind = 26;
    d.Sections.resize(4);
    d.Units.resize(200);
    d.Controlled[0] = true;
    // The field is a unit number counted from 1, so unit 4 is index 3 and section 1 ends at index
    // 2. In the objects below, 100 and 101 name the first and second unit of section 1, and 200
    // names section 2.
    d.Sec2FirstUnit = 4;  // section 1: units 0..2, section 2: units 3..25
    // Just three slots are configured: two in section 1 and one, index 5, in section 2.
    // Unconfigured slots are set on control as well, so the checks can show that they neither hold
    // a section on control nor change with it.
    for (int u : {0, 1, 5}) d.Units[u].Present = true;
    for (auto& s : d.Sections) s.Controlled = true;
    for (auto& u : d.Units) u.Controlled = true;
    d.Sections[0].Name = "Участок 1";

    // Section 1's last controlled unit taken off control takes the section with it.
    c.ToggleControl(object(ObjectType::UnitBrisa, 10, 100, 2, "ДД 1"), 20, true);
    EXPECT_EQ(events_.events.back(), (Ev{137, 27, 10, 100, 2, "Участок 1"})) << "one unit still controlled";
    // After this no configured unit of section 1 is on control, although slot 2 still has its
    // flag. The section is recorded right after the unit, under its own name but with the unit's
    // number 101, and its code 136 lacks the 1000 that marks the client on the unit's event.
    c.ToggleControl(object(ObjectType::UnitBrisa, 10, 101, 2, "ДД 2"), 21, true);
    EXPECT_FALSE(d.Sections[0].Controlled);
    EXPECT_EQ(blk::LatchedState(d.Sections[0]), -1);
    EXPECT_EQ(std::vector<Ev>(events_.events.end() - 2, events_.events.end()),
              (std::vector<Ev>{{1136, 28, 10, 101, 2, "ДД 2"}, {136, 27, 10, 101, 2, "Участок 1"}}));

    // The whole unit: every section and configured unit follows, the unit drawn without alarm.
    c.ToggleControl(object(ObjectType::BodBrisa, 10, 0, 2), 22, true);
    EXPECT_FALSE(d.Controlled[0]);
    // The remembered state is -2 when the whole unit goes off control and -1 when it comes back,
    // so the two directions can be told apart later. Sensors and elements get -1 on removal.
    EXPECT_EQ(d.PrevState[0], -2);
    for (auto& s : d.Sections) EXPECT_FALSE(s.Controlled);
    EXPECT_FALSE(d.Units[5].Controlled);
    EXPECT_TRUE(d.Units[7].Controlled) << "a unit slot that is not configured stays";
    c.ToggleControl(object(ObjectType::BodBrisa, 10, 0, 2), 22, true);
    EXPECT_EQ(d.PrevState[0], -1);
    EXPECT_TRUE(d.Units[0].Controlled && d.Units[1].Controlled && d.Sections[3].Controlled);

    // A section takes its units along.
    c.ToggleControl(object(ObjectType::SectionBrisa, 10, 200, 2), 23, true);
    // Section 2 starts at index 3, so unit 5 follows it, while unit 1 belongs to section 1 and
    // stays on control.
    EXPECT_FALSE(d.Sections[1].Controlled);
    EXPECT_FALSE(d.Units[5].Controlled);
    EXPECT_TRUE(d.Units[1].Controlled);
    EXPECT_EQ(events_.events.back(), (Ev{1136, 27, 10, 200, 2, "Объект"}));
}

TEST_F(ConsoleCommandsTest, RemoteTestsOfOneObject) {
    auto c = commands();
    auto& d = kavo(2, 4);
    d.DkAllowed[0] = true;
    d.State[0] = 11;
    c.DkSelected(object(ObjectType::KavoMirta, 4, 0, 2), false);
    EXPECT_TRUE(events_.events.empty()) << "a sensor not in the norm is not tested";
    d.State[0] = 1;
    // A single test replaces the pending command with 33. The test of all sensors behaves
    // otherwise: it passes over a device that still has a command waiting.
    d.Command = 37;  // an off command still pending gives way
    c.DkSelected(object(ObjectType::KavoMirta, 4, 0, 2), true);
    EXPECT_EQ(events_.events.back(), (Ev{1133, 1, 4, 0, 2, "Объект"}));
    EXPECT_EQ(d.Command, 33);
    EXPECT_EQ(d.CommandRepeat, 0);

    auto& brisa = kavo(2, 5);
    brisa.DkAllowed[0] = true;
    brisa.State[0] = 11;
    c.DkSelected(object(ObjectType::BrisaTavel, 5, 1, 2), false);
    EXPECT_EQ(brisa.Command, 33) << "a Brisa/Tavel element is tested in any state";

    c.DkSelected(object(ObjectType::PemoInput, 101, 3, 2), false);
    // A serial Pemo-IP device gets a request flag for the poll instead of a command number; the
    // UDP device below gets command 3 and a gauge.
    EXPECT_TRUE(pemo(2).DkRequested);

    c.DkSelected(udpObj(ObjectType::PemoInput, 3), false);
    EXPECT_EQ(events_.events.back(), (Ev{133, 11, 101, 3, 2, "Объект"}));
    EXPECT_EQ(udpPemo().Command, 3);
    EXPECT_EQ(host_.gaugeMax, 11);
    EXPECT_EQ(host_.gaugeCaption, "Выполнение команды ДК");

    // Version 1 input: its channel's test; version 2: the block's.
    c.DkSelected(object(ObjectType::BlockInput, 2, 7, 1), false);
    // The test covers the whole channel, not the object's block: channel 2 is Kanal[1], and the
    // event names the channel with its number counted from 0 in the last field.
    EXPECT_EQ(tables_->DarvoSys->Kanal[1].DkPhase, 1);
    EXPECT_EQ(events_.events.back(), (Ev{133, 3, 0, 0, 1, "Канал 2"}));
    // Last[0] = 1 puts the tested input in the norm. DkDone on the block's first input is a
    // leftover of an earlier test and must be cleared when a new one starts, or it would pass for
    // the new result.
    block2(1, 5).Sd[2].Last[0] = 1;
    block2(1, 5).Sd[0].DkDone = true;
    c.DkSelected(object(ObjectType::BlockInput2, 1, 5, 3), false);
    EXPECT_EQ(block2(1, 5).Counter, 1);
    EXPECT_FALSE(block2(1, 5).Sd[0].DkDone);
    EXPECT_EQ(events_.events.back(), (Ev{133, 33, 1, 5, 3, "БЛ 5"}));

    // Processing unit: the direct exchange; five tries without acknowledgement give event 13.
    auto& unit = kavo(2, 10);
    unit.State[0] = 1;
    unit.DevState = 1;
    host_.unitAcks = false;
    // The start is recorded before the exchange, so a failed test leaves two events, 133 and then
    // 13. The host is called once here and touches no table, so the 5 in DkTries is set by the
    // command when the exchange is refused.
    c.DkSelected(object(ObjectType::BodOmbra, 10, 0, 2), false);
    EXPECT_EQ(host_.exchanges, (std::vector<std::array<int, 3>>{{1, 10, 29}}));
    EXPECT_EQ(std::vector<Ev>(events_.events.end() - 2, events_.events.end()),
              (std::vector<Ev>{{133, 29, 10, 0, 2, "Объект"}, {13, 29, 10, 0, 2, "Объект"}}));
    EXPECT_FALSE(unit.DkRequested);
    EXPECT_EQ(unit.DkTries, 5);
    host_.unitAcks = true;
    c.DkSelected(object(ObjectType::BodOmbra, 10, 0, 2), false);
    EXPECT_TRUE(unit.DkRequested);
}

TEST_F(ConsoleCommandsTest, RemoteTestsOfAllSensorsAndFamilies) {
    auto c = commands();
    auto& sensor = kavo(2, 1);
    sensor.Present = true;
    sensor.State[0] = 1;
    sensor.DkAllowed[0] = true;
    auto& busy = kavo(2, 2);
    busy = sensor;
    busy.Command = 37;
    auto& p = pemo(2);
    p.Present = true;
    p.Kind = 11;
    p.State[0] = p.State[3] = 1;
    p.DkAllowed[0] = p.DkAllowed[3] = true;
    auto& unit = kavo(2, 3);
    unit.Present = true;
    unit.Kind = 26;
    unit.State[0] = 1;
    unit.DkAllowed[0] = true;
    // Links the unit to the one node FakeHost knows. The object found there supplies the type,
    // numbers and name of event 13.
    unit.NodeIndex[0] = 7;
    host_.unitObject = object(ObjectType::BodBrisa, 3, 0, 2, "БОД");
    host_.unitAcks = false;
    auto& other = kavo(1, 1);  // a line without port
    other = sensor;

    c.DkAllSensors(true);
    // The sensors share one event for the whole run, followed by one for the unit that did not
    // answer. The failure keeps the plain code 13 although the run was started by a client.
    EXPECT_EQ(events_.events,
              (std::vector<Ev>{{1133, 0, 0, 0, 0, "Kavo Общий"}, {13, 26, 3, 0, 2, "БОД"}}));
    EXPECT_EQ(sensor.Command, 33);
    EXPECT_EQ(busy.Command, 37) << "a pending command is left alone";
    EXPECT_TRUE(p.DkRequested);
    EXPECT_EQ(other.Command, 34);
    EXPECT_EQ(host_.exchanges.size(), 1u);
    EXPECT_EQ(unit.DkTries, 5);

    // Set back to the idle value so that the test of the other family can show the sensor
    // untouched. The concentrator qualifies with a single element in the norm, its fourth; the
    // sensor was given no Kind and is reached by family 0.
    sensor.Command = 34;
    auto& conc = kavo(2, 20);
    conc.Present = true;
    conc.Kind = 1;
    conc.State[3] = 1;
    conc.DkAllowed[3] = true;
    c.DkFamily(1);
    EXPECT_EQ(events_.events.back(), (Ev{133, 0, 0, 0, 0, "Концентраторы"}));
    EXPECT_EQ(conc.Command, 33);
    EXPECT_EQ(sensor.Command, 34) << "another family";
    c.DkFamily(0);
    EXPECT_EQ(sensor.Command, 33);
}

TEST_F(ConsoleCommandsTest, RemoteTestsOfBlockLineChannels) {
    // Version 1: a client's test of channel 3 names it with 0-based num3; refused while it runs
    // and while the line has no link.
    env_.UlmenVersion = 1;
    auto v1 = commands();
    v1.DkUlmenChannel(true, 2);
    EXPECT_EQ(events_.events, (std::vector<Ev>{{1133, 0, 0, 0, 2, "Канал 3"}}));
    EXPECT_EQ(tables_->DarvoSys->Kanal[2].DkPhase, 1);
    // This call is refused because channel 3 is still in phase 1; the next one, for channel 2,
    // because LinkState is 200. The count of 1 after both covers the two refusals.
    v1.DkUlmenChannel(true, 2);
    tables_->DarvoSys->LinkState = 200;
    v1.DkUlmenChannel(false, 1);
    EXPECT_EQ(events_.events.size(), 1u);
    // LinkState is still 200 here, so the run over the channels is handed to the host without that
    // check.
    v1.DkAllUlmenChannels(true);
    EXPECT_EQ(host_.allChannelRuns, 1) << "version 1 runs the channels one after another";

    // Version 2: blocks 1 and 5 present; block 5 has no input in the norm.
    env_.UlmenVersion = 2;
    auto v2 = commands();
    // Both blocks are present and differ in the remembered state, 1 against 21. Block 5 gets no
    // request and no event, but its DkDone is cleared all the same, so an old result does not
    // remain.
    block2(1, 1).Present = block2(1, 5).Present = true;
    block2(1, 1).Sd[0].Last[0] = 1;
    block2(1, 5).Sd[0].Last[0] = 21;
    block2(1, 5).Sd[0].DkDone = true;
    v2.DkAllUlmenChannels(false);
    EXPECT_EQ(events_.events.back(), (Ev{133, 0, 0, 1, 1, "БЛ 1"}));
    EXPECT_EQ(block2(1, 1).Counter, 1);
    EXPECT_EQ(block2(1, 5).Counter, 0);
    EXPECT_FALSE(block2(1, 5).Sd[0].DkDone);
    EXPECT_EQ(events_.events.size(), 2u);

    // Lomar-M-Ulmen: every present channel at once.
    env_.UlmenVersion = 3;
    env_.Edition = 2;
    tables_->DarvoSys->LinkState = 1;
    // This is the one channel marked present here, so a single event is expected. Its last number
    // is 0 for channel 1, counted from 0 as in the version 1 part.
    tables_->DarvoSys->Kanal[0].Present = true;
    auto v3 = commands();
    v3.DkAllUlmenChannels(true);
    EXPECT_EQ(events_.events.back(), (Ev{1133, 0, 0, 0, 0, "Канал 1"}));
    EXPECT_EQ(tables_->DarvoSys->Kanal[0].DkPhase, 1);
}
