#include "platform/Application.h"

#include "platform/MessageBox.h"

#include <exception>

namespace platform {

namespace {
bool terminated = false;
}

QuilletApplication::QuilletApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool QuilletApplication::notify(QObject* receiver, QEvent* event) {
    // Qt cannot carry an exception through its event loop: show it here, as the class
    // library's default error box does, and let the loop go on with the next event.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowMessage(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowMessage(QStringLiteral("Unknown error"));
    }
    return false;
}

bool QuilletApplication::Terminated() {
    return terminated;
}

void QuilletApplication::Terminate() {
    terminated = true;
}

// Declared for the window tests in tests/windows/Seams.h, which start a fresh run of the
// windows in the same process.
void ResetTerminated() {
    terminated = false;
}

} // namespace platform
