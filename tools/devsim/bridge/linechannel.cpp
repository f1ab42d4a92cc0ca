#include "linechannel.h"

#include <algorithm>

namespace devsim::bridge {

namespace {

// Collects what the handler sends, each piece with its delay.
class CollectedOutput : public devsim::LineOutput {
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
    std::stable_sort(out.pieces.begin(), out.pieces.end(),
                     [](const auto& a, const auto& b) { return a.delayMs < b.delayMs; });
    for (const auto& piece : out.pieces)
        if (settings.timeoutMs == 0 || piece.delayMs <= settings.timeoutMs)
            reply.insert(reply.end(), piece.bytes.begin(), piece.bytes.end());
}

}  // namespace devsim::bridge
