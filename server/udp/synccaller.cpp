/*
 * Blocks a thread until a function it queued with call() has been run by serve() or a stop cancels
 * it; one mutex guards the queue and the job flags.
 */
#include "server/udp/synccaller.h"

#include <algorithm>
#include <vector>

namespace kavox::udp {

SyncCaller::SyncCaller(std::function<void()> wake) : wake_(std::move(wake)) {}

bool SyncCaller::call(std::function<void()> fn, const std::atomic<bool>& stop) {
    auto job = std::make_shared<Job>();
    job->fn = std::move(fn);
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (stop.load()) return false;
        queue_.push_back(job);
    }
    if (wake_) wake_();
    std::unique_lock<std::mutex> lock(mu_);
    // A running job is waited for even after a stop, since it may still use what the caller
    // captured by reference.
    cv_.wait(lock, [&] { return job->done || (stop.load() && !job->running); });
    if (job->done) return true;
    queue_.erase(std::remove(queue_.begin(), queue_.end(), job), queue_.end());
    return false;
}

void SyncCaller::notifyStop() {
    // Taking the lock keeps the notice from falling between a waiter's check and its sleep.
    std::lock_guard<std::mutex> lock(mu_);
    cv_.notify_all();
}

int SyncCaller::serve() {
    std::vector<std::shared_ptr<Job>> jobs;
    {
        std::lock_guard<std::mutex> lock(mu_);
        jobs.assign(queue_.begin(), queue_.end());
        queue_.clear();
        for (auto& j : jobs) j->running = true;
    }
    for (auto& j : jobs) {
        j->fn();
        std::lock_guard<std::mutex> lock(mu_);
        j->done = true;
        cv_.notify_all();
    }
    return static_cast<int>(jobs.size());
}

}  // namespace kavox::udp
