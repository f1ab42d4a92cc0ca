// The whole complex around the plan window: the built wardcore, with its Kavo line on a devsim
// pseudo-terminal, starts wardmap itself (PlanType 0). wardmap runs on a private
// Xvfb display (through a start script in the program folder that records its process id), so
// its pictures are read from screenshots and a click on the plan is real pointer input.
//  - The states the server polls from the simulated sensors show as the objects' pictures on the
//    plan; an alarm raised through the simulator's control socket changes its sensor's picture.
//  - A click on an icon selects the object in the server's tree: the server writes the object's
//    icon name and status text back, and the handshake ends idle on both sides.
// Every process started here is stopped by its process id.
#include "common/areas/areas.h"
#include "common/areas/planareas.h"
#include "common/sharedarea.h"
#include "tests/plan/planpartner.h"
#include "tests/plan/planscreen.h"
#include "tests/plan/xdisplay.h"
#include "tests/support/childprocess.h"
#include "tests/support/programsandbox.h"

#include <gtest/gtest.h>

#include <QImage>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace kavox;
using kavox::testsupport::pixelIs;
using kavox::testsupport::PlanPartner;

namespace {

constexpr auto kWait = 20s;
const QColor kPlanColor(230, 235, 245);

bool alive(pid_t pid) {
    return pid > 0 && ::kill(pid, 0) == 0;
}

// The pid of the plan window that wardcore started; stopped when this goes.
struct StartedByServer {
    pid_t pid = -1;
    ~StartedByServer() {
        if (alive(pid)) ::kill(pid, SIGKILL);
    }
};

TEST(WardmapWithWardcore, StatesShowOnThePlanAndAClickSelectsTheObjectInTheServer) {
    testsupport::ProgramSandbox box("kavox-plan-core-e2e");
    testsupport::XDisplay x;
    ASSERT_FALSE(x.name().empty()) << "no Xvfb";
    ::setenv("KAVOX_RUNTIME_DIR", box.run.c_str(), 1);  // devsim's control socket and the areas

    // The plan picture and the configuration: two sensors of line 1 with their icons.
    const std::string planFile = box.root + "/plan.png";
    ASSERT_TRUE(testsupport::writePlanPicture(planFile, kPlanColor, 700, 500));
    box.writeIni("[PARAMS]\r\nPlanType=0\r\nPlanPath=" + planFile +
                 "\r\n[Kavo]\r\nKavoPortSpeed1=9600\r\n[INTEGRATION]\r\nUse=0\r\n[MYSQL]\r\nUse=0\r\n"
                 "[OPERATORS]\r\nUse=0\r\nCount=0\r\n[TREE]\r\nCount=3\r\n"
                 "[Obj_1]\r\nType=0\r\nLevel=1\r\nName=Периметр\r\n"
                 "[Obj_2]\r\nType=1\r\nNum1=1\r\nNum2=0\r\nNum3=1\r\nLevel=2\r\nName=Ворота\r\n"
                 "IconVisible=1\r\nX=120\r\nY=140\r\n"
                 "[Obj_3]\r\nType=1\r\nNum1=2\r\nNum2=0\r\nNum3=1\r\nLevel=2\r\nName=Забор\r\n"
                 "IconVisible=1\r\nX=320\r\nY=140\r\n");
    testsupport::writeMapLayout(box.home);
    // wardcore starts <program folder>/wardmap: a script that records its process id and runs
    // the built program on the test's display (the server itself runs offscreen).
    const std::string pidFile = box.root + "/wardmap.pid";
    {
        std::ofstream script(box.home + "/wardmap");
        script << "#!/bin/sh\necho $$ > '" << pidFile << "'\nexport QT_QPA_PLATFORM=xcb DISPLAY='" << x.name()
               << "'\nexec '" << testsupport::builtProgram("wardmap") << "' \"$@\"\n";
    }
    fs::permissions(box.home + "/wardmap", fs::perms::owner_all);

    testsupport::PipedProcess devsim(
        {testsupport::builtProgram("devsim"), "--home", box.home, "-e", "kavo 1", "-e", "dev 1 1 kind mirta", "-e",
         "dev 1 2 kind mirta"});
    ASSERT_TRUE(devsim.readUntil("devsim ready", kWait)) << devsim.said();

    const pid_t wardcore = box.start(testsupport::builtProgram("wardcore"));
    ASSERT_GT(wardcore, 0);
    StartedByServer plan;
    ASSERT_TRUE(box.waitFor(wardcore, [&] {
        plan.pid = std::atoi(testsupport::readFile(pidFile).c_str());
        return plan.pid > 0;
    })) << box.output();

    auto showsPicture = [&](int left, int top, int index) {
        return testsupport::waitPicture(x, left, top, index, kWait);
    };
    // The server polls both sensors: their norm shows as slot 1 (picture 6) on the server's plan
    // picture.
    EXPECT_TRUE(showsPicture(120, 140, 6)) << box.output();
    EXPECT_TRUE(showsPicture(320, 140, 6)) << box.output();
    EXPECT_TRUE(pixelIs(x.grab(), 200, 300, kPlanColor)) << "the plan picture of the server's PlanPath";

    // An alarm raised on the second sensor reaches the plan through the server's image as slot 2
    // (picture 7); the first sensor stays in its norm.
    testsupport::PipedProcess ctl({testsupport::builtProgram("devsim"), "--home", box.home, "--ctl", "dev 1 2 alarm on"});
    EXPECT_EQ(ctl.stop(0, kWait), 0) << ctl.said();
    EXPECT_TRUE(showsPicture(320, 140, 7)) << box.output();
    EXPECT_TRUE(showsPicture(120, 140, 6));
    const QImage states = x.grab();
    states.save(
        QString::fromStdString(std::string(KAVOX_TEST_ARTIFACT_DIR) + "/screenshots/wardmap_with_wardcore.png"));

    // A click on the first sensor: the server selects it and writes its selection back.
    SharedArea cfgArea;
    ASSERT_TRUE(cfgArea.open(areas::kCfgAreaName, areas::kMailboxAreaBytes));
    const auto& cfg = *static_cast<const areas::TOutObj*>(cfgArea.data());
    ASSERT_TRUE(x.click(136, 156));
    EXPECT_TRUE(PlanPartner::waitUntil([&] { return areas::readText(cfg.IconName) == "img_1_1_0_1"; }, kWait));
    EXPECT_EQ(areas::readText(cfg.StatusText).rfind("Ворота", 0), 0u) << areas::readText(cfg.StatusText);
    // The handshake ends idle on both sides.
    SharedArea planArea;
    ASSERT_TRUE(planArea.open(areas::kPlanAreaName, areas::kMailboxAreaBytes));
    const auto& planBox = *static_cast<const areas::TOutObj*>(planArea.data());
    EXPECT_TRUE(PlanPartner::waitUntil(
        [&] { return areas::loadCode(cfg.Command) == 0 && areas::loadCode(planBox.Command) == 0; }, kWait));

    // The server stops: the plan window closes by itself.
    ASSERT_EQ(::kill(wardcore, SIGTERM), 0);
    EXPECT_EQ(box.waitExit(wardcore), 0) << box.output();
    EXPECT_TRUE(PlanPartner::waitUntil([&] { return !alive(plan.pid); }, kWait));
    devsim.terminate();
}

}  // namespace
