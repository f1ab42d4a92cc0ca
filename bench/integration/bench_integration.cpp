// bench_integration: the integration server under many clients, every figure measured side by side
// in one run and printed with its ratio against its goal.
//
//   build/bin/bench_integration [seconds per closed-loop round, default 2]
//
// The server runs in a child process set up as wardcore sets up its own (same event dispatcher),
// with the largest complex loaded; the clients are plain non-blocking sockets on one epoll loop.
// 1. Connect burst: 1000 clients connect at once; the kernel's ListenOverflows counter
//    (/proc/net/netstat) before and after (goal: unchanged), and the time until all are answered.
// 2. Closed loop: each client sends command 2 and sends again as soon as the reply is complete;
//    replies per second with 100 and with 1000 clients, alternating rounds, medians (goal: 1000
//    clients at least 0.8 of 100 clients), and the p99 reply time.
// 3. InitialStatus of the largest complex: the time to build the wire bytes against formatting the
//    same lines with one snprintf each into a preallocated buffer (goal: at most 2 times); then
//    ten clients ask for it at once while another client sends command 2 every 10 ms: the longest
//    time that client waits for an answer while the ten are sent (goal: at most 100 ms).
#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include <vector>

#include "bench/support/benchsupport.h"
#include "common/clock.h"
#include "server/config/loadconfig.h"
#include "common/datetime.h"
#include "server/integration/iserver.h"
#include "server/integration/serverdispatcher.h"
#include "common/operators/operatorlist.h"
#include "server/status/initialstatus.h"

using namespace kavox;
using Steady = std::chrono::steady_clock;
using kavox::bench::msSince;

namespace {

constexpr int kClients = 1000;
constexpr int kFewClients = 100;
constexpr int kStatusClients = 10;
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

// ---- the server child -------------------------------------------------------------------------

[[noreturn]] void runServer(const Complex& c, int portPipe) {
    integration::UseServerEventDispatcher();
    int argc = 1;
    char name[] = "bench_integration_server";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    integration::IntegrationServer server;
    integration::RequestHandlers h;
    h.initialStatus = kavox::status::InitialStatusHandler(c.sources());
    server.setHandlers(h);
    // A running server's tables are in constant use; the child's copies are touched once here so
    // the first request does not pay for the pages the fork left unmapped.
    kavox::status::InitialStatusPieces(c.sources());
    uint16_t port = 0;
    if (server.listen(0)) port = server.serverPort();
    std::fprintf(stderr, "server event dispatcher: %s\n", integration::EventDispatcherName().c_str());
    (void)::write(portPipe, &port, sizeof port);
    ::close(portPipe);
    app.exec();
    std::_Exit(0);
}

// ---- the clients ------------------------------------------------------------------------------

struct Client {
    int fd = -1;
    bool connected = false;
    bool waiting = false;  // a request is out and its reply not complete
    Steady::time_point sent;
    std::string carry;     // last bytes of the previous read, for an end marker split across reads
    std::string out;       // bytes not yet written
    std::size_t received = 0;
    bool watchingOut = true;  // registered for writability
};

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

    Client& at(int i) { return all_[static_cast<std::size_t>(i)]; }

    void request(int i, const std::string& bytes) {
        Client& c = at(i);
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
        static char buf[1 << 16];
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
                const ssize_t r = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
                if (r <= 0) continue;
                c.received += static_cast<std::size_t>(r);
                int replies = countEnds(c, std::string_view(buf, static_cast<std::size_t>(r)));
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

bool connectBench(Clients& cl) {
    const long before = listenOverflows();
    const auto t0 = Steady::now();
    cl.connectBurst(kClients);
    int answered = 0;
    std::vector<bool> asked(kClients, false);
    // Every client asks once as soon as it is connected; the burst is over when all are answered.
    const bool ok = cl.run([&] { return answered == kClients; }, [&](int, double) { ++answered; }, 60000, [&] {
        for (int i = 0; i < kClients; ++i)
            if (!asked[static_cast<std::size_t>(i)] && cl.at(i).connected) {
                asked[static_cast<std::size_t>(i)] = true;
                cl.request(i, kVersionRequest);
            }
    });
    const double ms = msSince(t0);
    const long after = listenOverflows();
    std::printf("connect burst: %d clients connected and answered in %.0f ms%s\n", answered, ms, ok ? "" : " (TIMED OUT)");
    std::printf("connect burst: ListenOverflows %ld -> %ld, change %ld (goal 0: %s)\n", before, after, after - before,
                after == before ? "met" : "NOT met");
    return ok;
}

// ---- 2: closed loop ---------------------------------------------------------------------------

struct Round {
    double perSecond;
    double p99Ms;
};

Round closedLoop(Clients& cl, int n, double seconds) {
    std::vector<double> lat;
    lat.reserve(200000);
    bool measuring = false;
    long replies = 0;
    for (int i = 0; i < n; ++i) cl.request(i, kVersionRequest);
    auto onReply = [&](int i, double ms) {
        if (measuring) {
            ++replies;
            lat.push_back(ms);
        }
        cl.request(i, kVersionRequest);
    };
    auto t0 = Steady::now();
    cl.run([&] { return msSince(t0) > 300; }, onReply, 1e9);  // warm-up
    measuring = true;
    t0 = Steady::now();
    cl.run([&] { return msSince(t0) > seconds * 1000; }, onReply, 1e9);
    const double elapsed = msSince(t0) / 1000;
    measuring = false;
    // Drain: let the outstanding replies come back without sending again.
    int waiting = 0;
    for (int i = 0; i < n; ++i) waiting += cl.at(i).waiting ? 1 : 0;
    cl.run([&] { return waiting == 0; }, [&](int, double) { --waiting; }, 10000);
    return {replies / elapsed, percentile(lat, 0.99)};
}

void throughputBench(Clients& cl, double seconds) {
    std::vector<double> few, many, p99Few, p99Many;
    for (int r = 0; r < 3; ++r) {
        const Round a = closedLoop(cl, kFewClients, seconds);
        const Round b = closedLoop(cl, kClients, seconds);
        few.push_back(a.perSecond);
        p99Few.push_back(a.p99Ms);
        many.push_back(b.perSecond);
        p99Many.push_back(b.p99Ms);
        std::printf("closed loop round %d: %d clients %.0f replies/s (p99 %.1f ms), %d clients %.0f replies/s (p99 %.1f ms)\n",
                    r + 1, kFewClients, a.perSecond, a.p99Ms, kClients, b.perSecond, b.p99Ms);
    }
    const double ratio = median(many) / median(few);
    std::printf("closed loop: medians %d clients %.0f/s (p99 %.1f ms), %d clients %.0f/s (p99 %.1f ms)\n", kFewClients,
                median(few), median(p99Few), kClients, median(many), median(p99Many));
    std::printf("closed loop: ratio 1000 / 100 clients = %.2f (goal >= 0.80: %s)\n", ratio, ratio >= 0.8 ? "met" : "NOT met");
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

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = std::min<rlim_t>(8192, rl.rlim_max);
    setrlimit(RLIMIT_NOFILE, &rl);

    char tmpl[] = "/tmp/bench_integration_XXXXXX";
    const std::string folder = std::string(mkdtemp(tmpl)) + "/";
    bench::writeLargestComplex(folder + "kavox.ini");
    auto c = std::make_unique<Complex>();
    kavox::config::LoadEnv env;
    env.ProgramFolder = folder;
    kavox::config::LoadConfig(folder + "kavox.ini", env,
                                 {c->settings, c->tables, c->tree, c->lomarTree, c->operators, c->udp});
    std::filesystem::remove_all(folder);

    buildBench(*c);
    const std::size_t replyBytes = statusReplySize(*c);

    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return 1;
    const pid_t server = ::fork();
    if (server == 0) {
        ::close(pipeFds[0]);
        runServer(*c, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    uint16_t port = 0;
    if (::read(pipeFds[0], &port, sizeof port) != sizeof port || port == 0) {
        std::printf("the server did not listen\n");
        ::kill(server, SIGKILL);
        ::waitpid(server, nullptr, 0);
        return 1;
    }
    ::close(pipeFds[0]);

    int rc = 0;
    {
        Clients cl(port);
        if (connectBench(cl)) {
            throughputBench(cl, seconds);
            statusBench(cl, replyBytes);
        } else {
            rc = 1;
        }
    }
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    return rc;
}
