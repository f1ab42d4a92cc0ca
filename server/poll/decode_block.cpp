// Kinds 26 (Brisa-M/Tavel-M) and 29 (Ombra): the state reply of a processing unit, code 31 or 32
// from address FE:
//   kind 26, length 36 (or 3D with one unit's parameters at 59..65): p7 + u is the byte of unit u
//   kind 29, length 66 (or 6A with one unit's parameters at 107..110): p7 + u / 2 holds unit u,
//            even u in the low nibble, odd u in the high one
//   p5 bits 0-3 alarm outputs of sections 1-4, bits 4-7 their alarms latched
//   p6 bit 0 ready (the unit bytes are valid), bit 5 a remote test has taken place, bit 6 the
//      tamper input, bit 7 the tamper latched
// Unit bits, Brisa-M/Tavel-M byte: 0, 1 sensing element 1, 2 triggered (latched); 2, 3 their
// faults; 4 link broken; 5 link was broken (latched); 6 tamper; 7 tamper occurred (latched).
// Ombra nibble: 0 triggered (latched); 1 link broken; 2 link was broken (latched); 3 fault.
#include "common/eventcodes.h"
#include "common/objecttypes.h"
#include "server/poll/blockunits.h"
#include "server/poll/linepoll.h"

#include <algorithm>

namespace kavox::poll {

namespace {

using namespace block;

constexpr int kSectionBits = 5, kDeviceBits = 6, kUnitBytes = 7;
constexpr int kReadyBit = 0x01, kDkTakenBit = 0x20, kTamperBit = 0x40, kTamperLatchedBit = 0x80;
constexpr int kSectionAlarmsLatched = 0xF0;
constexpr int kSecondPairAddressBit = 128;

struct UnitBit {
    Flag flag;
    bool second;  // Brisa-M/Tavel-M: the state of sensing element 2
    int code;     // unit and section state
    bool latched;
};

constexpr UnitBit kBrisaBits[8] = {
    {Triggered1, false, EventCode::AlarmTriggered, true},
    {Triggered2, true, EventCode::AlarmTriggered, true},
    {Fault1, false, EventCode::Fault, false},
    {Fault2, true, EventCode::Fault, false},
    {NoLink, false, EventCode::NoLink, false},
    {LinkLost, false, EventCode::NoLink, true},
    {Tamper, false, EventCode::AlarmTamper, false},
    {TamperAlarm, false, EventCode::AlarmTamper, true},
};
constexpr UnitBit kOmbraBits[4] = {
    {Triggered1, false, EventCode::AlarmTriggered, true},
    {NoLink, false, EventCode::NoLink, false},
    {LinkLost, false, EventCode::NoLink, true},
    {Fault1, false, EventCode::Fault, false},
};

}  // namespace

void LinePoll::decodeBlockDevice(TickData& t, Dev& d) {
    d.MissCount = 0;
    const auto& r = t.reply;
    const bool ombra = d.Kind == ObjectType::BodOmbra;
    t.blockAlarm = (r[kDeviceBits] & kTamperBit) != 0 ? 1 : 0;
    for (auto& u : d.Units)
        if (u.Present)
            for (int f = 0; f < kFlags; ++f)
                Now(u, static_cast<Flag>(f)) = false;

    if ((r[kDeviceBits] & kReadyBit) != 0) {
        std::array<int, kavox::tables::kBlockSections + 1> s{};
        std::array<bool, kavox::tables::kBlockSections + 1> latched{};
        s.fill(EventCode::Norm);
        for (std::size_t i = 0; i < d.Units.size(); ++i) {
            TDd& u = d.Units[i];
            if (!u.Present) continue;
            State1(u) = EventCode::Norm;
            if (!ombra) State2(u) = EventCode::Norm;
            const int bits = ombra ? (r[kUnitBytes + static_cast<int>(i) / 2] >> (i % 2 == 0 ? 0 : 4)) & 0x0F
                                   : r[kUnitBytes + static_cast<int>(i)] & 0xFF;
            const std::size_t sec =
                u.Section >= 1 && u.Section <= kavox::tables::kBlockSections ? static_cast<std::size_t>(u.Section) : 0;
            const UnitBit* table = ombra ? kOmbraBits : kBrisaBits;
            const int count = ombra ? 4 : 8;
            for (int b = 0; b < count; ++b) {
                if ((bits & (1 << b)) == 0) continue;
                const UnitBit& ub = table[b];
                Now(u, ub.flag) = true;
                (ub.second ? State2(u) : State1(u)) = ub.code;
                // A section shows the most serious state of its units (alarms above faults above
                // loss of link), so its alarm reactions start whatever its other units report.
                s[sec] = std::max(s[sec], ub.code);
                if (ub.latched) latched[sec] = true;
            }
        }
        d.DevState = EventCode::Norm;
        for (int k = 1; k <= kavox::tables::kBlockSections; ++k) {
            const auto sk = static_cast<std::size_t>(k);
            if (sk - 1 < d.Sections.size()) State(d.Sections[sk - 1]) = s[sk];
            if (s[sk] != EventCode::Norm) d.DevState = std::max(d.DevState, s[sk]);
        }
        bool ack = std::any_of(latched.begin(), latched.end(), [](bool b) { return b; });
        if ((r[kDeviceBits] & (kTamperBit | kTamperLatchedBit)) != 0) {
            d.State[0] = EventCode::AlarmTamper;
            ack = true;
        } else {
            d.State[0] = EventCode::Norm;
        }
        if (d.DkRequested) {
            t.blockAlarm = 0;
            if ((r[kDeviceBits] & kDkTakenBit) != 0 &&
                (r[kSectionBits] & kSectionAlarmsLatched) == kSectionAlarmsLatched) {
                remoteTestDone(d);
                ack = true;
            } else {
                // Counted down, or failed (11) once no tries are left; a failed test asks for no
                // acknowledgement of its own here.
                const int pending = d.Command;
                remoteTestCountdown(d);
                d.Command = pending;
            }
        } else if ((r[kSectionBits] & kSectionAlarmsLatched) != 0) {
            ack = true;
        }
        if (ack) d.Command = command::kAlarmAck;
    }
    blockDeviceDiagnostics(t.line, d, t);
}

// The diagnostics of the selected object, and the next command: the parameters of a selected
// detection unit are asked for (47) until a reply carries them; otherwise only the alarm
// acknowledgement (36) stays pending.
void LinePoll::blockDeviceDiagnostics(int line, Dev& d, const TickData& t) {
    const bool ombra = d.Kind == ObjectType::BodOmbra;
    const auto* o = object(env_.tree.selected);
    auto& view = env_.diag;
    const bool shown = view.gridPanelVisible() && o && o->Num3 == d.PortNum;
    const int unitType = ombra ? ObjectType::UnitOmbra : ObjectType::UnitBrisa;
    if (shown && (o->Type == d.Kind || o->Type == (ombra ? ObjectType::SectionOmbra : ObjectType::SectionBrisa)))
        view.ShowParamTable(line, o->Num1 - 1, t.reply);
    if (shown && o->Type == unitType) {
        const int group = o->Num2 / 100;
        const int address = o->Num2 % 100 + 1 + (group == 3 || group == 4 ? kSecondPairAddressBit : 0);
        d.Command = view.ShowParamValues(o->Type, o->Num2, o->Num3, t.reply, o->Num1, address) ? command::kAlarmAck
                                                                                               : command::kTwoByte;
        return;
    }
    if (d.Command != command::kAlarmAck) d.Command = command::kNone;
}

}  // namespace kavox::poll
