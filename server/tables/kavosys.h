// Serial Kavo lines: 256 lines x 101 addresses of up to 12 elements, the sections and detection
// units of block devices, and the diagnostics snapshots.
//
// TKavoSys is about 50 MB: create it once on the heap (std::make_unique<TKavoSys>()).
#pragma once

#include "server/tables/dimensions.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kavox::tables {

template <class T>
using ElemArray = std::array<T, kKavoElements>;

// One section or detection unit of a block device.
struct TDd {
    bool Present = false;
    std::string Name;
    std::array<std::array<int32_t, 2>, 3> Values{};   // current/previous pairs; a section's state is Values[0][0]
    std::array<std::array<bool, 2>, 8> Flags{};
    bool Controlled = true;
    int32_t NodeIndex = 0;     // tree index; 0 = not configured
    bool AlarmMsgOn = false;   // set by the loader for units
    std::array<int64_t, 2> Extra{};
    std::string Text;
    int32_t LastState = -1;
    int32_t Section = 0;       // section number of a unit
    int32_t UnitState = 0;     // current state code of a detection unit

    TDd() { InitDd(); }
    void InitDd();             // start values (strings kept)
};

// One addressable device of a Kavo line.
struct TKavo_KoncentratorDev {
    bool Present = false;
    int32_t Address = 1;       // 1..101
    int32_t Kind = 0;          // 0/111 sensor, 1 concentrator, 2 Fjorn, 3 Gulen, 5 Pelta, 6 Hodan unit,
                               // 7 Brisa/Tavel unit, 11 Pemo-IP block, 26 Brisa-M block, 29 Ombra block
    int32_t PortNum = 1;       // line number = COM port number
    ElemArray<std::string> InputName;
    ElemArray<int32_t> NodeIndex{};
    ElemArray<bool> Controlled{};
    ElemArray<bool> ElemPresent{};
    ElemArray<bool> OutputOn{};
    ElemArray<int32_t> State{};
    ElemArray<int32_t> PrevState{};
    int32_t Command = 34;      // pending command: 34 none, 33 remote test, 32, 35, 37, 38, 39, 47
    int32_t CommandRepeat = 0;
    ElemArray<int32_t> SwitchRequest{};   // 101 on, 100 off, 0 none
    ElemArray<bool> LastElemFlag{};
    ElemArray<int32_t> AutoOff{};         // switch-off code (AdamOff of Pemo-IP outputs)
    ElemArray<double> StateTime{};        // days since 1899-12-30
    std::array<int32_t, 8> LastStatus{};  // -1 = nothing received
    bool LastFlag = false;
    int32_t LevelRaw = 0;                 // raw level 0..255
    std::array<int32_t, 3> RawValue{};
    int32_t LastMode = -1;
    int32_t MissCount = 0;                // polls without a valid answer
    ElemArray<bool> DkAllowed{};
    bool DkRequested = false;
    int32_t DkTries = 0;
    ElemArray<bool> DkDone{};
    bool DkAuto = false;
    int32_t DkStage = 0;
    int32_t LastExtra = -1;
    std::array<std::array<int32_t, 3>, 4> SensorFlags{};   // -1 = not read
    std::array<std::array<int32_t, 3>, 4> SensorParams{};  // -1 = not read
    int32_t LastParam = -1;
    int32_t RequestCode = 46;             // 46 normal, 42 extended (diagnostics open)
    std::array<bool, kBlockSections> SectionFlag{};
    std::array<bool, kBlockSections> SectionMarkOn{};
    std::array<int32_t, kBlockSections> SectionValue{};
    std::array<int32_t, kBlockSections> SectionCount{};
    int32_t DiagValue = 0;
    ElemArray<bool> TordalFlag{};
    ElemArray<int32_t> PulsePhase{};      // 2 starting, 1 ending, 0 none
    ElemArray<int32_t> ElemCountdown{};   // poll passes, reloaded from KavoLineQuota
    ElemArray<bool> AlarmMsgOn{};
    int32_t DevState = -1;                // block devices (kinds 26, 29)
    int32_t DevPrevState = -1;
    std::vector<TDd> Sections;            // 4 for block devices, else empty
    std::vector<TDd> Units;               // 200 for block devices, else empty
    std::array<uint8_t, kUnitMaskBytes> DevText{};  // unit u: bit u mod 8 of byte u div 8
    int32_t Sec2FirstUnit = 0;            // number + 1 of the first unit of section 2
    int32_t Sec4FirstUnit = 0;            // number + 1 of the first unit of section 4
    ElemArray<double> Lat{};
    ElemArray<double> Lon{};
    ElemArray<std::string> Description;
    // Fields other subsystems name that the record above lacks.
    ElemArray<int32_t> FilterOn{};        // per-element filter setting of a Brisa/Tavel unit
    ElemArray<bool> PositionFlag{};       // Pemo-IP protection-device input: 0 open, 1 closed
    ElemArray<bool> AlarmBitSeen{};       // multi-input devices: the device alarm bit as the state
                                          // engine last took it over for the element
    // New sensor settings of a pending command 32 or 47, kept per device so that a second write
    // before the first is sent never changes the first sensor's values.
    std::array<int32_t, 6> SetupValues{};

    TKavo_KoncentratorDev() { InitRecord(1); }
    // Start values with Address := address; leaves InputName, StateTime, Description, Lat, Lon,
    // Sections and Units alone.
    void InitRecord(int address);
    double Level() const { return LevelOf(LevelRaw); }
    // Volts of a raw level: 0 -> 5.0, 255 -> 0.0.
    static double LevelOf(int raw) { return 5.0 - (raw / 255.0) * 5.0; }
};

struct TKavoSys {
    bool Present = false;   // at least one serial Kavo-family object was loaded
    std::array<std::array<TKavo_KoncentratorDev, kKavoAddresses>, kKavoLines> Dev;
    std::array<std::array<int32_t, kKavoAddresses>, kKavoLines> PollOrder{};  // addresses 1..101
    std::array<int32_t, kKavoLines> PollCount{};
    std::array<bool, kKavoLines> LineUsed{};
    double Ul = 0.0;          // lower level threshold, V
    double Uh = 5.0;          // upper level threshold, V
    bool AutoDk = false;      // periodic remote test on
    double AutoDkPeriod = 0;  // days (hours / 24)

    TKavoSys() { Clear(); }
    void Clear();
};

// What the diagnostics view shows for a line sensor.
struct TDiagSnapshot {
    int32_t Address = 0;                // device address; 0 = nothing shown
    int32_t Line = 1;                   // line counted from 1
    std::array<uint8_t, 8> Flags1{};    // remembered element values
    std::array<double, 3> Level{};      // levels last written, V
    int32_t State = 0;                  // state code of the last filler call
    std::array<uint8_t, 8> Flags2{};    // further values; [5] the Gulen foreign-channel flag

    TDiagSnapshot() { Reset(); }
    void Reset();                       // all but Address and Line
};

// The same for block devices.
struct TBodDiagSnapshot {
    int32_t Address = 0;
    int32_t Line = 1;
    std::array<uint8_t, 12> Plane1{};
    uint8_t Extra1 = 0;
    std::array<uint8_t, 12> Plane2{}, Plane3{}, Plane4{};
    uint8_t Extra2 = 0, Extra3 = 0, Extra4 = 0, Extra5 = 0, Extra6 = 0;
    int32_t State = 0;

    TBodDiagSnapshot() { Reset(); }
    void Reset();
};

}  // namespace kavox::tables
