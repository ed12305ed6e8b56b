// The tray icon and the window's visibility: the tray menu, hiding on close (or minimising where
// no tray is), showing and finding the window, and Exit while a modal dialog is open.

#include "StartedMain.h"

#include "platform/Desktop.h"
#include "platform/Session.h"
#include "store/IniFile.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

namespace {

// A started window with three notes and an edit of note 1 waiting to be saved.
TfrMain* StartWithPendingEdit(StartedMain& app) {
    app.WriteProfile();
    app.WriteNotes(3);
    TfrMain* w = app.Start();
    // A minute is far longer than a test runs, so the save timer cannot fire by itself and hide a
    // closing that forgets to save.
    w->tmrSave->setInterval(60000);
    w->memoNote->setFocus();
    // Ctrl+End puts the cursor after the last character, so the typed mark turns "Body 1" into
    // "Body 1!", the text the tests later look for in the notes file.
    QTest::keyClick(w->memoNote, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(w->memoNote, "!");
    return w;
}

enum CloseWay { CloseBox, AltF4, MenuClose, TrayClose };

// The tray menu is the default branch, so a number outside the enum also closes that way.
void CloseBy(TfrMain* w, int way) {
    switch (way) {
    case CloseBox:
        w->close();
        break;
    case AltF4:
        // QTest hands the key to the memo directly, not to a window manager, so this way works
        // only if the program itself acts on Alt+F4.
        QTest::keyClick(w->memoNote, Qt::Key_F4, Qt::AltModifier);
        break;
    case MenuClose:
        w->mnuClose->trigger();
        break;
    default:
        w->pmnuCloseWindow->trigger();
        break;
    }
}

// Shared by the tests with and without a tray, which expect different results from the same four
// ways. Call it only from a _data function: QTest adds columns and rows to the table of the test
// being prepared.
void AddCloseWays() {
    QTest::addColumn<int>("way");
    QTest::newRow("close box") << int(CloseBox);
    QTest::newRow("Alt+F4") << int(AltF4);
    QTest::newRow("main menu Close") << int(MenuClose);
    QTest::newRow("tray menu Close window") << int(TrayClose);
}

} // namespace

// Each test sets its platform overrides first, then builds its own StartedMain and writes the
// profile and notes before Start() gives the window. The overrides are global to the process, so
// they outlive a test unless the cleanups undo them.
class TrayTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Set again before each test, because some tests switch the tray off or turn it into a
        // status notifier and leave it so.
        platform::OverrideTrayAvailable(1);
        platform::OverrideTrayIsStatusNotifier(0);
    }
    // Done here and not at the end of the one test that changes it: a failing QVERIFY returns from
    // the test at once and would skip a reset there.
    void cleanup() { platform::OverrideCanPlaceWindows(-1); }
    void cleanupTestCase() {
        // Once at the end is enough for these two, since init() sets both before every test.
        platform::OverrideTrayAvailable(-1);
        platform::OverrideTrayIsStatusNotifier(-1);
    }

    void theTrayIconAndItsMenu() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        TfrMain* w = app.Start();

        QSystemTrayIcon* icon = w->TrayIcon();
        QVERIFY(icon);
        QCOMPARE(icon->toolTip(), QString("Quillet"));
        QVERIFY(!icon->icon().isNull());
        QCOMPARE(icon->contextMenu(), w->pmnuTrayIcon);

        QStringList items;
        for (const QAction* a : w->pmnuTrayIcon->actions()) {
            // Separators are written as "-" so that one comparison covers the order, the grouping
            // and the wording of the menu.
            items << (a->isSeparator() ? QString("-") : a->text());
        }
        QCOMPARE(items,
                 (QStringList{"Show window", "Find window", "-", "Close window", "Exit Quillet"}));
        QCOMPARE(w->pmnuTrayIcon->defaultAction(), w->pmnuShowWindow);
        // Naming a default action does not change that action's own font, so the bold type needs
        // its own check.
        QVERIFY(w->pmnuShowWindow->font().bold());
    }

    void theMenuEnablesWhatNeedsAVisibleWindow_data() {
        QTest::addColumn<int>("state"); // 0 shown, 1 minimised, 2 hidden
        QTest::addColumn<bool>("enabled");
        QTest::newRow("shown") << 0 << true;
        QTest::newRow("minimised") << 1 << true;
        QTest::newRow("hidden") << 2 << false;
    }
    void theMenuEnablesWhatNeedsAVisibleWindow() {
        QFETCH(int, state);
        QFETCH(bool, enabled);
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        if (state == 1) {
            // Qt still counts a minimised window as visible, which is why this row expects the
            // items to be enabled.
            w->showMinimized();
        } else if (state == 2) {
            w->close();
        }

        // Opposite of what the menu must show, so that only the opening can set it right.
        w->pmnuFindWindow->setEnabled(!enabled);
        w->pmnuCloseWindow->setEnabled(!enabled);
        // popup() returns at once, where exec() would block here until the menu closed.
        w->pmnuTrayIcon->popup(QPoint(600, 400));
        QTRY_VERIFY(w->pmnuTrayIcon->isVisible());
        QCOMPARE(w->pmnuFindWindow->isEnabled(), enabled);
        QCOMPARE(w->pmnuCloseWindow->isEnabled(), enabled);
        // These two must work in every state: they are the way back to a hidden window and the way
        // out of the program.
        QVERIFY(w->pmnuShowWindow->isEnabled());
        QVERIFY(w->pmnuExit->isEnabled());
        w->pmnuTrayIcon->close();
    }

    void closingHidesToTheTrayAfterSaving_data() { AddCloseWays(); }
    void closingHidesToTheTrayAfterSaving() {
        QFETCH(int, way);
        StartedMain app;
        TfrMain* w = StartWithPendingEdit(app);

        CloseBy(w, way);
        QVERIFY(w->isHidden());
        // With the save timer still far from firing, the "!" can only have reached the file
        // through the closing.
        QCOMPARE(NoteField(app.NotesPath(), 1, "Note"), QString("Body 1!"));
        // The closing has used up the pending save, so none is left to fire while the window is
        // hidden.
        QVERIFY(!w->tmrSave->isActive());
        QVERIFY(!platform::QuilletApplication::Terminated());
        // The icon must outlive the closing, or nothing would be left on screen to bring the
        // window back.
        QVERIFY(w->TrayIcon());

        // The icon's double click brings the window back.
        emit w->TrayIcon()->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(w->isVisible());
        QVERIFY(!w->isMinimized());
    }

    void withoutATrayClosingMinimises_data() { AddCloseWays(); }
    void withoutATrayClosingMinimises() {
        QFETCH(int, way);
        // Replaces the 1 from init() before the program starts, so the window finds no tray from
        // the beginning.
        platform::OverrideTrayAvailable(0);
        StartedMain app;
        TfrMain* w = StartWithPendingEdit(app);

        CloseBy(w, way);
        // Visible and minimised together: without an icon a hidden window could not be reached
        // again.
        QVERIFY(w->isVisible());
        QVERIFY(w->isMinimized());
        QCOMPARE(NoteField(app.NotesPath(), 1, "Note"), QString("Body 1!"));
        QVERIFY(!platform::QuilletApplication::Terminated());

        // The action belongs to the window and can be triggered although there is no icon to open
        // its menu from.
        w->pmnuShowWindow->trigger();
        QVERIFY(w->isVisible());
        QVERIFY(!w->isMinimized());
    }

    void onlyADoubleClickOnTheIconShowsTheWindow() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        w->close();
        // With the status notifier override at 0 from init(), a single click (Trigger) counts as
        // one of the reasons that leave the window hidden. The reason's number is printed on
        // failure, as all four share one loop.
        for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context,
                            QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown}) {
            emit w->TrayIcon()->activated(reason);
            QVERIFY2(w->isHidden(), qPrintable(QString::number(reason)));
        }
        emit w->TrayIcon()->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(w->isVisible());
    }

    void activationsOfAStatusNotifierItem_data() {
        QTest::addColumn<bool>("statusNotifier");
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("showsWindow");
        QTest::addColumn<bool>("opensMenu");
        // Such a host sends Activate for the primary click and never a double click; one that
        // draws no menus asks the program to open its own.
        QTest::newRow("primary click") << true << int(QSystemTrayIcon::Trigger) << true << false;
        // Should a double click arrive after all, it still shows the window.
        QTest::newRow("double click") << true << int(QSystemTrayIcon::DoubleClick) << true << false;
        QTest::newRow("menu request") << true << int(QSystemTrayIcon::Context) << false << true;
        QTest::newRow("middle click")
            << true << int(QSystemTrayIcon::MiddleClick) << false << false;
        // An XEmbed icon opens its menu by itself.
        QTest::newRow("XEmbed right button")
            << false << int(QSystemTrayIcon::Context) << false << false;
    }
    void activationsOfAStatusNotifierItem() {
        QFETCH(bool, statusNotifier);
        QFETCH(int, reason);
        QFETCH(bool, showsWindow);
        QFETCH(bool, opensMenu);
        platform::OverrideTrayIsStatusNotifier(statusNotifier ? 1 : 0);
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        // Every row starts from a hidden window, so that "visible" afterwards can only come from
        // the activation.
        w->close();

        emit w->TrayIcon()->activated(static_cast<QSystemTrayIcon::ActivationReason>(reason));
        QCOMPARE(w->isVisible(), showsWindow);
        if (opensMenu) {
            // The menu may need events to be processed before it appears, so this check waits for
            // it, while the opposite one below looks once.
            QTRY_VERIFY(w->pmnuTrayIcon->isVisible());
        } else {
            QVERIFY(!w->pmnuTrayIcon->isVisible());
        }
        // The menu opened for a hidden window offers what a hidden window allows.
        if (opensMenu) {
            QVERIFY(!w->pmnuFindWindow->isEnabled());
        }
        w->pmnuTrayIcon->close();
    }

    void theMenuFollowsTheWindowWithoutBeingOpened() {
        // A host may read the exported menu without asking for it to open.
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        w->close();
        // No popup() comes before these checks, so the items must change when the window hides or
        // shows, not only when the menu opens.
        QVERIFY(!w->pmnuFindWindow->isEnabled());
        QVERIFY(!w->pmnuCloseWindow->isEnabled());
        w->pmnuShowWindow->trigger();
        QVERIFY(w->pmnuFindWindow->isEnabled());
        QVERIFY(w->pmnuCloseWindow->isEnabled());
    }

    void showWindowRestoresAMinimisedWindow_data() {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("normal") << false;
        QTest::newRow("maximised") << true;
    }
    void showWindowRestoresAMinimisedWindow() {
        QFETCH(bool, maximised);
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        // setWindowState() replaces all state flags. Both flags together are how Qt describes a
        // maximised window that was then minimised, so restoring must clear only the minimised
        // one: clearing both would fail the "maximised" row.
        w->setWindowState(maximised ? Qt::WindowMaximized | Qt::WindowMinimized
                                    : Qt::WindowMinimized);
        QVERIFY(w->isMinimized());

        w->pmnuShowWindow->trigger();
        QVERIFY(w->isVisible());
        QVERIFY(!w->isMinimized());
        QCOMPARE(w->isMaximized(), maximised);
    }

    void findWindowFetchesTheWindowToTheCorner_data() {
        QTest::addColumn<bool>("hidden");
        QTest::newRow("shown") << false;
        QTest::newRow("hidden") << true;
    }
    void findWindowFetchesTheWindowToTheCorner() {
        QFETCH(bool, hidden);
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        // A place well off the usual desktop, as after a monitor is taken away. The size set next
        // must survive the move.
        w->move(-2000, 3000);
        w->resize(640, 420);
        if (hidden) {
            w->close();
        }

        // The slot is called directly because the action is disabled while the window is hidden,
        // and trigger() does nothing on a disabled action.
        w->pmnuFindWindowClick();
        QCOMPARE(w->pos(), QPoint(10, 10));
        QCOMPARE(w->size(), QSize(640, 420));
        // Finding moves the window but does not show it: a hidden one stays hidden at its new
        // place.
        QCOMPARE(w->isHidden(), hidden);
    }

    void whereTheCompositorPlacesWindowsFindWindowBringsItForward() {
        platform::OverrideCanPlaceWindows(0);
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        w->move(300, 200);
        w->showMinimized();
        QVERIFY(w->isMinimized());

        // trigger() works here because a minimised window leaves the action enabled.
        w->pmnuFindWindow->trigger();
        QVERIFY(w->isVisible());
        QVERIFY(!w->isMinimized());
        // Where the program cannot place windows it must not try: the position stays at 300, 200
        // and is not moved to the corner at 10, 10.
        QCOMPARE(w->pos(), QPoint(300, 200));
    }

    void exitWhileAModalDialogIsOpen_data() {
        QTest::addColumn<int>("dialog"); // 0 options, 1 about box, 2 removal confirmation
        QTest::newRow("options dialog") << 0;
        QTest::newRow("about box") << 1;
        QTest::newRow("removal confirmation") << 2;
    }
    void exitWhileAModalDialogIsOpen() {
        QFETCH(int, dialog);
        StartedMain app;
        TfrMain* w = StartWithPendingEdit(app);

        // The program's own loop runs, as in the program: ending it is what Exit must do.
        QPointer<QWidget> modal;
        // Must be set up before the dialog opens, since opening it blocks in the dialog's own
        // loop. The QPointer turns null if the dialog is destroyed, so the later check also shows
        // that it still exists.
        AnswerNextModal([&](QWidget* open) {
            modal = open;
            w->pmnuExit->trigger(); // as the tray menu delivers it, behind the dialog
        });
        // Runs as soon as exec() below has started, so the dialog's loop is nested in the
        // program's and Exit has to end both.
        QTimer::singleShot(0, w, [w, dialog] {
            if (dialog == 0) {
                w->mnuOptions->trigger();
            } else if (dialog == 1) {
                QTest::keyClick(w->memoNote, Qt::Key_F1, Qt::ControlModifier);
            } else {
                w->mnuRemoveNote->trigger();
            }
        });
        bool hung = false;
        QTimer::singleShot(10000, qApp, [&hung] {
            hung = true;
            QCoreApplication::exit(1);
        });
        QApplication::exec();

        QVERIFY(!hung);
        QVERIFY(modal);
        // The casts give the conditional one common type for the three dialog pointers.
        const QWidget* expected = dialog == 0   ? static_cast<QWidget*>(dlgConfig)
                                  : dialog == 1 ? static_cast<QWidget*>(dlgAbout)
                                                : static_cast<QWidget*>(dlgConfirmRemoval);
        QCOMPARE(modal.data(), expected);
        QVERIFY(modal->isHidden());
        QVERIFY(platform::QuilletApplication::Terminated());
        QVERIFY(!w->TrayIcon());
        // Exit saves the waiting edit too, even with a dialog open above the window.
        QCOMPARE(NoteField(app.NotesPath(), 1, "Note"), QString("Body 1!"));
        // What follows the dialog did nothing: the note that was current is still there.
        QCOMPARE(w->Session().List().Count(), 3);
        QCOMPARE(NoteField(app.NotesPath(), 1, "Subject"), QString("Note 1"));
        store::Registry reg = StartedMain::Reg();
        QVERIFY(reg.OpenKey(store::hivelayout::ProfileKey("Anne"), false));
        // Leaving also records the current note's number, kept as text.
        QCOMPARE(reg.ReadString(store::hivelayout::kLast), std::string("1"));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included after it.
QUILLET_TEST_MAIN(TrayTest)
#include "TrayTest.moc"
