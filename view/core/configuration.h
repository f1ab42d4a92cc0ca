// wardview's settings as the host reads them from the page's JSON settings file. Keys match the
// field names without regard to letter case; other keys are ignored; a value of the wrong type
// makes the whole file count as unreadable (the host then goes on with empty settings, while the
// page still reads its own keys from the same file).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavox::view {

inline constexpr char kDefaultSettingsFile[] = "wardview.json";

struct Configuration {
    std::string Host;                // read, not used by the host (the page passes its own value)
    int Port = 0;                    // read, not used by the host
    std::string LogXML;              // file of the server link's traffic log; empty: none
    int PingWorkers = 0;             // ping monitor: workers
    uint32_t PingTimeout = 0;        // ping monitor: echo time-out, ms
    int64_t PingInterval = 0;        // ping monitor: s between pings of one device
    int PingThreshold = 0;           // ping monitor: equal results for a verdict change
    std::string SecurityBackground;  // plan picture of the security view (SVG gets a PNG copy)
    std::string NetworkBackground;   // plan picture of the network view
    std::string ComboBackground;     // plan picture of the combined view
    int WndLeft = 0, WndTop = 0;     // outer rectangle, screen pixels
    int WndWidth = 0, WndHeight = 0;
    bool Maximized = false;

    // Decodes one JSON object from text into a fresh record. On an error the record is left
    // empty (all zero) and the error text is returned; "" on success.
    std::string parse(std::string_view text);
    // Reads the named file (relative names in the working directory) and parses it.
    std::string read(const std::string& name);
};

// The settings file name from the program's arguments (args[0] is the program): exactly one
// argument that is not empty gives its last blank-separated word ("-c my.json" gives "my.json");
// anything else the default name.
std::string SettingsFileName(const std::vector<std::string>& args);

}  // namespace kavox::view
