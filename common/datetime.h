// Date-time values of the complex: days since 1899-12-30 as double, local time, the time of day
// as the fraction. Text form "yyyy-mm-dd hh:nn:ss" (journal, packets).
#pragma once

#include <string>
#include <string_view>

namespace kavox {

struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
};

double EncodeDateTime(const DateTimeParts& p);
DateTimeParts DecodeDateTime(double value);  // rounded to the millisecond

// The system's local time now (not through the clock seam; use GetClock().now() in logic).
double CurrentLocalDateTime();

// "yyyy-mm-dd hh:nn:ss"
std::string FormatDateTime(double value);
// "yyyy-mm-dd hh:nn:ss" or "yyyy-mm-dd"; false for anything else or an impossible date.
bool ParseDateTime(std::string_view text, double& value);

// Calendar checks.
bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int msec = 0);

}  // namespace kavox
