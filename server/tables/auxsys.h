// Auxiliary devices: Lomar video matrix, Voskel TV-output image, ADAM-4068 relay modules and
// the display boards.
#pragma once

#include "server/tables/dimensions.h"

#include <array>
#include <cstdint>

namespace kavox::tables {

struct TLomarMonitor {
    bool Present = false;
    std::array<bool, kLomarCameras> Camera{};  // cameras 1..32 configured for the monitor
    std::array<int32_t, kLomarCameras> Tour{}; // camera numbers of the tour; 0 ends
    bool TourActive = false;
    int32_t TourPos = -1;  // position in Tour of the camera shown; -1 not touring yet
    int32_t TourWait = 0;  // tour ticks the current camera has been shown
    void ClearTour() {
        Tour.fill(0);
        TourActive = false;
    }
};

struct TLomarSys {
    std::array<TLomarMonitor, kLomarMonitors> Monitor;  // monitor Num1 at Num1 - 1
    double DwellTime = 2.5;   // seconds a tour camera stays on its monitor
};

// 128 bytes, four blocks of 32; bytes 2..31 of a block hold 120 points, four per byte
// (bits 0..3), bit 7 set while any of the four is set. Points 1..480.
struct TVoskelSys {
    std::array<uint8_t, kVoskelImageBytes> Image{};

    // Sets or clears point n (1..480); returns bits 0..3 of the byte after the change. A point
    // outside 1..480 changes nothing and returns 0.
    int SetOutput(int n, bool on);
    int OutputOn(int n) const;     // 1 when point n is set
    void ClearOutputs() { Image.fill(0); }
};

struct TAdam4068Module {
    std::array<bool, kAdamRelays> RelayPresent{};
    std::array<int32_t, kAdamRelays> State{};       // 101 on, 100 off, 10 no link
    std::array<int32_t, kAdamRelays> EventState{};  // state last recorded; -1 none yet
    std::array<int32_t, kAdamRelays> Polled{};      // latest poll; -1 none
    std::array<int32_t, kAdamRelays> PrevPolled{};  // poll before; -1 none
    std::array<int32_t, kAdamRelays> Command{};     // pending 101 on / 100 off; 0 none
    std::array<int32_t, kAdamRelays> AutoOff{};     // object key AdamOff
    std::array<double, kAdamRelays> OffTime{};      // days; when to switch off
    std::array<int32_t, kAdamRelays> NodeIndex{};
    void Clear();
};

struct TAdam4068Sys {
    std::array<int32_t, kAdamModules> ModuleList{};  // module numbers 1..255 to poll; 0 ends
    std::array<int32_t, kAdamModules> MissCount{};   // per module number - 1
    std::array<TAdam4068Module, kAdamModules> Module;

    TAdam4068Sys() { Clear(); }
    void Clear();
};

// Delay of an automatic switch-off code (0 none, 1 5 s .. 9 1 h, other codes 5 s), in seconds.
int AutoOffSeconds(int code);

struct TTabloBoard {
    int32_t Number = 0;  // number to show; 0 = board free
    int32_t Sent = 0;    // number the board last acknowledged
};

struct TTabloSys {
    bool Present = false;  // a display-board object (type 71) is configured
    std::array<TTabloBoard, kTabloBoards> Board;
    int32_t ResetRequest = 0;  // 1 when the operator asked for a board reset
    void Clear() {
        Present = false;
        Board.fill(TTabloBoard{});
        ResetRequest = 0;
    }
};

}  // namespace kavox::tables
