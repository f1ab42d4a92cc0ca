// Where wardview's window opens: a requested client size of at least 320 x 240 is used as given;
// a smaller one gives two thirds of the desktop (and drops the requested position). The window
// stands at the requested position when either coordinate is not 0, at (0, 0) when a size was
// requested, and centred on the desktop when nothing was.
#pragma once

namespace kavox::view {

struct WindowRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const WindowRect&) const = default;
};

inline WindowRect InitialWindowRect(int left, int top, int width, int height, int desktopWidth, int desktopHeight) {
    WindowRect r{left, top, width, height};
    const bool sized = width != 0 || height != 0;
    if (!(width > 319 && height > 239)) {
        r.width = desktopWidth * 2 / 3;
        r.height = desktopHeight * 2 / 3;
        r.left = r.top = 0;
    }
    if (r.left == 0 && r.top == 0 && !sized) {
        r.left = (desktopWidth - r.width) / 2;
        r.top = (desktopHeight - r.height) / 2;
    }
    return r;
}

}  // namespace kavox::view
