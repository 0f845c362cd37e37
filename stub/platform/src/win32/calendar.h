// The calendar fields of the platform's types (LocalTime, HttpDate) from a
// SYSTEMTIME and back: the one conversion of this backend.
#ifndef STUB_PLATFORM_WIN32_CALENDAR_H
#define STUB_PLATFORM_WIN32_CALENDAR_H

#include <windows.h>

#include "platform/clock.h"

namespace plat {

template <class Fields> Fields calendar_fields(const SYSTEMTIME& st) {
    Fields f;
    f.year = st.wYear;
    f.month = st.wMonth;
    f.day = st.wDay;
    f.hour = st.wHour;
    f.minute = st.wMinute;
    f.second = st.wSecond;
    return f;
}

inline SYSTEMTIME system_time(const LocalTime& t) {
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(t.year);
    st.wMonth = static_cast<WORD>(t.month);
    st.wDay = static_cast<WORD>(t.day);
    st.wHour = static_cast<WORD>(t.hour);
    st.wMinute = static_cast<WORD>(t.minute);
    st.wSecond = static_cast<WORD>(t.second);
    return st;
}

} // namespace plat

#endif
