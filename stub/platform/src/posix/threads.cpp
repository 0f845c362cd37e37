/*
 * Worker threads and a monitor built on the standard thread library. WorkerThreads starts any
 * number of threads that all run one stored body, then joins them all in Join or the destructor.
 * Monitor pairs a mutex with a condition variable, and its Wait must be called between Lock and
 * Unlock.
 */
#include "platform/threads.h"

#include <sched.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace plat {

struct WorkerThreads::Threads {
    std::vector<std::thread> running;
};

struct Monitor::State {
    std::mutex mutex;
    std::condition_variable condition;
};

unsigned ProcessorCount() {
    // The affinity mask, not the machine's count: taskset and container
    // limits decide how many can really run.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    // A failing affinity call or an empty mask falls back to the hardware count, and a count of 0
    // becomes 1.
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

WorkerThreads::WorkerThreads() : m_pThreads(new Threads) {}

WorkerThreads::~WorkerThreads() {
    Join();
}

unsigned WorkerThreads::Start(unsigned count, std::function<void()> body) {
    m_Body = std::move(body);
    for (unsigned i = 0; i < count; ++i) {
        try {
            // Each thread calls the one stored m_Body through this, so the member must stay
            // unchanged until Join has returned.
            m_pThreads->running.emplace_back([this] { m_Body(); });
        } catch (const std::system_error&) {
            // A thread that cannot be created ends the loop; the returned count tells how many
            // really run, which may be fewer than asked.
            break;
        }
    }
    return static_cast<unsigned>(m_pThreads->running.size());
}

void WorkerThreads::Join() {
    for (std::thread& t : m_pThreads->running)
        t.join();
    m_pThreads->running.clear();
}

Monitor::Monitor() : m_pState(new State) {}
Monitor::~Monitor() = default;

void Monitor::Lock() {
    m_pState->mutex.lock();
}

void Monitor::Unlock() {
    m_pState->mutex.unlock();
}

void Monitor::Wait() {
    // adopt_lock takes over the mutex the caller holds from Lock; wait releases it while blocked
    // and retakes it before returning, and it may also return without any notify.
    std::unique_lock<std::mutex> lock(m_pState->mutex, std::adopt_lock);
    m_pState->condition.wait(lock);
    lock.release(); // still locked: the caller unlocks
}

void Monitor::NotifyAll() {
    m_pState->condition.notify_all();
}

} // namespace plat
