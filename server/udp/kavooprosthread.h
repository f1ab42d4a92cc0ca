// The poll thread of one UDP line: one device of the line per step in the line's poll order,
// cycle after cycle. A step sends the device's request (its pending command or its state poll),
// waits 25, 75 or 200 ms by kind, reads one datagram, decodes the reply into the line's records,
// applies the 20 s no-answer rule, then hands over to the main thread through a blocking call of
// the step function (SyncStates) and pauses 50 ms. A completed cycle adds one step without
// exchange.
//
// Sharing with the main thread:
//   - the line's device records (TKavo2SysCh::Dev): guarded by TKavo2SysCh::Lock, which this
//     thread holds while it builds a request and while it decodes a reply, never while it sends,
//     waits or sleeps; the main thread holds it while it reads or writes them;
//   - Host, Port, PollOrder, PollCount: written by the loader before the thread exists, read once
//     at the start;
//   - Device (atomic), stop and finished flags (atomic); Line is constant.
// A send error or a refused datagram never ends the thread: the socket is reopened and the step
// counts as silent.
#pragma once

#include "common/clock.h"
#include "server/tables/kavo2sys.h"
#include "server/udp/synccaller.h"
#include "server/udp/udpclient.h"
#include "server/udp/udpframes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace kavox::udp {

class TKavoOprosThread {
public:
    // The main-thread half of a step: the line, the device of the step and the step's time.
    using SyncFn = std::function<void(int line, int device, double stepTime)>;

    // Created suspended: nothing runs until Start().
    TKavoOprosThread(tables::TKavo2SysCh& line, int lineIndex, SyncCaller& caller, SyncFn sync, Clock& clock);
    ~TKavoOprosThread();  // asks to stop and waits; the caller's queue must be served meanwhile
    TKavoOprosThread(const TKavoOprosThread&) = delete;
    TKavoOprosThread& operator=(const TKavoOprosThread&) = delete;

    void Start();
    // Asks the thread to end; it ends within one step and does not wait for its pending call.
    void RequestStop();
    bool Finished() const { return finished_.load(); }
    // Never started, or its loop has ended.
    bool Ended() const { return !started_.load() || finished_.load(); }
    void Join();

    int Line() const { return line_; }
    int Device() const { return device_.load(); }

private:
    void Execute();
    void devicePart(int device, double stepTime);
    ReplyResult exchange(int device, int kind, int length, double stepTime);

    tables::TKavo2SysCh& rec_;
    const int line_;
    SyncCaller& caller_;
    SyncFn sync_;
    Clock& clock_;
    std::atomic<int> device_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
    // Used by the thread only.
    UdpClient client_;
    RequestBuffer request_{};
    std::array<uint8_t, kReceiveBytes> rx_{};
};

// The close: asks every thread to stop, serves their calls while they end, and frees them.
void StopPollThreads(std::vector<std::unique_ptr<TKavoOprosThread>>& threads, SyncCaller& caller);

}  // namespace kavox::udp
