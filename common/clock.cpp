/*
 * Supplies the program's clock: the one installed through SetClock, or a built-in real clock when
 * none is.
 */
#include "common/clock.h"

#include "common/datetime.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace kavox {
namespace {

class RealClock : public Clock {
public:
    uint32_t tickMs() override {
        using namespace std::chrono;
        // The cast keeps the low 32 bits, so the tick wraps after about 49.7 days; unsigned
        // subtraction still gives correct shorter intervals.
        return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void sleepMs(unsigned ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    double now() override { return CurrentLocalDateTime(); }
};

RealClock g_realClock;
std::atomic<Clock*> g_clock{nullptr};

}  // namespace

Clock& GetClock() {
    Clock* c = g_clock.load();
    return c ? *c : g_realClock;
}

void SetClock(Clock* clock) { g_clock.store(clock); }

}  // namespace kavox
