// A top-level window that cannot be minimised or lost: the alarm notice and the locked plan window.
//
// The window manager is asked not to offer minimising in the ways window managers honour: Qt's
// flags (the caller leaves out Qt::WindowMinimizeButtonHint), the Motif window-manager hints
// (functions and decorations without minimise, written on X11 once the native window exists and
// again after each show, since Qt writes its own at every flags change) and, where the caller
// allows it, the toolbar window type: openbox ignores the Motif minimise function but offers no
// minimise (nor maximise) for a toolbar window, keeping its title bar and moving. A window manager
// reads the type when the window is mapped, so it is written before each show. Where the window is minimised anyway (the
// window manager's own menu or keys, a tool, the session), it is brought back at once: shown in
// its state without the minimised bit, mapped, raised and made the active window.
#pragma once

class QWidget;

namespace kavox::ui {

// What the window manager may still offer for a held window besides moving it.
struct HeldWindowActions {
    bool resize = false;    // by its border
    bool maximize = false;  // and the maximise box
    bool menu = false;      // the window menu box of the title bar
    // Ask for the toolbar window type (a small window that belongs to its program's main
    // window): only for windows that need neither maximising nor a task bar entry of their own.
    bool toolbarType = false;
};

// Holds window in view from now on, until ReleaseWindow. Calling it again replaces the actions.
void HoldWindowInView(QWidget* window, const HeldWindowActions& actions);

// Ends the hold: the window's Qt flags decide again what the window manager offers (the caller
// sets them, which makes Qt write its own hints).
void ReleaseWindow(QWidget* window);

bool WindowHeldInView(const QWidget* window);

}  // namespace kavox::ui
