#include "simulator.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace devsim {

using SteadyClock = std::chrono::steady_clock;

struct Simulator::Line : LineOutput {
    Simulator* owner = nullptr;
    std::unique_ptr<PtyPair> pty;
    std::unique_ptr<LineHandler> handler;
    std::vector<uint8_t> log;      // received bytes, guarded by owner->mu_
    std::vector<Pending> pending;  // answers waiting for their time, guarded by owner->mu_

    void send(std::span<const uint8_t> bytes, int delayMs) override {
        std::lock_guard lock(owner->mu_);
        pending.push_back({SteadyClock::now() + std::chrono::milliseconds(std::max(delayMs, 0)), owner->seq_++,
                           std::vector<uint8_t>(bytes.begin(), bytes.end())});
    }
};

Simulator::Simulator(std::string folder) : folder_(std::move(folder)) {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) throw std::runtime_error("devsim: eventfd failed");
}

Simulator::~Simulator() {
    stop();
    lines_.clear();
    ::close(wakeFd_);
}

void Simulator::addLineImpl(int port, std::unique_ptr<LineHandler> handler) {
    if (thread_.joinable()) throw std::runtime_error("devsim: lines are added before start");
    auto line = std::make_unique<Line>();
    line->owner = this;
    line->pty = std::make_unique<PtyPair>(folder_, port);
    line->handler = std::move(handler);
    lines_[port] = std::move(line);
}

void Simulator::start() {
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] { run(); });
}

void Simulator::stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
}

std::vector<uint8_t> Simulator::received(int port) const {
    std::lock_guard lock(mu_);
    auto it = lines_.find(port);
    return it == lines_.end() ? std::vector<uint8_t>{} : it->second->log;
}

void Simulator::clearReceived(int port) {
    std::lock_guard lock(mu_);
    auto it = lines_.find(port);
    if (it != lines_.end()) it->second->log.clear();
}

std::string Simulator::linkPath(int port) const {
    auto it = lines_.find(port);
    return it == lines_.end() ? std::string{} : it->second->pty->linkPath();
}

void Simulator::readLine(Line& line) {
    uint8_t buf[4096];
    for (;;) {
        const ssize_t n = ::read(line.pty->masterFd(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        const std::span<const uint8_t> got(buf, static_cast<size_t>(n));
        {
            std::lock_guard lock(mu_);
            line.log.insert(line.log.end(), got.begin(), got.end());
            if (line.log.size() > kReceivedLogBytes)
                line.log.erase(line.log.begin(), line.log.end() - kReceivedLogBytes);
        }
        line.handler->onBytes(got, line);
    }
}

int Simulator::flushDue(SteadyClock::time_point now) {
    std::lock_guard lock(mu_);
    int nextMs = -1;
    for (auto& [port, line] : lines_) {
        auto& q = line->pending;
        std::stable_sort(q.begin(), q.end(), [](const Pending& a, const Pending& b) {
            return a.due != b.due ? a.due < b.due : a.seq < b.seq;
        });
        while (!q.empty() && q.front().due <= now) {
            auto& item = q.front();
            const ssize_t n = ::write(line->pty->masterFd(), item.bytes.data(), item.bytes.size());
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                q.erase(q.begin());  // the line is gone; nothing more can be sent
                continue;
            }
            if (n > 0) item.bytes.erase(item.bytes.begin(), item.bytes.begin() + n);
            if (!item.bytes.empty()) {
                nextMs = nextMs < 0 ? 1 : std::min(nextMs, 1);  // the pty is full: retry soon
                break;
            }
            q.erase(q.begin());
        }
        if (!q.empty() && q.front().due > now) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(q.front().due - now).count() + 1;
            nextMs = nextMs < 0 ? static_cast<int>(ms) : std::min(nextMs, static_cast<int>(ms));
        }
    }
    return nextMs;
}

void Simulator::run() {
    std::vector<pollfd> fds;
    std::vector<Line*> order;
    for (auto& [port, line] : lines_) {
        fds.push_back({line->pty->masterFd(), POLLIN, 0});
        order.push_back(line.get());
    }
    fds.push_back({wakeFd_, POLLIN, 0});
    constexpr int kIdleWaitMs = 50;
    while (!stop_) {
        int waitMs = flushDue(SteadyClock::now());
        waitMs = waitMs < 0 ? kIdleWaitMs : std::min(waitMs, kIdleWaitMs);
        for (auto& p : fds)
            p.revents = 0;
        const int r = ::poll(fds.data(), fds.size(), waitMs);
        if (r <= 0) continue;
        for (size_t i = 0; i < order.size(); ++i)
            if (fds[i].revents & POLLIN) readLine(*order[i]);
    }
}

}  // namespace devsim
