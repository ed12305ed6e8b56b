// Find across all notes in the main window: the find bar and its commands, the rows shown and
// the moves among them, the highlights (no undo step, no pending save), F3 and Shift+F3 across
// the notes, nothing found, and editing, adding and removing while a search is active.

#include "StartedMain.h"

#include "platform/Desktop.h"
#include "platform/StringTable.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

namespace {

// "garage" is in notes 2 (its subject, and twice in its body), 4 (its body) and 5 (its subject,
// after an accented word).
const QByteArray kNotes = "[Notes]\r\nNotes=1;2;3;4;5;\r\n"
                          "[1]\r\nSubject=Shopping\r\nDate=d1\r\nNote=bread, milk and eggs\r\n"
                          "[2]\r\nSubject=Garage\r\nDate=d2\r\nNote=Call the garage on Monday."
                          "\xB6\xB6"
                          "Ask about the garage door\r\n"
                          "[3]\r\nSubject=Recipes\r\nDate=d3\r\nNote=flour and sugar\r\n"
                          "[4]\r\nSubject=Car\r\nDate=d4\r\nNote=The garage said Friday\r\n"
                          "[5]\r\nSubject=Caf\xE9 Garage\r\nDate=d5\r\nNote=coffee\r\n";

using Range = store::MatchRange;

TfrMain* StartActive(StartedMain& app, const QByteArray& notes = kNotes) {
    app.WriteProfile();
    app.WriteNotesBytes(notes);
    TfrMain* w = app.Start();
    w->tmrSave->setInterval(60000);
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w)) {
        qWarning("the main window did not become active");
    }
    return w;
}

// Presses `key` where the keyboard focus is, as a person's key press arrives.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, key, modifiers);
}

// Opens the bar with Ctrl+F, types `words` and waits for the search.
void Find(TfrMain* w, const QString& words) {
    Press(Qt::Key_F, Qt::ControlModifier);
    QVERIFY(w->edtFind->hasFocus());
    QTest::keyClicks(w->edtFind, words);
    QVERIFY(QTest::qWaitFor([w] { return !w->tmrFind->isActive(); }, 2000));
}

// The subjects of the rows shown.
QStringList ShownRows(const TfrMain* w) {
    QStringList rows;
    for (int row = 0; row < w->strgrNotesList->rowCount(); ++row) {
        if (!w->strgrNotesList->isRowHidden(row)) {
            rows << w->strgrNotesList->item(row, 0)->text();
        }
    }
    return rows;
}

// The body's highlights, as [begin, end) and whether each is the current match.
QList<TSubjectEdit::Highlight> BodyHighlights(const TfrMain* w) {
    QList<TSubjectEdit::Highlight> found;
    for (const QTextEdit::ExtraSelection& s : w->memoNote->extraSelections()) {
        const bool current = s.format.background() == mainwindow::FoundFormat(true).background();
        found.append({s.cursor.selectionStart(), s.cursor.selectionEnd(), current});
    }
    return found;
}

// The columns of `image` holding a pixel of `colour`, and those with text drawn dark.
QList<int> ColumnsOf(const QImage& image, const std::function<bool(QRgb)>& wanted) {
    QList<int> columns;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (wanted(image.pixel(x, y))) {
                columns << x;
                break;
            }
        }
    }
    return columns;
}

// Runs of neighbouring columns, [first, last] each, joined over `gap` empty columns: the
// letters of a word stand at most 3 apart here, words 5 and more.
QList<QPair<int, int>> Runs(const QList<int>& columns, int gap = 0) {
    QList<QPair<int, int>> runs;
    for (int x : columns) {
        if (!runs.isEmpty() && x <= runs.last().second + gap + 1) {
            runs.last().second = x;
        } else {
            runs.append({x, x});
        }
    }
    return runs;
}

} // namespace

class FindTest : public QObject {
    Q_OBJECT

private slots:
    void init() { platform::OverrideTrayAvailable(0); }

    void everyCommandOpensTheBarAndAHiddenListComesWithIt_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("listHidden");
        for (const char* command : {"Ctrl+F in the body", "Ctrl+F in the subject",
                                    "Ctrl+F in the list", "main menu", "list menu"}) {
            QTest::newRow(command) << QString(command) << false;
            QTest::newRow(QByteArray(command) + ", list hidden") << QString(command) << true;
        }
    }
    void everyCommandOpensTheBarAndAHiddenListComesWithIt() {
        QFETCH(QString, command);
        QFETCH(bool, listHidden);
        if (listHidden && command == "Ctrl+F in the list") {
            QSKIP("a hidden list takes no keys");
        }
        StartedMain app;
        TfrMain* w = StartActive(app);
        QVERIFY(w->edtFind->isHidden());
        if (listHidden) {
            QTest::keyClick(w, Qt::Key_L, Qt::ControlModifier);
        }
        QCOMPARE(w->Splitter->sizes()[0] == 0, listHidden);

        if (command.startsWith("Ctrl+F")) {
            QWidget* from = command.endsWith("body")      ? static_cast<QWidget*>(w->memoNote)
                            : command.endsWith("subject") ? static_cast<QWidget*>(w->edtSubject)
                                                          : w->strgrNotesList;
            from->setFocus();
            Press(Qt::Key_F, Qt::ControlModifier);
        } else if (command == "main menu") {
            QCOMPARE(w->mnuMenu->actions().first(), w->mnuFind);
            QCOMPARE(w->mnuFind->text(), QString("&Find..."));
            QCOMPARE(w->mnuFind->shortcut(), QKeySequence(Qt::ControlModifier | Qt::Key_F));
            w->mnuFind->trigger();
        } else {
            QCOMPARE(w->pmnuList->actions().last(), w->mnuitemFind);
            w->mnuitemFind->trigger();
        }
        QVERIFY(!w->edtFind->isHidden());
        QVERIFY(w->edtFind->hasFocus());
        QVERIFY(w->Splitter->sizes()[0] > 0);
        QVERIFY(w->mnuShowList->isChecked());
        QCOMPARE(w->edtFind->accessibleName(), LoadStr(1606));
        QVERIFY(!w->edtFind->accessibleDescription().isEmpty());
        // Its clear button, made at the first opening, is named for screen readers.
        QVERIFY(w->edtFind->isClearButtonEnabled());
        const QList<QAction*> clear = w->edtFind->findChildren<QAction*>();
        QCOMPARE(clear.size(), 1);
        QCOMPARE(clear.front()->text(), LoadStr(1608));

        // Ctrl+F from anywhere comes back to the field with its text selected.
        QTest::keyClicks(w->edtFind, "garage");
        w->memoNote->setFocus();
        Press(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(w->edtFind->hasFocus());
        QCOMPARE(w->edtFind->selectedText(), QString("garage"));

        // Escape closes it, and a list the bar brought out goes back.
        Press(Qt::Key_Escape);
        QVERIFY(w->edtFind->isHidden());
        QCOMPARE(w->edtFind->text(), QString());
        QCOMPARE(w->Splitter->sizes()[0] == 0, listHidden);
        QCOMPARE(w->mnuShowList->isChecked(), !listHidden);
        QCOMPARE(QApplication::focusWidget(),
                 listHidden ? static_cast<QWidget*>(w->memoNote) : w->strgrNotesList);
        QVERIFY(!w->tmrSave->isActive());
    }

    void aListTheBarBroughtOutIsStoredHidden() {
        StartedMain app;
        app.WriteProfile("Anne", [](store::Registry& reg) {
            reg.WriteBool(store::hivelayout::kShowList, false);
            reg.WriteBool(store::hivelayout::kWordWrap, true);
            reg.WriteBool(store::hivelayout::kShowStatusBar, true);
            reg.WriteBool(store::hivelayout::kShowNavBar, true);
            reg.WriteBool(store::hivelayout::kShowSubject, true);
        });
        app.WriteNotesBytes(kNotes);
        TfrMain* w = app.Start();
        QCOMPARE(w->Splitter->sizes()[0], 0);
        w->OpenFindBar();
        QVERIFY(w->Splitter->sizes()[0] > 0);
        app.Stop();
        store::Registry reg = StartedMain::Reg();
        reg.OpenKey(store::hivelayout::ProfileKey("Anne"), false);
        QCOMPARE(reg.ReadBool(store::hivelayout::kShowList), false);
    }

    void typingSearchesAfterAPauseAndEnterAtOnce() {
        StartedMain app;
        TfrMain* w = StartActive(app);
        Press(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(w->edtFind, "GARAGE");
        // Nothing yet: the search waits for the typing to pause.
        QVERIFY(!w->ActiveSearch());
        QCOMPARE(ShownRows(w).size(), 5);
        QTRY_VERIFY(w->ActiveSearch());
        QCOMPARE(ShownRows(w), QStringList({"Garage", "Car", QString::fromUtf8("Café Garage")}));
        QCOMPARE(w->ListStatusBar->text(), QString("3 of 5 notes"));
        QCOMPARE(w->Session().CurrentNote(), 2);
        QCOMPARE(w->strgrNotesList->currentRow(), 1);
        QCOMPARE(w->edtSubject->text(), QString("Garage"));

        // Enter searches at once and puts the caret in the body at the first match there.
        QTest::keyClicks(w->edtFind, " friday");
        QVERIFY(w->tmrFind->isActive());
        Press(Qt::Key_Return);
        QVERIFY(!w->tmrFind->isActive());
        QCOMPARE(ShownRows(w), QStringList({"Car"}));
        QCOMPARE(w->ListStatusBar->text(), QString("1 of 5 notes"));
        QCOMPARE(w->Session().CurrentNote(), 4);
        QVERIFY(w->memoNote->hasFocus());
        QCOMPARE(w->memoNote->textCursor().position(), 4);
        QVERIFY(!w->memoNote->textCursor().hasSelection());

        // Accents only where typed; a phrase across a line break; words in any order.
        const struct {
            const char* typed;
            QStringList rows;
        } cases[] = {
            {"cafe", {QString::fromUtf8("Café Garage")}},
            {"\"monday. ask\"", {"Garage"}},
            {"and eggs", {"Shopping"}},
            {"eggs and", {"Shopping"}},
            {"\"eggs and\"", {}},
        };
        for (const auto& c : cases) {
            Press(Qt::Key_F, Qt::ControlModifier);
            QTest::keyClicks(w->edtFind, c.typed);
            Press(Qt::Key_Return);
            QCOMPARE(ShownRows(w), c.rows);
        }
    }

    void theMovesGoAmongTheRowsShown() {
        StartedMain app;
        TfrMain* w = StartActive(app);
        Find(w, "garage");
        const struct {
            std::function<void()> move;
            const char* name;
            int note;
        } moves[] = {
            {[w] { QTest::mouseClick(w->sbtnNext, Qt::LeftButton); }, "next button", 4},
            {[] { Press(Qt::Key_3, Qt::ControlModifier); }, "Ctrl+3 in the find field", 5},
            {[w] { QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier); }, "Ctrl+3 wraps", 2},
            {[w] { QTest::mouseClick(w->sbtnPrevious, Qt::LeftButton); }, "previous wraps", 5},
            {[w] { QTest::keyClick(w, Qt::Key_1, Qt::ControlModifier); }, "Ctrl+1", 2},
            {[w] { QTest::mouseClick(w->sbtnLast, Qt::LeftButton); }, "last button", 5},
            {[w] { QTest::keyClick(w, Qt::Key_2, Qt::ControlModifier); }, "Ctrl+2", 4},
            {[] { Press(Qt::Key_Down); }, "Down from the field into the list", 4},
            {[] { Press(Qt::Key_Up); }, "Up skips the hidden row", 2},
            {[] { Press(Qt::Key_End); }, "End", 5},
            {[] { Press(Qt::Key_Home); }, "Home", 2},
            {[] { Press(Qt::Key_Down); }, "Down skips the hidden row", 4},
            {[w] { QTest::keyClick(w, Qt::Key_4, Qt::ControlModifier); }, "Ctrl+4", 5},
        };
        w->edtFind->setFocus();
        for (const auto& m : moves) {
            m.move();
            QVERIFY2(w->Session().CurrentNote() == m.note, m.name);
            QVERIFY2(w->strgrNotesList->currentRow() == m.note - 1, m.name);
        }
        QVERIFY(w->strgrNotesList->hasFocus());
        // Every move saves the note left first, as it does without a search.
        w->memoNote->setFocus();
        QTest::keyClicks(w->memoNote, "Z");
        QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(w->Session().CurrentNote(), 2);
        QCOMPARE(NoteField(app.NotesPath(), 5, "Note"), QString("Zcoffee"));

        // Escape ends the search and keeps the note that was current; the rows all come back.
        w->edtFind->setFocus();
        Press(Qt::Key_Escape);
        QVERIFY(!w->ActiveSearch());
        QCOMPARE(ShownRows(w).size(), 5);
        QCOMPARE(w->ListStatusBar->text(), QString("5 notes"));
        QCOMPARE(w->Session().CurrentNote(), 2);
        QCOMPARE(w->strgrNotesList->currentRow(), 1);
        QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(w->Session().CurrentNote(), 3);
    }

    void anEmptiedFieldEndsTheSearchAndKeepsTheBar() {
        StartedMain app;
        TfrMain* w = StartActive(app);
        Find(w, "garage");
        QTest::keyClick(w, Qt::Key_4, Qt::ControlModifier);
        w->edtFind->setFocus();
        w->edtFind->selectAll();
        Press(Qt::Key_Backspace);
        QTRY_VERIFY(!w->ActiveSearch());
        QCOMPARE(ShownRows(w).size(), 5);
        QCOMPARE(w->Session().CurrentNote(), 5);
        QVERIFY(!w->edtFind->isHidden());
        QVERIFY(w->memoNote->extraSelections().isEmpty());
        QVERIFY(w->edtSubject->Highlights().isEmpty());
        // Blanks and empty quotes are no words either.
        QTest::keyClicks(w->edtFind, "  \"\" ");
        Press(Qt::Key_Return);
        QVERIFY(!w->ActiveSearch());
    }

    void highlightsAddNoUndoStepAndNoPendingSave() {
        StartedMain app;
        TfrMain* w = StartActive(app);
        // An edit of the note shown, with its own undo step, still pending.
        w->ShowNote(2);
        w->memoNote->setFocus();
        w->memoNote->moveCursor(QTextCursor::End);
        QTest::keyClicks(w->memoNote, "!");
        QVERIFY(w->tmrSave->isActive());
        const int undoSteps = w->memoNote->document()->availableUndoSteps();
        const bool subjectUndo = w->edtSubject->isUndoAvailable();
        const QByteArray before = app.NotesBytes();

        Find(w, "garage");
        QCOMPARE(w->Session().CurrentNote(), 2); // the first found: not reloaded, not saved
        QCOMPARE(BodyHighlights(w),
                 (QList<TSubjectEdit::Highlight>{{9, 15, false}, {41, 47, false}}));
        QCOMPARE(w->edtSubject->Highlights(), (QList<TSubjectEdit::Highlight>{{0, 6, true}}));
        QCOMPARE(w->memoNote->document()->availableUndoSteps(), undoSteps);
        QCOMPARE(w->edtSubject->isUndoAvailable(), subjectUndo);
        QCOMPARE(w->memoNote->toPlainText(),
                 QString("Call the garage on Monday.\nAsk about the garage door!"));
        QCOMPARE(app.NotesBytes(), before);

        // A note shown by a move has its matches highlighted and saves nothing by itself.
        QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(w->Session().CurrentNote(), 4);
        QCOMPARE(BodyHighlights(w), (QList<TSubjectEdit::Highlight>{{4, 10, true}}));
        QVERIFY(w->edtSubject->Highlights().isEmpty());
        const QByteArray saved = app.NotesBytes();
        QVERIFY(saved.contains("door!"));
        w->tmrSave->setInterval(50);
        QTest::qWait(200);
        QVERIFY(!w->tmrSave->isActive());
        QVERIFY(!w->Session().Pending());
        QCOMPARE(app.NotesBytes(), saved);
        QVERIFY(!w->memoNote->document()->isUndoAvailable());
        QVERIFY(!w->edtSubject->isUndoAvailable());
    }

    // The subject's highlight is drawn over the very letters of the match, scrolled or not.
    void theSubjectsHighlightLiesOverItsMatch_data() {
        QTest::addColumn<QByteArray>("subject");
        QTest::newRow("short") << QByteArray("Caf\xE9 Garage");
        QTest::newRow("scrolled to its end")
            << QByteArray("word word word word word word word word word word word word Garage");
    }
    void theSubjectsHighlightLiesOverItsMatch() {
        QFETCH(QByteArray, subject);
        StartedMain app;
        TfrMain* w =
            StartActive(app, "[Notes]\r\nNotes=1;\r\n[1]\r\nSubject=" + subject + "\r\nNote=x\r\n");
        Find(w, "garage");
        QCOMPARE(w->edtSubject->Highlights().size(), 1);
        QTest::qWait(50);
        const QImage lit = w->edtSubject->grab().toImage();
        const QList<TSubjectEdit::Highlight> highlights = w->edtSubject->Highlights();
        w->edtSubject->SetHighlights({});
        const QImage plain = w->edtSubject->grab().toImage();
        w->edtSubject->SetHighlights(highlights);

        const QColor colour = mainwindow::FoundFormat(true).background().color();
        const QList<QPair<int, int>> lights =
            Runs(ColumnsOf(lit, [&](QRgb p) { return QColor(p) == colour; }));
        const QList<QPair<int, int>> words =
            Runs(ColumnsOf(plain, [](QRgb p) { return qGray(p) < 100; }), 3);
        QCOMPARE(lights.size(), 1);
        QVERIFY(words.size() >= 2);
        // The last word drawn is "Garage": the highlight covers it and none of the word before.
        const auto garage = words.last();
        const auto before = words[words.size() - 2];
        QVERIFY2(lights[0].first <= garage.first && lights[0].second >= garage.second,
                 qPrintable(QString("lit %1-%2, word %3-%4")
                                .arg(lights[0].first)
                                .arg(lights[0].second)
                                .arg(garage.first)
                                .arg(garage.second)));
        QVERIFY(lights[0].first > before.second);
    }

    void f3AndShiftF3GoFromMatchToMatchAcrossTheNotes() {
        StartedMain app;
        TfrMain* w = StartActive(app);
        Find(w, "garage");
        const auto current = [w] {
            for (const auto& h : BodyHighlights(w)) {
                if (h.current) {
                    return QString("%1 body %2-%3")
                        .arg(w->Session().CurrentNote())
                        .arg(h.begin)
                        .arg(h.end);
                }
            }
            for (const auto& h : w->edtSubject->Highlights()) {
                if (h.current) {
                    return QString("%1 subject %2-%3")
                        .arg(w->Session().CurrentNote())
                        .arg(h.begin)
                        .arg(h.end);
                }
            }
            return QString("none");
        };
        QCOMPARE(current(), QString("2 subject 0-6"));
        const struct {
            bool forward;
            const char* where;
            int word; // string of the status bar's word, 0 for none
        } steps[] = {
            {true, "2 body 9-15", 0},      {true, "2 body 41-47", 0},
            {true, "4 body 4-10", 0},      {true, "5 subject 5-11", 0},
            {true, "2 subject 0-6", 1604}, {false, "5 subject 5-11", 1605},
            {false, "4 body 4-10", 0},
        };
        for (const auto& step : steps) {
            w->StatusBarPanel0->clear();
            Press(Qt::Key_F3, step.forward ? Qt::NoModifier : Qt::ShiftModifier);
            QCOMPARE(current(), QString(step.where));
            QCOMPARE(w->StatusBarPanel0->text(), step.word ? LoadStr(step.word) : QString());
            // The keys stay in the field.
            QVERIFY(w->edtFind->hasFocus());
        }
        // From a caret the user put in the body, F3 goes on from there, into the body.
        w->ShowNote(2);
        w->memoNote->setFocus();
        QTextCursor caret = w->memoNote->textCursor();
        caret.setPosition(20);
        w->memoNote->setTextCursor(caret);
        Press(Qt::Key_F3);
        QCOMPARE(current(), QString("2 body 41-47"));
        QVERIFY(w->memoNote->hasFocus());
        QCOMPARE(w->memoNote->textCursor().position(), 41);
        Press(Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(current(), QString("2 body 9-15"));
        // Into the subject: the keys follow the match.
        Press(Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(current(), QString("2 subject 0-6"));
        QVERIFY(w->edtSubject->hasFocus());
        QVERIFY(!w->Session().Pending());
        QVERIFY(!w->tmrSave->isActive());
    }

    void nothingFoundEmptiesTheListAndTheEditorsUntilTheSearchEnds() {
        StartedMain app;
        TfrMain* w = StartActive(app);
        w->FDontPromptRemoval = true;
        w->memoNote->setFocus();
        QTest::keyClicks(w->memoNote, "typed ");
        Find(w, "nowhere");
        // The note left is saved first.
        QCOMPARE(NoteField(app.NotesPath(), 1, "Note"), QString("typed bread, milk and eggs"));
        QVERIFY(ShownRows(w).isEmpty());
        QCOMPARE(w->ListStatusBar->text(), QString("0 of 5 notes"));
        QCOMPARE(w->StatusBarPanel0->text(), LoadStr(1603));
        QCOMPARE(w->edtSubject->text(), QString());
        QCOMPARE(w->memoNote->toPlainText(), QString());
        QCOMPARE(w->lblDate->text(), QString());
        QVERIFY(w->edtSubject->isReadOnly() && w->memoNote->isReadOnly());
        QVERIFY(w->strgrNotesList->selectionModel()->selectedRows().isEmpty());

        // Nothing to move to, nothing to remove, nothing to type into, nothing written.
        const QByteArray before = app.NotesBytes();
        QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_4, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Delete, Qt::ControlModifier);
        Press(Qt::Key_F3);
        QCOMPARE(w->StatusBarPanel0->text(), LoadStr(1603));
        QTest::keyClicks(w->memoNote, "x");
        QCOMPARE(w->memoNote->toPlainText(), QString());
        QCOMPARE(w->Session().List().Count(), 5);
        QVERIFY(!w->tmrSave->isActive());
        QCOMPARE(app.NotesBytes(), before);

        // A query that finds again shows its first note; Escape brings the note that was current.
        w->edtFind->setFocus();
        w->edtFind->selectAll();
        QTest::keyClicks(w->edtFind, "coffee");
        Press(Qt::Key_Return);
        QCOMPARE(w->Session().CurrentNote(), 5);
        QVERIFY(!w->memoNote->isReadOnly());
        QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(w->edtFind, "nowhere");
        Press(Qt::Key_Return);
        QVERIFY(w->memoNote->isReadOnly());
        Press(Qt::Key_Escape);
        QCOMPARE(w->Session().CurrentNote(), 5);
        QCOMPARE(w->edtSubject->text(), QString::fromUtf8("Café Garage"));
        QCOMPARE(w->memoNote->toPlainText(), QString("coffee"));
        QCOMPARE(w->lblDate->text(), QString("d5"));
        QVERIFY(!w->edtSubject->isReadOnly() && !w->memoNote->isReadOnly());
        QCOMPARE(w->strgrNotesList->currentRow(), 4);
        QVERIFY(w->StatusBarPanel0->text() != LoadStr(1603));
        QCOMPARE(app.NotesBytes(), before);
    }

    // Showing what was found needs the note left saved: while it cannot be, it stays on screen
    // with its edits, whatever the search finds.
    void aNoteThatCannotBeSavedStaysWhateverIsFound() {
        StartedMain app;
        TfrMain* w = StartActive(app);
        w->memoNote->setFocus();
        QTest::keyClicks(w->memoNote, "kept ");
        const QString path = app.NotesPath();
        QVERIFY(QFile::rename(path, path + ".away"));
        QVERIFY(QDir().mkdir(path));
        for (const char* words : {"garage", "nowhere"}) {
            QString told;
            AnswerMessage(&told);
            // A message box took the focus from the window: the keys go to it directly.
            QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
            QTest::keyClicks(w->edtFind, words);
            QTRY_VERIFY(told.contains(path));
            QVERIFY(!w->tmrFind->isActive());
            QCOMPARE(w->Session().CurrentNote(), 1);
            QCOMPARE(w->memoNote->toPlainText(), QString("kept bread, milk and eggs"));
            QVERIFY(!w->memoNote->isReadOnly());
            QVERIFY(w->tmrSave->isActive());
        }
        QVERIFY(ShownRows(w).isEmpty());
        QVERIFY(QDir().rmdir(path));
        QVERIFY(QFile::rename(path + ".away", path));
        // Once it can be saved, the next search goes ahead, the note left written first.
        w->edtFind->selectAll();
        QTest::keyClicks(w->edtFind, "flour");
        QTest::keyClick(w->edtFind, Qt::Key_Return);
        QCOMPARE(w->Session().CurrentNote(), 3);
        QCOMPARE(NoteField(path, 1, "Note"), QString("kept bread, milk and eggs"));
    }

    // A note too long to edit here is shown in part: what is found beyond that part is listed,
    // and F3 goes there without harm, changing nothing.
    void aMatchBeyondWhatIsShownOfAHugeNote() {
        StartedMain app;
        const QByteArray huge = QByteArray(60000, 'x') + " garage";
        TfrMain* w =
            StartActive(app, "[Notes]\r\nNotes=1;2;\r\n[1]\r\nSubject=Huge\r\nNote=" + huge +
                                 "\r\n[2]\r\nSubject=Small garage\r\nNote=x\r\n");
        Find(w, "garage");
        QCOMPARE(ShownRows(w), QStringList({"Huge", "Small garage"}));
        QCOMPARE(w->Session().CurrentNote(), 1);
        QVERIFY(w->memoNote->isReadOnly());
        QVERIFY(w->memoNote->extraSelections().isEmpty());
        Press(Qt::Key_F3);
        QCOMPARE(w->Session().CurrentNote(), 2);
        Press(Qt::Key_F3);
        QCOMPARE(w->Session().CurrentNote(), 1);
        QVERIFY(!w->tmrSave->isActive());
        app.Stop();
        QCOMPARE(NoteBytes(app.NotesPath(), 1, "Note"), huge);
    }

    void editingDuringASearchSavesAsAlwaysAndKeepsTheRow() {
        StartedMain app;
        TfrMain* w = StartActive(app);
        w->tmrSave->setInterval(200);
        Find(w, "garage");
        QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(w->Session().CurrentNote(), 4);
        // The word typed away: the row stays while the words stay the same.
        w->memoNote->setFocus();
        w->memoNote->selectAll();
        QTest::keyClicks(w->memoNote, "The mechanic said Friday; garage");
        QCOMPARE(BodyHighlights(w), (QList<TSubjectEdit::Highlight>{{26, 32, false}}));
        w->memoNote->selectAll();
        QTest::keyClicks(w->memoNote, "Friday");
        QVERIFY(BodyHighlights(w).isEmpty());
        QVERIFY(w->tmrSave->isActive());
        QTRY_COMPARE(NoteField(app.NotesPath(), 4, "Note"), QString("Friday"));
        QCOMPARE(ShownRows(w), QStringList({"Garage", "Car", QString::fromUtf8("Café Garage")}));
        w->edtFind->setFocus();
        QTest::keyClicks(w->edtFind, " ");
        Press(Qt::Key_Return);
        QCOMPARE(ShownRows(w).size(), 3); // the same words
        // New words search the texts as they are now.
        w->edtFind->setFocus();
        QTest::keyClicks(w->edtFind, "g");
        Press(Qt::Key_Return);
        QTest::keyClick(w->edtFind, Qt::Key_Backspace);
        Press(Qt::Key_Return);
        QCOMPARE(ShownRows(w), QStringList({"Garage", QString::fromUtf8("Café Garage")}));

        // An edit of the subject searched before it is saved; the exit save writes it.
        QCOMPARE(w->Session().CurrentNote(), 2);
        w->edtSubject->setFocus();
        w->edtSubject->selectAll();
        w->tmrSave->setInterval(60000);
        QTest::keyClicks(w->edtSubject, "Car garage");
        QCOMPARE(w->edtSubject->Highlights(), (QList<TSubjectEdit::Highlight>{{4, 10, false}}));
        QVERIFY(w->tmrSave->isActive());
        app.Stop();
        QCOMPARE(NoteField(app.NotesPath(), 2, "Subject"), QString("Car garage"));
    }

    void removingTakesItsRowOutAndAddingEndsTheSearch() {
        StartedMain app;
        TfrMain* w = StartActive(app);
        w->FDontPromptRemoval = true;
        Find(w, "garage");
        QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(w->Session().CurrentNote(), 4);
        // The next note found follows, not the next of the list.
        QTest::keyClick(w, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(w->Session().List().Count(), 4);
        QCOMPARE(ShownRows(w), QStringList({"Garage", QString::fromUtf8("Café Garage")}));
        QCOMPARE(w->ListStatusBar->text(), QString("2 of 4 notes"));
        QCOMPARE(w->Session().CurrentNote(), 5);
        QCOMPARE(w->strgrNotesList->currentRow(), 3);
        QCOMPARE(w->edtSubject->Highlights(), (QList<TSubjectEdit::Highlight>{{5, 11, true}}));
        // The last row found: the one before follows.
        w->strgrNotesList->setFocus();
        Press(Qt::Key_Delete);
        QCOMPARE(ShownRows(w), QStringList({"Garage"}));
        QCOMPARE(w->Session().CurrentNote(), 2);
        // The only one: nothing is left to show.
        Press(Qt::Key_Delete);
        QVERIFY(ShownRows(w).isEmpty());
        QCOMPARE(w->ListStatusBar->text(), QString("0 of 2 notes"));
        QVERIFY(w->memoNote->isReadOnly());
        QCOMPARE(app.NotesBytes().toLower().count("garage"), 0);

        // Adding ends the search, so that the new note can be seen.
        Find(w, "flour");
        QCOMPARE(ShownRows(w), QStringList({"Recipes"}));
        QTest::keyClick(w, Qt::Key_Insert, Qt::ControlModifier);
        QVERIFY(!w->ActiveSearch());
        QVERIFY(w->edtFind->isHidden());
        QCOMPARE(ShownRows(w).size(), 3);
        QCOMPARE(w->ListStatusBar->text(), QString("3 notes"));
        QCOMPARE(w->strgrNotesList->currentRow(), 2);
        QVERIFY(w->edtSubject->hasFocus());
        QVERIFY(w->memoNote->extraSelections().isEmpty());
    }

    void f6StepsThroughTheFieldWhileTheBarIsOpen() {
        StartedMain app;
        TfrMain* w = StartActive(app);
        Press(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(w->edtFind->hasFocus());
        QStringList reached;
        for (int i = 0; i < 4; ++i) {
            Press(Qt::Key_F6);
            reached << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(reached, QStringList({"strgrNotesList", "edtSubject", "memoNote", "edtFind"}));
    }
};

QUILLET_TEST_MAIN(FindTest)
#include "FindTest.moc"
