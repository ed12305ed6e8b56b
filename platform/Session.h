#pragma once
// What the desktop session lets a program do where X11 and Wayland differ, and which kind of
// tray holds the icon.

#include <QSystemTrayIcon>

#include <functional>

namespace platform {

// Whether the program runs as a Wayland client (not through XWayland).
bool NativeWayland();

// Whether the program may place its own window and learn where it is. X11 lets it; a Wayland
// compositor places every window itself and tells no client its position.
bool CanPlaceWindows();

// Whether the tray icon is a StatusNotifierItem on the session bus (KDE Plasma, GNOME's
// AppIndicator extension, swaybar, XFCE's plugin) rather than an XEmbed icon. Decided once, at
// the first call, the way Qt decides which kind of icon it makes.
bool TrayIsStatusNotifier();

// Whether this activation of the tray icon asks for the window: a double click, and on a
// StatusNotifier host, which reports no double click, the primary activation.
bool TrayActivationShowsWindow(QSystemTrayIcon::ActivationReason reason);

// Whether this activation asks the program to open the tray menu itself: a StatusNotifier host
// that draws no menus of its own (swaybar) asks so for the right button. Only where the program
// may place a window: a Wayland client cannot open a menu at the pointer outside its windows.
bool TrayActivationOpensMenu(QSystemTrayIcon::ActivationReason reason);

// Caps Lock as the last key event that reached one of the program's windows told it. Wayland
// tells the keyboard's modifiers only to the window with the keyboard focus, with its keys:
// until a key reaches the program, and while another program has the focus, this keeps the last
// state it saw.
bool CapsLockFromKeyEvents();
// Called each time a key event changes what CapsLockFromKeyEvents tells.
void SetCapsLockFromKeyEventsHook(std::function<void()> changed);

} // namespace platform
