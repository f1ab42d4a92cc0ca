#include "common/ui/keepinview.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include <cstdlib>
#include <cstring>

namespace kavox::ui {
namespace {

constexpr char kHoldName[] = "kavoxWindowHold";
constexpr int kCheckMs = 250;  // how often the hold looks whether the window went out of view

#if QT_CONFIG(xcb)
xcb_connection_t* X11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

xcb_window_t RootOf(xcb_connection_t* c, xcb_window_t window) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!tree) return XCB_WINDOW_NONE;
    const xcb_window_t root = tree->root;
    std::free(tree);
    return root;
}

// The Motif window-manager hints: flags, functions, decorations, input mode, status.
enum : uint32_t {
    kHintFunctions = 1,
    kHintDecorations = 2,
    kFuncResize = 1 << 1,
    kFuncMove = 1 << 2,
    kFuncMaximize = 1 << 4,
    kDecorBorder = 1 << 1,
    kDecorResizeHandle = 1 << 2,
    kDecorTitle = 1 << 3,
    kDecorMenu = 1 << 4,
    kDecorMaximize = 1 << 6,
};

void WriteHints(QWidget* window, const HeldWindowActions& a) {
    xcb_connection_t* c = X11Connection();
    if (!c || !window->windowHandle()) return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    uint32_t functions = kFuncMove, decorations = kDecorBorder | kDecorTitle;
    if (a.resize) {
        functions |= kFuncResize;
        decorations |= kDecorResizeHandle;
    }
    if (a.maximize) {
        functions |= kFuncMaximize;
        decorations |= kDecorMaximize;
    }
    if (a.menu) decorations |= kDecorMenu;
    const uint32_t hints[5] = {kHintFunctions | kHintDecorations, functions, decorations, 0, 0};
    const xcb_atom_t motif = Atom(c, "_MOTIF_WM_HINTS");
    if (motif != XCB_ATOM_NONE) xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, motif, motif, 32, 5, hints);
    if (a.toolbarType) {
        // In order of preference: a window manager that knows no toolbar type takes the normal one.
        const xcb_atom_t types[2] = {Atom(c, "_NET_WM_WINDOW_TYPE_TOOLBAR"), Atom(c, "_NET_WM_WINDOW_TYPE_NORMAL")};
        const xcb_atom_t type = Atom(c, "_NET_WM_WINDOW_TYPE");
        if (type != XCB_ATOM_NONE)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, type, XCB_ATOM_ATOM, 32, 2, types);
    }
    xcb_flush(c);
}

// Maps the window again and asks the window manager to make it the active window, on top. The
// request names a pager as its source, which window managers carry out without the checks they
// make on a program that wants the focus for itself.
void MapAndActivate(QWidget* window) {
    xcb_connection_t* c = X11Connection();
    if (!c || !window->windowHandle()) return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_map_window(c, id);
    const xcb_window_t root = RootOf(c, id);
    const xcb_atom_t active = Atom(c, "_NET_ACTIVE_WINDOW");
    if (root != XCB_WINDOW_NONE && active != XCB_ATOM_NONE) {
        constexpr uint32_t kSourcePager = 2;
        xcb_client_message_event_t e;
        std::memset(&e, 0, sizeof e);
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = id;
        e.type = active;
        e.data.data32[0] = kSourcePager;
        e.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
    }
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(c);
}
#else
void WriteHints(QWidget*, const HeldWindowActions&) {}
void MapAndActivate(QWidget*) {}
#endif

// Watches one held window: writes the hints at each show and brings the window back when it is
// minimised or unmapped while the program has it shown.
class WindowHold : public QObject {
public:
    WindowHold(QWidget* window, const HeldWindowActions& actions) : QObject(window), window_(window), actions_(actions) {
        setObjectName(kHoldName);
        window->installEventFilter(this);
        connect(&timer_, &QTimer::timeout, this, [this] { check(); });
        timer_.start(kCheckMs);
        if (window->isVisible()) hintsNow();
        check();
    }
    ~WindowHold() override {
        if (window_) window_->removeEventFilter(this);
    }

    void setActions(const HeldWindowActions& actions) {
        actions_ = actions;
        if (window_->isVisible()) hintsNow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_) {
            switch (event->type()) {
                case QEvent::Show:
                    // The native window exists and is about to be mapped; written once more after
                    // the native show in case the platform wrote its own in between.
                    hintsNow();
                    QTimer::singleShot(0, this, [this] { hintsNow(); });
                    watchHandle();
                    break;
                case QEvent::WindowStateChange:
                    if (window_->windowState() & Qt::WindowMinimized) QTimer::singleShot(0, this, [this] { check(); });
                    break;
                default:
                    break;
            }
        } else if (event->type() == QEvent::Expose && window_->windowHandle() &&
                   !window_->windowHandle()->isExposed()) {
            // Unmapped: by the window manager when it minimises; looked at again shortly, since a
            // window is also unexposed for a moment while it is being shown.
            QTimer::singleShot(kCheckMs / 2, this, [this] { check(); });
        }
        return false;
    }

private:
    void hintsNow() { WriteHints(window_, actions_); }

    void watchHandle() {
        QWindow* handle = window_->windowHandle();
        if (!handle || handle == watchedHandle_) return;
        if (watchedHandle_) watchedHandle_->removeEventFilter(this);
        watchedHandle_ = handle;
        handle->installEventFilter(this);
    }

    // Out of view: minimised, or shown by the program yet unmapped for two looks in a row.
    void check() {
        if (!window_->isVisible()) {
            unexposedLooks_ = 0;
            return;
        }
        watchHandle();
        const QWindow* handle = window_->windowHandle();
        unexposedLooks_ = handle && !handle->isExposed() ? unexposedLooks_ + 1 : 0;
        const bool minimised = (window_->windowState() & Qt::WindowMinimized) != 0;
        if (minimised || unexposedLooks_ >= 2) bringBack();
    }

    void bringBack() {
        unexposedLooks_ = 0;
        if (window_->windowState() & Qt::WindowMinimized)
            window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
        window_->show();
        window_->raise();
        MapAndActivate(window_);
    }

    QPointer<QWidget> window_;
    QPointer<QWindow> watchedHandle_;
    HeldWindowActions actions_;
    QTimer timer_;
    int unexposedLooks_ = 0;  // consecutive looks that found the shown window unmapped
};

WindowHold* HoldOf(const QWidget* window) {
    return window->findChild<WindowHold*>(QString::fromLatin1(kHoldName), Qt::FindDirectChildrenOnly);
}

}  // namespace

void HoldWindowInView(QWidget* window, const HeldWindowActions& actions) {
    if (WindowHold* hold = HoldOf(window))
        hold->setActions(actions);
    else
        new WindowHold(window, actions);
}

void ReleaseWindow(QWidget* window) {
    delete HoldOf(window);
}

bool WindowHeldInView(const QWidget* window) {
    return HoldOf(window) != nullptr;
}

}  // namespace kavox::ui
