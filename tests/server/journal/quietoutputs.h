// The event recorder's outputs for tests that look only at the stored rows: no pop-up, no video
// link, nothing pushed.
#pragma once

#include "server/journal/recorder.h"

#include <string>

namespace kavox::testsupport {

struct QuietRecorderOutputs : kavox::journal::RecorderOutputs {
    void showPopup(const std::string&, const std::string&) override {}
    bool videoLinkConnected() const override { return false; }
    void sendVideoLine(const std::string&) override {}
    void queueDeviceBlock(const kavox::packet::Lines&) override {}
    void pushPacket(const kavox::packet::Lines&) override {}
};

}  // namespace kavox::testsupport
