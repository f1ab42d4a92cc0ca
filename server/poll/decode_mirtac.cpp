// Kavo-Mirta-C (kind 111): reply 0x31 with four payload bytes.
//   byte 5: raw signal level
//   byte 6: status: bit 0 on, 1 triggered, 2 alarm output, 3 alarm latched in the sensor,
//           4 remote-test input, 5 remote test, 6 external clock, 7 low level
//   byte 7: bits 0-3 threshold code, bits 4-6 clock period code
//   byte 8: bits 0-1 processing mode
#include "common/eventcodes.h"
#include "common/myapi.h"
#include "server/poll/linepoll.h"

namespace kavox::poll {

void LinePoll::decodeMirtaC(TickData& t, Dev& d) {
    d.MissCount = 0;
    endPanelWork(d);

    const int st = t.reply[6], b7 = t.reply[7], b8 = t.reply[8];
    const int threshold = b7 & 0x0F;
    const int period = (b7 >> 4) & 0x07;
    settingCheck(t.line, d, threshold, d.LastStatus[1]);
    settingCheck(t.line, d, period, d.LastStatus[2]);
    d.LastStatus[1] = threshold;
    d.LastStatus[2] = period;
    const int mode = b8 & 0x03;
    settingCheck(t.line, d, mode, d.LastStatus[0]);
    d.LastStatus[0] = mode;
    d.LevelRaw = t.reply[5];
    t.outputFlags[0] = static_cast<char>((st >> 2) & 1);
    const int externalClock = (st >> 6) & 1;
    settingCheck(t.line, d, externalClock, d.LastExtra, EventCode::AlarmTamperOrSync);
    d.LastExtra = externalClock;

    if (env_.diag.gridPanelVisible() && diagShows(t.line, d))
        env_.diag.ShowDiagGrid(111, 1, st, d.Level(), 0, 0, b7, b8);

    auto bit = [st](int n) { return ((st >> n) & 1) != 0; };
    if (switchedOffRules(d, bit(0))) return;
    if (!bit(3)) {
        d.State[0] = bit(7) ? EventCode::Fault : EventCode::Norm;
        remoteTestCountdown(d);
        return;
    }
    if (bit(1) && bit(5)) {
        remoteTestDone(d);
        Delay(kDkDoneWaitMs);
    } else if (bit(1)) {
        d.State[0] = EventCode::AlarmTriggered;
    } else if (bit(7)) {
        d.State[0] = EventCode::Fault;
    }
    d.Command = command::kAlarmAck;
    remoteTestCountdown(d);
}

}  // namespace kavox::poll
