// The one clock of a program: a 32-bit millisecond tick for waits and the local date-time.
// Programs use the real clock; tests install a FakeClock whose sleeps advance it at once.
#pragma once

#include <cstdint>

namespace kavox {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start, 32 bits, wrapping.
    virtual uint32_t tickMs() = 0;
    // Sleeps the calling thread (a real clock) or advances time (a fake one).
    virtual void sleepMs(unsigned ms) = 0;
    // Local date-time as days since 1899-12-30.
    virtual double now() = 0;
};

// The clock in use; SetClock(nullptr) restores the real one. Not owned.
Clock& GetClock();
void SetClock(Clock* clock);


}  // namespace kavox
