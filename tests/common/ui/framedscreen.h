// A private X display with a window manager that frames windows (openbox): Xvfb alone gives
// windows no title bar, so only here do frame and client differ as on an operator's desk. Both
// servers are stopped by their process ids when this goes.
#pragma once

#include "tests/support/childprocess.h"

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kavox::testsupport {

struct ScreenRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const ScreenRect&) const = default;
};
std::string Describe(const ScreenRect& r);
inline void PrintTo(const ScreenRect& r, std::ostream* out) { *out << Describe(r); }

class FramedScreen {
public:
    FramedScreen();  // name() is empty when Xvfb or the window manager did not start

    const std::string& name() const { return name_; }  // ":<n>"

    // argv run through env with DISPLAY set to this screen (and the xcb platform for Qt).
    std::vector<std::string> command(const std::vector<std::string>& argv) const;

    // What a tool run on this screen writes to its standard output (it has 20 s).
    std::string output(const std::vector<std::string>& argv) const;

    // The outer frame of the top-level X window id as the X server and the window manager have it:
    // the client's position and size with the window manager's _NET_FRAME_EXTENTS around it. False
    // when the window is unknown or not framed.
    bool frameOf(unsigned long id, ScreenRect& frame) const;

    // The X window id of the first visible window whose title is title, 0 when none.
    unsigned long findWindow(const std::string& title) const;

    // The visible top-level windows of a process, and a window's title.
    std::vector<unsigned long> windowsOf(pid_t pid) const;
    std::string titleOf(unsigned long id) const;

    // Activates the window and types keys into it (xdotool's key names: "Return", "alt+F4").
    void press(unsigned long id, const std::string& keys) const;

    // Minimises the window as a task bar or the window manager's keys do (a WM_CHANGE_STATE
    // request to the window manager), and returns once the window manager has handled the
    // request (a later request of ours, changing the number of desktops there and back, came
    // through).
    void minimise(unsigned long id) const;
    // The window is in sight: mapped and viewable, in the normal (not iconic) state, not hidden
    // for the window manager, and the top of the window manager's stacking order.
    bool inSightOnTop(unsigned long id, std::string& why) const;
    // Waits for inSightOnTop until deadline; why holds the last reason when it did not come.
    bool waitInSightOnTop(unsigned long id, std::chrono::steady_clock::time_point deadline, std::string& why) const;
    // The actions the window manager offers for the window (_NET_WM_ALLOWED_ACTIONS as xprop
    // prints them).
    std::string allowedActions(unsigned long id) const;

private:
    void start();

    std::unique_ptr<PipedProcess> xvfb_;
    std::unique_ptr<PipedProcess> wm_;
    std::string name_;
};

}  // namespace kavox::testsupport
