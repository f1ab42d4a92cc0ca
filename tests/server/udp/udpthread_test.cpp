// The poll thread of a UDP line against the device simulator's Pemo-IP block on a loopback
// address of its own: the step order, an alarm and its latch reset, 20 s of silence on a clock
// the test moves, refused datagrams, and the close while the block changes all the time. The
// test's thread plays the main thread: it serves the threads' calls and touches the records only
// under the line's lock.
#include "server/udp/kavooprosthread.h"
#include "server/udp/syncstates.h"
#include "tests/support/tempfolder.h"
#include "tests/support/udpport.h"
#include "tools/devsim/core/simulator.h"
#include "tools/devsim/script/script.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kavox::udp;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using kavox::tables::TKavo2SysCh;

constexpr double kSecond = 1.0 / 86400.0;

// Real sleeps, but a date that only moves when the test says so; read by the poll threads.
class SteppedClock : public kavox::Clock {
public:
    uint32_t tickMs() override { return static_cast<uint32_t>(now_.load() * 86400000.0); }
    void sleepMs(unsigned ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    double now() override { return now_.load(); }
    void jumpSeconds(double s) { now_.store(now_.load() + s * kSecond); }

private:
    std::atomic<double> now_{46000.5};
};

using kavox::testsupport::FreeUdpPort;

// One UDP line record as the loader leaves it: the Pemo-IP block, and optionally a Brisa unit
// at index 4 ahead of it in the poll order.
void loadLine(TKavo2SysCh& line, const std::string& host, int port, bool withBrisa) {
    line.Used = true;
    line.Host = host;
    line.Port = port;
    auto& block = line.Dev[kPemoDevice];
    block.Present = true;
    block.Kind = kKindPemo;
    block.Inputs.resize(8);
    block.Outputs.resize(8);
    for (auto& u : block.Inputs) u.Present = true;
    line.PollCount = 0;
    if (withBrisa) {
        auto& unit = line.Dev[4];
        unit.Present = true;
        unit.Kind = kKindBrisa;
        unit.Inputs.resize(4);
        line.PollOrder[static_cast<size_t>(line.PollCount++)] = 4;
    }
    line.PollOrder[static_cast<size_t>(line.PollCount++)] = kPemoDevice;
}

struct Step {
    int line;
    int device;
};

// The test as the main thread: serves the calls and records which step each was.
class MainSide {
public:
    SyncCaller caller;
    TKavoOprosThread::SyncFn sync() {
        return [this](int line, int device, double) {
            std::lock_guard<std::mutex> lock(mu_);
            steps_.push_back({line, device});
            if (onStep) onStep(line, device);
        };
    }
    std::function<void(int, int)> onStep;  // runs on the serving thread

    // Serves until pred holds or the wait is over; pred's result.
    bool serveUntil(const std::function<bool()>& pred, std::chrono::milliseconds wait = 5s) {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < end) {
            caller.serve();
            if (pred()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return pred();
    }
    std::vector<Step> steps() {
        std::lock_guard<std::mutex> lock(mu_);
        return steps_;
    }

private:
    std::mutex mu_;
    std::vector<Step> steps_;
};

template <class F>
auto locked(TKavo2SysCh& line, F f) {
    std::lock_guard<std::mutex> lock(line.Lock);
    return f(line.Dev[kPemoDevice]);
}

class UdpPollThread : public ::testing::Test {
protected:
    // devsim serving host:port with a line of the family ("pemoip": the block at 255; "kavo":
    // Kavo devices by address).
    void startSimulator(const std::string& host, int port, const std::string& family = "pemoip") {
        address = host + ":" + std::to_string(port);
        sim = std::make_unique<kavox::devsim::Simulator>(home.path);
        script = std::make_unique<kavox::devsim::Script>(*sim);
        ASSERT_FALSE(script->apply(family + " " + address));
        sim->start();
    }
    void TearDown() override {
        if (sim) sim->stop();
    }
    // The requests the block heard, oldest first.
    std::vector<Bytes> heard() {
        std::vector<Bytes> frames;
        for (const auto& h : script->model(address)->heard()) frames.push_back(h.frame);
        return frames;
    }
    void control(const std::string& command) { ASSERT_TRUE(script->control(command).ok) << command; }

    kavox::testsupport::TempFolder home{"kavox-udp"};
    std::string address;
    std::unique_ptr<kavox::devsim::Simulator> sim;
    std::unique_ptr<kavox::devsim::Script> script;
    SteppedClock clock;
    MainSide main;
    std::unique_ptr<kavox::tables::TKavo2Sys> sys = std::make_unique<kavox::tables::TKavo2Sys>();
};

TEST_F(UdpPollThread, StepsGoThroughThePollOrderWithAWrapStepAndDecodeTheBlock) {
    const int port = FreeUdpPort("127.0.0.11");
    ASSERT_GT(port, 0);
    startSimulator("127.0.0.11", port);
    control("dev " + address + " 255 enabled 7F");
    loadLine(sys->Line[3], "127.0.0.11", port, true);
    std::vector<std::unique_ptr<TKavoOprosThread>> threads;
    threads.push_back(std::make_unique<TKavoOprosThread>(sys->Line[3], 3, main.caller, main.sync(), clock));
    std::this_thread::sleep_for(150ms);
    EXPECT_TRUE(main.steps().empty());  // created suspended
    threads[0]->Start();
    ASSERT_TRUE(main.serveUntil([&] { return main.steps().size() >= 7; }));
    StopPollThreads(threads, main.caller);

    const auto steps = main.steps();
    const int want[] = {4, 100, 100, 4, 100, 100, 4};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(steps[i].line, 3);
        EXPECT_EQ(steps[i].device, want[i]) << i;
    }
    const auto frames = heard();
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ(frames[0], (Bytes{0xB5, 0x05, 0x00, 0x2E, 0x33}));
    EXPECT_EQ(frames[1], (Bytes{0xB5, 0xFF, 0x00, 0x22, 0x21}));
    EXPECT_EQ(frames[2], frames[0]);  // the wrap step sent nothing
    locked(sys->Line[3], [](auto& block) {
        EXPECT_EQ(Cur(block.Inputs[6], kEnabled), 1);
        EXPECT_EQ(Cur(block.Inputs[7], kEnabled), 0);
        EXPECT_FALSE(block.NoAnswer);
        return 0;
    });
    std::lock_guard<std::mutex> lock(sys->Line[3].Lock);
    EXPECT_FALSE(sys->Line[3].Dev[4].NoAnswer);  // no 20 s have passed on the clock
}

TEST_F(UdpPollThread, AnAlarmIsDecodedAndTheLatchResetIsAcknowledgedAndFollowedByAStatePoll) {
    const int port = FreeUdpPort("127.0.0.12");
    startSimulator("127.0.0.12", port);
    loadLine(sys->Line[0], "127.0.0.12", port, false);
    // What the main thread does with a latched alarm reported twice: it asks for the latch reset.
    std::atomic<int> resets{0};
    main.onStep = [&](int, int) {
        locked(sys->Line[0], [&](auto& block) {
            if (Cur(block.Inputs[2], kWas) == 1 && block.Command == 0 && resets.load() == 0) {
                block.Command = 2;
                block.CommandRepeat = 0;
                ++resets;
            }
            return 0;
        });
    };
    std::vector<std::unique_ptr<TKavoOprosThread>> threads;
    threads.push_back(std::make_unique<TKavoOprosThread>(sys->Line[0], 0, main.caller, main.sync(), clock));
    threads[0]->Start();
    ASSERT_TRUE(main.serveUntil([&] { return heard().size() >= 2; }));
    control("dev " + address + " 255 inputs 04");
    ASSERT_TRUE(main.serveUntil([&] { return resets.load() == 1; }));
    control("dev " + address + " 255 inputs 00");
    ASSERT_TRUE(main.serveUntil([&] {
        return locked(sys->Line[0], [](auto& b) { return b.Command == 0 && Cur(b.Inputs[2], kWas) == 0; });
    }));
    StopPollThreads(threads, main.caller);

    const auto frames = heard();
    size_t reset = 0;
    while (reset < frames.size() && frames[reset] != Bytes{0xB5, 0xFF, 0x00, 0x24, 0x23}) ++reset;
    ASSERT_LT(reset + 1, frames.size());
    EXPECT_EQ(frames[reset + 1], (Bytes{0xB5, 0xFF, 0x00, 0x22, 0x21}));
    EXPECT_EQ(std::count(frames.begin(), frames.end(), frames[reset]), 1);  // acknowledged at once
}

TEST_F(UdpPollThread, TwentySecondsOfSilenceLoseTheBlockAndItsNextAnswerBringsItBack) {
    const int port = FreeUdpPort("127.0.0.13");
    startSimulator("127.0.0.13", port);
    loadLine(sys->Line[1], "127.0.0.13", port, false);
    std::vector<std::unique_ptr<TKavoOprosThread>> threads;
    threads.push_back(std::make_unique<TKavoOprosThread>(sys->Line[1], 1, main.caller, main.sync(), clock));
    threads[0]->Start();
    auto noAnswer = [&] { return locked(sys->Line[1], [](auto& b) { return b.NoAnswer; }); };
    ASSERT_TRUE(main.serveUntil([&] { return heard().size() >= 2; }));
    control("dev " + address + " 255 silent");
    clock.jumpSeconds(15);
    const size_t before = main.steps().size();
    ASSERT_TRUE(main.serveUntil([&] { return main.steps().size() >= before + 4; }));
    EXPECT_FALSE(noAnswer());
    clock.jumpSeconds(6);
    ASSERT_TRUE(main.serveUntil(noAnswer));
    control("dev " + address + " 255 silent off");
    control("dev " + address + " 255 inputs 01");
    ASSERT_TRUE(main.serveUntil([&] {
        return locked(sys->Line[1], [](auto& b) { return !b.NoAnswer && Cur(b.Inputs[0], kState) == 1; });
    }));
    StopPollThreads(threads, main.caller);
}

TEST_F(UdpPollThread, RefusedDatagramsNeverEndTheThreadAndTheBlockIsFoundOnceItListens) {
    const int port = FreeUdpPort("127.0.0.14");
    ASSERT_GT(port, 0);
    sys->Line[2].Host = "127.0.0.14";
    loadLine(sys->Line[2], "127.0.0.14", port, false);
    std::vector<std::unique_ptr<TKavoOprosThread>> threads;
    threads.push_back(std::make_unique<TKavoOprosThread>(sys->Line[2], 2, main.caller, main.sync(), clock));
    threads[0]->Start();
    ASSERT_TRUE(main.serveUntil([&] { return main.steps().size() >= 8; }));
    EXPECT_FALSE(threads[0]->Finished());
    clock.jumpSeconds(21);
    ASSERT_TRUE(main.serveUntil([&] { return locked(sys->Line[2], [](auto& b) { return b.NoAnswer; }); }));
    startSimulator("127.0.0.14", port);
    ASSERT_TRUE(main.serveUntil([&] {
        return locked(sys->Line[2], [](auto& b) { return !b.NoAnswer && Cur(b.Inputs[0], kEnabled) == 1; });
    }));
    EXPECT_FALSE(threads[0]->Finished());
    StopPollThreads(threads, main.caller);
}

TEST_F(UdpPollThread, TheCloseEndsEveryThreadWithinASecondWhileTheBlocksChangeAllTheTime) {
    const int port = FreeUdpPort("127.0.0.15");
    startSimulator("127.0.0.15", port);
    std::vector<std::unique_ptr<TKavoOprosThread>> threads;
    for (int l = 0; l < 3; ++l) {
        loadLine(sys->Line[static_cast<size_t>(l)], "127.0.0.15", port, l == 1);
        threads.push_back(std::make_unique<TKavoOprosThread>(sys->Line[static_cast<size_t>(l)], l, main.caller,
                                                             main.sync(), clock));
    }
    // The main thread writes commands while the threads decode.
    main.onStep = [&](int line, int) {
        locked(sys->Line[static_cast<size_t>(line)], [](auto& b) {
            if (b.Command == 0) {
                b.Command = 4;
                b.CommandRepeat = 0;
                b.Outputs[0].Wanted = 2;
            }
            return 0;
        });
    };
    for (auto& t : threads) t->Start();
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        for (int i = 0; flooding.load(); ++i) {
            script->control("dev " + address + " 255 inputs " + (i % 2 ? "FF" : "00"));
            std::this_thread::sleep_for(1ms);
        }
    });
    ASSERT_TRUE(main.serveUntil([&] { return main.steps().size() >= 20; }));
    const auto start = std::chrono::steady_clock::now();
    StopPollThreads(threads, main.caller);
    const auto took = std::chrono::steady_clock::now() - start;
    flooding.store(false);
    flood.join();
    EXPECT_TRUE(threads.empty());
    EXPECT_LT(took, 1s);
}

TEST_F(UdpPollThread, BrisaTavelUnitsAreDecodedAndBlockDevicesPolledWithTheirRepliesPassedOver) {
    const int port = FreeUdpPort("127.0.0.20");
    ASSERT_GT(port, 0);
    startSimulator("127.0.0.20", port, "kavo");
    control("dev " + address + " 5 kind brisa");   // device index 4
    control("dev " + address + " 3 kind brisam");  // device index 2
    auto& line = sys->Line[6];
    line.Used = true;
    line.Host = "127.0.0.20";
    line.Port = port;
    auto& block = line.Dev[2];
    block.Present = true;
    block.Kind = kKindBlock;
    block.Inputs.resize(1);
    auto& unit = line.Dev[4];
    unit.Present = true;
    unit.Kind = kKindBrisa;
    unit.Inputs.resize(4);
    line.PollOrder[0] = 2;
    line.PollOrder[1] = 4;
    line.PollCount = 2;
    auto withLine = [&](auto f) {
        std::lock_guard<std::mutex> lock(line.Lock);
        return f();
    };
    // The four units' values of the Brisa/Tavel device, as {Was, State, ElemBit} each, then the
    // device's remote-test flags and unit 0's two tamper bits.
    auto unitValues = [&] {
        return withLine([&] {
            std::vector<int> v;
            for (const auto& u : unit.Inputs)
                for (UnitValue k : {kWas, kState, kElemBit})
                    v.push_back(Cur(u, k));
            v.insert(v.end(),
                     {unit.Flag1, unit.Flag2, Cur(unit.Inputs[0], kTamperBit6), Cur(unit.Inputs[0], kTamperBit7)});
            return v;
        });
    };
    std::vector<std::unique_ptr<TKavoOprosThread>> threads;
    threads.push_back(std::make_unique<TKavoOprosThread>(line, 6, main.caller, main.sync(), clock));
    threads[0]->Start();

    // Each case steers the device and waits for the values its next state reply gives. The
    // device's reply bits (0x33, three bytes): byte 5 bit 1 element 1 and bit 3 element 2
    // triggered, bit 6 supply fault, bit 7 fault; byte 6 bits 0-3 faulty elements, bit 5
    // element 3 and bit 7 element 4 triggered. The line reads them as the unit fields.
    struct Case {
        const char* what;
        std::vector<std::string> steer;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"quiet", {}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"elements 1 and 3 triggered: the latched alarm of units 0 and 2",
         {"alarm 1 3"},
         {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"element 2 faulty, supply fault and fault",
         {"elementfault 2", "supply on", "fault on"},
         {1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1}},
        {"a remote test answered by element 2 only: its report (byte 5 bit 5) shows that element",
         {"dk pass 2", "dk now"},
         {0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& s : c.steer)
            control("dev " + address + " 5 " + s);
        EXPECT_TRUE(main.serveUntil([&] { return unitValues() == c.want; })) << ::testing::PrintToString(unitValues());
    }

    // 20 s later only the Brisa/Tavel device still counts as answering: the block device's
    // replies are passed over.
    clock.jumpSeconds(21);
    ASSERT_TRUE(main.serveUntil([&] { return withLine([&] { return block.NoAnswer; }); }));
    const size_t before = main.steps().size();
    ASSERT_TRUE(main.serveUntil([&] { return main.steps().size() >= before + 3; }));
    EXPECT_FALSE(withLine([&] { return unit.NoAnswer; }));
    StopPollThreads(threads, main.caller);

    // Each device got its own state poll and nothing else: the block device the extended one.
    const Bytes blockPoll{0xB5, 0x03, 0xFE, 0x00, 0x2E, 0x2F};
    const Bytes unitPoll{0xB5, 0x05, 0x00, 0x2E, 0x33};
    const auto frames = heard();
    ASSERT_GE(frames.size(), 4u);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i], i % 2 == 0 ? blockPoll : unitPoll) << i;
}

// The main-thread step with a window that records its events and reactions (main thread only).
class EventLog : public UdpStatesHost {
public:
    struct Event {
        int code, type, unit;
        bool operator==(const Event&) const = default;
    };
    std::vector<Event> events;
    int reactions = 0;
    void recordUdpEvent(const kavox::journal::EventArgs& a, int) override { events.push_back({a.code, a.devType, a.num2}); }
    void setIcon(int, int) override {}
    void setSoundLevel(int) override {}
    void alarmReactions(int, int, int) override { ++reactions; }
    std::vector<int> outputNodes(const std::string&, int) override { return {}; }
    std::optional<Selection> selection() override { return std::nullopt; }
    std::string lineAddress(int) override { return {}; }
    int count(int code, int type) const {
        return static_cast<int>(std::count_if(events.begin(), events.end(),
                                              [&](const Event& e) { return e.code == code && e.type == type; }));
    }
};

TEST_F(UdpPollThread, AlarmLatchResetSilenceAndReturnOfTheBlockAsTheJournalSeesThem) {
    const int port = FreeUdpPort("127.0.0.16");
    startSimulator("127.0.0.16", port);
    auto& line = sys->Line[5];
    loadLine(line, "127.0.0.16", port, false);
    for (int i = 0; i < 8; ++i) line.Dev[kPemoDevice].Inputs[i].NodeIndex = 10 + i;
    for (int j = 0; j < 4; ++j) {
        line.Dev[kPemoDevice].Outputs[j].Present = true;
        line.Dev[kPemoDevice].Outputs[j].NodeIndex = 20 + j;
    }
    EventLog log;
    int syncs = 0;  // main thread only
    std::vector<std::unique_ptr<TKavoOprosThread>> threads;
    threads.push_back(std::make_unique<TKavoOprosThread>(
        line, 5, main.caller,
        [&](int l, int d, double t) {
            ++syncs;
            SyncStates(sys->Line[l], l, d, t, log);
        },
        clock));
    threads[0]->Start();
    ASSERT_TRUE(main.serveUntil([&] { return log.count(1, 11) == 8 && log.count(100, 12) == 4; }));
    log.events.clear();
    script->model(address)->clearHeard();

    control("dev " + address + " 255 inputs 08");
    ASSERT_TRUE(main.serveUntil([&] {
        for (const auto& f : heard())
            if (f == Bytes{0xB5, 0xFF, 0x00, 0x24, 0x23}) return true;
        return false;
    }));
    control("dev " + address + " 255 inputs 00");
    // The reset that follows the end of the alarm clears the latch; the alarm stays recorded once.
    ASSERT_TRUE(main.serveUntil([&] {
        return locked(line, [](auto& b) { return Cur(b.Inputs[3], kWas) == 0 && b.Command == 0; });
    }));
    EXPECT_EQ(log.count(20, 11), 1);
    EXPECT_EQ(log.reactions, 1);
    log.events.clear();

    control("dev " + address + " 255 silent");
    clock.jumpSeconds(21);
    ASSERT_TRUE(main.serveUntil([&] { return log.count(10, 11) == 8 && log.count(10, 12) == 4; }));
    const int lost = syncs;
    ASSERT_TRUE(main.serveUntil([&] { return syncs >= lost + 4; }));
    EXPECT_EQ(log.count(10, 11), 8);  // once
    log.events.clear();

    control("dev " + address + " 255 latched 02");
    control("dev " + address + " 255 silent off");
    ASSERT_TRUE(main.serveUntil([&] { return log.count(1, 11) == 7 && log.count(20, 11) == 1 && log.count(100, 12) == 4; }));
    StopPollThreads(threads, main.caller);
}

TEST(SyncCallerClose, AThreadWaitingForTheMainThreadEndsWhenAskedToStopWithoutBeingServed) {
    SyncCaller caller;
    std::atomic<bool> stop{false};
    std::atomic<bool> ran{false};
    std::atomic<int> result{-1};
    std::thread t([&] { result.store(caller.call([&] { ran.store(true); }, stop) ? 1 : 0); });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(result.load(), -1);  // still waiting for the main thread
    stop.store(true);
    caller.notifyStop();
    t.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(caller.serve(), 0);  // the call was withdrawn
    EXPECT_FALSE(ran.load());
}

}  // namespace
