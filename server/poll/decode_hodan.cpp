// Hodan processing unit (kind 6): reply 0x41; the length is not tested.
//   byte 5: bit 5 fault common to all inputs, bit 7 direction-detection mode (1 on)
//   byte 6: bits 4-7 inputs 1-4 report an alarm-fault
//   byte 7: bits 0-3 inputs 1-4 named (alarm, or answer to the remote test), bit 4 alarm report,
//           bit 5 event report (clear: the inputs take plain norm or fault), bit 6 remote test
//           running at the unit, bit 7 fault report
// A change of the mode is recorded at once (6 on, 7 off) for every input under control; the first
// reply after the start only learns the mode. The unit may start a remote test on its own; a test
// ends only when the unit clears bit 6.
#include "common/eventcodes.h"
#include "server/poll/linepoll.h"

namespace kavox::poll {

namespace {

constexpr int kInputs = 4;
constexpr int kFaultBit = 5;      // byte 5
constexpr int kModeBit = 7;       // byte 5
constexpr int kAlarmFaultBit = 4;  // byte 6, first input
constexpr int kAlarmReport = 4;   // byte 7
constexpr int kEventReport = 5;   // byte 7
constexpr int kTestRunning = 6;   // byte 7
constexpr int kFaultReport = 7;   // byte 7
constexpr int kModeUnknown = -1;

constexpr int kFaultState = EventCode::AlarmTamper;  // 21: the unit reports a fault


}  // namespace

void LinePoll::decodeHodan(TickData& t, Dev& d) {
    using kavox::tables::kKavoElements;
    d.MissCount = 0;
    const int b5 = t.reply[5], b6 = t.reply[6], b7 = t.reply[7];
    const auto named = [b7](int j) { return j < kInputs && bit(b7, j); };

    if (!d.DkRequested && bit(b7, kTestRunning)) {
        d.DkRequested = true;
        d.DkTries = 0;
        d.DkDone.fill(false);
    }

    const int mode = bit(b5, kModeBit) ? 1 : 0;
    if (!d.DkRequested && d.LastMode != kModeUnknown && mode != d.LastMode) {
        for (int j = 0; j < kKavoElements; ++j) {
            const auto el = static_cast<std::size_t>(j);
            if (!d.ElemPresent[el]) continue;
            d.State[el] = mode == 1 ? EventCode::DirectionOn : EventCode::DirectionOff;
            if (d.Controlled[el]) recordEvent(d, j, d.State[el]);
        }
    }
    d.LastMode = mode;

    if (env_.diag.imagePanelVisible() && unitDiagShows(t.line, d)) env_.diag.ShowHodanDiag(1, b5, b6, b7);

    if (bit(b7, kEventReport)) {
        if (bit(b7, kFaultReport)) {
            for (std::size_t el = 0; el < d.State.size(); ++el)
                if (d.ElemPresent[el]) d.State[el] = kFaultState;
            d.Command = command::kAlarmAck;
        } else if (bit(b7, kAlarmReport)) {
            for (int j = 0; j < kInputs; ++j) {
                if (!named(j)) continue;
                if (d.DkRequested)
                    d.DkDone[static_cast<std::size_t>(j)] = true;
                else
                    d.State[static_cast<std::size_t>(j)] = EventCode::AlarmTriggered;
            }
            alarmAckNow(t.line, d);
        }
    } else {
        for (std::size_t el = 0; el < d.State.size(); ++el)
            if (d.ElemPresent[el]) d.State[el] = bit(b5, kFaultBit) ? kFaultState : EventCode::Norm;
    }

    bool alarmFault = false;
    for (int j = 0; j < kInputs; ++j) {
        const auto el = static_cast<std::size_t>(j);
        if (d.ElemPresent[el] && bit(b6, kAlarmFaultBit + j)) {
            d.State[el] = EventCode::AlarmFirst;
            alarmFault = true;
        }
    }
    if (alarmFault) alarmAckNow(t.line, d);

    if (d.DkRequested && !bit(b7, kTestRunning)) {
        for (std::size_t el = 0; el < d.State.size(); ++el)
            d.State[el] = d.DkDone[el] ? EventCode::RemoteTestDone : EventCode::RemoteTestFailed;
        d.DkDone.fill(false);
        d.DkRequested = false;
        d.DkTries = 0;
        alarmAckNow(t.line, d);
    }
}

}  // namespace kavox::poll
