#include "Parallel.h"

#include <sched.h>

#include <system_error>
#include <thread>
#include <vector>

namespace stubpack {

unsigned ProcessorCount() {
    // The affinity mask, not the machine's count: taskset and container
    // limits decide how many can really run.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

void RunParallel(unsigned count, const std::function<void()>& body) {
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < count; ++i) {
        try {
            threads.emplace_back(body);
        } catch (const std::system_error&) {
            break;
        }
    }
    body();
    for (std::thread& t : threads)
        t.join();
}

} // namespace stubpack
