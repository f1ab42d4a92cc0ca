// Last-alive files of the server: <program name>.gs1 and <program name>.gs2 in the program
// folder. Each holds either a stamp "<SAVE>yyyy-mm-dd hh:nn:ss</SAVE>" (local time, 32 bytes, no
// line end) or "CLOSE" (5 bytes) after a confirmed close. The server stamps them in turn, one
// every 60 s, so a run that ends without a confirmed close leaves a stamp at most 120 s old, from
// which the next start dates its abnormal-end event. Every rewrite replaces the whole file
// through a temporary file and a rename, so the other file and a half-written one never mix.
#pragma once

#include <optional>
#include <string>

namespace kavox::lifefiles {

inline constexpr unsigned kAliveStampIntervalMs = 60000;  // ILivedTimer

// StampAliveFile results.
inline constexpr int kAliveMissing = 0;      // the file did not exist
inline constexpr int kAliveClosed = 1;       // its content begins with "CLOSE"
inline constexpr int kAliveStamp = -1;       // it held a valid stamp (returned in the six values)
inline constexpr int kAliveUnreadable = -2;  // anything else, a failure, or an impossible date

// "<folder><program name>.gs1" (second = false) or ".gs2" (second = true). folder ends with '/'.
std::string AliveFilePath(const std::string& folder, const std::string& programName, bool second);

// Reads what the file says, then stamps it with the clock's current local time. The six values
// are set only for kAliveStamp and are zero otherwise. A stamp whose six numbers do not form a
// real date and time counts as unreadable. On any failure the file is removed and the result is
// kAliveUnreadable.
int StampAliveFile(const std::string& path, int& year, int& month, int& day, int& hour, int& minute, int& second);

// Replaces the file by one holding "CLOSE". Failures are ignored.
void WriteAliveClose(const std::string& path);

// One tick of the 60-s stamp cycle: toggle false stamps .gs1 and becomes true, true stamps .gs2
// and becomes false.
void StampNextAliveFile(const std::string& folder, const std::string& programName, bool& aliveFileToggle);

// What one last-alive file said at start.
struct AliveReading {
    int result = kAliveMissing;
    double stamp = 0;  // days since 1899-12-30, with result kAliveStamp
};

// Start-up: stamps .gs1 and then .gs2 and returns what they said.
struct AliveReadings {
    AliveReading gs1;
    AliveReading gs2;
};
AliveReadings ReadAliveFilesAtStart(const std::string& folder, const std::string& programName);

// The time of the abnormal-end event, or nothing when there is none to record: none when either
// file said "CLOSE" or both were missing; otherwise the later stamp (.gs2's when equal), the one
// stamp there is, the current time when both were unreadable, and none for any other pair (one
// file missing and the other unreadable).
std::optional<double> AbnormalEndTime(const AliveReadings& readings, double now);

}  // namespace kavox::lifefiles
