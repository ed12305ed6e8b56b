#include "platform/DialogForm.h"

#include "platform/Framing.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

namespace platform {

namespace {

// The frame's corner that centres `window` on the desktop's free area, for a frame of `frame`.
QPoint CentredFrame(const QWidget* window, const QMargins& frame) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return window->frameGeometry().topLeft();
    }
    const QRect area = screen->availableGeometry();
    const QSize outer =
        window->size() + QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    return {area.x() + (area.width() - outer.width()) / 2,
            area.y() + (area.height() - outer.height()) / 2};
}

// Centres the frame, not the client, at every showing: centring the client puts the frame half
// a title bar too high.
class DesktopCentring : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* e) override {
        // A spontaneous show (a restore by the window manager) keeps the user's place.
        if (e->type() != QEvent::Show || e->spontaneous()) {
            return false;
        }
        auto* window = static_cast<QWidget*>(watched);
        const QMargins frame = FrameOf(window);
        if (!frame.isNull()) {
            MoveFrameTo(window, CentredFrame(window, frame));
        } else {
            // Not framed yet: the window manager takes the place as the client's, and the
            // frame is guessed from a window that is framed; the place is corrected once the
            // window's own frame is known.
            const QMargins guess = KnownFrame();
            window->move(CentredFrame(window, guess) + QPoint(guess.left(), guess.top()));
            WhenFramed(window, [window] {
                const QPoint wanted = CentredFrame(window, FrameOf(window));
                if (window->frameGeometry().topLeft() != wanted) {
                    MoveFrameTo(window, wanted);
                }
                return true;
            });
        }
        return false;
    }
};

} // namespace

void MakeDialogForm(QDialog* dialog) {
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    dialog->installEventFilter(new DesktopCentring(dialog));
}

} // namespace platform
