/*
 * Carries out a client's remote on, off and call commands on the device tables. runRemoteCommand
 * picks one of two paths by command id; each path asks Locate which table and entry the request's
 * type and three numbers mean, then tests that the entry may be driven. A request that fails a
 * test ends silently, with no event and no change. Otherwise the event is recorded first, and then
 * the console's write functions change the tables, which the caller's context supplies together
 * with the recorder and the operator's identity.
 */
#include "server/integration/remotecommands.h"

#include "common/eventcodes.h"
#include "server/console/devicewrites.h"
#include "server/tables/locate.h"

namespace kavox::integration {

using namespace kavox::tables;
using namespace kavox::console;
using kavox::EventCode;

namespace {

bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }

constexpr int kPemoBarrierInputs = kPemoOutputs;  // Pemo-IP inputs 1..4 pair with outputs 1..4

// Type and numbers are copied from the request as the client sent them, not from the located
// entry; only the name comes from the tables. The operator fields come from the context, so the
// event carries whoever the caller entered there.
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

// The gauge callback is optional: without one the barrier is still driven and only the display is
// skipped.
void gauge(RemoteCommandContext& c, int maxValue) {
    if (c.gauge) c.gauge(maxValue, 0);
}

// On and Off mean different things by table: an output is switched, or a call on it started or
// ended, while a barrier input is opened or closed through its paired output. The event code
// follows that meaning, not the command id alone.
void switchCommand(const Request& r, RemoteCommandContext& c, double now) {
    const bool on = r.commandId == EventCode::On;
    const TableEntry at = Locate(r.type, r.num1, r.num2, r.num3);
    switch (at.table) {
        case Table::BlockOutput: {  // output 1..3 of a version 1/3 block
            auto& ch = c.tables.DarvoSys->Kanal[at.line];
            auto& bl = ch.Bl[at.device];
            // With three outputs per block, output 1 (index 0) belongs to input 4 (Sd[3]). If that
            // input has ConnectBlock set, the switch is logged as a call under the input's name,
            // otherwise as a plain on or off under the output's.
            const TDarvoSd& in = bl.Sd[at.index + kUlmenOutputs];  // the input that belongs to the output
            TDarvoIu& out = bl.Iu[at.index];
            if (!ch.Present || !bl.Present || !in.Present) return;
            if (in.ConnectBlock)
                record(c, on ? EventCode::RemoteCallStart : EventCode::RemoteCallEnd, r.type, r, in.Name);
            else
                record(c, on ? EventCode::RemoteOn : EventCode::RemoteOff, r.type, r, out.Name);
            SwitchBlockOutput(out, on, now, true);
            return;
        }
        case Table::BlockOutput2: {  // output 1..6 of a version 2 block
            TDarvoBl& bl = *Block(c.tables, at);
            if (!bl.Present) return;
            TDarvoIu& out = *BlockIu(c.tables, at);
            record(c, on ? EventCode::RemoteOn : EventCode::RemoteOff, r.type, r, out.Name);
            SwitchBlockOutput2(bl, out, on, now, false);
            return;
        }
        case Table::PemoOutput: {  // Pemo-IP output num2 of Kavo line num3
            auto& d = *KavoDevice(c.tables, at);
            if (!d.Present) return;
            // The name is looked up by the element index, but the switch function wants the output
            // counted from zero, hence the subtraction of kPemoOutputElement below.
            const int e = at.index;
            record(c, on ? EventCode::RemoteOn : EventCode::RemoteOff, r.type, r, d.InputName[e]);
            SwitchPemoOutput(d, e - kPemoOutputElement, on, now, false);
            return;
        }
        case Table::BlockInput: {  // barrier input 1..3 of a version 1/3 block, driven through output num3
            // Inputs from index 3 up are the call inputs, handled by callCommand; the test also
            // keeps Iu[at.index] on an output that pairs with a barrier.
            if (at.index >= kUlmenOutputs) return;
            auto& ch = c.tables.DarvoSys->Kanal[at.line];
            auto& bl = ch.Bl[at.device];
            TDarvoSd& input = bl.Sd[at.index];
            TDarvoIu& out = bl.Iu[at.index];
            if (!ch.Present || !bl.Present || !input.Present) return;
            record(c, on ? EventCode::RemoteOpen : EventCode::RemoteClose, r.type, r, input.Name);
            BarrierV1(input, out, on);
            gauge(c, kBarrierTicksV1);
            return;
        }
        case Table::BlockInput2: {  // barrier input 1..6 of a version 2 block, driven through output num3
            if (at.index >= 2 * kUlmenOutputs) return;
            TDarvoBl& bl = *Block(c.tables, at);
            if (!bl.Present) return;
            TDarvoSd& input = bl.Sd[at.index];
            record(c, on ? EventCode::RemoteOpen : EventCode::RemoteClose, r.type, r, input.Name);
            // The six outputs lie in two arrays of three: index 1 is Iu[1], index 4 is Iu2[1].
            TDarvoIu& out = at.index < kUlmenOutputs ? bl.Iu[at.index] : bl.Iu2[at.index - kUlmenOutputs];
            SwitchBlockOutput2(bl, out, on, 0, false);
            // Set after the switch to the same tick count that the gauge gets as its maximum.
            input.LastAlarm = kBarrierTicksV2;
            gauge(c, kBarrierTicksV2);
            return;
        }
        case Table::PemoInput: {  // Pemo-IP barrier input 1..4; its output is driven in the opposite sense
            if (at.index >= kPemoBarrierInputs) return;
            auto& d = *KavoDevice(c.tables, at);
            if (!d.Present || !d.TordalFlag[at.index]) return;
            record(c, on ? EventCode::RemoteOpen : EventCode::RemoteClose, r.type, r, d.InputName[at.index]);
            // Without a quota table the line's quota counts as 0, and both the barrier and the
            // gauge get that 0.
            const int quota = c.kavoLineQuota ? (*c.kavoLineQuota)[at.line] : 0;
            PemoBarrier(d, at.index, on, quota);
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
    // Indexes count from zero, so 3..5 pass and the subtraction below stays within 0..2: input 5
    // is index 4 and drives Iu[1]. It must come before either branch uses the index.
    if (!in(at.index, kUlmenOutputs, 2 * kUlmenOutputs - 1)) return;
    if (at.table == Table::BlockInput) {
        auto& ch = c.tables.DarvoSys->Kanal[at.line];
        auto& bl = ch.Bl[at.device];
        const TDarvoSd& input = bl.Sd[at.index];
        TDarvoIu& out = bl.Iu[at.index - kUlmenOutputs];
        if (!bl.Present || !input.ConnectBlock || !ch.Present || !input.Present) return;
        // Last[0] equal to 1 means the call output is already on. A repeated start, or an end
        // without a running call, therefore neither records an event nor touches the output.
        if (start && out.Last[0] != 1) {
            record(c, EventCode::OutgoingCallByClient, r.type, r, input.Name);
            SwitchBlockOutput(out, true, 0, false);
        } else if (!start && out.Last[0] == 1) {
            record(c, EventCode::CallEndedByClient, r.type, r, input.Name);
            SwitchBlockOutput(out, false, 0, false);
        }
    } else if (at.table == Table::BlockInput2) {
        TDarvoBl& bl = *Block(c.tables, at);
        TDarvoSd& input = bl.Sd[at.index];
        TDarvoIu& out = bl.Iu[at.index - kUlmenOutputs];
        if (!bl.Present || !input.ConnectBlock || !input.Present) return;
        // Version 2 blocks are judged by State instead: a start needs State 2, an end needs any
        // other value, so repeats are dropped here too.
        if (start && out.State == 2) {
            record(c, EventCode::OutgoingCallByClient, r.type, r, input.Name);
            CallV2(bl, input, out, true);
        } else if (!start && out.State != 2) {
            record(c, EventCode::CallEndedByClient, r.type, r, input.Name);
            CallV2(bl, input, out, false);
        }
    }
}

}  // namespace

// Requests of another kind, and commands other than these four, pass through without effect. The
// caller supplies the time, which only the output cases of switchCommand use.
void runRemoteCommand(const Request& r, RemoteCommandContext& ctx, double now) {
    if (r.kind != Request::Kind::Command) return;
    if (r.commandId == EventCode::Off || r.commandId == EventCode::On) switchCommand(r, ctx, now);
    if (r.commandId == EventCode::OutgoingCall || r.commandId == EventCode::CallEndedByOperator) callCommand(r, ctx);
}

}  // namespace kavox::integration
