/*
 * Turns switch, barrier and call commands into fields of the device records and sends nothing
 * itself. Block outputs take the request in Counter, Pemo-IP outputs in SwitchRequest; version 2
 * and Pemo-IP blocks also need a block-wide Mode or Command set with it. A later request for the
 * same output overwrites the earlier one.
 */
#include "server/console/devicewrites.h"

#include "common/eventcodes.h"

namespace kavox::console {

using namespace kavox::tables;
using kavox::EventCode;

namespace {

constexpr int kInputNorm = 1;
constexpr int kInputActive = 21;  // a barrier input whose device is open
constexpr int kOutputOnV1 = 1, kOutputOffV1 = 2;

double offTime(int code, double now) { return now + AutoOffSeconds(code) * kSecondDays; }

}  // namespace

void SwitchBlockOutput(TDarvoIu& out, bool on, double now, bool offTimer) {
    out.Counter = on ? kBlockOutputOn : kBlockOutputOff;
    // Switching off, or an AutoOff of 0, leaves an earlier OffTime as it was.
    if (on && offTimer && out.AutoOff > 0) out.OffTime = offTime(out.AutoOff, now);
}

void SwitchBlockOutput2(TDarvoBl& bl, TDarvoIu& out, bool on, double now, bool offTimer) {
    out.Counter = on ? kBlock2OutputOn : kBlock2OutputOff;
    if (on && offTimer && out.AutoOff > 0) out.OffTime = offTime(out.AutoOff, now);
    bl.Mode = kavox::blocks::kUlmen2SetPoint;
}

void SwitchPemoOutput(TKavo_KoncentratorDev& pemo, int k, bool on, double now, bool offTimer) {
    const auto e = static_cast<std::size_t>(kPemoOutputElement + k);
    // k is not range-checked, so the caller must keep it within 0..3.
    pemo.SwitchRequest[e] = on ? EventCode::On : EventCode::Off;
    if (on && offTimer && pemo.AutoOff[e] > 0) pemo.StateTime[e] = offTime(pemo.AutoOff[e], now);
    pemo.Command = kPemoOutputCommand;
    pemo.CommandRepeat = kPemoCommandRepeat;
}

void BarrierV1(TDarvoSd& in, TDarvoIu& out, bool open) {
    const int needed = open ? kInputNorm : kInputActive;
    // Opening with input 1 and output on (1) writes Counter 1 and Flag true; with output off (2),
    // Counter 2 and Flag false. Closing needs input 21 and gives the opposite Flag.
    if (in.State == needed && out.State == kOutputOnV1) {
        out.Counter = kBlockOutputOff;
        out.Flag = open;
    } else if (in.State == needed && out.State == kOutputOffV1) {
        out.Counter = kBlockOutputOn;
        out.Flag = !open;
    }
    in.LastAlarm = kBarrierTicksV1;
}

void PemoBarrier(TKavo_KoncentratorDev& pemo, int k, bool open, int quota) {
    pemo.SwitchRequest[static_cast<std::size_t>(kPemoOutputElement + k)] = open ? EventCode::Off : EventCode::On;
    pemo.Command = kPemoOutputCommand;
    pemo.CommandRepeat = kPemoCommandRepeat;
    // Indexed by the input k itself, unlike the request above, which is offset to the output
    // elements.
    pemo.ElemCountdown[static_cast<std::size_t>(k)] = quota;
}

void CallV2(TDarvoBl& bl, TDarvoSd& callInput, TDarvoIu& out, bool start) {
    out.Counter = start ? kBlock2OutputOn : kBlock2OutputOff;
    bl.Mode = kavox::blocks::kUlmen2SetPoint;
    callInput.Flag3 = start;
}

}  // namespace kavox::console
