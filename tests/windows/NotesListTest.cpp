// The notes list and the moves between notes.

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

namespace {

// Keeps what is painted of a widget.
class PaintWatch : public QObject {
public:
    // The filter does not own the widget, and Qt drops it when the watch is destroyed, so a watch
    // can live for just one block.
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    // The union of all regions painted since the watch was made; it stays empty as long as nothing
    // was repainted.
    QRegion painted;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(e)->region();
        }
        // The event is passed on as the base class does it, so the widget still paints itself as
        // usual.
        return QObject::eventFilter(watched, e);
    }
};

} // namespace

// Drives the list by buttons, shortcuts, mouse and keys, and compares the session's current note
// with what the list and editors show. Notes are numbered from 1 but rows from 0, so note 3
// written by WriteNotes is in row 2. The repaint tests put a PaintWatch on a viewport, since that
// is the widget a list or header paints its contents on.
class NotesListTest : public QObject {
    Q_OBJECT

private slots:
    void init() { platform::OverrideTrayAvailable(0); }
    void cleanup() { platform::OverrideCanPlaceWindows(-1); }

    // Walks three notes over both ends, by button and by shortcut. Ctrl+1 to Ctrl+4 mean first,
    // previous, next and last.
    void movesWrapAround() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(3);
        TfrMain* w = app.Start();
        QTest::mouseClick(w->sbtnPrevious, Qt::LeftButton);
        QCOMPARE(w->Session().CurrentNote(), 3);
        QCOMPARE(w->strgrNotesList->currentRow(), 2);
        QTest::mouseClick(w->sbtnNext, Qt::LeftButton);
        QCOMPARE(w->Session().CurrentNote(), 1);
        // From note 1 the keys give 3 (last), 1 (next, over the end), 3 (previous, over the start)
        // and 1 (first).
        QTest::keyClick(w, Qt::Key_4, Qt::ControlModifier);
        QCOMPARE(w->Session().CurrentNote(), 3);
        QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(w->Session().CurrentNote(), 1);
        QTest::keyClick(w, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(w->Session().CurrentNote(), 3);
        QTest::keyClick(w, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(w->Session().CurrentNote(), 1);
        QCOMPARE(w->memoNote->toPlainText(), QString("Body 1"));
        QTest::mouseClick(w->sbtnLast, Qt::LeftButton);
        QCOMPARE(w->edtSubject->text(), QString("Note 3"));
        QTest::mouseClick(w->sbtnFirst, Qt::LeftButton);
        QCOMPARE(w->edtSubject->text(), QString("Note 1"));
    }

    // Collects what is painted during one move from note 1 to note 2 and requires it to stay
    // within those two rows.
    void aMoveRepaintsTheRowsItChangesOnly() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(6);
        TfrMain* w = app.Start();
        // Painting left over from start-up has to end before the watch is made, or it would count
        // as part of the move.
        QTest::qWait(50);
        QTableWidget* list = w->strgrNotesList;
        // A row is taken as its two cells joined; the viewport beyond the last column does not
        // belong to it.
        const QRect left = list->visualRect(list->model()->index(0, 0)) |
                           list->visualRect(list->model()->index(0, 1));
        const QRect taken = list->visualRect(list->model()->index(1, 0)) |
                            list->visualRect(list->model()->index(1, 1));
        const QRect rows = left | taken;
        PaintWatch watch(list->viewport());
        w->NextNote();
        QTRY_VERIFY(!watch.painted.isEmpty());
        // The wait above ends at the first paint. This one gives any later, unwanted repaint time
        // to be recorded too.
        QTest::qWait(50);
        QCOMPARE(w->Session().CurrentNote(), 2);
        // The row left loses its highlight on screen, and the row taken gets it, both whole.
        QVERIFY(watch.painted.contains(left));
        QVERIFY(watch.painted.contains(taken));
        // The bounding rectangle covers everything painted, so a single stray patch outside the
        // two rows is enough to fail.
        QVERIFY2(rows.contains(watch.painted.boundingRect()),
                 qPrintable(QString("painted %1,%2 %3x%4 beyond the rows %5,%6 %7x%8")
                                .arg(watch.painted.boundingRect().x())
                                .arg(watch.painted.boundingRect().y())
                                .arg(watch.painted.boundingRect().width())
                                .arg(watch.painted.boundingRect().height())
                                .arg(rows.x())
                                .arg(rows.y())
                                .arg(rows.width())
                                .arg(rows.height())));
    }

    // Activating or deactivating the window repaints the list where a window in the background
    // has colours of its own, and leaves it alone where it looks the same either way.
    void anActivationRepaintsTheListWhereItsColoursChange_data() {
        QTest::addColumn<bool>("ownInactiveColours");
        QTest::newRow("the same colours") << false;
        QTest::newRow("a highlight of its own") << true;
    }
    // Passes the activation to another window and back, and requires a repaint of rows and header
    // exactly when the inactive colours differ from the active ones.
    void anActivationRepaintsTheListWhereItsColoursChange() {
        QFETCH(bool, ownInactiveColours);
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(6);
        TfrMain* w = app.Start();
        QTableWidget* list = w->strgrNotesList;
        if (ownInactiveColours) {
            QPalette palette = list->palette();
            // Changes the highlight of the inactive group alone, so the list looks different in
            // the background while its active look stays as it was.
            palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::darkGreen);
            list->setPalette(palette);
        }
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::qWait(50);
        QWidget other;
        other.show();
        // The first round deactivates the main window, the second activates it again, so both
        // directions are checked.
        for (QWidget* active : {&other, static_cast<QWidget*>(w)}) {
            // New watches each round, made before the switch, so that what one activation painted
            // is not counted for the next.
            PaintWatch rows(list->viewport());
            PaintWatch header(list->horizontalHeader()->viewport());
            active->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(active));
            QTest::qWait(50);
            // Comparing the two truth values checks both ways: a missing repaint fails with
            // colours of its own, and a needless one fails without them.
            QCOMPARE(!rows.painted.isEmpty(), ownInactiveColours);
            QCOMPARE(!header.painted.isEmpty(), ownInactiveColours);
            if (ownInactiveColours) {
                QCOMPARE(rows.painted.boundingRect(), list->viewport()->rect());
            }
        }
    }

    // With a single note, "next" leads back to the same note. The move must still read the file
    // again rather than stop because the number has not changed.
    void aSingleNoteIsReloadedByEveryMove() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        QCOMPARE(w->ListStatusBar->text(), QString("1 notes"));
        // Saved before the outside write, so that this save cannot put the old body over the new
        // one.
        QVERIFY(w->SaveCurrentNote());
        // Someone else changes the note: the next move shows the file as it is now.
        store::IniFile(app.NotesPath().toStdString()).WriteString("1", "Note", "Changed");
        QTest::mouseClick(w->sbtnNext, Qt::LeftButton);
        QCOMPARE(w->memoNote->toPlainText(), QString("Changed"));
    }

    // Clicks row 3 twice. The first click moves there; the second changes no current cell, so the
    // click itself has to bring about the save and the reload.
    void aClickOnTheCurrentRowSavesAndReloads() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(3);
        TfrMain* w = app.Start();
        // A minute is far longer than the test takes, so a stopped countdown further down is the
        // click's doing and not a timer that ran out.
        w->tmrSave->setInterval(60000);
        // visualRect gives viewport coordinates, which is why the clicks go to the viewport and
        // not to the table itself.
        const QRect row3 = w->strgrNotesList->visualRect(w->strgrNotesList->model()->index(2, 0));
        QTest::mouseClick(w->strgrNotesList->viewport(), Qt::LeftButton, {}, row3.center());
        QCOMPARE(w->Session().CurrentNote(), 3);

        w->memoNote->setFocus();
        QTest::keyClicks(w->memoNote, "Z");
        QTest::mouseClick(w->strgrNotesList->viewport(), Qt::LeftButton, {}, row3.center());
        QVERIFY(!w->tmrSave->isActive());
        // File and editor must agree, and the typed letter must be in them: a reload that came
        // before the save would bring back the text without it.
        QCOMPARE(NoteField(app.NotesPath(), 3, "Note"), w->memoNote->toPlainText());
        QVERIFY(w->memoNote->toPlainText().contains('Z'));
    }

    // The other two buttons are clicked on a row that is not current, so a selection by either
    // would show in both the session and the row.
    void onlyTheLeftButtonSelectsARow() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(3);
        TfrMain* w = app.Start();
        const QRect row3 = w->strgrNotesList->visualRect(w->strgrNotesList->model()->index(2, 0));
        QTest::mouseClick(w->strgrNotesList->viewport(), Qt::RightButton, {}, row3.center());
        QTest::mouseClick(w->strgrNotesList->viewport(), Qt::MiddleButton, {}, row3.center());
        QCOMPARE(w->Session().CurrentNote(), 1);
        QCOMPARE(w->strgrNotesList->currentRow(), 0);
    }

    void aLongerSubjectFromTheFileIsKeptWhole() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotesBytes("[Notes]\r\nNotes=1;\r\n[1]\r\nSubject=" + QByteArray(60, 's') +
                            "\r\nNote=x\r\n");
        TfrMain* w = app.Start();
        QCOMPARE(w->edtSubject->text(), QString(60, 's'));
        // Sends the subject from the file through the editor and back, so a cut on loading or on
        // saving would show as fewer than 60 characters.
        QVERIFY(w->SaveCurrentNote());
        QCOMPARE(NoteField(app.NotesPath(), 1, "Subject"), QString(60, 's'));
    }

    void listKeysAndDoubleClickMoveTheFocus() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(2);
        TfrMain* w = app.Start();
        w->show();
        w->activateWindow();
        w->strgrNotesList->setFocus();
        QTest::keyClick(w->strgrNotesList, Qt::Key_Down);
        QCOMPARE(w->Session().CurrentNote(), 2);
        // Return hands the focus to the body and must leave the note as it is; a list's usual keys
        // would move or edit the cell.
        QTest::keyClick(w->strgrNotesList, Qt::Key_Return);
        QVERIFY(w->memoNote->hasFocus());
        QCOMPARE(w->Session().CurrentNote(), 2);

        // The focus goes back to the list first; otherwise the body would still have it from
        // Return, and the double click would prove nothing.
        w->strgrNotesList->setFocus();
        const QRect row = w->strgrNotesList->visualRect(w->strgrNotesList->model()->index(1, 0));
        QTest::mouseDClick(w->strgrNotesList->viewport(), Qt::LeftButton, {}, row.center());
        QVERIFY(w->memoNote->hasFocus());
        QCOMPARE(w->Session().CurrentNote(), 2);
    }

    // A UTF-8 file written by another program, in Russian, Japanese, Arabic and with emoji: the
    // list, the date and the editors show it as it is, and nothing is written back.
    void aUtf8FileIsShownAsItIs() {
        StartedMain app;
        app.WriteProfile();
        QFile fixture(QStringLiteral(QUILLET_TEST_DATA "/notes_utf8.ini"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        // The raw bytes are kept for the comparison at the end, which has to find the file
        // unchanged to the last byte.
        const QByteArray bytes = fixture.readAll();
        app.WriteNotesBytes(bytes);
        TfrMain* w = app.Start();
        QCOMPARE(w->Session().Encoding(), store::NotesEncoding::Utf8);
        const auto cell = [w](int row, int column) {
            return w->strgrNotesList->item(row, column)->text();
        };
        QCOMPARE(cell(0, 0), QString::fromUtf8("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, "
                                               "\xD0\xBC\xD0\xB8\xD1\x80"));
        QCOMPARE(cell(1, 0), QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE"
                                               "\xE3\x83\xA1\xE3\x83\xA2"));
        // The literal is split because a hex escape takes in all hex digits that follow: "\xB4"
        // written together with "03" would be read as one number.
        const QString japaneseDate = QString::fromUtf8("2001\xE5\xB9\xB4"
                                                       "03\xE6\x9C\x88"
                                                       "03"
                                                       "\xE6\x97\xA5 14\xE6\x99\x82"
                                                       "05"
                                                       "\xE5\x88\x86"
                                                       "09\xE7\xA7\x92");
        QCOMPARE(cell(1, 1), japaneseDate);
        QCOMPARE(cell(2, 0),
                 QString::fromUtf8("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 "
                                   "\xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85"));
        QCOMPARE(cell(3, 0), QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                               "e aus K\xC3\xB6ln \xF0\x9F\x98\x80"));
        // "Previous" three times from note 1: over the start to note 4, then 3, then 2.
        QTest::keyClick(w, Qt::Key_2, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_2, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(w->Session().CurrentNote(), 2);
        QCOMPARE(w->lblDate->text(), japaneseDate);
        // The date column grows only as far as a date of this program's locale needs (a damaged
        // Date must not reshape the window); a date another locale wrote is shown whole in the
        // label, and the column keeps at least the design's width.
        QVERIFY(w->strgrNotesList->columnWidth(1) >= 119);
        QCOMPARE(w->memoNote->toPlainText(),
                 QString::fromUtf8("\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\xA7\xE8\xB2\xB7\xE3\x81\x84"
                                   "\xE7\x89\xA9\n\xE4\xBA\xAC\xE9\x83\xBD\xE3\x81\xB8\xE8\xA1\x8C"
                                   "\xE3\x81\x8F"));
        QTest::keyClick(w, Qt::Key_4, Qt::ControlModifier);
        QCOMPARE(w->StatusBarPanel2->text(), QString("Chars: 36"));
        // The program is stopped before the file is compared, so a write made on closing would be
        // noticed as well.
        app.Stop();
        QCOMPARE(app.NotesBytes(), bytes);
    }

    // A list cell is cut between characters, never between the halves of one.
    void aLongSubjectIsCutBetweenCharactersInTheList() {
        StartedMain app;
        app.WriteProfile();
        // The emoji takes two UTF-16 units, which makes 501 in all. A cut after 500 would keep
        // half of it, so the cell has to end at the 499 letters before it.
        app.WriteNotesBytes("[Notes]\r\nNotes=1;\r\n[1]\r\nSubject=" + QByteArray(499, 's') +
                            "\xF0\x9F\x98\x80\r\n");
        TfrMain* w = app.Start();
        QCOMPARE(w->strgrNotesList->item(0, 0)->text(), QString(499, 's'));
    }

    // A list with no notes must neither end the program nor leave a text that could be edited
    // without a note to hold it.
    void anEmptyListShowsAnEmptyReadOnlyEditor() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotesBytes("[Notes]\r\nNotes=\r\n");
        TfrMain* w = app.Start();
        QVERIFY(!platform::QuilletApplication::Terminated());
        QCOMPARE(w->strgrNotesList->rowCount(), 0);
        QCOMPARE(w->ListStatusBar->text(), QString("0 notes"));
        QVERIFY(w->memoNote->isReadOnly() && w->edtSubject->isReadOnly());
        // Moves with nowhere to go: they must not start the save countdown, and the file must keep
        // its bytes.
        QTest::mouseClick(w->sbtnNext, Qt::LeftButton);
        QTest::keyClick(w, Qt::Key_1, Qt::ControlModifier);
        QVERIFY(!w->tmrSave->isActive());
        QCOMPARE(app.NotesBytes(), QByteArray("[Notes]\r\nNotes=\r\n"));
    }
};

QUILLET_TEST_MAIN(NotesListTest)
#include "NotesListTest.moc"
