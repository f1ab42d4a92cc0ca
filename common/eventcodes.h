// The one code space of device states and journal events: the `Type` of a shift-table row, the
// `event_code` of the MySQL events table, a state in the plan's state image and the `id` of an
// integration state element. Every program reads the same codes, so they live here.
//
// Ranges: 0..7 normal states and results, 10..18 faults and loss of link, 20..27 alarms, 30..31
// panel work, 100..113 off/on and closed/open, 130..175 commands and their results, 200..204
// processing-unit faults, 900..906 the server's own events, 1000.. commands of integration
// clients (a local command's code + 1000 when a client asked for it).
#pragma once

#include <cstdint>

namespace kavox {

struct EventCode {
    enum Code : int32_t {
        Undetermined = 0,
        Norm = 1,
        ConfigChangedAtPanel = 2,
        RemoteTestDone = 3,
        CommandDone = 4,
        MarkPassed = 5,   // guard-tour mark passed (type 28: norm on sensing element 1)
        DirectionOn = 6,  // direction detection on (type 28: norm on sensing element 2)
        DirectionOff = 7,
        NoLink = 10,
        RemoteTestFailed = 11,
        Fault = 12,
        CommandFailed = 13,
        FaultUnnamed = 14,  // a fault code without a journal text; shown like the faults
        PanelWorkSwitched = 15,
        NoSync = 16,
        LineFault = 17,
        SensingElementFault = 18,
        AlarmTriggered = 20,
        AlarmTamper = 21,
        AlarmConfigChanged = 22,
        AlarmFirst = 23,         // first beam, zone or element
        AlarmSecond = 24,        // second beam or zone
        AlarmTamperOrSync = 25,  // type 111: synchronisation changed
        AlarmGuardAbsent = 26,
        AlarmZone3 = 27,
        AlarmLast = 29,   // the end of the alarm range (10..29: faults and alarms)
        PanelWork = 30,
        PanelWorkEnded = 31,
        Off = 100,
        On = 101,
        Closed = 110,
        Open = 111,
        ClosedByKey = 112,
        OpenedByKey = 113,
        OnSent = 130,
        OffSent = 131,
        PanelWorkSent = 132,
        RemoteTestSent = 133,
        SettingsWritten = 134,
        AlarmResetSent = 135,
        ControlOff = 136,
        ControlOn = 137,
        PanelWorkEndSent = 138,
        AllOnSent = 140,
        AllOffSent = 141,
        SyncRestored = 142,
        OutgoingCall = 143,
        CallEndedByLink = 144,
        IncomingCall = 145,
        CallEndedByOperator = 146,
        OpenSent = 150,
        CloseSent = 151,
        RemoteTestAllZonesOff = 160,
        Zone1Off = 170,
        Zone1On = 171,
        Zone2Off = 172,
        Zone2On = 173,
        Zone3Off = 174,
        Zone3On = 175,
        UnitNoLink = 200,  // processing unit
        FlankLoopShort = 201,
        FlankPowerShort = 202,
        SupplyLow = 203,
        DorvinConnected = 204,
        ServerStarted = 900,
        ServerStopped = 901,
        NewShift = 902,
        AlarmsReset = 903,
        AbnormalEnd = 904,  // the previous run ended without its close
        AlarmModeOn = 905,
        DisplayBoardReset = 906,
        RemoteOff = 1000,
        RemoteOn = 1001,
        RemoteTest = 1002,
        RemoteClose = 1003,
        RemoteOpen = 1004,
        RemoteCallStart = 1005,
        RemoteCallEnd = 1006,
        RemoteAlarmMode = 1007,
        RemoteTestSentByClient = 1133,
        ControlOffByClient = 1136,
        ControlOnByClient = 1137,
        OutgoingCallByClient = 1143,
        CallEndedByClient = 1146,
        NewShiftByClient = 1902,
        AlarmsResetByClient = 1903,
    };
};

}  // namespace kavox
