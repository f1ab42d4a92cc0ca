// The ping monitor: a pool of workers sends ICMP echo requests to the watched addresses, a
// monitor thread schedules the pings and turns the raw results into a verdict per address that
// changes only after several equal results in a row; each verdict change goes to the callback.
//
// A text that is not an IPv4 address (or the IPv4 form of an IPv6-mapped one) is never sent to:
// it counts as an unanswered ping.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kavox::view {

// One echo request and its reply.
class Prober {
public:
    virtual ~Prober() = default;
    // True when address (four bytes in network order) answered within timeoutMs.
    virtual bool ping(uint32_t address, unsigned timeoutMs) = 0;
};

// ICMP echo through a datagram socket (needs the group in net.ipv4.ping_group_range), else a raw
// socket (needs CAP_NET_RAW). The socket lives in the network namespace of the creating thread.
class IcmpProber : public Prober {
public:
    // nullptr when neither socket can be opened.
    static std::unique_ptr<IcmpProber> open();
    ~IcmpProber() override;
    bool ping(uint32_t address, unsigned timeoutMs) override;
    bool raw() const { return raw_; }

    static constexpr std::size_t kDataBytes = 32;  // "Data Buffer" and 21 zero bytes

private:
    IcmpProber(int fd, bool raw, uint16_t id) : fd_(fd), raw_(raw), id_(id) {}
    int fd_;
    bool raw_;
    uint16_t id_;
    uint16_t seq_ = 0;
};

// Address text to the echo's address (network order); 0 when it is not an IPv4 address.
uint32_t ip2uint(const std::string& text);

struct IpmonSettings {
    int maxWorkers = 3;
    unsigned pingTimeoutMs = 100;
    int64_t pingIntervalS = 3;
    int pingThreshold = 5;
};

// The settings as configured, each out of range one replaced by its default: workers 1..15,
// time-out 1..1000 ms, interval 1..30 s, threshold 1..10.
IpmonSettings ClampIpmonSettings(int64_t workers, int64_t timeoutMs, int64_t intervalS, int64_t threshold);

// A JSON array of address texts; error text on failure.
std::optional<std::vector<std::string>> DecodeAddressList(const std::string& json, std::string& error);

class Ipmon {
public:
    using Callback = std::function<void(const std::string& ip, bool online)>;
    using Logger = std::function<void(const std::string& line)>;
    using ProberFactory = std::function<std::unique_ptr<Prober>()>;  // called once per worker
    using NowS = std::function<int64_t()>;                           // whole seconds

    struct Device {
        std::string Ip;
        uint32_t uintIP = 0;
        int Ok = 0;
        int Fail = 0;
        bool lock = false;  // in flight
        int64_t LastCheck = 0;
        bool online = false;  // last raw result
        bool Online = false;  // reported verdict
        int Seq = 0;
    };

    Ipmon(Callback callback, Logger log, IpmonSettings settings, ProberFactory probers, NowS now,
          std::chrono::milliseconds idleSleep = std::chrono::milliseconds(200));
    // Real ICMP and the system's clock.
    Ipmon(Callback callback, Logger log, IpmonSettings settings);
    ~Ipmon();  // stop()
    Ipmon(const Ipmon&) = delete;
    Ipmon& operator=(const Ipmon&) = delete;

    // Starts watching (monitor and worker threads); a second call is logged and ignored.
    void Run(const std::vector<std::string>& addresses);
    void Pause();
    void Resume();
    // [{"ip":..,"ok":..,"fail":..,"lastCheck":..,"online":..,"seq":..},...]; "null" before Run.
    std::string JSON() const;
    // Ends the monitor and the workers (a worker in a ping ends after its time-out).
    void stop();

    const IpmonSettings& settings() const { return settings_; }

private:
    void monitor();
    void worker(std::unique_ptr<Prober> prober);
    // Under mutex_: applies one raw result; true when the verdict is to be reported.
    bool process(Device& d);

    Callback callback_;
    Logger log_;
    IpmonSettings settings_;
    ProberFactory probers_;
    NowS now_;
    std::chrono::milliseconds idleSleep_;

    mutable std::mutex mutex_;  // the device list, the queues, stop_
    std::condition_variable wake_;
    std::vector<Device> devList_;
    std::deque<std::size_t> jobs_;     // device indexes handed out, not yet taken
    std::deque<std::size_t> results_;  // device indexes with a fresh raw result
    bool paused_ = false;
    bool ending_ = false;
    std::thread monitor_;
    std::vector<std::thread> workers_;
};

}  // namespace kavox::view
