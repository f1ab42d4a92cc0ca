/*
 * Carries out the console's and the clients' commands: switching, opening and closing protection
 * devices, panel work, outgoing calls, control toggles and remote tests. A command finds its table
 * record, checks ranges, ports and state, records an event and leaves a request in that record,
 * such as Command, Wanted or SwitchRequest. The remote test of a processing unit differs: it is a
 * direct serial exchange made through the host. The records of UDP lines are read and written
 * under the line's Lock, which is released before an event is recorded or the operator is asked.
 */
#include "server/console/commands.h"

#include "common/eventcodes.h"
#include "common/myapi.h"
#include "common/objecttypes.h"
#include "common/prompt.h"
#include "server/blocks/ulmen1line.h"
#include "server/blocks/ulmen2line.h"
#include "server/console/devicewrites.h"
#include "server/poll/blockunits.h"
#include "server/tables/locate.h"
#include "server/udp/udpframes.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace kavox::console {

using namespace kavox::tables;
using kavox::EventCode;
using kavox::ObjectType;

namespace {

constexpr int kRemoteOffset = 1000;  // a client's command records the local code + 1000
// 34 is also the idle value: requestDkIfIdle accepts a device only while its Command holds it.
constexpr int kNoCommand = 34, kRemoteTestCommand = 33, kWriteCommand = 32, kOffCommand = 37, kOnCommand = 38,
              kPultStartCommand = 39, kPultEndCommand = 35;
constexpr int kUdpInputMask = 1, kUdpRemoteTest = 3, kUdpOutputs = 4;  // UDP Pemo-IP device commands
constexpr int kUdpWantOff = 1, kUdpWantOn = 2;
constexpr int kBridgeOn = 101, kBridgeOff = 100;  // version 3 output states
// Versions 1 and 2 share 1 for on. Only version 2 code compares with 2 for off; version 1 code
// takes everything but 1 as off.
constexpr int kOutputOnV12 = 1, kOutputOffV2 = 2;
constexpr int kPanelWork = 30;
constexpr int kKindPemo = 11, kKindBrisaM = 26, kKindOmbra = 29;  // device kinds of a Kavo line record
constexpr int kNorm = 1;
constexpr int kProcessingUnitDkTries = 5;
// A UDP barrier command may run just under a minute; the gauge counts in 0.864 s units
// (days x 100000).
constexpr double kUdpBarrierDays = 0.0006944442;
constexpr double kUdpDkDays = 10.0 / 86400.0;
constexpr double kGaugeUnitsPerDay = 100000.0;
constexpr const char* kBarrierCaption = "Выполнение команды УЗ \"Quarn\"";
constexpr const char* kDkCaption = "Выполнение команды ДК";

bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }
// A negative index would turn into a huge one here, so range checks have to come before the call.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Types that OnOff switches as whole devices with commands 38 and 37; a concentrator input goes
// through the zone mask instead.
bool isSensor(int type) {
    return type == ObjectType::KavoMirta || type == ObjectType::Fjorn || type == ObjectType::KavoMirtaC;
}

// Refers to column 0 of the row, while ToggleControl resets column 1 directly. The caller must
// hold the line's Lock for as long as it uses the reference.
int& udpValue(TAlarmUnit& u, int field) { return u.Values[at(field)][0]; }

// Rounds to the nearest unit: the barrier's 0.0006944442 days make 69.44 and so 69 units.
int gaugeUnits(double days) { return static_cast<int>(std::lround(days * kGaugeUnitsPerDay)); }

std::string numbered(const std::string& word, int n) { return word + " " + std::to_string(n); }

// Control switched on or off, locally or by a client's command.
int controlCode(bool controlled, bool remote) {
    return (controlled ? EventCode::ControlOn : EventCode::ControlOff) + (remote ? kRemoteOffset : 0);
}

}  // namespace

// Blocks the caller for the whole exchange. Without an acknowledgement the waits alone add up to
// 300 + 5 x 200 = 1300 ms for kind 26 and 300 + 5 x 300 = 1800 ms for the others.
bool ExchangeProcessingUnitDk(kavox::serial::CSerial& port, int address, int kind) {
    constexpr unsigned kDrainWaitMs = 300;
    constexpr uint8_t kDkCommand = 0x21;
    constexpr int kAck = 0x30;
    const unsigned replyWaitMs = kind == kKindBrisaM ? 200 : 300;
    // Gives a late reply time to arrive, so that the read below takes it out and the first try
    // does not mistake it for its own answer.
    Delay(kDrainWaitMs);
    kavox::serial::TKavoReply reply{};
    port.ReadReply(address, reply);  // whatever was waiting; its result is not used
    for (int i = 0; i < kProcessingUnitDkTries; ++i) {
        port.SendExtCmd(static_cast<uint8_t>(address), kDkCommand, true);
        Delay(replyWaitMs);
        // Cleared before each read, so an acknowledgement byte left from an earlier reply cannot
        // count for this try.
        reply = {};
        // Both a positive result and 0x30 in the fifth byte are needed; any other answer uses up
        // one try.
        if (port.ReadReply(address, reply) > 0 && reply[4] == kAck) return true;
    }
    return false;
}

namespace {

// The tree picture of a version-2 block input right after its control changed.
int Ulmen2InputPicture(int state, bool controlled, bool blockFlag, bool deviceFlag, bool local, int num3) {
    // Without control each picture is the controlled one plus 5 (7 and 12, 9 and 14, 8 and 13);
    // pictures 6, 10 and 11 do not depend on control.
    const int plain = controlled ? 7 : 12, alarm = controlled ? 9 : 14;
    switch (state) {
        // For the eighth input under control with the block's bit set, a local command gives 7 and
        // a client's command gives 9.
        case 1:
            // A local command looks at the input's own bit, the eighth input at the block's bit
            // the other way round.
            if (local) return num3 == 8 ? (blockFlag ? plain : alarm) : (deviceFlag ? alarm : plain);
            return blockFlag || deviceFlag ? alarm : plain;
        // Here either bit means alarm for local commands too; the special reading of the eighth
        // input holds for state 1 only.
        case 2: case 3: case 4: return blockFlag || deviceFlag ? alarm : plain;
        case 10: case 11: case 12: case 13: case 14: return controlled ? 8 : 13;
        case 20: case 21: case 22: return alarm;
        case 30: return 10;
        case 31: case 101: return plain;
        case 100: return 11;
        default: return 6;
    }
}

}  // namespace

// The state alone decides here, without the alarm bits that Ulmen2InputPicture looks at for states
// 1 to 4. State 25 counts as an alarm here, while the version 2 function gives it the default
// picture 6.
int UlmenInputPicture(int state, bool controlled) {
    switch (state) {
        case 1: case 2: case 3: case 4: case 31: case 101: return controlled ? 7 : 12;
        case 10: case 11: case 12: case 13: case 14: return controlled ? 8 : 13;
        case 20: case 21: case 22: case 25: return controlled ? 9 : 14;
        case 30: return 10;
        case 100: return 11;
        default: return 6;
    }
}

ConsoleCommands::ConsoleCommands(DeviceTables& tables, kavox::poll::PollEvents& events, CommandHost& host,
                                 const ConsoleEnv& env, const CommandSettings& settings)
    : t_(tables), events_(events), host_(host), env_(env), s_(settings) {}

// ---- helpers -------------------------------------------------------------------------------------

void ConsoleCommands::record(int code, const SCfgObj& o, int outType) {
    // Takes the numbers as the object carries them. Where the event must show other ones, such as
    // the UDP line found by address, the long form below is called.
    record(code, o.Type, o.Num1, o.Num2, o.Num3, o.Name, outType);
}

// The operator fields come from the settings, also when a client gave the command; what marks a
// client's command is the offset in the code.
void ConsoleCommands::record(int code, int type, int num1, int num2, int num3, const std::string& name, int outType) {
    kavox::journal::EventArgs a;
    a.code = code;
    a.devType = type;
    a.num1 = num1;
    a.num2 = num2;
    a.num3 = num3;
    a.name = name;
    a.opFn = s_.OperatorFn;
    a.opN1 = s_.OperatorN1;
    a.opN2 = s_.OperatorN2;
    a.outType = outType;
    events_.AddEvent(a);
}

bool ConsoleCommands::portOf(const SCfgObj& o) const {
    return in(o.Num3, 1, kKavoLines) && s_.KavoPortNum[at(o.Num3 - 1)] != 0;
}

// The line index is the position of the object's address in the list, and the first match wins.
// The port must be positive but is not compared. The result is -1 for an unknown address or a
// position beyond the tables, so callers test it before indexing; events show the index plus 1.
int ConsoleCommands::udpLine(const SCfgObj& o) const {
    if (o.UdpAddress.empty() || o.UdpPort <= 0) return -1;
    const auto& list = env_.UdpAddressList;
    const auto it = std::find(list.begin(), list.end(), o.UdpAddress);
    if (it == list.end()) return -1;
    const int line = static_cast<int>(it - list.begin());
    return line < kUdpLines ? line : -1;
}

namespace {

// Takes the channel as Num1 gives it, from 1, and checks it before it is used as an index.
bool ulmenPort(const CommandSettings& s, int channel1) {
    return in(channel1, 1, kUlmenChannels) && s.UlmenMPortNum[at(channel1 - 1)] != 0;
}

}  // namespace

// ---- on and off ------------------------------------------------------------------------------------

void ConsoleCommands::OnOff(const SCfgObj& o, double now) {
    // The command toggles: its direction comes from the element's present state. A type whose port
    // or edition condition fails matches no later branch and ends without an event.
    const int type = o.Type;
    // Version 1 has a single port, so the first channel's number alone tells whether that line
    // runs.
    const bool v1Port = s_.UlmenMPortNum[0] != 0;
    const TableEntry e = Locate(type, o.Num1, o.Num2, o.Num3);

    if (isSensor(type) || type == ObjectType::ConcentratorInput) {
        TKavo_KoncentratorDev* d = KavoDevice(t_, e);
        // The key is asked last, so the operator is not bothered for a device that has no record
        // or no port. A refusal leaves no event and no command.
        if (!d || !portOf(o) || !host_.askAdminKey(false)) return;
        const auto el = at(e.index);
        const bool off = d->State[el] == EventCode::Off;
        if (type == ObjectType::ConcentratorInput) {
            // The event depends on control, the command does not: an input without control is
            // switched without a journal row.
            if (d->Controlled[el]) record(off ? EventCode::OnSent : EventCode::OffSent, o);
            // The zone mask: every input as it is now, the commanded one as wanted.
            for (int i = 0; i < kKavoElements; ++i) d->OutputOn[at(i)] = d->State[at(i)] != EventCode::Off;
            // Must follow the loop, which has just set this element to its present state. With
            // inputs 1 and 2 on and 3 off, a command on input 2 gives the mask on, off, off.
            d->OutputOn[el] = off;
            d->Command = kWriteCommand;
            d->CommandRepeat = 0;
            return;
        }
        if (off) {
            if (d->Controlled[0]) record(EventCode::OnSent, o);
            d->Command = kOnCommand;
        } else {
            // Only switching off is confirmed. The question comes before the event, so any answer
            // but Yes leaves no trace.
            if (ShowPrompt("Вы действительно ходите отключить устройство?", "Предупреждение", PromptIcon::None,
                           kButtonsYesNo) != PromptButton::Yes)
                return;
            if (d->Controlled[0]) record(EventCode::OffSent, o);
            d->Command = kOffCommand;
        }
        d->CommandRepeat = 0;
        return;
    }
    // Comes down to v1Port or edition 2: outputs behind the bridge need no port of their own, all
    // others need the version 1 port.
    if (type == ObjectType::BlockOutput && ((v1Port && env_.Edition != 2) || env_.Edition == 2)) {
        TDarvoIu* out = BlockIu(t_, e);
        if (!out) return;
        // Version 1 keeps the output on as State 1 and switches off by itself after the delay;
        // version 3 (behind the bridge) reads 101 for on and has no automatic switch-off.
        const bool version1 = env_.Edition != 2;
        // Only the exact on value counts as on. An output with any other reading is taken as off,
        // and the command switches it on.
        const bool on = out->State == (version1 ? kOutputOnV12 : kBridgeOn);
        record(on ? EventCode::OffSent : EventCode::OnSent, o);
        SwitchBlockOutput(*out, !on, now, version1);
        return;
    }
    if (type == ObjectType::BlockOutput2 && ulmenPort(s_, o.Num1)) {
        TDarvoBl* bl = Block(t_, e);
        TDarvoIu* out = BlockIu(t_, e);
        if (!bl || !out) return;
        // The test runs the other way round from version 1: only 2 counts as off, so an output
        // with any other reading is switched off.
        const bool off = out->State == kOutputOffV2;
        record(off ? EventCode::OnSent : EventCode::OffSent, o);
        SwitchBlockOutput2(*bl, *out, off, now, !e.secondGroup);
        return;
    }
    if (type == ObjectType::UlmenCamera && v1Port) {
        TDarvoIu* out = BlockIu(t_, e);
        if (!out) return;
        // Both queues are emptied before the chosen camera is set, so that no camera queued
        // earlier follows it.
        for (auto* queue : {&t_.DarvoSys->CamSlots, &t_.DarvoSys->CamSlotsNext})
            for (TDarvoCamSlot& slot : *queue) slot = TDarvoCamSlot{};
        if (s_.HasUlmenCamGroups) host_.cameraGroupsOff();
        // The slot takes numbers from 0, and the output's state is reduced to 1 for on and 2 for
        // anything else.
        host_.setUlmenCamSlots({o.Num1 - 1, o.Num2 - 1, o.Num3 - 1, out->State == kOutputOnV12 ? 1 : 2});
        return;
    }
    // For block inputs this command means open; the way back is Close, which calls barrier with
    // the other direction.
    if ((type == ObjectType::BlockInput && (v1Port || env_.Edition == 2)) ||
        (type == ObjectType::BlockInput2 && ulmenPort(s_, o.Num1))) {
        barrier(o, true, now);
        return;
    }
    if (type == ObjectType::VoskelCamera) {
        if (!in(o.Num1, 1, kVoskelPoints)) return;
        auto& v = *t_.VoskelSys;
        // SetOutput and OutputOn take the point number from 1, so Num1 goes in unshifted after its
        // range check.
        v.SetOutput(o.Num1, v.OutputOn(o.Num1) == 0);
        return;
    }
    if (type == ObjectType::AdamRelay) {
        // The module and relay arrays are indexed directly below, so the table and both indexes
        // that Locate returned are checked first.
        if (e.table != Table::AdamRelay || !in(e.line, 0, kAdamModules - 1) || !in(e.index, 0, kAdamRelays - 1)) return;
        auto& m = t_.Adam4068Sys->Module[at(e.line)];
        const auto r = at(e.index);
        if (m.State[r] == EventCode::Off) {
            m.Command[r] = EventCode::On;
            record(EventCode::OnSent, o);
            // OffTime is a point in time in days like now, so the delay in seconds is converted
            // before it is added. A setting of 0 leaves the relay on until it is commanded off.
            if (m.AutoOff[r] > 0) m.OffTime[r] = now + AutoOffSeconds(m.AutoOff[r]) * kSecondDays;
        } else {
            m.Command[r] = EventCode::Off;
            record(EventCode::OffSent, o);
        }
        return;
    }
    if (type == ObjectType::PemoOutput || type == ObjectType::PemoInput) {
        const bool input = type == ObjectType::PemoInput;
        const int k = o.Num2 - 1;
        // Num2 counts from 1 for inputs and outputs alike, but the two have different limits, so
        // the upper bound depends on the type.
        if (!in(k, 0, input ? kPemoInputs - 1 : kPemoOutputs - 1)) return;
        if (o.UdpUse) {
            const int line = udpLine(o);
            if (line < 0) return;
            // Handed over before this function takes the Lock: udpBarrier locks the same mutex,
            // and a std::mutex must not be locked twice by one thread.
            if (input && o.Tordal) {
                barrier(o, true, now);
                return;
            }
            auto& ch = t_.Kavo2Sys->Line[at(line)];
            auto& dev = ch.Dev[at(kPemoAddressIndex)];
            bool on = false;
            {
                // The state is read under one lock and the request is written under a second one,
                // so that record in between runs without holding up the line.
                std::lock_guard<std::mutex> lock(ch.Lock);
                auto& units = input ? dev.Inputs : dev.Outputs;
                // The lists have their own length, which may be less than the fixed limit k was
                // checked against.
                if (at(k) >= units.size()) return;
                // An input is on when it is switched on at the device, whatever its alarm level.
                on = udpValue(units[at(k)], input ? udp::kEnabled : udp::kOutState) == 1;
            }
            // The event shows the UDP line found by address, counted from 1, in place of the
            // object's own Num3.
            record(on ? EventCode::OffSent : EventCode::OnSent, type, o.Num1, o.Num2, line + 1, o.Name);
            std::lock_guard<std::mutex> lock(ch.Lock);
            auto& units = input ? dev.Inputs : dev.Outputs;
            // The request is stored with the unit, while Command below tells the device which
            // group to send: 1 for the input mask, 4 for the outputs.
            units[at(k)].Wanted = on ? kUdpWantOff : kUdpWantOn;
            dev.Command = input ? kUdpInputMask : kUdpOutputs;
            dev.CommandRepeat = 0;
            return;
        }
        if (!in(o.Num3, 1, kKavoLines)) return;
        // The Pemo-IP device has one fixed place on each line, so Num1 plays no part in finding
        // it.
        auto& pemo = t_.KavoSys->Dev[at(o.Num3 - 1)][at(kPemoAddressIndex)];
        if (input && o.Tordal) {
            barrier(o, true, now);
            return;
        }
        if (input) {
            // On a Kavo line an input is switched only after the administrator's key, which OnOff2
            // asks for; the outputs below need no key.
            OnOff2(o);
            return;
        }
        // Inputs and outputs share one element array, with the outputs starting at
        // kPemoOutputElement. For output 1, k is 0 and the first output element is read.
        const bool on = pemo.PrevState[at(kPemoOutputElement + k)] == EventCode::On;
        record(on ? EventCode::OffSent : EventCode::OnSent, o);
        SwitchPemoOutput(pemo, k, !on, now, true);
    }
}

// Switches an input of a Pemo-IP device on a Kavo line. It checks type and ranges itself and so
// does not rely on the tests made in OnOff.
void ConsoleCommands::OnOff2(const SCfgObj& o) {
    if (o.Type != ObjectType::PemoInput || !in(o.Num2, 1, kPemoInputs) || !in(o.Num3, 1, kKavoLines)) return;
    if (!host_.askAdminKey(false)) return;
    auto& pemo = t_.KavoSys->Dev[at(o.Num3 - 1)][at(kPemoAddressIndex)];
    const auto el = at(o.Num2 - 1);
    const bool off = pemo.PrevState[el] == EventCode::Off;
    record(off ? EventCode::OnSent : EventCode::OffSent, o);
    // The wanted state is kept per element, while Command belongs to the whole device, so the
    // request has to be in place for the write command to mean anything.
    pemo.SwitchRequest[el] = off ? EventCode::On : EventCode::Off;
    pemo.Command = kWriteCommand;
    pemo.CommandRepeat = kPemoCommandRepeat;
}

// Only ever switches off. The object names the family and, for version 2 blocks, the channel and
// output group; its own output gets no special treatment.
void ConsoleCommands::OnOffAll(const SCfgObj& o, double now) {
    switch (o.Type) {
        case ObjectType::VoskelCamera:
            t_.VoskelSys->ClearOutputs();
            record(EventCode::AllOffSent, o.Type, o.Num1, o.Num2, o.Num3, "ТВ-камеры \"Voskel\"");
            return;
        case ObjectType::AdamRelay:
            // Each relay of each module is commanded off, whatever its present state, and one
            // event stands for all of them.
            for (auto& m : t_.Adam4068Sys->Module) m.Command.fill(EventCode::Off);
            record(EventCode::AllOffSent, o.Type, o.Num1, o.Num2, o.Num3, "Адам-4068(9)/4168");
            return;
        case ObjectType::BlockOutput2: {
            if (!ulmenPort(s_, o.Num1) || !in(o.Num3, 1, 2 * kUlmenOutputs)) return;
            // A Num3 above kUlmenOutputs selects the second output group; the same group is then
            // switched in all blocks of the channel.
            const bool second = o.Num3 > kUlmenOutputs;
            record(EventCode::AllOffSent, o.Type, o.Num1, 0, 0, second ? "ВК Ulmen" : "ИУ Ulmen");
            // Only outputs that are present and read on get a command. They share the event
            // recorded above, which carries 0 for block and output.
            for (TDarvoBl& bl : t_.DarvoSys2->Bl[at(o.Num1 - 1)])
                for (TDarvoIu& out : second ? bl.Iu2 : bl.Iu)
                    if (out.Present && out.State == kOutputOnV12) SwitchBlockOutput2(bl, out, false, now, false);
            return;
        }
        case ObjectType::PemoOutput: {
            if (o.UdpUse) {
                const int line = udpLine(o);
                if (line < 0) return;
                auto& ch = t_.Kavo2Sys->Line[at(line)];
                auto& dev = ch.Dev[at(kPemoAddressIndex)];
                for (int k = 0; k < kPemoOutputs; ++k) {
                    bool on = false;
                    {
                        std::lock_guard<std::mutex> lock(ch.Lock);
                        // Output k and input k are looked at together, so the loop ends with the
                        // shorter list.
                        if (at(k) >= dev.Outputs.size() || at(k) >= dev.Inputs.size()) break;
                        // An output whose input has the Tordal mark drives a protection device.
                        // The common switch-off passes over it, as it must be moved by an open or
                        // close command only.
                        on = udpValue(dev.Outputs[at(k)], udp::kOutState) == 1 && !dev.Inputs[at(k)].Tordal;
                    }
                    if (!on) continue;
                    record(EventCode::OffSent, o.Type, o.Num1, k + 1, line + 1, o.Name);
                    std::lock_guard<std::mutex> lock(ch.Lock);
                    dev.Outputs[at(k)].Wanted = kUdpWantOff;
                    dev.Command = kUdpOutputs;
                    dev.CommandRepeat = 0;
                }
                return;
            }
            if (!in(o.Num3, 1, kKavoLines)) return;
            auto& pemo = t_.KavoSys->Dev[at(o.Num3 - 1)][at(kPemoAddressIndex)];
            for (int k = 0; k < kPemoOutputs; ++k) {
                const auto e = at(kPemoOutputElement + k);
                // TordalFlag is indexed by input, and output k belongs to input k, so this spares
                // the protection devices just as the UDP branch does.
                if (pemo.PrevState[e] != EventCode::On || pemo.TordalFlag[at(k)]) continue;
                record(EventCode::OffSent, o);
                pemo.SwitchRequest[e] = EventCode::Off;
            }
            // Sent even when nothing was on.
            pemo.Command = kPemoOutputCommand;
            pemo.CommandRepeat = kPemoCommandRepeat;
            return;
        }
        default: return;
    }
}

// ---- protection devices ------------------------------------------------------------------------------

// Open and close of a protection device, by family. Open and close differ only in the direction:
// which position of the first output (version 3), which output level with which position bit
// (version 2) asks for the pulse, and which way the Pemo-IP output is driven.
void ConsoleCommands::barrier(const SCfgObj& o, bool open, double now) {
    const int code = open ? EventCode::OpenSent : EventCode::CloseSent;
    const TableEntry e = Locate(o.Type, o.Num1, o.Num2, o.Num3);
    if (o.Type == ObjectType::BlockInput) {
        TDarvoBl* bl = Block(t_, e);
        // Input and output are paired by index inside the block, so the index must fit the outputs
        // even if the block has more inputs.
        if (!bl || !in(e.index, 0, kUlmenOutputs - 1)) return;
        TDarvoSd& input = bl->Sd[at(e.index)];
        TDarvoIu& out = bl->Iu[at(e.index)];
        // Open tries version 1 first, close the bridge (version 3) first.
        const bool version1 = open ? s_.UlmenMPortNum[0] != 0 : env_.Edition != 2;
        if (version1) {
            // Matters for close only: an open command gets here with the port already tested.
            if (s_.UlmenMPortNum[0] == 0) return;
            record(code, o, o.OutType);
            BarrierV1(input, out, open);
            host_.startGauge(kBarrierTicksV1, nullptr);
            return;
        }
        // Version 3: the block's first output tells the device's position.
        record(code, o, open ? o.OutType : 0);
        // The output is driven opposite to the block's first output. Open with 101 there switches
        // off and sets Flag; open with 100 switches on and clears it. Close switches the same way
        // but with Flag reversed. With any other reading the output is left alone.
        if (bl->Iu[0].State == kBridgeOn) {
            SwitchBlockOutput(out, false, now, false);
            out.Flag = open;
        } else if (bl->Iu[0].State == kBridgeOff) {
            SwitchBlockOutput(out, true, now, false);
            out.Flag = !open;
        }
        host_.startGauge(s_.UlmenGaugeMax, nullptr);
        input.LastAlarm = 0;
        return;
    }
    if (o.Type == ObjectType::BlockInput2) {
        TDarvoBl* bl = Block(t_, e);
        if (!ulmenPort(s_, o.Num1) || !bl || !in(e.index, 0, 2 * kUlmenOutputs - 1)) return;
        TDarvoSd& input = bl->Sd[at(e.index)];
        // The index runs through both groups in a row: with n outputs in a group, index n - 1 is
        // the last of Iu and index n the first of Iu2.
        TDarvoIu& out = e.index < kUlmenOutputs ? bl->Iu[at(e.index)] : bl->Iu2[at(e.index - kUlmenOutputs)];
        record(code, o);
        // The pulse is asked when the output stands where the command drives it and the device
        // has not moved (open) or has (close).
        const bool pulse = open ? (out.State == kOutputOnV12 && input.Value == 0)
                                : (out.State == kOutputOffV2 && input.Value != 0);
        // Without a pulse, open drives the output on and close drives it off; a pulse reverses
        // that. Open with State 1 and Value 0 is a pulse and sends off; close with State 2 and a
        // non-zero Value is one and sends on.
        SwitchBlockOutput2(*bl, out, open ? !pulse : pulse, now, false);
        // Keeps for later processing whether the level just sent was a pulse or the command's
        // normal level.
        input.Flag2 = pulse;
        input.LastAlarm = kBarrierTicksV2;
        host_.startGauge(kBarrierTicksV2, nullptr);
        return;
    }
    // The limit is the number of outputs, not of inputs, because input n is moved through output
    // n.
    if (o.Type != ObjectType::PemoInput || !in(o.Num2, 1, kPemoOutputs)) return;
    if (o.UdpUse) {
        const int line = udpLine(o);
        if (line >= 0) udpBarrier(o, line, open, now);
        return;
    }
    if (!in(o.Num3, 1, kKavoLines)) return;
    auto& pemo = t_.KavoSys->Dev[at(o.Num3 - 1)][at(kPemoAddressIndex)];
    record(code, o);
    // The line's quota is 500 div its polled devices, so four devices give 125. PemoBarrier and
    // the gauge get the same number and therefore stay in step.
    const int quota = s_.KavoLineQuota[at(o.Num3 - 1)];
    PemoBarrier(pemo, o.Num2 - 1, open, quota);
    host_.startGauge(quota, open ? kBarrierCaption : nullptr);
}

// A UDP Pemo-IP barrier: the output's request and the input's wait (1 for the device to move, 2
// to be switched back) with a deadline just under a minute ahead. Every command sent is recorded,
// also the one whose output already stands where the command drives it (the device is then
// pulsed back), so no switching of a protection device goes out without its journal row.
void ConsoleCommands::udpBarrier(const SCfgObj& o, int line, bool open, double now) {
    auto& ch = t_.Kavo2Sys->Line[at(line)];
    auto& dev = ch.Dev[at(kPemoAddressIndex)];
    const auto k = at(o.Num2 - 1);
    bool outOn = false;
    {
        std::lock_guard<std::mutex> lock(ch.Lock);
        // The lists are checked under the same lock as the read; an index beyond either one ends
        // the command before anything is recorded.
        if (k >= dev.Outputs.size() || k >= dev.Inputs.size()) return;
        outOn = udpValue(dev.Outputs[k], udp::kOutState) == 1;
    }
    record(open ? EventCode::OpenSent : EventCode::CloseSent, ObjectType::PemoOutput, o.Num1, o.Num2, line + 1,
           o.Name);
    {
        std::lock_guard<std::mutex> lock(ch.Lock);
        // The output is always asked for the opposite of its present state; the direction of the
        // command only shows in the wait value below.
        dev.Outputs[k].Wanted = outOn ? kUdpWantOff : kUdpWantOn;
        // With the output off, open asks for on with wait 2 and close asks for on with wait 1.
        // With the output on, open asks for off with wait 1 and close for off with wait 2.
        udpValue(dev.Inputs[k], udp::kTordalWait) = (open == outOn) ? 1 : 2;
        // now is in days, so the sum is an absolute deadline: 0.0006944442 x 86400 is a little
        // under 60 s.
        dev.Inputs[k].Time = now + kUdpBarrierDays;
        dev.Command = kUdpOutputs;
        dev.CommandRepeat = 0;
    }
    host_.startGauge(gaugeUnits(kUdpBarrierDays), open ? nullptr : kBarrierCaption);
}

// The counterpart of OnOff for protection devices. Types without one are ignored; ports and ranges
// are checked in barrier.
void ConsoleCommands::Close(const SCfgObj& o, double now) {
    switch (o.Type) {
        case ObjectType::BlockInput:
        case ObjectType::BlockInput2:
        case ObjectType::PemoInput:
            barrier(o, false, now);
            return;
        default: return;
    }
}

// ---- panel work ------------------------------------------------------------------------------------

void ConsoleCommands::PanelWork(const SCfgObj& o) {
    if ((o.Type != ObjectType::KavoMirta && o.Type != ObjectType::Fjorn) || !portOf(o)) return;
    TKavo_KoncentratorDev* d = KavoDevice(t_, Locate(o.Type, o.Num1, o.Num2, o.Num3));
    // State 30 means panel work is already going on, so neither the key nor a second command is
    // asked for.
    if (!d || d->State[0] == kPanelWork) return;
    // Asked after all other checks and before the event, so a refused key leaves the journal and
    // the device untouched.
    if (!host_.askAdminKey(true)) return;
    record(EventCode::PanelWorkSent, o);
    d->Command = kPultStartCommand;
    d->CommandRepeat = 0;
}

void ConsoleCommands::PanelWorkEnd(const SCfgObj& o) {
    // Ending panel work needs neither the key nor a particular state, only a device record on a
    // line with a port.
    if (o.Type != ObjectType::Gulen || !portOf(o)) return;
    TKavo_KoncentratorDev* d = KavoDevice(t_, Locate(o.Type, o.Num1, o.Num2, o.Num3));
    if (!d) return;
    record(EventCode::PanelWorkEndSent, o);
    d->Command = kPultEndCommand;
    d->CommandRepeat = 0;
}

// ---- outgoing calls ------------------------------------------------------------------------------

void ConsoleCommands::ConnectBlock(const SCfgObj& o) {
    // Call inputs are numbered after the ordinary ones, from kUlmenOutputs + 1 to twice that
    // number; any other input has no call to start or end.
    if (s_.UlmenMPortNum[0] == 0 || !in(o.Num3, kUlmenOutputs + 1, 2 * kUlmenOutputs)) return;
    const TableEntry e = Locate(o.Type, o.Num1, o.Num2, o.Num3);
    TDarvoBl* bl = Block(t_, e);
    TDarvoSd* callInput = BlockSd(t_, e);
    if (!bl || !callInput) return;
    // Call input kUlmenOutputs + 1 works with the block's first output, the next one with the
    // second, and so on. The range check above keeps this index inside Iu.
    TDarvoIu& out = bl->Iu[at(o.Num3 - 1 - kUlmenOutputs)];
    if (o.Type == ObjectType::BlockInput && env_.Edition != 2) {
        const bool on = out.State == kOutputOnV12;
        record(on ? EventCode::CallEndedByOperator : EventCode::OutgoingCall, o);
        // The last argument leaves out the automatic switch-off that OnOff asks for, since the
        // call lasts until the operator ends it; the time is then not needed and is given as 0.
        SwitchBlockOutput(out, !on, 0, false);
    } else if (o.Type == ObjectType::BlockInput2) {
        // A call starts only when the output reads exactly 2; with any other reading the command
        // ends the call.
        const bool start = out.State == kOutputOffV2;
        record(start ? EventCode::OutgoingCall : EventCode::CallEndedByOperator, o);
        CallV2(*bl, *callInput, out, start);
    }
}

// ---- control ---------------------------------------------------------------------------------------

namespace {

// Unit indexes of section s (1..4) of a processing unit of the given group size.
std::pair<int, int> sectionUnits(const TKavo_KoncentratorDev& d, int section, int groupSize) {
    // The fields hold the first unit of sections 2 and 4, counted from 1 inside their group; 0
    // stands for the group size. Both ends returned are inclusive indexes from 0. With 26 units
    // and first unit 10, section 1 is 0 to 8 and section 2 is 9 to 25. With 0 instead, section 2
    // is only index 25.
    const int s1 = d.Sec2FirstUnit == 0 ? groupSize : d.Sec2FirstUnit;
    const int s2 = d.Sec4FirstUnit == 0 ? groupSize : d.Sec4FirstUnit;
    switch (section) {
        case 1: return {0, s1 - 2};
        case 2: return {s1 - 1, groupSize - 1};
        case 3: return {groupSize, groupSize + s2 - 2};
        default: return {groupSize + s2 - 1, 2 * groupSize - 1};
    }
}

int groupSize(int type) {
    // Relies on the numeric order of the object types: those up to UnitBrisa have groups of 26,
    // later ones groups of 100. It is called for section and unit types only.
    return type <= ObjectType::UnitBrisa ? 26 : 100;
}

}  // namespace

// No value means that the object has no control flag in the tables, either because its type has
// none or because its record is not there. Callers must keep that apart from false, which means
// control is off.
std::optional<bool> ConsoleCommands::Controlled(const SCfgObj& o) const {
    const TableEntry e = Locate(o.Type, o.Num1, o.Num2, o.Num3);
    switch (o.Type) {
        case ObjectType::KavoMirta: case ObjectType::KavoMirtaC: case ObjectType::Fjorn: case ObjectType::Gulen:
        case ObjectType::Pelta: case ObjectType::ConcentratorInput: case ObjectType::HodanUnit:
        case ObjectType::BrisaTavel: case ObjectType::BodBrisa: case ObjectType::BodOmbra: {
            const TKavo_KoncentratorDev* d = KavoDevice(t_, e);
            if (!d) return std::nullopt;
            return d->Controlled[at(e.index)];
        }
        case ObjectType::PemoInput: {
            if (o.UdpUse) {
                const int line = udpLine(o);
                if (line < 0) return std::nullopt;
                auto& ch = t_.Kavo2Sys->Line[at(line)];
                // The flag is copied out while the lock is held. ToggleControl calls this function
                // before it takes the same lock itself.
                std::lock_guard<std::mutex> lock(ch.Lock);
                const auto& inputs = ch.Dev[at(kPemoAddressIndex)].Inputs;
                // Checked against the list's real length, so a number that the device does not
                // have gives no value.
                if (!in(o.Num2, 1, static_cast<int>(inputs.size()))) return std::nullopt;
                return inputs[at(o.Num2 - 1)].Controlled;
            }
            const TKavo_KoncentratorDev* d = KavoDevice(t_, e);
            if (!d) return std::nullopt;
            return d->Controlled[at(e.index)];
        }
        case ObjectType::BlockInput:
        case ObjectType::BlockInput2: {
            const TDarvoSd* s = BlockSd(t_, e);
            if (!s) return std::nullopt;
            return s->Controlled;
        }
        case ObjectType::SectionBrisa: case ObjectType::SectionOmbra:
        case ObjectType::UnitBrisa: case ObjectType::UnitOmbra: {
            const TDd* dd = KavoDd(t_, e);
            if (!dd) return std::nullopt;
            return dd->Controlled;
        }
        default: return std::nullopt;
    }
}

bool ConsoleCommands::confirmControl(bool controlledNow) {
    // The text follows the present setting: MsgStr15 when control is about to go off, MsgStr16
    // when it is about to go on. Everything but Ok counts as a refusal.
    return ShowPrompt(controlledNow ? s_.MsgStr15 : s_.MsgStr16, s_.WarningMsg, PromptIcon::Question,
                      kButtonsOkCancel) == PromptButton::Ok;
}

// A Kavo line element's control flipped (asked first unless a client commands it); its state is
// taken over anew at the next poll.
void ConsoleCommands::toggleKavo(TKavo_KoncentratorDev& d, int element, const SCfgObj& o, bool remote) {
    const auto el = at(element);
    // A refusal is not reported to the caller, which has to compare the flag before and after if
    // it needs to know.
    if (!remote && !confirmControl(d.Controlled[el])) return;
    d.Controlled[el] = !d.Controlled[el];
    // Recorded after the flip, because the code tells the new setting.
    record(controlCode(d.Controlled[el], remote), o);
    d.PrevState[el] = -1;
}

void ConsoleCommands::ToggleControl(const SCfgObj& o, int node, bool remote) {
    namespace blk = kavox::poll::block;
    // Builds the event code from the new setting, so the cases below call it only after they have
    // flipped the flag.
    auto code = [remote](bool controlled) { return controlCode(controlled, remote); };
    const TableEntry e = Locate(o.Type, o.Num1, o.Num2, o.Num3);
    switch (o.Type) {
        case ObjectType::KavoMirta: case ObjectType::KavoMirtaC: case ObjectType::Fjorn: case ObjectType::Gulen:
        case ObjectType::Pelta: case ObjectType::ConcentratorInput: case ObjectType::HodanUnit:
        case ObjectType::BrisaTavel: {
            TKavo_KoncentratorDev* d = KavoDevice(t_, e);
            if (!d) return;
            // Remembered because toggleKavo may end unchanged when the operator refuses; the
            // element is then not marked to be shown anew.
            const bool before = d->Controlled[at(e.index)];
            toggleKavo(*d, e.index, o, remote);
            // An element of a concentrator, processing unit or Brisa/Tavel device is shown anew.
            const bool element = o.Type == ObjectType::ConcentratorInput || o.Type == ObjectType::HodanUnit ||
                                 o.Type == ObjectType::BrisaTavel;
            if (element && d->Controlled[at(e.index)] != before) d->LastElemFlag[at(e.index)] = false;
            return;
        }
        case ObjectType::PemoInput: {
            if (o.UdpUse) {
                const int line = udpLine(o);
                // Gives the setting for the question and also proves that Num2 fits the input
                // list. Its lock is released again before the prompt opens, so the line is not
                // held up while the operator thinks.
                auto controlled = Controlled(o);
                if (line < 0 || !controlled) return;
                // Asked also for a client's command.
                if (!confirmControl(*controlled)) return;
                auto& ch = t_.Kavo2Sys->Line[at(line)];
                {
                    std::lock_guard<std::mutex> lock(ch.Lock);
                    TAlarmUnit& u = ch.Dev[at(kPemoAddressIndex)].Inputs[at(o.Num2 - 1)];
                    u.Controlled = !u.Controlled;
                    // The new setting is copied while the lock is held, because the event is
                    // recorded after it is released.
                    controlled = u.Controlled;
                    // Column 1 of both rows is reset to -1, the same mark that makes a Kavo line
                    // element's state be taken over anew.
                    u.Values[udp::kState][1] = -1;
                    u.Values[udp::kWas][1] = -1;
                }
                record(code(*controlled), o);
                return;
            }
            TKavo_KoncentratorDev* d = KavoDevice(t_, e);
            // An input of a protection device keeps its control setting; the block inputs below
            // refuse it in the same way.
            if (d && !d->TordalFlag[at(e.index)]) toggleKavo(*d, e.index, o, remote);
            return;
        }
        case ObjectType::BlockInput: {
            TDarvoSd* s = BlockSd(t_, e);
            if (!s || s->Tordal || s->ConnectBlock) return;
            if (!remote && !confirmControl(s->Controlled)) return;
            s->Controlled = !s->Controlled;
            s->Flag5 = true;  // the next announcement goes to the clients without a journal row
            record(code(s->Controlled), o, o.OutType);
            if (env_.Edition == 2) {
                // Behind the bridge only this value is reset; the picture and the debounce fields
                // below belong to version 1.
                s->Counter = -1;  // the bridge line's state at the previous processing
                return;
            }
            // The picture is changed at once with the new control setting: a local command draws
            // the current state, a client's command the previous one.
            host_.setNodePicture(node, UlmenInputPicture(remote ? s->PrevState : s->State, s->Controlled));
            s->Value = -1;    // last announced state
            s->Counter = -1;  // third debounce stage
            return;
        }
        case ObjectType::BlockInput2: {
            TDarvoSd* s = BlockSd(t_, e);
            if (!s || s->Tordal) return;
            if (!remote && !confirmControl(s->Controlled)) return;
            // Flipped before the picture is chosen below, since the picture depends on the new
            // setting.
            s->Controlled = !s->Controlled;
            s->Flag5 = true;
            record(code(s->Controlled), o);
            // The block's next frame draws it again; until then the state with the input's alarm
            // bit and the block's common alarm bit (kept on its ninth input) last taken over.
            const TDarvoBl* bl = Block(t_, e);
            const bool blockFlag = bl && bl->Sd[kUlmenInputs - 1].Value != 0;
            host_.setNodePicture(node, Ulmen2InputPicture(s->State, s->Controlled, blockFlag, s->Value != 0, !remote,
                                                          o.Num3));
            s->Last[0] = -1;  // the state at the previous processing pass
            return;
        }
        case ObjectType::BodBrisa:
        case ObjectType::BodOmbra: {
            TKavo_KoncentratorDev* d = KavoDevice(t_, e);
            if (!d) return;
            if (!remote && !confirmControl(d->Controlled[0])) return;
            // The device's own flag decides the new value, and all sections and present units take
            // it over, even those that had been set differently.
            const bool c = !d->Controlled[0];
            d->Controlled[0] = c;
            // -2: the unit is drawn again without an alarm sound or event.
            d->PrevState[0] = c ? -1 : -2;
            d->DevPrevState = -1;
            for (TDd& s : d->Sections) {
                s.Controlled = c;
                blk::LatchedState(s) = -1;
            }
            for (TDd& u : d->Units)
                if (u.Present) {
                    u.Controlled = c;
                    blk::ShownState(u) = -1;
                }
            record(code(c), o);
            return;
        }
        case ObjectType::SectionBrisa:
        case ObjectType::SectionOmbra: {
            TKavo_KoncentratorDev* d = KavoDevice(t_, e);
            TDd* s = KavoDd(t_, e);
            if (!d || !s) return;
            if (!remote && !confirmControl(s->Controlled)) return;
            // The section leads and its units follow: each present unit takes the section's new
            // value, whatever it had before.
            s->Controlled = !s->Controlled;
            blk::LatchedState(*s) = -1;
            const auto [first, last] = sectionUnits(*d, e.index + 1, groupSize(o.Type));
            // The bounds come from values in the device record, so they are clipped at both ends.
            // A first unit of 1 for section 2 gives section 1 the range 0 to -1, and the loop does
            // not run.
            for (int u = std::max(0, first); u <= last && u < static_cast<int>(d->Units.size()); ++u) {
                TDd& unit = d->Units[at(u)];
                if (!unit.Present) continue;
                unit.Controlled = s->Controlled;
                blk::ShownState(unit) = -1;
            }
            record(code(s->Controlled), o);
            return;
        }
        case ObjectType::UnitBrisa:
        case ObjectType::UnitOmbra: {
            TKavo_KoncentratorDev* d = KavoDevice(t_, e);
            TDd* unit = KavoDd(t_, e);
            // Finds the section that the unit's number belongs to. Without a valid section in the
            // record nothing is flipped, because the section has to be brought into line below.
            const auto place = PlaceUnit(o.Type, o.Num2);
            if (!d || !unit || !place || !in(place->section, 1, kBlockSections) ||
                at(place->section - 1) >= d->Sections.size())
                return;
            if (!remote && !confirmControl(unit->Controlled)) return;
            unit->Controlled = !unit->Controlled;
            blk::ShownState(*unit) = -1;
            record(code(unit->Controlled), o);
            const auto [first, last] = sectionUnits(*d, place->section, groupSize(o.Type));
            // Counts after the flip, so the unit just changed is included. A section is under
            // control as long as at least one present unit is: taking control off the last one
            // makes the count 0 and clears the section.
            int count = 0;
            for (int u = std::max(0, first); u <= last && u < static_cast<int>(d->Units.size()); ++u)
                if (d->Units[at(u)].Present && d->Units[at(u)].Controlled) ++count;
            TDd& section = d->Sections[at(place->section - 1)];
            // The section's latched state is reset only when its flag really changes; otherwise it
            // keeps the state it has.
            if ((count > 0) != section.Controlled) {
                section.Controlled = count > 0;
                blk::LatchedState(section) = -1;
            }
            // The section's event follows every unit toggle, with the local codes.
            record(section.Controlled ? EventCode::ControlOn : EventCode::ControlOff,
                   o.Type == ObjectType::UnitBrisa ? ObjectType::SectionBrisa : ObjectType::SectionOmbra, o.Num1,
                   o.Num2, o.Num3, section.Name);
            return;
        }
        default: return;
    }
}

// ---- remote tests ------------------------------------------------------------------------------------

bool ConsoleCommands::requestDkIfIdle(TKavo_KoncentratorDev& d) {
    // A pending command is never replaced here, in contrast to DkSelected, where the operator's
    // test displaces it. On false the device is unchanged.
    if (d.Command != kNoCommand) return false;
    d.Command = kRemoteTestCommand;
    d.CommandRepeat = 0;
    d.DkAuto = false;
    d.DkStage = 0;
    return true;
}

void ConsoleCommands::DkSelected(const SCfgObj& o, bool remote) {
    const int c = EventCode::RemoteTestSent + (remote ? kRemoteOffset : 0);
    const int type = o.Type;
    // The device is indexed directly from these two numbers below, without Locate, so both must be
    // in range.
    const bool kavoLine = in(o.Num3, 1, kKavoLines) && in(o.Num1, 1, kKavoAddresses);
    switch (type) {
        case ObjectType::KavoMirta: case ObjectType::Fjorn: case ObjectType::Gulen: case ObjectType::BrisaTavel:
        case ObjectType::Pelta: case ObjectType::KavoMirtaC: case ObjectType::ConcentratorInput: {
            if (!kavoLine || !portOf(o)) return;
            auto& d = t_.KavoSys->Dev[at(o.Num3 - 1)][at(o.Num1 - 1)];
            // Only a concentrator is tested by a single input; the other types use element 0 for
            // the whole device.
            const int el = type == ObjectType::ConcentratorInput ? o.Num2 - 1 : 0;
            if (!in(el, 0, kKavoElements - 1) || !d.DkAllowed[at(el)]) return;
            // The element must be in the normal state. A Brisa/Tavel device always uses element 0
            // here and is therefore tested in any state.
            const bool stateOk =
                d.State[at(el)] == kNorm || (type == ObjectType::BrisaTavel && el == 0);
            if (!stateOk) return;
            record(c, o);
            // Whatever command was pending gives way.
            d.Command = kRemoteTestCommand;
            d.CommandRepeat = 0;
            d.DkStage = 0;
            d.DkAuto = false;
            return;
        }
        case ObjectType::BlockInput: {
            if (s_.UlmenMPortNum[0] == 0 || !in(o.Num1, 1, kUlmenChannels)) return;
            const int k = o.Num1 - 1;
            auto& ch = t_.DarvoSys->Kanal[at(k)];
            // The test covers the whole channel, so a phase other than 0 means one is already
            // running and the request is dropped without an event.
            if (ch.DkPhase != 0) return;
            ch.DkPhase = 1;
            // The event names the channel instead of the chosen input: its index from 0 goes into
            // the third number and its number from 1 into the text.
            record(c, type, 0, 0, k, numbered(s_.SetSobStr04, k + 1));
            return;
        }
        case ObjectType::BlockInput2: {
            if (!ulmenPort(s_, o.Num1) || !in(o.Num2, 1, kUlmenBlocks) || !in(o.Num3, 1, kUlmenInputs)) return;
            TDarvoBl& bl = t_.DarvoSys2->Bl[at(o.Num1 - 1)][at(o.Num2 - 1)];
            // A non-zero Counter means the block's test is already asked for or running. The
            // chosen input must also have been normal at the previous processing pass.
            if (bl.Counter != 0 || bl.Sd[at(o.Num3 - 1)].Last[0] != kNorm) return;
            // All inputs are cleared, not just the chosen one, because the block is tested as a
            // whole and marks from an earlier test would count as results of this one.
            for (TDarvoSd& s : bl.Sd) s.DkDone = false;
            bl.Counter = 1;  // the block's remote test is asked for
            record(c, type, o.Num1, o.Num2, o.Num3, numbered(s_.SetSobStr05, o.Num2));
            return;
        }
        case ObjectType::PemoInput: {
            if (o.UdpUse) {
                const int line = udpLine(o);
                if (line < 0) return;
                record(c, type, o.Num1, o.Num2, line + 1, o.Name);
                auto& ch = t_.Kavo2Sys->Line[at(line)];
                {
                    std::lock_guard<std::mutex> lock(ch.Lock);
                    auto& dev = ch.Dev[at(kPemoAddressIndex)];
                    dev.Command = kUdpRemoteTest;
                    dev.CommandRepeat = 0;
                }
                // The conversion cuts off the fraction: 10 s are 11.57 units, so the gauge gets
                // 11.
                host_.startGauge(static_cast<int>(kUdpDkDays * kGaugeUnitsPerDay), kDkCaption);
                return;
            }
            if (!in(o.Num3, 1, kKavoLines)) return;
            auto& pemo = t_.KavoSys->Dev[at(o.Num3 - 1)][at(kPemoAddressIndex)];
            // Uses a flag of its own instead of Command, so a switching command that is still
            // waiting is not displaced.
            pemo.DkRequested = true;
            pemo.DkAuto = false;
            record(c, o);
            return;
        }
        case ObjectType::BodBrisa:
        case ObjectType::BodOmbra: {
            if (!kavoLine) return;
            auto& d = t_.KavoSys->Dev[at(o.Num3 - 1)][at(o.Num1 - 1)];
            // Both the element's state and the state of the device itself must be normal before a
            // direct exchange is tried.
            if (d.State[0] != kNorm || d.DevState != kNorm) return;
            // Recorded before the exchange, so that in the journal a failure row comes after the
            // row of the command it belongs to.
            record(c, o);
            processingUnitDk(o.Num3 - 1, o.Num1, type, o, false);
            return;
        }
        default: return;
    }
}

// The direct exchange with a processing unit: its event first (DkSelected only), then the
// exchange through the host; five tries without an acknowledgement record event 13.
void ConsoleCommands::processingUnitDk(int line, int address, int kind, const SCfgObj& o, bool fromAll) {
    // The line counts from 0 but the address from 1, as it goes out to the device; only the table
    // index is shifted.
    auto& d = t_.KavoSys->Dev[at(line)][at(address - 1)];
    const bool acked = host_.processingUnitDk(line, address, kind);
    d.DkTries = kProcessingUnitDkTries;
    // When the test comes from DkAllSensors the flag keeps its value; a test of a single unit
    // clears it.
    if (!fromAll) d.DkAuto = false;
    // The acknowledgement only shows that the unit took the command; DkRequested marks the test as
    // asked for, and a failed exchange leaves that flag as it was.
    if (acked)
        d.DkRequested = true;
    else
        record(EventCode::CommandFailed, o);
}

void ConsoleCommands::DkAllSensors(bool remote) {
    // One event stands for the whole round; the devices add rows of their own only when an
    // exchange with a processing unit fails.
    record(EventCode::RemoteTestSent + (remote ? kRemoteOffset : 0), 0, 0, 0, 0, "Kavo Общий");
    for (int line = 0; line < kKavoLines; ++line) {
        if (s_.KavoPortNum[at(line)] == 0) continue;
        for (int a = 0; a < kKavoAddresses; ++a) {
            auto& d = t_.KavoSys->Dev[at(line)][at(a)];
            if (!d.Present) continue;
            for (int el = 0; el < kKavoElements; ++el) {
                if (d.State[at(el)] != kNorm || !d.DkAllowed[at(el)]) continue;
                // One request covers the whole Pemo-IP device, so the first element that qualifies
                // ends the search.
                if (d.Kind == kKindPemo) {
                    d.DkRequested = true;
                    break;
                }
                if (d.Kind == kKindBrisaM || d.Kind == kKindOmbra) {
                    const SCfgObj* obj = host_.nodeObject(d.NodeIndex[at(el)]);
                    // The object is needed only for the failure event. Where the tree has none, an
                    // empty record takes its place, so no null pointer is followed.
                    processingUnitDk(line, a + 1, d.Kind, obj ? *obj : SCfgObj{}, true);
                    continue;
                }
                // The first element that qualifies sets Command to 33; for the device's further
                // elements the device is no longer idle, so it is asked once only.
                requestDkIfIdle(d);
            }
        }
    }
}

// Tests all devices of one kind on the lines that have a port. A kind not listed here returns
// before the event, so no row is written for it.
void ConsoleCommands::DkFamily(int kind) {
    const char* name = nullptr;
    switch (kind) {
        case 0: name = "Kavo-Mirta(Soren), Vilna-1л"; break;
        case 1: name = "Концентраторы"; break;
        case 2: name = "Fjorn, Vilna-2л"; break;
        case 3: name = "Gulen"; break;
        case 5: name = "Pelta"; break;
        default: return;
    }
    record(EventCode::RemoteTestSent, 0, 0, 0, 0, name);
    for (int line = 0; line < kKavoLines; ++line) {
        if (s_.KavoPortNum[at(line)] == 0) continue;
        for (auto& d : t_.KavoSys->Dev[at(line)]) {
            if (!d.Present || d.Kind != kind) continue;
            // Element 0 decides for whole devices. A concentrator qualifies through any input that
            // is normal and allowed to be tested: with input 1 in alarm and input 2 normal and
            // allowed, it is still asked.
            bool ok = d.State[0] == kNorm;
            if (kind == 1) {
                ok = false;
                for (int el = 0; el < kKavoElements; ++el)
                    ok = ok || (d.State[at(el)] == kNorm && d.DkAllowed[at(el)]);
            }
            if (ok) requestDkIfIdle(d);
        }
    }
}

void ConsoleCommands::DkAllUlmenChannels(bool remote) {
    // With version 2 a channel counts when it has a port, behind the bridge when it is marked
    // present. In both cases the remote flag is passed on to the channel's events.
    if (env_.UlmenVersion == 2) {
        for (int k = 0; k < kUlmenChannels; ++k)
            if (s_.UlmenMPortNum[at(k)] != 0) DkUlmenChannel(remote, k);
        return;
    }
    if (env_.Edition == 2) {
        for (int k = 0; k < kUlmenChannels; ++k)
            if (t_.DarvoSys->Kanal[at(k)].Present) DkUlmenChannel(remote, k);
        return;
    }
    // Version 1: the channels one after another, each after the previous one's test has ended;
    // their events carry the local code.
    host_.ulmen1AllChannelsDk();
}

void ConsoleCommands::DkUlmenChannel(bool remote, int channel) {
    if (!in(channel, 0, kUlmenChannels - 1)) return;
    const int c = EventCode::RemoteTestSent + (remote ? kRemoteOffset : 0);
    if (env_.UlmenVersion != 2) {
        // The call gets the event sink, the channel text and the operator fields because the event
        // is recorded there and not in this function.
        kavox::blocks::RequestChannelDk(*t_.DarvoSys, channel, remote, events_, s_.SetSobStr04,
                                        {s_.OperatorFn, s_.OperatorN1, s_.OperatorN2});
        return;
    }
    if (s_.UlmenMPortNum[at(channel)] == 0) return;
    for (int b = 0; b < kUlmenBlocks; ++b) {
        TDarvoBl& bl = t_.DarvoSys2->Bl[at(channel)][at(b)];
        // RequestBlockDk stands last on purpose: it makes the request, so it must run only for a
        // block that is present and has no test under way. A block that it turns down gets no
        // event.
        if (!bl.Present || bl.Counter != 0 || !kavox::blocks::RequestBlockDk(bl)) continue;
        // One row for each block accepted, with type 0, the channel in the second number and the
        // block in the third, both counted from 1.
        record(c, 0, 0, channel + 1, b + 1, numbered(s_.SetSobStr05, b + 1));
    }
}

}  // namespace kavox::console
