// The built wardmap with its partner in this process (the test partner plays the configurator or
// the server through the real area files). The window runs on a private Xvfb display: clicks and
// drags are real pointer input, and what the plan shows is read from screenshots by the key colour
// of each picture. Screenshots are kept in the build folder (screenshots/). The first start without
// a layout file runs on a screen with a window manager (openbox), where the frame matters.
#include "framedscreen.h"
#include "plan/planmodel.h"
#include "common/ui/planpictures.h"
#include "tests/plan/planpartner.h"
#include "tests/plan/planscreen.h"
#include "tests/plan/xdisplay.h"
#include "tests/support/childprocess.h"
#include "tests/support/programsandbox.h"

#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace kavox;
using kavox::testsupport::pixelIs;
using kavox::testsupport::PlanPartner;

namespace {

constexpr auto kWait = 15s;
const QColor kPlanColor(235, 240, 225);  // the plan picture's ground

void writePlanPicture(const std::string& path) {
    ASSERT_TRUE(testsupport::writePlanPicture(path, kPlanColor, 640, 480));
}

void saveScreenshot(const QImage& image, const std::string& name) {
    testsupport::keepScreenshot(image, KAVOX_TEST_ARTIFACT_DIR, name);
}

// A program folder with wardmap.ini (window at 0,0, 800 x 600), a private display and the
// partner of the areas in the sandbox's runtime folder.
struct MapBox : testsupport::ProgramSandbox {
    testsupport::XDisplay x;
    std::unique_ptr<PlanPartner> partner;
    pid_t pid = -1;

    MapBox() : ProgramSandbox("kavox-wardmap-e2e") {
        ::setenv("KAVOX_RUNTIME_DIR", run.c_str(), 1);  // the partner opens the program's areas
        partner = std::make_unique<PlanPartner>();
        testsupport::writeMapLayout(home);
    }

    bool startMap() {
        if (x.name().empty()) return false;
        ::setenv("DISPLAY", x.name().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        pid = start(testsupport::builtProgram("wardmap"));
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return pid > 0;
    }

    // Waits until the screen shows picture index at icon position left, top.
    bool waitPicture(int left, int top, int index, QImage* last = nullptr) const {
        return testsupport::waitPicture(x, left, top, index, kWait, last);
    }
    bool waitGround(int left, int top) const {
        return PlanPartner::waitUntil([&] { return pixelIs(x.grab(), left + 16, top + 1, kPlanColor); }, kWait);
    }
};

TEST(WardmapE2E, EditModeAddMoveDeleteAndReports) {
    MapBox box;
    ASSERT_FALSE(box.x.name().empty()) << "no Xvfb";
    writePlanPicture(box.root + "/plan.png");
    auto& partner = *box.partner;
    partner.setMode(true);  // the configurator holds the edit mode before the window starts
    ASSERT_TRUE(box.startMap());
    ASSERT_TRUE(PlanPartner::waitUntil([&] { return partner.planMode() == 1; }, kWait)) << box.output();

    // The plan picture and a reload of an empty configuration.
    partner.setPlanPath(box.root + "/plan.png");
    partner.setReloadCounter(1);
    ASSERT_TRUE(PlanPartner::waitUntil([&] { return partner.planReload() == 1; }, kWait));
    ASSERT_TRUE(box.waitGround(100, 100)) << "plan picture shown";

    // Add: the icon appears at 20, 20 with list picture 7; the code is echoed, then cleared.
    partner.send({2, "img_1_5_0_3", "Датчик 5", "", 7, true});
    ASSERT_TRUE(partner.waitPlanCode(2));
    QImage shot;
    EXPECT_TRUE(box.waitPicture(20, 20, 7, &shot));
    saveScreenshot(shot, "wardmap_edit_added.png");
    partner.setCode(0);
    ASSERT_TRUE(partner.waitPlanCode(0));

    // A click (press and release without moving) ends with report 5 at the icon's place.
    ASSERT_TRUE(box.x.click(36, 36));
    ASSERT_TRUE(partner.waitPlanCode(5));
    EXPECT_EQ(partner.planIconName(), "img_1_5_0_3");
    EXPECT_EQ(partner.planX(), 20);
    EXPECT_EQ(partner.planY(), 20);
    partner.setCode(6);
    ASSERT_TRUE(partner.waitPlanCode(6));
    partner.setCode(0);
    ASSERT_TRUE(partner.waitPlanCode(0));

    // A drag moves the icon and reports its new place.
    ASSERT_TRUE(box.x.drag(36, 36, 236, 136));
    ASSERT_TRUE(partner.waitPlanCode(5));
    EXPECT_EQ(partner.planX(), 220);
    EXPECT_EQ(partner.planY(), 120);
    EXPECT_TRUE(box.waitPicture(220, 120, 7));
    EXPECT_TRUE(box.waitGround(20, 20)) << "the old place is plan again";
    partner.setCode(6);
    ASSERT_TRUE(partner.waitPlanCode(6));
    partner.setCode(0);
    ASSERT_TRUE(partner.waitPlanCode(0));

    // Move back to 20, 20 by command 8; then remove it by command 3.
    partner.send({8, "img_1_5_0_3", "", "", 0, true});
    ASSERT_TRUE(partner.waitPlanCode(8));
    EXPECT_TRUE(box.waitPicture(20, 20, 7));
    partner.setCode(0);
    ASSERT_TRUE(partner.waitPlanCode(0));
    partner.send({3, "img_1_5_0_3", "", "", 0, true});
    ASSERT_TRUE(partner.waitPlanCode(3));
    EXPECT_TRUE(box.waitGround(20, 20)) << "removed";

    // The configurator leaves: the window closes and keeps its layout.
    partner.setMode(false);
    EXPECT_EQ(box.waitExit(box.pid), 0) << box.output();
    EXPECT_TRUE(fs::exists(box.home + "/wardmap.ini"));
}

TEST(WardmapE2E, RemovalSeriesRemovesTheNamedIconsOnlyWhileNamesAreRewritten) {
    MapBox box;
    ASSERT_FALSE(box.x.name().empty()) << "no Xvfb";
    box.writeIni(
        "[ULMEN]\r\nVersion=2\r\n[TREE]\r\nCount=3\r\n"
        "[Obj_1]\r\nType=3\r\nNum1=1\r\nNum2=1\r\nNum3=1\r\nIconVisible=1\r\nX=100\r\nY=100\r\n"
        "[Obj_2]\r\nType=3\r\nNum1=1\r\nNum2=1\r\nNum3=15\r\nIconVisible=1\r\nX=200\r\nY=100\r\n"
        "[Obj_3]\r\nType=3\r\nNum1=1\r\nNum2=1\r\nNum3=5\r\nIconVisible=1\r\nX=300\r\nY=100\r\n");
    auto& partner = *box.partner;
    partner.setMode(true);
    ASSERT_TRUE(box.startMap());
    ASSERT_TRUE(PlanPartner::waitUntil([&] { return partner.planMode() == 1; }, kWait)) << box.output();
    writePlanPicture(box.root + "/plan.png");
    partner.setPlanPath(box.root + "/plan.png");
    partner.setReloadCounter(2);  // the configurator opened a configuration: its icons appear
    for (int left : {100, 200, 300})
        ASSERT_TRUE(box.waitPicture(left, 100, 0)) << left;

    // A removal series: code 7 stays while the names follow each other. Meanwhile the name is
    // rewritten as fast as the partner can (each text write under the write generation), so many
    // ticks meet it half written; "img_33_1_1_1" is what "img_33_1_1_15" passes through. A window
    // that acted on unchecked names removed img_33_1_1_1 in such runs.
    partner.send({7, "img_33_1_1_15", "", "", 0, true});
    ASSERT_TRUE(partner.waitPlanCode(7));
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (unsigned long i = 0; !stop; ++i)
            partner.setIconName((i & 1) ? "img_33_1_1_5" : "img_33_1_1_15");
    });
    std::this_thread::sleep_for(3s);
    stop = true;
    writer.join();
    partner.setIconName("img_33_1_1_15");
    EXPECT_TRUE(box.waitGround(200, 100));
    partner.setIconName("img_33_1_1_5");
    EXPECT_TRUE(box.waitGround(300, 100));
    QImage shot;
    EXPECT_TRUE(box.waitPicture(100, 100, 0, &shot)) << "the icon never named is still there";
    saveScreenshot(shot, "wardmap_edit_removal_series.png");
    partner.setMode(false);
    EXPECT_EQ(box.waitExit(box.pid), 0) << box.output();
}

TEST(WardmapE2E, ViewModeFollowsTheStateImageAndReportsClicks) {
    MapBox box;
    ASSERT_FALSE(box.x.name().empty()) << "no Xvfb";
    writePlanPicture(box.root + "/plan.png");
    box.writeIni(
        "[ULMEN]\r\nVersion=2\r\n[TREE]\r\nCount=4\r\n"
        "[Obj_1]\r\nType=3\r\nNum1=1\r\nNum2=2\r\nNum3=3\r\nIconVisible=1\r\nX=100\r\nY=100\r\n"
        "[Obj_2]\r\nType=1\r\nNum1=5\r\nNum2=0\r\nNum3=3\r\nIconVisible=1\r\nX=200\r\nY=100\r\n"
        "[Obj_3]\r\nType=4\r\nNum1=1\r\nNum2=2\r\nNum3=5\r\nIconVisible=1\r\nX=300\r\nY=100\r\n"
        "[Obj_4]\r\nType=10\r\nNum1=7\r\nNum2=2\r\nNum3=4\r\nIconVisible=1\r\nX=400\r\nY=100\r\n");
    auto& partner = *box.partner;
    partner.serverUp(box.root + "/plan.png");
    ASSERT_TRUE(box.startMap());
    ASSERT_TRUE(box.waitPicture(100, 100, 0)) << box.output();
    EXPECT_TRUE(box.waitPicture(200, 100, 5));
    EXPECT_TRUE(box.waitPicture(300, 100, 28));
    EXPECT_TRUE(box.waitPicture(400, 100, 15));

    // States written into the image: norm, an alarm that blinks, a fault, an output on.
    partner.setBlockInput(0, 1, 2, 1);
    partner.setLineState(2, 4, 0, 21);
    partner.setBlockOutput(0, 1, 4, 2);  // output 5
    partner.setLineState(3, 6, 1, 11);
    EXPECT_TRUE(box.waitPicture(100, 100, 1));
    EXPECT_TRUE(box.waitPicture(200, 100, 7));
    EXPECT_TRUE(box.waitPicture(300, 100, 30));
    QImage shot;
    EXPECT_TRUE(box.waitPicture(400, 100, 19, &shot));
    saveScreenshot(shot, "wardmap_view_states.png");
    // The alarm blinks: hidden at times, the plan showing through.
    EXPECT_TRUE(box.waitGround(200, 100)) << "blinking icon hidden";
    EXPECT_TRUE(box.waitPicture(200, 100, 7)) << "and shown again";

    // A click reports 4 with the name; the server's 6 is echoed, then its 0.
    ASSERT_TRUE(box.x.click(116, 116));
    ASSERT_TRUE(partner.waitPlanCode(4));
    EXPECT_EQ(partner.planIconName(), "img_33_1_2_3");
    partner.setCode(6);
    ASSERT_TRUE(partner.waitPlanCode(6));
    partner.setCode(0);
    ASSERT_TRUE(partner.waitPlanCode(0));
    // The server selects an object: frame and status text.
    partner.send({1, "img_1_5_0_3", "Датчик 5 (Тревога)", "", -1, true});
    ASSERT_TRUE(partner.waitPlanCode(1));
    EXPECT_TRUE(PlanPartner::waitUntil([&] { return pixelIs(box.x.grab(), 197, 110, QColor(0, 0, 128)); }, kWait))
        << "selection frame";
    saveScreenshot(box.x.grab(), "wardmap_view_selected.png");

    // The server's alarm reset: every code 0 and the reset flag; the norm then shows steadily.
    partner.setLineState(2, 4, 0, 0);
    partner.setResetFlag(true);
    partner.setLineState(2, 4, 0, 1);
    EXPECT_TRUE(box.waitPicture(200, 100, 6));

    // The server stops: the window closes by itself.
    partner.serverDown();
    EXPECT_EQ(box.waitExit(box.pid), 0) << box.output();
}

TEST(WardmapE2E, ASecondInstanceIsRefusedSilentlyAndNoPartnerMeansNoWindow) {
    MapBox box;
    ASSERT_FALSE(box.x.name().empty()) << "no Xvfb";
    box.partner->setMode(true);
    ASSERT_TRUE(box.startMap());
    const pid_t first = box.pid;
    ASSERT_TRUE(PlanPartner::waitUntil([&] { return box.partner->planMode() == 1; }, kWait));
    ASSERT_TRUE(box.startMap());
    EXPECT_EQ(box.waitExit(box.pid), 1) << "refused";
    EXPECT_TRUE(box.running(first));
    EXPECT_TRUE(box.logLines().empty()) << "no box";
    box.partner->setMode(false);
    EXPECT_EQ(box.waitExit(first), 0);
    // Neither a configurator nor a server: the window closes at its first tick.
    fs::remove(box.home + "/wardmap.ini");
    ASSERT_TRUE(box.startMap());
    EXPECT_EQ(box.waitExit(box.pid), 0);
    const std::string layout = testsupport::readFile(box.home + "/wardmap.ini");
    for (const char* key : {"MainFormLeft=", "MainFormTop=", "MainFormWidth=", "MainFormHeight="})
        EXPECT_NE(layout.find(key), std::string::npos) << key << " in " << layout;
}

TEST(WardmapE2E, ViewModeGulenAndConcentratorInputsFollowTheirStates) {
    MapBox box;
    ASSERT_FALSE(box.x.name().empty()) << "no Xvfb";
    writePlanPicture(box.root + "/plan.png");
    // A Gulen sensor at address 2 of line 1; inputs 1 and 2 of a concentrator at address 1 of line 2.
    box.writeIni(
        "[TREE]\r\nCount=3\r\n"
        "[Obj_1]\r\nType=9\r\nNum1=2\r\nNum2=0\r\nNum3=1\r\nIconVisible=1\r\nX=100\r\nY=100\r\n"
        "[Obj_2]\r\nType=2\r\nNum1=1\r\nNum2=1\r\nNum3=2\r\nIconVisible=1\r\nX=200\r\nY=100\r\n"
        "[Obj_3]\r\nType=2\r\nNum1=1\r\nNum2=2\r\nNum3=2\r\nIconVisible=1\r\nX=300\r\nY=100\r\n");
    auto& partner = *box.partner;
    partner.serverUp(box.root + "/plan.png");
    ASSERT_TRUE(box.startMap());
    ASSERT_TRUE(box.waitPicture(100, 100, 5)) << box.output();
    EXPECT_TRUE(box.waitPicture(200, 100, 10));
    EXPECT_TRUE(box.waitPicture(300, 100, 10));
    // The server keeps a concentrator's input n as element n - 1 of its device, a Gulen as element 0.
    partner.setLineState(0, 1, 0, 1);    // norm
    partner.setLineState(1, 0, 0, 1);    // input 1 norm
    partner.setLineState(1, 0, 1, 11);   // input 2 fault, blinking
    EXPECT_TRUE(box.waitPicture(100, 100, 6));
    EXPECT_TRUE(box.waitPicture(200, 100, 11));
    QImage shot;
    EXPECT_TRUE(box.waitPicture(300, 100, 14, &shot));
    saveScreenshot(shot, "wardmap_view_gulen_concentrator.png");
    partner.setLineState(0, 1, 0, 21);   // the Gulen's alarm
    EXPECT_TRUE(box.waitPicture(100, 100, 7));
    partner.serverDown();
    EXPECT_EQ(box.waitExit(box.pid), 0) << box.output();
}

TEST(WardmapE2E, AFirstStartWithoutLayoutFileHasItsTitleBarOnTheScreen) {
    testsupport::FramedScreen screen;
    ASSERT_FALSE(screen.name().empty()) << "Xvfb with openbox did not start";
    testsupport::ProgramSandbox box("kavox-wardmap-first");
    ::setenv("KAVOX_RUNTIME_DIR", box.run.c_str(), 1);
    PlanPartner partner;
    writePlanPicture(box.root + "/plan.png");
    for (const bool server : {true, false}) {
        SCOPED_TRACE(server ? "view mode" : "edit mode");
        fs::remove(box.home + "/wardmap.ini");
        if (server)
            partner.serverUp(box.root + "/plan.png");
        else
            partner.setMode(true);
        ::setenv("DISPLAY", screen.name().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        const pid_t pid = box.start(testsupport::builtProgram("wardmap"));
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ASSERT_GT(pid, 0);
        testsupport::ScreenRect frame;
        const auto framed = [&] {
            for (unsigned long id : screen.windowsOf(pid))
                if (screen.titleOf(id).rfind("План", 0) == 0 && screen.frameOf(id, frame)) return true;
            return false;
        };
        ASSERT_TRUE(box.waitFor(pid, framed, 50ms)) << box.output();
        // Settled: the same frame twice in a row, a moment apart.
        testsupport::ScreenRect before;
        do {
            before = frame;
            std::this_thread::sleep_for(300ms);
        } while (framed() && !(frame == before));
        EXPECT_GE(frame.left, 0) << Describe(frame);
        EXPECT_GE(frame.top, 0) << Describe(frame);
        EXPECT_LE(frame.left + frame.width, 1024) << Describe(frame);
        if (server)
            partner.serverDown();
        else
            partner.setMode(false);
        EXPECT_EQ(box.waitExit(pid), 0) << box.output();
    }
}

}  // namespace
