/*
 * Puts the UDP line records back to their start values, from the table through its lines to their
 * devices; a device's unit arrays are left untouched. It also copies some of a unit's current
 * readings into its previous ones.
 */
#include "server/tables/kavo2sys.h"

namespace kavox::tables {

void TAlarmUnit::Clear() {
    Present = false;
    for (auto& p : Values) p = {-1, -1};
    DK = false;
    Tordal = false;
    NodeIndex = 0;
    Controlled = true;
    AlarmMsgOn = false;
    Wanted = 0;
    Lat = Lon = 0.0;
}

void TAlarmUnit::SavePrevious() {
    for (int pair : {0, 1, 3, 4, 9}) Values[pair][1] = Values[pair][0];
}

void TKavo2Dev::Clear() {
    Present = false;
    Kind = 0;
    Sec2FirstUnit = Sec4FirstUnit = 0;
    UnitMask.fill(0);
    Command = 0;
    Flag1 = Flag2 = Flag3 = false;
    NoAnswer = false;
    ReplyFlags = {false, false};
}

void TKavo2Sys::Clear() {
    Present = false;
    for (auto& line : Line) {
        line.Used = false;
        line.Host.clear();
        line.Port = 0;
        for (auto& d : line.Dev) d.Clear();
        // Index 0 is a real device here, so a free slot has to be -1.
        line.PollOrder.fill(-1);
        line.PollCount = 0;
    }
}

}  // namespace kavox::tables
