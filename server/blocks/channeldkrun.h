// The channel-by-channel remote test of a version-1 or version-3 block line ("Все каналы", and a
// client's remote test of every channel), one step per tick of the window's DarvoDkTimer
// (1500 ms). Step 0 starts channel 1; step s (1..3) waits until channel s's test has ended
// (DkPhase back to 0), then starts channel s + 1. An absent channel is passed over. The tests are
// started through the channel's own remote test, as a local command: their events carry 133.
#pragma once

#include <functional>

#include "server/tables/darvosys.h"

namespace kavox::blocks {

class ChannelDkRun {
public:
    // Starts a run; false when one already runs.
    bool start();
    bool active() const { return active_; }
    // One step; false once the run is over (the timer stops).
    bool step(const kavox::tables::TDarvoSys& d, const std::function<void(int channel)>& startChannel);
    // The step the next tick takes (0..3).
    int channel() const { return next_; }

private:
    bool active_ = false;
    int next_ = 0;
};

}  // namespace kavox::blocks
