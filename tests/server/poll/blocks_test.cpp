// Pemo-IP blocks and processing units (Brisa-M/Tavel-M, Ombra) over a scripted line and a fake
// clock: their replies decoded, the state engine's pictures, events, sounds and image, and the
// one insert of each pass. Replies are built from the wire description (polltestbed.h).
#include "polltestbed.h"

#include "common/eventcodes.h"
#include "common/objecttypes.h"
#include "server/poll/blockunits.h"
#include "server/status/objectstate.h"

#include <algorithm>

using namespace kavox::polltest;
using kavox::EventCode;
using kavox::ObjectType;
namespace block = kavox::poll::block;
namespace picture = kavox::poll::picture;

namespace {

constexpr int kBod = 5;     // address of the processing unit
constexpr int kPemo = 101;  // a Pemo-IP block always sits at address 101
constexpr uint8_t kReady = 0x01;

// A processing unit's state reply: p5 section bits, p6 device bits, then the unit bytes (kind 26:
// one byte per unit, 52 units; kind 29: two units per byte, 100 bytes).
Bytes BodReply(int kind, uint8_t sectionBits, uint8_t deviceBits, std::map<int, uint8_t> units) {
    const bool ombra = kind == ObjectType::BodOmbra;
    std::vector<uint8_t> payload(ombra ? 102 : 54, 0);
    payload[0] = sectionBits;
    payload[1] = deviceBits;
    for (auto [u, bits] : units) {
        if (ombra)
            payload[static_cast<std::size_t>(2 + u / 2)] |= static_cast<uint8_t>(u % 2 == 0 ? bits : bits << 4);
        else
            payload[static_cast<std::size_t>(2 + u)] = bits;
    }
    return Reply(kBod, 0x31, payload);
}

// A Pemo-IP state reply: live alarms, outputs and remote-test bits, latched alarms, inputs on.
Bytes PemoReply(uint8_t live, uint8_t outputs, uint8_t latched, uint8_t on = 0xFF) {
    return Reply(0xFF, 0x41, {live, outputs, latched, on});
}

struct Blocks : PollTestbed {
    void processingUnit(int kind, std::vector<int> units, const kavox::tables::SCfgObj* section1Child = nullptr) {
        addProcessingUnit(kBod, kind, units, section1Child);
    }
    kavox::tables::TDd& unit(int u) { return dev(kBod).Units[static_cast<std::size_t>(u)]; }
    kavox::tables::TDd& section(int s) { return dev(kBod).Sections[static_cast<std::size_t>(s - 1)]; }
    // The reply is read at the second tick after it is set (the device is alone on the line).
    void next(const Bytes& reply) {
        devices.state[kBod] = reply;
        tick();
        tick();
    }
    // Ticks until a state poll has gone out (a pending command's tick sends none), then the
    // tick that reads its reply.
    void pemoNext(const Bytes& reply) {
        devices.state[0xFF] = reply;
        for (int i = 0; i < 4; ++i) {
            const std::size_t n = devices.seen.size();
            tick();
            for (std::size_t k = n; k < devices.seen.size(); ++k) {
                if (devices.seen[k].cmd == 0x22) {
                    tick();
                    return;
                }
            }
        }
    }
    std::vector<int> codesSince(std::size_t from) const {
        std::vector<int> c;
        for (std::size_t i = from; i < events.events.size(); ++i)
            c.push_back(events.events[i].args.code);
        return c;
    }
    int picture(int node) { return console.pictures.count(node) ? console.pictures[node] : -1; }
};

}  // namespace

// The decoder's byte examples. A section shows the most serious state of its units.
TEST_F(Blocks, ProcessingUnitBytesGiveFlagsUnitStatesAndSections) {
    processingUnit(ObjectType::BodBrisa, {0, 1, 26});
    start();
    next(BodReply(ObjectType::BodBrisa, 0, kReady, {{0, 0x05}, {26, 0x80}}));
    auto& u = unit(0);
    EXPECT_TRUE(block::Now(u, block::Triggered1));
    EXPECT_TRUE(block::Now(u, block::Fault1));
    EXPECT_FALSE(block::Now(u, block::Triggered2));
    EXPECT_EQ(block::State1(u), EventCode::Fault);  // the higher bit wins within the unit
    EXPECT_EQ(block::State2(u), EventCode::Norm);
    EXPECT_EQ(block::State(section(1)), EventCode::AlarmTriggered);
    EXPECT_EQ(block::State(section(3)), EventCode::AlarmTamper);
    EXPECT_EQ(dev(kBod).DevState, EventCode::AlarmTamper);
    // Latched bits ask for the alarm acknowledgement: extended 0x24 to the unit.
    const auto cmds = devices.commandsTo(kBod);
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), 0x24), cmds.end());

    // Tamper (21) in the lower unit and a broken link (10) in the higher one of section 1: the
    // section shows the tamper.
    next(BodReply(ObjectType::BodBrisa, 0, kReady, {{0, 0x80}, {1, 0x10}}));
    EXPECT_EQ(block::State(section(1)), EventCode::AlarmTamper);
    EXPECT_EQ(block::State(section(3)), EventCode::Norm);
}

TEST_F(Blocks, OmbraNibblesAndTheNotReadyReply) {
    processingUnit(ObjectType::BodOmbra, {0, 1});
    start();
    next(BodReply(ObjectType::BodOmbra, 0, kReady, {{0, 0x1}, {1, 0x2}}));  // byte 0x21
    EXPECT_TRUE(block::Now(unit(0), block::Triggered1));
    EXPECT_EQ(block::State1(unit(0)), EventCode::AlarmTriggered);
    EXPECT_TRUE(block::Now(unit(1), block::NoLink));
    EXPECT_EQ(block::State1(unit(1)), EventCode::NoLink);
    EXPECT_EQ(dev(kBod).State[0], EventCode::Norm);

    // Not ready, tamper bits set: states stay, flags are cleared, the block alarm shows.
    next(BodReply(ObjectType::BodOmbra, 0, 0xC0, {{0, 0x1}}));
    EXPECT_EQ(dev(kBod).State[0], EventCode::Norm);
    EXPECT_FALSE(block::Now(unit(0), block::Triggered1));
    EXPECT_EQ(block::State1(unit(0)), EventCode::AlarmTriggered);
    EXPECT_EQ(picture(unit(0).NodeIndex), picture::kOther);
    EXPECT_EQ(block::ShownState(unit(0)), -1);
    EXPECT_EQ(picture(dev(kBod).NodeIndex[0]), picture::kAlarm);  // the block alarm

    // Ready with the latched tamper: device state 21, acknowledged.
    devices.seen.clear();
    next(BodReply(ObjectType::BodOmbra, 0, kReady | 0x80, {}));
    EXPECT_EQ(dev(kBod).State[0], EventCode::AlarmTamper);
    EXPECT_EQ(imageState(kBod), EventCode::AlarmTamper);
}

// Unit flag sequences: after a quiet first reply, each step's unit byte (unit 0 of section 1)
// and what that pass recorded, showed and repeated to the integration clients.
TEST_F(Blocks, UnitFlagSequences) {
    struct Step {
        uint8_t bits;
        std::vector<int> events;
        int shown, picture;
        std::vector<int> xmlOnly = {};
    };
    struct Case {
        const char* what;
        int kind;
        std::vector<Step> steps;
        int sound = -1;  // SoundLevel after the last step; -1: not checked
    };
    const int B = ObjectType::BodBrisa, O = ObjectType::BodOmbra;
    const Case cases[] = {
        {"tamper and triggering rise together", B, {{0x81, {21, 22}, 21, picture::kAlarm}}},
        {"triggering with a fault", B, {{0x05, {22, 12}, 20, picture::kAlarm}}, 1},
        {"element 2 triggering and fault", B, {{0x0A, {23, 13}, 20, picture::kAlarm}}},
        {"lost link hides the fault until it returns",
         B,
         {{0x24, {10}, 10, picture::kNoLink}, {0x04, {12}, 11, picture::kFault}}},
        {"broken link rising on a compared unit records nothing", B, {{0x10, {}, 10, picture::kNoLink}}},
        {"unchanged unit records nothing", B, {{0x01, {22}, 20, picture::kAlarm}, {0x01, {}, 20, picture::kAlarm}}},
        {"back to norm", B, {{0x01, {22}, 20, picture::kAlarm}, {0x00, {1}, 1, picture::kNorm}}},
        {"Ombra triggering with a fault shows the fault", O, {{0x9, {20, 12}, 12, picture::kFault}}, 3},
        {"Ombra triggering alone", O, {{0x1, {20}, 20, picture::kAlarm}}, 1},
        {"Ombra link lost", O, {{0x4, {10}, 10, picture::kNoLink}}, 3},
        {"Ombra link back", O, {{0x4, {10}, 10, picture::kNoLink}, {0x0, {1}, 1, picture::kNorm}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        processingUnit(c.kind, {0});
        start();
        next(BodReply(c.kind, 0, kReady, {}));
        ASSERT_EQ(events.codes(), (std::vector<int>{1, 1}));  // the device, then the unit
        for (const Step& s : c.steps) {
            const std::size_t from = events.events.size();
            const std::size_t inserts = events.inserts.size();
            events.xmlOnly.clear();
            poll->SoundLevel = -1;
            next(BodReply(c.kind, 0, kReady, {{0, s.bits}}));
            EXPECT_EQ(codesSince(from), s.events) << int(s.bits);
            EXPECT_EQ(block::ShownState(unit(0)), s.shown) << int(s.bits);
            EXPECT_EQ(picture(unit(0).NodeIndex), s.picture) << int(s.bits);
            EXPECT_EQ(events.xmlOnly, s.xmlOnly);
            if (!s.events.empty()) {
                // All events of the pass in one insert.
                ASSERT_GT(events.inserts.size(), inserts);
                std::string tuples;
                for (int code : s.events)
                    tuples += "(" + std::to_string(code) + "),";
                EXPECT_EQ(events.inserts[inserts], tuples);
            }
        }
        if (c.sound >= 0) {
            EXPECT_EQ(poll->SoundLevel, c.sound);
        }
    }
}

// A section latched at its alarm keeps showing it until the alarm reset; the device's next change
// after the reset records nothing; reactions of a section run once per rise.
TEST_F(Blocks, SectionLatchedUntilTheAlarmReset) {
    kavox::tables::SCfgObj voskel;
    voskel.Type = ObjectType::VoskelCamera;
    voskel.Num1 = 1;  // point 1: byte 2, bit 0
    processingUnit(ObjectType::BodBrisa, {0}, &voskel);
    start();
    next(BodReply(ObjectType::BodBrisa, 0, kReady, {}));
    EXPECT_EQ(image->SectionStates[kLine][0], EventCode::Norm);
    EXPECT_FALSE(tables.VoskelSys->Image[2] & 0x01);
    next(BodReply(ObjectType::BodBrisa, 0x10, kReady, {{0, 0x01}}));
    EXPECT_EQ(image->SectionStates[kLine][0], EventCode::AlarmTriggered);
    EXPECT_EQ(picture(sectionNode[1]), picture::kAlarm);
    EXPECT_EQ(imageState(kBod), EventCode::AlarmTriggered);  // the summary over the device's norm
    EXPECT_TRUE(tables.VoskelSys->Image[2] & 0x01) << "section reaction";
    tables.VoskelSys->ClearOutputs();
    next(BodReply(ObjectType::BodBrisa, 0, kReady, {}));
    EXPECT_EQ(block::State(section(1)), EventCode::Norm);
    EXPECT_EQ(image->SectionStates[kLine][0], EventCode::AlarmTriggered);  // latched
    EXPECT_EQ(picture(sectionNode[1]), picture::kAlarm);
    EXPECT_FALSE(tables.VoskelSys->Image[2] & 0x01) << "no reaction without a rise";

    // The alarm reset: the image cleared; the sections are shown anew, and the device's next
    // change of state is silent.
    std::memset(image->SectionStates, 0, sizeof image->SectionStates);
    devices.state[kBod] = BodReply(ObjectType::BodBrisa, 0, kReady | 0x40, {});
    tick();  // its poll goes out
    poll->ResetBlockDevices();
    alarmFlag = false;
    const std::size_t from = events.events.size();
    poll->SoundLevel = 0;
    tick();
    EXPECT_EQ(image->SectionStates[kLine][0], EventCode::Norm);
    EXPECT_EQ(picture(sectionNode[1]), picture::kNorm);
    EXPECT_EQ(dev(kBod).State[0], EventCode::AlarmTamper);
    EXPECT_EQ(codesSince(from), std::vector<int>{});
    EXPECT_EQ(poll->SoundLevel, 0);
    EXPECT_TRUE(alarmFlag);
    // The next change is recorded again.
    next(BodReply(ObjectType::BodBrisa, 0, kReady, {}));
    EXPECT_EQ(codesSince(from), std::vector<int>{EventCode::Norm});
}

// The link lost and back: the device records 10 once and its sections and units show no link;
// at its return the device records its state and every unit records its condition again once.
TEST_F(Blocks, LinkLossAndReturnRerecordEveryUnitOnce) {
    processingUnit(ObjectType::BodOmbra, {0, 1, 100});
    settings.KavoNoAnswerTicks[kLine] = 2;
    start();
    next(BodReply(ObjectType::BodOmbra, 0, kReady, {{1, 0x1}}));
    // Units first, then the device.
    ASSERT_EQ(events.codes(), (std::vector<int>{1, 20, 1, 1}));
    std::size_t from = events.events.size();
    devices.silent.insert(kBod);
    for (int i = 0; i < 8 && dev(kBod).State[0] != EventCode::NoLink; ++i)
        tick();
    ASSERT_EQ(dev(kBod).State[0], EventCode::NoLink);
    tick();
    tick();
    EXPECT_EQ(codesSince(from), std::vector<int>{EventCode::NoLink});  // once
    EXPECT_EQ(poll->SoundLevel, kavox::poll::kSoundFault);
    for (int u : {0, 1, 100}) {
        EXPECT_EQ(block::ShownState(unit(u)), EventCode::NoLink);
        EXPECT_EQ(picture(unit(u).NodeIndex), picture::kNoLink);
    }
    EXPECT_EQ(image->SectionStates[kLine][0], EventCode::NoLink);
    EXPECT_EQ(image->SectionStates[kLine][2], EventCode::NoLink);
    EXPECT_EQ(imageState(kBod), EventCode::NoLink);

    from = events.events.size();
    devices.silent.clear();
    for (int i = 0; i < 6; ++i)
        tick();
    // The device's return, then every unit's condition once more.
    EXPECT_EQ(codesSince(from), (std::vector<int>{1, 1, 20, 1}));
    EXPECT_EQ(block::ShownState(unit(1)), EventCode::AlarmTriggered);
    EXPECT_EQ(picture(unit(0).NodeIndex), picture::kNorm);
}

TEST_F(Blocks, SelectedUnitAsksForItsParametersUntilAReplyCarriesThem) {
    processingUnit(ObjectType::BodBrisa, {0, 31});
    start();
    diag.grid = true;
    tree.selected = unit(31).NodeIndex;  // Num2 305: unit address 6 + 128
    const auto sentAfter = [&](const Bytes& reply) {
        devices.state[kBod] = reply;
        tick();  // reads the reply before, sends what it left
        devices.seen.clear();
        tick();  // reads reply, sends what it left
        return devices.seen.empty() ? Request{} : devices.seen.back();
    };
    Request r = sentAfter(BodReply(ObjectType::BodBrisa, 0, kReady, {}));
    ASSERT_FALSE(diag.paramUnitAddresses.empty());
    EXPECT_EQ(diag.paramUnitAddresses.back(), 134);
    // B5 05 FE 01 2F 86 sum: the unit's parameters.
    EXPECT_TRUE(r.extended);
    EXPECT_EQ(r.cmd, 0x2F);
    EXPECT_EQ(r.data, std::vector<uint8_t>{0x86});
    diag.paramsShown = true;
    r = sentAfter(BodReply(ObjectType::BodBrisa, 0, kReady, {}));
    EXPECT_EQ(r.cmd, 0x24);  // shown: the acknowledgement goes out instead
    EXPECT_TRUE(r.extended);
    tree.selected = -1;
    dev(kBod).Command = 33;  // dropped at the next reply
    r = sentAfter(BodReply(ObjectType::BodBrisa, 0, kReady, {}));
    EXPECT_EQ(r.cmd, 0x2E);
}

// The Pemo-IP block: inputs and outputs from the reply, the alarm and its acknowledgement, the
// output's switch-off delay.
TEST_F(Blocks, PemoInputsAlarmAndOutputSwitchOff) {
    auto& d = dev(kPemo);
    addDevice(kPemo, 11, ObjectType::PemoInput);
    d.ElemPresent[1] = true;
    d.NodeIndex[1] = addChild(0, [] {
        kavox::tables::SCfgObj o;
        o.Type = 11;
        o.Num1 = 255;
        o.Num2 = 2;
        o.Num3 = 1;
        o.Name = "Ворота 'Север'";
        return o;
    }());
    d.ElemPresent[8] = true;
    d.AutoOff[8] = 1;  // 5 s
    const int out = addChild(0, [] {
        kavox::tables::SCfgObj o;
        o.Type = 12;
        o.Num1 = 255;
        o.Num2 = 1;
        o.Num3 = 1;
        return o;
    }());
    d.NodeIndex[8] = out;
    d.AlarmMsgOn[1] = true;
    devices.statePoll[0xFF] = 0x22;
    settings.KavoLineQuota[kLine] = 500;
    start();
    pemoNext(PemoReply(0, 0, 0, 0x00));  // both inputs off
    EXPECT_EQ(d.State[0], EventCode::Off);
    pemoNext(PemoReply(0, 0, 0x02));  // on again: 101 first, even with a latched alarm
    EXPECT_EQ(d.State[1], EventCode::On);
    const std::size_t from = events.events.size();
    pemoNext(PemoReply(0x02, 0, 0x02));
    EXPECT_EQ(d.State[1], EventCode::AlarmTriggered);
    ASSERT_FALSE(codesSince(from).empty());
    EXPECT_EQ(codesSince(from).back(), EventCode::AlarmTriggered);
    EXPECT_TRUE(events.events.back().args.popup);
    EXPECT_EQ(events.events.back().args.name, "Ворота 'Север'");
    EXPECT_EQ(poll->SoundLevel, kavox::poll::kSoundAlarm);
    EXPECT_EQ(image->LineStates[kLine][100][1], EventCode::AlarmTriggered);
    // The acknowledgement went to all devices: B5 FF 00 24 23.
    const auto cmds = devices.commandsTo(0xFF);
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), 0x24), cmds.end());

    // Output 1 switched on: off again after its delay.
    pemoNext(PemoReply(0, 0x01, 0));
    EXPECT_EQ(d.State[8], EventCode::On);
    EXPECT_EQ(console.pictures[out], 23);
    EXPECT_EQ(d.SwitchRequest[8], EventCode::Off);  // StateTime 0: the delay is long past
    // ... and the output switch went to all devices with output 1 off: B5 FF 01 23 00 sum.
    bool switchedOff = false;
    for (const auto& r : devices.seen)
        switchedOff = switchedOff || (r.addr == 0xFF && r.cmd == 0x23 && r.data == std::vector<uint8_t>{0});
    EXPECT_TRUE(switchedOff);
}

// The initial status of the integration server reports sections and units from what the engine
// stored: a section's state, a unit's shown state.
TEST_F(Blocks, InitialStatusReportsSectionsAndUnitsFromTheEngine) {
    for (int kind : {+ObjectType::BodBrisa, +ObjectType::BodOmbra}) {
        SCOPED_TRACE(kind);
        reset();
        processingUnit(kind, {0, 1});
        unit(1).Controlled = false;
        start();
        next(BodReply(kind, 0, kReady, {{0, kind == ObjectType::BodOmbra ? 0x8 : 0x04}, {1, 0x1}}));
        const auto state = [&](int node) {
            return kavox::status::ObjectStateOf(tree.nodes[static_cast<std::size_t>(node)].obj, tables);
        };
        EXPECT_EQ(state(unit(0).NodeIndex).code,
                  kind == ObjectType::BodOmbra ? EventCode::Fault : EventCode::RemoteTestFailed);
        EXPECT_EQ(state(unit(1).NodeIndex).code, EventCode::AlarmTriggered);
        EXPECT_FALSE(state(unit(1).NodeIndex).controlled);
        EXPECT_EQ(state(sectionNode[1]).code, EventCode::AlarmTriggered);
        EXPECT_EQ(state(sectionNode[3]).code, EventCode::Norm);
    }
}
