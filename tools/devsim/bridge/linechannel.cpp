/*
 * Runs a line handler and turns its delayed sends into UART channel bytes by two paths. Answers to
 * a transmitted frame are sorted by delay and filtered at once, without real waiting, while pieces
 * sent from a tick stay in due_ until a tick finds their time reached.
 */
#include "tools/devsim/bridge/linechannel.h"

#include <algorithm>

namespace kavox::devsim::bridge {

namespace {

// Collects what the handler sends, each piece with its delay.
class CollectedOutput : public kavox::devsim::LineOutput {
public:
    struct Piece {
        int delayMs;
        std::vector<uint8_t> bytes;
    };
    void send(std::span<const uint8_t> bytes, int delayMs) override {
        pieces.push_back({delayMs, {bytes.begin(), bytes.end()}});
    }
    std::vector<Piece> pieces;
};

}  // namespace

void LineChannel::transmit(int, const ChannelSettings& settings, std::span<const uint8_t> frame,
                           std::vector<uint8_t>& reply) {
    CollectedOutput out;
    handler_->onBytes(frame, out);
    // Stable, so pieces with equal delays keep their sending order, as LineOutput::send requires.
    std::stable_sort(out.pieces.begin(), out.pieces.end(),
                     [](const auto& a, const auto& b) { return a.delayMs < b.delayMs; });
    // With a time-out of 50, a piece at 50 is kept and one at 51 dropped.
    for (const auto& piece : out.pieces)
        if (settings.timeoutMs == 0 || piece.delayMs <= settings.timeoutMs)
            reply.insert(reply.end(), piece.bytes.begin(), piece.bytes.end());
}

void LineChannel::tick(std::chrono::steady_clock::time_point now, BridgeDevice& device, int channel) {
    CollectedOutput out;
    handler_->onTick(now, out);
    for (auto& piece : out.pieces)
        due_.push_back({now + std::chrono::milliseconds(std::max(piece.delayMs, 0)), std::move(piece.bytes)});
    std::stable_sort(due_.begin(), due_.end(), [](const Due& a, const Due& b) { return a.at < b.at; });
    size_t n = 0;
    // Sorted order lets this stop at the first future piece; n then counts the delivered front to
    // erase.
    while (n < due_.size() && due_[n].at <= now)
        device.pushInput(channel, due_[n++].bytes);
    due_.erase(due_.begin(), due_.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace kavox::devsim::bridge
