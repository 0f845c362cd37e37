// Threads for work spread over the processors: a group of threads running one function,
// and a monitor (a lock with one condition) to hand work between them.
// mingw-w64's win32 thread model has no std::thread or std::mutex, so each
// system has its own backend.
#ifndef STUB_PLATFORM_THREADS_H
#define STUB_PLATFORM_THREADS_H

#include <functional>
#include <memory>

namespace plat {

// Processors this process may run on (at least 1).
unsigned ProcessorCount();

class WorkerThreads {
public:
    WorkerThreads();
    ~WorkerThreads(); // joins
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Runs body on up to count new threads and returns how many started.
    // body must not throw. Join comes before the next Start.
    unsigned Start(unsigned count, std::function<void()> body);
    // Returns when every thread of the last Start has returned.
    void Join();

private:
    struct Threads;
    std::function<void()> m_Body;
    std::unique_ptr<Threads> m_pThreads;
};

class Monitor {
public:
    Monitor();
    ~Monitor();
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    void Lock();
    void Unlock();
    // Unlocks, sleeps until NotifyAll (or spuriously) and locks again.
    void Wait();
    void NotifyAll();

private:
    struct State;
    std::unique_ptr<State> m_pState;
};

} // namespace plat

#endif
