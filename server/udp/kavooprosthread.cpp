/*
 * Runs the polling of one UDP line on its own thread. Execute() copies the address and poll order
 * under the lock, then repeats a step: devicePart() builds and exchanges a request, and the step
 * function runs through the SyncCaller before the pause. The lock is not held across network waits
 * or that call, because the main thread needs it too. Ending takes a stop request that also wakes
 * a pending call, and StopPollThreads() keeps serving calls until the loops are out.
 */
#include "server/udp/kavooprosthread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace kavox::udp {

namespace {

constexpr unsigned kStepPauseMs = 50;
constexpr int kReceiveWaitMs = 5;
constexpr int kThreadNiceness = 5;

unsigned replyWaitMs(int kind) {
    switch (kind) {
        case kKindBlock: return 200;
        case kKindBrisa: return 75;
        default: return 25;
    }
}

}  // namespace

TKavoOprosThread::TKavoOprosThread(tables::TKavo2SysCh& line, int lineIndex, SyncCaller& caller, SyncFn sync,
                                   Clock& clock)
    : rec_(line), line_(lineIndex), caller_(caller), sync_(std::move(sync)), clock_(clock) {}

TKavoOprosThread::~TKavoOprosThread() {
    RequestStop();
    Join();
}

void TKavoOprosThread::Start() {
    // Only the first call creates the thread, as exchange() returns true from then on.
    if (started_.exchange(true)) return;
    thread_ = std::thread([this] { Execute(); });
}

void TKavoOprosThread::RequestStop() {
    // The flag must be set before the wake-up, or a waiting call would recheck it, find it unset
    // and sleep on.
    stop_.store(true);
    caller_.notifyStop();
}

void TKavoOprosThread::Join() {
    if (thread_.joinable()) thread_.join();
}

void TKavoOprosThread::Execute() {
    // Below normal priority: the main thread's window and timers keep precedence.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kThreadNiceness);
    std::string host;
    int port = 0;
    std::vector<int> order;
    double stepTime = clock_.now();
    {
        std::lock_guard<std::mutex> lock(rec_.Lock);
        host = rec_.Host;
        port = rec_.Port;
        const int count = std::clamp(rec_.PollCount, 0, static_cast<int>(rec_.PollOrder.size()));
        order.assign(rec_.PollOrder.begin(), rec_.PollOrder.begin() + count);
        // Gives each device a last-answer time to start from before any reply has come.
        for (auto& d : rec_.Dev) d.LastAnswer = stepTime;
    }
    client_.open(host, port);
    device_.store(0);
    size_t position = 0;
    while (!stop_.load() && client_.active()) {
        stepTime = clock_.now();
        if (position < order.size()) {
            const int device = order[position];
            if (device >= 0 && device < static_cast<int>(rec_.Dev.size())) {
                device_.store(device);
                devicePart(device, stepTime);
            }
            ++position;
        } else {
            // With 3 devices in the order, this is every fourth step.
            position = 0;
        }
        // A step without an exchange still reports the device polled last, or 0 if there was none.
        const int device = device_.load();
        if (!caller_.call([this, device, stepTime] { sync_(line_, device, stepTime); }, stop_)) break;
        clock_.sleepMs(kStepPauseMs);
    }
    client_.close();
    finished_.store(true);
}

void TKavoOprosThread::devicePart(int device, double stepTime) {
    int length = 0;
    int kind = 0;
    {
        std::lock_guard<std::mutex> lock(rec_.Lock);
        auto& dev = rec_.Dev[static_cast<size_t>(device)];
        if (!dev.Present) return;
        kind = dev.Kind;
        length = BuildRequest(dev, device, stepTime, request_);
    }
    if (length <= 0) return;
    ReplyResult result = exchange(device, kind, length, stepTime);
    if (result == ReplyResult::Ack) {
        // The block took the command: its new state is asked for within the same step.
        length = BuildPemoStatePoll(request_);
        result = exchange(device, kind, length, stepTime);
    }
    std::lock_guard<std::mutex> lock(rec_.Lock);
    // Any result but Decoded counts as silence here, including an Ack to the second request.
    ApplyNoAnswerRule(rec_.Dev[static_cast<size_t>(device)], result == ReplyResult::Decoded, stepTime);
}

ReplyResult TKavoOprosThread::exchange(int device, int kind, int length, double stepTime) {
    (void)stepTime;
    if (!client_.send(request_.data(), static_cast<size_t>(length))) {
        // A refused earlier datagram or a failed send: start again with a fresh socket.
        client_.reopen();
        return ReplyResult::None;
    }
    clock_.sleepMs(replyWaitMs(kind));
    rx_.fill(0);
    const int count = client_.receive(rx_.data(), rx_.size(), kReceiveWaitMs);
    if (count < 0) {
        client_.reopen();
        return ReplyResult::None;
    }
    // The lock was free during the wait, so the record may have changed since the request was
    // built.
    std::lock_guard<std::mutex> lock(rec_.Lock);
    return ScanReply(rec_.Dev[static_cast<size_t>(device)], device, rx_.data(), count);
}

void StopPollThreads(std::vector<std::unique_ptr<TKavoOprosThread>>& threads, SyncCaller& caller) {
    for (auto& t : threads) t->RequestStop();
    for (;;) {
        // Calls queued before the stop may still run here, so whatever the step function uses must
        // live until this returns.
        caller.serve();
        bool all = true;
        for (auto& t : threads) all = all && t->Ended();
        if (all) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Each destructor joins a thread that never started or whose loop has ended, so no call is
    // left to serve.
    threads.clear();
}

}  // namespace kavox::udp
