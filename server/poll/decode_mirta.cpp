// Kavo-Mirta and its variants (kind 0) and Fjorn (kind 2): reply 0x31 with three payload bytes.
//   byte 5: settings: bits 0-3 threshold code (Fjorn: the first), bits 4-7 Fjorn's second
//           threshold code; Kavo-Mirta: bit 4 a one-bit setting, bits 5-6 a two-bit one
//   byte 6: raw signal level (255 = 0 V)
//   byte 7: status: bit 0 on, 1 triggered, 2 alarm output (Fjorn: output 1), 3 alarm latched
//           in the sensor, 4 remote-test input (Fjorn: alarm output 2), 5 remote test,
//           6 tamper input (Fjorn: beam 1 triggered), 7 tamper (Fjorn: beam 2 triggered)
#include "common/eventcodes.h"
#include "common/myapi.h"
#include "server/poll/linepoll.h"

namespace kavox::poll {

void LinePoll::decodeMirta(TickData& t, Dev& d) {
    const bool fjorn = d.Kind == 2;
    d.MissCount = 0;
    endPanelWork(d);

    const int b5 = t.reply[5];
    const int oneBit = (b5 >> 4) & 1;
    const int threshold = b5 & 0x0F;
    const int threshold2 = (b5 >> 4) & 0x0F;
    const int twoBit = ((b5 >> 6) & 1) + (((b5 >> 5) & 1) ? 2 : 0);
    if (!fjorn) settingCheck(t.line, d, oneBit, d.LastStatus[0]);
    settingCheck(t.line, d, threshold, d.LastStatus[1]);
    if (fjorn) settingCheck(t.line, d, threshold2, d.LastStatus[4]);
    if (!fjorn) settingCheck(t.line, d, twoBit, d.LastStatus[2]);
    d.LastStatus[0] = oneBit;
    d.LastStatus[1] = threshold;
    d.LastStatus[4] = threshold2;
    d.LastStatus[2] = twoBit;
    d.LastStatus[3] = threshold;

    d.LevelRaw = t.reply[6];
    const int st = t.reply[7];
    if (env_.diag.gridPanelVisible() && diagShows(t.line, d))
        env_.diag.ShowDiagGrid(d.Kind, 1, st, d.Level(), 0, 0, 0, 0);

    auto bit = [st](int n) { return ((st >> n) & 1) != 0; };
    if (switchedOffRules(d, bit(0))) return;
    if (!bit(3)) {
        d.State[0] = EventCode::Norm;
        remoteTestCountdown(d);
        return;
    }
    if (bit(1) && bit(5)) {
        if (!fjorn || (bit(6) && bit(7))) remoteTestDone(d);
        Delay(kDkDoneWaitMs);
    } else if (bit(1)) {
        if (!fjorn)
            d.State[0] = EventCode::AlarmTriggered;
        else if (bit(6) && bit(7))
            d.State[0] = EventCode::AlarmTriggered;
        else if (bit(6))
            d.State[0] = EventCode::AlarmFirst;
        else if (bit(7))
            d.State[0] = EventCode::AlarmSecond;
    } else if (!bit(7)) {
        d.State[0] = EventCode::Fault;
    } else if (!fjorn) {
        d.State[0] = EventCode::AlarmTamper;
    }
    d.Command = command::kAlarmAck;
    remoteTestCountdown(d);
}

}  // namespace kavox::poll
