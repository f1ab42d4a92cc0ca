/*
 * Records each byte sent to the matrix as one command and remembers the last camera chosen per
 * monitor. There is no framing, so no state is carried from one byte to the next.
 */
#include "tools/devsim/auxdev/matrixline.h"

namespace kavox::devsim::auxdev {

void MatrixLine::onBytes(std::span<const uint8_t> bytes, LineOutput&) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mu_);
    for (uint8_t b : bytes) {
        // 0x65 gives monitor 1 and code 0x25, a movement.
        MatrixCommand c{now, b >> 6, b & 0x3F, b};
        // Movement codes leave the camera on the monitor as it was. This runs even when the log is
        // full.
        if (c.isCamera()) shown_[static_cast<size_t>(c.monitor)] = c.code;
        if (commands_.size() < kHeardMax) commands_.push_back(c);
    }
}

std::optional<std::string> MatrixLine::device(const std::vector<std::string_view>&) {
    return std::string("the matrix has no settings");
}

std::vector<Heard> MatrixLine::heard() const {
    std::lock_guard lock(mu_);
    std::vector<Heard> out;
    for (const auto& c : commands_)
        out.push_back({std::to_string(c.monitor), {c.byte}});
    return out;
}

void MatrixLine::clearHeard() {
    std::lock_guard lock(mu_);
    commands_.clear();
}

std::vector<MatrixCommand> MatrixLine::commands() const {
    std::lock_guard lock(mu_);
    return commands_;
}

std::array<int, 4> MatrixLine::shown() const {
    std::lock_guard lock(mu_);
    return shown_;
}

}  // namespace kavox::devsim::auxdev
