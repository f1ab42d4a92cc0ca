/*
 * Gives the block-line tables their start values, which differ between the two versions. Each
 * table's Clear walks every channel and block and resets inputs and outputs through the records'
 * own clears; both input clears share clearCommon and then set what is particular to their
 * version.
 */
#include "server/tables/darvosys.h"

namespace kavox::tables {
namespace {

// Fields both clears set alike.
void clearCommon(TDarvoSd& s) {
    s.Present = false;
    s.NodeIndex = 0;
    s.Controlled = true;
    s.State = 0;
    s.PrevState = 0;
    s.DkDone = false;
    s.DK = true;
    s.Tordal = false;
    s.LastAlarm = -1;
    s.Metka = false;
    s.MarkTime.fill(0);
    s.MarkTolerance = 0;
    s.MarkDone.fill(false);
    s.Hodan = false;
    s.ConnectBlock = false;
    s.Name.clear();
    s.PindarKk = s.PindarNn = 0;
    s.Lat = s.Lon = 0.0;
    s.Description.clear();
}

}  // namespace

// Flag, Flag2 and Value2 are not touched and keep what they held.
void TDarvoSd::ClearV1() {
    clearCommon(*this);
    Last = {-1, -1, -1};
    Counter = 0;
    Flag4 = false;
    Flag5 = true;
    Value = -1;
    Flag3 = false;
    AlarmMsgOn = false;
}

// Counter, Flag3, Flag4, Flag5 and AlarmMsgOn keep their values here.
void TDarvoSd::ClearV2() {
    clearCommon(*this);
    Last = {0, -1, -1};
    Flag = false;
    Flag2 = false;
    Value = 0;
    Value2 = -1;
}

void TDarvoIu::Clear(bool keepFlagAndAutoOff) {
    Present = false;
    IsCamGroup = false;
    State = 0;
    Value = 0;
    Last = {-1, -1};
    Counter = 0;
    NodeIndex = 0;
    Name.clear();
    OffTime = 0;
    if (!keepFlagAndAutoOff) {
        Flag = false;
        AutoOff = 0;
    }
}

// Link state, frame count and remote-test times are left as they are.
void TDarvoSys::Clear() {
    for (int c = 0; c < kUlmenChannels; ++c) {
        TDarvoKanal& k = Kanal[c];
        k.Present = false;
        k.DkPhase = 0;
        for (int b = 0; b < kUlmenBlocks; ++b) {
            TDarvoBl& bl = k.Bl[b];
            bl.Present = false;
            bl.Flag = false;
            bl.NoAnswer = 1;
            for (auto& sd : bl.Sd) sd.ClearV1();
            for (auto& iu : bl.Iu) iu.Clear();
            for (auto& iu : bl.Iu2) iu.Clear(true);
            // Entries are 0-based, so 0 would name the first block and only -1 can mean the end.
            BlockList[c][b] = -1;
        }
    }
    AnyAlarmMsg = false;
    CamSlots.fill(TDarvoCamSlot{});
    CamSlotsNext.fill(TDarvoCamSlot{});
}

// DkInterval is not reset, so the constructor's ten seconds, or a later setting, survives.
void TDarvoSys2::Clear() {
    for (int c = 0; c < kUlmenChannels; ++c) {
        for (int b = 0; b < kUlmenBlocks; ++b) {
            TDarvoBl& bl = Bl[c][b];
            bl.Present = false;
            bl.Flag = false;
            bl.NoAnswer = 0;
            bl.Mode = 240;
            bl.Counter = 0;
            bl.Time1 = 0;
            for (auto& sd : bl.Sd) sd.ClearV2();
            for (auto& iu : bl.Iu) iu.Clear();
            for (auto& iu : bl.Iu2) iu.Clear(true);
            BlockList[c][b] = 0;
        }
    }
}

}  // namespace kavox::tables
