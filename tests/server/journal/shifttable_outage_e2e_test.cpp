// The built wardcore with its shift table locked by another process: events are held in memory,
// the outage is told in one box, the main thread is never held past the lock's bound, and every
// held event reaches the table in order once the lock is gone. Processes started here are stopped
// by their process id (ProgramSandbox).
#include "tests/support/childprocess.h"
#include "tests/support/programsandbox.h"
#include "tests/server/journal/shiftfile.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kavox::testsupport::freeLowPort;

namespace {

// Another process's connection to Today.Db (this test process is not the server).
using Locker = kavox::testsupport::ShiftFile;

// One integration client on 127.0.0.1.
class Client {
public:
    explicit Client(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Client() { ::close(fd_); }
    bool connected() const { return connected_; }
    void send(const std::string& s) { EXPECT_EQ(::write(fd_, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
    // Reads until the received text holds `end` after what was read before; false on a time-out.
    bool readUntil(const std::string& end, std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        while (got_.find(end, from_) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char buf[65536];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) return false;
            got_.append(buf, static_cast<std::size_t>(n));
        }
        from_ = got_.find(end, from_) + end.size();
        return true;
    }
    // Round trip of one InitialStatus request, ms; a large value when no answer came.
    double initialStatusMs() {
        const auto t0 = Clock::now();
        send("<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"0\"/></Commands></KavoPlusPacket>");
        if (!readUntil("type=\"InitialStatus\"", 10s) || !readUntil("</KavoPlusPacket>", 10s)) return 1e9;
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string got_;
    std::size_t from_ = 0;
};

struct Sandbox : kavox::testsupport::ProgramSandbox {
    Sandbox() : ProgramSandbox("kavox-shift-outage") {}
    pid_t start() { return ProgramSandbox::start(kavox::testsupport::builtProgram("wardcore")); }
    std::string shiftTable() const { return home + "/AppData/Today.Db"; }
};

// Waits until the table holds `count` rows or the time is up.
std::vector<int> waitRows(Locker& l, std::size_t count, std::chrono::milliseconds limit = 10s) {
    const auto until = Clock::now() + limit;
    auto t = l.types();
    while (t.size() < count && Clock::now() < until) {
        std::this_thread::sleep_for(20ms);
        t = l.types();
    }
    return t;
}

// Waits until the started server has made its table and stored its first `count` rows.
bool waitStarted(Sandbox& box, pid_t pid, std::size_t count) {
    return box.waitFor(pid, [&] {
        if (!std::filesystem::exists(box.shiftTable())) return false;
        return Locker(box.shiftTable()).types().size() >= count;
    });
}

// Longest a statement waits for the lock (the shift table's busy time-out), and what the test
// allows on top for scheduling on a loaded machine.
constexpr double kLockBoundMs = 200;
constexpr double kSlackMs = 400;
constexpr double kAlarmResetOwnWaitMs = 300;  // the reset's fixed wait after its flag is set

const std::string kAlarmsReset = "<KavoPlusPacket type=\"AlarmsReset\"/>";

}  // namespace

TEST(ShiftTableOutage, LockedTableShowsOneBoxNeverHoldsTheLoopAndKeepsEveryEventInOrder) {
    Sandbox box;
    const int port = freeLowPort();
    ASSERT_GT(port, 0);
    box.writeIni("[PARAMS]\r\nPlanType=2\r\n[INTEGRATION]\r\nUse=1\r\nPort=" + std::to_string(port) + "\r\n");
    // A first run makes the table: start, new shift, the stop's alarm reset and close.
    pid_t pid = box.start();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitStarted(box, pid, 2)) << box.output();
    Locker other(box.shiftTable());
    ::kill(pid, SIGTERM);
    ASSERT_EQ(box.waitExit(pid), 0) << box.output();
    const std::vector<int> firstRun{900, 902, 903, 901};
    ASSERT_EQ(other.types(), firstRun);
    ASSERT_TRUE(box.logLines().empty());

    // Locked before the start: the start event itself is held.
    ASSERT_TRUE(other.lock());
    pid = box.start();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(box.waitFor(pid, [&] { return Client(port).connected(); })) << box.output();
    Client probe(port), resets(port);
    ASSERT_TRUE(probe.connected());
    // The box comes with the retry timer's next tick, once.
    ASSERT_TRUE(box.waitFor(pid, [&] { return !box.logLines().empty(); })) << box.output();
    {
        const auto lines = box.logLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("Не удаётся записать событие в локальный журнал смены\\n" + box.shiftTable()),
                  std::string::npos)
            << lines[0];
        EXPECT_NE(lines[0].find("database is locked"), std::string::npos) << lines[0];
    }
    // While the lock lasts the retry ticks never keep the loop from answering for long.
    double longest = 0;
    for (const auto until = Clock::now() + 2500ms; Clock::now() < until;) {
        longest = std::max(longest, probe.initialStatusMs());
        std::this_thread::sleep_for(30ms);
    }
    EXPECT_LT(longest, kLockBoundMs + kSlackMs);
    // A client's alarm reset: its event is held, and its acknowledgement waits the bound too.
    {
        const auto t0 = Clock::now();
        resets.send(kAlarmsReset);
        const double ms = probe.initialStatusMs();
        EXPECT_LT(ms, kAlarmResetOwnWaitMs + 2 * kLockBoundMs + kSlackMs)
            << "reset answered after " << std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    EXPECT_EQ(other.types(), firstRun);  // nothing could be written
    EXPECT_EQ(box.logLines().size(), 1u);

    // Released: the timer writes the held events, in order, without a new event.
    ASSERT_TRUE(other.release());
    std::vector<int> expected = firstRun;
    for (int t : {900, 1903}) expected.push_back(t);
    EXPECT_EQ(waitRows(other, expected.size()), expected);
    // Later events follow them.
    resets.send(kAlarmsReset);
    expected.push_back(1903);
    EXPECT_EQ(waitRows(other, expected.size()), expected);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(box.waitExit(pid), 0) << box.output();
    for (int t : {903, 901}) expected.push_back(t);
    EXPECT_EQ(other.types(), expected);
    EXPECT_EQ(box.logLines().size(), 1u) << "one box for the whole outage";
}

TEST(ShiftTableOutage, StopWhileLockedEndsWithinTheBoundAndTellsTheLostEvents) {
    Sandbox box;
    box.writeIni("[PARAMS]\r\nPlanType=2\r\n");
    const pid_t pid = box.start();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitStarted(box, pid, 2)) << box.output();
    Locker other(box.shiftTable());
    ASSERT_TRUE(other.lock());
    const auto t0 = Clock::now();
    ::kill(pid, SIGTERM);
    EXPECT_EQ(box.waitExit(pid), 0) << box.output();
    // The stop writes 903 and 901 and acknowledges the rows, each waiting the bound, then makes
    // one last attempt; the rest of the stop is not the table's.
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    EXPECT_LT(ms, kAlarmResetOwnWaitMs + 4 * kLockBoundMs + 1500);
    EXPECT_NE(box.output().find("2 events not stored in " + box.shiftTable()), std::string::npos) << box.output();
    ASSERT_TRUE(other.release());
    EXPECT_EQ(other.types(), (std::vector<int>{900, 902}));
}
