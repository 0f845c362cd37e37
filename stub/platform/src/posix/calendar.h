// The calendar fields of the platform's types (LocalTime, HttpDate) from a
// broken-down time and back: the one conversion of this backend.
#ifndef STUB_PLATFORM_POSIX_CALENDAR_H
#define STUB_PLATFORM_POSIX_CALENDAR_H

#include <ctime>

#include "platform/clock.h"

namespace plat {

template <class Fields> Fields calendar_fields(const std::tm& tm) {
    Fields f;
    f.year = tm.tm_year + 1900;
    f.month = tm.tm_mon + 1;
    f.day = tm.tm_mday;
    f.hour = tm.tm_hour;
    f.minute = tm.tm_min;
    f.second = tm.tm_sec;
    return f;
}

// For mktime: the system decides whether daylight saving time applies.
inline std::tm broken_down(const LocalTime& t) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    return tm;
}

} // namespace plat

#endif
