#include "server/integration/remotecommands.h"

#include "common/eventcodes.h"
#include "server/tables/locate.h"

namespace kavox::integration {

using namespace kavox::tables;
using kavox::EventCode;

namespace {

bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }

constexpr double kSecondDays = 1.0 / 86400.0;
constexpr int kPemoOutputCommand = 35;  // Pemo-IP: send the output mask
constexpr int kPemoCommandRepeat = 3;
constexpr int kPemoBarrierInputs = kPemoOutputs;  // Pemo-IP inputs 1..4 pair with outputs 1..4
constexpr int kBlockV2PendingMode = 242;  // version 2 block: an output command waits
constexpr int kV1BarrierGauge = 280;      // poll passes a version-1 barrier command may take
constexpr int kV2BarrierGauge = 1200;

void record(RemoteCommandContext& c, int code, int type, const Request& r, const std::string& name) {
    journal::EventArgs a;
    a.code = code;
    a.devType = type;
    a.num1 = r.num1;
    a.num2 = r.num2;
    a.num3 = r.num3;
    a.name = name;
    a.opFn = c.operatorFn;
    a.opN1 = c.operatorN1;
    a.opN2 = c.operatorN2;
    c.recorder.AddEvent(a);
}

void gauge(RemoteCommandContext& c, int maxValue) {
    if (c.gauge) c.gauge(maxValue, 0);
}

void switchCommand(const Request& r, RemoteCommandContext& c, double now) {
    const bool on = r.commandId == EventCode::On;
    const TableEntry at = Locate(r.type, r.num1, r.num2, r.num3);
    switch (at.table) {
        case Table::BlockOutput: {  // output 1..3 of a version 1/3 block
            auto& ch = c.tables.DarvoSys->Kanal[at.line];
            auto& bl = ch.Bl[at.device];
            const TDarvoSd& in = bl.Sd[at.index + kUlmenOutputs];  // the input that belongs to the output
            TDarvoIu& out = bl.Iu[at.index];
            if (!ch.Present || !bl.Present || !in.Present) return;
            if (in.ConnectBlock)
                record(c, on ? EventCode::RemoteCallStart : EventCode::RemoteCallEnd, r.type, r, in.Name);
            else
                record(c, on ? EventCode::RemoteOn : EventCode::RemoteOff, r.type, r, out.Name);
            out.Counter = on ? 2 : 1;
            if (on && out.AutoOff > 0) out.OffTime = now + AutoOffSeconds(out.AutoOff) * kSecondDays;
            return;
        }
        case Table::BlockOutput2: {  // output 1..6 of a version 2 block
            TDarvoBl& bl = *Block(c.tables, at);
            if (!bl.Present) return;
            TDarvoIu& out = *BlockIu(c.tables, at);
            record(c, on ? EventCode::RemoteOn : EventCode::RemoteOff, r.type, r, out.Name);
            out.Counter = on ? 1 : 2;
            bl.Mode = kBlockV2PendingMode;
            return;
        }
        case Table::PemoOutput: {  // Pemo-IP output num2 of Kavo line num3
            auto& d = *KavoDevice(c.tables, at);
            if (!d.Present) return;
            const int e = at.index;
            record(c, on ? EventCode::RemoteOn : EventCode::RemoteOff, r.type, r, d.InputName[e]);
            d.SwitchRequest[e] = on ? EventCode::On : EventCode::Off;
            d.Command = kPemoOutputCommand;
            d.CommandRepeat = kPemoCommandRepeat;
            return;
        }
        case Table::BlockInput: {  // barrier input 1..3 of a version 1/3 block, driven through output num3
            if (at.index >= kUlmenOutputs) return;
            auto& ch = c.tables.DarvoSys->Kanal[at.line];
            auto& bl = ch.Bl[at.device];
            TDarvoSd& input = bl.Sd[at.index];
            TDarvoIu& out = bl.Iu[at.index];
            if (!ch.Present || !bl.Present || !input.Present) return;
            record(c, on ? EventCode::RemoteOpen : EventCode::RemoteClose, r.type, r, input.Name);
            if (!on && input.State == 21 && out.State == 1) {
                out.Counter = 1;
                out.Flag = false;
            } else if (!on && input.State == 21 && out.State == 2) {
                out.Counter = 2;
                out.Flag = true;
            } else if (on && input.State == 1 && out.State == 1) {
                out.Counter = 1;
                out.Flag = true;
            } else if (on && input.State == 1 && out.State == 2) {
                out.Counter = 2;
                out.Flag = false;
            }
            input.LastAlarm = kV1BarrierGauge;
            gauge(c, kV1BarrierGauge);
            return;
        }
        case Table::BlockInput2: {  // barrier input 1..6 of a version 2 block, driven through output num3
            if (at.index >= 2 * kUlmenOutputs) return;
            TDarvoBl& bl = *Block(c.tables, at);
            if (!bl.Present) return;
            TDarvoSd& input = bl.Sd[at.index];
            record(c, on ? EventCode::RemoteOpen : EventCode::RemoteClose, r.type, r, input.Name);
            TDarvoIu& out = at.index < kUlmenOutputs ? bl.Iu[at.index] : bl.Iu2[at.index - kUlmenOutputs];
            out.Counter = on ? 1 : 2;
            bl.Mode = kBlockV2PendingMode;
            input.LastAlarm = kV2BarrierGauge;
            gauge(c, kV2BarrierGauge);
            return;
        }
        case Table::PemoInput: {  // Pemo-IP barrier input 1..4; its output is driven in the opposite sense
            if (at.index >= kPemoBarrierInputs) return;
            auto& d = *KavoDevice(c.tables, at);
            if (!d.Present || !d.TordalFlag[at.index]) return;
            record(c, on ? EventCode::RemoteOpen : EventCode::RemoteClose, r.type, r, d.InputName[at.index]);
            d.SwitchRequest[kPemoOutputElement + at.index] = on ? EventCode::Off : EventCode::On;
            d.Command = kPemoOutputCommand;
            d.CommandRepeat = kPemoCommandRepeat;
            const int quota = c.kavoLineQuota ? (*c.kavoLineQuota)[at.line] : 0;
            d.ElemCountdown[at.index] = quota;
            gauge(c, quota);
            return;
        }
        default: return;
    }
}

void callCommand(const Request& r, RemoteCommandContext& c) {
    const bool start = r.commandId == EventCode::OutgoingCall;
    // Call inputs are inputs 4..6 and pair with outputs 1..3.
    const TableEntry at = Locate(r.type, r.num1, r.num2, r.num3);
    if (!in(at.index, kUlmenOutputs, 2 * kUlmenOutputs - 1)) return;
    if (at.table == Table::BlockInput) {
        auto& ch = c.tables.DarvoSys->Kanal[at.line];
        auto& bl = ch.Bl[at.device];
        const TDarvoSd& input = bl.Sd[at.index];
        TDarvoIu& out = bl.Iu[at.index - kUlmenOutputs];
        if (!bl.Present || !input.ConnectBlock || !ch.Present || !input.Present) return;
        if (start && out.Last[0] != 1) {
            record(c, EventCode::OutgoingCallByClient, r.type, r, input.Name);
            out.Counter = 2;
        } else if (!start && out.Last[0] == 1) {
            record(c, EventCode::CallEndedByClient, r.type, r, input.Name);
            out.Counter = 1;
        }
    } else if (at.table == Table::BlockInput2) {
        TDarvoBl& bl = *Block(c.tables, at);
        TDarvoSd& input = bl.Sd[at.index];
        TDarvoIu& out = bl.Iu[at.index - kUlmenOutputs];
        if (!bl.Present || !input.ConnectBlock || !input.Present) return;
        if (start && out.State == 2) {
            record(c, EventCode::OutgoingCallByClient, r.type, r, input.Name);
            out.Counter = 1;
            bl.Mode = kBlockV2PendingMode;
            input.Flag3 = true;
        } else if (!start && out.State != 2) {
            record(c, EventCode::CallEndedByClient, r.type, r, input.Name);
            out.Counter = 2;
            bl.Mode = kBlockV2PendingMode;
            input.Flag3 = false;
        }
    }
}

}  // namespace

void runRemoteCommand(const Request& r, RemoteCommandContext& ctx, double now) {
    if (r.kind != Request::Kind::Command) return;
    if (r.commandId == EventCode::Off || r.commandId == EventCode::On) switchCommand(r, ctx, now);
    if (r.commandId == EventCode::OutgoingCall || r.commandId == EventCode::CallEndedByOperator) callCommand(r, ctx);
}

}  // namespace kavox::integration
