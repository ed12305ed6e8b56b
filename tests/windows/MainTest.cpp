// The main window as it is built: its texts, hints and shortcuts.

#include "StartedMain.h"

#include "platform/Desktop.h"
#include "platform/Session.h"
#include "platform/StringTable.h"
#include "store/IniFile.h"
#include "store/NoteList.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <limits>

// Checks behaviour of the main window that cuts across its controls: status tips reach the first
// status panel, the window's shortcuts work whichever control has the focus, and no timer runs
// while the user does nothing. Each test starts the window on notes it has just written, then
// sends events or keys to the widgets directly.
class MainTest : public QObject {
    Q_OBJECT

private slots:
    void init() { platform::OverrideTrayAvailable(0); }
    void cleanup() { platform::OverrideCanPlaceWindows(-1); }

    void hintsGoToTheStatusBar() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        QStatusTipEvent tip(w->sbtnNext->statusTip());
        QCoreApplication::sendEvent(w->sbtnNext, &tip);
        QCOMPARE(w->StatusBarPanel0->text(), QString("Go to next note"));
        // An empty tip is what Qt sends when the pointer leaves, and the panel must clear. The
        // braces matter: with parentheses this line would declare a function.
        QStatusTipEvent none{QString()};
        QCoreApplication::sendEvent(w->sbtnNext, &none);
        QCOMPARE(w->StatusBarPanel0->text(), QString());
        w->mnuAbout->showStatusText(w);
        QCOMPARE(w->StatusBarPanel0->text(), QString("Show information about Quillet"));
    }

    void shortcutsWinOverTheEdits() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(3);
        TfrMain* w = app.Start();
        w->activateWindow();
        for (QWidget* focus :
             {static_cast<QWidget*>(w->strgrNotesList), static_cast<QWidget*>(w->edtSubject),
              static_cast<QWidget*>(w->memoNote)}) {
            focus->setFocus();
            const int before = w->Session().CurrentNote();
            // With three notes the rounds go 1 to 2, 2 to 3 and 3 back to 1, so the number differs
            // each time.
            QTest::keyClick(focus, Qt::Key_3, Qt::ControlModifier);
            QVERIFY(w->Session().CurrentNote() != before);
            // Pressed twice to end where it began; if the focused control swallowed one of the
            // two, the option would be left unticked.
            QTest::keyClick(focus, Qt::Key_W, Qt::ControlModifier);
            QTest::keyClick(focus, Qt::Key_W, Qt::ControlModifier);
            QVERIFY(w->mnuWordWrap->isChecked());
        }
    }

    void nothingRunsWhileIdle() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(2);
        TfrMain* w = app.Start();
        // What start-up left to settle (the frame's placing) has a moment to end.
        QTest::qWait(800);
        QStringList running;
        // Timers may belong to the application object or to a window, so both trees are searched.
        QList<QTimer*> timers = qApp->findChildren<QTimer*>();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            timers += window->findChildren<QTimer*>();
        }
        for (const QTimer* timer : timers) {
            if (timer->isActive()) {
                running << timer->objectName() + "/" + QString::number(timer->interval());
            }
        }
        QVERIFY2(running.isEmpty(), qPrintable(running.join(", ")));
        // An edit starts only the save countdown.
        QTest::keyClick(w->memoNote, Qt::Key_X);
        QVERIFY(w->tmrSave->isActive());
    }
};

QUILLET_TEST_MAIN(MainTest)
#include "MainTest.moc"
