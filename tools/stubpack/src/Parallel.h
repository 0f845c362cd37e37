// Threads for the package builder: a group that runs one piece of work while
// the caller goes on. mingw-w64's win32 thread model has no std::thread, so
// each system has its own backend.
#ifndef STUBPACK_PARALLEL_H
#define STUBPACK_PARALLEL_H

#include <functional>
#include <memory>

namespace stubpack {

// Processors this process may run on (at least 1).
unsigned ProcessorCount();

class WorkerThreads {
public:
    WorkerThreads();
    ~WorkerThreads(); // joins
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Runs body on count new threads at once; body shares the work out
    // itself (each call takes items until none is left) and must not throw.
    // When no thread can be started, body runs on the caller before Start
    // returns. A group runs one Start at a time: Join comes first.
    void Start(unsigned count, std::function<void()> body);
    // Returns when every thread of the last Start has returned.
    void Join();

private:
    struct Threads;
    std::function<void()> m_Body;
    std::unique_ptr<Threads> m_pThreads;
};

} // namespace stubpack

#endif
