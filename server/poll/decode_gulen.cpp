// Gulen (kind 3): reply 0x33 with five payload bytes.
//   byte 5: bits 4-5 foreign-beam mode (0 in use, 1 not; 2 and 3 never pass a remote test),
//           bits 0-3 threshold code of the foreign beam
//   byte 6: bits 4-5 a second two-bit setting, bits 0-3 threshold code of the own beam
//   byte 7, 8: raw levels of the foreign and the own beam
//   byte 9: status: bit 0 work with the panel, 1 triggered, 2 alarm output, 3 alarm latched in
//           the sensor, 4 own beam triggered, 5 remote test, 6 foreign beam triggered,
//           7 synchronised
#include "common/eventcodes.h"
#include "server/poll/linepoll.h"

namespace kavox::poll {

void LinePoll::decodeGulen(TickData& t, Dev& d) {
    d.MissCount = 0;
    const int b5 = t.reply[5], b6 = t.reply[6], st = t.reply[9];
    auto bit = [st](int n) { return ((st >> n) & 1) != 0; };

    // Panel work follows bit 0.
    if (!d.LastFlag && bit(0)) {
        d.State[0] = EventCode::PanelWork;
        recordEvent(d, 0, EventCode::PanelWork);
    } else if (d.LastFlag && !bit(0)) {
        d.State[0] = EventCode::PanelWorkEnded;
        recordEvent(d, 0, EventCode::PanelWorkEnded);
    }
    d.LastFlag = bit(0);

    const int foreignMode = (b5 >> 4) & 0x03;
    const int foreignThreshold = b5 & 0x0F;
    const int setting2 = (b6 >> 4) & 0x03;
    const int ownThreshold = b6 & 0x0F;
    settingCheck(t.line, d, foreignMode, d.LastStatus[6]);
    settingCheck(t.line, d, foreignThreshold, d.LastStatus[3]);
    settingCheck(t.line, d, setting2, d.LastStatus[7]);
    settingCheck(t.line, d, ownThreshold, d.LastStatus[4]);
    d.LastStatus[6] = foreignMode;
    d.LastStatus[3] = foreignThreshold;
    d.LastStatus[7] = setting2;
    d.LastStatus[4] = ownThreshold;

    d.RawValue[0] = t.reply[7];
    d.RawValue[1] = t.reply[8];
    if (env_.diag.imagePanelVisible() && diagShows(t.line, d))
        env_.diag.ShowDeviceDiag(3, d.State[0], st, Dev::LevelOf(d.RawValue[0]), Dev::LevelOf(d.RawValue[1]), b5, b6);

    // Synchronisation (SyncState: 1 synchronised at the previous reply, -1 not known yet).
    const int synced = bit(7) ? 1 : 0;
    if (!synced && d.LastExtra == 1) {
        d.State[0] = EventCode::NoSync;
        if (d.Controlled[0]) recordEvent(d, 0, EventCode::NoSync);
    } else if (synced && d.LastExtra == 0 && d.Controlled[0]) {
        recordEvent(d, 0, EventCode::SyncRestored);
    }
    d.LastExtra = synced;

    if (bit(3)) {
        if (bit(1) && bit(5) && bit(4)) {
            if ((d.LastStatus[6] == 0 && bit(6)) || d.LastStatus[6] == 1) remoteTestDone(d);
        } else if (bit(1) && !bit(5)) {
            if (bit(6) && bit(4))
                d.State[0] = EventCode::AlarmTriggered;
            else if (bit(6))
                d.State[0] = EventCode::AlarmFirst;
            else if (bit(4))
                d.State[0] = EventCode::AlarmSecond;
        } else if (!bit(1) && !bit(5)) {
            if (d.State[0] != EventCode::Fault) {
                d.State[0] = EventCode::Fault;
                if (d.Controlled[0]) recordEvent(d, 0, EventCode::Fault);
            }
        }
        d.Command = command::kAlarmAck;
    } else if (bit(0)) {
        d.State[0] = EventCode::PanelWork;
    } else if (bit(2)) {
        d.State[0] = EventCode::AlarmTriggered;
    } else {
        d.State[0] = EventCode::Norm;
    }
    remoteTestCountdown(d);
}

}  // namespace kavox::poll
