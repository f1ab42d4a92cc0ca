/*
 * Turns calendar parts into a day-count double and back, and reads and prints the text form.
 * Encoding and decoding both go through a day number relative to 1970-01-01, shifted by
 * kEpochOffset so that day 0 is 1899-12-30. ParseDateTime checks ranges before it encodes;
 * EncodeDateTime itself checks nothing, so other callers must pass valid parts.
 */
#include "common/datetime.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace kavox {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Years run from March here, so a leap day is the last day of its year; January and February
    // count with the year before.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: 1 March gives 0 and 1 January gives (153 * 10 + 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of daysFromCivil. For z = 0: era 4, doe 135080, yoe 369, doy 306, mp 10, hence 1
// January, and the year 1969 goes up to 1970.
void civilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// The value is -25569, so 1970-01-02 06:00 encodes as 25570.25.
const long long kEpochOffset = daysFromCivil(1899, 12, 30);  // negative: days 1899-12-30 -> 1970

// Digits are checked first because from_chars would accept a minus sign or stop early at a letter.
// Too short a text fails before any character is read.
bool parseFixed(std::string_view s, std::size_t pos, std::size_t len, int& out) {
    if (pos + len > s.size()) return false;
    for (std::size_t i = pos; i < pos + len; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    std::from_chars(s.data() + pos, s.data() + pos + len, out);
    return true;
}

}  // namespace

bool IsValidDate(int y, int m, int d) {
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

bool IsValidTime(int h, int mi, int s, int ms) {
    return h >= 0 && h < 24 && mi >= 0 && mi < 60 && s >= 0 && s < 60 && ms >= 0 && ms < 1000;
}

double EncodeDateTime(const DateTimeParts& p) {
    const long long days = daysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) - kEpochOffset;
    const double frac = ((p.hour * 60.0 + p.minute) * 60.0 + p.second + p.msec / 1000.0) / 86400.0;
    return static_cast<double>(days) + frac;
}

DateTimeParts DecodeDateTime(double value) {
    DateTimeParts p;
    if (!std::isfinite(value)) return p;
    // Rounding the whole value before splitting it lets a time just short of midnight carry into
    // the next day instead of showing 24:00.
    long long totalMs = std::llround(value * 86400000.0);
    long long days = totalMs / 86400000;
    long long msOfDay = totalMs % 86400000;
    // Division truncates toward zero, so negative values need a borrow: -0.25 gives -21600000 ms,
    // which becomes 64800000 ms on day -1, or 1899-12-29 18:00.
    if (msOfDay < 0) {
        msOfDay += 86400000;
        --days;
    }
    civilFromDays(days + kEpochOffset, p.year, p.month, p.day);
    p.hour = static_cast<int>(msOfDay / 3600000);
    p.minute = static_cast<int>(msOfDay / 60000 % 60);
    p.second = static_cast<int>(msOfDay / 1000 % 60);
    p.msec = static_cast<int>(msOfDay % 1000);
    return p;
}

double CurrentLocalDateTime() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    // The clock is read at every call; the local date and time of a second is worked out once per
    // thread (a packet of tens of thousands of objects reads the clock once for each).
    thread_local std::time_t convertedSecond = -1;
    thread_local std::tm tm{};
    if (t != convertedSecond) {
        localtime_r(&t, &tm);
        convertedSecond = t;
    }
    DateTimeParts p;
    p.year = tm.tm_year + 1900;
    p.month = tm.tm_mon + 1;
    p.day = tm.tm_mday;
    p.hour = tm.tm_hour;
    p.minute = tm.tm_min;
    p.second = tm.tm_sec;
    p.msec = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return EncodeDateTime(p);
}

std::string FormatDateTime(double value) {
    DateTimeParts p = DecodeDateTime(value);
    char buf[40];
    // Milliseconds are cut off, not rounded: 12:00:59.999 prints as 12:00:59.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
    return buf;
}

bool ParseDateTime(std::string_view s, double& value) {
    DateTimeParts p;
    if (s.size() != 10 && s.size() != 19) return false;
    if (!parseFixed(s, 0, 4, p.year) || s[4] != '-' || !parseFixed(s, 5, 2, p.month) || s[7] != '-' ||
        !parseFixed(s, 8, 2, p.day))
        return false;
    if (s.size() == 19) {
        if (s[10] != ' ' || !parseFixed(s, 11, 2, p.hour) || s[13] != ':' || !parseFixed(s, 14, 2, p.minute) ||
            s[16] != ':' || !parseFixed(s, 17, 2, p.second))
            return false;
    }
    // value is written only after this check, so a failed parse leaves the caller's variable as it
    // was.
    if (!IsValidDate(p.year, p.month, p.day) || !IsValidTime(p.hour, p.minute, p.second)) return false;
    value = EncodeDateTime(p);
    return true;
}

}  // namespace kavox
