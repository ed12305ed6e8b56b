#include "platform/Session.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>

namespace platform {

namespace {

int statusNotifierOverride = -1;
int canPlaceOverride = -1;

// The modifier that xkb calls Lock (Caps Lock) in the mask that Qt's Wayland plugin hands on as
// a key event's native modifiers: the pressed, latched and locked modifiers together.
constexpr quint32 kXkbLockMask = 1u << 1;

std::function<void()> capsLockHook;

class CapsLockWatch : public QObject {
public:
    bool on = false;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            const bool now = (static_cast<QKeyEvent*>(e)->nativeModifiers() & kXkbLockMask) != 0;
            if (now != on) {
                on = now;
                if (capsLockHook) {
                    capsLockHook();
                }
            }
        }
        return QObject::eventFilter(watched, e);
    }
};

} // namespace

bool NativeWayland() {
    return QGuiApplication::platformName().startsWith("wayland");
}

bool CanPlaceWindows() {
    if (canPlaceOverride >= 0) {
        return canPlaceOverride != 0;
    }
    return !NativeWayland();
}

// This and OverrideTrayIsStatusNotifier are declared for the window tests in
// tests/windows/Seams.h, which take the paths of every kind of session.
void OverrideCanPlaceWindows(int canPlace) {
    canPlaceOverride = canPlace < 0 ? -1 : canPlace;
}

bool TrayIsStatusNotifier() {
    if (statusNotifierOverride >= 0) {
        return statusNotifierOverride != 0;
    }
    // Qt makes a StatusNotifier icon when the watcher says that a host shows such icons, and
    // keeps to that choice for the rest of the run.
    static const bool statusNotifier = [] {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            return false;
        }
        QDBusMessage get = QDBusMessage::createMethodCall("org.kde.StatusNotifierWatcher",
                                                          "/StatusNotifierWatcher",
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QString("org.kde.StatusNotifierWatcher")
            << QString("IsStatusNotifierHostRegistered");
        get.setAutoStartService(false);
        // A watcher that hangs must not hold up the start-up for long.
        const QDBusMessage reply = bus.call(get, QDBus::Block, 3000);
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
               qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
    }();
    return statusNotifier;
}

void OverrideTrayIsStatusNotifier(int statusNotifier) {
    statusNotifierOverride = statusNotifier < 0 ? -1 : statusNotifier;
}

bool TrayActivationShowsWindow(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) {
        return true;
    }
    // An XEmbed icon reports a single click as Trigger too, and that must do nothing.
    return reason == QSystemTrayIcon::Trigger && TrayIsStatusNotifier();
}

bool TrayActivationOpensMenu(QSystemTrayIcon::ActivationReason reason) {
    // An XEmbed icon opens its menu by itself.
    return reason == QSystemTrayIcon::Context && TrayIsStatusNotifier() && CanPlaceWindows();
}

bool CapsLockFromKeyEvents() {
    if (!QCoreApplication::instance()) {
        return false;
    }
    static QPointer<CapsLockWatch> watch;
    if (!watch) {
        watch = new CapsLockWatch;
        watch->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(watch);
    }
    return watch->on;
}

void SetCapsLockFromKeyEventsHook(std::function<void()> changed) {
    capsLockHook = std::move(changed);
}

} // namespace platform
