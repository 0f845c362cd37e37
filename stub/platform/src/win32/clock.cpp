/*
 * Time for the Windows backend: a millisecond counter taken from the performance counter, the
 * wrapping 32-bit tick count, sleeping, and the local calendar time with milliseconds.
 */
#include "platform/clock.h"

#include <windows.h>

#include "win32/calendar.h"

namespace plat {

std::uint64_t monotonic_ms() {
    // The factor is read once; the counter's frequency is fixed at boot.
    static const double factor = [] {
        LARGE_INTEGER f;
        return QueryPerformanceFrequency(&f) && f.QuadPart ? 1000.0 / f.QuadPart : 0.0;
    }();
    LARGE_INTEGER c;
    if (factor == 0.0 || !QueryPerformanceCounter(&c))
        return GetTickCount64();
    // For example, a frequency of 10,000,000 gives a factor of 0.0001, so a count of 25,000,000
    // reads as 2500 ms.
    return static_cast<std::uint64_t>(static_cast<double>(c.QuadPart) * factor);
}

std::uint32_t tick_count() {
    return GetTickCount();
}

void sleep_ms(std::uint32_t ms) {
    Sleep(ms);
}

LocalTime local_now() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    LocalTime t = calendar_fields<LocalTime>(st);
    t.millisecond = st.wMilliseconds;
    return t;
}

} // namespace plat
