// The auxiliary devices over a scripted line and a fake clock: the matrix tour's bytes and their
// times, the camera selection and pan-tilt controls, the relay poll (agreeing answers, silence,
// off-delay, pictures and events) and the display boards (frames, labels, acknowledgement, reset,
// blinking). The bytes expected are written from the wire layout, not with the server's codec.
#include "auxtestbed.h"

#include "common/clock.h"
#include "common/eventcodes.h"
#include "server/aux/adampoll.h"
#include "server/aux/lomarmatrix.h"
#include "server/aux/tabloboards.h"
#include "server/aux/voskel.h"
#include "tests/support/boardframe.h"
#include "tests/support/scriptedline.h"
#include "tests/support/testfakes.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

using kavox::EventCode;
using kavox::aux::Ptz;
using kavox::testsupport::ScriptedLine;
using Bytes = ScriptedLine::Bytes;
using namespace kavox::auxtest;

namespace {

// A port over a scripted line, opened, on a fake clock.
struct ScriptedPort : ::testing::Test {
    void SetUp() override {
        kavox::SetClock(&clock);
        port.SetDevice(std::make_unique<ScriptedLine>(script));
        ASSERT_EQ(port.Open(1, 9600), 1);
    }
    void TearDown() override {
        port.Close();
        kavox::SetClock(nullptr);
    }
    // Every byte written, in order.
    Bytes written() const {
        Bytes all;
        for (const auto& w : script.writes)
            all.insert(all.end(), w.bytes.begin(), w.bytes.end());
        return all;
    }
    kavox::FakeClock clock{0};
    ScriptedLine::Script script;
    kavox::serial::CSerial port;
};

// ---- video matrix ----------------------------------------------------------------------------

struct Matrix : ScriptedPort {
    void SetUp() override {
        ScriptedPort::SetUp();
        for (int c : {3, 5, 9, 12})
            sys.Monitor[1].Camera[static_cast<std::size_t>(c - 1)] = true;
        sys.Monitor[1].Present = true;
    }
    // What a reaction does: the tour list from position 0, position and wait 0, running.
    void startTour(int monitor, std::vector<int> cameras) {
        auto& m = sys.Monitor[static_cast<std::size_t>(monitor - 1)];
        m.Present = true;
        m.TourPos = 0;
        m.TourWait = 0;
        for (std::size_t i = 0; i < cameras.size(); ++i)
            m.Tour[i] = cameras[i];
        m.TourActive = true;
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            matrix.TvTimerTimer();
            clock.advance(kavox::aux::kTvTimerMs);
        }
    }
    kavox::tables::TLomarSys sys;
    int portNum = 2;
    kavox::aux::LomarMatrix matrix{sys, port, portNum};
};

TEST_F(Matrix, ThreeCameraTourOnMonitorTwo) {
    EXPECT_EQ(matrix.dwellLimit(), 6);
    startTour(2, {3, 5, 9});
    ticks(120);
    // Monitor 2 (index 1) is served at ticks 1, 5, 9, ... (every 400 ms from 100 ms on).
    // Byte: monitor index 1 in bits 7..6 (0x40) OR the camera 0..31 (Num2 - 1).
    std::vector<std::pair<uint32_t, uint8_t>> got;
    for (const auto& w : script.writes)
        got.push_back({w.atMs, w.bytes.at(0)});
    std::vector<std::pair<uint32_t, uint8_t>> want;
    for (int visit = 0; visit < 23; ++visit) {
        const uint8_t cam = visit < 7 ? 2 : visit < 15 ? 4 : 8;
        want.push_back({static_cast<uint32_t>(100 + 400 * visit), static_cast<uint8_t>(0x40 | cam)});
    }
    EXPECT_EQ(got, want);
    // First camera 2.8 s (7 visits), the second 3.2 s later; the 24th visit ends the tour and
    // sends nothing (the matrix keeps the last camera).
    EXPECT_FALSE(sys.Monitor[1].TourActive);
    EXPECT_EQ(sys.Monitor[1].Tour[0], 0);
    EXPECT_EQ(sys.Monitor[1].TourPos, 0);
}

TEST_F(Matrix, ThirtyTwoCameraTourStaysOnTheLast) {
    std::vector<int> all;
    for (int c = 1; c <= 32; ++c)
        all.push_back(c);
    startTour(1, all);
    ticks(4 * (7 + 31 * 8 + 40));
    EXPECT_TRUE(sys.Monitor[0].TourActive);
    EXPECT_EQ(sys.Monitor[0].TourPos, 31);
    const Bytes w = written();
    ASSERT_GE(w.size(), 40u);
    for (std::size_t i = w.size() - 40; i < w.size(); ++i)
        EXPECT_EQ(w[i], 31) << i;  // monitor 0, camera 31, again and again
}

TEST_F(Matrix, TreeClickStopsTheTourAndShowsTheCamera) {
    startTour(2, {3, 5, 9});
    ticks(2);
    script.writes.clear();
    const kavox::tables::SLomarObj camera{1, 2, 12};
    EXPECT_EQ(matrix.LomarTreeClick(&camera), std::optional<std::string>("Монитор:2 Камера:11"));
    EXPECT_FALSE(sys.Monitor[1].TourActive);
    EXPECT_EQ(written(), Bytes({0x40 | 11}));
    ticks(40);
    EXPECT_EQ(written(), Bytes({0x40 | 11}));  // no tour any more
    const kavox::tables::SLomarObj monitor{0, 3, 0};
    EXPECT_EQ(matrix.LomarTreeClick(&monitor), std::optional<std::string>("Монитор:3"));
    EXPECT_EQ(matrix.LomarSelCamera, 0);
    EXPECT_EQ(matrix.LomarTreeClick(nullptr), std::nullopt);
    EXPECT_EQ(matrix.LomarSelMonitor, 3);
}

TEST_F(Matrix, PanTiltControlsAndTheirRelease) {
    const kavox::tables::SLomarObj camera{1, 2, 5};
    matrix.LomarTreeClick(&camera);
    startTour(2, {3, 5});
    script.writes.clear();
    // The eight controls for monitor 2 (index 1): codes 21 20 22 23 27 26 25 24 with 0x40.
    const std::vector<std::pair<Ptz, uint8_t>> controls = {
        {Ptz::Left, 0x61},   {Ptz::Right, 0x60},   {Ptz::Up, 0x62},        {Ptz::Down, 0x63},
        {Ptz::ZoomIn, 0x67}, {Ptz::ZoomOut, 0x66}, {Ptz::FocusNear, 0x65}, {Ptz::FocusFar, 0x64}};
    for (const auto& [control, byte] : controls) {
        script.writes.clear();
        matrix.PtzPress(control);
        matrix.PtzRelease();
        EXPECT_EQ(written(), Bytes({byte, 0x44})) << static_cast<int>(control);
    }
    EXPECT_FALSE(sys.Monitor[1].TourActive);  // the press stopped the tour
    // The movement stays remembered: a later release selects again, until Ctrl + another key.
    script.writes.clear();
    matrix.PtzRelease();
    EXPECT_EQ(written(), Bytes({0x44}));
    matrix.PtzOtherKey();
    matrix.PtzRelease();
    EXPECT_EQ(written(), Bytes({0x44}));
    // A monitor node selected: the press moves, the release has no camera to send.
    const kavox::tables::SLomarObj monitor{0, 4, 0};
    matrix.LomarTreeClick(&monitor);
    script.writes.clear();
    matrix.PtzPress(Ptz::Up);
    matrix.PtzRelease();
    EXPECT_EQ(written(), Bytes({0xE2}));
}

TEST_F(Matrix, WithoutAPortNothingIsSent) {
    portNum = 0;
    startTour(2, {3, 5});
    ticks(20);
    const kavox::tables::SLomarObj camera{1, 2, 5};
    EXPECT_EQ(matrix.LomarTreeClick(&camera), std::optional<std::string>("Монитор:2 Камера:4"));
    matrix.PtzPress(Ptz::Left);
    matrix.PtzRelease();
    EXPECT_TRUE(script.writes.empty());
    EXPECT_EQ(matrix.LomarTourTick, 0);
}

// ---- TV-output image ---------------------------------------------------------------------------

TEST_F(ScriptedPort, VoskelImageGoesOutWholeWhenThePortIsSet) {
    kavox::tables::TVoskelSys sys;
    sys.SetOutput(1, true);
    sys.SetOutput(480, true);
    kavox::aux::VoskelTimerTimer(sys, port, 0);
    EXPECT_TRUE(script.writes.empty());
    kavox::aux::VoskelTimerTimer(sys, port, 3);
    Bytes want(128, 0);
    want[2] = 0x81;        // point 1: block 0, byte 2, bit 0
    want[96 + 31] = 0x88;  // point 480: block 3, byte 2 + 119 / 4 = 31, bit 3
    EXPECT_EQ(written(), want);
    EXPECT_EQ(script.writes.size(), 128u);  // byte by byte
}

// ---- relay modules -----------------------------------------------------------------------------

struct Relays : ScriptedPort {
    void SetUp() override {
        ScriptedPort::SetUp();
        script.answer = [this](const Bytes& b) {
            heard.insert(heard.end(), b.begin(), b.end());
            if (b.size() == 1 && b[0] == 0x0D && !silent) return answer;  // after the request's CR
            return Bytes{};
        };
    }
    void addRelay(int module, int relay, int autoOff = 0) {
        auto& m = sys.Module[static_cast<std::size_t>(module - 1)];
        m.RelayPresent[static_cast<std::size_t>(relay)] = true;
        m.AutoOff[static_cast<std::size_t>(relay)] = autoOff;
        nodes.push_back(AddRelayNode(tree, module, relay, "Реле"));
        ++objCount;
    }
    void list(std::vector<int> modules) {
        for (std::size_t i = 0; i < modules.size(); ++i)
            sys.ModuleList[i] = modules[i];
    }
    static Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
    void tick() {
        poll.Adam4068TimerTimer();
        clock.advance(100);
    }

    kavox::tables::TAdam4068Sys sys;
    kavox::config::ObjectTreeModel tree;
    RecordingEvents events;
    RecordingConsole console;
    std::string fn = "Иванов", n1 = "Иван", n2 = "Иванович";
    int portNum = 4, objCount = 0;
    kavox::aux::AdamPoll poll{{sys, port, portNum, objCount, tree, events, console, fn, n1, n2}};
    Bytes answer = text("!050000\r");
    bool silent = false;
    Bytes heard;
    std::vector<int> nodes;
};

TEST_F(Relays, TwoAgreeingAnswersAcceptTheStates) {
    for (int r = 0; r < 4; ++r)
        addRelay(0x1A, r);
    list({0x1A});
    tick();  // nothing to read yet; asks "$1A6"
    EXPECT_EQ(heard, text("#**$1A6\r"));
    EXPECT_EQ(console.pictures[nodes[0]], 6);
    tick();  // first answer: not taken yet
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(sys.Module[0x19].State[static_cast<std::size_t>(r)], 0);
    tick();  // second agreeing answer
    const std::vector<int> want = {EventCode::On, EventCode::Off, EventCode::On, EventCode::Off};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(sys.Module[0x19].State[static_cast<std::size_t>(r)], want[static_cast<std::size_t>(r)]);
        EXPECT_EQ(console.pictures[nodes[static_cast<std::size_t>(r)]], r % 2 == 0 ? 23 : 24);
    }
    ASSERT_EQ(events.events.size(), 4u);  // one event per relay
    EXPECT_EQ(events.events[0].code, EventCode::On);
    EXPECT_EQ(events.events[0].devType, 7);
    EXPECT_EQ(events.events[0].num1, 0x1A);
    EXPECT_EQ(events.events[1].num2, 1);
    EXPECT_EQ(events.events[1].code, EventCode::Off);
    EXPECT_EQ(events.events[0].opFn, "Иванов");
    tick();
    tick();
    EXPECT_EQ(events.events.size(), 4u);  // nothing changed, nothing recorded
}

TEST_F(Relays, SevenSilentPollsLoseTheModule) {
    addRelay(3, 0);
    addRelay(3, 5);
    list({3});
    for (int i = 0; i < 3; ++i)
        tick();
    ASSERT_EQ(sys.Module[2].State[0], EventCode::On);  // "!05": relays 0 and 2 on
    ASSERT_EQ(sys.Module[2].State[5], EventCode::Off);
    events.events.clear();
    silent = true;
    tick();  // reads the answer to the request sent before the module fell silent
    for (int i = 1; i <= 6; ++i) {
        tick();
        EXPECT_EQ(sys.Module[2].State[0], EventCode::On) << "silent poll " << i;
    }
    tick();  // the seventh
    EXPECT_EQ(sys.Module[2].State[0], EventCode::NoLink);
    EXPECT_EQ(sys.Module[2].State[5], EventCode::NoLink);
    EXPECT_EQ(console.pictures[nodes[0]], 8);
    ASSERT_EQ(events.events.size(), 2u);
    EXPECT_EQ(events.events[0].code, EventCode::NoLink);
    // Answers again: two agreeing answers bring the states back.
    silent = false;
    tick();
    tick();
    EXPECT_EQ(sys.Module[2].State[0], EventCode::On);
    EXPECT_EQ(sys.Module[2].State[5], EventCode::Off);
}

TEST_F(Relays, AWishIsWrittenAndAnOffDelayRunsOut) {
    addRelay(1, 2, 2);  // delay code 2: 10 s
    addRelay(2, 0);
    list({1, 2});
    answer = text("!000000\r");
    for (int i = 0; i < 4; ++i)
        tick();
    heard.clear();
    // The reaction's wish: relay 2 of module 1 on, off 10 s later.
    auto& m = sys.Module[0];
    m.Command[2] = EventCode::On;
    m.OffTime[2] = clock.now() + 10.0 / 86400;
    tick();
    tick();  // module 1's turn: its write, relay 2 on (the other relays as accepted, off)
    EXPECT_NE(std::string(heard.begin(), heard.end()).find("#010004\r"), std::string::npos);
    answer = text("!040000\r");
    const uint32_t switchedOn = clock.tickMs();
    heard.clear();
    uint32_t switchedOff = 0;
    for (int i = 0; i < 200 && !switchedOff; ++i) {
        tick();
        const std::string h(heard.begin(), heard.end());
        if (h.find("#010000\r") != std::string::npos) switchedOff = clock.tickMs();
    }
    ASSERT_NE(switchedOff, 0u);
    EXPECT_GE(switchedOff - switchedOn, 10000u);
    EXPECT_LE(switchedOff - switchedOn, 10500u);
}

TEST_F(Relays, AFullListWrapsAfterItsLastModule) {
    for (int a = 1; a <= 255; ++a)
        addRelay(a, 0);
    std::vector<int> all;
    for (int a = 1; a <= 255; ++a)
        all.push_back(a);
    list(all);
    for (int i = 0; i < 256; ++i)
        tick();
    EXPECT_EQ(poll.AdamPollIndex, 1);  // went round once (with the synchronised sampling)
    const std::string h(heard.begin(), heard.end());
    EXPECT_NE(h.find("$FF6\r#**$016\r"), std::string::npos);
}

// ---- display boards ------------------------------------------------------------------------------

struct Boards : ScriptedPort {
    void SetUp() override {
        ScriptedPort::SetUp();
        sys.Present = true;
        script.answer = [this](const Bytes& b) {
            frame.insert(frame.end(), b.begin(), b.end());
            Bytes reply;
            if (frame.size() == 37) {
                frames.push_back(frame);
                if (acks.count(frame[2])) reply = {0xE0, frame[2], 0x00};
                frame.clear();
            }
            return reply;
        };
    }
    static Bytes boardFrame(uint8_t addr, const Bytes& data) { return kavox::testsupport::BoardFrameBytes(addr, data); }
    kavox::tables::TTabloSys sys;
    bool blinking = false;
    RecordingEvents events;
    std::string name = "Модуль", fn = "Петров", n1 = "Пётр", n2 = "Петрович";
    kavox::aux::TabloBoards boards{{sys, port, blinking, events, name, fn, n1, n2}};
    Bytes frame;
    std::vector<Bytes> frames;
    std::set<uint8_t> acks;
};

TEST_F(Boards, NumberFrameAndTheEmptyBoards) {
    sys.Board[0].Number = 7;
    EXPECT_EQ(boards.TabloTimerTimer(), 1000);
    ASSERT_EQ(frames.size(), 4u);
    // Board 1: digits 0, 0, 7; rows 4 and 6 (r = 3, 5) of hundreds and tens carry bit 7.
    const uint8_t zero[9] = {28, 34, 34, 34, 34, 34, 34, 34, 28};
    const uint8_t seven[9] = {62, 2, 4, 4, 8, 8, 16, 16, 16};
    Bytes data(27, 0);
    for (int r = 0; r < 9; ++r) {
        const uint8_t dot = (r == 3 || r == 5) ? 0x80 : 0;
        data[static_cast<std::size_t>(3 * r)] = zero[r] | dot;
        data[static_cast<std::size_t>(3 * r + 1)] = zero[r] | dot;
        data[static_cast<std::size_t>(3 * r + 2)] = seven[r];
    }
    EXPECT_EQ(frames[0], boardFrame(1, data));
    Bytes empty(27, 0);
    empty[10] = 0x80;
    empty[16] = 0x80;
    EXPECT_EQ(frames[1], boardFrame(2, empty));
    EXPECT_EQ(Bytes(frames[1].begin(), frames[1].begin() + 8), Bytes({0xE0, 0, 2, 0, 0, 0x1B, 0xFD, 0xFD}));
    EXPECT_EQ(boards.Labels[0], "У007");
    EXPECT_EQ(boards.Labels[1], "     ");
    EXPECT_GE(clock.tickMs(), 4u * kavox::aux::kTabloFrameWaitMs);  // 50 ms after each frame
    EXPECT_LE(clock.tickMs(), 4u * kavox::aux::kTabloFrameWaitMs + 8);
}

TEST_F(Boards, ANumberIsSentUntilAcknowledged) {
    sys.Board[0].Number = 123;
    boards.TabloTimerTimer();
    boards.TabloTimerTimer();
    EXPECT_EQ(frames.size(), 8u);  // no acknowledgement: sent every tick
    acks = {1};
    boards.TabloTimerTimer();
    EXPECT_EQ(sys.Board[0].Sent, 123);
    frames.clear();
    boards.TabloTimerTimer();
    boards.TabloTimerTimer();
    ASSERT_EQ(frames.size(), 6u);  // boards 2..4 only: board 1 keeps its number
    for (const auto& f : frames)
        EXPECT_NE(f[2], 1);
    EXPECT_EQ(boards.Labels[0], "У123");
}

TEST_F(Boards, ResetShowsEqualsThenDarkAndForgets) {
    sys.Board[2].Number = 45;
    sys.Board[2].Sent = 45;
    boards.TabloResetItemClick();
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].code, 906);
    EXPECT_EQ(events.events[0].devType, 0);
    EXPECT_EQ(events.events[0].name, "Модуль");
    EXPECT_EQ(events.events[0].opN2, "Петрович");
    boards.TabloTimerTimer();
    Bytes eq(27, 0);
    for (int i = 9; i <= 14; ++i)
        eq[static_cast<std::size_t>(i)] = 0x7E;
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], boardFrame(255, eq));
    for (const auto& l : boards.Labels)
        EXPECT_EQ(l, "===");
    boards.TabloTimerTimer();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1], boardFrame(255, Bytes(27, 0)));
    for (const auto& l : boards.Labels)
        EXPECT_EQ(l, "");
    EXPECT_EQ(sys.Board[2].Number, 0);
    EXPECT_EQ(sys.Board[2].Sent, 0);
    EXPECT_EQ(sys.ResetRequest, 0);
    EXPECT_EQ(events.events.size(), 1u);
}

TEST_F(Boards, BlinkingAlternatesLitAndDark) {
    blinking = true;
    acks = {1, 2, 3, 4};
    sys.Board[3].Number = 9;
    EXPECT_EQ(boards.TabloTimerTimer(), 1000);  // lit
    EXPECT_EQ(sys.Board[3].Sent, 9);
    EXPECT_EQ(boards.TabloTimerTimer(), 250);  // dark: one all-zero frame to every board
    EXPECT_EQ(frames.back(), boardFrame(255, Bytes(27, 0)));
    EXPECT_EQ(sys.Board[3].Sent, 0);
    EXPECT_EQ(boards.Labels[3], "");
    frames.clear();
    EXPECT_EQ(boards.TabloTimerTimer(), 1000);  // lit again: the number sent anew
    EXPECT_EQ(frames.size(), 4u);
    EXPECT_EQ(boards.Labels[3], "У009");
    sys.Present = false;
    EXPECT_EQ(boards.TabloTimerTimer(), -1);
}

TEST(BoardFont, NumbersAboveNineHundredNinetyNineLeaveTheHundredsDark) {
    const auto d = kavox::aux::BoardNumberData(1234);  // hundreds 12: dark, tens 3, units 4
    for (int r = 0; r < 9; ++r) {
        EXPECT_EQ(d[static_cast<std::size_t>(3 * r)], (r == 3 || r == 5) ? 0x80 : 0) << r;
        EXPECT_EQ(d[static_cast<std::size_t>(3 * r + 2)], kavox::aux::BoardFontRows(4)[static_cast<std::size_t>(r)]);
    }
    EXPECT_EQ(kavox::aux::BoardLabel(1234), "У1234");
}

}  // namespace
