// The auxiliary devices over real ports: devsim's models of the video matrix, the TV-output unit,
// the relay modules and the display boards on pseudo-terminals, the server's logic on the other
// end. The tours and the relay off-delay run in virtual time (a fake clock; each tick waits for
// the device's bytes in real time); the boards run on the real clock, as their acknowledgement
// must arrive within the 50 ms the tick waits.
#include "auxtestbed.h"

#include "common/clock.h"
#include "common/eventcodes.h"
#include "server/aux/adampoll.h"
#include "server/aux/lomarmatrix.h"
#include "server/aux/tabloboards.h"
#include "server/aux/voskel.h"
#include "server/poll/linepoll.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testfakes.h"
#include "tools/devsim/auxdev/adamline.h"
#include "tools/devsim/auxdev/boardline.h"
#include "tools/devsim/auxdev/matrixline.h"
#include "tools/devsim/auxdev/voskelline.h"
#include "tools/devsim/core/simulator.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using kavox::EventCode;
using namespace kavox::auxtest;
namespace dev = kavox::devsim::auxdev;

namespace {

constexpr int kMatrixPort = 11, kVoskelPort = 12, kAdamPort = 13, kBoardPort = 14;

// Waits (real time, at most 2 s) until done() holds.
bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

struct AuxPty : ::testing::Test {
    void SetUp() override {
        sim = std::make_unique<kavox::devsim::Simulator>(home.path);
        matrix = &sim->addLine(kMatrixPort, std::make_unique<dev::MatrixLine>());
        voskel = &sim->addLine(kVoskelPort, std::make_unique<dev::VoskelLine>());
        adam = &sim->addLine(kAdamPort, std::make_unique<dev::AdamLine>());
        boards = &sim->addLine(kBoardPort, std::make_unique<dev::BoardLine>());
        sim->start();
        ASSERT_EQ(lomarCom.Open(kMatrixPort, 3125), 1);  // a rate only termios2 can set
        ASSERT_EQ(voskelCom.Open(kVoskelPort, 19200), 1);
        ASSERT_EQ(adamCom.Open(kAdamPort, 9600), 1);
        ASSERT_EQ(tabloCom.Open(kBoardPort, 115200), 1);
    }
    void TearDown() override {
        kavox::SetClock(nullptr);
        for (auto* p : {&lomarCom, &voskelCom, &adamCom, &tabloCom})
            p->Close();
        sim.reset();
    }

    kavox::testsupport::HomeFolder home{"kavox_aux_pty"};
    std::unique_ptr<kavox::devsim::Simulator> sim;
    dev::MatrixLine* matrix = nullptr;
    dev::VoskelLine* voskel = nullptr;
    dev::AdamLine* adam = nullptr;
    dev::BoardLine* boards = nullptr;
    kavox::serial::CSerial lomarCom, voskelCom, adamCom, tabloCom;
    kavox::FakeClock clock{0};
};

TEST_F(AuxPty, ThreeCameraTourReachesTheMatrixInTime) {
    kavox::SetClock(&clock);
    kavox::tables::TLomarSys sys;
    auto& mon = sys.Monitor[1];
    mon.Present = true;
    mon.TourPos = 0;
    mon.TourWait = 0;
    mon.Tour[0] = 3;
    mon.Tour[1] = 5;
    mon.Tour[2] = 9;
    mon.TourActive = true;
    int portNum = kMatrixPort;
    kavox::aux::LomarMatrix lomar(sys, lomarCom, portNum);
    // Per command the matrix received: the virtual time of the tick that sent it.
    std::vector<std::pair<uint32_t, int>> seen;
    for (int t = 0; t < 110; ++t) {
        const uint32_t at = clock.tickMs();
        lomar.TvTimerTimer();
        if (t % 4 == 1 && t < 4 * 23) {
            ASSERT_TRUE(waitFor([&] { return matrix->commands().size() > seen.size(); }));
        }
        const auto cmds = matrix->commands();
        for (std::size_t i = seen.size(); i < cmds.size(); ++i) {
            EXPECT_EQ(cmds[i].monitor, 1);
            seen.push_back({at, cmds[i].code});
        }
        clock.advance(kavox::aux::kTvTimerMs);
    }
    // Camera 2 (Num2 3) from 100 ms for 2.8 s, camera 4 for 3.2 s, camera 8 for 3.2 s, then the
    // tour ends and the matrix keeps camera 8.
    std::vector<std::pair<uint32_t, int>> want;
    for (int visit = 0; visit < 23; ++visit)
        want.push_back({static_cast<uint32_t>(100 + 400 * visit), visit < 7 ? 2 : visit < 15 ? 4 : 8});
    EXPECT_EQ(seen, want);
    EXPECT_EQ(matrix->shown()[1], 8);
    EXPECT_FALSE(mon.TourActive);
}

TEST_F(AuxPty, VoskelUnitReceivesWholeImages) {
    kavox::tables::TVoskelSys sys;
    sys.SetOutput(7, true);
    sys.SetOutput(121, true);
    for (int i = 0; i < 3; ++i) {
        kavox::aux::VoskelTimerTimer(sys, voskelCom, kVoskelPort);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(waitFor([&] { return voskel->images().size() == 3; }));
    for (const auto& img : voskel->images()) {
        EXPECT_TRUE(dev::VoskelImageWellFormed(img));
        EXPECT_EQ(dev::VoskelPoints(img), std::vector<int>({7, 121}));
    }
}

// The relay poll with the line poll's real alarm reaction: a sensor's alarm switches relay 3 of
// module 2 on, with delay code 2 (10 s).
struct RelayPty : AuxPty {
    void SetUp() override {
        AuxPty::SetUp();
        kavox::SetClock(&clock);
        tree.nodes.push_back({});
        kavox::config::ObjNode sensor;
        sensor.obj.Type = kavox::ObjectType::KavoMirta;
        sensor.obj.Name = "Датчик";
        sensorNode = tree.append(0, sensor);
        kavox::config::ObjNode relay;
        relay.obj.Type = kavox::ObjectType::AdamRelay;
        relay.obj.Num1 = 2;
        relay.obj.Num2 = 3;
        relay.obj.AdamOff = 2;
        relay.obj.Name = "Прожектор";
        relayNode = tree.append(sensorNode, relay);
        auto& m = tables.Adam4068Sys->Module[1];
        m.RelayPresent[3] = true;
        m.AutoOff[3] = 2;
        tables.Adam4068Sys->ModuleList[0] = 2;
        settings.AdamPortNum = kAdamPort;
        settings.AdamObjCount = 1;
        adam->setModule(2, {});
    }
    // One relay tick, then the module's answer given time to arrive. With one module in the list
    // every tick sends the synchronised sampling and then the module's request.
    void tick() {
        const std::size_t before = adam->requests().size();
        poll.Adam4068TimerTimer();
        waitFor([&] { return adam->requests().size() >= before + 2; });
        std::this_thread::sleep_for(std::chrono::milliseconds(dev::AdamLine::kAnswerDelayMs + 7));
        clock.advance(100);
    }

    kavox::tables::DeviceTables tables;
    kavox::config::CoreSettings settings;
    kavox::config::ObjectTreeModel tree;
    RecordingEvents events;
    RecordingConsole console;
    std::string fn = "Сидоров", n1 = "С", n2 = "С";
    int sensorNode = 0, relayNode = 0;
    kavox::aux::AdamPoll poll{
        {*tables.Adam4068Sys, adamCom, settings.AdamPortNum, settings.AdamObjCount, tree, events, console, fn, n1, n2}};
};

TEST_F(RelayPty, ReactionSwitchesOnAndTheDelaySwitchesOffAboutTenSecondsLater) {
    for (int i = 0; i < 3; ++i)
        tick();
    ASSERT_EQ(tables.Adam4068Sys->Module[1].State[3], EventCode::Off);
    EXPECT_EQ(console.pictures[relayNode], 24);

    // The alarm reaction of the line poll writes the wish; the relay poll carries it out.
    auto kavoPorts = std::make_unique<std::array<kavox::serial::CSerial, kavox::tables::kKavoLines>>();
    kavox::poll::PollConsole pollConsole;
    kavox::poll::DiagnosticsView diag;
    bool alarmFlag = false;
    kavox::poll::LinePoll line({tables, settings, tree, *kavoPorts, nullptr, events, pollConsole, diag, fn, n1, n2,
                                alarmFlag, nullptr, nullptr});
    line.RunAlarmReactions(sensorNode);
    const uint32_t alarmAt = clock.tickMs();
    adam->clearHeard();
    uint32_t onAt = 0, offAt = 0;
    for (int i = 0; i < 200 && !offAt; ++i) {
        tick();
        for (const auto& r : adam->requests()) {
            if (r.kind == 'W' && r.mask == 0x08 && !onAt) onAt = clock.tickMs();
            if (r.kind == 'W' && r.mask == 0x00 && onAt && !offAt) offAt = clock.tickMs();
        }
    }
    ASSERT_NE(onAt, 0u);
    ASSERT_NE(offAt, 0u) << "never switched off";
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_LE(onAt - alarmAt, 200u);  // written at the module's next turn
    EXPECT_GE(offAt - alarmAt, 10000u);
    EXPECT_LE(offAt - alarmAt, 10500u);
    EXPECT_EQ(adam->module(2).relays, 0x00);
    // Recorded: on once two answers agreed, then off.
    std::vector<int> codes;
    for (const auto& e : events.events)
        codes.push_back(e.code);
    EXPECT_EQ(codes, std::vector<int>({EventCode::Off, EventCode::On, EventCode::Off}));
    EXPECT_EQ(events.events[1].name, "Прожектор");
}

TEST_F(RelayPty, SevenSilentPollsGiveNoLink) {
    tables.Adam4068Sys->Module[1].AutoOff[3] = 0;  // no off-delay: the relay may stay on
    adam->setModule(2, {0x08, false});
    for (int i = 0; i < 3; ++i)
        tick();
    ASSERT_EQ(tables.Adam4068Sys->Module[1].State[3], EventCode::On);
    adam->setModule(2, {0x08, true});
    tick();  // reads the answer to the request sent before the module fell silent
    for (int i = 1; i <= 6; ++i) {
        tick();
        ASSERT_EQ(tables.Adam4068Sys->Module[1].State[3], EventCode::On) << "silent poll " << i;
    }
    tick();
    EXPECT_EQ(tables.Adam4068Sys->Module[1].State[3], EventCode::NoLink);
    EXPECT_EQ(console.pictures[relayNode], 8);
    ASSERT_FALSE(events.events.empty());
    EXPECT_EQ(events.events.back().code, EventCode::NoLink);
}

struct BoardPty : AuxPty {
    void SetUp() override {
        AuxPty::SetUp();
        sys.Present = true;
    }
    kavox::tables::TTabloSys sys;
    bool blinking = false;
    RecordingEvents events;
    std::string name = "Модуль", fn = "Оператор", n1 = "(null)", n2 = "(null)";
    kavox::aux::TabloBoards tablo{{sys, tabloCom, blinking, events, name, fn, n1, n2}};
    std::size_t framesTo(int addr) const {
        std::size_t n = 0;
        for (const auto& f : boards->frames())
            n += f.addr == addr ? 1 : 0;
        return n;
    }
};

TEST_F(BoardPty, ANumberIsAcknowledgedOnce) {
    boards->setAck(3, false);  // board 3 never acknowledges
    sys.Board[0].Number = 7;
    sys.Board[2].Number = 512;
    for (int i = 0; i < 4; ++i)
        tablo.TabloTimerTimer();
    ASSERT_TRUE(waitFor([&] { return framesTo(2) == 4; }));
    EXPECT_EQ(framesTo(1), 1u);  // acknowledged at once: sent once
    EXPECT_EQ(framesTo(3), 4u);  // never acknowledged: sent every tick
    EXPECT_EQ(sys.Board[0].Sent, 7);
    EXPECT_EQ(sys.Board[2].Sent, 0);
    EXPECT_EQ(dev::BoardShows(boards->picture(1)), "007");
    EXPECT_EQ(dev::BoardShows(boards->picture(3)), "512");
    EXPECT_EQ(dev::BoardShows(boards->picture(2)), "   ");  // the two dots only
    EXPECT_EQ(boards->picture(2)[10], 0x80);
    EXPECT_EQ(boards->badFrames(), 0);
    EXPECT_EQ(tablo.Labels[0], "У007");
    EXPECT_EQ(tablo.Labels[2], "У512");
}

TEST_F(BoardPty, ResetSequence) {
    sys.Board[1].Number = 42;
    tablo.TabloTimerTimer();
    ASSERT_EQ(sys.Board[1].Sent, 42);
    tablo.TabloResetItemClick();
    tablo.TabloTimerTimer();
    ASSERT_TRUE(waitFor([&] { return framesTo(255) == 1; }));
    for (int b = 1; b <= 4; ++b) {
        const auto p = boards->picture(b);
        for (std::size_t i = 0; i < p.size(); ++i)
            EXPECT_EQ(p[i], i >= 9 && i <= 14 ? 0x7E : 0) << b << " " << i;  // "===": rows 4 and 5 lit
    }
    EXPECT_EQ(tablo.Labels[1], "===");
    tablo.TabloTimerTimer();
    ASSERT_TRUE(waitFor([&] { return framesTo(255) == 2; }));
    for (int b = 1; b <= 4; ++b)
        EXPECT_EQ(boards->picture(b), dev::BoardPicture{}) << b;
    EXPECT_EQ(sys.Board[1].Number, 0);
    EXPECT_EQ(tablo.Labels[1], "");
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].code, EventCode::DisplayBoardReset);
    // The boards are free again: the next tick sends the empty board to each.
    tablo.TabloTimerTimer();
    ASSERT_TRUE(waitFor([&] { return framesTo(2) == 2; }));
    EXPECT_EQ(dev::BoardShows(boards->picture(2)), "   ");
}

}  // namespace
