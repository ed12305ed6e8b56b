#pragma once
#include <QUrl>

#include <functional>

class QObject;

namespace platform {

// Caps Lock's state, toggled on or held down: on X11 as the X server's keyboard state events
// last told it (the server is asked once, at the first call), under Wayland as the last key
// event told it, off elsewhere.
bool CapsLockOn();

// Calls `changed` from the event loop, for as long as `receiver` lives, each time Caps Lock's
// state changes: nothing polls, so nothing runs while the keyboard is left alone.
void WhenCapsLockChanges(QObject* receiver, std::function<void()> changed);

// The shell's "open" of a file or address; the result only says that a helper started.
bool ShellOpen(const QUrl& url);

// The shell's "open" of a file or address, as ShellOpen, that calls `failed` from the event loop,
// while `context` lives, when it could not be done: no helper to hand it to, or the desktop's
// opener (xdg-open) failing within a few seconds, as it does where no program can show it.
// An opener still running after that is taken to have found its program.
void ShellOpenOrTell(const QUrl& url, QObject* context, const std::function<void()>& failed);

// Whether the desktop has a tray.
bool TrayAvailable();

// The maker's addresses and the copyright line, kept in one place.
namespace maker {
inline constexpr const char* kWebSite = "https://velmarsh.example";
inline constexpr const char* kMail = "quillet@velmarsh.example";
inline constexpr const char* kCopyright = "Copyright (c) 2001-2026 Velmarsh";
} // namespace maker

} // namespace platform
