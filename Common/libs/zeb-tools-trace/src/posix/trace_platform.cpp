/*
 * POSIX build of the trace platform calls: stderr terminal check, reentrant local time and a fixed
 * 1024-byte message limit.
 */
#include "../trace_platform.h"

#include <unistd.h>

namespace trace_platform {

bool stderr_is_terminal() {
    return isatty(STDERR_FILENO) != 0;
}

bool local_time(std::time_t t, std::tm& out) {
    return localtime_r(&t, &out) != nullptr;
}

std::size_t message_limit(const char*, va_list) {
    return 1024;
}

} // namespace trace_platform
