#include "common/ui/windowplacement.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace kavox::ui {
namespace {

constexpr int kFrameCheckMs = 20;       // how often a pending placement looks at the frame
constexpr int kMarginWaitMs = 10000;    // shown in normal state this long without margins: no frame comes
constexpr int kMaxCorrections = 3;      // a window manager that keeps moving the frame is not fought
constexpr char kPlacerName[] = "kavoxFramePlacer";

QRect ToQRect(const FrameRect& r) {
    return {r.left, r.top, r.width, r.height};
}

bool NormalState(const QWidget* w) {
    return !(w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
}

// The margins the window manager put around the client, zero while it has not framed the window.
QMargins KnownMargins(const QWidget* w) {
    const QWindow* handle = w->windowHandle();
    return handle && w->isVisible() ? handle->frameMargins() : QMargins();
}

// The client rectangle that gives the frame rect with these margins.
QRect ClientFor(const FrameRect& r, const QMargins& m) {
    return {r.left + m.left(), r.top + m.top(), std::max(1, r.width - m.left() - m.right()),
            std::max(1, r.height - m.top() - m.bottom())};
}

// Watches a placed window until its frame stands at the target, putting it right once the
// window manager's margins are known.
class FramePlacer : public QObject {
public:
    FramePlacer(QWidget* window, const FrameRect& target) : QObject(window), window_(window), target_(target) {
        setObjectName(kPlacerName);
        connect(&timer_, &QTimer::timeout, this, [this] { check(); });
        timer_.start(kFrameCheckMs);
    }

    const FrameRect& target() const { return target_; }

private:
    void check() {
        if (!window_->isVisible() || !NormalState(window_)) return;
        if (!shownNormal_.isValid()) shownNormal_.start();
        const QMargins m = KnownMargins(window_);
        if (m.isNull()) {
            if (shownNormal_.elapsed() > kMarginWaitMs) finish();
            return;
        }
        if (window_->windowHandle()->frameGeometry() == ToQRect(target_) || corrections_ >= kMaxCorrections) {
            finish();
            return;
        }
        ++corrections_;
        window_->setGeometry(ClientFor(target_, m));
    }

    void finish() {
        timer_.stop();
        setObjectName(QString());
        deleteLater();
    }

    QWidget* window_;
    FrameRect target_;
    QTimer timer_;
    QElapsedTimer shownNormal_;  // since the window was first seen shown in normal state
    int corrections_ = 0;
};

FramePlacer* PendingPlacer(const QWidget* window) {
    return window->findChild<FramePlacer*>(QString::fromLatin1(kPlacerName), Qt::FindDirectChildrenOnly);
}

}  // namespace

FrameRect WindowFrameRect(const QWidget* window) {
    const QMargins m = KnownMargins(window);
    if (const FramePlacer* p = PendingPlacer(window)) {
        // Where the placement is going, in a size the window can take.
        FrameRect r = p->target();
        const int mw = m.left() + m.right(), mh = m.top() + m.bottom();
        r.width = std::clamp(r.width - mw, window->minimumWidth(), window->maximumWidth()) + mw;
        r.height = std::clamp(r.height - mh, window->minimumHeight(), window->maximumHeight()) + mh;
        return r;
    }
    QRect r;
    if (!window->windowHandle())
        r = QRect(window->pos(), window->size());  // not created: pos() is the frame's
    else if (NormalState(window))
        r = window->windowHandle()->frameGeometry();
    else
        r = window->normalGeometry().marginsAdded(m);
    return {r.left(), r.top(), r.width(), r.height()};
}

void PlaceWindowFrame(QWidget* window, const FrameRect& rect) {
    delete PendingPlacer(window);
    const QMargins m = KnownMargins(window);
    if (window->windowHandle() && !m.isNull() && NormalState(window)) {
        window->setGeometry(ClientFor(rect, m));
    } else {
        // Margins unknown: the frame's position (before the first show the window manager is asked
        // to put the frame there), the client as large as the frame until the margins are known.
        window->resize(std::max(1, rect.width), std::max(1, rect.height));
        window->move(rect.left, rect.top);
    }
    new FramePlacer(window, rect);
}

bool FramePlacementPending(const QWidget* window) {
    return PendingPlacer(window) != nullptr;
}

}  // namespace kavox::ui
