// Fixed dimensions of the server's device tables. Configuration addresses are 1-based; a record
// sits at index address - 1 unless a table says otherwise. Nothing grows at run time.
#pragma once

namespace kavox::tables {

inline constexpr int kKavoLines = 256;       // serial Kavo lines, line N = COM port N
inline constexpr int kKavoAddresses = 101;   // device addresses 1..101 per line
inline constexpr int kKavoElements = 12;     // inputs, outputs or sections per device
inline constexpr int kPemoAddressIndex = 100;  // a Pemo-IP block always sits at address 101
inline constexpr int kPemoInputs = 8;          // its inputs 1..8 are elements 0..7
inline constexpr int kPemoOutputs = 4;         // its outputs 1..4 are elements 8..11
inline constexpr int kPemoOutputElement = 8;   // element of output 1
inline constexpr int kBlockSections = 4;     // sections of a block device
inline constexpr int kBlockUnits = 200;      // detection units of a block device
inline constexpr int kUnitMaskBytes = 26;    // bit set of configured units
inline constexpr int kUdpLines = 255;        // distinct UDP addresses (not 256)
inline constexpr int kUlmenChannels = 4;
inline constexpr int kUlmenBlocks = 128;
inline constexpr int kUlmenInputs = 9;
inline constexpr int kUlmenOutputs = 3;      // per output group (version 2 has two groups)
inline constexpr int kLomarMonitors = 4;
inline constexpr int kLomarCameras = 32;
inline constexpr int kVoskelImageBytes = 128;
inline constexpr int kVoskelPoints = 480;
inline constexpr int kAdamModules = 255;
inline constexpr int kAdamRelays = 8;        // relay numbers 0..7
inline constexpr int kTabloBoards = 4;

}  // namespace kavox::tables
