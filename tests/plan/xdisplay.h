// A private X display for window tests: an Xvfb server of the test's own (stopped by its process
// id), screenshots of its root window (ImageMagick's import) and real pointer input (xdotool).
#pragma once

#include "tests/support/childprocess.h"

#include <QColor>
#include <QImage>

#include <memory>
#include <string>
#include <vector>

namespace kavox::testsupport {

class XDisplay {
public:
    XDisplay();  // starts Xvfb on a free display; name() is empty when that failed

    const std::string& name() const { return name_; }  // ":<n>"

    // The whole screen; a null image when it cannot be taken.
    QImage grab() const;
    // Pointer input at screen pixels: a click of the left button, and a press, move and release.
    bool click(int x, int y) const;
    bool drag(int fromX, int fromY, int toX, int toY) const;

private:
    bool xdotool(const std::vector<std::string>& args) const;

    std::unique_ptr<PipedProcess> xvfb_;
    std::string name_;
};

// Runs a tool with DISPLAY set to display and waits up to 20 s for its end; its exit status.
int runWithDisplay(const std::string& display, const std::vector<std::string>& argv);

// True when the image's pixel at x, y has colour c.
bool pixelIs(const QImage& image, int x, int y, const QColor& c);

}  // namespace kavox::testsupport
