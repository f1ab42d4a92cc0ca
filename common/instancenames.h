// Names of the single-instance locks of the complex's programs (lock files
// <runtime folder>/<name>.lock). Each program holds its own for its whole life; some programs
// refuse to start while another's is held.
#pragma once

namespace kavox {

inline constexpr char kWardcoreInstance[] = "Kavox_wardcore_by_Orbel";      // server
inline constexpr char kWardsetupInstance[] = "Kavox_wardsetup_by_Orbel";    // configurator
inline constexpr char kWardlogInstance[] = "Kavox_wardlog_by_Orbel";        // journal viewer
inline constexpr char kWardmapInstance[] = "Kavox_wardmap_by_Orbel";        // site-plan program
inline constexpr char kWardconsoleInstance[] = "Kavox_wardconsole_by_Orbel";  // client console (not ours)
inline constexpr char kWardtuneInstance[] = "Kavox_wardtune_by_Orbel";      // device-tuning module (not ours)

}  // namespace kavox
