// Remote commands 100 (off / close), 101 (on / open), 143 (call start) and 146 (call end) of
// integration clients: each records its remote event through the recorder and leaves a pending
// command in the device tables for the line polls to send. The event is recorded before the
// fields change. A failed precondition, or an address outside the tables, does nothing.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "server/integration/requestscanner.h"
#include "server/journal/recorder.h"
#include "server/tables/tables.h"

namespace kavox::integration {

struct RemoteCommandContext {
    kavox::tables::DeviceTables& tables;
    journal::Recorder& recorder;
    // The logged-in local operator (the protocol carries no remote operator).
    std::string operatorFn, operatorN1, operatorN2;
    // Poll passes a Pemo-IP barrier command may take, per Kavo line (500 div polled devices).
    const std::array<int, kavox::tables::kKavoLines>* kavoLineQuota = nullptr;
    // The command gauge CGauge1: maximum and progress.
    std::function<void(int maxValue, int progress)> gauge;
};

// Carries out one command (ids 100, 101, 143, 146); other ids do nothing. now: local date-time.
void runRemoteCommand(const Request& r, RemoteCommandContext& ctx, double now);

}  // namespace kavox::integration
