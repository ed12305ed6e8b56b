#pragma once
// The frame that a window manager puts around a window: its size is known only once the
// window manager has framed the window, a moment after the window is first shown.

#include <QMargins>
#include <QPoint>

#include <functional>

class QWidget;

namespace platform {

// The frame's margins around the client; null while the window is not framed.
QMargins FrameOf(const QWidget* window);

// The frame of a window of the program's that is framed already: the best guess for one that is
// not yet. Null when none is.
QMargins KnownFrame();

// Calls `framed` once the window manager has framed the shown `window` (at the next turn of the
// event loop if it is framed already), and again while it returns false, for some 600 ms at
// most: the window system's answers to earlier requests may still be on their way.
void WhenFramed(QWidget* window, std::function<bool()> framed);

// Puts the frame's top-left corner of the framed `window` at `frameTopLeft`.
void MoveFrameTo(QWidget* window, const QPoint& frameTopLeft);

} // namespace platform
