// wardcore's reading of kavox.ini at start: settings, operator list, object tree, device tables
// and the video-matrix tree, with every value derived from them.
//
// Every address taken from the file is checked against the table dimensions: an object outside
// them keeps its tree node and fills no table. Times that cannot exist (the automatic new shift,
// guard-tour marks of block-line inputs) raise ConfigTimeError, which start-up's guarded path
// reports as its start-up failure.
#pragma once

#include "common/edition.h"
#include "common/kavoxini/filecheck.h"
#include "server/config/objecttree.h"
#include "common/operators/operatorlist.h"
#include "server/tables/tables.h"

#include <array>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavox::config {

// MaxEventCount when [BACKUP] MaxBdStringCnt is "-" (list position 10): the events table is not trimmed.
inline constexpr long long kNoEventLimit = std::numeric_limits<long long>::max();

struct ConfigTimeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Members of the main window that the loader fills. Start values are the main window's own
// (counters and flags 0, every Kavo line interval 50 ms).
struct CoreSettings {
    // PARAMS
    int PlanType = 2;                      // 0 plan module, 1 graphical module, 2 none
    std::string PlanPath;
    int SoundType = 0;                     // 0 sound card, 1 PC speaker, 2 none
    std::array<std::string, 8> IconPath;   // default icons of the eight states (relocated)
    int AutoStart = 0;
    // Kavo lines, index line - 1
    std::array<int, tables::kKavoLines> KavoPortSpeed{};      // baud
    std::array<int, tables::kKavoLines> KavoPortInterval{};   // ms, at least 50
    std::array<int, tables::kKavoLines> KavoNoAnswerTicks{};  // poll ticks before loss of link
    std::array<int, tables::kKavoLines> KavoPortNum{};        // COM port of the line (0: unused)
    std::array<int, tables::kKavoLines> KavoLineQuota{};      // 500 div polled devices
    std::array<int, tables::kKavoLines> KavoLineObjCount{};   // serial objects of the line
    int BrisaDirectionInterval = 20;       // s
    int BrisaPauseInterval = 5;
    // Block line
    int UlmenVersion = 2;                  // 1 one port, 2 four ports, 3 bridge
    std::array<int, 4> UlmenMPortNum{};    // COM port per channel, 0 off
    std::array<int, 4> UlmenMInterval{};   // poll period in 50 ms ticks, at least 1
    std::array<int, 4> UlmenMMaxErr{};     // ticks before loss of link
    int UlmenPortSpeed = 19200;            // baud (fixed)
    int UlmenMPortSpeed = 19200;           // baud
    int UlmenFixNewWarning = 0;
    bool UlmenAutoDkUse = false;
    // Serial auxiliaries
    int LomarPortNum = 0;                  // 0 or 1..4
    int LomarPortSpeed = 3125;             // baud (fixed)
    bool LomarGroupVisible = true;         // the video-matrix group box GroupBox7
    int VoskelPortNum = 0;
    int VoskelPortSpeed = 19200;           // baud (fixed)
    int VoskelInterval = 250;              // ms (fixed)
    int AdamPortNum = 0;
    int AdamPortSpeed = 9600;              // baud
    int AdamInterval = 100;                // ms
    int TabloPortNum = 0;
    int TabloPortSpeed = 115200;           // baud
    bool TabloBlinking = false;
    // Links
    bool LomarMtvUse = false;              // video-link server runs
    int LomarMtvPort = 1971;
    int LomarMtvKeepAlive = 20;            // s, at least 20
    bool IntegrationUse = false;
    int IntegrationPort = 1973;
    int IntegrationKeepAlive = 10;         // s
    std::string DevLinePath;               // outside camera viewer
    // MySQL
    int MySqlUse = 0;
    std::string MySqlHost;
    int MySqlPort = 3306;
    std::string MySqlLogin;
    std::string MySqlPassword;             // clear text; never logged or shown
    bool MySqlPasswordUnreadable = false;  // a password is stored but this installation cannot read it:
    bool MySqlPasswordOtherKey = false;    // ... it was written with another installation's key (else no key)
    std::string MySqlDbName;
    bool ReasonRequired = false;           // P1
    bool MeasureRequired = false;          // P2
    bool AutoDbStart = false;
    int AutoDbStartHour = 0;
    int AutoDbStartMinute = 0;
    double NextAutoDbStart = 0;            // days since 1899-12-30
    // Bridge
    std::string BridgeSerNum;
    int BridgeSpeed = 0;                   // list position
    int BridgeTimeout = 50;                // ms
    // Outside alarm-transfer link
    bool PindarUse = false;
    std::string PindarHost;
    int PindarPort = 1975;
    // Backup
    std::string BackupPath;
    long long MaxEventCount = 1000000;     // rows kept in the events table; kNoEventLimit: no trim
    // Object counters and presence flags
    int UlmenObjCount = 0;
    std::array<int, 4> UlmenMObjCount{};
    int LomarObjCount = 0;
    int VoskelObjCount = 0;
    int AdamObjCount = 0;
    bool HasUlmenCamGroups = false;
    bool HasLomarMtvCams = false;
    bool HasLomarQueues = false;
    // What the file says about its own damage (objects without sections or outside the tables,
    // text not in Windows-1251); start-up tells it once.
    kavox::ini::ConfigurationFindings FileFindings;

    CoreSettings() { KavoPortInterval.fill(50); }
};

// What the loader needs to know about the running server.
struct LoadEnv {
    int Edition = kEditionBase;            // 0 base, 1 Ulmen, 2 Lomar-M-Ulmen, 3 Lomar-M-TV
    std::string ProgramFolder;             // with trailing '/'
    std::string RootCaption = "Система";   // [MSGSTRING] MsgStr25
};

// What the loader fills.
struct LoadTargets {
    CoreSettings& settings;
    tables::DeviceTables& tables;
    ObjectTreeModel& tree;
    LomarTreeModel& lomarTree;
    kavox::operators::TSysOperatorList& operators;  // passwords kept scrambled
    std::vector<std::string>& udpAddressList;       // UDP line L = position L
};

// Reads kavox.ini at path and fills the targets; returns 1. The tables must be freshly created.
// Returns 0, with the reason in *problem and the targets untouched, when the file cannot be read
// or is not a configuration (see kavox::ini::IsConfigurationImage). *problem (when given) also
// receives a message when a stored password cannot be read because the installation key is
// missing or is not the key that wrote it; loading then goes on with an empty password and
// settings.MySqlPasswordUnreadable set (and MySqlPasswordOtherKey in the second case).
int LoadConfig(const std::string& path, const LoadEnv& env, LoadTargets targets, std::string* problem = nullptr);

// The camera channel 1..4 of the video device whose SerNum equals serial in the INI file at
// path (sections DEVICE_0 then DEVICE_1, keys On1..On4); 0 when there is none.
int FindCameraChannel(const std::string& path, const std::string& serial);

}  // namespace kavox::config
