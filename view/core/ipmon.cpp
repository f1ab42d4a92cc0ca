/*
 * Watches a list of addresses with ICMP echo requests and reports when one goes online or offline.
 * The monitor thread puts the index of a due device into jobs_; a worker takes it, pings without
 * the lock, stores the raw result and returns the index through results_. The monitor then applies
 * process() and calls the callback. One mutex guards the devices and both queues, and one
 * condition variable wakes both sides. Run() fills the device list before any thread starts, and
 * its size stays fixed from then on, so indexes and references stay valid while the lock is
 * released.
 */
#include "view/core/ipmon.h"

#include "common/prompt.h"
#include "view/core/strictjson.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kavox::view {
namespace {

// The Internet checksum: adds big-endian 16-bit words, an odd last byte counting as the high half,
// folds the carries back in and inverts. Words 0xFFFF and 0x0002 add up to 0x10001, fold to 0x0002
// and give 0xFFFD.
uint16_t checksum(const unsigned char* p, std::size_t n) {
    uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < n; i += 2)
        sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
    if (n % 2) sum += static_cast<uint32_t>(p[n - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// Gives raw sockets in this process successive ids, by which each tells its own replies from
// others'. Starting from the process id makes equal ids in two processes less likely.
std::atomic<uint16_t> nextId{static_cast<uint16_t>(::getpid() * 31)};

int64_t systemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

uint32_t ip2uint(const std::string& text) {
    in_addr a{};
    if (::inet_pton(AF_INET, text.c_str(), &a) == 1) return a.s_addr;
    in6_addr a6{};
    if (::inet_pton(AF_INET6, text.c_str(), &a6) == 1 && IN6_IS_ADDR_V4MAPPED(&a6)) {
        uint32_t v;
        std::memcpy(&v, &a6.s6_addr[12], 4);
        return v;
    }
    return 0;
}

std::unique_ptr<IcmpProber> IcmpProber::open() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    // The id is 0 because the kernel writes its own into the requests of a datagram socket.
    if (fd >= 0) return std::unique_ptr<IcmpProber>(new IcmpProber(fd, false, 0));
    fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) return std::unique_ptr<IcmpProber>(new IcmpProber(fd, true, nextId.fetch_add(1)));
    return nullptr;
}

IcmpProber::~IcmpProber() {
    ::close(fd_);
}

bool IcmpProber::ping(uint32_t address, unsigned timeoutMs) {
    unsigned char packet[8 + kDataBytes] = {};
    const uint16_t seq = ++seq_;
    packet[0] = ICMP_ECHO;
    packet[4] = static_cast<unsigned char>(id_ >> 8);
    packet[5] = static_cast<unsigned char>(id_);
    packet[6] = static_cast<unsigned char>(seq >> 8);
    packet[7] = static_cast<unsigned char>(seq);
    std::memcpy(packet + 8, "Data Buffer", 11);
    // Must be computed while bytes 2 and 3 are still zero, and after all other bytes are set.
    const uint16_t sum = checksum(packet, sizeof packet);
    packet[2] = static_cast<unsigned char>(sum >> 8);
    packet[3] = static_cast<unsigned char>(sum);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    if (::sendto(fd_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) return false;

    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        // The remaining time is worked out anew on each pass, so unrelated packets cannot prolong
        // the wait beyond timeoutMs.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        unsigned char reply[60 + 8 + kDataBytes];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        // MSG_DONTWAIT keeps the receive from blocking past the deadline if poll() reported a
        // packet that is no longer there.
        const ssize_t n = ::recvfrom(fd_, reply, sizeof reply, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0) continue;
        std::size_t at = 0;
        if (raw_) {
            if (n < 20) continue;
            // A raw socket delivers the IP header too; its length is counted in 4-byte units, so a
            // first byte of 0x45 gives 20.
            at = static_cast<std::size_t>(reply[0] & 0x0F) * 4;
        }
        if (static_cast<std::size_t>(n) < at + 8 || from.sin_addr.s_addr != address) continue;
        const unsigned char* icmp = reply + at;
        // The sequence number also rules out a late reply to an earlier ping of the same address.
        const uint16_t gotSeq = static_cast<uint16_t>(icmp[6] << 8 | icmp[7]);
        // A raw socket also sees the requests it sent (on loopback) and every other echo reply.
        if (icmp[0] != ICMP_ECHOREPLY || gotSeq != seq) continue;
        // The kernel gives a datagram socket only its own replies, with its own id.
        if (raw_ && static_cast<uint16_t>(icmp[4] << 8 | icmp[5]) != id_) continue;
        return true;
    }
}

// Takes 64-bit values so that the range is tested before narrowing. An excess is not cut to the
// nearest limit: 16 workers become 3, not 15.
IpmonSettings ClampIpmonSettings(int64_t workers, int64_t timeoutMs, int64_t intervalS, int64_t threshold) {
    const IpmonSettings defaults;
    IpmonSettings s;
    s.maxWorkers = workers >= 1 && workers <= 15 ? static_cast<int>(workers) : defaults.maxWorkers;
    s.pingTimeoutMs = timeoutMs >= 1 && timeoutMs <= 1000 ? static_cast<unsigned>(timeoutMs) : defaults.pingTimeoutMs;
    s.pingIntervalS = intervalS >= 1 && intervalS <= 30 ? intervalS : defaults.pingIntervalS;
    s.pingThreshold = threshold >= 1 && threshold <= 10 ? static_cast<int>(threshold) : defaults.pingThreshold;
    return s;
}

std::optional<std::vector<std::string>> DecodeAddressList(const std::string& text, std::string& error) {
    const auto v = json::Parse(text, &error);
    if (!v) return std::nullopt;
    if (v->kind != json::Value::Kind::Array) {
        error = std::string("a list was expected, not ") + json::KindName(v->kind);
        return std::nullopt;
    }
    std::vector<std::string> out;
    for (const json::Value& item : v->items) {
        std::string ip;
        if (!json::ToText(item, ip)) {
            error = std::string("an address text was expected, not ") + json::KindName(item.kind);
            return std::nullopt;
        }
        out.push_back(std::move(ip));
    }
    return out;
}

Ipmon::Ipmon(Callback callback, Logger log, IpmonSettings settings, ProberFactory probers, NowS now,
             std::chrono::milliseconds idleSleep)
    : callback_(std::move(callback)),
      log_(std::move(log)),
      settings_(settings),
      probers_(std::move(probers)),
      now_(std::move(now)),
      idleSleep_(idleSleep) {}

Ipmon::Ipmon(Callback callback, Logger log, IpmonSettings settings)
    : Ipmon(
          std::move(callback), std::move(log), settings, [] { return std::unique_ptr<Prober>(IcmpProber::open()); },
          systemSeconds) {}

Ipmon::~Ipmon() {
    stop();
}

void Ipmon::Run(const std::vector<std::string>& addresses) {
    std::lock_guard lock(mutex_);
    // The device list is never cleared, so this also refuses a new list after stop(). log_ is
    // called with the mutex held here and must not call back into this object.
    if (!devList_.empty() || monitor_.joinable()) {
        log_("IPMon alredy running, can't run second instance");
        return;
    }
    const std::string workers = std::to_string(settings_.maxWorkers);
    const std::string count = std::to_string(addresses.size());
    if (paused_)
        log_("IPMon: " + workers + " worker(s) ready to watch for " + count + " IPs");
    else
        log_("IPMon started with " + workers + " worker(s), watching for " + count + " IPs");
    for (const std::string& ip : addresses)
        devList_.push_back(Device{ip});
    if (devList_.empty()) return;  // nothing to watch; a later list may still come
    // The factory runs on the new worker's own thread, so each worker has its own prober and
    // ping() needs no locking.
    for (int i = 0; i < settings_.maxWorkers; ++i)
        workers_.emplace_back([this] { worker(probers_()); });
    monitor_ = std::thread([this] { monitor(); });
}

void Ipmon::Pause() {
    std::lock_guard lock(mutex_);
    paused_ = true;
}

void Ipmon::Resume() {
    std::lock_guard lock(mutex_);
    if (paused_)
        for (Device& d : devList_) {
            // A ping still in flight keeps its mark: its result comes back to this record.
            const bool inFlight = d.lock;
            // Clearing the counters makes the next result count as the first, which is always
            // reported, and a LastCheck of 0 makes the device due at once.
            d = Device{d.Ip};
            d.lock = inFlight;
        }
    paused_ = false;
}

std::string Ipmon::JSON() const {
    std::lock_guard lock(mutex_);
    if (devList_.empty()) return "null";
    std::string out = "[";
    for (const Device& d : devList_) {
        if (out.size() > 1) out += ',';
        out += "{\"ip\":" + JsonString(d.Ip) + ",\"ok\":" + std::to_string(d.Ok) +
               ",\"fail\":" + std::to_string(d.Fail) + ",\"lastCheck\":" + std::to_string(d.LastCheck) +
               ",\"online\":" + (d.Online ? "true" : "false") + ",\"seq\":" + std::to_string(d.Seq) + "}";
    }
    return out + "]";
}

void Ipmon::stop() {
    {
        // Set under the mutex, so that a thread between testing its condition and going to sleep
        // cannot miss the wake-up. The joins come after the release because the threads need the
        // mutex to finish. The callback must not call stop(): it runs on the monitor thread, which
        // would then join itself.
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    if (monitor_.joinable()) monitor_.join();
    for (std::thread& t : workers_)
        t.join();
    workers_.clear();
}

bool Ipmon::process(Device& d) {
    bool report = false;
    // The worker sets Seq to 0 when the raw result flips, and it is tested here before being
    // incremented. With a threshold of 5, the five results from the flip on see 0 to 4, and the
    // sixth equal one sees 5 and changes the verdict. The first result of a device is reported
    // whatever it is.
    if (d.Ok + d.Fail == 0 || (d.Seq == settings_.pingThreshold && d.online != d.Online)) {
        d.Online = d.online;
        report = true;
    }
    ++d.Seq;
    (d.online ? d.Ok : d.Fail) += 1;
    d.lock = false;
    return report;
}

void Ipmon::monitor() {
    std::vector<std::pair<std::string, bool>> reports;
    auto drain = [&](std::unique_lock<std::mutex>&) {
        while (!results_.empty()) {
            Device& d = devList_[results_.front()];
            results_.pop_front();
            if (process(d)) reports.emplace_back(d.Ip, d.Online);
        }
    };
    auto tell = [&](std::unique_lock<std::mutex>& lock) {
        if (reports.empty()) return;
        // The callback runs unlocked, so it may call Pause(), Resume() or JSON(). The reports are
        // copies used by this thread alone.
        lock.unlock();
        for (const auto& [ip, online] : reports)
            callback_(ip, online);
        reports.clear();
        lock.lock();
    };
    std::unique_lock lock(mutex_);
    while (!ending_) {
        int handed = 0;
        for (std::size_t i = 0; i < devList_.size() && !ending_; ++i) {
            drain(lock);
            tell(lock);
            Device& d = devList_[i];
            const int64_t now = now_();
            // The comparison is strict on whole seconds: with an interval of 3, a device pinged at
            // second 100 is due again at 104.
            if (paused_ || d.lock || now - d.LastCheck <= settings_.pingIntervalS) continue;
            d.lock = true;
            d.LastCheck = now;
            // The monitor adds no further job until this one is taken, so the queue holds at most
            // one index and busy workers slow the schedule down.
            jobs_.push_back(i);
            wake_.notify_all();
            // Waits until a worker takes it, processing the results that come meanwhile.
            while (!jobs_.empty() && !ending_) {
                wake_.wait(lock);
                drain(lock);
                tell(lock);
            }
            ++handed;
        }
        // Sleeps only after a round that handed out nothing. Resume() sends no wake-up, so it may
        // take up to idleSleep_ to be noticed.
        if (handed == 0) wake_.wait_for(lock, idleSleep_, [this] { return ending_ || !results_.empty(); });
    }
}

void Ipmon::worker(std::unique_ptr<Prober> prober) {
    if (!prober) {
        // Called without the mutex, possibly by several workers at once, so the logger must cope
        // with concurrent calls.
        log_("ICMP handle creation failed");
        return;
    }
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
        if (ending_) return;
        const std::size_t index = jobs_.front();
        jobs_.pop_front();
        wake_.notify_all();  // the monitor waits for the taking
        Device& d = devList_[index];
        if (d.uintIP == 0) d.uintIP = ip2uint(d.Ip);
        // Copied because Resume() may reset the record while the ping runs unlocked.
        const uint32_t address = d.uintIP;
        lock.unlock();
        // Not an address: never sent, an unanswered ping.
        const bool online = address != 0 && prober->ping(address, settings_.pingTimeoutMs);
        lock.lock();
        // Compares with the previous raw result, so it must come before the new one is stored.
        if (online != d.online) d.Seq = 0;
        d.online = online;
        results_.push_back(index);
        wake_.notify_all();
    }
}

}  // namespace kavox::view
