// Brisa/Tavel unit (kind 7): reply 0x33 (three payload bytes) or, while the diagnostics view shows
// the unit, 0x32 (28 bytes, handed whole to the view). Sensitive elements 1-4 are elements 0-3;
// they pair as 1 with 2 and 3 with 4.
//   byte 5: bit 1 alarm of element 1, bit 3 alarm of element 2, bit 5 remote-test report (each
//           element's alarm bit tells whether it answered), bit 6 fault and the device alarm bit,
//           bit 7 fault
//   byte 6: bits 0-3 fault of elements 1-4, bit 5 alarm of element 3, bit 7 alarm of element 4
//   byte 7: bits 0-3 direction bit of elements 1-4
// Direction: an element that alarms alone with its direction bit, while direction detection is on
// for it, opens its window (counted in requests sent to the unit); an alarm of the other element
// of the pair alone within the window gives the first one state 23 and closes the window.
// Everything to acknowledge is left as pending command 36.
#include "common/eventcodes.h"
#include "server/poll/linepoll.h"

namespace kavox::poll {

namespace {

constexpr int kElements = 4;
constexpr int kPollNormal = 0x2E;      // state poll, reply 0x33
constexpr int kPollExtended = 0x2A;    // state poll while the view shows the unit, reply 0x32
constexpr int kDiagIntervalTenths = 22;  // interval after a request while shown: 2.2 line intervals
constexpr int kWindowMsPerUnit = 700;    // direction window: BrisaDirectionInterval x 0.7 s
constexpr int kReportBit = 5;            // byte 5
constexpr int kDeviceAlarmBit = 6;       // byte 5
constexpr int kFaultBit = 7;             // byte 5

constexpr int kFaultState = EventCode::AlarmTamper;  // 21: the unit reports a fault


}  // namespace

void LinePoll::decodeBrisa(TickData& t, Dev& d) {
    d.MissCount = 0;
    const int b5 = t.reply[5], b6 = t.reply[6], b7 = t.reply[7];
    const bool extended = t.code() == reply::kState32;
    if (bit(b5, kDeviceAlarmBit)) t.blockAlarm = 1;

    const int interval = lineInterval(t.line);
    if (env_.diag.gridPanelVisible() && unitDiagShows(t.line, d)) {
        d.RequestCode = kPollExtended;
        d.DiagValue = interval * kDiagIntervalTenths / 10;
        if (extended) {
            const auto* selected = object(env_.tree.selected);
            const int num2 = selected ? selected->Num2 : 0;
            // The cable states read the filters' enable flags; the thresholds the view reads itself.
            env_.diag.ShowCableDiag(t.reply, d.FilterOn, num2);
            env_.diag.ShowDiagCounters(num2);
        }
    } else {
        d.RequestCode = kPollNormal;
        d.DiagValue = 0;
    }

    const std::array<bool, kElements> alarm{bit(b5, 1), bit(b5, 3), bit(b6, 5), bit(b6, 7)};
    auto& timer = d.SectionCount;    // direction windows
    auto& enabled = d.SectionMarkOn;  // direction detection on
    const auto clearWindowsOnShortReply = [&] {
        if (!extended) timer.fill(0);
    };

    if (bit(b5, kFaultBit) || bit(b5, kDeviceAlarmBit)) {
        for (std::size_t k = 0; k < kElements; ++k)
            if (d.ElemPresent[k]) d.State[k] = kFaultState;
        clearWindowsOnShortReply();
        d.Command = command::kAlarmAck;
    } else if (bit(b5, kReportBit)) {
        for (std::size_t k = 0; k < kElements; ++k)
            if (d.ElemPresent[k]) d.State[k] = alarm[k] ? EventCode::RemoteTestDone : EventCode::RemoteTestFailed;
        clearWindowsOnShortReply();
        d.DkRequested = false;
        d.DkTries = 0;
        d.Command = command::kAlarmAck;
    } else {
        const int window = interval > 0 ? env_.settings.BrisaDirectionInterval * kWindowMsPerUnit / interval : 0;
        // The element of the pair with its direction bit: 23 when both alarm, else its window
        // opens on its own alarm.
        const auto directed = [&](std::size_t first, std::size_t second) {
            if (alarm[first] && alarm[second]) {
                d.State[first] = EventCode::AlarmFirst;
                timer[first] = 0;
                d.Command = command::kAlarmAck;
            } else if (alarm[first]) {
                d.State[first] = EventCode::AlarmTriggered;
                timer[first] = window;
                d.Command = command::kAlarmAck;
            }
        };
        // An element alarming alone: it closes the other's running window (the other was first)
        // or alarms itself.
        const auto alone = [&](std::size_t self, std::size_t other) {
            if (timer[other] > 0 && enabled[other]) {
                d.State[other] = EventCode::AlarmFirst;
                timer[other] = 0;
            } else {
                d.State[self] = EventCode::AlarmTriggered;
                timer[self] = 0;
            }
            d.Command = command::kAlarmAck;
        };
        for (std::size_t f = 0; f < kElements; f += 2) {
            const std::size_t s = f + 1;
            if (bit(b7, static_cast<int>(f)) && enabled[f]) {
                directed(f, s);
            } else if (bit(b7, static_cast<int>(s)) && enabled[s]) {
                directed(s, f);
            } else if (alarm[f] && alarm[s]) {
                d.State[f] = d.State[s] = EventCode::AlarmTriggered;
                timer[f] = timer[s] = 0;
                d.Command = command::kAlarmAck;
            } else {
                if (alarm[f]) alone(f, s);
                if (alarm[s]) alone(s, f);
                if (!alarm[f] && !alarm[s]) d.State[f] = d.State[s] = EventCode::Norm;
            }
        }
        for (std::size_t k = 0; k < kElements; ++k)
            if (d.State[k] == EventCode::Norm && bit(b6, static_cast<int>(k))) d.State[k] = EventCode::SensingElementFault;
    }

    if (d.DkRequested) {
        if (d.DkTries > 0) {
            --d.DkTries;
            return;
        }
        for (std::size_t k = 0; k < kElements; ++k)
            if (d.ElemPresent[k]) d.State[k] = EventCode::RemoteTestFailed;
        d.DkRequested = false;
        d.DkTries = 0;
    }
}

}  // namespace kavox::poll
