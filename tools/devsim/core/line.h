// What a simulated serial line is made of: the device family's handler that gets every byte the
// program writes, the way it answers (bytes queued with a delay), and the frame layer that cuts
// requests out of the received byte stream.
#pragma once

#include "tools/devsim/core/wire.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace kavox::devsim {

// The simulator side of one line, as a handler sees it.
class LineOutput {
public:
    virtual ~LineOutput() = default;
    // Queues bytes to go out delayMs from now; bytes due at the same time keep their order.
    virtual void send(std::span<const uint8_t> bytes, int delayMs) = 0;
};

// One device family on one line. Called on the simulator's thread with the bytes in the pieces
// the pseudo-terminal delivered them (a whole datagram on a UDP line); a handler whose settings
// tests change guards them itself.
class LineHandler {
public:
    virtual ~LineHandler() = default;
    virtual void onBytes(std::span<const uint8_t> bytes, LineOutput& out) = 0;
    // Called about every kTickMs on the simulator's thread, for devices that send on their own.
    virtual void onTick(std::chrono::steady_clock::time_point now, LineOutput& out) {}

    static constexpr int kTickMs = 10;
};

// Received bytes waiting to become frames. A device drops a partial frame after a pause in the
// line (kResyncGapMs), as real devices do, so rubbish can never block the line for good.
class FrameStream {
public:
    static constexpr size_t kCapacityBytes = 4096;
    static constexpr int kResyncGapMs = 50;

    using TimePoint = std::chrono::steady_clock::time_point;

    // Appends bytes that arrived at `now` (dropping a stale partial frame first).
    void append(std::span<const uint8_t> bytes, TimePoint now) {
        if (!buf_.empty() && now - last_ > std::chrono::milliseconds(kResyncGapMs)) buf_.clear();
        last_ = now;
        buf_.insert(buf_.end(), bytes.begin(), bytes.end());
        if (buf_.size() > kCapacityBytes) buf_.erase(buf_.begin(), buf_.end() - kCapacityBytes);
    }

    // Offers the held bytes to parse(span) -> wire::Parsed until it needs more; the parser
    // handles each frame it reports. Rubbish drops the bytes it names and tries again.
    template <class Decode>
    void drain(Decode&& decode) {
        size_t pos = 0;
        while (pos < buf_.size()) {
            const wire::Parsed r = decode(std::span<const uint8_t>(buf_.data() + pos, buf_.size() - pos));
            if (r.status == wire::Parse::NeedMore) break;
            pos += r.used > 0 ? r.used : 1;
        }
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(std::min(pos, buf_.size())));
    }

    size_t held() const { return buf_.size(); }

private:
    std::vector<uint8_t> buf_;
    TimePoint last_{};
};

}  // namespace kavox::devsim
