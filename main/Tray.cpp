// The tray icon and its menu, and the window's visibility: hiding to the tray on close,
// minimising where there is no tray.

#include "main/Main.h"

#include "platform/Application.h"
#include "platform/Desktop.h"
#include "platform/Framing.h"
#include "platform/Session.h"
#include "platform/TrayBehindModal.h"

#include <QCloseEvent>
#include <QCursor>
#include <QMenu>

void TfrMain::AddTrayIcon() {
    // On X11 the icon is made even while no tray is there: it docks by itself once a tray host
    // starts, as a panel may do after the program at log-in.
    if (FTrayIcon || (!platform::TrayAvailable() && QGuiApplication::platformName() != "xcb")) {
        return;
    }
    FTrayIcon = new QSystemTrayIcon(FAppIcon, this);
    FTrayIcon->setToolTip("Quillet");
    // The right button opens the tray menu at the mouse, and a click elsewhere closes it.
    FTrayIcon->setContextMenu(pmnuTrayIcon);
    connect(FTrayIcon, &QSystemTrayIcon::activated, this, &TfrMain::WMTrayIcon);
    FTrayIcon->show();
    FTrayBehindModal = std::make_unique<platform::TrayBehindModal>(
        [this] { pmnuTrayIcon->popup(QCursor::pos()); },
        [this] { WMTrayIcon(QSystemTrayIcon::DoubleClick); });
    QCoreApplication::instance()->installNativeEventFilter(FTrayBehindModal.get());
}

void TfrMain::RemoveTrayIcon() {
    if (FTrayBehindModal) {
        QCoreApplication::instance()->removeNativeEventFilter(FTrayBehindModal.get());
        FTrayBehindModal.reset();
    }
    if (FTrayIcon) {
        FTrayIcon->hide();
        delete FTrayIcon;
        FTrayIcon = nullptr;
    }
    // Only the end takes the icon away: the program's icon goes with it.
    FAppIcon = QIcon();
}

void TfrMain::WMTrayIcon(QSystemTrayIcon::ActivationReason reason) {
    // Single clicks of an XEmbed icon and its right button (the menu opens by itself) do nothing
    // here; a StatusNotifier host sends its primary click in place of the double click, and one
    // that draws no menus asks for ours.
    if (platform::TrayActivationShowsWindow(reason)) {
        pmnuShowWindowClick();
    } else if (platform::TrayActivationOpensMenu(reason)) {
        pmnuTrayIcon->popup(QCursor::pos());
    }
}

void TfrMain::ShowWindow() {
    // Restoring keeps a maximised window maximised; a hidden window comes back with its
    // taskbar entry, where it was.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    if (!isVisible()) {
        show();
    }
    raise();
    activateWindow();
}

void TfrMain::pmnuShowWindowClick() {
    ShowWindow();
}

void TfrMain::pmnuFindWindowClick() {
    // Where the compositor alone places windows, bringing the window forward is what fetches it.
    if (platform::CanPlaceWindows()) {
        platform::MoveFrameTo(this, QPoint(10, 10));
    } else {
        ShowWindow();
    }
}

void TfrMain::pmnuExitClick() {
    SaveAndExit();
}

void TfrMain::mnuExitClick() {
    SaveAndExit();
}

void TfrMain::mnuCloseClick() {
    close();
}

void TfrMain::pmnuTrayIconPopup() {
    pmnuFindWindow->setEnabled(isVisible());
    pmnuCloseWindow->setEnabled(isVisible());
}

void TfrMain::closeEvent(QCloseEvent* e) {
    FormClose(e);
}

void TfrMain::FormClose(QCloseEvent* e) {
    SaveCurrentNote();
    if (platform::QuilletApplication::Terminated()) {
        e->accept();
        return;
    }
    e->ignore();
    if (FTrayIcon && platform::TrayAvailable()) {
        if (platform::CanPlaceWindows()) {
            FLastFramePos = pos();
        }
        hide();
    } else {
        // Without a tray a hidden window could never be reached again.
        showMinimized();
    }
}
