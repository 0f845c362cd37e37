// Running one piece of work on several threads: the only thing the package
// builder needs of the system's threads. mingw-w64's win32 thread model has
// no std::thread, so each system has its own backend.
#ifndef STUBPACK_PARALLEL_H
#define STUBPACK_PARALLEL_H

#include <functional>

namespace stubpack {

// Processors this process may run on (at least 1).
unsigned ProcessorCount();

// Runs body on count threads at once, the calling thread being one of them,
// and returns when every one has returned. A thread that cannot be started
// is left out, so body must share its work out itself (each call takes items
// until none is left). body must not throw.
void RunParallel(unsigned count, const std::function<void()>& body);

} // namespace stubpack

#endif
