/*
 * Counts the processors this process may run on and runs one stored body on several threads. Start
 * keeps the body in the object and launches up to count threads that call it; Join, also run by
 * the destructor, waits for them and empties the list.
 */
#include "Parallel.h"

#include <sched.h>

#include <system_error>
#include <thread>
#include <vector>

namespace stubpack {

struct WorkerThreads::Threads {
    std::vector<std::thread> running;
};

unsigned ProcessorCount() {
    // The affinity mask, not the machine's count: taskset and container
    // limits decide how many can really run.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

WorkerThreads::WorkerThreads() : m_pThreads(new Threads) {}

WorkerThreads::~WorkerThreads() {
    Join();
}

void WorkerThreads::Start(unsigned count, std::function<void()> body) {
    m_Body = std::move(body);
    for (unsigned i = 0; i < count; ++i) {
        try {
            m_pThreads->running.emplace_back([this] { m_Body(); });
        } catch (const std::system_error&) {
            break;
        }
    }
    // With count 0, or with the first thread refused by the system, the body still runs once, on
    // the calling thread.
    if (m_pThreads->running.empty())
        m_Body();
}

void WorkerThreads::Join() {
    for (std::thread& t : m_pThreads->running)
        t.join();
    m_pThreads->running.clear();
}

} // namespace stubpack
