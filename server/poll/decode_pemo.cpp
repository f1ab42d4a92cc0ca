// Kind 11: the state reply of a Pemo-IP block (code 41, length 4), always read as address 101.
//   p5 inputs in alarm now (bit n: input n + 1)
//   p6 bits 0-3 outputs 1-4 switched on; bit 6 a remote test has taken place; bit 7 one is running
//   p7 inputs that have been in alarm (kept by the block until the alarm acknowledgement 0x24)
//   p8 inputs switched on
// The live alarm bits go to the state engine as its flags.
#include "common/clock.h"
#include "common/eventcodes.h"
#include "common/objecttypes.h"
#include "server/poll/linepoll.h"

namespace kavox::poll {

namespace {

constexpr int kLive = 5, kOutputs = 6, kLatched = 7, kSwitchedOn = 8;
constexpr int kDkTakenBit = 0x40;
constexpr int kAlarmAckPasses = 3;  // polls the alarm acknowledgement stays pending
constexpr int kOut = kavox::tables::kPemoOutputElement;

}  // namespace

bool PemoPaired(const TKavo_KoncentratorDev& d, int input) {
    // Only inputs 1-4 have an output of the same number.
    return input >= 0 && input < kavox::tables::kPemoOutputs && d.TordalFlag[static_cast<std::size_t>(input)];
}

void LinePoll::decodePemo(TickData& t, Dev& d) {
    d.MissCount = 0;
    const auto& r = t.reply;
    const bool dkTaken = (r[kOutputs] & kDkTakenBit) != 0;
    for (int n = 0; n < kavox::tables::kPemoInputs; ++n) {
        const auto el = static_cast<std::size_t>(n);
        const int bit = 1 << n;
        t.outputFlags[el] = (r[kLive] & bit) != 0 ? 1 : 0;
        if (!d.ElemPresent[el]) continue;
        int& state = d.State[el];
        if ((r[kSwitchedOn] & bit) == 0) {
            state = EventCode::Off;
        } else if (state == EventCode::Off) {
            state = EventCode::On;  // the first reply after switch-on only marks the input on
        } else if ((r[kLatched] & bit) != 0) {
            if (dkTaken) {
                if (PemoPaired(d, n)) continue;  // a barrier's position input keeps its state
                state = EventCode::RemoteTestDone;
                d.DkDone[el] = true;
                if (d.DkTries == 0) {
                    d.Command = command::kAlarmAck;
                    d.CommandRepeat = kAlarmAckPasses;
                }
            } else {
                state = EventCode::AlarmTriggered;
                d.Command = command::kAlarmAck;
                d.CommandRepeat = kAlarmAckPasses;
            }
        } else {
            state = EventCode::Norm;
        }
    }
    const double now = kavox::GetClock().now();
    for (int m = 0; m < kavox::tables::kPemoOutputs; ++m) {
        const auto o = static_cast<std::size_t>(kOut + m);
        if (!d.ElemPresent[o]) continue;
        if ((r[kOutputs] & (1 << m)) == 0) {
            d.State[o] = EventCode::Off;
            continue;
        }
        d.State[o] = EventCode::On;
        // An output with a switch-off delay goes off at the first reply after its time, and again
        // at every reply while it stays on.
        if (d.AutoOff[o] > 0 && now > d.StateTime[o]) {
            d.SwitchRequest[o] = EventCode::Off;
            d.Command = command::kPultEnd;
            d.CommandRepeat = kAlarmAckPasses;
        }
    }
    t.blockAlarm = 0;
    auto& view = env_.diag;
    const int type = view.gridObjectType();
    if (view.gridPanelVisible() && (type == ObjectType::PemoInput || type == ObjectType::PemoOutput) &&
        view.gridObjectLine() == d.PortNum)
        view.ShowPemoDiag(t.reply);
}

}  // namespace kavox::poll
