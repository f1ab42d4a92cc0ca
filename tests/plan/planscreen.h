// What the window tests of the plan read on an X display and put in the program folder: the
// pictures shown at icon places (by their key colours), a plan picture, the window layout file.
#pragma once

#include "tests/plan/xdisplay.h"

#include <QColor>

#include <chrono>
#include <string>

namespace kavox::testsupport {

// Waits until the screen shows list picture index at icon position left, top (screen pixels of
// the panel: the window's client area is at the screen's origin); false after wait.
bool waitPicture(const XDisplay& x, int left, int top, int index, std::chrono::milliseconds wait,
                 QImage* last = nullptr);

// Writes a plan picture of width x height: the ground colour with walls.
bool writePlanPicture(const std::string& path, const QColor& ground, int width, int height);

// wardmap.ini in the program folder home: the window at the screen's origin, 800 x 600.
void writeMapLayout(const std::string& home);

// Keeps a screenshot in the build folder's screenshots/ under name.
void keepScreenshot(const QImage& image, const std::string& buildDir, const std::string& name);

}  // namespace kavox::testsupport
