// Concentrator (kind 1): reply 0x41; the length is not tested (a short payload reads the
// checksum and the zeros after the frame).
//   byte 5: bits 0-3 alarm of inputs 1-4, bit 5 fault common to all inputs
//   byte 6: bits 4-7 inputs 1-4 switched on
//   byte 7: bits 0-3 inputs 1-4 named in a remote-test report, bit 5 the reply is a remote-test
//           report (byte 5 is then not used), bits 4, 6 and 7 its outcome: 4 and 6 answered,
//           4 alone alarm of the named inputs, 7 fault; bit 6 outside a running test asks for 0x24
// An input that comes on shows 101 for one reply, then its decoded state; one that reports itself
// on without a configured object is switched off with a zone mask (pending command 32). The alarm
// and fault bits are decoded while that command is pending, and its repeats are counted, so a
// concentrator that never takes the mask neither hides its alarms nor keeps the command forever.
#include "common/eventcodes.h"
#include "server/poll/linepoll.h"

namespace kavox::poll {

namespace {

constexpr int kInputs = 4;
constexpr int kFaultBit = 5;       // byte 5
constexpr int kOnFirstBit = 4;     // byte 6
constexpr int kReportBit = 5;      // byte 7
constexpr int kReportAlarm = 4;    // byte 7
constexpr int kReportAnswer = 6;   // byte 7; also the unit's own remote test
constexpr int kReportFault = 7;    // byte 7


constexpr int kFaultState = EventCode::AlarmTamper;  // 21: the unit reports a fault

}  // namespace

void LinePoll::decodeConcentrator(TickData& t, Dev& d) {
    using kavox::tables::kKavoElements;
    d.MissCount = 0;
    const int b5 = t.reply[5], b6 = t.reply[6], b7 = t.reply[7];
    const auto on = [b6](int j) { return j < kInputs && bit(b6, kOnFirstBit + j); };
    const auto named = [b7](int j) { return j < kInputs && bit(b7, j); };

    // Switching.
    std::array<bool, kKavoElements> strayOn{};
    bool anyStray = false;
    for (int j = 0; j < kKavoElements; ++j) {
        const auto el = static_cast<std::size_t>(j);
        int& state = d.State[el];
        if (d.ElemPresent[el] && !on(j))
            state = EventCode::Off;
        else if (d.ElemPresent[el] && state == EventCode::On)
            state = EventCode::Undetermined;
        else if (d.ElemPresent[el] && state == EventCode::Off)
            state = EventCode::On;
        else if (!d.ElemPresent[el] && on(j))
            strayOn[el] = anyStray = true;
    }
    if (anyStray) {
        // The mask keeps the configured inputs as they are (or as the operator's pending switch
        // wants them) and switches the stray ones off.
        if (d.Command != command::kWrite) {
            for (std::size_t el = 0; el < d.OutputOn.size(); ++el)
                d.OutputOn[el] = d.ElemPresent[el] && d.State[el] != EventCode::Off;
            d.Command = command::kWrite;
            d.CommandRepeat = 0;
        }
        for (std::size_t el = 0; el < strayOn.size(); ++el)
            if (strayOn[el]) d.OutputOn[el] = false;
    }

    if (bit(b7, kReportBit)) {
        if (bit(b7, kReportAlarm) && bit(b7, kReportAnswer)) {
            bool allAnswered = true;
            for (int j = 0; j < kKavoElements; ++j) {
                const auto el = static_cast<std::size_t>(j);
                if (d.ElemPresent[el] && on(j) && named(j)) {
                    if (d.DkAllowed[el]) d.State[el] = d.DkAuto ? EventCode::Norm : EventCode::RemoteTestDone;
                    d.DkDone[el] = true;
                }
                if (!d.DkAllowed[el]) d.DkDone[el] = true;
                if (!d.DkDone[el]) allAnswered = false;
            }
            if (allAnswered) {
                d.DkRequested = false;
                d.DkTries = 0;
                d.DkDone.fill(false);
                alarmAckNow(t.line, d);
            }
        } else if (bit(b7, kReportAlarm)) {
            for (int j = 0; j < kInputs; ++j)
                if (named(j)) d.State[static_cast<std::size_t>(j)] = EventCode::AlarmTriggered;
            alarmAckNow(t.line, d);
        } else if (bit(b7, kReportFault)) {
            for (std::size_t el = 0; el < d.State.size(); ++el)
                if (d.ElemPresent[el]) d.State[el] = kFaultState;
            alarmAckNow(t.line, d);
        }
    } else {
        for (int j = 0; j < kKavoElements; ++j) {
            const auto el = static_cast<std::size_t>(j);
            int& state = d.State[el];
            if (!d.ElemPresent[el] || state == EventCode::Off || state == EventCode::On) continue;
            if (j < kInputs && bit(b5, j))
                state = EventCode::AlarmTriggered;
            else if (bit(b5, kFaultBit))
                state = kFaultState;
            else
                state = EventCode::Norm;
        }
    }

    if (env_.diag.imagePanelVisible() && unitDiagShows(t.line, d)) env_.diag.ShowConcentratorDiag(1, b5, b6, b7);

    if (d.DkRequested) {
        if (d.DkTries > 0) {
            --d.DkTries;
            return;
        }
        for (int j = 0; j < kKavoElements; ++j) {
            const auto el = static_cast<std::size_t>(j);
            if (d.ElemPresent[el] && on(j) && !d.DkDone[el]) d.State[el] = EventCode::RemoteTestFailed;
        }
        d.DkDone.fill(false);
        d.DkRequested = false;
        d.DkTries = 0;
        alarmAckNow(t.line, d);
    } else if (bit(b7, kReportAnswer)) {
        d.DkDone.fill(false);
        d.DkTries = 0;
        alarmAckNow(t.line, d);
    }
}

}  // namespace kavox::poll
