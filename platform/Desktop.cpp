#include "platform/Desktop.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QSystemTrayIcon>

// After the Qt headers: its None, Bool and Status macros clash with Qt's names.
#include <X11/XKBlib.h>

namespace {
int trayOverride = -1;
}

bool CapsLockOn() {
    if (!qGuiApp)
        return false;
    // No X display on the offscreen platform or under Wayland: Caps Lock then reads as off.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return false;
    unsigned state = 0;
    if (XkbGetIndicatorState(display, XkbUseCoreKbd, &state) != Success)
        return false;
    return (state & 1u) != 0;
}

bool ShellOpen(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

bool TrayAvailable() {
    if (trayOverride >= 0)
        return trayOverride != 0;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void OverrideTrayAvailable(int available) {
    trayOverride = available < 0 ? -1 : available;
}
