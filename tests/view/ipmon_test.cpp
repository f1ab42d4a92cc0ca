// The ping monitor: the verdict and threshold rules on a scripted prober with a clock the test
// moves, pause and resume, the statistics, a second start; and real ICMP echo: the loopback
// address answers, and inside a network namespace of the test's own a host that stops answering
// (echo replies switched off there) goes from up to down.
#include "view/core/ipmon.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace kavox::view {
namespace {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds wait = 10s) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Answers per address as the test sets them; counts the pings each address got. While held,
// a ping waits for the release before it answers.
struct Script {
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
    std::map<uint32_t, bool> answers;
    std::map<uint32_t, int> pings;
    void hold(bool on) {
        {
            std::lock_guard lock(mutex);
            held = on;
        }
        released.notify_all();
    }
    void set(const char* ip, bool up) {
        std::lock_guard lock(mutex);
        answers[ip2uint(ip)] = up;
    }
    int count(const char* ip) {
        std::lock_guard lock(mutex);
        return pings[ip2uint(ip)];
    }
    int total() {
        std::lock_guard lock(mutex);
        int n = 0;
        for (const auto& [a, c] : pings)
            n += c;
        return n;
    }
};

class ScriptedProber : public Prober {
public:
    explicit ScriptedProber(Script& s) : s_(s) {}
    bool ping(uint32_t address, unsigned) override {
        std::unique_lock lock(s_.mutex);
        s_.released.wait(lock, [this] { return !s_.held; });
        ++s_.pings[address];
        return s_.answers[address];
    }

private:
    Script& s_;
};

struct Reports {
    std::mutex mutex;
    std::vector<std::pair<std::string, bool>> list;
    std::vector<std::string> log;
    Ipmon::Callback callback() {
        return [this](const std::string& ip, bool online) {
            std::lock_guard lock(mutex);
            list.emplace_back(ip, online);
        };
    }
    Ipmon::Logger logger() {
        return [this](const std::string& l) {
            std::lock_guard lock(mutex);
            log.push_back(l);
        };
    }
    std::vector<std::pair<std::string, bool>> get() {
        std::lock_guard lock(mutex);
        return list;
    }
};

QJsonArray stats(const Ipmon& m) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(m.JSON())).array();
}

// One ping round at a time: the test's clock moves past the interval, and the round is over
// when every address got its ping and its result was counted.
struct Harness {
    Script script;
    Reports reports;
    std::atomic<int64_t> clock{0};
    std::unique_ptr<Ipmon> mon;
    int rounds = 0;

    explicit Harness(IpmonSettings s) {
        mon = std::make_unique<Ipmon>(
            reports.callback(), reports.logger(), s,
            [this] { return std::unique_ptr<Prober>(std::make_unique<ScriptedProber>(script)); },
            [this] { return clock.load(); }, 5ms);
    }
    int counted() {
        int n = 0;
        for (const auto& d : stats(*mon))
            n += d.toObject()["ok"].toInt() + d.toObject()["fail"].toInt();
        return n;
    }
    // Every address counted one more time.
    void round(int addresses) {
        const int before = counted();
        clock += mon->settings().pingIntervalS + 1;
        ASSERT_TRUE(waitFor([&] { return counted() == before + addresses; })) << mon->JSON();
        // The verdicts of the round are told right after its results are counted.
        std::this_thread::sleep_for(20ms);
        ++rounds;
    }
};

TEST(Ipmon, TheVerdictFollowsTheThreshold) {
    Harness h(IpmonSettings{2, 100, 3, 5});
    h.script.set("10.0.0.1", true);
    h.mon->Run({"10.0.0.1"});
    h.round(1);
    // The first result is reported whatever it is.
    EXPECT_EQ(h.reports.get(), (std::vector<std::pair<std::string, bool>>{{"10.0.0.1", true}}));

    // Three failures, then an answer: nothing reported.
    h.script.set("10.0.0.1", false);
    for (int i = 0; i < 3; ++i)
        h.round(1);
    h.script.set("10.0.0.1", true);
    h.round(1);
    EXPECT_EQ(h.reports.get().size(), 1u);

    // It stops answering: offline with the sixth failed ping, not before.
    h.script.set("10.0.0.1", false);
    for (int i = 0; i < 5; ++i)
        h.round(1);
    EXPECT_EQ(h.reports.get().size(), 1u);
    h.round(1);
    ASSERT_TRUE(waitFor([&] { return h.reports.get().size() >= 2; }));
    ASSERT_EQ(h.reports.get().size(), 2u);
    EXPECT_EQ(h.reports.get()[1], (std::pair<std::string, bool>{"10.0.0.1", false}));
    const QJsonObject d = stats(*h.mon)[0].toObject();
    EXPECT_EQ(d["ok"].toInt(), 2);
    EXPECT_EQ(d["fail"].toInt(), 9);
    EXPECT_EQ(d["online"].toBool(), false);
    EXPECT_EQ(d["seq"].toInt(), 6);
    EXPECT_EQ(d["lastCheck"].toInteger(), h.clock.load());
}

TEST(Ipmon, ThresholdOfOneAndAddressesThatAreNone) {
    Harness h(IpmonSettings{3, 100, 1, 1});
    h.script.set("127.0.0.1", true);
    h.script.set("10.1.2.3", true);
    // Neither a group above 255 nor a name is ever sent: both are offline from the first.
    h.mon->Run({"10.1.2.3", "10.1.2.300", "host.example", "::ffff:127.0.0.1"});
    h.round(4);
    h.round(4);
    EXPECT_EQ(h.script.total(), 4);  // two rounds of the two real addresses
    EXPECT_EQ(h.script.count("0.0.0.0"), 0);
    auto r = h.reports.get();
    ASSERT_EQ(r.size(), 4u);
    std::map<std::string, bool> first(r.begin(), r.end());
    EXPECT_EQ(first,
              (std::map<std::string, bool>{
                  {"10.1.2.3", true}, {"10.1.2.300", false}, {"host.example", false}, {"::ffff:127.0.0.1", true}}));
    // Threshold 1: the second equal result after a change turns the verdict.
    h.script.set("10.1.2.3", false);
    h.round(4);
    EXPECT_EQ(h.reports.get().size(), 4u);
    h.round(4);
    ASSERT_TRUE(waitFor([&] { return h.reports.get().size() >= 5; }));
    ASSERT_EQ(h.reports.get().size(), 5u);
    EXPECT_EQ(h.reports.get()[4], (std::pair<std::string, bool>{"10.1.2.3", false}));
}

TEST(Ipmon, StatisticsPauseResumeAndASecondStart) {
    Harness h(IpmonSettings{1, 100, 3, 5});
    EXPECT_EQ(h.mon->JSON(), "null");
    h.script.set("192.0.2.1", true);
    h.mon->Run({"192.0.2.1", "192.0.2.2"});
    h.round(2);
    EXPECT_EQ(h.mon->JSON(),
              "[{\"ip\":\"192.0.2.1\",\"ok\":1,\"fail\":0,\"lastCheck\":4,\"online\":true,\"seq\":1},"
              "{\"ip\":\"192.0.2.2\",\"ok\":0,\"fail\":1,\"lastCheck\":4,\"online\":false,\"seq\":1}]");

    h.mon->Run({"192.0.2.9"});
    EXPECT_EQ(h.reports.log.back(), "IPMon alredy running, can't run second instance");
    EXPECT_EQ(stats(*h.mon).size(), 2);

    // Paused: no pings however far the clock moves.
    h.mon->Pause();
    const int pings = h.script.total();
    h.clock += 100;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(h.script.total(), pings);
    // Resumed with fresh records, whose last check is long past: the pings start at once, so
    // they are held until the reset has been looked at.
    h.script.hold(true);
    h.mon->Resume();
    for (const auto& d : stats(*h.mon)) {
        EXPECT_EQ(d.toObject()["ok"].toInt() + d.toObject()["fail"].toInt() + d.toObject()["seq"].toInt(), 0);
        // Not handed out yet, or handed out now and held.
        const int64_t last = d.toObject()["lastCheck"].toInteger();
        EXPECT_TRUE(last == 0 || last == h.clock.load()) << last;
    }
    h.script.hold(false);
    // The next results are reported as first results.
    ASSERT_TRUE(waitFor([&] { return h.counted() == 2; })) << h.mon->JSON();
    ASSERT_TRUE(waitFor([&] { return h.reports.get().size() >= 4; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(h.reports.get().size(), 4u);
}

TEST(Ipmon, APingIsRepeatedOnlyAfterMoreThanTheInterval) {
    Harness h(IpmonSettings{2, 100, 3, 5});
    h.mon->Run({"192.0.2.1"});
    h.round(1);
    for (int i = 0; i < 3; ++i) {
        ++h.clock;  // 1, 2, 3 s after the last: not yet
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(h.script.total(), 1) << i;
    }
    ++h.clock;  // 4 s
    EXPECT_TRUE(waitFor([&] { return h.script.total() == 2; }));
}

TEST(Ipmon, TheLogSaysHowManyItWatches) {
    Reports reports;
    Script script;
    {
        Ipmon m(
            reports.callback(), reports.logger(), IpmonSettings{4, 100, 3, 5},
            [&] { return std::unique_ptr<Prober>(std::make_unique<ScriptedProber>(script)); }, [] { return 0; });
        m.Pause();
        m.Run({"192.0.2.1", "192.0.2.2"});
    }
    {
        Ipmon m(
            reports.callback(), reports.logger(), IpmonSettings{4, 100, 3, 5}, [] { return nullptr; },
            [] { return 0; });
        m.Run({"192.0.2.1"});
        EXPECT_TRUE(waitFor([&] {
            std::lock_guard lock(reports.mutex);
            return std::count(reports.log.begin(), reports.log.end(), "ICMP handle creation failed") == 4;
        }));
    }
    EXPECT_EQ(reports.log[0], "IPMon: 4 worker(s) ready to watch for 2 IPs");
    EXPECT_EQ(reports.log[1], "IPMon started with 4 worker(s), watching for 1 IPs");
}

// Real echo requests.
TEST(IcmpEcho, LoopbackAnswers) {
    auto prober = IcmpProber::open();
    if (!prober) GTEST_SKIP() << "no ICMP socket: neither ping_group_range nor CAP_NET_RAW";
    EXPECT_TRUE(prober->ping(ip2uint("127.0.0.1"), 1000));
    EXPECT_TRUE(prober->ping(ip2uint("127.0.0.1"), 1000));  // the next sequence number too
}

int runShell(const std::string& command) {
    return std::system(command.c_str());
}

TEST(IcmpEcho, AHostThatStopsAnsweringGoesDown) {
    if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
    const std::string ns = "kavoxping" + std::to_string(::getpid());
    // A container without the right to make namespaces (CAP_SYS_ADMIN) cannot run this test.
    if (runShell("ip netns add " + ns + " 2>/dev/null") != 0) GTEST_SKIP() << "a network namespace cannot be made here";
    struct Cleanup {
        std::string ns;
        ~Cleanup() { runShell("ip netns delete " + ns); }
    } cleanup{ns};
    ASSERT_EQ(runShell("ip netns exec " + ns + " ip link set lo up"), 0);

    // The probers are opened by a thread that entered the namespace, so their sockets are there.
    std::vector<std::unique_ptr<Prober>> probers;
    std::thread inside([&] {
        const int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) return;
        ::close(fd);
        for (int i = 0; i < 2; ++i)
            if (auto p = IcmpProber::open()) probers.push_back(std::move(p));
    });
    inside.join();
    ASSERT_EQ(probers.size(), 2u);
    EXPECT_TRUE(probers[0]->ping(ip2uint("127.0.0.1"), 1000));

    std::mutex handOut;
    Reports reports;
    std::atomic<int64_t> clock{0};
    Ipmon mon(
        reports.callback(), reports.logger(), IpmonSettings{2, 300, 1, 2},
        [&]() -> std::unique_ptr<Prober> {
            std::lock_guard lock(handOut);
            auto p = std::move(probers.back());
            probers.pop_back();
            return p;
        },
        [&] { return clock.load(); }, 5ms);
    auto counted = [&] {
        const QJsonObject d = stats(mon)[0].toObject();
        return d["ok"].toInt() + d["fail"].toInt();
    };
    auto round = [&] {
        const int before = counted();
        clock += 2;
        ASSERT_TRUE(waitFor([&] { return counted() == before + 1; }));
    };
    mon.Run({"127.0.0.1"});
    round();
    ASSERT_TRUE(waitFor([&] { return !reports.get().empty(); }));
    ASSERT_EQ(reports.get(), (std::vector<std::pair<std::string, bool>>{{"127.0.0.1", true}}));

    ASSERT_EQ(runShell("ip netns exec " + ns + " sysctl -q -w net.ipv4.icmp_echo_ignore_all=1"), 0);
    for (int i = 0; i < 3; ++i)
        round();
    ASSERT_TRUE(waitFor([&] { return reports.get().size() >= 2; }));
    ASSERT_EQ(reports.get().size(), 2u);
    EXPECT_EQ(reports.get()[1], (std::pair<std::string, bool>{"127.0.0.1", false}));
    // The host's own loopback still answers: only the namespace was changed.
    auto host = IcmpProber::open();
    ASSERT_TRUE(host);
    EXPECT_TRUE(host->ping(ip2uint("127.0.0.1"), 1000));
    mon.stop();
}

}  // namespace
}  // namespace kavox::view
