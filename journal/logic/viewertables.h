// The journal viewer's reading of kavox.ini: its connection and push-server settings, and the
// device tables that file every configured object by its address, so that a journal row
// (dev_type, dev_num1..3) finds the object's number, tree level, coordinates and description.
//
// The tables are allocated lazily per line device and per block (most of the 256 x 101 line
// addresses are empty in any complex), and every index is range-checked: an object whose
// numbers lie outside the tables is skipped, and a row outside them finds nothing.
#pragma once

#include "common/inifile.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace kavox::wardlog {

inline constexpr int kLineCount = 256;        // Kavo lines 1..256
inline constexpr int kAddressCount = 101;     // addresses 1..101 (101: the Pemo-IP block)
inline constexpr int kElementCount = 12;      // elements of a line device
inline constexpr int kSectionCount = 4;       // sections of a processing unit
inline constexpr int kUnitCount = 200;        // sensor slots of a processing unit
inline constexpr int kChannelCount = 4;       // block-line channels 1..4
inline constexpr int kBlockCount = 128;       // blocks 1..128
inline constexpr int kInputCount = 9;         // block inputs 1..9 (9: tamper)
inline constexpr int kOutputCount = 6;        // block outputs 1..6
inline constexpr int kDefaultPushPort = 1976;  // [INTEGRATION] Port2
inline constexpr int kDefaultKeepAliveTicks = 10;

// What the viewer takes from an object for a packet.
struct Place {
    int NodeIndex = 0;  // N of the object's Obj_N section: its id in packets
    int NodeLevel = 0;  // tree level
    std::string Name;
    std::string Description;
    double Lat = 0.0, Lon = 0.0;
    bool operator==(const Place&) const = default;
};

struct TKavoRecord {
    std::array<Place, kElementCount> Elements;
    // Processing units (types 26, 29) only: created when the unit's object is read.
    std::unique_ptr<std::array<Place, kSectionCount>> Sections;
    std::unique_ptr<std::array<Place, kUnitCount>> Units;
};

class TKavoSys {
public:
    // Record of line (1..256) and address (1..101); nullptr outside the table or when empty.
    TKavoRecord* find(int line, int address);
    const TKavoRecord* find(int line, int address) const;
    // The same, created when missing; nullptr outside the table.
    TKavoRecord* obtain(int line, int address);

private:
    std::vector<std::unique_ptr<TKavoRecord>> records_ = std::vector<std::unique_ptr<TKavoRecord>>(kLineCount * kAddressCount);
};

struct TDarvoBl {
    std::array<Place, kInputCount> Inputs;    // input n at n - 1
    std::array<Place, kOutputCount> Outputs;  // output n at n - 1 (name, number, level only)
};

class TDarvoSys {
public:
    TDarvoBl* find(int channel, int block);
    const TDarvoBl* find(int channel, int block) const;
    TDarvoBl* obtain(int channel, int block);

private:
    std::vector<std::unique_ptr<TDarvoBl>> blocks_ = std::vector<std::unique_ptr<TDarvoBl>>(kChannelCount * kBlockCount);
};

struct DeviceTables {
    TKavoSys KavoSys;
    TDarvoSys DarvoSys;   // types 3 and 4
    TDarvoSys DarvoSys2;  // types 33 and 43
};

struct ViewerSettings {
    std::string MySqlHost;
    int MySqlPort = 0;           // 0 until a configuration is read (3306 when the key is missing)
    std::string MySqlLogin;
    std::string MySqlPassword;   // in clear
    std::string MySqlDbName;
    bool IntegrationUse = false;
    int IntegrationPort = kDefaultPushPort;
    int IntegrationKeepAlive = kDefaultKeepAliveTicks;
};

// What reading the file found besides the values.
struct LoadReport {
    int objectsRead = 0;
    int objectsFiled = 0;
    int objectsSkipped = 0;     // a filing type whose numbers lie outside the tables, or a section
                                // or sensor without its processing unit read before it
    std::string passwordProblem;  // the scrambled password could not be read (no key file)
};

// Reads the settings and files every object of the file image. keyFolder holds kavox.key (needed
// only when a password is stored).
LoadReport LoadComplexConfig(const IniFile& ini, const std::string& keyFolder, ViewerSettings& settings,
                             DeviceTables& tables);

// The object a journal row names, found where LoadComplexConfig files an object of that type and
// address. Types without a place, and numbers outside the tables, give an empty Place.
// Descriptions and coordinates are not taken for outputs (4, 43) and Pemo-IP outputs (12).
Place LocateRow(const DeviceTables& tables, int dtype, int num1, int num2, int num3);

// Sensor slot of a processing unit for a sensor object of type 28 or 31 with its Num2 (section in
// the hundreds): Num2 mod 100, plus 26 (type 28) or 100 (type 31) from section 3 on.
int SensorSlot(int type, int num2);

}  // namespace kavox::wardlog
