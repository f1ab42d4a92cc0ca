#pragma once
// The diagnostics window tests are compiled once and linked into two executables; each has a
// small source of its own that says where its windows are shown.
namespace kavox::testsupport {

// True: on a private X display (Xvfb), with a screenshot of each view; false: offscreen.
bool DiagOnScreen();

}  // namespace kavox::testsupport
