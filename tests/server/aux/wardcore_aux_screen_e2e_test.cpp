// The built wardcore on a private X display (Xvfb) with the video matrix, a TV-output unit,
// relay modules and display boards on devsim's pseudo-terminals: the program serves all four
// ports from its timers, and a screenshot of its window with the camera tree and the board fields
// is kept in the build folder (screenshots/wardcore_aux_window.png).
#include "tests/plan/planscreen.h"
#include "tests/plan/xdisplay.h"
#include "tests/support/programsandbox.h"
#include "tools/devsim/auxdev/adamline.h"
#include "tools/devsim/auxdev/boardline.h"
#include "tools/devsim/auxdev/matrixline.h"
#include "tools/devsim/auxdev/voskelline.h"
#include "tools/devsim/core/simulator.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <csignal>
#include <set>
#include <thread>

namespace dev = kavox::devsim::auxdev;
using kavox::testsupport::builtProgram;

namespace {

TEST(WardcoreAuxScreen, PortsServedAndWindowShown) {
    kavox::testsupport::ProgramSandbox box("kavox-aux-screen");
    kavox::testsupport::XDisplay x;
    ASSERT_FALSE(x.name().empty()) << "no Xvfb";
    kavox::devsim::Simulator sim(box.home);
    auto& matrix = sim.addLine(2, std::make_unique<dev::MatrixLine>());
    auto& voskel = sim.addLine(12, std::make_unique<dev::VoskelLine>());
    auto& adam = sim.addLine(13, std::make_unique<dev::AdamLine>());
    auto& boards = sim.addLine(14, std::make_unique<dev::BoardLine>());
    adam.setModule(2, {0x08, false});
    sim.start();
    box.writeIni(
        "[PARAMS]\r\nPlanType=2\r\n[LOMAR]\r\nPort=2\r\n[VOSKEL]\r\nPort=12\r\n[ADAM4068]\r\nPort=13\r\n"
        "[TABLO]\r\nPort=14\r\n[TREE]\r\nCount=6\r\n"
        "[Obj_1]\r\nType=5\r\nNum1=1\r\nNum2=1\r\nLevel=1\r\nName=Камера КПП\r\n"
        "[Obj_2]\r\nType=5\r\nNum1=2\r\nNum2=4\r\nLevel=1\r\nName=Камера ворот\r\n"
        "[Obj_3]\r\nType=5\r\nNum1=2\r\nNum2=6\r\nLevel=1\r\nName=Камера склада\r\n"
        "[Obj_4]\r\nType=6\r\nNum1=7\r\nLevel=1\r\nName=Выход ТВ\r\n"
        "[Obj_5]\r\nType=7\r\nNum1=2\r\nNum2=3\r\nLevel=1\r\nName=Прожектор\r\n"
        "[Obj_6]\r\nType=71\r\nNum1=1\r\nLevel=1\r\nName=Табло\r\n");

    box.logPrompts = false;  // the program's windows go to the display (no box is expected)
    ::setenv("DISPLAY", x.name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    const pid_t pid = box.start(builtProgram("wardcore"));
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_GT(pid, 0);

    // Every port is served from its timer: board frames, TV-output images, relay polls; the
    // relay's state accepted after two agreeing answers is then polled again and again.
    ASSERT_TRUE(box.waitFor(pid, [&] {
        return boards.frames().size() >= 8 && voskel.images().size() >= 4 && adam.requests().size() >= 6;
    })) << box.output();
    for (const auto& img : voskel.images())
        EXPECT_EQ(dev::VoskelPoints(img), std::vector<int>{});  // no alarm: every point off
    std::set<int> boardAddrs;
    for (const auto& f : boards.frames())
        boardAddrs.insert(f.addr);
    EXPECT_EQ(boardAddrs, (std::set<int>{1, 2, 3, 4}));
    EXPECT_EQ(dev::BoardShows(boards.picture(1)), "   ");
    EXPECT_EQ(boards.badFrames(), 0);
    EXPECT_TRUE(matrix.commands().empty());  // no tour, no selection yet

    // The window on the screen: the empty root is black; the window lights a good part of it.
    QImage shot;
    auto lit = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); y += 16)
            for (int xx = 0; xx < img.width(); xx += 16)
                n += img.pixel(xx, y) != qRgb(0, 0, 0) ? 1 : 0;
        return n;
    };
    const bool shown = box.waitFor(pid, [&] {
        shot = x.grab();
        return !shot.isNull() && lit(shot) > 300;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    shot = x.grab();
    kavox::testsupport::keepScreenshot(shot, KAVOX_TEST_ARTIFACT_DIR, "wardcore_aux_window.png");
    EXPECT_TRUE(shown) << box.output();

    ::kill(pid, SIGTERM);
    EXPECT_EQ(box.waitExit(pid), 0) << box.output();
}

}  // namespace
