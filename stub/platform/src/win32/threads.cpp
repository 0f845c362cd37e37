/*
 * Implements worker threads and a monitor on Win32. WorkerThreads keeps one body in m_Body and
 * starts each thread on RunBody, which calls that shared function through a pointer. The thread
 * handles stay in a vector until Join waits for each one and closes it. Monitor pairs an SRW lock
 * with a condition variable, so Wait must be called while Lock is held.
 */
#include "platform/threads.h"

#include <windows.h>

#include <vector>

namespace plat {

struct WorkerThreads::Threads {
    std::vector<HANDLE> running;
};

struct Monitor::State {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE condition = CONDITION_VARIABLE_INIT;
};

namespace {

// body points at the m_Body that every started thread shares, so m_Body has to stay unchanged
// until Join returns.
DWORD WINAPI RunBody(LPVOID body) {
    (*static_cast<std::function<void()>*>(body))();
    return 0;
}

} // namespace

unsigned ProcessorCount() {
    DWORD_PTR process = 0, system = 0;
    unsigned n = 0;
    // Counts the set bits of the affinity mask by clearing the lowest one on each pass. For
    // example, 0b1011 takes three passes and gives 3.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        for (; process != 0; process &= process - 1)
            ++n;
    // Used when the mask call fails or leaves no bit set.
    if (n == 0) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        n = info.dwNumberOfProcessors;
    }
    // The result is never 0, so callers can size pools with it directly.
    return n > 0 ? n : 1;
}

WorkerThreads::WorkerThreads() : m_pThreads(new Threads) {}

WorkerThreads::~WorkerThreads() {
    // Joining here keeps threads from outliving the m_Body they call.
    Join();
}

unsigned WorkerThreads::Start(unsigned count, std::function<void()> body) {
    // Must only be called after Join, since running threads read m_Body.
    m_Body = std::move(body);
    for (unsigned i = 0; i < count; ++i) {
        HANDLE t = CreateThread(nullptr, 0, RunBody, &m_Body, 0, nullptr);
        // A failed create stops the loop, so the count returned may be below the count asked for.
        if (t == nullptr)
            break;
        m_pThreads->running.push_back(t);
    }
    return static_cast<unsigned>(m_pThreads->running.size());
}

void WorkerThreads::Join() {
    for (HANDLE t : m_pThreads->running) {
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
    }
    m_pThreads->running.clear();
}

Monitor::Monitor() : m_pState(new State) {}
Monitor::~Monitor() = default;

void Monitor::Lock() {
    AcquireSRWLockExclusive(&m_pState->lock);
}

void Monitor::Unlock() {
    ReleaseSRWLockExclusive(&m_pState->lock);
}

void Monitor::Wait() {
    // Flag 0 means exclusive mode, which matches Lock. The lock is released while sleeping and
    // taken again before returning, and a wake may be spurious, so callers recheck their
    // condition.
    SleepConditionVariableSRW(&m_pState->condition, &m_pState->lock, INFINITE, 0);
}

void Monitor::NotifyAll() {
    WakeAllConditionVariable(&m_pState->condition);
}

} // namespace plat
