#include "server/blocks/channeldkrun.h"

namespace kavox::blocks {

bool ChannelDkRun::start() {
    if (active_) return false;
    next_ = 0;
    active_ = true;
    return true;
}

bool ChannelDkRun::step(const kavox::tables::TDarvoSys& d, const std::function<void(int)>& startChannel) {
    if (!active_) return false;
    const auto& k = d.Kanal;
    if (next_ == 0) {
        if (k[0].Present) startChannel(0);
        next_ = 1;
        return true;
    }
    // Step s (1..3) waits for the channel started by step s - 1, then starts channel s.
    const int s = next_;
    if (k[static_cast<std::size_t>(s - 1)].DkPhase != 0) return true;
    if (k[static_cast<std::size_t>(s)].Present) startChannel(s);
    if (s == kavox::tables::kUlmenChannels - 1) {
        active_ = false;
        return false;
    }
    next_ = s + 1;
    return true;
}

}  // namespace kavox::blocks
