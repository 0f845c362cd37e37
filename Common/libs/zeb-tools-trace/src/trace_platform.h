// What differs between the Windows and the Linux builds of the trace library.
#ifndef ZEB_TRACE_PLATFORM_H
#define ZEB_TRACE_PLATFORM_H

#include <cstdarg>
#include <cstddef>
#include <ctime>

namespace trace_platform {

bool stderr_is_terminal();

// Local time of t, broken down; thread-safe (traces come from the -parallel workers too).
// False when the C library cannot convert it.
bool local_time(std::time_t t, std::tm& out);

// Size limit (terminating zero included) for formatting one message. The
// Linux builds cut long messages; the Windows build keeps them whole.
std::size_t message_limit(const char* fmt, va_list args);

} // namespace trace_platform

#endif
