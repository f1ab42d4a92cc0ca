// The version-1 block line against devsim's line controller on a pseudo-terminal, in real time:
// the controller sends its frame every 300 ms on its own, the server ticks every 250 ms.
#include "server/blocks/ulmen1line.h"

#include "common/inifile.h"
#include "common/objecttypes.h"
#include "server/config/loadconfig.h"
#include "tests/support/tempfolder.h"
#include "tools/devsim/core/simulator.h"
#include "tools/devsim/ulmen1/ulmen1line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

// One number serves the simulator's line, the opened port and, in the configuration test, the
// UlmenM_PortNum1 key, so all three meet on the same line.
constexpr int kPort = 21;

// Both calls append to one list in order of arrival, so a count covers an event whichever of the
// two brought it.
struct Events : kavox::poll::PollEvents {
    std::vector<kavox::journal::EventArgs> rows;
    void AddEvent(const kavox::journal::EventArgs& a) override { rows.push_back(a); }
    void AddEventPush(const kavox::journal::EventArgs& a) override { rows.push_back(a); }
    // A negative num3 counts the code for every input; inputs are numbered from 1, so count(20, 1)
    // is the alarms of input 1 alone.
    int count(int code, int num3 = -1) const {
        int n = 0;
        for (const auto& a : rows)
            n += a.code == code && (num3 < 0 || a.num3 == num3);
        return n;
    }
};

// The line works on the port, table, tree, events and host declared above it. It stands last so
// that it is destroyed first, while they still exist. The controller pointer is owned by the
// simulator and ends with it.
struct Ulmen1Pty : ::testing::Test {
    kavox::testsupport::HomeFolder home{"kavox_ulmen1_pty"};
    std::unique_ptr<kavox::devsim::Simulator> sim;
    kavox::devsim::ulmen1::Ulmen1Line* controller = nullptr;
    kavox::serial::CSerial port;
    kavox::tables::TDarvoSys darvo;
    kavox::config::ObjectTreeModel tree;
    Events events;
    kavox::blocks::Ulmen1Host host;
    std::unique_ptr<kavox::blocks::Ulmen1Line> line;

    void SetUp() override {
        sim = std::make_unique<kavox::devsim::Simulator>(home.path);
        controller = &sim->addLine(kPort, std::make_unique<kavox::devsim::ulmen1::Ulmen1Line>(300));
        sim->start();
        ASSERT_EQ(port.Open(kPort, 19200), 1);
        // The root must come first: it becomes node 0, which the inputs below name as their
        // parent.
        tree.append(-1, {});
        darvo.Kanal[0].Present = true;
        auto& bl = darvo.Kanal[0].Bl[0];
        bl.Present = true;
        // Table indexes start at 0 and object numbers at 1, so Sd[3] is input 4. The ninth input
        // is the tamper contact.
        for (int i = 0; i < 9; ++i) {
            kavox::tables::SCfgObj o;
            o.Type = kavox::ObjectType::BlockInput;
            o.Num1 = o.Num2 = 1;
            o.Num3 = i + 1;
            bl.Sd[i].Present = true;
            // The node index ties the table entry to its tree object; both have to describe the
            // same input.
            bl.Sd[i].NodeIndex = tree.append(0, {0, -1, 0, o});
        }
        ASSERT_FALSE(controller->device({"1", "1"}).has_value());  // block 1 present
        line = std::make_unique<kavox::blocks::Ulmen1Line>(darvo, port, tree, events, host,
                                                           kavox::blocks::Ulmen1Settings{});
    }
    void TearDown() override {
        port.Close();
        sim.reset();
    }
    // Ticks every 250 ms until done() holds; false after maxSeconds.
    bool tickUntil(const std::function<bool()>& done, double maxSeconds) {
        // Four ticks a second: 6 s gives 24 ticks. The condition is tested after each tick, and
        // once more after the last sleep.
        for (int n = 0; n < maxSeconds * 4; ++n) {
            line->OprosDarvoTimerTimer();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return done();
    }
    // A refused command marks the test failed but returns only from this helper; the test body
    // goes on.
    void set(std::vector<std::string_view> words) { ASSERT_FALSE(controller->device(words).has_value()); }
};

TEST_F(Ulmen1Pty, AlarmRemoteTestAndLinkLoss) {
    auto& in = darvo.Kanal[0].Bl[0].Sd;
    // Nine events of code 1, one for each input, show that the link is up before anything is
    // changed.
    ASSERT_TRUE(tickUntil([&] { return events.count(1) == 9; }, 6)) << "every input announced idle";

    set({"1", "1", "inputs", "01"});
    // The inputs word is a hexadecimal mask with input 1 in bit 0, so 01 raises input 1 only.
    ASSERT_TRUE(tickUntil([&] { return events.count(20, 1) == 1; }, 5));
    set({"1", "1", "inputs", "00"});
    // Two, because the first event 1 of this input was its announcement at the start.
    ASSERT_TRUE(tickUntil([&] { return events.count(1, 1) == 2; }, 5));

    // Remote test: input 4 does not answer.
    set({"1", "1", "dk", "F7"});
    // Mask F7 has bit 3 clear, which is input 4. The heard list is emptied here so that it later
    // holds the commands of this test alone.
    controller->clearHeard();
    // The channel is an index from 0 here, while the controller's commands and heard entries call
    // the same channel 1.
    ASSERT_TRUE(line->DkUlmenChannel(0, false));
    // The phase returns to 0 about 15 s after the start, when the results are taken; 20 s leaves a
    // margin.
    ASSERT_TRUE(tickUntil([&] { return darvo.Kanal[0].DkPhase == 0; }, 20));
    // The results are announced by ticks after the phase has ended, hence a second, short wait.
    ASSERT_TRUE(tickUntil([&] { return events.count(11, 4) == 1; }, 2));
    // Input 4 failed, and input 9, the tamper contact, lies outside the eight-bit answer mask.
    for (int i : {1, 2, 3, 5, 6, 7, 8})
        EXPECT_EQ(events.count(3, i), 1) << "input " << i;
    EXPECT_EQ(events.count(20), 1) << "answers during the test are no alarms";
    std::vector<std::vector<uint8_t>> dk;
    for (const auto& h : controller->heard())
        if (h.device == "1") dk.push_back(h.frame);
    // Exactly the start and then the stop command: a repeated or additional write to the channel
    // would break the equality.
    EXPECT_EQ(dk, (std::vector<std::vector<uint8_t>>{{0x80, 0x10}, {0x80, 0x00}}));
    EXPECT_FALSE(controller->dkRunning(1));

    // The controller goes off the line: one event 200, everything 10; back: states again.
    set({"line", "silent", "on"});
    // The link is given up at the 21st tick without a frame, about 5.25 s, so 8 s is enough.
    ASSERT_TRUE(tickUntil([&] { return darvo.LinkState == 200; }, 8));
    EXPECT_EQ(events.count(200), 1);
    EXPECT_EQ(in[0].State, 10);
    const int before = static_cast<int>(events.rows.size());
    set({"line", "silent", "off"});
    // State is what the frame gives and Value what was last announced; waiting for both makes sure
    // the return was also reported.
    ASSERT_TRUE(tickUntil([&] { return in[0].State == 1 && in[0].Value == 1; }, 5));
    EXPECT_EQ(events.count(200), 1);
    EXPECT_GT(static_cast<int>(events.rows.size()), before);
}

// A kavox.ini with the call flag on input 1 (the configurator offers it on inputs 4..6 only),
// loaded by the loader and run against the controller: input 1 is an ordinary input, its alarm is
// journalled as an alarm (20) and never as a call (144/145); the call input 4 still calls.
TEST(Ulmen1PtyConfig, CallFlagOnAnInputOutside4To6IsAnOrdinaryInput) {
    kavox::testsupport::HomeFolder home{"kavox_ulmen1_cfg"};
    kavox::devsim::Simulator sim(home.path);
    auto& controller = sim.addLine(kPort, std::make_unique<kavox::devsim::ulmen1::Ulmen1Line>(300));
    sim.start();
    kavox::IniFile ini;
    ini.writeInteger("ULMEN", "Version", 1);
    ini.writeInteger("ULMEN", "UlmenM_PortNum1", kPort);
    for (int i = 1; i <= 6; ++i) {
        const std::string sec = "Obj_" + std::to_string(i);
        ini.writeInteger(sec, "Type", kavox::ObjectType::BlockInput);
        ini.writeInteger(sec, "Num1", 1);
        ini.writeInteger(sec, "Num2", 1);
        ini.writeInteger(sec, "Num3", i);
        ini.writeInteger(sec, "Level", 1);
        ini.writeString(sec, "Name", "Вход " + std::to_string(i));
        // One flagged input outside the range and one inside it, so a single run shows both
        // treatments.
        if (i == 1 || i == 4) ini.writeInteger(sec, "ConnectBlock", 1);
    }
    ini.writeInteger("TREE", "Count", 6);
    const std::string path = home.path + "/kavox.ini";
    ASSERT_TRUE(ini.save(path));
    kavox::config::CoreSettings settings;
    kavox::tables::DeviceTables tables;
    kavox::config::ObjectTreeModel tree;
    kavox::config::LomarTreeModel lomarTree;
    kavox::operators::TSysOperatorList operators;
    std::vector<std::string> udp;
    kavox::config::LoadEnv env;
    env.ProgramFolder = home.path + "/";
    ASSERT_EQ(kavox::config::LoadConfig(path, env, {settings, tables, tree, lomarTree, operators, udp}, nullptr), 1);

    kavox::serial::CSerial port;
    ASSERT_EQ(port.Open(kPort, 19200), 1);
    Events events;
    kavox::blocks::Ulmen1Host host;
    // The table and tree come from the loader, not from hand-filled entries, so its handling of
    // the flag reaches the line.
    kavox::blocks::Ulmen1Line line(*tables.DarvoSys, port, tree, events, host, kavox::blocks::Ulmen1Settings{});
    auto tickUntil = [&](const std::function<bool()>& done) {
        // At most 40 ticks, about 10 s; unlike the fixture's helper, a condition that already
        // holds causes no tick.
        for (int n = 0; n < 40 && !done(); ++n) {
            line.OprosDarvoTimerTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return done();
    };
    auto set = [&](std::string_view inputs) { ASSERT_FALSE(controller.device({"1", "1", "inputs", inputs}).has_value()); };
    ASSERT_FALSE(controller.device({"1", "1"}).has_value());  // block 1 present
    ASSERT_TRUE(tickUntil([&] { return events.count(1) == 6; })) << "every input announced idle";

    set("01");
    ASSERT_TRUE(tickUntil([&] { return events.count(20, 1) == 1; })) << "input 1 in alarm";
    set("00");
    ASSERT_TRUE(tickUntil([&] { return events.count(1, 1) == 2; }));
    set("08");  // the call input, its call output off: a call while the output is off
    // Mask 08 is bit 3, input 4.
    ASSERT_TRUE(tickUntil([&] { return events.count(145, 4) == 1; }));
    EXPECT_EQ(events.count(144) + events.count(145, 1), 0);
    // Still the single alarm of input 1: the call of input 4 was not journalled as an alarm as
    // well.
    EXPECT_EQ(events.count(20), 1);
    port.Close();
}

}  // namespace
