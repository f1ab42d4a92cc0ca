// Steps the plain-sensor decoders share: accepting a reply, the end of panel work, the check of
// a reported setting against the kept one, the diagnostics refresh test, and the remote-test
// result and countdown.
#include "common/areas/serverareas.h"
#include "common/eventcodes.h"
#include "server/poll/linepoll.h"

namespace kavox::poll {

void LinePoll::endPanelWork(Dev& d) {
    if (d.State[0] != EventCode::PanelWork) return;
    d.State[0] = EventCode::PanelWorkEnded;
    recordEvent(d, 0, EventCode::PanelWorkEnded);
}

// A reported setting that differs from the kept one (known, and not during panel work) raises
// the alarm code at once, with its image entry and event when the sensor is under control. The
// caller keeps the new value afterwards.
void LinePoll::settingCheck(int line, Dev& d, int value, int stored, int raise) {
    if (value == stored || stored == -1 || d.State[0] == EventCode::PanelWork) return;
    d.State[0] = raise;
    if (!d.Controlled[0]) return;
    storeImage(line, d.Address - 1, 0, raise);
    recordEvent(d, 0, raise);
}

bool LinePoll::diagShows(int line, const Dev& d) const {
    const auto& snap = *env_.tables.DiagSnapshot;
    return env_.diag.diagFirstShow() == 0 && snap.Address == d.Address && snap.Line == line + 1;
}

bool LinePoll::unitDiagShows(int line, const Dev& d) const {
    const auto& snap = *env_.tables.BodDiagSnapshot;
    return env_.diag.diagFirstShow() == 1 && snap.Address == d.Address && snap.Line == line + 1;
}

void LinePoll::alarmAckNow(int line, const Dev& d) {
    env_.ports[static_cast<std::size_t>(line)].SendCommand24(static_cast<uint8_t>(d.Address), true);
}

void LinePoll::remoteTestDone(Dev& d) {
    d.DkRequested = false;
    d.DkTries = 0;
    d.State[0] = EventCode::RemoteTestDone;
}

void LinePoll::remoteTestCountdown(Dev& d) {
    if (!d.DkRequested) return;
    if (d.DkTries > 0) {
        --d.DkTries;
        return;
    }
    d.State[0] = EventCode::RemoteTestFailed;
    d.DkRequested = false;
    d.DkTries = 0;
    d.Command = command::kAlarmAck;
}

bool LinePoll::switchedOffRules(Dev& d, bool on) {
    if (!on && d.State[0] != EventCode::Off) {
        d.State[0] = EventCode::Off;
        return true;
    }
    if (on && d.State[0] == EventCode::Off) {
        d.State[0] = EventCode::On;  // the next reply is decoded in full
        return true;
    }
    if (!on) {
        remoteTestCountdown(d);
        return true;
    }
    return false;
}

}  // namespace kavox::poll
