/*
 * Keeps two small files that tell the next start whether the last run ended with a confirmed close
 * and, if not, roughly when it stopped. Reading and stamping are one operation: StampAliveFile
 * parses the old content before overwriting it. The start-up read therefore has to come before the
 * first timer tick, and its two readings then go to AbnormalEndTime, which touches no file.
 */
#include "server/lifefiles/alivefiles.h"

#include "common/clock.h"
#include "common/datetime.h"
#include "common/inifile.h"

#include <sys/stat.h>
#include <unistd.h>
#include <string_view>

namespace kavox::lifefiles {
namespace {

constexpr std::string_view kCloseText = "CLOSE";
constexpr std::string_view kSaveOpen = "<SAVE>";
constexpr std::string_view kSaveClose = "</SAVE>";

// Decimal digits only, as the stamp's fixed positions hold them.
bool digitsAt(std::string_view s, std::size_t pos, std::size_t len, int& out) {
    // Too short a string fails here before it is indexed; a failure leaves out unchanged.
    if (pos + len > s.size()) return false;
    int value = 0;
    for (std::size_t i = pos; i < pos + len; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    out = value;
    return true;
}

bool pathExists(const std::string& path) {
    struct stat st {};
    // lstat looks at a link itself, so a dangling link counts as present, not as missing.
    return ::lstat(path.c_str(), &st) == 0;
}

// Removes a regular file or link; anything else at the path is left alone.
void removeFile(const std::string& path) {
    (void)::unlink(path.c_str());
}

std::string stampText(double now) {
    return std::string(kSaveOpen) + FormatDateTime(now) + std::string(kSaveClose);
}

}  // namespace

std::string AliveFilePath(const std::string& folder, const std::string& programName, bool second) {
    return folder + programName + (second ? ".gs2" : ".gs1");
}

int StampAliveFile(const std::string& path, int& year, int& month, int& day, int& hour, int& minute, int& second) {
    year = month = day = hour = minute = second = 0;
    int result = kAliveMissing;
    // Parsing goes into p because a stamp that fails halfway has already filled some fields; the
    // caller's six values stay zero until every check has passed.
    DateTimeParts p;

    if (pathExists(path)) {
        std::string content;
        if (!readFile(path, content)) {
            removeFile(path);
            result = kAliveUnreadable;
        } else if (content.starts_with(kCloseText)) {
            result = kAliveClosed;
        } else {
            result = kAliveUnreadable;
            // Character positions, counting from 1: year 7-10, month 12-13, day 15-16, hour 18-19,
            // minute 21-22, second 24-25.
            const std::string_view c = content;
            // The digits are read before the range checks use them. A stamp for 30 February has
            // digits in every place but fails IsValidDate, so the result stays kAliveUnreadable.
            if (c.starts_with(kSaveOpen) && c.find(kSaveClose, kSaveOpen.size()) != std::string_view::npos &&
                digitsAt(c, 6, 4, p.year) && digitsAt(c, 11, 2, p.month) && digitsAt(c, 14, 2, p.day) &&
                digitsAt(c, 17, 2, p.hour) && digitsAt(c, 20, 2, p.minute) && digitsAt(c, 23, 2, p.second) &&
                IsValidDate(p.year, p.month, p.day) && IsValidTime(p.hour, p.minute, p.second)) {
                result = kAliveStamp;
            }
        }
    }

    // Runs whatever the file said, so a missing or closed file becomes a fresh stamp too. A failed
    // write gives up even a valid old stamp and returns with the six values still zero.
    if (!writeFileAtomic(path, stampText(GetClock().now()))) {
        removeFile(path);
        return kAliveUnreadable;
    }
    if (result == kAliveStamp) {
        year = p.year;
        month = p.month;
        day = p.day;
        hour = p.hour;
        minute = p.minute;
        second = p.second;
    }
    return result;
}

void WriteAliveClose(const std::string& path) {
    (void)writeFileAtomic(path, kCloseText);
}

void StampNextAliveFile(const std::string& folder, const std::string& programName, bool& aliveFileToggle) {
    const bool second = aliveFileToggle;
    // Flipped whatever the stamp's result, so a failing file does not keep the other from its
    // turn.
    aliveFileToggle = !aliveFileToggle;
    int y, mo, d, h, mi, s;
    (void)StampAliveFile(AliveFilePath(folder, programName, second), y, mo, d, h, mi, s);
}

namespace {

AliveReading readOne(const std::string& path) {
    DateTimeParts p;
    AliveReading r;
    r.result = StampAliveFile(path, p.year, p.month, p.day, p.hour, p.minute, p.second);
    if (r.result == kAliveStamp) r.stamp = EncodeDateTime(p);
    return r;
}

}  // namespace

AliveReadings ReadAliveFilesAtStart(const std::string& folder, const std::string& programName) {
    AliveReadings r;
    r.gs1 = readOne(AliveFilePath(folder, programName, false));
    r.gs2 = readOne(AliveFilePath(folder, programName, true));
    return r;
}

std::optional<double> AbnormalEndTime(const AliveReadings& readings, double now) {
    const AliveReading& a = readings.gs1;
    const AliveReading& b = readings.gs2;
    // Tested first because WriteAliveClose marks one path only: the other file may still hold a
    // stamp of the same run, which must not count as an abnormal end.
    if (a.result == kAliveClosed || b.result == kAliveClosed) return std::nullopt;
    if (a.result == kAliveStamp && b.result == kAliveStamp) return a.stamp > b.stamp ? a.stamp : b.stamp;
    if (a.result == kAliveStamp) return a.stamp;
    if (b.result == kAliveStamp) return b.stamp;
    if (a.result == kAliveUnreadable && b.result == kAliveUnreadable) return now;
    return std::nullopt;
}

}  // namespace kavox::lifefiles
