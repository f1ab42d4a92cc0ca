// Small stateless helpers shared by the window programs: a blocking delay, the single-instance
// locks, a folder check, the value of a hex digit and the password scrambling routine.
#pragma once

#include <string>
#include <string_view>

namespace kavox {

// Blocks the caller until more than ms milliseconds have passed on the clock (GetClock()) and
// returns the milliseconds that passed (always more than ms). Serves no window messages; sleeps
// in steps of at most 1 ms; correct across the wrap of the 32-bit tick.
unsigned Delay(unsigned ms);

// Single-instance locks: a lock file <runtime folder>/<name>.lock held with flock for the
// process's life. 1 when the lock was free (it is now held by this process), 0 when another
// holder has it. A failure to reach the runtime folder also returns 1, as a failed creation did.
int CreateInstanceMutex(const char* name);

// 1 when nobody holds the named lock, 0 when somebody does. Takes nothing for good.
int MutexFree(const char* name);

// True when the folder exists or could be created (one level: its parent must exist).
bool ForceDir(const std::string& dir);

// '1'..'9' -> 1..9, 'A'..'F' and 'a'..'f' -> 10..15, anything else (also '0') -> 0.
int HexValue(unsigned char ch);

// Byte j of text is combined by exclusive or with twice (mod 256) the key byte at (j + 1) mod L.
// The same call scrambles and unscrambles. Works on Windows-1251 bytes; an empty key returns the
// text unchanged.
std::string ScramblePassword(std::string_view text, std::string_view key);

}  // namespace kavox
