// Waits and the millisecond clock as a capability, so that logic which waits
// can run in tests without the time passing.
#ifndef STUB_UTIL_WAITS_H
#define STUB_UTIL_WAITS_H

#include <cstdint>

class Waits {
public:
    virtual ~Waits() = default;
    // Waits ms, the thread's messages flowing meanwhile.
    virtual void Wait(std::uint32_t ms) = 0;
    virtual std::uint64_t Clock() = 0;
};

// The real ones: YieldWait and MilliClock.
class PumpingWaits : public Waits {
public:
    void Wait(std::uint32_t ms) override;
    std::uint64_t Clock() override;
};

#endif
