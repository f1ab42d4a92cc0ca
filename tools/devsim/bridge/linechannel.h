// Puts a devsim line handler (a device family's model, the same one that serves a pty line) on a
// UART channel of a simulated bridge. The frame the bridge transmits goes to the handler; the
// answers it queues that are due within the channel's reply time-out land in the channel's input
// buffer in the order they are due, later ones are lost as on the wire (the bridge stopped
// listening). A time-out of 0 (never set) takes every answer.
#pragma once

#include "bridgedevice.h"
#include "line.h"

#include <memory>

namespace devsim::bridge {

class LineChannel : public ChannelModel {
public:
    explicit LineChannel(std::unique_ptr<devsim::LineHandler> handler) : handler_(std::move(handler)) {}
    devsim::LineHandler& handler() { return *handler_; }
    void transmit(int channel, const ChannelSettings& settings, std::span<const uint8_t> frame,
                  std::vector<uint8_t>& reply) override;

private:
    std::unique_ptr<devsim::LineHandler> handler_;
};

}  // namespace devsim::bridge
