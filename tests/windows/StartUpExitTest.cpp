// The start-up sequence and the exit save as the main window plays them: what start-up
// shows and restores, its fatal paths, and what the exit save writes back.

#include "StartedMain.h"

#include "platform/Desktop.h"
#include "platform/Session.h"
#include "platform/StringTable.h"
#include "store/IniFile.h"
#include "store/NoteList.h"
#include "store/SysCalls.h"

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

#include <fcntl.h>
#include <limits>
#include <string>

namespace {

// The window's edges and list width as a profile stores them.
void WriteWindowRect(store::Registry& reg, std::int32_t left, std::int32_t top, std::int32_t right,
                     std::int32_t bottom, std::int32_t listWidth) {
    // The rectangle is kept as four edges, not as a place and a size: 50, 100, 750, 600 stands for
    // a window 700 wide and 500 high at (50, 100). The values go into whichever key the registry
    // has open, so the caller opens the profile key first.
    reg.WriteInteger(store::hivelayout::kLeft, left);
    reg.WriteInteger(store::hivelayout::kTop, top);
    reg.WriteInteger(store::hivelayout::kRight, right);
    reg.WriteInteger(store::hivelayout::kBottom, bottom);
    reg.WriteInteger(store::hivelayout::kListWidth, listWidth);
}

// Counts the openings of one file while it lives.
class OpenCounter {
public:
    // Installs a hook in the shared table of system calls and starts the count at zero. The hook
    // captures nothing, so it reaches the path and the count through static members. Two counters
    // alive at once would therefore share both, and the second would reset the first: keep to one
    // at a time.
    explicit OpenCounter(const QString& path) {
        path_ = path.toStdString();
        count_ = 0;
        store::Sys().open = [](const char* opened, int flags, mode_t mode) {
            // Paths are compared as plain text, so the counter must be given the very spelling the
            // store opens; another path to the same file is not counted. The count rises before
            // the real open runs, so an attempt that fails counts as well.
            if (path_ == opened) {
                ++count_;
            }
            return ::open(opened, flags, mode);
        };
    }
    // Puts the whole table back, not just this one entry, so other calls replaced while the
    // counter lived are reset with it.
    ~OpenCounter() { store::Sys() = store::PlainSysCalls(); }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;
    int Count() const { return count_; }

private:
    // Static because the hook has no object to look in. The constructor sets both anew, so nothing
    // carries over from an earlier counter.
    static inline std::string path_;
    static inline int count_ = 0;
};

} // namespace

// Plays whole runs of the main window against a profile and a notes file written beforehand. A
// test prepares the two, starts the window, reads its widgets, then calls Stop and reads from the
// hive what the exit save left there. Many tests start a second time to see how the saved values
// are taken back. What must differ from the defaults, such as an override or the answer to a modal
// box, has to be set before Start, because start-up already uses it.
class StartUpExitTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so a test that turns the
    // tray on need not turn it off again.
    void init() { platform::OverrideTrayAvailable(0); }
    // Runs after a failed test too, so a test that sets the override to 0 cannot pass it on to the
    // next one.
    void cleanup() { platform::OverrideCanPlaceWindows(-1); }

    void startUpShowsTheProfileAndItsNotes() {
        StartedMain app;
        app.WriteProfile("Anne");
        app.WriteNotes(3);
        TfrMain* w = app.Start();

        QCOMPARE(w->windowTitle(), QString("Quillet 1.0 - Anne"));
        QCOMPARE(w->strgrNotesList->rowCount(), 3);
        QCOMPARE(w->strgrNotesList->horizontalHeaderItem(0)->text(), QString("Subject"));
        QCOMPARE(w->strgrNotesList->horizontalHeaderItem(1)->text(), QString("Date"));
        // Rows count from 0 and notes from 1, so row 2 holds note 3.
        QCOMPARE(w->strgrNotesList->item(2, 0)->text(), QString("Note 3"));
        QCOMPARE(w->strgrNotesList->item(2, 1)->text(), QString("01/02/25 10:00:00"));
        QCOMPARE(w->ListStatusBar->text(), QString("3 notes"));
        QCOMPARE(w->Session().CurrentNote(), 1);
        QCOMPARE(w->edtSubject->text(), QString("Note 1"));
        QCOMPARE(w->memoNote->toPlainText(), QString("Body 1"));
        QCOMPARE(w->lblDate->text(), QString("01/02/25 10:00:00"));
        QCOMPARE(w->strgrNotesList->currentRow(), 0);
        // Showing a note is no edit: nothing is pending.
        QVERIFY(!w->tmrSave->isActive());
        QCOMPARE(w->FExePath, QCoreApplication::applicationFilePath());
        QVERIFY(w->FExeDir.endsWith('/'));

        // No placeholder caption is left: every menu item carries its table text.
        for (QAction* action : w->findChildren<QAction*>()) {
            // An untranslated caption is recognised by being equal to the action's object name.
            // Separators have no caption to check, and an action without a name has nothing to
            // compare with.
            if (action->isSeparator() || action->objectName().isEmpty()) {
                continue;
            }
            QVERIFY2(action->text() != action->objectName(), qPrintable(action->objectName()));
        }
        // The caption and the status tip are two separate texts, which differ here only in the
        // final s.
        QCOMPARE(w->mnuWordWrap->text(), QString("&Word-wrap note"));
        QCOMPARE(w->mnuWordWrap->statusTip(), QString("&Word-wrap notes"));
        QCOMPARE(w->mnuMenu->title(), QString("&Menu"));
    }

    // The profile dialog that start-up shows is a part of start-up: it reads what start-up
    // read, and start-up reads on what the dialog wrote, from one reading of the hive.
    void aStartThatAsksForTheProfileReadsTheHiveOnce() {
        StartedMain app;
        app.WriteProfile("Anne");
        app.WriteNotes(2);
        {
            store::Registry reg = StartedMain::Reg();
            reg.OpenKey(store::hivelayout::kSettingsKey, false);
            // Without the single user's name, start-up cannot choose the profile by itself and
            // shows the profile dialog.
            reg.DeleteValue(store::hivelayout::kSingleUser);
        }
        // Must be set up before Start, which does not return until the dialog has been answered. A
        // QVERIFY that fails in here leaves only the lambda, not the test.
        AnswerNextModal([](QWidget* modal) {
            auto* users = qobject_cast<TdlgUsers*>(modal);
            QVERIFY(users);
            users->lbUsers->setCurrentRow(0);
            QTest::mouseClick(users->sbtnSelect, Qt::LeftButton);
        });
        TfrMain* w = nullptr;
        {
            // The inner block limits the count to Start itself. The registry opened further down
            // reads the same file and must come after the plain calls are back.
            const OpenCounter opened(
                QString::fromStdString(platform::xdg::HiveFiles().hiveFile.string()));
            w = app.Start();
            QCOMPARE(opened.Count(), 1);
        }
        QCOMPARE(w->windowTitle(), QString("Quillet 1.0 - Anne"));
        QCOMPARE(w->Session().CurrentNote(), 1);
        store::Registry reg = StartedMain::Reg();
        QVERIFY(reg.OpenKey(store::hivelayout::kSettingsKey, false));
        // The name picked in the dialog has reached the hive, where it is stored as the last user.
        QCOMPARE(reg.ReadString(store::hivelayout::kLastUser), std::string("Anne"));
    }

    void firstRunCreatesTheKeysAndWindowDefaults() {
        StartedMain app;
        app.WriteNotes(1);
        {
            // Only the profile exists: start-up creates the maker and settings keys itself.
            store::Registry reg = StartedMain::Reg();
            reg.OpenKey(store::hivelayout::ProfileKey("Anne"), true);
            reg.WriteString(store::hivelayout::kPath2Ini, app.NotesPath().toStdString());
            reg.CloseKey();
            reg.OpenKey(store::hivelayout::kSettingsKey, false);
            reg.WriteString(store::hivelayout::kSingleUser, "Anne");
        }
        {
            store::Registry reg = StartedMain::Reg();
            QVERIFY(reg.OpenKey(store::hivelayout::kSettingsKey, false));
            QVERIFY(reg.DeleteValue(store::hivelayout::kLoadAtStartup) || true);
        }
        TfrMain* w = app.Start();
        store::Registry reg = StartedMain::Reg();
        QVERIFY(reg.KeyExists(store::hivelayout::kMakerKey));
        QVERIFY(reg.OpenKey(store::hivelayout::kSettingsKey, false));
        QCOMPARE(reg.ReadBool(store::hivelayout::kLoadAtStartup), true);
        reg.CloseKey();
        // LoadAtStartup was unreadable: written back, the autostart entry left alone this time.
        QVERIFY(!QFile::exists(
            QString::fromStdString(platform::xdg::HiveFiles().autostartFile.string())));

        // With no stored edges the window takes its default size. The same 697 by 461 comes back
        // in aKeptPlaceAtTheEndOfTheRangeIsSavedAndThenRefused, where stored edges exist but are
        // turned down.
        QCOMPARE(w->width(), 697);
        QCOMPARE(w->height(), 461);
        QCOMPARE(w->Splitter->sizes().value(0), 277);
        QCOMPARE(w->FListWidth, 277);
        QCOMPARE(w->tmrSave->interval(), 5000);
        QVERIFY(!w->FDontPromptRemoval);
        for (QAction* a : {w->mnuShowList, w->mnuWordWrap, w->mnuShowStatusBar, w->mnuShowNavBar,
                           w->mnuShowSubject}) {
            QVERIFY(a->isChecked());
        }
        QCOMPARE(w->pnlTop->height(), 88);
        QCOMPARE(w->strgrNotesList->verticalHeader()->defaultSectionSize(), 15);

        // The next start finds LoadAtStartup and writes the autostart entry.
        app.Stop();
        app.Start();
        QVERIFY(QFile::exists(
            QString::fromStdString(platform::xdg::HiveFiles().autostartFile.string())));
        reg.OpenKey(store::hivelayout::kRunKey, false);
        // The autostart command is the program's path within double quotes, and the quotes are
        // part of the stored value.
        QCOMPARE(QString::fromStdString(reg.ReadString(store::hivelayout::kRunValue)),
                 "\"" + QCoreApplication::applicationFilePath() + "\"");
    }

    void storedGeometryAndViewAreRestored() {
        StartedMain app;
        app.WriteProfile("Anne", [](store::Registry& reg) {
            // The offscreen screen is 800 wide: a window that fits it, frame included.
            WriteWindowRect(reg, 50, 100, 750, 600, 0);
            reg.WriteBool(store::hivelayout::kShowList, true);
            reg.WriteBool(store::hivelayout::kWordWrap, false);
            reg.WriteBool(store::hivelayout::kShowStatusBar, false);
            reg.WriteBool(store::hivelayout::kShowNavBar, false);
            reg.WriteBool(store::hivelayout::kShowSubject, true);
            reg.WriteInteger(store::hivelayout::kSaveDelai, 1234);
            reg.WriteBool(store::hivelayout::kDontPromptRemoval, true);
        });
        app.WriteNotes(2);
        TfrMain* w = app.Start();
        // The size is the difference of the stored edges: 600 - 100 = 500 high and 750 - 50 = 700
        // wide.
        QCOMPARE(w->height(), 500);
        QCOMPARE(w->width(), 700);
        // The stored list width of 0 is not used: the default of 277 replaces it, in the
        // remembered width as well as in the splitter.
        QCOMPARE(w->FListWidth, 277);
        QCOMPARE(w->Splitter->sizes().value(0), 277);
        QVERIFY(!w->mnuWordWrap->isChecked());
        QCOMPARE(w->memoNote->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(w->memoNote->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(w->StatusBar->isHidden());
        QVERIFY(w->pnlBtns->isHidden());
        // With the navigation bar hidden the top panel shrinks from 88 to 39; the second start
        // below, which shows the bar again, expects 88.
        QCOMPARE(w->pnlTop->height(), 39);
        QCOMPARE(w->tmrSave->interval(), 1234);
        QVERIFY(w->FDontPromptRemoval);

        // One unreadable view value: all five fall back to shown.
        app.Stop();
        {
            store::Registry reg = StartedMain::Reg();
            reg.OpenKey(store::hivelayout::ProfileKey("Anne"), false);
            // Both values are now strings where a boolean and a number are expected. The delay
            // written as the text "100" is not converted: the timer gets the default 5000, neither
            // 100 nor the earlier 1234.
            reg.WriteString(store::hivelayout::kShowNavBar, "yes");
            reg.WriteString(store::hivelayout::kSaveDelai, "100");
        }
        w = app.Start();
        // The status bar and word-wrap are still stored as false and readable, yet they come back
        // on: the five view values are taken together or not at all.
        QVERIFY(!w->pnlBtns->isHidden() && !w->StatusBar->isHidden());
        QVERIFY(w->mnuWordWrap->isChecked());
        QCOMPARE(w->pnlTop->height(), 88);
        QCOMPARE(w->tmrSave->interval(), 5000);
    }

    void whereTheCompositorPlacesTheWindowOnlyItsSizeIsRestoredAndSaved() {
        platform::OverrideCanPlaceWindows(0);
        // With a tray the close below only hides the window, and the program runs on until Stop.
        platform::OverrideTrayAvailable(1);
        StartedMain app;
        app.WriteProfile("Anne", [](store::Registry& reg) {
            // The offscreen screen is 800 wide: a window that fits it, frame included.
            WriteWindowRect(reg, 50, 100, 750, 600, 277);
        });
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        QCOMPARE(w->size(), QSize(700, 500));
        QVERIFY(w->pos() != QPoint(50, 100));

        // Whatever the window system reports as its place, shown or hidden, is not written.
        w->move(300, 200);
        w->close();
        QVERIFY(w->isHidden());
        w->pmnuShowWindow->trigger();
        w->resize(640, 420);
        app.Stop();
        {
            store::Registry reg = StartedMain::Reg();
            reg.OpenKey(store::hivelayout::ProfileKey("Anne"), false);
            QCOMPARE(reg.ReadInteger(store::hivelayout::kLeft), 50);
            QCOMPARE(reg.ReadInteger(store::hivelayout::kTop), 100);
            // The exit joins the kept place to the present size: 50 + 640 = 690 here, and 100 +
            // 420 = 520 for the bottom edge.
            QCOMPARE(reg.ReadInteger(store::hivelayout::kRight), 690);
            QCOMPARE(reg.ReadInteger(store::hivelayout::kBottom), 520);
        }
        QCOMPARE(app.Start()->size(), QSize(640, 420));
    }

    void aKeptPlaceAtTheEndOfTheRangeIsSavedAndThenRefused() {
        // A hand-edited hive, kept as it is where the compositor places the window: the place
        // plus the window's size passes the last integer.
        platform::OverrideCanPlaceWindows(0);
        const std::int32_t last = std::numeric_limits<std::int32_t>::max();
        StartedMain app;
        app.WriteProfile("Anne", [](store::Registry& reg) {
            // Left and top lie 10 below the largest 32-bit integer, right and bottom on it: a
            // valid rectangle of 10 by 10 whose place leaves no room for a larger size.
            WriteWindowRect(reg, last - 10, last - 10, last, last, 277);
        });
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        w->resize(640, 420);
        app.Stop();
        {
            // The edges wrap as the stored 32-bit integers add, which the next read turns down.
            store::Registry reg = StartedMain::Reg();
            reg.OpenKey(store::hivelayout::ProfileKey("Anne"), false);
            QCOMPARE(reg.ReadInteger(store::hivelayout::kLeft), last - 10);
            // The right edge would be last - 10 + 640, which is 630 past the largest integer. The
            // first step past it lands on the smallest, so 629 remain to add. The bottom gives 420
            // - 10 - 1 = 409 in the same way.
            QCOMPARE(reg.ReadInteger(store::hivelayout::kRight),
                     std::numeric_limits<std::int32_t>::min() + 629);
            QCOMPARE(reg.ReadInteger(store::hivelayout::kBottom),
                     std::numeric_limits<std::int32_t>::min() + 409);
        }
        // The wrapped edges now lie below left and top, so the stored rectangle is refused and the
        // default size is used.
        QCOMPARE(app.Start()->size(), QSize(697, 461));
    }

    void theWindowFitsASmallerScreenAndKeepsTheStoredValues() {
        StartedMain app;
        app.WriteProfile("Anne", [](store::Registry& reg) {
            WriteWindowRect(reg, 30, 20, 30 + 2500, 20 + 3000, 277);
        });
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        const QRect area = w->screen()->availableGeometry();
        // Until the window system has reported the frame, the frame's geometry equals the window's
        // own. Waiting for the two to differ makes the next check cover the title bar and borders
        // too.
        QTRY_VERIFY(w->frameGeometry().size() != w->size());
        QTRY_VERIFY(area.contains(w->frameGeometry()));
        app.Stop();
        store::Registry reg = StartedMain::Reg();
        reg.OpenKey(store::hivelayout::ProfileKey("Anne"), false);
        // The shrinking done to fit the screen does not count as a new size: the exit writes the
        // stored 2500 by 3000 again, so the window regains it on a larger screen.
        QCOMPARE(reg.ReadInteger(store::hivelayout::kRight) -
                     reg.ReadInteger(store::hivelayout::kLeft),
                 2500);
        QCOMPARE(reg.ReadInteger(store::hivelayout::kBottom) -
                     reg.ReadInteger(store::hivelayout::kTop),
                 3000);
        QCOMPARE(reg.ReadInteger(store::hivelayout::kLeft), 30);
        QCOMPARE(reg.ReadInteger(store::hivelayout::kTop), 20);

        // Once the user resizes the window, its own size is what the exit saves.
        w = app.Start();
        QTRY_VERIFY(area.contains(w->frameGeometry()));
        // This resize comes after the fitting has settled. It replaces the remembered size, and
        // the exit then writes 400 by 300 instead of 2500 by 3000.
        w->resize(400, 300);
        app.Stop();
        reg.OpenKey(store::hivelayout::ProfileKey("Anne"), false);
        QCOMPARE(reg.ReadInteger(store::hivelayout::kRight) -
                     reg.ReadInteger(store::hivelayout::kLeft),
                 400);
        QCOMPARE(reg.ReadInteger(store::hivelayout::kBottom) -
                     reg.ReadInteger(store::hivelayout::kTop),
                 300);
    }

    void aWindowMostlyOffTheScreenIsBroughtOnAndItsPlaceKept() {
        StartedMain app;
        // A place stored on a larger screen; the offscreen screen is 800 by 600.
        app.WriteProfile("Anne", [](store::Registry& reg) {
            WriteWindowRect(reg, 2000, 1500, 2000 + 697, 1500 + 461, 277);
        });
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        const QRect area = w->screen()->availableGeometry();
        QTRY_VERIFY(area.contains(w->frameGeometry()));
        // The window fits the screen as it is, so only its place changes, not its size.
        QCOMPARE(w->size(), QSize(697, 461));
        app.Stop();
        {
            store::Registry reg = StartedMain::Reg();
            reg.OpenKey(store::hivelayout::ProfileKey("Anne"), false);
            // What is written is the place the profile gave, not the one where the window was put
            // to be visible.
            QCOMPARE(reg.ReadInteger(store::hivelayout::kLeft), 2000);
            QCOMPARE(reg.ReadInteger(store::hivelayout::kTop), 1500);
            // Half on the screen is the user's choice: kept where it is.
            WriteWindowRect(reg, 300, 100, 300 + 697, 100 + 461, 277);
        }
        w = app.Start();
        // The expected result is that nothing moves. A QTRY check would pass at once, before a
        // late correction could arrive, so the test waits a fixed time first. The window spans 300
        // to 997 on a screen 800 wide: 500 of its 697 pixels show.
        QTest::qWait(100);
        QCOMPARE(w->pos(), QPoint(300, 100));

        // The screens change with the window off them: it comes back, and the exit keeps the
        // place it had been given.
        w->move(3000, 2500);
        // The move must have arrived before the signal is sent, or the window would be judged by
        // its old place on the screen.
        QTRY_COMPARE(w->pos(), QPoint(3000, 2500));
        // The signal is sent by hand with the area unchanged: it is enough to make the window
        // check its place again.
        emit w->screen()->availableGeometryChanged(area);
        QTRY_VERIFY(area.contains(w->frameGeometry()));
        app.Stop();
        store::Registry reg = StartedMain::Reg();
        reg.OpenKey(store::hivelayout::ProfileKey("Anne"), false);
        // The move to (3000, 2500) replaced the profile's place, so it is what the exit writes,
        // while the correction that followed is not.
        QCOMPARE(reg.ReadInteger(store::hivelayout::kLeft), 3000);
        QCOMPARE(reg.ReadInteger(store::hivelayout::kTop), 2500);
    }

    void hiddenListIsSavedWithItsLastWidth() {
        StartedMain app;
        app.WriteProfile("Anne", [](store::Registry& reg) {
            WriteWindowRect(reg, 10, 10, 707, 471, 200);
            reg.WriteBool(store::hivelayout::kShowList, false);
            reg.WriteBool(store::hivelayout::kWordWrap, true);
            reg.WriteBool(store::hivelayout::kShowStatusBar, true);
            reg.WriteBool(store::hivelayout::kShowNavBar, true);
            reg.WriteBool(store::hivelayout::kShowSubject, true);
        });
        app.WriteNotes(2);
        TfrMain* w = app.Start();
        // A hidden list has width 0 in the splitter, so the width to return to is held apart from
        // it, in FListWidth.
        QCOMPARE(w->Splitter->sizes().value(0), 0);
        QVERIFY(!w->mnuShowList->isChecked());
        QCOMPARE(w->FListWidth, 200);

        // Ctrl+L switches the list on and then off again. Showing it takes the stored 200, and
        // hiding it must not overwrite that with 0.
        QTest::keyClick(w, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(w->Splitter->sizes().value(0), 200);
        QTest::keyClick(w, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(w->Splitter->sizes().value(0), 0);

        app.Stop();
        store::Registry reg = StartedMain::Reg();
        reg.OpenKey(store::hivelayout::ProfileKey("Anne"), false);
        QCOMPARE(reg.ReadBool(store::hivelayout::kShowList), false);
        // The remembered width is saved, not the splitter's present 0; otherwise the next start
        // would have no width to show the list with.
        QCOMPARE(reg.ReadInteger(store::hivelayout::kListWidth), 200);
        QCOMPARE(reg.ReadInteger(store::hivelayout::kBottom) -
                     reg.ReadInteger(store::hivelayout::kTop),
                 461);
        QCOMPARE(reg.ReadString(store::hivelayout::kLast), std::string("1"));
    }

    void fatalStartPathsEndTheProgram_data() {
        QTest::addColumn<int>("path2IniKind"); // 0 empty, 1 no profile key, 2 not a string
        QTest::addColumn<QString>("message");
        QTest::newRow("empty Path2Ini") << 0 << "Internal error, closing!";
        QTest::newRow("profile key gone") << 1 << "Internal error, closing!";
        QTest::newRow("Path2Ini of another kind") << 2 << "Unknow error: Closing";
        // Kind 3 leaves the profile sound, so that start-up gets as far as the notes file, where
        // the list item "x" is no number.
        QTest::newRow("list item not a number") << 3 << "Unknow error: Closing";
    }

    void fatalStartPathsEndTheProgram() {
        QFETCH(int, path2IniKind);
        QFETCH(QString, message);
        StartedMain app;
        app.WriteProfile("Anne");
        app.WriteNotesBytes("[Notes]\r\nNotes=1;x;\r\n");
        {
            store::Registry reg = StartedMain::Reg();
            if (path2IniKind == 1) {
                reg.DeleteKey(store::hivelayout::ProfileKey("Anne"));
            } else if (path2IniKind != 3) {
                reg.OpenKey(store::hivelayout::ProfileKey("Anne"), false);
                if (path2IniKind == 0) {
                    reg.WriteString(store::hivelayout::kPath2Ini, "");
                } else {
                    reg.WriteInteger(store::hivelayout::kPath2Ini, 5);
                }
            }
        }
        // Taken after the profile has been damaged and before the start, so that the comparison at
        // the end covers start-up and exit together.
        const QByteArray hiveBefore = [] {
            QFile f(QString::fromStdString(platform::xdg::HiveFiles().hiveFile.string()));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        QString shown;
        // Set up before Start, since the message may appear while Start is still running.
        AnswerMessage(&shown);
        TfrMain* w = app.Start();
        QTRY_COMPARE(shown, message);
        QVERIFY(platform::QuilletApplication::Terminated());
        QCOMPARE(w->strgrNotesList->rowCount(), 0);
        app.Stop();
        // Start-up read none of the window's values: the exit save writes none over them, and
        // with no profile key it creates none and writes nowhere else.
        QFile f(QString::fromStdString(platform::xdg::HiveFiles().hiveFile.string()));
        f.open(QIODevice::ReadOnly);
        // Comparing the bytes also catches a key that was created but left empty, which reading
        // single values would miss.
        QCOMPARE(f.readAll(), hiveBefore);
    }

    void aBrokenSettingsFileIsNamedAndKept() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        QFile hive(QString::fromStdString(platform::xdg::HiveFiles().hiveFile.string()));
        QVERIFY(hive.open(QIODevice::Append));
        hive.write("\"Broken\"=dword:12\n");
        hive.close();
        QVERIFY(hive.open(QIODevice::ReadOnly));
        // The reference includes the broken line just added: the exit must leave the file with the
        // damage in it, neither repaired nor rewritten from what could be read.
        const QByteArray before = hive.readAll();
        hive.close();

        QString shown;
        AnswerMessage(&shown);
        app.Start();
        // The message has to name the file by its full path, so that the user can find it.
        QTRY_VERIFY(shown.contains(hive.fileName()));
        QVERIFY(platform::QuilletApplication::Terminated());
        app.Stop();
        QVERIFY(hive.open(QIODevice::ReadOnly));
        QCOMPARE(hive.readAll(), before);
    }

    void lastNoteChoosesTheStartNote_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("expected");
        QTest::newRow("listed") << 0 << 3;
        QTest::newRow("not listed") << 1 << 1;
        QTest::newRow("not a number") << 2 << 1;
        // The number 3 is a listed note, but it is stored as an integer. The last note is read as
        // a string only, so the start falls back to note 1.
        QTest::newRow("a DWORD") << 3 << 1;
        QTest::newRow("absent") << 4 << 1;
    }

    void lastNoteChoosesTheStartNote() {
        QFETCH(int, kind);
        QFETCH(int, expected);
        StartedMain app;
        // Kind 4 matches no branch, so the value stays absent.
        app.WriteProfile("Anne", [kind](store::Registry& reg) {
            if (kind == 0) {
                reg.WriteString(store::hivelayout::kLast, "3");
            } else if (kind == 1) {
                reg.WriteString(store::hivelayout::kLast, "77");
            } else if (kind == 2) {
                reg.WriteString(store::hivelayout::kLast, "three");
            } else if (kind == 3) {
                reg.WriteInteger(store::hivelayout::kLast, 3);
            }
        });
        app.WriteNotes(3);
        TfrMain* w = app.Start();
        QCOMPARE(w->Session().CurrentNote(), expected);
        // The selected row must agree with the note shown: note 3 is in row 2, and the fallback
        // note 1 in row 0.
        QCOMPARE(w->strgrNotesList->currentRow(), expected - 1);
    }

    void aListLongerThanTheCapacityIsToldOnce() {
        StartedMain app;
        app.WriteProfile();
        // Three more than the 250 the list holds; the message must mention that 3, and the rows
        // stop at 250.
        app.WriteNotes(253);
        int boxes = 0;
        QString shown;
        AnswerNextModal([&](QWidget* w) {
            ++boxes;
            // A modal that is no message box leaves the text empty, so the check on it fails
            // instead of reading through a null pointer.
            shown = qobject_cast<QMessageBox*>(w) ? qobject_cast<QMessageBox*>(w)->text() : "";
            w->close();
        });
        TfrMain* w = app.Start();
        QTRY_COMPARE(boxes, 1);
        QVERIFY(shown.contains("3"));
        QCOMPARE(w->strgrNotesList->rowCount(), 250);
        QTest::qWait(200);
        QCOMPARE(boxes, 1);
    }

    void theExitSaveWritesTwiceTheSameValues() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(3);
        TfrMain* w = app.Start();
        QTest::mouseClick(w->sbtnLast, Qt::LeftButton);
        // A minute is longer than the test runs, so the save timer cannot write the edit first:
        // the "Body 3!" found in the file comes from the exit save. The interval is set before
        // typing, which starts the timer.
        w->tmrSave->setInterval(60000);
        w->memoNote->setFocus();
        w->memoNote->moveCursor(QTextCursor::End);
        QTest::keyClicks(w->memoNote, "!");
        // Ctrl+F4 ends the program and saves; the file and the hive are read right after it,
        // before Stop.
        QTest::keyClick(w, Qt::Key_F4, Qt::ControlModifier);
        QVERIFY(platform::QuilletApplication::Terminated());
        QCOMPARE(NoteField(app.NotesPath(), 3, "Note"), QString("Body 3!"));
        QFile hive(QString::fromStdString(platform::xdg::HiveFiles().hiveFile.string()));
        QVERIFY(hive.open(QIODevice::ReadOnly));
        const QByteArray first = hive.readAll();
        hive.close();
        QVERIFY(first.contains("\"Last\"=\"3\""));
        app.Stop();
        QVERIFY(hive.open(QIODevice::ReadOnly));
        // Stop goes through the exit once more, and a second save must not change a byte, although
        // the program has already ended.
        QCOMPARE(hive.readAll(), first);
    }
};

// The class has Q_OBJECT but is defined in a source file, so the moc output is included below it;
// without that include its meta-object would be missing at link time.
QUILLET_TEST_MAIN(StartUpExitTest)
#include "StartUpExitTest.moc"
