// The Ulmen block line: 4 channels x 128 blocks, 9 inputs and 3 + 3 outputs per block.
// TDarvoSys serves version 1 (one COM port) and version 3 (the USB bridge); TDarvoSys2 serves
// version 2 (four COM ports, object types 33 and 43). Records are zero at construction; each
// table's Clear gives them its own start values.
#pragma once

#include "server/tables/dimensions.h"

#include <array>
#include <cstdint>
#include <string>

namespace kavox::tables {

inline constexpr double kSecondDays = 1.0 / 86400.0;  // one second as a date-time difference

// An output in the camera switch queue (all 0-based; -1 = empty).
struct TDarvoCamSlot {
    int32_t Channel = -1, Block = -1, Output = -1;
};

// One block input.
struct TDarvoSd {
    bool Present = false;
    int32_t NodeIndex = 0;
    bool Controlled = false;
    int32_t State = 0;
    int32_t PrevState = 0;
    std::array<int32_t, 3> Last{};   // last values of the status fields
    bool DkDone = false;
    bool DK = false;                 // object key DK
    bool Tordal = false;
    int32_t LastAlarm = 0;           // last alarm class shown
    bool Flag = false;
    int32_t Counter = 0;
    bool Flag4 = false, Flag5 = false;
    bool Metka = false;
    std::array<double, 4> MarkTime{};  // time of day of marks 1..4 (fraction of a day; 0 = none)
    double MarkTolerance = 0;          // fraction of a day
    std::array<bool, 4> MarkDone{};    // version 1: mark m already hit or missed today
    bool Hodan = false;
    bool Flag2 = false;
    int32_t Value = 0;
    int32_t Value2 = 0;
    bool ConnectBlock = false;
    bool Flag3 = false;
    bool AlarmMsgOn = false;
    std::string Name;
    int32_t PindarKk = 0, PindarNn = 0;
    double Lat = 0.0, Lon = 0.0;
    std::string Description;

    void ClearV1();
    void ClearV2();
};

// One block output.
struct TDarvoIu {
    bool Present = false;
    bool IsCamGroup = false;         // switches a camera group (object type 41)
    int32_t State = 0;
    int32_t Value = 0;
    std::array<int32_t, 2> Last{};
    int32_t Counter = 0;
    bool Flag = false;
    int32_t NodeIndex = 0;
    std::string Name;
    int32_t AutoOff = 0;             // object key AdamOff
    double OffTime = 0;              // days

    // Start values; the second output group keeps Flag and AutoOff.
    void Clear(bool keepFlagAndAutoOff = false);
};

struct TDarvoBl {
    std::array<TDarvoSd, kUlmenInputs> Sd;   // inputs 1..9
    std::array<TDarvoIu, kUlmenOutputs> Iu;  // outputs 1..3
    bool Present = false;
    bool Flag = false;
    int32_t NoAnswer = 0;            // polls without answer
    int32_t Mode = 0;
    std::array<TDarvoIu, kUlmenOutputs> Iu2; // outputs 4..6 (version 2)
    int32_t Counter = 0;
    double Time1 = 0;
    double NextDk = 0;               // version 2: next automatic remote test (days)
};

struct TDarvoKanal {
    std::array<TDarvoBl, kUlmenBlocks> Bl;
    bool Present = false;
    int32_t DkPhase = 0;
    double NextDk = 0;               // next automatic remote test (days)
};

struct TDarvoSys {
    std::array<TDarvoKanal, kUlmenChannels> Kanal;  // channel Num1 at Num1 - 1
    int32_t NoFrameCount = 0;
    int32_t LinkState = 0;           // 1 link up, 200 link lost
    int32_t LastLinkState = 0;       // link state the state processing saw last
    double DkWaitShort = 4.75 * kSecondDays;
    double DkWaitLong = 10.25 * kSecondDays;
    std::array<TDarvoCamSlot, 4> CamSlots;
    std::array<TDarvoCamSlot, 4> CamSlotsNext;
    std::array<std::array<int32_t, kUlmenBlocks>, kUlmenChannels> BlockList{};  // 0-based, -1 ends
    bool AnyAlarmMsg = false;

    TDarvoSys() { Clear(); }
    void Clear();
};

struct TDarvoSys2 {
    std::array<std::array<TDarvoBl, kUlmenBlocks>, kUlmenChannels> Bl;
    std::array<std::array<int32_t, kUlmenBlocks>, kUlmenChannels> BlockList{};  // 1-based, 0 ends
    std::array<double, kUlmenChannels> DkInterval{};  // days

    TDarvoSys2() {
        DkInterval.fill(10 * kSecondDays);
        Clear();
    }
    void Clear();
};

}  // namespace kavox::tables
