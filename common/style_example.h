// Style example: a small receive state machine for a framed reply, written the way the
// project's code is written.
//  - one namespace per subsystem; PascalCase types, camelCase functions, trailing _ members;
//  - constants named kName with the unit in the name;
//  - the wire facts and units in comments; no I/O inside a codec;
//  - the system's established names keep their exact spelling (TMainForm, KavoPollTimerTimer,
//    CSerial).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kavox::example {

inline constexpr unsigned kReplyWaitMs = 50;  // a reply has until the next poll tick
inline constexpr std::size_t kMaxFrameBytes = 64;

// Collects the bytes of one reply, which may arrive in any number of pieces, and says how many
// more it needs. The first byte is the length of the whole frame (wire fact of this example).
class FrameCollector {
public:
    // Adds received bytes; returns the frame once it is complete (extra bytes are dropped).
    std::optional<std::vector<uint8_t>> feed(std::span<const uint8_t> bytes) {
        for (uint8_t b : bytes) {
            if (buffer_.size() < kMaxFrameBytes) buffer_.push_back(b);
            if (complete()) {
                auto frame = std::move(buffer_);
                buffer_.clear();
                return frame;
            }
        }
        return std::nullopt;
    }

    // Bytes still missing for the frame in progress (1 while even the length is unknown).
    std::size_t bytesWanted() const { return buffer_.empty() ? 1 : expected() - buffer_.size(); }

    void reset() { buffer_.clear(); }

private:
    std::size_t expected() const {
        const std::size_t n = buffer_.front();
        return n < 1 ? 1 : (n > kMaxFrameBytes ? kMaxFrameBytes : n);
    }
    bool complete() const { return !buffer_.empty() && buffer_.size() >= expected(); }

    std::vector<uint8_t> buffer_;  // bytes of the frame in progress
};

}  // namespace kavox::example
