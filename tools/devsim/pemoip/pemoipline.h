// A Pemo-IP block on a UDP line: eight sensor inputs and four outputs behind one Kavo address
// (255), one frame per datagram.
//
// Requests it answers (short Kavo requests to address 255):
//   22        state poll        -> reply 41 with p0 inputs in alarm now, p1 outputs (bits 0-3) with
//                                  the remote-test result latched (bit 6) and the test running
//                                  (bit 7), p2 latched alarms, p3 inputs switched on
//   20 m      inputs on (bit j of m = input j switched on)  -> acknowledgement 30
//   24        reset of the latched alarms and test result    -> 30
//   21        remote test: running for kDkMs, then latched    -> 30
//   23 m      outputs (bit j of m, j = 0-3, = output j on)    -> 30
//   25        diagnostic read   -> reply 42 with p0 inputs in alarm now, p1 0
// Replies carry the plain checksum (sum of the FE through the last payload byte).
#pragma once

#include "tools/devsim/core/model.h"

#include <mutex>

namespace kavox::devsim::pemoip {

constexpr uint8_t kAddress = 0xFF;
constexpr int kDkMs = 1000;

struct BlockState {
    uint8_t inputs = 0;      // inputs in alarm now
    uint8_t latched = 0;     // alarms latched since the last reset
    uint8_t enabled = 0xFF;  // inputs switched on
    uint8_t outputs = 0;     // bits 0-3
    bool dkActive = false;
    bool dkLatched = false;
    bool silent = false;
    int lateMs = 0;
};

class PemoIpLine : public LineModel {
public:
    void onBytes(std::span<const uint8_t> bytes, LineOutput& out) override;
    void onTick(std::chrono::steady_clock::time_point now, LineOutput& out) override;
    // "255 <setting>": inputs <hex> (also latches them), latched <hex>, enabled <hex>,
    // outputs <hex>, dk on|off, silent [on|off], late <ms>.
    std::optional<std::string> device(const std::vector<std::string_view>& words) override;
    std::vector<Heard> heard() const override;
    void clearHeard() override;

    BlockState state() const;

private:
    mutable std::mutex mu_;
    BlockState state_;
    std::chrono::steady_clock::time_point dkEnd_{};
    std::vector<std::vector<uint8_t>> heard_;
};

}  // namespace kavox::devsim::pemoip
