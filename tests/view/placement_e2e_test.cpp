// The built wardview on a screen with a window manager, started and ended seven times: the frame
// of its window (title bar included) stands where the settings put it, and the page writes the
// same outer rectangle back, whether the window was locked (monitoring mode, a 1-px bottom
// border) or unlocked (edit mode, a wider resizing border) at the save, and whether the program
// was ended by the page or by SIGTERM.
#include "framedscreen.h"
#include "tests/support/programsandbox.h"
#include "tests/support/udpport.h"
#include "tests/view/support/pageprobe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>

namespace kavox::view {
namespace {

using namespace std::chrono_literals;
using testsupport::ScreenRect;

int jsonInt(const std::string& json, const std::string& key) {
    std::smatch m;
    return std::regex_search(json, m, std::regex("\"" + key + "\"\\s*:\\s*(-?\\d+)")) ? std::stoi(m[1].str()) : -1;
}

TEST(WardviewPlacement, TheFrameStaysWhereItWasSavedOverStartsEndedInEitherMode) {
    if (onPath("node").empty()) GTEST_SKIP() << "node is not installed";
    testsupport::FramedScreen screen;
    ASSERT_FALSE(screen.name().empty()) << "Xvfb with openbox did not start";
    testsupport::ProgramSandbox box("view-placement");
    box.workingDir = box.home;  // as the server starts the module
    box.logPrompts = false;
    const ScreenRect saved{0, 0, 900, 650};
    std::ofstream(box.home + "/wardview.json")
        << R"({"wndLeft": 0, "wndTop": 0, "wndWidth": 900, "wndHeight": 650, "maximized": false})";
    const int debugPort = testsupport::FreeTcpPort();
    ASSERT_GT(debugPort, 0);
    ::setenv("DISPLAY", screen.name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", kavox::view::DebugPortFlags(debugPort).c_str(), 1);
    struct Restore {
        ~Restore() {
            ::unsetenv("DISPLAY");
            ::unsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
    } restore;

    struct Round {
        bool editMode;  // unlocked before the end, as the page's edit mode does
        bool sigterm;   // ended by SIGTERM, else by the page as its own exit does
    };
    const Round rounds[] = {{false, false}, {true, false}, {true, false}, {true, true},
                            {true, true},   {false, true}, {false, false}};
    for (int round = 1; const Round& how : rounds) {
        const pid_t pid = box.start(testsupport::builtProgram("wardview"));
        ASSERT_GT(pid, 0);
        ScreenRect frame;
        const auto frameAtSaved = [&] {
            for (unsigned long id : screen.windowsOf(pid))
                if (screen.titleOf(id).rfind("Графический модуль", 0) == 0 && screen.frameOf(id, frame) &&
                    frame == saved)
                    return true;
            return false;
        };
        box.waitFor(pid, frameAtSaved, 50ms);
        EXPECT_EQ(frame, saved) << "round " << round;
        PageProbe page(debugPort);
        ASSERT_TRUE(page.waitFor("typeof handlers.unload", "\"function\"", 60s)) << page.lastValue();
        if (how.editMode) {
            // Unlocked, the border widens inside the same frame.
            EXPECT_EQ(page.eval("backend.disableWindowControl(false), 1"), "1");
            box.waitFor(pid, frameAtSaved, 50ms);
            EXPECT_EQ(frame, saved) << "round " << round << ", unlocked";
        }
        // The page's unload writes the settings in both ends.
        if (how.sigterm)
            ::kill(pid, SIGTERM);
        else
            page.eval("setTimeout(function () { backend.terminate(); }, 0), 1");
        ASSERT_EQ(box.waitExit(pid), 0) << "round " << round << box.output();
        const std::string settings = testsupport::readFile(box.home + "/wardview.json");
        const ScreenRect written{jsonInt(settings, "wndLeft"), jsonInt(settings, "wndTop"),
                                 jsonInt(settings, "wndWidth"), jsonInt(settings, "wndHeight")};
        EXPECT_EQ(written, saved) << "round " << round << ": " << settings;
        ++round;
    }
}

}  // namespace
}  // namespace kavox::view
