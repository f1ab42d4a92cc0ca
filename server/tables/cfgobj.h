// One configured object of the server (one per Obj_%d section, held by its tree node) and one
// node of the video-matrix tree.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kavox::tables {

struct SCfgObj {
    int32_t Type = 0;    // object type code; 0 group; 3/4 become 33/43 for Ulmen version 2
    int32_t Num1 = 0;    // first address number
    int32_t Num2 = 0;    // second address number (type 42: the camera channel found)
    int32_t Num3 = 0;    // third address number
    int32_t Level = 0;   // depth in the tree as read
    std::string Name;    // object name (UTF-8)
    bool IconVisible = false;
    int32_t X = 20, Y = 20;               // plan position, pixels (loader default for a missing key: 0)
    std::array<std::string, 8> IconPath;  // Icon1Path..Icon8Path (types 24, 25, 42, 200: addresses)
    bool DK = true;                       // takes part in the remote test
    bool Tordal = false;
    bool Metka = false;                   // guard-tour marks
    bool Hodan = false;
    std::array<int32_t, 8> MarkTime{};    // Metka1Time_0, Metka1Time_1 .. Metka4Time_1 (hour + 1, minute)
    std::array<int32_t, 2> MarkTolerance{0, 1};  // MetkaDopuskTime_0 (h), MetkaDopuskTime_1 (min)
    int32_t AdamOff = 0;                  // automatic switch-off code of an output
    bool AlarmMsgOn = false;              // an alarm opens a pop-up
    bool ConnectBlock = false;
    int32_t OutType = 0;                  // output type passed with events
    int32_t PindarKk = 0, PindarNn = 0;   // numbers in alarm-transfer lines
    double Lat = 0.0, Lon = 0.0;          // lan, lon (degrees)
    std::string Description;
    bool UdpUse = false;                  // the object sits on a UDP line
    std::string UdpAddress;               // key UdpAdress
    int32_t UdpPort = 950;                // key UpdPort (loader default for a missing key: 0)
};

// Node data of the video-matrix tree.
struct SLomarObj {
    int32_t Kind = 0;     // 0 monitor, 1 camera
    int32_t Monitor = 0;  // 1..4
    int32_t Camera = 0;   // 1..32; 0 on a monitor node
    void Clear() { Kind = Monitor = Camera = 0; }
};

}  // namespace kavox::tables
