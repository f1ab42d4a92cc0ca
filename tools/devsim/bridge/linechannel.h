// Puts a devsim line handler (a device family's model, the same one that serves a pty line) on a
// UART channel of a simulated bridge. The frame the bridge transmits goes to the handler; the
// answers it queues that are due within the channel's reply time-out land in the channel's input
// buffer in the order they are due, later ones are lost as on the wire (the bridge stopped
// listening). A time-out of 0 (never set) takes every answer. tick() lets a model that sends on
// its own (a block bus) put its frames into the channel's input buffer as they fall due.
#pragma once

#include "tools/devsim/bridge/bridgedevice.h"
#include "tools/devsim/core/line.h"

#include <chrono>
#include <memory>
#include <vector>

namespace kavox::devsim::bridge {

class LineChannel : public ChannelModel {
public:
    explicit LineChannel(std::unique_ptr<kavox::devsim::LineHandler> handler) : handler_(std::move(handler)) {}
    kavox::devsim::LineHandler& handler() { return *handler_; }
    void transmit(int channel, const ChannelSettings& settings, std::span<const uint8_t> frame,
                  std::vector<uint8_t>& reply) override;
    // Runs the model's own timing and pushes the bytes it sent that are due by now into channel
    // of device. Call about every LineHandler::kTickMs, from one thread.
    void tick(std::chrono::steady_clock::time_point now, BridgeDevice& device, int channel);

private:
    struct Due {
        std::chrono::steady_clock::time_point at;
        std::vector<uint8_t> bytes;
    };
    std::unique_ptr<kavox::devsim::LineHandler> handler_;
    std::vector<Due> due_;  // sent on the model's own, waiting for their time
};

}  // namespace kavox::devsim::bridge
