// Editing the note and saving it: the countdown, the fields' limits and characters, every byte
// of what the user did not edit, and saves that fail.

#include "StartedMain.h"

#include "platform/Desktop.h"
#include "platform/Session.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "store/IniFile.h"
#include "store/NoteList.h"
#include "store/Settings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <limits>

// Types `text` one character at a time, as a keyboard or an input method delivers it: a
// character beyond the Basic Multilingual Plane comes as one event holding both its halves.
void TypeCharacters(QWidget* edit, const QString& text) {
    // toUcs4 gives one element for each character, so a surrogate pair is sent in one event and is
    // never split over two.
    for (const char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        // A line break has to come as the Return key for an edit to treat it as one. For the rest
        // the edit goes by the event's text, so the key code may be unknown.
        const int key = c == U'\n' ? Qt::Key_Return : Qt::Key_unknown;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, one);
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, one);
        QApplication::sendEvent(edit, &release);
    }
}

// Each test builds its own StartedMain on the stack, so it is torn down even when a failed check
// returns early. Files are written before Start. In the window Ctrl+3 goes to the next note,
// Ctrl+1 back to the first one here, and Ctrl+F4 exits. Many tests set the save delay to 60000 ms,
// so that a save comes only from a move or from SaveCurrentNote and not in the middle of the
// checks.
class EditingTest : public QObject {
    Q_OBJECT

private slots:
    // Fixed before any window is made, so that the desktop's own tray has no say in the result.
    void init() { platform::OverrideTrayAvailable(0); }
    void cleanup() { platform::OverrideCanPlaceWindows(-1); }

    void typingSavesAfterTheDelayAndBeforeAMove() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(2);
        TfrMain* w = app.Start();
        // Long enough for the check right after the typing to find the old text on disk, and short
        // enough for QTRY_COMPARE to see the save within its time limit.
        w->tmrSave->setInterval(300);
        w->memoNote->setFocus();
        w->memoNote->moveCursor(QTextCursor::End);
        QTest::keyClicks(w->memoNote, "xy");
        QVERIFY(w->tmrSave->isActive());
        QCOMPARE(NoteField(app.NotesPath(), 1, "Note"), QString("Body 1"));
        QTRY_COMPARE(NoteField(app.NotesPath(), 1, "Note"), QString("Body 1xy"));
        // One save ends the countdown; it does not run on with nothing left to write.
        QVERIFY(!w->tmrSave->isActive());

        // The subject's list cell follows at the save, not before.
        w->tmrSave->setInterval(60000);
        w->edtSubject->setFocus();
        QTest::keyClicks(w->edtSubject, "!");
        QCOMPARE(w->strgrNotesList->item(0, 0)->text(), QString("Note 1"));
        // The move has to save first: the delay is a minute, so the subject found on disk below
        // can only come from this key.
        QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(NoteField(app.NotesPath(), 1, "Subject"), QString("Note 1!"));
        QCOMPARE(w->strgrNotesList->item(0, 0)->text(), QString("Note 1!"));
        QCOMPARE(w->Session().CurrentNote(), 2);
        // Saving an edited subject leaves the note's date as it was.
        QCOMPARE(NoteField(app.NotesPath(), 1, "Date"), QString("01/02/25 10:00:00"));
    }

    void theKeyboardReachesTheEditsWithoutAClick() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(2);
        TfrMain* w = app.Start();
        // Keeps the countdown from saving between the keys, so the file is written once, by the
        // call below.
        w->tmrSave->setInterval(60000);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        // Keys go to the window, as a compositor or an X server delivers them: whatever has the
        // focus gets them, and nothing is clicked first.
        QWindow* window = w->windowHandle();
        // Sends plain characters to the window rather than to a widget, so that each goes wherever
        // the focus is at that moment.
        const auto type = [window](const char* text) {
            for (const char* c = text; *c; ++c) {
                QTest::keyClick(window, *c);
            }
        };
        QCOMPARE(QApplication::focusWidget(), w->edtSubject);
        // Return in the subject moves to the body with the cursor at its start, which is why "body
        // " ends up in front of "Body 1" in the file.
        QTest::keyClick(window, Qt::Key_Return);
        type("body ");
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->edtSubject);
        // Coming in by Tab selects the whole subject, so the typing replaces "Note 1" and is not
        // added to it.
        type("subject");
        // Tab goes between the two edits only: the list is no tab stop.
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->memoNote);
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->edtSubject);

        QVERIFY(w->SaveCurrentNote());
        QCOMPARE(NoteField(app.NotesPath(), 1, "Subject"), QString("subject"));
        QCOMPARE(NoteField(app.NotesPath(), 1, "Note"), QString("body Body 1"));
        // No key went to the list on the way, or another note might be current.
        QCOMPARE(w->Session().CurrentNote(), 1);
    }

    void enterInTheSubjectGoesToTheBody() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        w->activateWindow();
        w->edtSubject->setFocus();
        // With the countdown stopped, the last check shows that Return by itself is not counted as
        // an edit.
        w->tmrSave->stop();
        QTest::keyClick(w->edtSubject, Qt::Key_Return);
        QVERIFY(w->memoNote->hasFocus());
        QCOMPARE(w->edtSubject->text(), QString("Note 1"));
        QVERIFY(!w->tmrSave->isActive());
    }

    void charsCountLineBreaksAsTwo() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        // Two letters, a break counting two and one letter make 5. The count goes by the notes
        // file, where a break is stored as two marks.
        w->memoNote->setPlainText("ab\nc");
        QCOMPARE(w->StatusBarPanel2->text(), QString("Chars: 5"));
        w->memoNote->setPlainText("");
        QCOMPARE(w->StatusBarPanel2->text(), QString("Chars: 0"));
        // The count is of the body alone; a change to the subject leaves it.
        w->edtSubject->setText("changed");
        QCOMPARE(w->StatusBarPanel2->text(), QString("Chars: 0"));
    }

    void fieldsKeepTheirLimitsAndTheNotesFileCharacters() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        w->tmrSave->setInterval(60000);

        w->edtSubject->setFocus();
        w->edtSubject->selectAll();
        // Typing past the limit of 50 is dropped at the end, and what is already there stays.
        QTest::keyClicks(w->edtSubject, QString(60, 'a'));
        QCOMPARE(w->edtSubject->text().size(), 50);

        w->edtSubject->clear();
        // Three rules in one paste: the first non-ASCII character has a place in Windows-1252 and
        // stays, the second has none and is left out, and the line break becomes a space because
        // the subject is one line.
        QApplication::clipboard()->setText(QString::fromUtf8("A\xE2\x82\xAC\xE4\xB8\xAD\nB"));
        QTest::keyClick(w->edtSubject, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w->edtSubject->text(), QString::fromUtf8("A\xE2\x82\xAC B"));

        // 1000 characters with a line break counting two.
        w->memoNote->setFocus();
        w->memoNote->selectAll();
        // The paste replaces the selection and leaves room for one character. Return would need
        // two and is refused, "y" fills the last place, and "z" no longer fits.
        QApplication::clipboard()->setText(QString(999, 'x'));
        w->memoNote->paste();
        QTest::keyClick(w->memoNote, Qt::Key_Return);
        QCOMPARE(w->memoNote->toPlainText(), QString(999, 'x')); // the break would need two
        QTest::keyClicks(w->memoNote, "yz");
        QCOMPARE(w->memoNote->toPlainText(), QString(999, 'x') + "y");
        QCOMPARE(w->StatusBarPanel2->text(), QString("Chars: 1000"));
        w->memoNote->selectAll();
        // "ab" and the break take 4 of the 1000, so 996 of the 1200 letters go in.
        QApplication::clipboard()->setText("ab\n" + QString(1200, 'c'));
        w->memoNote->paste();
        QCOMPARE(w->memoNote->toPlainText(), "ab\n" + QString(996, 'c'));

        w->memoNote->selectAll();
        // Only the character that Windows-1252 lacks is left out; its neighbours go in, and the
        // status bar says something about it.
        QApplication::clipboard()->setText(QString::fromUtf8("x\xE4\xB8\xADy"));
        w->memoNote->paste();
        QCOMPARE(w->memoNote->toPlainText(), QString("xy"));
        QVERIFY(!w->StatusBarPanel0->text().isEmpty());
        QVERIFY(w->SaveCurrentNote());
        QCOMPARE(NoteField(app.NotesPath(), 1, "Note"), QString("xy"));
    }

    // Bodies that an edit control may show differently from what the file holds, or that sit right
    // at the limit. Writing back what is shown could change their bytes.
    void showingANoteNeverWritesIt_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no-break space") << QByteArray("a\xA0"
                                                      "b");
        QTest::newRow("lone CR") << QByteArray("a\rb");
        // The body ends in a CR and the file's own line end follows it, which makes CR CR LF on
        // disk.
        QTest::newRow("CR CR LF ends the line") << QByteArray("a\r");
        QTest::newRow("tab") << QByteArray("a\tb");
        QTest::newRow("control byte") << QByteArray("a\x01"
                                                    "b");
        // These five bytes have no character of their own in Windows-1252, so turning them into
        // text and back is where they could be lost.
        QTest::newRow("undefined bytes") << QByteArray("\x81\x8D\x8F\x90\x9D");
        QTest::newRow("line breaks") << QByteArray("one\xB6\xB6two\xB6\xB6");
        // Exactly at the limit, so showing it must not cut anything.
        QTest::newRow("1000 characters") << QByteArray(1000, 'x');
    }

    void showingANoteNeverWritesIt() {
        QFETCH(QByteArray, body);
        StartedMain app;
        app.WriteProfile();
        // A lone LF in the file ends the value and leaves a line of junk, kept as it is.
        const QByteArray file = "[Notes]\r\nNotes=1;2;\r\n[1]\r\nSubject=S\xA0"
                                "1\r\nDate=d\r\n"
                                "Note=" +
                                body + "\r\n[2]\r\nSubject=Two\r\nNote=x\nrest\r\n";
        app.WriteNotesBytes(file);
        TfrMain* w = app.Start();
        // So short that a save started by merely showing a note would run within the waits of 50
        // ms below.
        w->tmrSave->setInterval(10);
        QVERIFY(!w->tmrSave->isActive());
        QTest::qWait(50);
        // Away and back, so that the first note is shown twice and left twice, the second time by
        // the exit.
        QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(w->Session().CurrentNote(), 2);
        QTest::keyClick(w, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(w->Session().CurrentNote(), 1);
        QTest::qWait(50);
        QTest::keyClick(w, Qt::Key_F4, Qt::ControlModifier);
        // Stopped before the comparison, so that anything written on the way out is in the file
        // too.
        app.Stop();
        QCOMPARE(app.NotesBytes(), file);
    }

    void anEditKeepsTheBytesOfWhatItDidNotTouch() {
        StartedMain app;
        app.WriteProfile();
        // The body holds a lone CR and a no-break space. The edit below touches the subject only,
        // so neither may change.
        app.WriteNotesBytes("[Notes]\r\nNotes=1;\r\n[1]\r\nSubject=S\r\nDate=d\r\n"
                            "Note=a\rb\xA0"
                            "c\r\n");
        TfrMain* w = app.Start();
        w->edtSubject->setFocus();
        // Moves the cursor to the end without selecting, so that the typing adds to the subject
        // and does not replace it.
        w->edtSubject->end(false);
        QTest::keyClicks(w->edtSubject, "!");
        QVERIFY(w->SaveCurrentNote());
        QCOMPARE(app.NotesBytes(), QByteArray("[Notes]\r\nNotes=1;\r\n[1]\r\nSubject=S!\r\n"
                                              "Date=d\r\nNote=a\rb\xA0"
                                              "c\r\n"));
        // A no-break space typed into the body is stored as one.
        w->memoNote->setFocus();
        w->memoNote->moveCursor(QTextCursor::End);
        QTest::keyClicks(w->memoNote, QString(QChar(0xA0)) + "d");
        QVERIFY(w->SaveCurrentNote());
        // Now the body itself was edited and is written from the control: the lone CR, shown as a
        // line break, is stored as the two marks of one. Both no-break spaces, the old and the
        // typed one, keep their byte.
        QCOMPARE(NoteBytes(app.NotesPath(), 1, "Note"), QByteArray("a\xB6\xB6"
                                                                   "b\xA0"
                                                                   "c\xA0"
                                                                   "d"));
        QCOMPARE(NoteField(app.NotesPath(), 1, "Subject"), QString("S!"));
    }

    // A field the user left alone is not written: another program's change to it stays.
    void anUntouchedFieldKeepsAChangeFromOutside_data() {
        QTest::addColumn<bool>("editSubject");
        QTest::newRow("subject edited, body changed outside") << true;
        QTest::newRow("body edited, subject changed outside") << false;
    }
    void anUntouchedFieldKeepsAChangeFromOutside() {
        QFETCH(bool, editSubject);
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(2);
        TfrMain* w = app.Start();
        w->tmrSave->setInterval(60000);
        // The two edits are of different classes, so one arm is cast to give the conditional a
        // common pointer type.
        QWidget* edit = editSubject ? static_cast<QWidget*>(w->edtSubject) : w->memoNote;
        edit->setFocus();
        // Ctrl+End reaches the end of the text in either control, where plain End would stop at
        // the end of a line in the body.
        QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(edit, "!");
        // Writes to the file behind the window's back while an edit is pending in the other field.
        // The temporary IniFile is gone before the save begins.
        store::IniFile(app.NotesPath().toStdString())
            .WriteString("1", editSubject ? "Note" : "Subject", "from outside");
        QVERIFY(w->SaveCurrentNote());
        // With the subject edited, "Note 1!" comes from the window and the body stays "from
        // outside"; in the other row the two change places.
        QCOMPARE(NoteField(app.NotesPath(), 1, "Subject"),
                 QString(editSubject ? "Note 1!" : "from outside"));
        QCOMPARE(NoteField(app.NotesPath(), 1, "Note"),
                 QString(editSubject ? "from outside" : "Body 1!"));
    }

    // What a paste or a drop puts in is filtered and cut as one step: Ctrl+Z brings back the
    // text as it was before, typing before it included, and the status bar says what happened
    // until the next edit.
    void aFilteredPasteIsOneUndoStep_data() {
        QTest::addColumn<bool>("subject");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        // The number of the text the status bar must show; 0 stands for no text at all.
        QTest::addColumn<int>("word");
        const QString cyrillic =
            QString::fromUtf8("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 abc");
        QTest::newRow("body, Ctrl+V, left out") << false << "Ctrl+V" << cyrillic << " abc" << 1900;
        // The paste replaces the whole selected body, so the full limit of 1000 is free for it.
        QTest::newRow("body, Shift+Insert, cut")
            << false << "Shift+Insert" << QString(1500, 'c') << QString(1000, 'c') << 1501;
        // A drop goes where it is dropped (at the end here), the selection left as it is.
        QTest::newRow("body, a drop, left out and cut")
            << false << "drop" << QString::fromUtf8("\xE4\xB8\xAD") + QString(1200, 'd')
            << "Body 1 typed" + QString(988, 'd') << 1901;
        // Half of a surrogate pair is no character and is left out whatever the encoding; it has
        // its own text, not the one about the encoding.
        QTest::newRow("body, a lone surrogate")
            << false << "Ctrl+V" << QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b")
            << "ab" << 1500;
        // Joining the lines loses nothing that the user has to be told of, so the status bar stays
        // empty.
        QTest::newRow("subject, two lines joined") << true << "Ctrl+V"
                                                   << "first line\nsecond line"
                                                   << "first line second line" << 0;
        QTest::newRow("subject, the context menu, left out")
            << true << "menu" << cyrillic << " abc" << 1900;
        // "Note 1 typed" takes 12 of the 50 characters and stays, so 38 of the 70 go in. In the
        // body's row the same sum is 1000 - 12 = 988.
        QTest::newRow("subject, a drop, cut")
            << true << "drop" << QString(70, 's') << "Note 1 typed" + QString(38, 's') << 1501;
    }
    void aFilteredPasteIsOneUndoStep() {
        QFETCH(bool, subject);
        QFETCH(QString, how);
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        QFETCH(int, word);
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        w->tmrSave->setInterval(60000);
        QWidget* edit = subject ? static_cast<QWidget*>(w->edtSubject) : w->memoNote;
        // Reads the field under test anew at each call, so one set of checks serves both controls.
        const auto text = [&] {
            return subject ? w->edtSubject->text() : w->memoNote->toPlainText();
        };
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(edit, " typed");
        // Taken after the typing: the undo must stop here and not go back to the text as it was
        // loaded.
        const QString before = text();
        // A paste replaces this selection; a drop does not.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QApplication::clipboard()->setText(pasted);
        if (how == "Ctrl+V") {
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else if (how == "Shift+Insert") {
            QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
        } else if (how == "menu") {
            // Opens the menu as the menu key does. It comes up as a popup that does not hold the
            // test, so the test waits for it to appear.
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                   edit->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(edit, &menu);
            QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QAction* paste = nullptr;
            for (QAction* action : popup->actions()) {
                // Compares only the beginning, since a menu text may have its shortcut after the
                // name.
                paste = action->text().startsWith("&Paste") ? action : paste;
            }
            QVERIFY(paste);
            paste->trigger();
            // An open popup would take the keys that the test sends next.
            popup->close();
        } else {
            QMimeData mime;
            mime.setText(pasted);
            // The body is a scrolling control that takes drags on its viewport; the line edit
            // takes them itself.
            QWidget* target = subject ? edit : w->memoNote->viewport();
            // Close to the right edge and thus beyond the short text, so the drop lands at its
            // end.
            const QPoint at(target->width() - 2, target->height() / 2);
            // Enter, move and drop are sent in the order a real drag brings them.
            QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &move);
            QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
        }
        QCOMPARE(text(), kept);
        QVERIFY(w->tmrSave->isActive());
        const QString panel = w->StatusBarPanel0->text();
        if (word == 0) {
            QCOMPARE(panel, QString());
        } else {
            // Some of these texts name the limit and some do not. QString::arg complains when
            // there is no place to fill, so the limit is put in only where the text has one.
            const QString expected = LoadStr(word).contains("%1")
                                         ? LoadStr(word).arg(subject ? 50 : 1000)
                                         : LoadStr(word);
            QCOMPARE(panel, expected);
            // A word about the encoding says it whole in its tip.
            QCOMPARE(w->StatusBarPanel0->toolTip(),
                     word == 1900 || word == 1901 ? LoadStr(1916) : QString());
            // Readable whole, and through a hover.
            QVERIFY(w->StatusBarPanel0->fontMetrics().horizontalAdvance(panel) <=
                    w->StatusBarPanel0->contentsRect().width());
            // Pointing at a button normally puts its hint in the status bar; the word about the
            // paste has to stay in spite of it.
            QStatusTipEvent hover(w->sbtnNext->statusTip());
            QApplication::sendEvent(w, &hover);
            QCOMPARE(w->StatusBarPanel0->text(), panel);
        }
        // A single Ctrl+Z must take back the filtering, the cut and the replaced selection
        // together. In the first row it brings back "Body 1 typed".
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text(), before);
        // The next edit ends the word.
        QTest::keyClicks(edit, "x");
        // The word is over after one more edit, which also shows that undoing did not leave the
        // control stuck.
        QVERIFY(w->StatusBarPanel0->text().isEmpty());
        QVERIFY(w->SaveCurrentNote());
    }

    // Typed and pasted into a UTF-8 notes file, text in any script is stored as UTF-8, and a
    // new start shows it as it was typed, in the list too.
    void anyScriptIsSavedAndShownAgain_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("typeIntoSubject");
        // Scripts that Windows-1252 cannot hold, the emoji among them as characters of two UTF-16
        // units each.
        const struct {
            const char* name;
            const char* utf8;
        } scripts[] = {
            {"Cyrillic",
             "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80"},
            {"Japanese",
             "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\xA1\xE3\x83\xA2"},
            {"emoji", "\xF0\x9F\x98\x80 caf\xC3\xA9 \xF0\x9F\x8E\x89"},
            {"Arabic", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 "
                       "\xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85"},
        };
        // Two rows for each script, so that each control gets the text once by typing and once by
        // pasting.
        for (const auto& script : scripts) {
            const QString text = QString::fromUtf8(script.utf8);
            QTest::addRow("%s typed into the subject, pasted into the body", script.name)
                << text << true;
            QTest::addRow("%s pasted into the subject, typed into the body", script.name)
                << text << false;
        }
    }
    void anyScriptIsSavedAndShownAgain() {
        QFETCH(QString, text);
        QFETCH(bool, typeIntoSubject);
        StartedMain app;
        // The extra step writes the encoding into the profile before the start, so the window
        // takes the file for UTF-8 from the beginning.
        app.WriteProfile("Anne", [](store::Registry& reg) {
            store::WriteNotesEncoding(reg, store::NotesEncoding::Utf8);
        });
        app.WriteNotes(2);
        TfrMain* w = app.Start();
        w->tmrSave->setInterval(60000);
        const QString body = text + "\n" + text;
        // Selects everything first, so the new text replaces the old one whichever way it comes
        // in.
        const auto put = [&](QWidget* edit, const QString& what, bool typed) {
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            if (typed) {
                TypeCharacters(edit, what);
            } else {
                QApplication::clipboard()->setText(what);
                QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            }
        };
        put(w->edtSubject, text, typeIntoSubject);
        // The body gets the way that the subject did not.
        put(w->memoNote, body, !typeIntoSubject);
        QCOMPARE(w->edtSubject->text(), text);
        QCOMPARE(w->memoNote->toPlainText(), body);
        QVERIFY(w->StatusBarPanel0->text().isEmpty()); // nothing was left out
        // The text twice and a break counting two. It is counted in code points because size()
        // would count each emoji as two.
        QCOMPARE(w->StatusBarPanel2->text(),
                 "Chars: " + QString::number(2 * platform::CodePoints(text) + 2));
        QVERIFY(w->SaveCurrentNote());
        const QByteArray utf8 = text.toUtf8();
        QCOMPARE(NoteBytes(app.NotesPath(), 1, "Subject"), utf8);
        // A line break is the same pair of marks as in a Windows-1252 file, but each mark is now
        // two bytes long.
        QCOMPARE(NoteBytes(app.NotesPath(), 1, "Note"), utf8 + "\xC2\xB6\xC2\xB6" + utf8);
        QCOMPARE(w->strgrNotesList->item(0, 0)->text(), text);

        app.Stop();
        // The window is taken anew from Start, and all that is compared below has come from the
        // disk.
        w = app.Start();
        // The encoding comes from the profile, which was not written again by the test.
        QCOMPARE(w->Session().Encoding(), store::NotesEncoding::Utf8);
        QCOMPARE(w->edtSubject->text(), text);
        QCOMPARE(w->memoNote->toPlainText(), body);
        QCOMPARE(w->strgrNotesList->item(0, 0)->text(), text);
        // Text shown at the start is no edit, so no save is waiting.
        QVERIFY(!w->tmrSave->isActive());
    }

    // What an input method composes goes in when it is committed, as typing does: whole into a
    // UTF-8 file, left out of a Windows-1252 one with the word that says where to convert.
    void anInputMethodsTextGoesInAsTheFileHoldsIt_data() {
        QTest::addColumn<bool>("utf8");
        QTest::newRow("UTF-8") << true;
        QTest::newRow("Windows-1252") << false;
    }
    void anInputMethodsTextGoesInAsTheFileHoldsIt() {
        QFETCH(bool, utf8);
        StartedMain app;
        app.WriteProfile("Anne", [utf8](store::Registry& reg) {
            if (utf8) {
                store::WriteNotesEncoding(reg, store::NotesEncoding::Utf8);
            }
        });
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        w->tmrSave->setInterval(60000);
        const QString kana = QString::fromUtf8("\xE3\x81\xAB\xE3\x81\xBB\xE3\x82\x93");
        const QString kanji = QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC");
        for (QWidget* edit :
             {static_cast<QWidget*>(w->edtSubject), static_cast<QWidget*>(w->memoNote)}) {
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
            // Text still being composed is shown but does not belong to the field yet; none of the
            // expected values below contains it.
            QInputMethodEvent composing(kana, {});
            QApplication::sendEvent(edit, &composing);
            // The commit ends the composing and brings the final text, which differs from the
            // composed one as it often does in real input.
            QInputMethodEvent committed;
            committed.setCommitString(kanji);
            QApplication::sendEvent(edit, &committed);
        }
        QCOMPARE(w->edtSubject->text(), utf8 ? "Note 1" + kanji : QString("Note 1"));
        QCOMPARE(w->memoNote->toPlainText(), utf8 ? "Body 1" + kanji : QString("Body 1"));
        // The same text as for a paste whose characters were left out, so both ways in give the
        // user the same advice.
        QCOMPARE(w->StatusBarPanel0->text(), utf8 ? QString() : LoadStr(1900));
        QVERIFY(w->SaveCurrentNote());
        QCOMPARE(NoteField(app.NotesPath(), 1, "Note"),
                 utf8 ? "Body 1" + kanji : QString("Body 1"));
    }

    // Right-to-left text is edited as Qt edits it: in its own order, whatever way it is shown.
    void rightToLeftTextIsEditedInItsOwnOrder() {
        StartedMain app;
        app.WriteProfile("Anne", [](store::Registry& reg) {
            store::WriteNotesEncoding(reg, store::NotesEncoding::Utf8);
        });
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        w->tmrSave->setInterval(60000);
        const QString hebrew = QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");
        const QString arabic = QString::fromUtf8("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7");
        w->memoNote->setFocus();
        w->memoNote->selectAll();
        // The body was selected whole, so the first character typed replaces it.
        TypeCharacters(w->memoNote, hebrew);
        // Home goes to the start of the line in the order of the text, even though that is its
        // right-hand end on the screen.
        QTest::keyClick(w->memoNote, Qt::Key_Home);
        TypeCharacters(w->memoNote, arabic + " ");
        // Takes out the space typed last, which stands between the two words, and not a letter at
        // the visual edge.
        QTest::keyClick(w->memoNote, Qt::Key_Backspace);
        QCOMPARE(w->memoNote->toPlainText(), arabic + hebrew);
        // Nobody sets the direction; the block takes it from the text it holds.
        QCOMPARE(w->memoNote->document()->firstBlock().textDirection(), Qt::RightToLeft);
        w->edtSubject->setFocus();
        w->edtSubject->selectAll();
        // Digits run left to right inside right-to-left text; the stored order must still be the
        // order of typing.
        TypeCharacters(w->edtSubject, arabic + " 12");
        QVERIFY(w->edtSubject->text().isRightToLeft());
        QVERIFY(w->SaveCurrentNote());
        QCOMPARE(NoteField(app.NotesPath(), 1, "Note"), arabic + hebrew);
        QCOMPARE(NoteField(app.NotesPath(), 1, "Subject"), arabic + " 12");
    }

    // The limits count characters: an emoji is one, not two UTF-16 halves or four bytes, and a
    // combining mark is one of its own.
    void limitsCountCharacters() {
        StartedMain app;
        app.WriteProfile("Anne", [](store::Registry& reg) {
            store::WriteNotesEncoding(reg, store::NotesEncoding::Utf8);
        });
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        w->tmrSave->setInterval(60000);
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        w->edtSubject->setFocus();
        w->edtSubject->selectAll();
        // Fifty go in and take up 100 UTF-16 units; the fifty-first is refused.
        TypeCharacters(w->edtSubject, emoji.repeated(51));
        QCOMPARE(w->edtSubject->text(), emoji.repeated(50));
        QCOMPARE(w->StatusBarPanel0->text(), LoadStr(1501).arg(50));
        // A letter and its combining mark are two characters, so 25 pairs fill the limit of 50 and
        // the "x" no longer fits.
        const QString combined = QStringLiteral("e") + QChar(0x0301);
        w->edtSubject->selectAll();
        TypeCharacters(w->edtSubject, combined.repeated(25) + "x");
        QCOMPARE(w->edtSubject->text(), combined.repeated(25));
        // A selection gives its characters back: one emoji for one emoji.
        w->edtSubject->setSelection(0, 2);
        // The selection holds one pair, so two characters are freed and one is used: 1 + 24 * 2
        // leaves 49.
        TypeCharacters(w->edtSubject, emoji);
        QCOMPARE(w->edtSubject->text(), emoji + combined.repeated(24));

        w->memoNote->setFocus();
        w->memoNote->selectAll();
        // One more than fits. The cut falls between two emoji and never inside a surrogate pair.
        QApplication::clipboard()->setText(emoji.repeated(1001));
        QTest::keyClick(w->memoNote, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w->memoNote->toPlainText(), emoji.repeated(1000));
        QCOMPARE(w->StatusBarPanel2->text(), QString("Chars: 1000"));
        TypeCharacters(w->memoNote, "x");
        QCOMPARE(w->memoNote->toPlainText(), emoji.repeated(1000));
        QVERIFY(w->SaveCurrentNote());
        // Each emoji takes four bytes, so the stored body is 4000 bytes long, though it counts as
        // 1000 characters.
        QCOMPARE(NoteBytes(app.NotesPath(), 1, "Note"), emoji.repeated(1000).toUtf8());

        // A subject of fifty emoji is shown whole and keeps its limit at the next show.
        QTest::keyClick(w, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(w->edtSubject->text(), emoji + combined.repeated(24));
        // The limit belongs to the control and is unchanged after the text was put in by the
        // program and not by the user.
        QCOMPARE(w->edtSubject->CharacterLimit(), 50);
    }

    // A body far beyond the limit of 1000 characters, written by another program, is shown in part
    // and cannot be edited, so that the window stays quick; the file keeps every byte of it.
    void aHugeNoteIsShownInPartAndKeptWhole() {
        StartedMain app;
        app.WriteProfile();
        // The body and the subject are both far beyond what is shown, so both controls have to
        // become read-only.
        const QByteArray body(200000, 'x');
        const QByteArray file =
            "[Notes]\r\nNotes=1;2;\r\n[1]\r\nSubject=" + QByteArray(30000, 's') +
            "\r\nDate=d\r\nNote=" + body + "\r\n[2]\r\nSubject=Two\r\nNote=Body 2\r\n";
        app.WriteNotesBytes(file);
        TfrMain* w = app.Start();
        // If the cut text were ever taken for an edit, this short delay would write it to the file
        // during the test.
        w->tmrSave->setInterval(10);
        QCOMPARE(w->memoNote->toPlainText().size(), 10000);
        QVERIFY(w->memoNote->isReadOnly());
        QCOMPARE(w->edtSubject->text().size(), 10000);
        QVERIFY(w->edtSubject->isReadOnly());
        // The list has its own, smaller bound, so a row never carries the whole subject.
        QVERIFY(w->strgrNotesList->item(0, 0)->text().size() <= 500);
        QCOMPARE(w->StatusBarPanel0->text(), LoadStr(1503));
        // The count is of the body in the file, not of the 10000 characters on display.
        QCOMPARE(w->StatusBarPanel2->text(), QString("Chars: 200000"));
        w->memoNote->setFocus();
        QTest::keyClicks(w->memoNote, "typed");
        // Keys on a read-only edit change nothing, so no save may be waiting.
        QVERIFY(!w->tmrSave->isActive());
        QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(w->Session().CurrentNote(), 2);
        // Being read-only goes with the note, not with the window: the next one can be edited
        // again.
        QVERIFY(!w->memoNote->isReadOnly());
        QVERIFY(w->StatusBarPanel0->text().isEmpty());
        // Shows the large note a second time and exits from it. Writing back the part on display
        // would lose 190000 bytes of the body, which the last comparison would find.
        QTest::keyClick(w, Qt::Key_1, Qt::ControlModifier);
        QTest::qWait(50);
        QTest::keyClick(w, Qt::Key_F4, Qt::ControlModifier);
        app.Stop();
        QCOMPARE(app.NotesBytes(), file);
    }

    void aVanishedNotesFileIsMadeAnew() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(3);
        TfrMain* w = app.Start();
        // Moves to note 2, so that the edited note is neither the first nor the last of those to
        // be restored.
        QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier);
        QVERIFY(QFile::remove(app.NotesPath()));
        w->memoNote->setFocus();
        w->memoNote->moveCursor(QTextCursor::End);
        QTest::keyClicks(w->memoNote, " kept");
        // The user is told once the note is written: a kill while the box is open loses nothing.
        QString shown, writtenWhenTold;
        // Reads the file while the box is still open, which is the only moment that shows whether
        // the note was written before the user was told.
        AnswerNextModal([&](QWidget* modal) {
            shown = qobject_cast<QMessageBox*>(modal) ? qobject_cast<QMessageBox*>(modal)->text()
                                                      : QString();
            writtenWhenTold = NoteField(app.NotesPath(), 2, "Note");
            modal->close();
        });
        // The missing file does not make the save fail: it is made anew and the call returns true.
        QVERIFY(w->SaveCurrentNote());
        // The box may come up after the save has returned, so the test waits for its text.
        QTRY_VERIFY(shown.contains("was missing"));
        QVERIFY(shown.contains(app.NotesPath()));
        QCOMPARE(writtenWhenTold, QString("Body 2 kept"));
        // Every listed note is there again with its subject, date and text, from what the
        // program held; the note being edited has its edit.
        QCOMPARE(NoteField(app.NotesPath(), 0, "x"), QString("<missing>"));
        QCOMPARE(
            QString::fromStdString(
                store::IniFile(app.NotesPath().toStdString()).ReadString("Notes", "Notes", "")),
            QString("1;2;3;"));
        // Notes 1 and 3 were not being edited, yet their subjects and dates must be there again,
        // not only their numbers in the list.
        for (int id = 1; id <= 3; ++id) {
            QCOMPARE(NoteField(app.NotesPath(), id, "Subject"), QString("Note %1").arg(id));
            QCOMPARE(NoteField(app.NotesPath(), id, "Date"), QString("01/02/25 10:00:00"));
        }
        QCOMPARE(NoteField(app.NotesPath(), 2, "Note"), QString("Body 2 kept"));
        QCOMPARE(NoteField(app.NotesPath(), 1, "Note"), QString("Body 1"));
        QCOMPARE(NoteField(app.NotesPath(), 3, "Note"), QString("Body 3"));
        app.Stop();
        // The next start finds the notes listed.
        w = app.Start();
        QCOMPARE(w->strgrNotesList->rowCount(), 3);
    }

    void aFailedSaveLosesNothing() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(2);
        TfrMain* w = app.Start();
        w->tmrSave->setInterval(60000);
        w->memoNote->setFocus();
        w->memoNote->moveCursor(QTextCursor::End);
        QTest::keyClicks(w->memoNote, "kept");

        // The notes file's folder cannot take the new file: a directory stands in its place.
        const QString path = app.NotesPath();
        // The file is moved aside and not deleted, so the second half of the test can put it back
        // and save for real.
        QVERIFY(QFile::rename(path, path + ".away"));
        QVERIFY(QDir().mkdir(path));
        QString shown;
        // Set up before the key, because the message appears while the move is being handled.
        AnswerMessage(&shown);
        QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier);
        QTRY_VERIFY(shown.contains(path));
        // A move needs a save that worked. The note stays current with its text, and the countdown
        // keeps running so that the save is tried again.
        QCOMPARE(w->Session().CurrentNote(), 1); // the move did not happen
        QVERIFY(w->memoNote->toPlainText().endsWith("kept"));
        QVERIFY(w->tmrSave->isActive());

        QVERIFY(QDir().rmdir(path));
        QVERIFY(QFile::rename(path + ".away", path));
        // The message box took the activation, and the shortcut is matched only once the window
        // has it back.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(w->Session().CurrentNote(), 2);
        // The edit was only held in the window all along, and the same key now writes it and moves
        // on.
        QCOMPARE(NoteField(path, 1, "Note"), QString("Body 1kept"));
    }

    // A file its owner made read-only while Quillet runs is not written, even by root, whom
    // the mode does not stop: the save fails as any failed save does.
    void aReadOnlyNotesFileIsNotWritten() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(2);
        TfrMain* w = app.Start();
        w->tmrSave->setInterval(60000);
        const QString path = app.NotesPath();
        // Done after the start, so the window has opened the file as a writable one.
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        // The whole file is compared later, so a partly written note would show as well.
        const QByteArray before = FileBytes(path);
        w->memoNote->setFocus();
        w->memoNote->moveCursor(QTextCursor::End);
        QTest::keyClicks(w->memoNote, "kept");
        QString shown;
        AnswerMessage(&shown);
        QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier);
        QTRY_VERIFY(shown.contains(path));
        // The message gives the reason besides the path, which tells this failure from others.
        QVERIFY2(shown.contains("read-only"), qPrintable(shown));
        QCOMPARE(FileBytes(path), before);
        QCOMPARE(w->Session().CurrentNote(), 1);
        QVERIFY(w->memoNote->toPlainText().endsWith("kept"));
        QVERIFY(w->tmrSave->isActive());
        // The status bar keeps saying so after the box is closed, while the edit exists only in
        // the window.
        QCOMPARE(w->StatusBarPanel0->text(), QString("This note is not saved yet"));

        // With the owner's right to write back, the same move succeeds without the text being
        // typed again.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(w->Session().CurrentNote(), 2);
        QCOMPARE(NoteField(path, 1, "Note"), QString("Body 1kept"));
    }

    void aReadOnlyHiveIsNotWrittenAndExitStillWorks() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(2);
        TfrMain* w = app.Start();
        // The path is asked of the platform code and not put together here, so it is the file the
        // program really uses.
        const QString hive = QString::fromStdString(platform::xdg::HiveFiles().hiveFile.string());
        // Made read-only only after the start, so it is the exit that meets the closed file.
        QVERIFY(QFile::setPermissions(hive, QFile::ReadOwner));
        const QByteArray before = FileBytes(hive);
        QString shown;
        AnswerMessage(&shown);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_F4, Qt::ControlModifier);
        QTRY_VERIFY(shown.contains(hive));
        QVERIFY2(shown.contains("read-only"), qPrintable(shown));
        QCOMPARE(FileBytes(hive), before);
        // The message does not stop the exit: settings that cannot be stored are no reason to keep
        // the user in the program.
        QTRY_VERIFY(platform::QuilletApplication::Terminated());
        // The mode is given back so that the fixture finds the hive as it made it.
        QVERIFY(QFile::setPermissions(hive, QFile::ReadOwner | QFile::WriteOwner));
    }

    // Bodies that another program may have written, each shown, left, shown again and exited
    // from: the notes file keeps every byte, since showing a note is no edit.

    void aFailingSaveTellsOnceAndLetsTheUserGo() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(2);
        TfrMain* w = app.Start();
        // With a delay of 1 ms a failing save has time for many attempts in the waits below, and
        // each of them could bring up a box.
        w->tmrSave->setInterval(1);
        // Neither the file nor its folder can be made again.
        const QString path = app.NotesPath();
        QVERIFY(QFile::remove(path));
        // A directory under the file's name, so the file can neither be read nor made anew.
        QVERIFY(QDir().mkdir(path));
        int boxes = 0;
        QTimer closer;
        closer.setInterval(5);
        // Counts each box and closes it at once. The timer keeps firing inside the box's own event
        // loop, so a box cannot hold up the test.
        connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++boxes;
                box->accept();
            }
        });
        closer.start();
        w->memoNote->setFocus();
        QTest::keyClicks(w->memoNote, "abc");
        QTest::qWait(400);
        // However often the countdown fails, the user is told once; the status bar carries the
        // news from there on.
        QCOMPARE(boxes, 1);
        QVERIFY(w->tmrSave->isActive());
        QCOMPARE(w->StatusBarPanel0->text(), QString("This note is not saved yet"));
        // More typing tells nothing new; a move the user asks for is answered.
        QTest::keyClicks(w->memoNote, "d");
        QTest::qWait(100);
        QCOMPARE(boxes, 1);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier);
        // A move is something the user asked for, so its failure is told again and makes the
        // second box; the note stays where it is.
        QTRY_COMPARE(boxes, 2);
        QCOMPARE(w->Session().CurrentNote(), 1);
        // Exit gets through, once told that the changes are lost.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_F4, Qt::ControlModifier);
        QTRY_VERIFY(platform::QuilletApplication::Terminated());
        // The third box is the one at the exit, and after it the program ends although the note
        // could not be saved.
        QCOMPARE(boxes, 3);
        // Stopped after the last count, so that it answers nothing the fixture may bring up while
        // it closes.
        closer.stop();
        // rmdir removes only an empty directory, so this also shows that no attempt left anything
        // inside it.
        QVERIFY(QDir().rmdir(path));
    }
};

QUILLET_TEST_MAIN(EditingTest)
#include "EditingTest.moc"
