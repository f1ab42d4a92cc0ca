/*
 * Gives window tests a screen of their own by running external tools against a private Xvfb.
 * Screenshots and pointer input both go through runWithDisplay, which blocks until the tool ends.
 * An empty display name makes them fail before any process is started.
 */
#include "tests/plan/xdisplay.h"

#include "tests/support/tempfolder.h"
#include "tests/support/xvfb.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace kavox::testsupport {

using namespace std::chrono_literals;

XDisplay::XDisplay() {
    xvfb_ = StartXvfb(name_);
}

int runWithDisplay(const std::string& display, const std::vector<std::string>& argv) {
    const pid_t pid = ::fork();
    // DISPLAY is changed in the child only, so the test process keeps its own. If the exec fails,
    // the child leaves with 127 and skips the parent's exit handlers.
    if (pid == 0) {
        ::setenv("DISPLAY", display.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        // execvp finds the end of the arguments by this null pointer.
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    if (pid < 0) return -1;
    return waitExit(pid, std::chrono::milliseconds(20000));
}

QImage XDisplay::grab() const {
    if (name_.empty()) return {};
    TempFolder folder("kavox-grab");
    const std::string file = folder.path + "/screen.png";
    if (runWithDisplay(name_, {"import", "-window", "root", file}) != 0) return {};
    QImage image(QString::fromStdString(file));
    // Converting a null image gives a null image, so an unreadable file ends like a failed tool.
    return image.convertToFormat(QImage::Format_RGB32);
}

bool XDisplay::xdotool(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return !name_.empty() && runWithDisplay(name_, argv) == 0;
}

bool XDisplay::click(int x, int y) const {
    return xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

bool XDisplay::drag(int fromX, int fromY, int toX, int toY) const {
    // Moves in steps, so the window sees the pointer travel while the button is down.
    const int midX = (fromX + toX) / 2, midY = (fromY + toY) / 2;
    // A drag from x 120 to 320 passes through 220. It is one xdotool run, so the button is
    // released by the same command chain.
    return xdotool({"mousemove", std::to_string(fromX), std::to_string(fromY), "mousedown", "1", "sleep", "0.1",
                    "mousemove", std::to_string(midX), std::to_string(midY), "sleep", "0.1", "mousemove",
                    std::to_string(toX), std::to_string(toY), "sleep", "0.1", "mouseup", "1"});
}

// A point outside the image counts as no match. Colours must be equal exactly, and alpha plays no
// part.
bool pixelIs(const QImage& image, int x, int y, const QColor& c) {
    if (image.isNull() || !image.valid(x, y)) return false;
    return QColor(image.pixel(x, y)).rgb() == c.rgb();
}

}  // namespace kavox::testsupport
