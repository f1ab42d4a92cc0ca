// Saved window placement: a top-level window's outer frame rectangle (title bar and borders
// included), read for the layout file and applied again at the next start so that the frame stands
// exactly where it stood.
//
// Qt's resize/setGeometry take the client area, and under X11 the window manager tells the frame
// margins only once it has mapped and framed the window: a frame rectangle applied as the client's
// moves the window by the title bar and border at every start. PlaceWindowFrame puts the frame at
// its place before the window is shown and puts it right again once the margins are known.
#pragma once

#include <functional>

class QWidget;

namespace kavox::ui {

// Screen pixels of the outer frame.
struct FrameRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const FrameRect&) const = default;
};

// The window's frame rectangle to save: where it stands now, or for a maximised or minimised window
// the rectangle it returns to. While a placement is still waiting for the frame margins, the
// rectangle that placement asked for (in a size within the window's minimum and maximum).
FrameRect WindowFrameRect(const QWidget* window);

// Places a top-level window so that its frame stands at rect. Best called before the first show();
// called later it works as well. A window manager that frames the window later (or a maximised
// start) gets the frame put right once the margins are known, at most a few times and only within
// the first seconds, so the user's own moves are never fought.
void PlaceWindowFrame(QWidget* window, const FrameRect& rect);

// True while a placement waits for the window manager's frame margins.
bool FramePlacementPending(const QWidget* window);

// Runs change (a change of the window's flags or window-manager hints, which changes the frame
// the window manager draws: a resizable window's border is wider than a fixed one's) and keeps
// the outer frame where and as large as it was, the client taking up the difference. So the frame
// saved is the same rectangle whatever the decoration at save and at the next start. A window
// not shown in normal state just gets the change.
void ChangeKeepingFrame(QWidget* window, const std::function<void()>& change);

}  // namespace kavox::ui
