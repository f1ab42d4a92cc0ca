// The devsim script language: the one language of script files, -e lines and control commands.
//
// One command a line; '#' starts a comment; words are separated by blanks. <line> is a port
// number N (a pseudo-terminal linked as <home>/ports/COM<N>) or 127.0.0.x:port (a UDP socket
// on that loopback address; one frame per datagram, answers go to the last sender).
//
//   kavo <line>                     Kavo devices by address (1-255) on the line
//   pemoip <line>                   a Pemo-IP block (address 255) on a UDP line
//   ulmen1 <port> [period <ms>]     an Ulmen version-1 line controller: sends the state frame of
//                                   its four channels on its own every <ms> (default 250)
//   dev <line> <device> [setting]   a device of the line (created when missing) and optionally
//                                   one setting of it; <device> and the settings are the family's:
//     kavo:   <addr> reply <cmd> <code> [payload..] | ack all|none | broadcast [on|off] |
//             silent [on|off] | late <ms> | split <n> <gap ms> | noise <hex..> | badsum [on|off] |
//             wrongaddr <addr> | sumform full|noaddr |
//             kind mirta|fjorn|mirtac|gulen|pelta|none | alarm on|off|<beam or zone>.. |
//             tamper on|off | fault on|off | switched on|off | panel on|off | sync on|off |
//             clock ext|int | setting <n> <hex> | level <hex>.. | zone <1-3> off|on|<code> |
//             dk pass|fail|now|delay <polls>      (plain sensors: kavo/sensor.h)
//     pemoip: 255 inputs <hex> | latched <hex> | enabled <hex> | outputs <hex> | dk on|off |
//             silent [on|off] | late <ms>
//     ulmen1: <channel 1-4> <block 1-15> inputs <hex> | outputs <hex> | tamper on|off |
//             silent [on|off]
//   received <line> [<device>]      control only: the frames the line's devices received, one a
//                                   line in hex, oldest first (only those of <device> when given)
//   clear <line>                    control only: forgets what the line received
//
// Bytes are hex, times decimal milliseconds. Lines are declared by the script before the
// simulator starts; "dev" lines work in the script and as control commands while it runs.
#pragma once

#include "tools/devsim/core/control.h"
#include "tools/devsim/core/model.h"
#include "tools/devsim/core/simulator.h"
#include "tools/devsim/core/words.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavox::devsim {

// True for the names of the families a line declaration can name.
bool IsFamily(std::string_view name);

// The model of a new line of the family with the declaration's settings (the words after the
// line); nullptr and why in *error when the settings do not fit.
std::unique_ptr<LineModel> MakeLineModel(std::string_view family, const std::vector<std::string_view>& settings,
                                         std::string& error);

class Script {
public:
    explicit Script(Simulator& sim) : sim_(sim) {}

    // One script line (declarations and device lines). Returns an error text, or nothing.
    // Declarations add their line to the simulator, so they come before it starts.
    std::optional<std::string> apply(std::string_view line);

    // One control command ("dev", "received", "clear"); thread-safe once the script is read.
    ControlResult control(const std::string& command);

    // The model of a declared line, or nullptr.
    LineModel* model(const std::string& line) const;

private:
    Simulator& sim_;
    std::map<std::string, LineModel*, std::less<>> lines_;  // owned by the simulator
};

}  // namespace kavox::devsim
