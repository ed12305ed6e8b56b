#pragma once
#include <QUrl>

// Caps Lock's state: the X keyboard extension's indicator on X11, what the last key event told
// under Wayland, off elsewhere.
bool CapsLockOn();

// The shell's "open" of a file or address; the result only says that a helper started.
bool ShellOpen(const QUrl& url);

// Whether the desktop has a tray.
bool TrayAvailable();

// The maker's addresses and the copyright line, kept in one place.
namespace maker {
inline constexpr const char* kWebSite = "https://velmarsh.example";
inline constexpr const char* kMail = "quillet@velmarsh.example";
inline constexpr const char* kCopyright = "Copyright (c) 2001-2026 Velmarsh";
} // namespace maker
