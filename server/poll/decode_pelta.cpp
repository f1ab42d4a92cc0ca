// Pelta (kind 5): reply 0x33 with seven payload bytes.
//   byte 5: bits 0-3 zone 3 code, bits 4-7 zone 2 code (code 9: the zone is switched off; any
//           other code is its threshold)
//   byte 6: bits 0-3 zone 1 code, bits 4-7 a further setting
//   byte 7, 8, 9: raw levels of zones 3, 2, 1
//   byte 10: status: bit 0 remote-test input, 1 triggered, 2 alarm output, 3 alarm, 4 zone 2
//            triggered, 5 remote test in progress, 6 zone 3 triggered, 7 zone 1 triggered
//   byte 11: alarm outputs of zones 1, 2, 3 in bits 7, 4, 6 (shown only)
// The Pelta's latched alarm is acknowledged at once (0x24), not through a pending command.
#include "common/eventcodes.h"
#include "server/poll/linepoll.h"

namespace kavox::poll {

namespace {

constexpr int kZoneOff = 9;

}  // namespace

void LinePoll::decodePelta(TickData& t, Dev& d) {
    d.MissCount = 0;
    const int b5 = t.reply[5], b6 = t.reply[6], st = t.reply[10];
    auto bit = [st](int n) { return ((st >> n) & 1) != 0; };

    // Zones 1, 2, 3 (kept in LastStatus[3], [4], [5]): switched off or on.
    const std::array<int, 3> codes{b6 & 0x0F, (b5 >> 4) & 0x0F, b5 & 0x0F};
    const std::array<int, 3> offEvents{EventCode::Zone1Off, EventCode::Zone2Off, EventCode::Zone3Off};
    const std::array<int, 3> onEvents{EventCode::Zone1On, EventCode::Zone2On, EventCode::Zone3On};
    for (std::size_t z = 0; z < codes.size(); ++z) {
        int& kept = d.LastStatus[3 + z];
        const int code = codes[z];
        if (code != kept && kept != -1 && ((code == kZoneOff) != (kept == kZoneOff)) && d.Controlled[0])
            recordEvent(d, 0, code == kZoneOff ? offEvents[z] : onEvents[z]);
        kept = code;
    }
    d.LastStatus[0] = (b6 >> 4) & 0x0F;

    d.RawValue[0] = t.reply[7];
    d.RawValue[1] = t.reply[8];
    d.RawValue[2] = t.reply[9];
    if (env_.diag.imagePanelVisible() && diagShows(t.line, d))
        env_.diag.ShowPeltaDiag(5, d.State[0], st, Dev::LevelOf(d.RawValue[2]), Dev::LevelOf(d.RawValue[1]),
                                Dev::LevelOf(d.RawValue[0]), b5, b6, t.reply[11]);

    const bool z1 = bit(7), z2 = bit(4), z3 = bit(6);
    if (bit(5)) {
        // The sensor answers a remote test; one it started itself opens the window here.
        if (!d.DkRequested) {
            d.DkRequested = true;
            d.DkTries = sensorDkTries(t.line);
        }
        const bool allOff = codes[0] == kZoneOff && codes[1] == kZoneOff && codes[2] == kZoneOff;
        if (allOff) {
            d.State[0] = EventCode::Norm;
            d.DkRequested = false;
            d.DkTries = 0;
            recordEvent(d, 0, EventCode::RemoteTestAllZonesOff);
            d.Command = command::kAlarmAck;
        } else if (bit(1) && (z1 || codes[0] == kZoneOff) && (z2 || codes[1] == kZoneOff) &&
                   (z3 || codes[2] == kZoneOff)) {
            remoteTestDone(d);
            d.Command = command::kAlarmAck;
        } else if (d.DkTries > 0) {
            --d.DkTries;
        } else {
            d.State[0] = EventCode::RemoteTestFailed;
            d.DkRequested = false;
            d.DkTries = 0;
            d.Command = command::kAlarmAck;
        }
    } else if (bit(3)) {
        if (z1 && !z2 && !z3)
            d.State[0] = EventCode::AlarmFirst;
        else if (z2 && !z1 && !z3)
            d.State[0] = EventCode::AlarmSecond;
        else if (z3 && !z1 && !z2)
            d.State[0] = EventCode::AlarmZone3;
        else
            d.State[0] = EventCode::AlarmTriggered;
        env_.ports[static_cast<std::size_t>(t.line)].SendCommand24(static_cast<uint8_t>(d.Address), true);
    } else {
        d.State[0] = EventCode::Norm;
    }
}

}  // namespace kavox::poll
