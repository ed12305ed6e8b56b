// Adding and removing notes, and the removal confirmation.

#include "StartedMain.h"

#include "platform/Desktop.h"
#include "platform/ModalResult.h"
#include "store/DateText.h"
#include "store/IniFile.h"
#include "store/NoteList.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace {

// Answers every modal window that appears while it lives and counts them; a window that its
// answer opens (a message over the dialog) is answered in turn. Scoped, so that a dialog
// expected not to appear cannot leave a poller behind for a later step; a dialog that does
// appear is still answered and the test cannot hang.
class Answerer {
public:
    // A modal dialog runs its own event loop inside exec(), and this timer keeps firing there.
    // That is how a test can answer a dialog opened by its own click, while the click has not yet
    // returned.
    explicit Answerer(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // The set holds windows whose answer is under way. Without it the next tick, 10 ms
            // later, would count and answer the same window again while its first answer still
            // runs.
            if (!modal || !modal->isVisible() || answering_.contains(modal)) {
                return;
            }
            answering_.insert(modal);
            ++count;
            // Answered from its own event: a timer does not fire again inside its own slot,
            // which would leave a message opened by the answer waiting for ever.
            QTimer::singleShot(0, &timer_, [this, modal = QPointer<QWidget>(modal)] {
                if (modal) {
                    answer_(modal);
                }
                // Taken out again so that the same dialog object is answered when it is shown a
                // second time, as the removal confirmation is in several tests.
                answering_.remove(modal.data());
            });
        });
        timer_.start();
    }
    int count = 0;

private:
    std::function<void(QWidget*)> answer_;
    QTimer timer_;
    QSet<QWidget*> answering_;
};

// Esc and Enter are sent as keys to the control with the focus, so they test what the dialog makes
// of them; the close box is played by close().
enum class Reply { Yes, No, Esc, Enter, CloseBox };

// Answers the confirmation with `reply`, ticking "do not prompt" first when `tick`; message
// boxes are accepted and their texts kept.
struct Confirmations {
    Reply reply = Reply::Yes;
    bool tick = false;
    // Counts confirmations alone. Message boxes go to `messages`, so a test can tell "asked" from
    // "told".
    int shown = 0;
    bool noHadFocus = false;
    // The state of the box before this answer touches it, which shows what the previous showing
    // left behind.
    bool tickedWhenShown = false;
    QStringList messages;

    void Answer(QWidget* modal) {
        // Message boxes must be handled first: they are modal windows too, and a confirmation can
        // be followed by one.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            messages << box->text();
            box->accept();
            return;
        }
        auto* dlg = qobject_cast<TdlgConfirmRemoval*>(modal);
        if (!dlg) {
            // An unexpected window is closed without being counted, so its caller gets control
            // back and the test's own checks decide.
            modal->close();
            return;
        }
        ++shown;
        // QWidget::focusWidget() names the child that has or would get the focus in this dialog,
        // so the check does not depend on the dialog being the active window.
        noHadFocus = dlg->focusWidget() == dlg->btnNo;
        tickedWhenShown = dlg->chkboxDontPrompt->isChecked();
        if (tick) {
            // Clicks near the left edge, where the box itself is drawn. The control may be wider
            // than its text, and its middle is then not sure to react.
            QTest::mouseClick(dlg->chkboxDontPrompt, Qt::LeftButton, {},
                              QPoint(8, dlg->chkboxDontPrompt->height() / 2));
        }
        // Looked up after the tick, because that click can move the focus to the check box; the
        // key then goes where a person's would.
        QWidget* focus = dlg->focusWidget() ? dlg->focusWidget() : dlg;
        switch (reply) {
        case Reply::Yes:
            QTest::mouseClick(dlg->btnYes, Qt::LeftButton);
            break;
        case Reply::No:
            QTest::mouseClick(dlg->btnNo, Qt::LeftButton);
            break;
        case Reply::Esc:
            QTest::keyClick(focus, Qt::Key_Escape);
            break;
        case Reply::Enter:
            QTest::keyClick(focus, Qt::Key_Return);
            break;
        case Reply::CloseBox:
            dlg->close();
            break;
        }
    }
};

// A new IniFile for each call, so that each check starts from the file's present state and not
// from an object filled before the last step.
store::IniFile Notes(const StartedMain& app) {
    return store::IniFile(app.NotesPath().toStdString());
}

// The default "<missing>" tells an absent key from one that is there but empty. Field() uses the
// same text for the same reason.
QString ListValue(const StartedMain& app) {
    return QString::fromStdString(Notes(app).ReadString("Notes", "Notes", "<missing>"));
}

// FNoteIds has room beyond the notes held, so just the first Count() entries are copied; the rest
// is no part of the list.
std::vector<int> Ids(const TfrMain* w) {
    return {w->Session().List().FNoteIds.begin(),
            w->Session().List().FNoteIds.begin() + w->Session().List().Count()};
}

// Read from the table's items and not from the session, so a comparison shows whether the rows
// followed a change.
QStringList Subjects(const TfrMain* w) {
    QStringList subjects;
    for (int row = 0; row < w->strgrNotesList->rowCount(); ++row) {
        subjects << w->strgrNotesList->item(row, 0)->text();
    }
    return subjects;
}

bool HasSection(const StartedMain& app, int id) {
    return Notes(app).SectionExists(std::to_string(id));
}

QString Field(const StartedMain& app, int id, const char* key) {
    return QString::fromStdString(Notes(app).ReadString(std::to_string(id), key, "<missing>"));
}

// Checks of the keyboard focus need the active window: without one QApplication::focusWidget() is
// null.
void Activate(TfrMain* w) {
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

// Stores the choice along with the profile, so it must be called before Start() and takes the
// place of WriteProfile().
void WriteDontPrompt(StartedMain& app, bool value) {
    app.WriteProfile("Anne", [value](store::Registry& reg) {
        reg.WriteBool(store::hivelayout::kDontPromptRemoval, value);
    });
}

// Three outcomes are kept apart: no value stored, stored false and stored true. A refused removal
// must leave the first, a confirmed one without the tick stores the second.
std::optional<bool> StoredDontPrompt() {
    store::Registry reg = StartedMain::Reg();
    if (!reg.OpenKey(store::hivelayout::ProfileKey("Anne"), false) ||
        !reg.ValueExists(store::hivelayout::kDontPromptRemoval)) {
        return std::nullopt;
    }
    return reg.ReadBool(store::hivelayout::kDontPromptRemoval);
}

// The ways to reach adding and removing. The List entries press a bare key in the list except for
// ListBackspaceCtrl and ListMenu; the Shortcut entries press Ctrl with the key, with the focus in
// the named widget.
enum class Command {
    Button,
    MainMenu,
    ListMenu,
    ListKey,
    ListBackspace,
    ListBackspaceCtrl,
    ShortcutInList,
    ShortcutInSubject,
    ShortcutInBody
};

} // namespace

class AddRemoveTest : public QObject {
    Q_OBJECT

private slots:
    void init() { platform::OverrideTrayAvailable(0); }

    void theConfirmationFollowsTheDesign() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(2);
        app.Start();
        // The dialog is fetched after the start. It is one object shared by all showings, which is
        // why its box can keep a tick from one to the next.
        TdlgConfirmRemoval* dlg = &app::RemovalConfirmation();
        QCOMPARE(dlg->windowTitle(), QString("Confirm note removal"));
        QCOMPARE(dlg->lblQuestion->text(), QString("Remove note?"));
        QCOMPARE(dlg->btnYes->text(), QString("Yes"));
        QCOMPARE(dlg->btnNo->text(), QString("No"));
        QCOMPARE(dlg->chkboxDontPrompt->text(), QString("Do not prompt me again"));
        QVERIFY(!dlg->chkboxDontPrompt->isChecked());
        QVERIFY(dlg->lblQuestion->font().bold());
        QCOMPARE(dlg->lblQuestion->font().pixelSize(), 16);
        QVERIFY(dlg->btnNo->isDefault());
        QVERIFY(!dlg->btnYes->isDefault());

        QCOMPARE(dlg->size(), QSize(257, 118));
        // Equal minimum and maximum sizes mean the user cannot resize the dialog, so the layout
        // checks below need to hold for this one size.
        QCOMPARE(dlg->minimumSize(), QSize(257, 118));
        QCOMPARE(dlg->maximumSize(), QSize(257, 118));
        // Every control and its text fit in the client area, and none covers another.
        const QList<QWidget*> controls = {dlg->lblQuestion, dlg->chkboxDontPrompt, dlg->btnYes,
                                          dlg->btnNo};
        // Each control is compared with all the others; `c == other` leaves out the comparison
        // with itself, which would overlap.
        for (QWidget* c : controls) {
            QVERIFY2(dlg->rect().contains(c->geometry()), qPrintable(c->objectName()));
            for (QWidget* other : controls) {
                QVERIFY(c == other || !c->geometry().intersects(other->geometry()));
            }
        }
        QVERIFY(dlg->lblQuestion->fontMetrics().horizontalAdvance(dlg->lblQuestion->text()) <=
                dlg->lblQuestion->width());
        // The size hint covers the box and its gap as well as the text, so it shows cut-off
        // captions that the text width alone would miss.
        QVERIFY(dlg->chkboxDontPrompt->sizeHint().width() <= dlg->chkboxDontPrompt->width());
        for (QPushButton* b : {dlg->btnYes, dlg->btnNo}) {
            QVERIFY(b->sizeHint().width() <= b->width());
        }

        // The answers are the class library's Yes and No.
        Confirmations c;
        Answerer answerer([&](QWidget* m) { c.Answer(m); });
        c.reply = Reply::Esc;
        // Esc has to come back as mrNo. A plain QDialog would return Rejected here, so this shows
        // that the dialog gives its own result.
        QCOMPARE(dlg->exec(), int(mrNo));
        c.reply = Reply::Yes;
        QCOMPARE(dlg->exec(), int(mrYes));
        QCOMPARE(c.shown, 2);
    }

    void aChoiceThatCannotBeStoredStillRemoves() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(3);
        TfrMain* w = app.Start();
        // The profile is deleted after the start has read it, so the choice has no place to go
        // when it is to be stored.
        QVERIFY(StartedMain::Reg().DeleteKey(store::hivelayout::ProfileKey("Anne")));
        Confirmations c;
        c.tick = true;
        Answerer answerer([&](QWidget* m) { c.Answer(m); });
        QTest::mouseClick(w->sbtnRemove, Qt::LeftButton);
        QCOMPARE(c.shown, 1);
        // One question and one message: the failure is reported once, and note 1 is removed all
        // the same, leaving "2;3;".
        QCOMPARE(c.messages.size(), 1);
        QVERIFY2(c.messages[0].contains("could not be saved"), qPrintable(c.messages[0]));
        QCOMPARE(ListValue(app), QString("2;3;"));
        QVERIFY(w->FDontPromptRemoval); // for the rest of this run
        // The failed attempt must not create the profile's key again.
        QVERIFY(!StartedMain::Reg().KeyExists(store::hivelayout::ProfileKey("Anne")));
    }

    void addingAppendsAnEmptyCurrentNote() {
        StartedMain app;
        app.WriteProfile();
        // One below the capacity of 250, so the addition fills the last slot and the limit itself
        // is shown to be usable.
        app.WriteNotes(249);
        TfrMain* w = app.Start();
        Activate(w);
        const std::vector<int> before = Ids(w);

        // The clock may pass to the next second during the click. Taking the time before and after
        // lets the note carry either text.
        const std::time_t t0 = std::time(nullptr);
        QTest::mouseClick(w->sbtnNew, Qt::LeftButton);
        const std::time_t t1 = std::time(nullptr);

        QCOMPARE(w->Session().List().Count(), 250);
        const int id = w->Session().List().FNoteIds[249];
        // The ID is drawn, not counted on from the last, so the test checks its range and that no
        // listed note has it.
        QVERIFY(id >= 0 && id <= 32767);
        QVERIFY(std::find(before.begin(), before.end(), id) == before.end());
        QString list;
        for (int i = 1; i <= 249; ++i) {
            list += QString::number(i) + ";";
        }
        QCOMPARE(ListValue(app), list + QString::number(id) + ";");

        // The new section holds its three keys in their order.
        const QString bytes = QString::fromLatin1(app.NotesBytes());
        // Matches the section as it stands in the file, line ends included, and captures the date.
        // That text is then expected in the row and in the date label too, so all three must
        // agree.
        const QRegularExpression section(
            QString("\\[%1\\]\\r\\nSubject=\\r\\nDate=([^\\r\\n]+)\\r\\nNote=\\r\\n").arg(id));
        const QRegularExpressionMatch m = section.match(bytes);
        QVERIFY2(m.hasMatch(), qPrintable(bytes.right(200)));
        const std::set<QString> now = {QString::fromStdString(store::DateTimeToStr(t0)),
                                       QString::fromStdString(store::DateTimeToStr(t1))};
        QVERIFY(now.count(m.captured(1)));

        QCOMPARE(w->strgrNotesList->rowCount(), 250);
        QCOMPARE(w->strgrNotesList->item(249, 0)->text(), QString());
        QCOMPARE(w->strgrNotesList->item(249, 1)->text(), m.captured(1));
        QCOMPARE(w->strgrNotesList->item(248, 0)->text(), QString("Note 249"));
        QCOMPARE(w->Session().CurrentNote(), id);
        QCOMPARE(w->strgrNotesList->currentRow(), 249);
        QCOMPARE(w->edtSubject->text(), QString());
        QCOMPARE(w->memoNote->toPlainText(), QString());
        QCOMPARE(w->lblDate->text(), m.captured(1));
        QCOMPARE(QApplication::focusWidget(), w->edtSubject);
        QCOMPARE(w->ListStatusBar->text(), QString("250 notes"));
        // The new row is in sight, not under the horizontal scroll bar.
        QTest::qWait(50);
        const QRect row = w->strgrNotesList->visualItemRect(w->strgrNotesList->item(249, 0));
        QVERIFY2(w->strgrNotesList->viewport()->rect().contains(row),
                 qPrintable(QString("row %1..%2, viewport height %3")
                                .arg(row.top())
                                .arg(row.bottom())
                                .arg(w->strgrNotesList->viewport()->height())));
        // Showing the empty note sets the editors' texts, and that must not be taken for an edit
        // by the user.
        QVERIFY(!w->tmrSave->isActive());
    }

    // With the subject bar hidden, what the user types after an addition goes where it can be
    // seen.
    void addingWithTheSubjectHiddenFocusesTheBody() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(2);
        TfrMain* w = app.Start();
        Activate(w);
        // Keeps the timer out of the way, so that SaveCurrentNote() below is what writes the text.
        w->tmrSave->setInterval(60000);
        QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!w->mnuShowSubject->isChecked());
        QTest::keyClick(w, Qt::Key_Insert, Qt::ControlModifier);
        QCOMPARE(w->Session().List().Count(), 3);
        QCOMPARE(QApplication::focusWidget(), w->memoNote);
        // Typed into whatever has the focus, as a person would; the empty Subject below shows that
        // nothing went into the hidden field.
        QTest::keyClicks(QApplication::focusWidget(), "seen");
        QVERIFY(w->SaveCurrentNote());
        QCOMPARE(Field(app, w->Session().CurrentNote(), "Note"), QString("seen"));
        QCOMPARE(Field(app, w->Session().CurrentNote(), "Subject"), QString());
    }

    void addingAtTheCapacityIsRefused() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(250);
        TfrMain* w = app.Start();
        Activate(w);
        // The refusal is to leave the file byte for byte as it was, so the timer must not write
        // the pending edit in the meantime.
        w->tmrSave->setInterval(60000);
        w->memoNote->setFocus();
        QTest::keyClicks(w->memoNote, "typed");
        // Taken after the typing: the file still lacks "typed" here, and a refused addition must
        // not save it either.
        const QByteArray bytes = app.NotesBytes();
        const QString body = w->memoNote->toPlainText();

        Confirmations c;
        Answerer answerer([&](QWidget* m) { c.Answer(m); });
        QTest::keyClick(w->memoNote, Qt::Key_Insert, Qt::ControlModifier);

        QCOMPARE(c.messages, QStringList{"Impossible d'ajouter plus de 250 notes"});
        QCOMPARE(app.NotesBytes(), bytes);
        QCOMPARE(w->Session().List().Count(), 250);
        QCOMPARE(w->strgrNotesList->rowCount(), 250);
        QCOMPARE(w->Session().CurrentNote(), 1);
        QCOMPARE(w->memoNote->toPlainText(), body);
        QVERIFY(w->tmrSave->isActive()); // the edit is still pending
    }

    void addingSavesTheEditOfTheNoteLeft() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(2);
        TfrMain* w = app.Start();
        Activate(w);
        // With the timer this slow, the edits can reach the file just through the addition, which
        // has to save the note it leaves before it shows the new one.
        w->tmrSave->setInterval(60000);
        w->edtSubject->setFocus();
        QTest::keyClicks(w->edtSubject, " edited");
        w->memoNote->setFocus();
        QTest::keyClicks(w->memoNote, "Z");
        QTest::mouseClick(w->sbtnNew, Qt::LeftButton);

        QCOMPARE(Field(app, 1, "Subject"), QString("Note 1 edited"));
        QVERIFY(Field(app, 1, "Note").contains('Z'));
        QCOMPARE(w->strgrNotesList->item(0, 0)->text(), QString("Note 1 edited"));
        QCOMPARE(w->Session().List().Count(), 3);
        // The two notes fill slots 0 and 1, so the new one is in slot 2 and must be the one shown.
        QCOMPARE(w->Session().CurrentNote(), w->Session().List().FNoteIds[2]);
        // The new note was only shown, over a non-empty one: nothing of it is pending.
        QVERIFY(!w->tmrSave->isActive());
        QCOMPARE(Field(app, w->Session().CurrentNote(), "Subject"), QString());
        QVERIFY(Field(app, 1, "Note").contains('Z'));
    }

    // `row` counts from 0 and `shown` is an ID. Row 2 is note 3; after its removal note 4 moves up
    // and is shown. Row 4 is note 5, the last, so the new last one, note 4, is shown.
    void removingShowsTheNextOrTheNewLast_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("list");
        QTest::newRow("third of five") << 2 << 4 << "1;2;4;5;";
        QTest::newRow("last of five") << 4 << 4 << "1;2;3;4;";
        QTest::newRow("first of five") << 0 << 2 << "2;3;4;5;";
    }
    void removingShowsTheNextOrTheNewLast() {
        QFETCH(int, row);
        QFETCH(int, shown);
        QFETCH(QString, list);
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(5);
        TfrMain* w = app.Start();
        Activate(w);
        // Selecting the row is what shows the note, and the removal acts on the note shown. The
        // check that follows makes sure that the selection took effect.
        w->strgrNotesList->setCurrentCell(row, 0);
        const int removed = row + 1;
        QCOMPARE(w->Session().CurrentNote(), removed);

        Confirmations c;
        Answerer answerer([&](QWidget* m) { c.Answer(m); });
        QTest::mouseClick(w->sbtnRemove, Qt::LeftButton);

        QCOMPARE(c.shown, 1);
        QVERIFY(c.noHadFocus);
        QCOMPARE(ListValue(app), list);
        QVERIFY(!HasSection(app, removed));
        for (int id = 1; id <= 5; ++id) {
            if (id != removed) {
                QCOMPARE(Field(app, id, "Note"), QString("Body %1").arg(id));
            }
        }
        QCOMPARE(w->Session().List().Count(), 4);
        QCOMPARE(w->Session().List().SlotOf(removed), -1);
        QStringList subjects;
        // The stored list ends in a semicolon, so a plain split would give an empty last part and
        // one subject too many.
        for (const QString& id : list.split(';', Qt::SkipEmptyParts)) {
            subjects << "Note " + id;
        }
        QCOMPARE(Subjects(w), subjects);
        QCOMPARE(w->Session().CurrentNote(), shown);
        // The row and the slot must stay equal after the rows below the removed one move up.
        QCOMPARE(w->strgrNotesList->currentRow(), w->Session().List().SlotOf(shown));
        QCOMPARE(w->edtSubject->text(), QString("Note %1").arg(shown));
        QCOMPARE(w->memoNote->toPlainText(), QString("Body %1").arg(shown));
        QCOMPARE(w->ListStatusBar->text(), QString("4 notes"));
        // Yes without the tick keeps asking.
        QCOMPARE(StoredDontPrompt(), std::optional<bool>(false));
        QVERIFY(!w->FDontPromptRemoval);
    }

    // The rows left keep their texts; after another program changed the file they show its
    // fields, as the session read them again.
    void theRowsLeftShowTheFilesFields_data() {
        QTest::addColumn<bool>("changedOutside");
        QTest::newRow("as held") << false;
        QTest::newRow("changed by another program") << true;
    }
    void theRowsLeftShowTheFilesFields() {
        QFETCH(bool, changedOutside);
        StartedMain app;
        // With the prompt off RemoveNote() runs straight through, and no Answerer is needed.
        WriteDontPrompt(app, true);
        app.WriteNotes(4);
        TfrMain* w = app.Start();
        if (changedOutside) {
            // The file is changed after the start, so the session still holds the old texts when
            // the removal begins.
            QByteArray bytes = app.NotesBytes();
            bytes.replace("Subject=Note 3", "Subject=Third, renamed");
            // Note 3 changes its subject and note 4 its date, so both columns are covered. The
            // pattern includes the section's head because all four notes have the same date.
            bytes.replace("[4]\r\nSubject=Note 4\r\nDate=01/02/25 10:00:00",
                          "[4]\r\nSubject=Note 4\r\nDate=02/03/26 11:00:00");
            app.WriteNotesBytes(bytes);
        }
        w->strgrNotesList->setCurrentCell(1, 0);
        w->RemoveNote();
        QCOMPARE(Subjects(w),
                 QStringList({"Note 1", changedOutside ? "Third, renamed" : "Note 3", "Note 4"}));
        QStringList dates;
        for (int row = 0; row < w->strgrNotesList->rowCount(); ++row) {
            dates << w->strgrNotesList->item(row, 1)->text();
        }
        const QString last = changedOutside ? "02/03/26 11:00:00" : "01/02/25 10:00:00";
        // The dates of notes 1, 3 and 4, in that order; just the last differs when the file was
        // changed.
        QCOMPARE(dates, QStringList({"01/02/25 10:00:00", "01/02/25 10:00:00", last}));
        QCOMPARE(w->strgrNotesList->currentRow(), 1);
        QCOMPARE(w->Session().CurrentNote(), 3);
        QCOMPARE(w->ListStatusBar->text(), QString("3 notes"));
    }

    void anyAnswerButYesRemovesNothing_data() {
        QTest::addColumn<int>("reply");
        QTest::addColumn<bool>("tick");
        QTest::newRow("No") << int(Reply::No) << false;
        QTest::newRow("Esc") << int(Reply::Esc) << false;
        // Enter stands among the refusals because No is the default button and has the focus:
        // pressing it without reading must not remove a note.
        QTest::newRow("Enter") << int(Reply::Enter) << false;
        QTest::newRow("close box") << int(Reply::CloseBox) << false;
        // The tick counts just together with Yes. With No nothing is stored, but the box stays
        // ticked for the next showing.
        QTest::newRow("ticked, then No") << int(Reply::No) << true;
    }
    void anyAnswerButYesRemovesNothing() {
        QFETCH(int, reply);
        QFETCH(bool, tick);
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(3);
        TfrMain* w = app.Start();
        Activate(w);
        const QByteArray bytes = app.NotesBytes();

        Confirmations c;
        c.reply = Reply(reply);
        c.tick = tick;
        Answerer answerer([&](QWidget* m) { c.Answer(m); });
        w->strgrNotesList->setFocus();
        QTest::keyClick(w->strgrNotesList, Qt::Key_Delete);

        QCOMPARE(c.shown, 1);
        QCOMPARE(app.NotesBytes(), bytes);
        QCOMPARE(Ids(w), (std::vector<int>{1, 2, 3}));
        QCOMPARE(w->Session().CurrentNote(), 1);
        QCOMPARE(w->strgrNotesList->rowCount(), 3);
        QVERIFY(!w->FDontPromptRemoval);
        // No value at all, not even false: a refusal leaves the stored choice untouched.
        QVERIFY(!StoredDontPrompt().has_value());

        // The box keeps its state for the next showing.
        c.tick = false;
        c.reply = Reply::No;
        QTest::keyClick(w->strgrNotesList, Qt::Key_Delete);
        QCOMPARE(c.shown, 2);
        QCOMPARE(c.tickedWhenShown, tick);
    }

    void theLastNoteCannotBeRemoved() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        const QByteArray bytes = app.NotesBytes();
        Confirmations c;
        Answerer answerer([&](QWidget* m) { c.Answer(m); });
        QTest::mouseClick(w->sbtnRemove, Qt::LeftButton);
        QCOMPARE(c.messages, QStringList{"Impossible d'effacer la dernière note"});
        // The refusal comes before the question: the user is not asked to confirm something that
        // cannot be done.
        QCOMPARE(c.shown, 0);
        QCOMPARE(app.NotesBytes(), bytes);
        QCOMPARE(w->Session().List().Count(), 1);
        QCOMPARE(w->edtSubject->text(), QString("Note 1"));
    }

    void doNotPromptHoldsNowAndAfterARestart() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(5);
        TfrMain* w = app.Start();
        Confirmations c;
        // The tick and Yes are given once. `shown` must then stay at 1 through two more removals,
        // one before and one after the restart, while the notes go from 5 to 4, 3 and 2.
        c.tick = true;
        Answerer answerer([&](QWidget* m) { c.Answer(m); });

        QTest::mouseClick(w->sbtnRemove, Qt::LeftButton);
        QCOMPARE(c.shown, 1);
        QCOMPARE(w->Session().List().Count(), 4);
        QVERIFY(w->FDontPromptRemoval);
        QCOMPARE(StoredDontPrompt(), std::optional<bool>(true));

        QTest::mouseClick(w->sbtnRemove, Qt::LeftButton);
        QCOMPARE(c.shown, 1);
        QCOMPARE(w->Session().List().Count(), 3);

        // The new start has to read the choice back from the stored profile. `w` is assigned again
        // because the old window belongs to the run just ended.
        app.Stop();
        w = app.Start();
        QVERIFY(w->FDontPromptRemoval);
        QCOMPARE(w->Session().List().Count(), 3);
        QTest::mouseClick(w->sbtnRemove, Qt::LeftButton);
        QCOMPARE(c.shown, 1);
        QCOMPARE(w->Session().List().Count(), 2);
        // Each ID in the stored list is followed by a semicolon, so their number is the number of
        // notes.
        QCOMPARE(ListValue(app).count(';'), 2);
    }

    void everyCommandActsOnce_data() {
        QTest::addColumn<bool>("add");
        QTest::addColumn<int>("command");
        const struct {
            const char* name;
            Command command;
        } commands[] = {
            {"button", Command::Button},
            {"main menu", Command::MainMenu},
            {"list menu", Command::ListMenu},
            {"list key", Command::ListKey},
            {"shortcut in the list", Command::ShortcutInList},
            {"shortcut in the subject", Command::ShortcutInSubject},
            {"shortcut in the body", Command::ShortcutInBody},
        };
        // Seven commands, each for adding and removing, and the two Backspace rows, which exist
        // for removing alone: 16 rows. The commands travel as int and are cast back in the test.
        for (const auto& c : commands) {
            QTest::newRow(qPrintable(QString("add, ") + c.name)) << true << int(c.command);
            QTest::newRow(qPrintable(QString("remove, ") + c.name)) << false << int(c.command);
        }
        QTest::newRow("remove, Backspace") << false << int(Command::ListBackspace);
        QTest::newRow("remove, Ctrl+Backspace") << false << int(Command::ListBackspaceCtrl);
    }
    void everyCommandActsOnce() {
        QFETCH(bool, add);
        QFETCH(int, command);
        StartedMain app;
        // The prompt is off, so a removal is done when the command returns and any window that
        // appears is an error, which the Answerer would record.
        WriteDontPrompt(app, true);
        app.WriteNotes(5);
        TfrMain* w = app.Start();
        Activate(w);
        w->tmrSave->setInterval(60000);
        Confirmations c;
        Answerer answerer([&](QWidget* m) { c.Answer(m); });

        const Qt::Key key = add ? Qt::Key_Insert : Qt::Key_Delete;
        QAction* menuItem = add ? w->mnuAddNote : w->mnuRemoveNote;
        QAction* listItem = add ? w->mnuitemAddNote : w->mnuitemRemoveNote;
        // Checked apart from the key presses below, since the menu shows this shortcut to the
        // user.
        QCOMPARE(menuItem->shortcut(),
                 QKeySequence(Qt::ControlModifier | (add ? Qt::Key_Insert : Qt::Key_Delete)));
        switch (Command(command)) {
        case Command::Button:
            QTest::mouseClick(add ? w->sbtnNew : w->sbtnRemove, Qt::LeftButton);
            break;
        case Command::MainMenu:
            menuItem->trigger();
            break;
        case Command::ListMenu: {
            QCOMPARE(w->pmnuList->actions().mid(0, 2),
                     (QList<QAction*>{w->mnuitemAddNote, w->mnuitemRemoveNote}));
            QCOMPARE(listItem->text(), QString(add ? "Add note" : "Remove note"));
            // The menu is opened over row 1 while note 1 on row 0 is current. The final check
            // expects note 2 to be shown, so the removal must go to the current note and not to
            // the one under the mouse.
            const QPoint at =
                w->strgrNotesList->visualItemRect(w->strgrNotesList->item(1, 0)).center();
            QContextMenuEvent menu(QContextMenuEvent::Mouse, at,
                                   w->strgrNotesList->viewport()->mapToGlobal(at));
            // Sent to the viewport, which is the widget under the mouse in a scrolling view; the
            // position is therefore in viewport coordinates.
            QApplication::sendEvent(w->strgrNotesList->viewport(), &menu);
            QTRY_VERIFY(w->pmnuList->isVisible());
            QTest::mouseClick(w->pmnuList, Qt::LeftButton, {},
                              w->pmnuList->actionGeometry(listItem).center());
            QTRY_VERIFY(!w->pmnuList->isVisible());
            break;
        }
        case Command::ListKey:
        case Command::ShortcutInList:
            w->strgrNotesList->setFocus();
            // The bare key and the one with Ctrl may be handled in different places. Both are
            // pressed in the list so that a key taken twice, or by neither, shows in the count.
            QTest::keyClick(w->strgrNotesList, key,
                            Command(command) == Command::ListKey ? Qt::NoModifier
                                                                 : Qt::ControlModifier);
            break;
        case Command::ListBackspace:
        case Command::ListBackspaceCtrl:
            w->strgrNotesList->setFocus();
            QTest::keyClick(w->strgrNotesList, Qt::Key_Backspace,
                            Command(command) == Command::ListBackspace ? Qt::NoModifier
                                                                       : Qt::ControlModifier);
            break;
        case Command::ShortcutInSubject:
        case Command::ShortcutInBody: {
            QWidget* edit = Command(command) == Command::ShortcutInSubject
                                ? static_cast<QWidget*>(w->edtSubject)
                                : static_cast<QWidget*>(w->memoNote);
            // The edit has a meaning of its own for these keys, so the command has to win over it
            // there.
            edit->setFocus();
            QTest::keyClick(edit, key, Qt::ControlModifier);
            break;
        }
        }

        QCOMPARE(c.shown, 0);
        QCOMPARE(c.messages, QStringList());
        // From 5 notes one addition gives 6 and one removal 4; a command that ran twice would give
        // 7 or 3. Session, file and table must agree.
        QCOMPARE(w->Session().List().Count(), add ? 6 : 4);
        QCOMPARE(ListValue(app).count(';'), add ? 6 : 4);
        QCOMPARE(w->strgrNotesList->rowCount(), add ? 6 : 4);
        // An added note is in slot 5, behind the five others. After a removal note 2 has moved to
        // the first row and is shown.
        QCOMPARE(w->Session().CurrentNote(), add ? w->Session().List().FNoteIds[5] : 2);
        if (!add) {
            // The edits' own meaning of the keys (delete a word) did not run on the note shown.
            QCOMPARE(w->edtSubject->text(), QString("Note 2"));
            QCOMPARE(w->memoNote->toPlainText(), QString("Body 2"));
        }
    }

    void aSaveBehindTheConfirmationIsKeptApart() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(5);
        TfrMain* w = app.Start();
        Activate(w);
        w->strgrNotesList->setCurrentCell(2, 0);
        QCOMPARE(w->Session().CurrentNote(), 3);
        // Short enough to run out while the confirmation is open, which is the case under test.
        w->tmrSave->setInterval(40);
        w->memoNote->setFocus();
        QTest::keyClicks(w->memoNote, "X");
        QVERIFY(w->tmrSave->isActive());

        QString savedBehind;
        Confirmations c;
        Answerer answerer([&](QWidget* m) {
            if (m == dlgConfirmRemoval) {
                // Waits inside the answer, with the dialog still open: QTRY_VERIFY lets events
                // run, so the save timer can fire behind it. The note is read before Yes removes
                // its section.
                QTRY_VERIFY(!w->tmrSave->isActive());
                savedBehind = Field(app, 3, "Note");
            }
            c.Answer(m);
        });
        // Returns after the dialog has been answered, so the wait and the reading above have
        // happened by the next line.
        QTest::keyClick(w->memoNote, Qt::Key_Delete, Qt::ControlModifier);

        QVERIFY2(savedBehind.contains('X'),
                 qPrintable(savedBehind + "|" + w->memoNote->toPlainText()));
        QCOMPARE(c.shown, 1);
        QCOMPARE(ListValue(app), QString("1;2;4;5;"));
        QCOMPARE(w->Session().CurrentNote(), 4);
        // Whatever the countdown writes next goes to the note now shown, unchanged.
        QTest::qWait(150);
        QVERIFY(!HasSection(app, 3));
        for (int id : {1, 2, 4, 5}) {
            QCOMPARE(Field(app, id, "Subject"), QString("Note %1").arg(id));
            QCOMPARE(Field(app, id, "Note"), QString("Body %1").arg(id));
            QCOMPARE(Field(app, id, "Date"), QString("01/02/25 10:00:00"));
        }
    }

    void anIdListedTwiceIsOneNote() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotesBytes("[Notes]\r\nNotes=1;2;1;3;\r\n"
                            "[1]\r\nSubject=One\r\nDate=d1\r\nNote=Body 1\r\n"
                            "[2]\r\nSubject=Two\r\nDate=d2\r\nNote=Body 2\r\n"
                            "[3]\r\nSubject=Three\r\nDate=d3\r\nNote=Body 3\r\n");
        // Set up before the start, because the message about the list comes while the program
        // starts and would otherwise wait for an answer.
        Confirmations c;
        Answerer answerer([&](QWidget* m) { c.Answer(m); });
        TfrMain* w = app.Start();
        QCOMPARE(c.messages.size(), 1);
        QVERIFY(c.messages[0].contains("twice"));
        // The list 1;2;1;3; keeps the first place of note 1 and drops the second, so that slots
        // and rows hold one entry for each note.
        QCOMPARE(Ids(w), (std::vector<int>{1, 2, 3}));
        QCOMPARE(Subjects(w), (QStringList{"One", "Two", "Three"}));

        // Removing the note takes no other row's text with it.
        QTest::mouseClick(w->sbtnRemove, Qt::LeftButton);
        // Both mentions of note 1 are gone from the stored list; one left behind would name a
        // section that no longer exists.
        QCOMPARE(ListValue(app), QString("2;3;"));
        QVERIFY(!HasSection(app, 1));
        QCOMPARE(Subjects(w), (QStringList{"Two", "Three"}));
        QCOMPARE(Field(app, 2, "Note"), QString("Body 2"));
        QCOMPARE(Field(app, 3, "Note"), QString("Body 3"));

        QTest::mouseClick(w->sbtnNew, Qt::LeftButton);
        const std::vector<int> ids = Ids(w);
        QCOMPARE(ids.size(), size_t(3));
        // ID 1 is free again after the removal and may be drawn, so just the two IDs still in use
        // are ruled out.
        QVERIFY(ids[2] != 2 && ids[2] != 3);
    }

    void anIdWithoutSectionIsAnEmptyNote() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotesBytes("[Notes]\r\nNotes=1;77;2;\r\n"
                            "[1]\r\nSubject=One\r\nDate=d1\r\nNote=Body 1\r\n"
                            "[2]\r\nSubject=Two\r\nDate=d2\r\nNote=Body 2\r\n");
        TfrMain* w = app.Start();
        // A short interval, so that a save wrongly set off by showing the empty note would soon
        // reach the file.
        w->tmrSave->setInterval(20);
        // The ID without a section still gets a row, with an empty subject, so that row and slot
        // stay in step for the notes behind it.
        QCOMPARE(Subjects(w), (QStringList{"One", "", "Two"}));
        w->strgrNotesList->setCurrentCell(1, 0);
        QCOMPARE(w->Session().CurrentNote(), 77);
        QCOMPARE(w->edtSubject->text(), QString());
        QCOMPARE(w->lblDate->text(), QString());

        Confirmations c;
        Answerer answerer([&](QWidget* m) { c.Answer(m); });
        QTest::mouseClick(w->sbtnRemove, Qt::LeftButton);
        QCOMPARE(ListValue(app), QString("1;2;"));
        QCOMPARE(w->Session().CurrentNote(), 2);
        // Checked when no save is waiting any more: a late one could still create section 77 after
        // an earlier check had passed.
        QTRY_VERIFY(!w->tmrSave->isActive());
        QVERIFY(!HasSection(app, 77));
        QCOMPARE(Field(app, 1, "Note"), QString("Body 1"));
        QCOMPARE(Field(app, 2, "Note"), QString("Body 2"));
    }

    void aListBeyondTheCapacityKeepsTheNotesLeftOut() {
        StartedMain app;
        app.WriteProfile();
        // Ten more than the capacity. The message at the start must name the ten that are left
        // out, and the session holds the first 250.
        app.WriteNotes(260);
        Confirmations c;
        Answerer answerer([&](QWidget* m) { c.Answer(m); });
        TfrMain* w = app.Start();
        QCOMPARE(c.messages.size(), 1);
        QVERIFY(c.messages[0].contains("10"));
        QCOMPARE(w->Session().List().Count(), 250);

        QTest::mouseClick(w->sbtnNew, Qt::LeftButton);
        QCOMPARE(c.messages.last(), QString("Impossible d'ajouter plus de 250 notes"));
        QCOMPARE(w->Session().List().Count(), 250);

        QTest::mouseClick(w->sbtnRemove, Qt::LeftButton);
        // Removing note 1 writes the list from the notes held, 2 to 250, which makes 249 entries.
        // The ten left out do not move up into the free place.
        QCOMPARE(ListValue(app).count(';'), 249);
        QVERIFY(ListValue(app).startsWith("2;3;") && ListValue(app).endsWith(";250;"));
        // Their sections stay in the file, text and all.
        for (int id = 251; id <= 260; ++id) {
            QCOMPARE(Field(app, id, "Note"), QString("Body %1").arg(id));
        }

        // With one slot free, adding works again, where the same click was refused at 250.
        QTest::mouseClick(w->sbtnNew, Qt::LeftButton);
        QCOMPARE(w->Session().List().Count(), 250);
    }

    void aNewNoteNeverTakesTheSectionOfAnUnlistedNote() {
        // Every even ID has a section that the list does not name: without a check, one in two
        // draws would write a new note over one of them.
        StartedMain app;
        app.WriteProfile();
        QByteArray text = "[Notes]\r\nNotes=1;3;\r\n[1]\r\nSubject=One\r\n[3]\r\nSubject=Three\r\n";
        // The even numbers from 0 to 32766 make 16384 sections, half of the 32768 possible IDs.
        // Each carries its own number in its subject, so that an overwritten one can be found.
        for (int id = 0; id <= 32766; id += 2) {
            text += "[" + QByteArray::number(id) + "]\r\nSubject=Kept " + QByteArray::number(id) +
                    "\r\n";
        }
        app.WriteNotesBytes(text);
        TfrMain* w = app.Start();
        // Twelve additions, since one could miss the even IDs by luck: without the check, all
        // twelve would do so about once in 4096 runs.
        for (int i = 0; i < 12; ++i) {
            QTest::mouseClick(w->sbtnNew, Qt::LeftButton);
        }
        QCOMPARE(w->Session().List().Count(), 14);
        // The listed notes 1 and 3 fill slots 0 and 1, so the twelve new ones are in slots 2 to
        // 13. An odd ID means that no kept section was taken.
        for (int slot = 2; slot < 14; ++slot) {
            QVERIFY2(w->Session().List().FNoteIds[size_t(slot)] % 2 == 1,
                     qPrintable(QString::number(w->Session().List().FNoteIds[size_t(slot)])));
        }
        // Every unlisted section is still there with its own text.
        const QString bytes = QString::fromLatin1(app.NotesBytes());
        const QRegularExpression kept("\\[(\\d+)\\]\\r\\nSubject=Kept (\\d+)\\r\\n");
        int intact = 0;
        for (auto it = kept.globalMatch(bytes); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // A section counts as intact when the number in its head is the one in its subject.
            // One that was overwritten or lost would bring the total below 16384.
            intact += m.captured(1) == m.captured(2) ? 1 : 0;
        }
        QCOMPARE(intact, 16384);
    }
};

QUILLET_TEST_MAIN(AddRemoveTest)
#include "AddRemoveTest.moc"
