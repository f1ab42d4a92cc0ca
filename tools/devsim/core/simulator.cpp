/*
 * Serves all lines from one thread built around poll. Each round ticks the handlers when a tick is
 * due, sends the queued answers whose time has come, sleeps until the next answer or tick, and
 * reads what arrived. Handlers never write to a descriptor: they call send, which only queues
 * under mu_, and flushDue does the output. The set of lines is fixed once the thread runs, because
 * run builds its poll list a single time.
 */
#include "tools/devsim/core/simulator.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace kavox::devsim {

using SteadyClock = std::chrono::steady_clock;

std::optional<sockaddr_in> ParseLoopback(const std::string& text) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (::inet_pton(AF_INET, text.substr(0, colon).c_str(), &a.sin_addr) != 1) return std::nullopt;
    if ((ntohl(a.sin_addr.s_addr) >> 24) != 127) return std::nullopt;
    int port = 0;
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + text.size();
    auto [p, ec] = std::from_chars(first, last, port);
    // from_chars stops at the first character that is not a digit, so "80x" leaves p short of last
    // and is refused. Port 0 is refused because bind would pick a port of its own.
    if (ec != std::errc() || p != last || first == last || port < 1 || port > 65535) return std::nullopt;
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

// One end point with its handler. Either pty or udpFd is set, and fd() relies on that.
struct Simulator::Line : LineOutput {
    Simulator* owner = nullptr;
    std::unique_ptr<PtyPair> pty;
    int udpFd = -1;
    std::optional<sockaddr_in> peer;  // UDP: sender of the last datagram
    std::unique_ptr<LineHandler> handler;
    std::vector<uint8_t> log;      // received bytes, guarded by owner->mu_
    std::vector<Pending> pending;  // answers waiting for their time, guarded by owner->mu_

    ~Line() override {
        if (udpFd >= 0) ::close(udpFd);
    }
    int fd() const { return pty ? pty->masterFd() : udpFd; }

    // Queues one answer; a negative delay counts as zero. It takes mu_, which is not recursive, so
    // no caller may hold the lock.
    void send(std::span<const uint8_t> bytes, int delayMs) override {
        std::lock_guard lock(owner->mu_);
        if (udpFd >= 0 && !peer) return;  // nobody has spoken to this UDP line yet
        size_t waiting = 0;
        for (const auto& p : pending)
            waiting += p.bytes.size();
        // An answer is dropped whole, never cut: with 65000 bytes waiting, 536 more still fit and
        // 537 do not.
        if (waiting + bytes.size() > kPendingMaxBytes) return;
        // The peer is copied now, so the answer goes to whoever had asked when it was queued, even
        // if another sender speaks before it is due.
        pending.push_back({SteadyClock::now() + std::chrono::milliseconds(std::max(delayMs, 0)), owner->seq_++,
                           std::vector<uint8_t>(bytes.begin(), bytes.end()), peer});
    }
};

Simulator::Simulator(std::string folder) : folder_(std::move(folder)) {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) throw std::runtime_error("devsim: eventfd failed");
}

Simulator::~Simulator() {
    // The thread uses the lines and the wake descriptor, so it must have ended before either goes.
    stop();
    lines_.clear();
    udpLines_.clear();
    ::close(wakeFd_);
}

void Simulator::addLineImpl(int port, std::unique_ptr<LineHandler> handler) {
    if (thread_.joinable()) throw std::runtime_error("devsim: lines are added before start");
    auto line = std::make_unique<Line>();
    line->owner = this;
    line->pty = std::make_unique<PtyPair>(folder_, port);
    line->handler = std::move(handler);
    // A second line on the same port replaces the first. The new pair has already taken over the
    // link, so the old pair's destructor finds a different target there and leaves it.
    lines_[port] = std::move(line);
}

void Simulator::addUdpLineImpl(const std::string& address, std::unique_ptr<LineHandler> handler) {
    if (thread_.joinable()) throw std::runtime_error("devsim: lines are added before start");
    const auto where = ParseLoopback(address);
    if (!where) throw std::runtime_error("devsim: not a loopback address with a port: " + address);
    auto line = std::make_unique<Line>();
    line->owner = this;
    line->udpFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (line->udpFd < 0) throw std::runtime_error(std::string("devsim: udp socket: ") + std::strerror(errno));
    // A throw here destroys the line, whose destructor closes the socket.
    if (::bind(line->udpFd, reinterpret_cast<const sockaddr*>(&*where), sizeof *where) != 0)
        throw std::runtime_error("devsim: bind " + address + ": " + std::strerror(errno));
    line->handler = std::move(handler);
    udpLines_[address] = std::move(line);
}

void Simulator::start() {
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] { run(); });
}

void Simulator::stop() {
    if (!thread_.joinable()) return;
    // Set before the wake-up write, so that the thread, once out of poll, sees it in the loop
    // condition.
    stop_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
}

// Returns a copy made under the lock, so it may be called while the thread runs. An unknown port
// gives the same empty result as a silent line.
std::vector<uint8_t> Simulator::received(int port) const {
    std::lock_guard lock(mu_);
    auto it = lines_.find(port);
    return it == lines_.end() ? std::vector<uint8_t>{} : it->second->log;
}

std::vector<uint8_t> Simulator::received(const std::string& udpAddress) const {
    std::lock_guard lock(mu_);
    auto it = udpLines_.find(udpAddress);
    return it == udpLines_.end() ? std::vector<uint8_t>{} : it->second->log;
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

namespace {

void keepLog(std::vector<uint8_t>& log, std::span<const uint8_t> got, size_t maxBytes) {
    log.insert(log.end(), got.begin(), got.end());
    // The oldest bytes go first: 65000 logged plus 1000 new make 66000, so the first 464 are
    // erased.
    if (log.size() > maxBytes) log.erase(log.begin(), log.end() - static_cast<std::ptrdiff_t>(maxBytes));
}

}  // namespace

// Reads until the non-blocking master has nothing left. The handler gets the bytes in chunks as
// they come, so a frame may be split over several calls or share one with others.
void Simulator::readLine(Line& line) {
    uint8_t buf[4096];
    for (;;) {
        const ssize_t n = ::read(line.fd(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        const std::span<const uint8_t> got(buf, static_cast<size_t>(n));
        {
            std::lock_guard lock(mu_);
            keepLog(line.log, got, kReceivedLogBytes);
        }
        // Called after the lock is released, because the handler may answer through send, which
        // locks mu_ itself.
        line.handler->onBytes(got, line);
    }
}

void Simulator::readDatagrams(Line& line) {
    uint8_t buf[2048];
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(line.udpFd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0 && errno == EINTR) continue;
        // Unlike on a pty, 0 is not the end here: an empty datagram is valid and reaches the
        // handler as an empty span.
        if (n < 0) return;
        const std::span<const uint8_t> got(buf, static_cast<size_t>(n));
        {
            std::lock_guard lock(mu_);
            keepLog(line.log, got, kReceivedLogBytes);
            // Stored before the handler runs, so that its answers go to this sender.
            line.peer = from;
        }
        line.handler->onBytes(got, line);
    }
}

int Simulator::flushDue(SteadyClock::time_point now) {
    std::lock_guard lock(mu_);
    int nextMs = -1;
    auto flush = [&](Line& line) {
        auto& q = line.pending;
        // Orders by due time, then by order of queueing. An answer queued second with a 20 ms
        // delay overtakes a first one with 50 ms, while equal times keep their order.
        std::stable_sort(q.begin(), q.end(), [](const Pending& a, const Pending& b) {
            return a.due != b.due ? a.due < b.due : a.seq < b.seq;
        });
        while (!q.empty() && q.front().due <= now) {
            auto& item = q.front();
            if (item.to) {  // one datagram; a refused one is lost as on the network
                ::sendto(line.udpFd, item.bytes.data(), item.bytes.size(), MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&*item.to), sizeof *item.to);
                q.erase(q.begin());
                continue;
            }
            const ssize_t n = ::write(line.fd(), item.bytes.data(), item.bytes.size());
            // EAGAIN and EINTR fall through with the bytes untouched, which leads to the retry
            // below.
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                q.erase(q.begin());  // the line is gone; nothing more can be sent
                continue;
            }
            // After a partial write the rest stays at the front: its time has passed and later
            // answers are due later, so no other answer gets in between its bytes.
            if (n > 0) item.bytes.erase(item.bytes.begin(), item.bytes.begin() + n);
            if (!item.bytes.empty()) {
                nextMs = nextMs < 0 ? 1 : std::min(nextMs, 1);  // the pty is full: retry soon
                break;
            }
            q.erase(q.begin());
        }
        if (!q.empty() && q.front().due > now) {
            // The cast rounds down, so one is added: 2.7 ms left gives 3. Without it poll would
            // wake early and spin with a zero wait through the last fraction.
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(q.front().due - now).count() + 1;
            nextMs = nextMs < 0 ? static_cast<int>(ms) : std::min(nextMs, static_cast<int>(ms));
        }
    };
    for (auto& [port, line] : lines_)
        flush(*line);
    for (auto& [name, line] : udpLines_)
        flush(*line);
    return nextMs;
}

void Simulator::run() {
    std::vector<pollfd> fds;
    std::vector<Line*> order;
    for (auto& [port, line] : lines_) {
        fds.push_back({line->fd(), POLLIN, 0});
        order.push_back(line.get());
    }
    for (auto& [name, line] : udpLines_) {
        fds.push_back({line->fd(), POLLIN, 0});
        order.push_back(line.get());
    }
    // The wake descriptor comes last and has no entry in order. For the others fds[i] and order[i]
    // are the same line, which the read loop depends on.
    fds.push_back({wakeFd_, POLLIN, 0});
    auto nextTick = SteadyClock::now();
    while (!stop_) {
        const auto now = SteadyClock::now();
        if (now >= nextTick) {
            for (Line* line : order)
                line->handler->onTick(now, *line);
            // Counted from now, not from the missed time, so a late round does not cause a burst
            // of ticks.
            nextTick = now + std::chrono::milliseconds(LineHandler::kTickMs);
        }
        // The clock is read again so that answers the ticks have just queued without delay go out
        // in this round.
        int waitMs = flushDue(SteadyClock::now());
        waitMs = waitMs < 0 ? LineHandler::kTickMs : std::min(waitMs, LineHandler::kTickMs);
        for (auto& p : fds)
            p.revents = 0;
        const int r = ::poll(fds.data(), fds.size(), waitMs);
        // A timeout or an interrupted poll leaves nothing to read; the next round does the ticks
        // and answers.
        if (r <= 0) continue;
        for (size_t i = 0; i < order.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            if (order[i]->pty)
                readLine(*order[i]);
            else
                readDatagrams(*order[i]);
        }
    }
}

}  // namespace kavox::devsim
