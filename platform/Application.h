#pragma once
#include <QApplication>

namespace platform {

// The application object. Its notify() plays the class library's default error box: an
// exception that escapes an event handler shows its message in the plain message box and the
// program goes on with the next event.
class QuilletApplication : public QApplication {
public:
    QuilletApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // The class library's "application is ending" flag, set before quit().
    static bool Terminated();
    static void Terminate();
};

} // namespace platform
