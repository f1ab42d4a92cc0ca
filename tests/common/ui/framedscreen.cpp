/*
 * Runs command-line X tools on a private display and judges the state of windows from the text
 * they print. The constructor brings up Xvfb and then openbox, and the display name it leaves
 * behind is what command() puts into the environment of each later tool. The queries and requests
 * go through output(), which runs one tool to its end, so they block the caller. An answer that
 * cannot be parsed becomes false, 0 or an empty result instead of an exception.
 */
#include "framedscreen.h"

#include "tests/support/xvfb.h"

#include <chrono>
#include <cstdio>
#include <regex>
#include <sstream>
#include <thread>

namespace kavox::testsupport {

using namespace std::chrono_literals;

std::string Describe(const ScreenRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

FramedScreen::FramedScreen() {
    // Many window tests start their screens at once: a start that did not come up is tried again.
    for (int attempt = 1; attempt <= 3 && name_.empty(); ++attempt) {
        // The window manager is a client of the X server, so it goes first when a failed attempt
        // is cleared away.
        wm_.reset();
        xvfb_.reset();
        start();
    }
}

void FramedScreen::start() {
    std::string display;
    xvfb_ = StartXvfb(display);
    if (display.empty()) {
        std::fprintf(stderr, "framed screen: Xvfb gave no display\n");
        return;
    }
    wm_ = std::make_unique<PipedProcess>(
        std::vector<std::string>{"/usr/bin/env", "DISPLAY=" + display, "openbox", "--sm-disable"});
    // The window manager is in charge once it has announced itself on the root window.
    name_ = display;
    // name_ has to be set before this loop because output() builds DISPLAY from it. Each failure
    // below clears it again, which is what makes the constructor try once more.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (output({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") == std::string::npos) {
        // A process that has ended fails the attempt at once instead of using up the 20 s.
        const bool wmRuns = isRunning(wm_->pid()), xRuns = isRunning(xvfb_->pid());
        if (std::chrono::steady_clock::now() > deadline || !wmRuns || !xRuns) {
            std::fprintf(stderr, "framed screen %s: %s\n", display.c_str(),
                         !xRuns ? "Xvfb ended" : !wmRuns ? "openbox ended" : "no window manager announced");
            name_.clear();
            return;
        }
        std::this_thread::sleep_for(50ms);
    }
}

std::vector<std::string> FramedScreen::command(const std::vector<std::string>& argv) const {
    std::vector<std::string> full{"/usr/bin/env", "DISPLAY=" + name_, "QT_QPA_PLATFORM=xcb"};
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

std::string FramedScreen::output(const std::vector<std::string>& argv) const {
    PipedProcess tool(command(argv));
    // The tools print text without a NUL, so waiting for one means reading to the end of the
    // output.
    tool.readUntil(std::string(1, '\0'), 20s);  // until it closes its output
    std::string said = tool.said();
    waitExit(tool.pid(), 20000ms);
    return said;
}

namespace {

// Reads the pattern's first capture group as an integer; value stays untouched when nothing
// matches.
bool number(const std::string& text, const std::string& pattern, int& value) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern))) return false;
    value = std::stoi(m[1].str());
    return true;
}

}  // namespace

bool FramedScreen::frameOf(unsigned long id, ScreenRect& frame) const {
    const std::string idText = std::to_string(id);
    const std::string info = output({"xwininfo", "-id", idText});
    const std::string extents = output({"xprop", "-id", idText, "_NET_FRAME_EXTENTS"});
    ScreenRect client;
    if (!number(info, R"(Absolute upper-left X:\s+(-?\d+))", client.left) ||
        !number(info, R"(Absolute upper-left Y:\s+(-?\d+))", client.top) ||
        !number(info, R"(\n\s*Width:\s+(\d+))", client.width) || !number(info, R"(\n\s*Height:\s+(\d+))", client.height))
        return false;
    std::smatch m;  // left, right, top, bottom
    if (!std::regex_search(extents, m, std::regex(R"(=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+))"))) return false;
    const int l = std::stoi(m[1].str()), r = std::stoi(m[2].str()), t = std::stoi(m[3].str()),
              b = std::stoi(m[4].str());
    // A client at 131,90 of 698x479 with extents 1, 1, 20, 1 gives the frame 130,70 700x500.
    frame = {client.left - l, client.top - t, client.width + l + r, client.height + t + b};
    // Without an extent at the top there is no title bar, and the window counts as not framed
    // although frame has been filled in.
    return t > 0;
}

unsigned long FramedScreen::findWindow(const std::string& title) const {
    // xdotool takes the name as a regular expression: the anchors demand the whole title, and
    // special characters in title act as pattern.
    const std::string said = output({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
    try {
        // With several matches there is one id per line, and stoul stops after the first.
        return said.empty() ? 0 : std::stoul(said);
    } catch (...) {
        return 0;
    }
}

std::vector<unsigned long> FramedScreen::windowsOf(pid_t pid) const {
    std::istringstream said(output({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}));
    std::vector<unsigned long> ids;
    for (unsigned long id; said >> id;)
        ids.push_back(id);
    return ids;
}

std::string FramedScreen::titleOf(unsigned long id) const {
    std::string title = output({"xdotool", "getwindowname", std::to_string(id)});
    while (!title.empty() && title.back() == '\n')
        title.pop_back();
    return title;
}

void FramedScreen::minimise(unsigned long id) const {
    // An unreadable answer counts as 0, so the wait below simply asks again.
    const auto desktops = [this] {
        try {
            return std::stoi(output({"xdotool", "get_num_desktops"}));
        } catch (...) {
            return 0;
        }
    };
    const int before = desktops();
    output({"xdotool", "windowminimize", std::to_string(id)});
    // The window manager handles its requests in order: once the desktops changed, it has seen
    // the minimise.
    for (const int want : {before + 1, before}) {
        // Starting from 1 desktop this asks for 2, waits, then asks for 1 and waits. The first
        // request must differ from the current count, or the wait would end before the window
        // manager had handled anything. Each wait gives up silently after 10 s.
        output({"xdotool", "set_num_desktops", std::to_string(want)});
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (desktops() != want && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
    }
}

bool FramedScreen::inSightOnTop(unsigned long id, std::string& why) const {
    const std::string idText = std::to_string(id);
    if (output({"xwininfo", "-id", idText}).find("Map State: IsViewable") == std::string::npos) {
        why = "not viewable";
        return false;
    }
    const std::string states = output({"xprop", "-id", idText, "WM_STATE", "_NET_WM_STATE"});
    if (states.find("window state: Normal") == std::string::npos || states.find("_NET_WM_STATE_HIDDEN") != std::string::npos) {
        why = "not in the normal state: " + states;
        return false;
    }
    // The stacking order, bottom to top, as hexadecimal window ids.
    const std::string stacking = output({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
    std::smatch m;
    unsigned long top = 0;
    // Each match overwrites top, so the last id wins: "0x200003, 0x400007" leaves 0x400007, which
    // is 4194311 as a decimal id. An empty list leaves 0.
    for (auto it = stacking.cbegin();
         std::regex_search(it, stacking.cend(), m, std::regex("0x([0-9a-fA-F]+)")); it = m.suffix().first)
        top = std::stoul(m[1].str(), nullptr, 16);
    if (top != id) {
        why = "not on top: " + stacking;
        return false;
    }
    return true;
}

bool FramedScreen::waitInSightOnTop(unsigned long id, std::chrono::steady_clock::time_point deadline,
                                    std::string& why) const {
    // The state is checked at least once, even when the deadline has already passed. After a
    // success why may still hold the reason of an earlier try, so it is meaningful only with
    // false.
    do {
        if (inSightOnTop(id, why)) return true;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

std::string FramedScreen::allowedActions(unsigned long id) const {
    return output({"xprop", "-id", std::to_string(id), "_NET_WM_ALLOWED_ACTIONS"});
}

void FramedScreen::press(unsigned long id, const std::string& keys) const {
    // --sync holds the key press back until the window is active; sent earlier, the keys could
    // reach another window.
    output({"xdotool", "windowactivate", "--sync", std::to_string(id), "key", "--clearmodifiers", keys});
}

}  // namespace kavox::testsupport
