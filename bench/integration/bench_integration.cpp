// bench_integration: the integration server of the real wardcore under many clients, every figure
// measured side by side in one run and printed with its ratio against its goal.
//
//   build/bin/bench_integration [seconds per closed-loop round, default 3] [client threads, default 16]
//   build/bin/bench_integration --write-home DIR PORT
//       only writes the program folder the bench runs wardcore on into DIR (to profile wardcore
//       on it, for example under valgrind --tool=callgrind)
//
// wardcore (next to this program, or in $KAVOX_BIN_DIR) is started offscreen on a program folder of
// its own holding the largest complex with the integration server on (KeepAliveInterval=10), as a
// user configures it; no port of the complex exists, so no line is polled. The clients are plain
// non-blocking sockets, spread over several threads with an epoll loop each, so the client is never
// the limit. On the loopback a send delivers into the receiving socket within the sender's own
// system call, waking the client thread that waits on it: that wake-up is counted as wardcore's
// time. A client thread watching hundreds of ready sockets keeps its epoll set busy so long that
// wardcore's sends wait for it (with 4 threads, 250 sockets each, a quarter of wardcore's time at
// 1000 clients went there, against a seventh at 100), so the threads are many enough that each
// watches about 60 sockets at 1000 clients. Every closed-loop round reads the CPU time of
// wardcore's main thread (the event loop that serves the sockets) from /proc, and a round in which
// it was not saturated is reported as not measured instead of giving a ratio.
// 1. Connect burst: 1000 clients connect at once; the kernel's ListenOverflows counter
//    (/proc/net/netstat) before and after (goal: unchanged), and the time until all are answered
//    (goal: under 1 s).
// 2. Closed loop: each client sends command 2 and sends again as soon as the reply is complete;
//    replies per second with 100 and with 1000 clients, alternating rounds, medians (goal: 1000
//    clients at least 0.9 of 100 clients), and the p99 reply time.
// 3. InitialStatus of the largest complex: the time to build the wire bytes against formatting the
//    same lines with one snprintf each into a preallocated buffer (goal: at most 2 times); then
//    ten clients ask wardcore for it at once while another client sends command 2 every 10 ms: the
//    longest time that client waits for an answer while the ten are sent (goal: at most 100 ms).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/benchsupport.h"
#include "common/clock.h"
#include "common/datetime.h"
#include "common/inifile.h"
#include "common/operators/operatorlist.h"
#include "server/config/loadconfig.h"
#include "server/status/initialstatus.h"

using namespace kavox;
using Steady = std::chrono::steady_clock;
using kavox::bench::msSince;

namespace {

constexpr int kClients = 1000;
constexpr int kFewClients = 100;
constexpr int kStatusClients = 10;
constexpr double kSaturated = 0.9;  // share of one core from which the server counts as the limit
constexpr std::string_view kEnd = "</KavoPlusPacket>\r\n";
const std::string kVersionRequest =
    "<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"2\"/></Commands></KavoPlusPacket>\r\n";
const std::string kStatusRequest =
    "<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"0\"/></Commands></KavoPlusPacket>\r\n";

struct Complex {
    kavox::config::CoreSettings settings;
    kavox::tables::DeviceTables tables;
    kavox::config::ObjectTreeModel tree;
    kavox::config::LomarTreeModel lomarTree;
    operators::TSysOperatorList operators;
    std::vector<std::string> udp;
    journal::JournalTexts texts;
    kavox::status::StatusSources sources() const { return {&tree, &tables, &texts}; }
};

long listenOverflows() {
    std::ifstream f("/proc/net/netstat");
    std::string names, values;
    while (std::getline(f, names) && std::getline(f, values)) {
        if (names.rfind("TcpExt:", 0) != 0) continue;
        std::istringstream n(names), v(values);
        std::string name, value;
        while (n >> name && v >> value)
            if (name == "ListenOverflows") return std::strtol(value.c_str(), nullptr, 10);
    }
    return -1;
}

std::string loadAverage() {
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

// ---- wardcore ---------------------------------------------------------------------------------

// The program folder: the largest complex, started without questions (no operator log-in, no box
// for a missing port), the integration server on port. No device of it exists here; so that the
// start does not record a loss of link for each of the 25,856 line sensors (which takes the
// server many minutes, the journal view reading all rows again for every event), the sensors
// stay in the object tree, with their names and places, as plain tree nodes (type 0). Returns the
// path of its kavox.ini.
std::string writeHome(const std::string& home, int port) {
    std::filesystem::create_directories(home);
    const std::string path = home + "/kavox.ini";
    bench::writeLargestComplex(path);
    IniFile ini;
    ini.load(path);
    for (const std::string& section : ini.sections())
        if (section.rfind("Obj_", 0) == 0 && ini.readInteger(section, "Type", -1) == 1) ini.writeInteger(section, "Type", 0);
    ini.writeInteger("PARAMS", "AutoStart", 1);
    ini.writeInteger("OPERATORS", "Use", 0);
    ini.writeInteger("INTEGRATION", "Use", 1);
    ini.writeInteger("INTEGRATION", "Port", port);
    ini.writeInteger("INTEGRATION", "KeepAliveInterval", 10);
    ini.save(path);
    return path;
}

class Wardcore {
public:
    // Writes the program folder below root and starts wardcore on it; its output goes to
    // root/program.out.
    Wardcore(const std::string& root, const std::string& program) : root_(root) {
        const std::string home = root + "/home/";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("KAVOX_HOME", home.c_str(), 1);
            ::setenv("KAVOX_RUNTIME_DIR", (root + "/run").c_str(), 1);
            ::setenv("KAVOX_PROMPT_LOG", (root + "/prompts.jsonl").c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            const int out = ::open((root + "/program.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            std::_Exit(127);
        }
    }
    ~Wardcore() { stop(); }

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

    // CPU time of the main thread (the event loop) in clock ticks.
    long mainThreadTicks() const {
        std::ifstream f("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        const auto close = stat.rfind(')');
        if (close == std::string::npos) return -1;
        std::istringstream rest(stat.substr(close + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {  // fields 14 and 15: utime, stime
            if (i == 14) utime = std::strtol(field.c_str(), nullptr, 10);
            if (i == 15) stime = std::strtol(field.c_str(), nullptr, 10);
        }
        return utime + stime;
    }

    // A confirmed stop (SIGTERM), then SIGKILL when it has not ended within 30 s.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        const auto until = Steady::now() + std::chrono::seconds(30);
        while (Steady::now() < until && ::waitpid(pid_, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

    std::string output() const {
        std::ifstream f(root_ + "/program.out");
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }

private:
    std::string root_;
    pid_t pid_ = -1;
};

// The server answers command 2 within 5 s (it listens before its start-up is over).
bool answers(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    char reply[256];
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    ::send(fd, kVersionRequest.data(), kVersionRequest.size(), MSG_NOSIGNAL) > 0 &&
                    ::recv(fd, reply, sizeof reply, 0) > 0;
    ::close(fd);
    return ok;
}

int freePort() {
    for (int port = 5000 + (::getpid() * 7) % 4000, n = 0; n < 4000; ++n, port = 5000 + (port - 5000 + 1) % 4999) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (ok) return port;
    }
    return 0;
}

// ---- the clients ------------------------------------------------------------------------------

struct Client {
    int fd = -1;
    bool connected = false;
    bool closed = false;   // the server closed it
    bool waiting = false;  // a request is out and its reply not complete
    Steady::time_point sent;
    std::string carry;     // last bytes of the previous read, for an end marker split across reads
    std::string out;       // bytes not yet written
    std::size_t received = 0;
    bool watchingOut = true;  // registered for writability
};

// Clients on one epoll loop, driven by one thread.
class Clients {
public:
    explicit Clients(uint16_t port) : ep_(::epoll_create1(EPOLL_CLOEXEC)) {
        addr_.sin_family = AF_INET;
        addr_.sin_port = htons(port);
        addr_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~Clients() {
        for (auto& c : all_) ::close(c.fd);
        ::close(ep_);
    }

    // Starts n connects at once, without waiting for any.
    void connectBurst(int n) {
        all_.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            Client& c = all_[static_cast<std::size_t>(i)];
            c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(c.fd, reinterpret_cast<sockaddr*>(&addr_), sizeof addr_);
            epoll_event ev{};
            ev.events = EPOLLIN | EPOLLOUT;
            ev.data.u32 = static_cast<uint32_t>(i);
            ::epoll_ctl(ep_, EPOLL_CTL_ADD, c.fd, &ev);
        }
    }

    int size() const { return static_cast<int>(all_.size()); }
    Client& at(int i) { return all_[static_cast<std::size_t>(i)]; }
    int closedCount() const {
        return static_cast<int>(std::count_if(all_.begin(), all_.end(), [](const Client& c) { return c.closed; }));
    }

    void request(int i, const std::string& bytes) {
        Client& c = at(i);
        if (c.closed) return;
        c.waiting = true;
        c.sent = Steady::now();
        c.out += bytes;
        flush(c);
    }

    // Runs the loop until done() or the time-out; onReply(i, latencyMs) for every complete reply.
    bool run(const std::function<bool()>& done, const std::function<void(int, double)>& onReply, double timeoutMs,
             const std::function<void()>& idle = {}) {
        const auto t0 = Steady::now();
        epoll_event evs[256];
        std::vector<char> buf(1 << 16);
        while (!done()) {
            if (msSince(t0) > timeoutMs) return false;
            const int n = ::epoll_wait(ep_, evs, 256, 1);
            if (idle) idle();
            for (int k = 0; k < n; ++k) {
                const int i = static_cast<int>(evs[k].data.u32);
                Client& c = at(i);
                if (evs[k].events & EPOLLOUT) {
                    c.connected = true;
                    flush(c);
                }
                if (!(evs[k].events & (EPOLLIN | EPOLLHUP | EPOLLERR))) continue;
                // One read per client and turn (level-triggered), so a client receiving megabytes
                // never keeps the loop from the others.
                const ssize_t r = ::recv(c.fd, buf.data(), buf.size(), MSG_DONTWAIT);
                if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                    c.closed = true;
                    c.waiting = false;
                    ::epoll_ctl(ep_, EPOLL_CTL_DEL, c.fd, nullptr);
                    continue;
                }
                if (r < 0) continue;
                c.received += static_cast<std::size_t>(r);
                int replies = countEnds(c, std::string_view(buf.data(), static_cast<std::size_t>(r)));
                for (; replies > 0; --replies) {
                    c.waiting = false;
                    onReply(i, msSince(c.sent));
                }
            }
        }
        return true;
    }

private:
    // Complete replies in a read: end markers in the carried tail of the last read and this one.
    static int countEnds(Client& c, std::string_view data) {
        std::string window = c.carry;
        window.append(data);
        int n = 0;
        for (std::size_t p = window.find(kEnd); p != std::string::npos; p = window.find(kEnd, p + kEnd.size())) ++n;
        // A marker always ends a reply here, so the carry never holds a counted marker.
        const std::size_t keep = std::min(window.size(), kEnd.size() - 1);
        c.carry = window.substr(window.size() - keep);
        return n;
    }

    // Writes what the client has to send; it is watched for writability only while some waits.
    void flush(Client& c) {
        while (!c.out.empty()) {
            const ssize_t w = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
            if (w <= 0) break;
            c.out.erase(0, static_cast<std::size_t>(w));
        }
        const bool watchOut = !c.connected || !c.out.empty();
        if (watchOut == c.watchingOut) return;
        c.watchingOut = watchOut;
        epoll_event ev{};
        ev.events = EPOLLIN | (watchOut ? EPOLLOUT : 0u);
        ev.data.u32 = static_cast<uint32_t>(&c - all_.data());
        ::epoll_ctl(ep_, EPOLL_CTL_MOD, c.fd, &ev);
    }

    int ep_;
    sockaddr_in addr_{};
    std::vector<Client> all_;
};

// The 1000 clients split over the client threads; client k is group k % threads, index k / threads.
class ClientThreads {
public:
    ClientThreads(uint16_t port, int threads) {
        for (int t = 0; t < threads; ++t) groups_.push_back(std::make_unique<Clients>(port));
    }
    int threads() const { return static_cast<int>(groups_.size()); }
    Clients& group(int t) { return *groups_[static_cast<std::size_t>(t)]; }
    // Clients of group t among the first n.
    int share(int t, int n) const { return n / threads() + (t < n % threads() ? 1 : 0); }
    // Runs work(t) on every group at once, each on a thread of its own.
    void onEach(const std::function<void(int)>& work) {
        std::vector<std::thread> running;
        for (int t = 0; t < threads(); ++t) running.emplace_back(work, t);
        for (auto& th : running) th.join();
    }
    int closedCount() const {
        int n = 0;
        for (const auto& g : groups_) n += g->closedCount();
        return n;
    }

private:
    std::vector<std::unique_ptr<Clients>> groups_;
};

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

// ---- 3a: building the reply -------------------------------------------------------------------

// The same lines as the reply, one snprintf each, into a buffer allocated beforehand.
std::size_t snprintfBaseline(const Complex& c, std::vector<char>& buf) {
    char* p = buf.data();
    char* const end = buf.data() + buf.size();
    auto line = [&](int n) { p += std::min<std::ptrdiff_t>(n, end - p - 1); };
    const std::string datetime = FormatDateTime(GetClock().now());
    line(std::snprintf(p, static_cast<std::size_t>(end - p), "<KavoPlusPacket type=\"InitialStatus\">\r\n<devices>\r\n"));
    const auto& nodes = c.tree.nodes;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& o = nodes[i].obj;
        const auto s = kavox::status::ObjectStateOf(o, c.tables);
        const auto name = kavox::status::StateName(s.code, o.Type, s.barrierInput, c.texts);
        line(std::snprintf(p, static_cast<std::size_t>(end - p),
                           "<device id=\"%zu\" level=\"%d\" type=\"%d\" num1=\"%d\" num2=\"%d\" num3=\"%d\" name=\"%s\" "
                           "lat=\"%10.8f\" lon=\"%10.8f\" description=\"%s\" dk=\"%d\" option=\"%d\">\r\n",
                           i, o.Level, o.Type, o.Num1, o.Num2, o.Num3, o.Name.c_str(), o.Lat, o.Lon,
                           o.Description.c_str(), o.DK ? 1 : 0, o.ConnectBlock ? 2 : o.Tordal ? 1 : 0));
        line(std::snprintf(p, static_cast<std::size_t>(end - p), "<states>\r\n"));
        line(std::snprintf(p, static_cast<std::size_t>(end - p), "<state id=\"%d\" datetime=\"%s\" name=\"%s\"/>\r\n",
                           s.code, datetime.c_str(), std::string(name).c_str()));
        line(std::snprintf(p, static_cast<std::size_t>(end - p), "</states>\r\n"));
        line(std::snprintf(p, static_cast<std::size_t>(end - p), "</device>\r\n"));
    }
    line(std::snprintf(p, static_cast<std::size_t>(end - p), "</devices>\r\n</KavoPlusPacket>\r\n"));
    return static_cast<std::size_t>(p - buf.data());
}

std::size_t statusReplySize(const Complex& c) { return kavox::status::BuildInitialStatus(c.sources()).size(); }

void buildBench(const Complex& c) {
    std::vector<char> buf(64u << 20);
    std::vector<double> ours, base;
    std::size_t oursBytes = 0, baseBytes = 0;
    for (int run = 0; run < 5; ++run) {
        auto t0 = Steady::now();
        oursBytes = statusReplySize(c);
        ours.push_back(msSince(t0));
        t0 = Steady::now();
        baseBytes = snprintfBaseline(c, buf);
        base.push_back(msSince(t0));
    }
    std::vector<double> taking;
    for (int run = 0; run < 5; ++run) {
        const auto t0 = Steady::now();
        const auto pieces = kavox::status::InitialStatusPieces(c.sources());
        taking.push_back(msSince(t0));
    }
    std::printf("InitialStatus build: taking the states and times at the request (the part that holds the loop): %.1f ms\n",
                median(taking));
    const double o = median(ours), b = median(base);
    std::printf("InitialStatus build: %zu objects, %.1f MB on the wire: %.1f ms; snprintf baseline (%.1f MB): %.1f ms\n",
                c.tree.nodes.size(), oursBytes / 1e6, o, baseBytes / 1e6, b);
    std::printf("InitialStatus build: ratio build / baseline = %.2f (goal <= 2: %s)\n", o / b, o / b <= 2 ? "met" : "NOT met");
}

// ---- 1: connect burst -------------------------------------------------------------------------

bool connectBench(ClientThreads& cl) {
    const long before = listenOverflows();
    const auto t0 = Steady::now();
    std::atomic<int> answered{0};
    std::atomic<bool> allOk{true};
    // Every thread starts its share of the connects at once; each client asks once as soon as it
    // is connected; the burst is over when all are answered.
    cl.onEach([&](int t) {
        Clients& g = cl.group(t);
        const int n = cl.share(t, kClients);
        g.connectBurst(n);
        int mine = 0;
        std::vector<bool> asked(static_cast<std::size_t>(n), false);
        const bool ok = g.run([&] { return mine == n; },
                              [&](int, double) {
                                  ++mine;
                                  ++answered;
                              },
                              60000, [&] {
                                  for (int i = 0; i < n; ++i)
                                      if (!asked[static_cast<std::size_t>(i)] && g.at(i).connected) {
                                          asked[static_cast<std::size_t>(i)] = true;
                                          g.request(i, kVersionRequest);
                                      }
                              });
        if (!ok) allOk = false;
    });
    const double ms = msSince(t0);
    const long after = listenOverflows();
    std::printf("connect burst: %d clients connected and answered in %.0f ms (goal < 1000 ms: %s)%s\n", answered.load(), ms,
                ms < 1000 ? "met" : "NOT met", allOk ? "" : " (TIMED OUT)");
    std::printf("connect burst: ListenOverflows %ld -> %ld, change %ld (goal 0: %s)\n", before, after, after - before,
                after == before ? "met" : "NOT met");
    return allOk;
}

// ---- 2: closed loop ---------------------------------------------------------------------------

struct Round {
    double perSecond = 0;
    double p99Ms = 0;
    double serverCpu = 0;  // share of one core used by wardcore's main thread in the measured time
    // CPU time of wardcore's main thread per reply, µs (less sensitive to a busy machine than the rate)
    double cpuPerReplyUs() const { return perSecond > 0 ? serverCpu / perSecond * 1e6 : 0; }
    bool measured() const { return serverCpu >= kSaturated; }
    double fromS = 0, untilS = 0;  // the measured time on the monotonic clock, s (for perf report --time)
};

Round closedLoop(ClientThreads& cl, const Wardcore& server, int n, double seconds) {
    const auto from = Steady::now() + std::chrono::milliseconds(300);  // warm-up before
    const auto until = from + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    std::vector<std::vector<double>> lat(static_cast<std::size_t>(cl.threads()));
    std::atomic<long> replies{0};
    long ticks0 = 0, ticks1 = 0;
    std::thread sampler([&] {
        std::this_thread::sleep_until(from);
        ticks0 = server.mainThreadTicks();
        std::this_thread::sleep_until(until);
        ticks1 = server.mainThreadTicks();
    });
    cl.onEach([&](int t) {
        Clients& g = cl.group(t);
        const int mine = cl.share(t, n);
        auto& myLat = lat[static_cast<std::size_t>(t)];
        myLat.reserve(400000);
        long counted = 0;
        bool sending = true;
        auto onReply = [&](int i, double ms) {
            const auto now = Steady::now();
            if (now >= from && now < until) {
                ++counted;
                myLat.push_back(ms);
            }
            if (sending) g.request(i, kVersionRequest);
        };
        for (int i = 0; i < mine; ++i) g.request(i, kVersionRequest);
        g.run([&] { return Steady::now() >= until; }, onReply, 1e9);
        // Drain: let the outstanding replies come back without sending again.
        sending = false;
        g.run(
            [&] {
                for (int i = 0; i < mine; ++i)
                    if (g.at(i).waiting) return false;
                return true;
            },
            onReply, 10000);
        replies += counted;
    });
    sampler.join();
    std::vector<double> all;
    for (auto& v : lat) all.insert(all.end(), v.begin(), v.end());
    Round r;
    r.perSecond = static_cast<double>(replies) / seconds;
    r.p99Ms = percentile(std::move(all), 0.99);
    r.serverCpu = static_cast<double>(ticks1 - ticks0) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / seconds;
    r.fromS = std::chrono::duration<double>(from.time_since_epoch()).count();
    r.untilS = std::chrono::duration<double>(until.time_since_epoch()).count();
    return r;
}

void throughputBench(ClientThreads& cl, const Wardcore& server, double seconds) {
    std::vector<double> few, many, p99Few, p99Many, allFew, allMany, usFew, usMany;
    int unmeasured = 0;
    for (int r = 0; r < 3; ++r) {
        const Round a = closedLoop(cl, server, kFewClients, seconds);
        const Round b = closedLoop(cl, server, kClients, seconds);
        std::printf(
            "closed loop round %d: %d clients %.0f replies/s (p99 %.1f ms, wardcore %.0f %% CPU%s, %.1f us CPU per "
            "reply), %d clients %.0f replies/s (p99 %.1f ms, wardcore %.0f %% CPU%s, %.1f us CPU per reply)\n",
            r + 1, kFewClients, a.perSecond, a.p99Ms, a.serverCpu * 100, a.measured() ? "" : ", not saturated",
            a.cpuPerReplyUs(), kClients, b.perSecond, b.p99Ms, b.serverCpu * 100, b.measured() ? "" : ", not saturated",
            b.cpuPerReplyUs());
        std::printf("closed loop round %d measured on the monotonic clock: %d clients %.3f,%.3f s, %d clients %.3f,%.3f s\n",
                    r + 1, kFewClients, a.fromS, a.untilS, kClients, b.fromS, b.untilS);
        allFew.push_back(a.perSecond);
        allMany.push_back(b.perSecond);
        usFew.push_back(a.cpuPerReplyUs());
        usMany.push_back(b.cpuPerReplyUs());
        if (!a.measured() || !b.measured()) {
            ++unmeasured;
            continue;  // the client or the machine, not the server, set this round's rate
        }
        few.push_back(a.perSecond);
        p99Few.push_back(a.p99Ms);
        many.push_back(b.perSecond);
        p99Many.push_back(b.p99Ms);
    }
    if (cl.closedCount() > 0) std::printf("closed loop: %d clients were closed by the server\n", cl.closedCount());
    std::printf("closed loop: wardcore CPU per reply, medians: %d clients %.1f us, %d clients %.1f us, ratio %.2f\n",
                kFewClients, median(usFew), kClients, median(usMany), median(usMany) / median(usFew));
    if (few.empty()) {
        std::printf("closed loop: not measured (wardcore was not saturated in any round; the rate ratio of all rounds, "
                    "%.2f, shows the machine, not the server)\n",
                    median(allMany) / median(allFew));
        return;
    }
    const double ratio = median(many) / median(few);
    std::printf("closed loop: medians of %zu measured round pairs (%d not measured): %d clients %.0f/s (p99 %.1f ms), "
                "%d clients %.0f/s (p99 %.1f ms)\n",
                few.size(), unmeasured, kFewClients, median(few), median(p99Few), kClients, median(many), median(p99Many));
    std::printf("closed loop: ratio 1000 / 100 clients = %.2f (goal >= 0.90: %s)\n", ratio, ratio >= 0.9 ? "met" : "NOT met");
}

// ---- 3b: ten InitialStatus replies and a client that pings ------------------------------------

void statusBench(Clients& cl, std::size_t replyBytes) {
    const int ping = kStatusClients;  // clients 0..9 ask for the status, client 10 pings
    int done = 0;
    for (int i = 0; i < kStatusClients; ++i) {
        cl.at(i).received = 0;
        cl.request(i, kStatusRequest);
    }
    const auto t0 = Steady::now();
    cl.request(ping, kVersionRequest);
    Steady::time_point nextPing{};
    std::vector<double> pingMs;
    const bool ok = cl.run([&] { return done == kStatusClients; },
                           [&](int i, double ms) {
                               if (i == ping) {
                                   pingMs.push_back(ms);
                                   nextPing = Steady::now() + std::chrono::milliseconds(10);
                               } else {
                                   ++done;
                               }
                           },
                           60000, [&] {
                               if (!cl.at(ping).waiting && Steady::now() >= nextPing) cl.request(ping, kVersionRequest);
                           });
    const double allMs = msSince(t0);
    // A ping still out when the last reply completed counts with its time so far.
    if (cl.at(ping).waiting) pingMs.push_back(msSince(cl.at(ping).sent));
    std::size_t bytes = 0;
    for (int i = 0; i < kStatusClients; ++i) bytes += cl.at(i).received;
    cl.run([&] { return !cl.at(ping).waiting; }, [](int, double) {}, 10000);
    const double worst = pingMs.empty() ? 0 : *std::max_element(pingMs.begin(), pingMs.end());
    std::printf("InitialStatus x%d: %.1f MB (%.1f MB each expected) received in %.0f ms%s; %zu pings answered meanwhile\n",
                kStatusClients, bytes / 1e6, replyBytes / 1e6, allMs, ok ? "" : " (TIMED OUT)", pingMs.size());
    std::printf("InitialStatus x%d: longest ping answer %.1f ms (goal <= 100 ms: %s)\n", kStatusClients, worst,
                worst <= 100 ? "met" : "NOT met");
}

std::string programPath(const std::string& name) {
    if (const char* dir = std::getenv("KAVOX_BIN_DIR"); dir && *dir) return std::string(dir) + "/" + name;
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/" + name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--write-home") {
        writeHome(argv[2], std::atoi(argv[3]));
        return 0;
    }
    const double seconds = std::clamp(argc > 1 ? std::atof(argv[1]) : 3.0, 0.5, 7.0);  // idle clients outlive a round
    const int threads = std::clamp(argc > 2 ? std::atoi(argv[2]) : 16, 1, 64);
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = std::min<rlim_t>(8192, rl.rlim_max);
    setrlimit(RLIMIT_NOFILE, &rl);
    std::printf("machine: %ld cores, load average %s\n", ::sysconf(_SC_NPROCESSORS_ONLN), loadAverage().c_str());

    char tmpl[] = "/tmp/bench_integration_XXXXXX";
    const std::string root = mkdtemp(tmpl);
    const int port = freePort();
    const std::string ini = writeHome(root + "/home", port);
    auto c = std::make_unique<Complex>();
    {
        kavox::config::LoadEnv env;
        env.ProgramFolder = root + "/home/";
        kavox::config::LoadConfig(ini, env, {c->settings, c->tables, c->tree, c->lomarTree, c->operators, c->udp});
    }
    buildBench(*c);
    const std::size_t replyBytes = statusReplySize(*c);

    int rc = 0;
    {
        Wardcore server(root, programPath("wardcore"));
        const auto t0 = Steady::now();
        bool up = false;
        while (!(up = answers(port)) && server.running() && msSince(t0) < 300000)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!up) {
            std::printf("wardcore did not serve port %d:\n%s\n", port, server.output().c_str());
            rc = 1;
        } else {
            std::printf("wardcore %d serving port %d after %.1f s; %d client threads\n", server.pid(), port,
                        msSince(t0) / 1000, threads);
            ClientThreads cl(static_cast<uint16_t>(port), threads);
            if (connectBench(cl)) {
                throughputBench(cl, server, seconds);
                statusBench(cl.group(0), replyBytes);
            } else {
                rc = 1;
            }
        }
        server.stop();
    }
    std::printf("machine: load average %s\n", loadAverage().c_str());
    std::filesystem::remove_all(root);
    return rc;
}
