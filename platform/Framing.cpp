#include "platform/Framing.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace platform {

QMargins FrameOf(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

QMargins KnownFrame() {
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        // Only windows with a title: the tray icon and pop-ups are top-level widgets too.
        const bool titled = window->inherits("QMainWindow") || window->inherits("QDialog");
        if (titled && window->isVisible() && !FrameOf(window).isNull()) {
            return FrameOf(window);
        }
    }
    return {};
}

void WhenFramed(QWidget* window, std::function<bool()> framed) {
    constexpr int kTickMs = 15;
    constexpr int kTicks = 40;
    // Qt tells no change of the frame alone: it is looked for.
    auto* timer = new QTimer(window);
    timer->setInterval(kTickMs);
    QObject::connect(timer, &QTimer::timeout, window,
                     [window, timer, framed = std::move(framed), ticks = 0]() mutable {
                         const bool done =
                             window->isVisible() && !FrameOf(window).isNull() && framed();
                         if (!done && ++ticks < kTicks) {
                             return;
                         }
                         timer->stop();
                         timer->deleteLater();
                     });
    timer->start();
}

void MoveFrameTo(QWidget* window, const QPoint& frameTopLeft) {
    // Qt's X11 window adds the frame to a place only while it holds the frame as current, and
    // each answer of the window system makes it stale; QWidget keeps a copy of its own that
    // does not refresh it. Asking the window for its frame makes it current.
    if (QWindow* handle = window->windowHandle()) {
        handle->frameMargins();
    }
    window->move(frameTopLeft);
}

} // namespace platform
