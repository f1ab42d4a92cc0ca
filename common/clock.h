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

// A clock under a test's control: sleepMs advances it at once.
class FakeClock : public Clock {
public:
    explicit FakeClock(uint32_t startTick = 0, double startNow = 46000.5) : tick_(startTick), now_(startNow) {}
    uint32_t tickMs() override { return tick_; }
    void sleepMs(unsigned ms) override { advance(ms); }
    double now() override { return now_; }
    void advance(unsigned ms) {
        tick_ += ms;
        now_ += ms / 86400000.0;
    }
    void setNow(double now) { now_ = now; }

private:
    uint32_t tick_;
    double now_;
};

}  // namespace kavox
