// wardview's window on an X display of the test's own with a window manager (Xvfb and openbox, each
// stopped by its process id): the window starts locked (monitoring mode), and a locked window keeps
// its size when the operator pulls at it (openbox's Alt + right-button drag); unlocked, the same
// gesture resizes it. A locked window that the window manager is asked to minimise is back in
// sight, on top, within a second. The test acts in the page through the engine's debugging port.
#include "framedscreen.h"
#include "tests/support/childprocess.h"
#include "tests/support/programsandbox.h"
#include "tests/support/udpport.h"
#include "tests/view/support/pageprobe.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <csignal>
#include <thread>
#include <string>
#include <vector>

namespace kavox::view {
namespace {

using namespace std::chrono_literals;
using testsupport::PipedProcess;
using testsupport::ProgramSandbox;

// Runs a tool on the display (DISPLAY is set) and gives its output; nullopt when it failed.
std::optional<std::string> tool(const std::vector<std::string>& argv) {
    PipedProcess p(argv);
    p.readUntil("\x01never\x01", 20s);
    if (p.stop(0, 5s) != 0) return std::nullopt;
    return p.said();
}

// Sets an environment variable for the test's scope and puts the old value back.
struct ScopedEnv {
    ScopedEnv(const char* name, const std::string& value) : name(name) {
        if (const char* old = std::getenv(name)) before = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (before)
            ::setenv(name, before->c_str(), 1);
        else
            ::unsetenv(name);
    }
    const char* name;
    std::optional<std::string> before;
};

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};

// The window's outer rectangle as the page reads it.
std::optional<Rect> placement(PageProbe& page) {
    const std::string text = page.eval("backend.getWindowPosition(), backend.data.value");
    Rect r;
    int maximised = 0;
    if (std::sscanf(text.c_str(), "\"%d %d %d %d %d\"", &r.left, &r.top, &r.width, &r.height, &maximised) != 5)
        return std::nullopt;
    return r;
}

// Waits until the window of process pid is shown (mapped by the window manager).
bool windowShown(pid_t pid) {
    for (int i = 0; i < 300; ++i) {
        if (tool({onPath("xdotool"), "search", "--onlyvisible", "--pid", std::to_string(pid)})) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// Openbox resizes a window by Alt + right-button drag: from a point in its lower right quarter,
// pulled right and down by dx, dy.
bool pullAt(const Rect& r, int dx, int dy) {
    const int x = r.left + r.width * 3 / 4, y = r.top + r.height * 3 / 4;
    auto at = [](int v) { return std::to_string(v); };
    return tool({onPath("xdotool"), "mousemove", at(x), at(y), "keydown", "alt", "mousedown", "3", "sleep", "0.2",
                 "mousemove", at(x + dx / 2), at(y + dy / 2), "sleep", "0.2", "mousemove", at(x + dx), at(y + dy),
                 "sleep", "0.2", "mouseup", "3", "keyup", "alt"})
        .has_value();
}

TEST(WardviewWindowLock, ALockedWindowKeepsItsSizeAnUnlockedOneFollowsTheBorder) {
    for (const char* name : {"node", "Xvfb", "openbox", "xdotool", "xprop"})
        if (onPath(name).empty()) GTEST_SKIP() << name << " is not installed";

    // The display and its window manager.
    PipedProcess xvfb(
        {onPath("Xvfb"), "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.readUntil("\n", 20s)) << "Xvfb did not start";
    std::string display = xvfb.said();
    while (!display.empty() && (display.back() == '\n' || display.back() == ' '))
        display.pop_back();
    const ScopedEnv displayEnv("DISPLAY", ":" + display);
    PipedProcess openbox({onPath("openbox"), "--sm-disable"});
    const auto managed = [] {
        const auto said = tool({onPath("xprop"), "-root", "_NET_SUPPORTING_WM_CHECK"});
        return said && said->find("window id") != std::string::npos;
    };
    bool up = false;
    for (int i = 0; i < 200 && !(up = managed()); ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(up) << "openbox did not take the display";

    // wardview on that display, its debugging port open.
    ProgramSandbox box("view-lock");
    box.workingDir = box.home;
    box.logPrompts = false;  // a program that logs its boxes runs offscreen
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(QString::fromStdString(box.home + "/plan.png")));
    std::ofstream(box.home + "/wardview.json")
        << R"({"comboBackground": "plan.png", "WndLeft": 100, "WndTop": 80, "WndWidth": 900, "WndHeight": 600})";
    const int port = testsupport::FreeTcpPort();
    const ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    const ScopedEnv flags("QTWEBENGINE_CHROMIUM_FLAGS", DebugPortFlags(port));
    PageProbe page(port);
    const pid_t pid = box.start(testsupport::builtProgram("wardview"));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(page.waitFor("typeof configFile === 'string' && configFile.length > 0", "true", 60s))
        << page.lastValue() << box.output();
    ASSERT_TRUE(windowShown(pid)) << box.output();

    const std::optional<Rect> start = placement(page);
    ASSERT_TRUE(start.has_value());
    // Locked: the pull changes nothing.
    ASSERT_TRUE(pullAt(*start, 120, 80));
    // Unlocked (as the page's edit mode does): the same pull resizes the window. Had the locked
    // pull resized it too, it would now be twice as much larger.
    EXPECT_EQ(page.eval("backend.disableWindowControl(false), 1"), "1");
    ASSERT_TRUE(windowShown(pid)) << box.output();
    const std::optional<Rect> unlocked = placement(page);
    ASSERT_TRUE(unlocked.has_value());
    // Unlocking hands the window manager Qt's own hints again, which may settle the frame by a
    // few pixels; a locked pull that had resized it would show the pull's 120 x 80 here.
    EXPECT_NEAR(unlocked->width, start->width, 8);
    EXPECT_NEAR(unlocked->height, start->height, 8);
    ASSERT_TRUE(pullAt(*unlocked, 120, 80));
    std::optional<Rect> after;
    for (int i = 0; i < 100; ++i) {
        after = placement(page);
        if (after && after->width != unlocked->width) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(after.has_value());
    EXPECT_NEAR(after->width, start->width + 120, 20);
    EXPECT_NEAR(after->height, start->height + 80, 20);

    EXPECT_EQ(page.eval("backend.terminate(), 1"), "1");
    EXPECT_EQ(box.waitExit(pid), 0) << box.output();
    openbox.stop(SIGTERM, 5s);
    xvfb.stop(SIGTERM, 5s);
}

TEST(WardviewWindowLock, AMinimisedLockedWindowIsBackInSightOnTopWithinASecond) {
    if (onPath("node").empty()) GTEST_SKIP() << "node is not installed";
    testsupport::FramedScreen screen;
    ASSERT_FALSE(screen.name().empty()) << "Xvfb with openbox did not start";
    const ScopedEnv displayEnv("DISPLAY", screen.name());
    const ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    ProgramSandbox box("view-hold");
    box.workingDir = box.home;
    box.logPrompts = false;
    std::ofstream(box.home + "/wardview.json") << R"({"WndLeft": 60, "WndTop": 40, "WndWidth": 800, "WndHeight": 560})";
    const int port = testsupport::FreeTcpPort();
    const ScopedEnv flags("QTWEBENGINE_CHROMIUM_FLAGS", DebugPortFlags(port));
    PageProbe page(port);
    const pid_t pid = box.start(testsupport::builtProgram("wardview"));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(page.waitFor("typeof handlers.unload", "\"function\"", 60s)) << page.lastValue() << box.output();
    // The module's window among the visible ones (its id stays over a lock change), 0 when none.
    const auto moduleWindow = [&] {
        for (unsigned long id : screen.windowsOf(pid))
            if (screen.titleOf(id).rfind("Графический модуль", 0) == 0) return id;
        return 0ul;
    };
    unsigned long window = 0;
    ASSERT_TRUE(box.waitFor(pid, [&] { return (window = moduleWindow()) != 0; }, 50ms)) << box.output();
    std::string why;
    ASSERT_TRUE(screen.waitInSightOnTop(window, std::chrono::steady_clock::now() + 10s, why)) << "new: " << why;
    const std::string actions = screen.allowedActions(window);
    EXPECT_EQ(actions.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << actions;

    for (int round = 1; round <= 2; ++round) {
        const auto asked = std::chrono::steady_clock::now();
        screen.minimise(window);
        EXPECT_TRUE(screen.waitInSightOnTop(window, asked + 1s, why)) << "round " << round << ": " << why;
    }
    // Unlocked (edit mode), the window may be minimised and stays so.
    EXPECT_EQ(page.eval("backend.disableWindowControl(false), 1"), "1");
    unsigned long unlocked = 0;
    ASSERT_TRUE(box.waitFor(
        pid, [&] { return (unlocked = moduleWindow()) != 0 && screen.inSightOnTop(unlocked, why); }, 50ms))
        << why;
    screen.minimise(unlocked);
    EXPECT_FALSE(screen.waitInSightOnTop(unlocked, std::chrono::steady_clock::now() + 1s, why));

    page.eval("setTimeout(function () { backend.terminate(); }, 0), 1");
    EXPECT_EQ(box.waitExit(pid), 0) << box.output();
}

}  // namespace
}  // namespace kavox::view
