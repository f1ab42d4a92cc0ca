// Date-time values for tests, written as the calendar reads them.
#pragma once

#include "common/datetime.h"

namespace kavox::testsupport {

// Days since 1899-12-30 of the local date and time given.
inline double dateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    DateTimeParts p;
    p.year = year, p.month = month, p.day = day, p.hour = hour, p.minute = minute, p.second = second;
    return EncodeDateTime(p);
}

}  // namespace kavox::testsupport
