// Waits and the millisecond clock as a capability, so that logic which waits
// can run in tests without the time passing.
#ifndef STUB_UTIL_WAITS_H
#define STUB_UTIL_WAITS_H

#include <cstdint>

#include "util/services.h"

class Waits {
public:
    virtual ~Waits() = default;
    // Waits ms, the thread's messages flowing meanwhile.
    virtual void Wait(std::uint32_t ms) = 0;
    virtual std::uint64_t Clock() = 0;
};

// The real ones: YieldWait and MilliClock. Base is Waits or a service
// interface derived from it (the extraction's, the start's), as the tests'
// ManualClock.
template <class Base = Waits> class PumpingClock : public Base {
public:
    void Wait(std::uint32_t ms) override { YieldWait(0, ms); }
    std::uint64_t Clock() override { return MilliClock(); }
};

using PumpingWaits = PumpingClock<>;

#endif
