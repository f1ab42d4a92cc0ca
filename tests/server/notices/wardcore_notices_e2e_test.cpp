// Whole program on a private X display: wardcore with two alarm notices open is closed from its
// window (the close box, then "Да" in its question). The notices go with the window, the process
// ends with status 0 within a few seconds, and the next start is accepted. On a screen with a
// window manager, a notice that the window manager is asked to minimise stays in sight, on top.
// Every process started here (Xvfb, openbox, devsim, wardcore, xdotool) is stopped by its process
// id.
#include "framedscreen.h"
#include "tests/plan/xdisplay.h"
#include "tests/support/childprocess.h"
#include "tests/support/devsimprocess.h"
#include "tests/support/programsandbox.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using kavox::testsupport::builtProgram;

namespace {

// The visible windows of a process with their titles, as xdotool finds them.
std::vector<std::pair<unsigned long, std::string>> windowsOf(pid_t pid) {
    kavox::testsupport::PipedProcess search(
        {"/usr/bin/xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid), "--name", "."});
    search.readUntil("\x04", 5s);  // until it closes its output
    search.stop(0, 5s);
    std::vector<std::pair<unsigned long, std::string>> out;
    std::istringstream ids(search.said());
    for (std::string id; ids >> id;) {
        kavox::testsupport::PipedProcess name({"/usr/bin/xdotool", "getwindowname", id});
        name.readUntil("\x04", 5s);
        name.stop(0, 5s);
        std::string title = name.said();
        while (!title.empty() && (title.back() == '\n' || title.back() == '\r')) title.pop_back();
        out.emplace_back(std::stoul(id), title);
    }
    return out;
}

// What a window manager's close box sends: WM_DELETE_WINDOW.
bool askToClose(const std::string& display, unsigned long window) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(d, window, False, NoEventMask, &e) != 0;
    XFlush(d);
    XCloseDisplay(d);
    return sent;
}

struct ScopedEnv {
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_.empty())
            ::unsetenv(name_);
        else
            ::setenv(name_, old_.c_str(), 1);
    }
    const char* name_;
    std::string old_;
};

// A site of Kavo-Mirta sensors on line 3 (addresses 5, 6, ...) that ask for a notice: kavox.ini
// of the sandbox, and the simulator's commands that put each sensor in alarm.
std::vector<std::string> alarmSite(const kavox::testsupport::ProgramSandbox& box, const std::vector<std::string>& names) {
    std::string ini = "[PARAMS]\r\nPlanType=2\r\n[Kavo]\r\nKavoPortSpeed3=9600\r\nKavoPortInterval3=40\r\n[TREE]\r\n"
                      "Count=" + std::to_string(names.size() + 1) + "\r\n[Obj_1]\r\nType=0\r\nLevel=1\r\nName=Периметр\r\n";
    std::vector<std::string> sim{"kavo 3"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string address = std::to_string(5 + i);
        ini += "[Obj_" + std::to_string(i + 2) + "]\r\nType=1\r\nNum1=" + address +
               "\r\nNum3=3\r\nLevel=2\r\nAlarmMsgOn=1\r\nName=" + names[i] + "\r\n";
        sim.push_back("dev 3 " + address + " kind mirta");
        sim.push_back("dev 3 " + address + " alarm on");
    }
    box.writeIni(ini);
    return sim;
}

TEST(WardcoreNotices, CloseWithNoticesOpenEndsTheProgram) {
    kavox::testsupport::XDisplay x;
    ASSERT_FALSE(x.name().empty()) << "no Xvfb";
    ScopedEnv display("DISPLAY", x.name());
    ScopedEnv platform("QT_QPA_PLATFORM", "xcb");

    kavox::testsupport::ProgramSandbox box("kavox-notices-e2e");
    box.logPrompts = false;  // real boxes on the display, answered here
    kavox::testsupport::DevsimProcess sim(box.home, alarmSite(box, {"Ворота север", "Ворота юг"}));
    ASSERT_TRUE(sim.ready);

    const pid_t pid = box.start(builtProgram("wardcore"));
    ASSERT_GT(pid, 0);
    // Both sensors in alarm: two notices "Внимание!" beside the main window.
    unsigned long mainWindow = 0;
    ASSERT_TRUE(box.waitFor(
        pid,
        [&] {
            int notices = 0;
            mainWindow = 0;
            for (const auto& [id, title] : windowsOf(pid)) {
                if (title == "Внимание!")
                    ++notices;
                else if (title.find("r.05.12.2019") != std::string::npos)
                    mainWindow = id;
            }
            return notices == 2 && mainWindow != 0;
        },
        100ms))
        << box.output();

    // The close box, then "Да" (the question's default button) in the box that asks.
    ASSERT_TRUE(askToClose(x.name(), mainWindow));
    unsigned long question = 0;
    ASSERT_TRUE(box.waitFor(
        pid,
        [&] {
            for (const auto& [id, title] : windowsOf(pid))
                if (title == "Предупреждение") question = id;
            return question != 0;
        },
        100ms))
        << box.output();
    std::this_thread::sleep_for(300ms);  // the box takes the keyboard once it is mapped
    ASSERT_EQ(kavox::testsupport::runWithDisplay(
                  x.name(), {"xdotool", "windowfocus", "--sync", std::to_string(question), "key", "Return"}),
              0);

    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(box.waitExit(pid), 0) << box.output();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);

    // The next start is accepted (no "Программа уже запущена!") and runs.
    const pid_t again = box.start(builtProgram("wardcore"));
    ASSERT_GT(again, 0);
    EXPECT_TRUE(box.waitFor(
        again, [&] { return !windowsOf(again).empty(); }, 100ms))
        << box.output();
    EXPECT_TRUE(box.running(again));
    ::kill(again, SIGTERM);
    EXPECT_EQ(box.waitExit(again), 0) << box.output();
}

TEST(WardcoreNotices, AMinimisedNoticeIsBackInSightOnTopWithinASecond) {
    kavox::testsupport::FramedScreen screen;
    ASSERT_FALSE(screen.name().empty()) << "Xvfb with openbox did not start";
    ScopedEnv display("DISPLAY", screen.name());
    ScopedEnv platform("QT_QPA_PLATFORM", "xcb");

    kavox::testsupport::ProgramSandbox box("kavox-notice-minimise");
    box.logPrompts = false;
    kavox::testsupport::DevsimProcess sim(box.home, alarmSite(box, {"Ворота север"}));
    ASSERT_TRUE(sim.ready);

    const pid_t pid = box.start(builtProgram("wardcore"));
    ASSERT_GT(pid, 0);
    unsigned long notice = 0;
    ASSERT_TRUE(box.waitFor(
        pid,
        [&] {
            for (unsigned long id : screen.windowsOf(pid))
                if (screen.titleOf(id) == "Внимание!") notice = id;
            return notice != 0;
        },
        100ms))
        << box.output();
    std::string why;
    ASSERT_TRUE(screen.waitInSightOnTop(notice, std::chrono::steady_clock::now() + 10s, why)) << "new: " << why;
    // The window manager offers neither minimise nor resize for it.
    const std::string actions = screen.allowedActions(notice);
    EXPECT_EQ(actions.find("_NET_WM_ACTION_MINIMIZE"), std::string::npos) << actions;
    EXPECT_EQ(actions.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << actions;

    // Twice: a notice brought back can be minimised and comes back again.
    for (int round = 1; round <= 2; ++round) {
        const auto asked = std::chrono::steady_clock::now();
        screen.minimise(notice);
        EXPECT_TRUE(screen.waitInSightOnTop(notice, asked + 1s, why)) << "round " << round << ": " << why;
    }
    // With KAVOX_NOTICE_SCREENSHOT set to a file, the screen after the minimise is saved there.
    if (const char* shot = std::getenv("KAVOX_NOTICE_SCREENSHOT"))
        screen.output({"import", "-window", "root", shot});
    EXPECT_TRUE(box.running(pid));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(box.waitExit(pid), 0) << box.output();
}

}  // namespace
