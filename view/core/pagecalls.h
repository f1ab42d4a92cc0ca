// Rules of the backend's page calls that need no window: the clearing of the result slot after
// large reads and the program names the page starts.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kavox::view {

// The result slot is looked at this often; a loaded text is dropped when the whole-second clock
// has moved on by exactly 2 since the load (1 to 3 s after it).
inline constexpr std::chrono::milliseconds kPurgeIntervalMs{800};
inline bool PurgeDue(int64_t nowS, int64_t lastUpdateS) {
    return nowS - lastUpdateS == 2;
}

// The program name of a page's exec: a trailing ".exe" (any letter case) dropped ("wardlog.exe"
// starts wardlog).
std::string ExecProgramName(const std::string& path);

}  // namespace kavox::view
