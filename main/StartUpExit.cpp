// Start-up and the exit save: the sequences are store::RunStartUp and store::RunExitSave; the
// window plays their view, and places itself where the profile had it.

#include "main/Main.h"

#include "main/MainShared.h"
#include "platform/Application.h"
#include "platform/Fonts.h"
#include "platform/Framing.h"
#include "platform/MessageBox.h"
#include "platform/Session.h"
#include "platform/Xdg.h"
#include "store/HiveLayout.h"

#include <QCoreApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace mainwindow;

namespace {

// A Wayland compositor that goes away ends the program at once (_exit, after this warning, on
// the connection's own thread): nothing of the program's runs after it, so the pending note is
// written from here. An X server that goes away ends it through exit(), which the session's own
// hook serves.
QtMessageHandler previousHandler = nullptr;

void SaveWhenTheDisplayGoes(QtMsgType type, const QMessageLogContext& context,
                            const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("The Wayland connection "))) {
        const std::string failure = store::NoteSession::SaveAtProcessEnd();
        if (!failure.empty()) {
            std::fprintf(stderr, "Quillet: %s\n", failure.c_str());
        }
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    }
}

// Once a process: the session's own hook (atexit) and the warning's.
void GuardPendingNoteAtProcessEnd(store::NoteSession& session) {
    session.GuardProcessEnd();
    static const bool installed = [] {
        previousHandler = qInstallMessageHandler(SaveWhenTheDisplayGoes);
        return true;
    }();
    (void)installed;
}

} // namespace

void TfrMain::StartUp() {
    if (FStartUpDone) {
        return;
    }
    FStartUpDone = true;
    GuardPendingNoteAtProcessEnd(FSession);
    FExePath = QCoreApplication::applicationFilePath();
    FExeDir = FExePath.left(FExePath.lastIndexOf('/') + 1);
    {
        store::Registry reg = platform::xdg::HiveRegistry();
        store::RunStartUp(*this, reg, platform::ToStd(FExePath));
    }
    // Once the profile is known; nothing has been written to its notes file yet.
    if (FProfileRestored && !ProgramEnding()) {
        OpenDataFolder();
    }
    // Then the notes file's changes from outside, merged with copies kept in that folder.
    if (FProfileRestored && !ProgramEnding()) {
        WatchNotesFile();
    }
#ifdef __GLIBC__
    // What start-up read and let go (the whole hive, the notes file) would stay resident under
    // the widgets made meanwhile: the free pages go back to the system.
    malloc_trim(0);
#endif
}

void TfrMain::SaveAndExit() {
    store::Registry reg = platform::xdg::HiveRegistry();
    store::RunExitSave(*this, reg);
}

void TfrMain::SetCaption(const std::string& caption) {
    setWindowTitle(platform::FromStd(caption));
}

void TfrMain::PrepareWindow() {
    LoadTexts();
    FListReady = true;
}

void TfrMain::Tell(const std::string& text) {
    ShowMessage(platform::FromStd(text));
}

void TfrMain::EndProgram() {
    platform::QuilletApplication::Terminate();
    QCoreApplication::quit();
}

bool TfrMain::ProgramEnding() const {
    return platform::QuilletApplication::Terminated();
}

std::string TfrMain::ProfileName() const {
    return platform::ToStd(FProfileName);
}

void TfrMain::SetProfileName(const std::string& name) {
    FProfileName = platform::FromStd(name);
}

void TfrMain::SetNotesFile(const std::string& path) {
    FNotesFile = platform::FromStd(path);
}

bool TfrMain::AskProfile(store::Registry& reg) {
    FStartUpHive = &reg;
    const bool chosen = RunProfileDialog && RunProfileDialog();
    FStartUpHive = nullptr;
    return chosen;
}

store::NoteSession& TfrMain::Notes() {
    return FSession;
}

void TfrMain::SetProfileRestored() {
    FProfileRestored = true;
}

bool TfrMain::ProfileRestored() const {
    return FProfileRestored;
}

void TfrMain::ApplyGeometry(const store::Geometry& geometry) {
    FStoredGeometry = {geometry.left, geometry.top, geometry.width, geometry.height};
    FitWindowToScreen();
    SetListPaneWidth(geometry.listWidth);
    FollowScreens();
}

void TfrMain::SetListWidth(int width) {
    FListWidth = width;
}

bool TfrMain::LoadNavBarImage(int index, const std::string& path) {
    return SetNavBarImage(index, platform::FromStd(path));
}

void TfrMain::SetDontPromptRemoval(bool dontPrompt) {
    FDontPromptRemoval = dontPrompt;
}

store::FontValues TfrMain::FontOf(store::FontTarget target) const {
    QColor color;
    const QFont font = CurrentFont(target, &color);
    return platform::ValuesOfFont(font, color);
}

void TfrMain::ApplyStoredFont(store::FontTarget target, const store::FontValues& values,
                              int applied) {
    QWidget* control = FontControl(target);
    control->setFont(platform::FontWithValues(control->font(), values, applied));
    // The colour is the second value: it applies once it could be read.
    if (applied >= 2) {
        platform::SetFontColor(control, platform::ColorFromNumber(
                                            values.color, palette().color(QPalette::WindowText)));
    }
    // The date column follows the list's font, whatever of it could be read.
    if (target == store::FontTarget::List) {
        FitDateTexts();
    }
}

bool TfrMain::SaveCurrentNoteAtExit() {
    return SaveCurrentNote(store::SaveReason::Ending);
}

store::ExitValues TfrMain::CurrentExitValues() const {
    const QPoint frame = FramePosition();
    // What start-up had to fit to the screen goes back as it was stored, unless the user moved
    // or resized the window since.
    const store::WindowRect now{frame.x(), frame.y(), width(), height()};
    const store::WindowRect saved = store::RectToSave(FStoredGeometry, FAppliedGeometry, now);
    store::ExitValues values;
    values.last = FSession.CurrentNote();
    values.left = saved.left;
    values.top = saved.top;
    values.width = saved.width;
    values.height = saved.height;
    values.listWidth = FListWidth;
    // A list that the find bar brought out is not the user's choice.
    values.view = {mnuShowList->isChecked() && !FListShownForFind, mnuWordWrap->isChecked(),
                   mnuShowStatusBar->isChecked(), mnuShowNavBar->isChecked(),
                   mnuShowSubject->isChecked()};
    return values;
}

void TfrMain::FitWindowToScreen(bool again) {
    std::vector<store::WindowRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        areas.push_back({area.x(), area.y(), area.width(), area.height()});
    }
    // Null until the window manager has framed the window: the client alone is fitted then.
    const QMargins frame = platform::FrameOf(this);
    const store::WindowRect fitted = store::FitToScreens(
        FStoredGeometry, areas, frame.left() + frame.right(), frame.top() + frame.bottom());
    if (again && fitted == FAppliedGeometry) {
        return;
    }
    // The size first: setting it asks again for a position of the client, not the frame.
    resize(fitted.width, fitted.height);
    if (!platform::CanPlaceWindows()) {
        // The compositor places the window and never says where: the exit save keeps the
        // stored place rather than write one it cannot know.
        FLastFramePos = QPoint(FStoredGeometry.left, FStoredGeometry.top);
        FAppliedGeometry = {FStoredGeometry.left, FStoredGeometry.top, width(), height()};
        return;
    }
    if (again) {
        platform::MoveFrameTo(this, QPoint(fitted.left, fitted.top));
    } else {
        MoveFrame(QPoint(fitted.left, fitted.top));
    }
    FAppliedGeometry = {fitted.left, fitted.top, width(), height()};
    // Fitted before the window manager had framed the window: fitted again with the frame, once
    // the window has the size asked for (the window system's answers to the first show may
    // still be on their way).
    if (!again && frame.isNull()) {
        platform::WhenFramed(this, [this] {
            if (width() != FAppliedGeometry.width || height() != FAppliedGeometry.height) {
                return false;
            }
            FitWindowToScreen(true);
            return true;
        });
    }
}

void TfrMain::FollowScreens() {
    if (FFollowingScreens) {
        return;
    }
    FFollowingScreens = true;
    const auto follow = [this](const QScreen* screen) {
        connect(screen, &QScreen::availableGeometryChanged, this, &TfrMain::ScreensChanged);
    };
    for (const QScreen* screen : QGuiApplication::screens()) {
        follow(screen);
    }
    connect(qApp, &QGuiApplication::screenAdded, this, [this, follow](const QScreen* screen) {
        follow(screen);
        ScreensChanged();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &TfrMain::ScreensChanged);
}

void TfrMain::ScreensChanged() {
    // The window as it is now is what it wants, unless start-up's fitting is all that moved it:
    // then the stored place stays what it wants, and the exit keeps it. A window that is fine
    // where it is stays untouched.
    const QPoint frame = FramePosition();
    const store::WindowRect now{frame.x(), frame.y(), width(), height()};
    FStoredGeometry = store::RectToSave(FStoredGeometry, FAppliedGeometry, now);
    FAppliedGeometry = now;
    FitWindowToScreen(true);
}

void TfrMain::MoveFrame(const QPoint& topLeft) {
    // move() on a shown window takes the frame extents that it knows; so early after the first
    // show the window manager has not told them yet, and the frame would land above the place.
    // Asking for the frame's position lets the window manager place the frame itself.
    if (QWindow* window = windowHandle()) {
        window->setFramePosition(topLeft);
    } else {
        move(topLeft);
    }
}

QPoint TfrMain::FramePosition() const {
    // Once hidden, pos() may give the client's place instead of the frame's: keep the last one
    // seen while shown. Under Wayland pos() is never the real place.
    return isVisible() && platform::CanPlaceWindows() ? pos() : FLastFramePos;
}
