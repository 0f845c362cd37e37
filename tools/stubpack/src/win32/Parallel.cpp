/*
 * Counts the processors this process may use and runs one body on count threads, the caller being
 * one of them. New threads get a pointer to the caller's body, so RunParallel waits for all of
 * them before it returns.
 */
#include "Parallel.h"

#include <windows.h>

#include <vector>

namespace stubpack {

namespace {

DWORD WINAPI RunBody(LPVOID body) {
    (*static_cast<const std::function<void()>*>(body))();
    return 0;
}

} // namespace

unsigned ProcessorCount() {
    DWORD_PTR process = 0, system = 0;
    unsigned n = 0;
    // Each pass clears the lowest set bit of the affinity mask, so n counts set bits: a mask of
    // 0b1011 gives 3; a failed call leaves 0 and falls back to the system count.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        for (; process != 0; process &= process - 1)
            ++n;
    if (n == 0) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        n = info.dwNumberOfProcessors;
    }
    return n > 0 ? n : 1;
}

void RunParallel(unsigned count, const std::function<void()>& body) {
    std::vector<HANDLE> threads;
    for (unsigned i = 1; i < count; ++i) {
        HANDLE t = CreateThread(nullptr, 0, RunBody, const_cast<std::function<void()>*>(&body), 0,
                                nullptr);
        if (t == nullptr)
            break;
        threads.push_back(t);
    }
    body();
    for (HANDLE t : threads) {
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
    }
}

} // namespace stubpack
