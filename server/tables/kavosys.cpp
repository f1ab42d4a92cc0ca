/*
 * Gives the serial line tables and the two diagnostics snapshots their start values. Clearing the
 * whole table visits every line and address and hands each device its own address, while a
 * device's names, positions, sections and units survive. The constructors in the header run these
 * same methods, so a fresh record and a cleared one agree in the fields set here.
 */
#include "server/tables/kavosys.h"

namespace kavox::tables {

void TDd::InitDd() {
    Present = false;
    for (auto& p : Values) p = {-1, -1};
    for (auto& f : Flags) f = {false, false};
    Controlled = true;
    NodeIndex = 0;
    AlarmMsgOn = false;
    Extra = {0, 0};
    LastState = -1;
    Section = 0;
    UnitState = 0;
}

// The address is stored as given, without a range check.
void TKavo_KoncentratorDev::InitRecord(int address) {
    Present = false;
    Address = address;
    Kind = 0;
    PortNum = 1;
    NodeIndex.fill(0);
    Controlled.fill(true);
    ElemPresent.fill(false);
    OutputOn.fill(false);
    State.fill(0);
    PrevState.fill(0);
    Command = 34;
    CommandRepeat = 0;
    SwitchRequest.fill(0);
    LastElemFlag.fill(false);
    AlarmBitSeen.fill(false);
    AutoOff.fill(0);
    LastStatus.fill(-1);
    LastFlag = false;
    LevelRaw = 0;
    RawValue[0] = RawValue[1] = 0;
    LastMode = -1;
    MissCount = 0;
    DkAllowed.fill(true);
    DkRequested = false;
    DkTries = 0;
    DkDone.fill(false);
    DkAuto = false;
    DkStage = 0;
    LastExtra = -1;
    for (auto& row : SensorFlags) row.fill(-1);
    for (auto& row : SensorParams) row.fill(-1);
    LastParam = -1;
    RequestCode = 46;
    SectionFlag.fill(false);
    SectionMarkOn.fill(false);
    SectionValue.fill(0);
    SectionCount.fill(0);
    DiagValue = 0;
    TordalFlag.fill(false);
    PulsePhase.fill(0);
    ElemCountdown.fill(0);
    AlarmMsgOn.fill(false);
    DevState = -1;
    DevPrevState = -1;
    DevText.fill(0);
    Sec2FirstUnit = 0;
    Sec4FirstUnit = 0;
    FilterOn.fill(0);
    PositionFlag.fill(false);
    SetupValues.fill(0);
}

void TKavoSys::Clear() {
    for (int line = 0; line < kKavoLines; ++line) {
        for (int i = 0; i < kKavoAddresses; ++i) {
            // Index 0 gets address 1 and index 100 gets address 101, so the address is the index
            // plus one.
            Dev[line][i].InitRecord(i + 1);
            // Zero can mark a free slot because this order holds addresses from 1, not indexes.
            PollOrder[line][i] = 0;
        }
        PollCount[line] = 0;
        LineUsed[line] = false;
    }
}

void TDiagSnapshot::Reset() {
    Flags1.fill(0);
    Level.fill(0.0);
    State = 0;
    for (int i = 0; i < 8; ++i) Flags2[i] = i < 5 ? 0 : 1;
}

void TBodDiagSnapshot::Reset() {
    Plane1.fill(0);
    Plane2.fill(0);
    Plane3.fill(0);
    Plane4.fill(0);
    Extra1 = Extra2 = Extra3 = Extra4 = Extra5 = Extra6 = 0;
    State = 0;
}

}  // namespace kavox::tables
