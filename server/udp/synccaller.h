// The blocking call of a poll thread into the main thread. A poll thread hands a function over
// and waits until the main thread has run it; the main thread runs the waiting functions when it
// serves the queue (from its event loop after wake(), and while it waits for the threads to end).
// A caller that is asked to stop while its function still waits gives up without it running, so
// stopping a thread never depends on the main thread serving it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kavox::udp {

class SyncCaller {
public:
    // wake: called from a poll thread after it queued a call, so the main thread serves the queue
    // soon (for example a queued invocation of serve()). May be empty.
    explicit SyncCaller(std::function<void()> wake = {});

    // Poll thread: runs fn on the main thread and waits for it. Returns false, without fn having
    // run, when stop turned true first (check it again after notifyStop()).
    bool call(std::function<void()> fn, const std::atomic<bool>& stop);
    // Wakes the waiting callers so they look at their stop flags.
    void notifyStop();

    // Main thread: runs every call waiting now; returns how many ran.
    int serve();

private:
    struct Job {
        std::function<void()> fn;
        bool running = false;
        bool done = false;
    };
    std::function<void()> wake_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<Job>> queue_;
};

}  // namespace kavox::udp
