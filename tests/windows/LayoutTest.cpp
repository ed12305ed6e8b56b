// The layout and the view options: the panes, the splitter and the dates' room.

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
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <limits>

// Starts the real main window on a profile and notes file written for the test, then measures what
// a user would see: pane widths, column and label geometry, the text of a message, and what the
// view shortcuts switch. The files are written before Start in each test, so the window comes up
// with them already in place. Expected pixel numbers belong to the designed window size, while
// text widths are measured with the fonts actually in use. One test replaces the desktop's opener
// through PATH, and the last one checks that the list width is remembered across hiding.
class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again for each data row, so the tray
    // setting never depends on which test ran earlier.
    void init() { platform::OverrideTrayAvailable(0); }
    // Runs after a failed test as well, so an override left by one test cannot reach the next.
    void cleanup() { platform::OverrideCanPlaceWindows(-1); }

    void theSplitterWidensTheListAndDatesFit() {
        StartedMain app;
        app.WriteProfile();
        // Two dates of different length: the 19-character one is the widest and has to set the
        // column's width, although the last note's is short.
        app.WriteNotesBytes("[Notes]\r\nNotes=1;2;\r\n[1]\r\nSubject=One\r\n"
                            "Date=01/02/2024 10:00:00\r\nNote=a\r\n[2]\r\nSubject=Two\r\n"
                            "Date=1/2/24\r\nNote=b\r\n");
        TfrMain* w = app.Start();
        // The pixel numbers below hold for this starting width; if it changes, they have to be
        // worked out again.
        QCOMPARE(w->width(), 697);
        // The right pane gives way: the list can take most of the window.
        w->Splitter->setSizes({600, w->Splitter->width() - w->Splitter->handleWidth() - 600});
        QCOMPARE(w->Splitter->sizes().value(0), 600);
        // Back to a list of 277, with the rest going to the right pane, since the label checks
        // below depend on how much room that pane has.
        w->Splitter->setSizes({277, w->Splitter->width() - w->Splitter->handleWidth() - 277});
        // The longest date fits its column and the subject bar at the design's size.
        const QString date = "01/02/2024 10:00:00";
        // Measured in the list's own font, because fonts differ between machines. A text of 100
        // pixels still needs a column of 119, and one of 130 needs 130.
        const int listText = QFontMetrics(w->strgrNotesList->font()).horizontalAdvance(date);
        QVERIFY(w->strgrNotesList->columnWidth(1) >= std::max(119, listText));
        QVERIFY(w->strgrNotesList->columnWidth(0) == 150);
        QCOMPARE(w->lblDate->text(), date);
        const int labelText = w->lblDate->fontMetrics().horizontalAdvance(date);
        // The text's width is used, not the label's: a label squeezed too narrow would still lie
        // inside the bar while its text was cut.
        QVERIFY2(w->lblDate->x() + labelText <= w->pnlSubject->width(),
                 qPrintable(QString("%1 + %2 > %3")
                                .arg(w->lblDate->x())
                                .arg(labelText)
                                .arg(w->pnlSubject->width())));
        // QRect::right() is the last pixel inside the rectangle, so a strict "less than" means
        // that the edit and the date share no pixel.
        QVERIFY(w->edtSubject->geometry().right() < w->lblDate->x());
        // With room to spare, the design's places come back.
        w->resize(1000, w->height());
        // Polled, because the layout may follow the resize only after events have been handled.
        // Once the label has arrived, the edit's width can be compared directly.
        QTRY_COMPARE(w->lblDate->x(), 304);
        QCOMPARE(w->edtSubject->width(), 289);
    }

    // Starts the program three times on files that differ in the second note's date alone. The
    // first run gives the widths to expect, and the two damaged files must reproduce them exactly.
    void aDamagedDateDoesNotReshapeTheWindow() {
        const auto notes = [](const QByteArray& secondDate) {
            return "[Notes]\r\nNotes=1;2;\r\n[1]\r\nSubject=One\r\nDate=01/02/2024 10:00:00\r\n"
                   "Note=a\r\n[2]\r\nSubject=Two\r\nDate=" +
                   secondDate + "\r\nNote=b\r\n";
        };
        StartedMain app;
        app.WriteProfile();
        // The widest real date here: the numeric form that stands in where the locale's text
        // cannot be stored.
        app.WriteNotesBytes(notes("2024-01-02 10:00:01"));
        TfrMain* w = app.Start();
        // Copied out as plain values before Stop, since `w` is replaced by the next Start.
        const int column = w->strgrNotesList->columnWidth(1);
        const int subject = w->edtSubject->width();
        const QFont listFont = w->strgrNotesList->font();
        app.Stop();

        // Hand-made dates of 100 and 200 characters, in the list and then on screen.
        for (const int length : {100, 200}) {
            // A real date of 19 characters followed by filler: 81 times "x" for a length of 100,
            // 181 for 200. The beginning looks valid, so a check of the first characters alone
            // would not notice the damage.
            app.WriteNotesBytes(notes("01/02/2024 10:00:01" + QByteArray(length - 19, 'x')));
            w = app.Start();
            QCOMPARE(w->strgrNotesList->columnWidth(1), column);
            QCOMPARE(w->edtSubject->width(), subject);
            // Puts the long date into the label. The label must hold the text uncut, and the
            // subject edit must still not give up any width for it.
            w->ShowNote(2);
            QCOMPARE(w->lblDate->text().size(), length);
            QCOMPARE(w->edtSubject->width(), subject);
            // The second round is left running, because the font check below needs a live window
            // with the 200-character date still in its list.
            if (length == 100) {
                app.Stop();
            }
        }

        // A larger list font is measured anew: the real dates get their room in it.
        QFont larger = listFont;
        larger.setPointSizeF(listFont.pointSizeF() * 1.5);
        w->ApplyFont(store::FontTarget::List, larger, QColor());
        const int needed = QFontMetrics(larger).horizontalAdvance("01/02/2024 10:00:00");
        QVERIFY2(
            w->strgrNotesList->columnWidth(1) > needed,
            qPrintable(QString("%1 <= %2").arg(w->strgrNotesList->columnWidth(1)).arg(needed)));
        // The upper bound shows that the damaged date is still left out after the font change: if
        // the real date needs 180 pixels, the column must stay below 270, far less than 200
        // characters would take.
        QVERIFY(w->strgrNotesList->columnWidth(1) < needed * 3 / 2);
    }

    void f1TellsWhereTheGuideIsWhenNothingCanShowIt_data() {
        QTest::addColumn<QByteArray>("opener"); // the desktop's opener; empty: none
        QTest::addColumn<bool>("told");
        QTest::newRow("no program for web pages") << QByteArray("exit 3") << true;
        QTest::newRow("the opener fails") << QByteArray("exit 4") << true;
        QTest::newRow("no opener at all") << QByteArray() << true;
        QTest::newRow("the page opens") << QByteArray("exit 0") << false;
    }
    // Makes a directory of its own the whole PATH, so that the machine's real xdg-open cannot be
    // found. The script placed there records its arguments and then exits as the row says, which
    // lets the test check both the path asked for and the reaction to the result.
    void f1TellsWhereTheGuideIsWhenNothingCanShowIt() {
        QFETCH(QByteArray, opener);
        QFETCH(bool, told);
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        const QString bin = app.Env().Path() + "/bin";
        QDir().mkpath(bin);
        const QString asked = app.Env().Path() + "/asked";
        if (!opener.isEmpty()) {
            QFile script(bin + "/xdg-open");
            QVERIFY(script.open(QIODevice::WriteOnly));
            // The shell is named by its full path and printf has to be built into it, since PATH
            // will hold nothing but this directory. The arguments are recorded before the exit, so
            // a failing opener leaves its record too.
            script.write("#!/bin/sh\nprintf '%s' \"$*\" >'" + asked.toLocal8Bit() + "'\n" + opener +
                         "\n");
            script.close();
            // Without the execute permission the script could not be started, and every row would
            // behave like the one with no opener.
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin));
        // A failed check returns from the function at once; the guard restores PATH on that way
        // out too, so later tests do not inherit the bare one.
        const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });
        TfrMain* w = app.Start();
        QString text;
        if (told) {
            // Set up before the key press, because the message may open while keyClick is still
            // running.
            AnswerMessage(&text);
        }
        QTest::keyClick(w, Qt::Key_F1);
        const QString guide = w->FExeDir + "Help/index.html";
        if (told) {
            QTRY_VERIFY(!text.isEmpty());
            // The path must end the text, with a space before it and not even a full stop after
            // it, so that it can be copied as it stands.
            QVERIFY2(text.endsWith(" " + guide), qPrintable(text));
        } else {
            QTRY_VERIFY(QFile::exists(asked));
            // Once the opener has run, a wrongly shown message gets a moment to appear before its
            // absence is checked.
            QTest::qWait(200);
            QVERIFY(!QApplication::activeModalWidget());
        }
        if (!opener.isEmpty()) {
            // Polled, because the shell creates the file before printf fills it: a single read
            // could find it empty.
            QTRY_COMPARE(QString::fromLocal8Bit(FileBytes(asked)), guide);
        }
    }

    void viewCommandsShowAndHideThePanes() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier);
        // The two toggles are worth 39 and 49 pixels. The first press leaves 39, the second 0, the
        // third brings back 49, and the fourth gives 39 + 49 = 88, so each pane is checked with
        // and without the other.
        QCOMPARE(w->pnlTop->height(), 39);
        QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(w->pnlTop->height(), 0);
        QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(w->pnlTop->height(), 49);
        QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(w->pnlTop->height(), 88);
        QTest::keyClick(w, Qt::Key_B, Qt::ControlModifier);
        QVERIFY(w->StatusBar->isHidden());
        QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(w->memoNote->lineWrapMode(), QPlainTextEdit::NoWrap);
        QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(w->memoNote->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        // With wrapping on again, the horizontal scroll bar has to go as well, not just the wrap
        // mode change.
        QCOMPARE(w->memoNote->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    void draggingTheSplitterShutUnticksTheList() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        // QSplitter keeps its handle 0 hidden; handle 1 is the one between the two panes.
        QSplitterHandle* handle = w->Splitter->handle(1);
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(1, 10));
        QTest::mouseMove(handle, QPoint(-120, 10));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(-120, 10));
        // The exact width after the drag is left open. What counts is that the smaller width was
        // remembered and that the list was not closed by it.
        QTRY_VERIFY(w->FListWidth < 277 && w->FListWidth > 0);
        const int dragged = w->FListWidth;

        w->Splitter->setSizes({0, w->Splitter->width()});
        // setSizes does not emit splitterMoved, so the signal is sent by hand to run what a drag
        // to the edge would run.
        emit w->Splitter->splitterMoved(0, 1);
        QVERIFY(!w->mnuShowList->isChecked());
        // Closing the list must not store 0 as its width: the last open width is kept, and Ctrl+L
        // brings the list back at exactly that size.
        QCOMPARE(w->FListWidth, dragged);
        QTest::keyClick(w, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(w->Splitter->sizes().value(0), dragged);
    }
};

QUILLET_TEST_MAIN(LayoutTest)
#include "LayoutTest.moc"
