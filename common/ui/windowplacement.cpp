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
constexpr int kReplyWaitMs = 2000;      // a correction the window manager has not answered in this time is lost
constexpr int kSettleMs = 200;          // the frame at its place, no report for this long: placed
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

// The frame rectangle in a client size the window can take.
FrameRect Reachable(const QWidget* w, FrameRect r, const QMargins& m) {
    const int mw = m.left() + m.right(), mh = m.top() + m.bottom();
    r.width = std::clamp(r.width - mw, w->minimumWidth(), w->maximumWidth()) + mw;
    r.height = std::clamp(r.height - mh, w->minimumHeight(), w->maximumHeight()) + mh;
    return r;
}

// Watches a placed window until its frame stands at the target, putting it right once the
// window manager's margins are known.
//
// Qt takes a requested geometry as the window's own at once, while the window manager answers
// each request later, in order; under load a report of an older request (or of the manager's own
// first placement) comes after a correction was sent. So a correction counts only once the
// manager has reported the frame at the target, and the frame must then stay there without
// further reports for a moment.
class FramePlacer : public QObject {
public:
    FramePlacer(QWidget* window, const FrameRect& target) : QObject(window), window_(window), target_(target) {
        setObjectName(kPlacerName);
        connect(&timer_, &QTimer::timeout, this, [this] { check(); });
        timer_.start(kFrameCheckMs);
        sinceReport_.start();
        if (QWindow* handle = window->windowHandle()) watch(handle);
    }

    const FrameRect& target() const { return target_; }

    // A geometry was sent with the margins known (a correction, or the placement itself): it
    // counts once the window manager reports it.
    void awaitReply() {
        awaitingReply_ = true;
        sentAt_.start();
    }

private:
    void watch(QWindow* handle) {
        if (watched_) return;
        watched_ = true;
        for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
            connect(handle, signal, this, [this] { reported(); });
    }

    bool atTarget(const QMargins& m) const {
        return window_->windowHandle()->frameGeometry() == ToQRect(Reachable(window_, target_, m));
    }

    // The window manager (or the X server) told where the window now is.
    void reported() {
        sinceReport_.restart();
        if (awaitingReply_ && atTarget(KnownMargins(window_))) awaitingReply_ = false;
    }

    void check() {
        if (!window_->isVisible() || !NormalState(window_)) return;
        watch(window_->windowHandle());
        if (!shownNormal_.isValid()) shownNormal_.start();
        const QMargins m = KnownMargins(window_);
        if (m.isNull()) {
            if (shownNormal_.elapsed() > kMarginWaitMs) finish();
            return;
        }
        if (awaitingReply_ && sentAt_.elapsed() < kReplyWaitMs) return;
        awaitingReply_ = false;
        if (atTarget(m)) {
            if (sinceReport_.elapsed() >= kSettleMs) finish();
            return;
        }
        if (corrections_ >= kMaxCorrections) {
            finish();
            return;
        }
        ++corrections_;
        awaitReply();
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
    QElapsedTimer sinceReport_;  // since the last geometry report
    QElapsedTimer sentAt_;       // since the last correction was sent
    bool awaitingReply_ = false;  // a correction is sent and its report has not come
    bool watched_ = false;
    int corrections_ = 0;
};

FramePlacer* PendingPlacer(const QWidget* window) {
    return window->findChild<FramePlacer*>(QString::fromLatin1(kPlacerName), Qt::FindDirectChildrenOnly);
}

}  // namespace

FrameRect WindowFrameRect(const QWidget* window) {
    const QMargins m = KnownMargins(window);
    if (const FramePlacer* p = PendingPlacer(window)) {
        return Reachable(window, p->target(), m);  // where the placement is going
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
    const bool sent = window->windowHandle() && !m.isNull() && NormalState(window);
    if (sent) {
        window->setGeometry(ClientFor(rect, m));
    } else {
        // Margins unknown: the frame's position (before the first show the window manager is asked
        // to put the frame there), the client as large as the frame until the margins are known.
        window->resize(std::max(1, rect.width), std::max(1, rect.height));
        window->move(rect.left, rect.top);
    }
    auto* placer = new FramePlacer(window, rect);
    if (sent) placer->awaitReply();
}

bool FramePlacementPending(const QWidget* window) {
    return PendingPlacer(window) != nullptr;
}

void ChangeKeepingFrame(QWidget* window, const std::function<void()>& change) {
    const bool keep = window->isVisible() && NormalState(window) && window->windowHandle() &&
                      (PendingPlacer(window) || !KnownMargins(window).isNull());
    const FrameRect frame = keep ? WindowFrameRect(window) : FrameRect{};
    change();
    if (!keep) return;
    // Nothing is sent now: the window manager answers the change with new margins, and the placer
    // puts the client right once against them (a request sent with the old margins would hold it
    // waiting for a report that never comes, while the user may already pull at the border).
    delete PendingPlacer(window);
    new FramePlacer(window, frame);
}

}  // namespace kavox::ui
