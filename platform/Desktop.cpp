#include "platform/Desktop.h"

#include "platform/Session.h"

#include <QAbstractNativeEventFilter>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>

#include <cstdlib>
#include <utility>
#include <vector>

// After the Qt headers, as the X11 ones. The keyboard extension's header names a field
// `explicit`, which C++ keeps for itself.
#include <xcb/xcb.h>
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

namespace platform {

namespace {

int trayOverride = -1;

struct CapsLockWatcher {
    QPointer<QObject> receiver;
    std::function<void()> changed;
};
std::vector<CapsLockWatcher> capsLockWatchers;

// Hands the news on from the running event loop: it arrives while Qt is busy with an event.
void TellCapsLockWatchers() {
    std::erase_if(capsLockWatchers, [](const CapsLockWatcher& w) { return w.receiver.isNull(); });
    for (const CapsLockWatcher& watcher : capsLockWatchers) {
        QMetaObject::invokeMethod(watcher.receiver, watcher.changed, Qt::QueuedConnection);
    }
}

// Caps Lock on X11 as the X server tells it: asked once, then followed through the keyboard
// extension's state events on the connection Qt already has, which the server sends only when
// the keyboard's state changes. Nothing asks in between, so an idle program stays asleep.
class XkbCapsLock : public QAbstractNativeEventFilter {
public:
    // Null away from X11, or where the server lacks the keyboard extension.
    static XkbCapsLock* Instance() {
        static XkbCapsLock* const instance = Make();
        return instance;
    }

    bool On() const { return on_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != firstEvent_ || event->pad0 != XCB_XKB_STATE_NOTIFY) {
            return false;
        }
        const bool on = IsOn(reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event)->mods);
        if (on != on_) {
            on_ = on;
            TellCapsLockWatchers();
        }
        // Qt follows the same events for its own keyboard state.
        return false;
    }

private:
    // Lock in the effective modifiers: Caps Lock toggled on, or held down.
    static bool IsOn(std::uint8_t mods) { return (mods & XCB_MOD_MASK_LOCK) != 0; }

    static XkbCapsLock* Make() {
        auto* x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
        if (!connection) {
            return nullptr;
        }
        const xcb_query_extension_reply_t* extension =
            xcb_get_extension_data(connection, &xcb_xkb_id);
        if (!extension || !extension->present) {
            return nullptr;
        }
        xcb_xkb_use_extension_reply_t* use = xcb_xkb_use_extension_reply(
            connection,
            xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
            nullptr);
        const bool supported = use && use->supported;
        std::free(use);
        if (!supported) {
            return nullptr;
        }
        // Every state change, as Qt asks for them itself: a narrower choice here would take
        // events from Qt's own keyboard handling.
        xcb_xkb_select_events(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_STATE_NOTIFY,
                              0, XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0, nullptr);
        auto* made = new XkbCapsLock(extension->first_event);
        xcb_xkb_get_state_reply_t* state = xcb_xkb_get_state_reply(
            connection, xcb_xkb_get_state(connection, XCB_XKB_ID_USE_CORE_KBD), nullptr);
        made->on_ = state && IsOn(state->mods);
        std::free(state);
        qGuiApp->installNativeEventFilter(made);
        return made;
    }

    explicit XkbCapsLock(std::uint8_t firstEvent) : firstEvent_(firstEvent) {}

    const std::uint8_t firstEvent_;
    bool on_ = false;
};

} // namespace

bool CapsLockOn() {
    if (!qGuiApp) {
        return false;
    }
    if (const XkbCapsLock* xkb = XkbCapsLock::Instance()) {
        return xkb->On();
    }
    // Under Wayland only the key events tell it; on the offscreen platform it reads as off.
    return NativeWayland() && CapsLockFromKeyEvents();
}

void WhenCapsLockChanges(QObject* receiver, std::function<void()> changed) {
    capsLockWatchers.push_back({receiver, std::move(changed)});
    if (!XkbCapsLock::Instance() && NativeWayland()) {
        SetCapsLockFromKeyEventsHook(TellCapsLockWatchers);
        CapsLockFromKeyEvents();
    }
}

bool ShellOpen(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

void ShellOpenOrTell(const QUrl& url, QObject* context, const std::function<void()>& failed) {
    // Qt hands the address to xdg-open and forgets it: run it here instead, to hear its answer.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (!ShellOpen(url)) {
            QMetaObject::invokeMethod(context, failed, Qt::QueuedConnection);
        }
        return;
    }
    // Without a parent: the program's end must not kill an opener that shows the page yet.
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString()});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer started;
    started.start();
    constexpr qint64 kAnswerMs = 5000;
    QObject::connect(process, &QProcess::errorOccurred, context,
                     [failed](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             failed();
                         }
                     });
    QObject::connect(process, &QProcess::finished, context,
                     [failed, started](int code, QProcess::ExitStatus status) {
                         if ((status != QProcess::NormalExit || code != 0) &&
                             started.elapsed() < kAnswerMs) {
                             failed();
                         }
                     });
    // Whatever becomes of the window, the process object goes once the opener has ended, or
    // could not start.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             process->deleteLater();
                         }
                     });
    process->start();
}

bool TrayAvailable() {
    if (trayOverride >= 0) {
        return trayOverride != 0;
    }
    // Asked at the same moment as Qt chooses the kind of icon it will make.
    TrayIsStatusNotifier();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// Declared for the window tests in tests/windows/Seams.h, which take both the tray and the
// no-tray paths.
void OverrideTrayAvailable(int available) {
    trayOverride = available < 0 ? -1 : available;
}

} // namespace platform
