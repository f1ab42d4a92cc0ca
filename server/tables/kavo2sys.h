// Devices on UDP lines: one line per distinct UdpAdress (at most 255), 101 devices per line.
//
// Threads: the UDP poll thread of line L writes the replies (Values, LastAnswer, working flags)
// of Line[L] and reads the commands the main thread writes there; it touches no other line.
// Both sides hold Line[L].Lock while they touch that line's devices. The loader runs before any
// poll thread exists and needs no lock. Everything else is main-thread only.
#pragma once

#include "server/tables/dimensions.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kavox::tables {

// One input, output, section or unit of a UDP device.
struct TAlarmUnit {
    bool Present = false;
    std::array<std::array<int32_t, 2>, 10> Values{};  // {current, previous}; -1 = nothing yet
    bool DK = false;
    bool Tordal = false;
    double Time = 0;          // days since 1899-12-30
    int32_t NodeIndex = 0;    // tree index; 0 = not configured
    std::string Name;
    bool Controlled = true;
    bool AlarmMsgOn = false;
    int32_t Wanted = 0;       // requested zone/output state, 1 or 2; 0 none
    double Lat = 0.0, Lon = 0.0;
    std::string Description;

    TAlarmUnit() { Clear(); }
    void Clear();             // start values; strings and Time kept
    void SavePrevious();      // previous := current for pairs 1, 2, 4, 5 and 10
};

struct TKavo2Dev {
    bool Present = false;
    int32_t Kind = 0;                 // 1 Pemo-IP block (address 101), 2 Brisa-M/Ombra block, 3 Brisa/Tavel unit
    std::vector<TAlarmUnit> Inputs;   // Pemo-IP 8; Brisa/Tavel unit its 4 sections; block device 1
    std::vector<TAlarmUnit> Outputs;  // Pemo-IP 8 (outputs 1..4 used)
    std::vector<TAlarmUnit> Sections; // block device 4
    std::vector<TAlarmUnit> Units;    // block device 200
    int32_t Sec2FirstUnit = 0, Sec4FirstUnit = 0;
    std::array<uint8_t, kUnitMaskBytes> UnitMask{};
    int32_t Command = 0;              // pending command of the poll thread (0 none, 1..5)
    int32_t CommandRepeat = 0;        // send attempts (not reset by Clear)
    bool Flag1 = false, Flag2 = false, Flag3 = false;
    double CommandTime = 0;           // days; when the pending command was sent
    bool NoAnswer = false;
    std::array<bool, 2> ReplyFlags{};
    double LastAnswer = 0;            // days; time of the last answer

    void Clear();                     // start values except arrays, CommandRepeat and the times
};

struct TKavo2SysCh {
    bool Used = false;
    std::string Host;                 // the line's UdpAdress
    int32_t Port = 0;                 // UpdPort of the last object loaded for the line
    std::array<TKavo2Dev, kKavoAddresses> Dev;
    std::array<int32_t, kKavoAddresses> PollOrder{};  // device indexes 0..100 in loading order; -1 free
    int32_t PollCount = 0;
    mutable std::mutex Lock;          // guards Dev between the line's poll thread and the main thread
};

struct TKavo2Sys {
    bool Present = false;             // at least one UDP object was loaded
    std::array<TKavo2SysCh, kUdpLines> Line;

    TKavo2Sys() { Clear(); }
    void Clear();
};

}  // namespace kavox::tables
