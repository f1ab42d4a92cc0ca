// A private X display with a window manager that frames windows (openbox): Xvfb alone gives
// windows no title bar, so only here do frame and client differ as on an operator's desk. Both
// servers are stopped by their process ids when this goes.
#pragma once

#include "tests/support/childprocess.h"

#include <sys/types.h>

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

private:
    void start();

    std::unique_ptr<PipedProcess> xvfb_;
    std::unique_ptr<PipedProcess> wm_;
    std::string name_;
};

}  // namespace kavox::testsupport
