/*
 * Clock services for POSIX: monotonic milliseconds, a 32-bit tick count, a sleep that survives
 * signals, and the local wall time with milliseconds, whose calendar fields come from
 * calendar_fields.
 */
#include "platform/clock.h"

#include <ctime>
#include <sys/time.h>

#include "posix/calendar.h"

namespace plat {

std::uint64_t monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

std::uint32_t tick_count() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    // CLOCK_BOOTTIME also counts time spent suspended, and the cast to 32 bits wraps the count
    // about every 49.7 days.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

void sleep_ms(std::uint32_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the remaining time back into ts, so a sleep cut short by a signal resumes
    // for only what is left.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

LocalTime local_now() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm tm{};
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &tm);
    LocalTime t = calendar_fields<LocalTime>(tm);
    t.millisecond = static_cast<int>(tv.tv_usec / 1000);
    return t;
}

} // namespace plat
