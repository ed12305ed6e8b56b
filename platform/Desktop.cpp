#include "platform/Desktop.h"

#include "platform/Session.h"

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
    // Under Wayland only the key events tell it; on the offscreen platform it reads as off.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return NativeWayland() && CapsLockFromKeyEvents();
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
    // Asked at the same moment as Qt chooses the kind of icon it will make.
    TrayIsStatusNotifier();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// Declared for the window tests in tests/windows/Seams.h, which take both the tray and the
// no-tray paths.
void OverrideTrayAvailable(int available) {
    trayOverride = available < 0 ? -1 : available;
}
