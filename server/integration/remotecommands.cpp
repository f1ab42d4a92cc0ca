#include "integration/remotecommands.h"

namespace kavox::integration {

using namespace wardcore::tables;

namespace {

bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }

constexpr double kSecondDays = 1.0 / 86400.0;
constexpr int kPemoOutputCommand = 35;  // Pemo-IP: send the output mask
constexpr int kPemoCommandRepeat = 3;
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
    const bool on = r.commandId == 101;
    const bool blockAddr = in(r.num1, 1, kUlmenChannels) && in(r.num2, 1, kUlmenBlocks);
    switch (r.type) {
        case 4: {  // output 1..3 of a version 1/3 block
            if (!blockAddr || !in(r.num3, 1, kUlmenOutputs)) return;
            auto& ch = c.tables.DarvoSys->Kanal[r.num1 - 1];
            auto& bl = ch.Bl[r.num2 - 1];
            const TDarvoSd& in = bl.Sd[r.num3 + 3 - 1];  // the input that belongs to the output
            TDarvoIu& out = bl.Iu[r.num3 - 1];
            if (!ch.Present || !bl.Present || !in.Present) return;
            if (in.ConnectBlock)
                record(c, on ? 1005 : 1006, r.type, r, in.Name);
            else
                record(c, on ? 1001 : 1000, r.type, r, out.Name);
            out.Counter = on ? 2 : 1;
            if (on && out.AutoOff > 0) out.OffTime = now + AutoOffSeconds(out.AutoOff) * kSecondDays;
            return;
        }
        case 43: {  // output 1..6 of a version 2 block
            if (!blockAddr || !in(r.num3, 1, 2 * kUlmenOutputs)) return;
            TDarvoBl& bl = c.tables.DarvoSys2->Bl[r.num1 - 1][r.num2 - 1];
            if (!bl.Present) return;
            TDarvoIu& out = r.num3 <= 3 ? bl.Iu[r.num3 - 1] : bl.Iu2[r.num3 - 4];
            record(c, on ? 1001 : 1000, r.type, r, out.Name);
            out.Counter = on ? 1 : 2;
            bl.Mode = kBlockV2PendingMode;
            return;
        }
        case 12: {  // Pemo-IP output num2 of Kavo line num3
            if (!in(r.num3, 1, kKavoLines) || !in(r.num2, 1, 4)) return;
            auto& d = c.tables.KavoSys->Dev[r.num3 - 1][kPemoAddressIndex];
            if (!d.Present) return;
            const int e = 8 + r.num2 - 1;
            record(c, on ? 1001 : 1000, r.type, r, d.InputName[e]);
            d.OutputState[e] = on ? 101 : 100;
            d.Command = kPemoOutputCommand;
            d.CommandRepeat = kPemoCommandRepeat;
            return;
        }
        case 3: {  // barrier input of a version 1/3 block, driven through output num3
            if (!blockAddr || !in(r.num3, 1, kUlmenOutputs)) return;
            auto& ch = c.tables.DarvoSys->Kanal[r.num1 - 1];
            auto& bl = ch.Bl[r.num2 - 1];
            TDarvoSd& input = bl.Sd[r.num3 - 1];
            TDarvoIu& out = bl.Iu[r.num3 - 1];
            if (!ch.Present || !bl.Present || !input.Present) return;
            record(c, on ? 1004 : 1003, r.type, r, input.Name);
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
        case 33: {  // barrier input of a version 2 block
            if (!blockAddr || !in(r.num3, 1, 2 * kUlmenOutputs)) return;
            TDarvoBl& bl = c.tables.DarvoSys2->Bl[r.num1 - 1][r.num2 - 1];
            if (!bl.Present) return;
            TDarvoSd& input = bl.Sd[r.num3 - 1];
            record(c, on ? 1004 : 1003, r.type, r, input.Name);
            TDarvoIu& out = r.num3 <= 3 ? bl.Iu[r.num3 - 1] : bl.Iu2[r.num3 - 4];
            out.Counter = on ? 1 : 2;
            bl.Mode = kBlockV2PendingMode;
            input.LastAlarm = kV2BarrierGauge;
            gauge(c, kV2BarrierGauge);
            return;
        }
        case 11: {  // Pemo-IP barrier input num2; its output is driven in the opposite sense
            if (!in(r.num3, 1, kKavoLines) || !in(r.num2, 1, 4)) return;
            auto& d = c.tables.KavoSys->Dev[r.num3 - 1][kPemoAddressIndex];
            if (!d.Present || !d.TordalFlag[r.num2 - 1]) return;
            record(c, on ? 1004 : 1003, r.type, r, d.InputName[r.num2 - 1]);
            d.OutputState[8 + r.num2 - 1] = on ? 100 : 101;
            d.Command = kPemoOutputCommand;
            d.CommandRepeat = kPemoCommandRepeat;
            const int quota = c.kavoLineQuota ? (*c.kavoLineQuota)[r.num3 - 1] : 0;
            d.ElemCountdown[r.num2 - 1] = quota;
            gauge(c, quota);
            return;
        }
        default: return;
    }
}

void callCommand(const Request& r, RemoteCommandContext& c) {
    const bool start = r.commandId == 143;
    // Call inputs are inputs 4..6 and pair with outputs 1..3.
    if (!in(r.num1, 1, kUlmenChannels) || !in(r.num2, 1, kUlmenBlocks) || !in(r.num3, 4, 6)) return;
    if (r.type == 3) {
        auto& ch = c.tables.DarvoSys->Kanal[r.num1 - 1];
        auto& bl = ch.Bl[r.num2 - 1];
        const TDarvoSd& input = bl.Sd[r.num3 - 1];
        TDarvoIu& out = bl.Iu[r.num3 - 4];
        if (!bl.Present || !input.ConnectBlock || !ch.Present || !input.Present) return;
        if (start && out.Last[0] != 1) {
            record(c, 1143, r.type, r, input.Name);
            out.Counter = 2;
        } else if (!start && out.Last[0] == 1) {
            record(c, 1146, r.type, r, input.Name);
            out.Counter = 1;
        }
    } else if (r.type == 33) {
        TDarvoBl& bl = c.tables.DarvoSys2->Bl[r.num1 - 1][r.num2 - 1];
        TDarvoSd& input = bl.Sd[r.num3 - 1];
        TDarvoIu& out = bl.Iu[r.num3 - 4];
        if (!bl.Present || !input.ConnectBlock || !input.Present) return;
        if (start && out.State == 2) {
            record(c, 1143, r.type, r, input.Name);
            out.Counter = 1;
            bl.Mode = kBlockV2PendingMode;
            input.Flag3 = true;
        } else if (!start && out.State != 2) {
            record(c, 1146, r.type, r, input.Name);
            out.Counter = 2;
            bl.Mode = kBlockV2PendingMode;
            input.Flag3 = false;
        }
    }
}

}  // namespace

void runRemoteCommand(const Request& r, RemoteCommandContext& ctx, double now) {
    if (r.kind != Request::Kind::Command) return;
    if (r.commandId == 100 || r.commandId == 101) switchCommand(r, ctx, now);
    if (r.commandId == 143 || r.commandId == 146) callCommand(r, ctx);
}

}  // namespace kavox::integration
