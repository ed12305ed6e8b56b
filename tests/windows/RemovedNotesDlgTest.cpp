// The removed-notes dialog over a real trash and notes file in a temporary folder, driven with
// keys and clicks; its questions and messages answered from a timer.

#include "TestEnv.h"

#include "dialogs/RemovedNotesDlg.h"
#include "store/DataFolder.h"
#include "store/DateText.h"
#include "store/IniFile.h"
#include "store/NoteList.h"
#include "store/NoteModel.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// A fixed moment for the removals, so the order of the rows never depends on when the test runs.
// The expected text in the Removed column is made from it with DateTimeToStr rather than written
// out.
constexpr std::time_t kNow = 1717243509;

// Builds the file as raw bytes. For 2 notes the list line is "Notes=1;2;", followed by the
// sections [1] and [2]. \xE9 is the single Windows-1252 byte for é, so the tests also cover its
// way to the screen as "Café".
std::string NotesText(int notes) {
    std::string text = "[Notes]\r\nNotes=";
    for (int id = 1; id <= notes; ++id) {
        text += std::to_string(id) + ";";
    }
    text += "\r\n";
    for (int id = 1; id <= notes; ++id) {
        // A hex escape takes in as many hex digits as follow it. The space after \xE9 and the S
        // after the second \xB6 end the escapes here; a letter from A to F in that place would
        // become part of the number.
        text += "[" + std::to_string(id) + "]\r\nSubject=Caf\xE9 " + std::to_string(id) +
                "\r\nDate=03/03/2001 14:05:09\r\nNote=First line\xB6\xB6Second line " +
                std::to_string(id) + "\r\n";
    }
    return text;
}

// A message box's text, and the box answered with `button`.
QString Answer(QWidget* w, QMessageBox::StandardButton button) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) {
        return QStringLiteral("<not a message box>");
    }
    // Read before the click, since answering ends the box's modal loop and its owner may then
    // destroy it.
    QString text = box->text();
    if (QAbstractButton* b = box->button(button)) {
        b->click();
    } else {
        // A box without the wanted button is closed, so that the code waiting on it goes on and
        // the test fails on a comparison instead of hanging.
        box->close();
    }
    return text;
}

// Answers every message box that shows while it lives with `button`, and counts them: a second
// question would be answered rather than hang the test, and show in the count.
class EveryQuestion {
public:
    explicit EveryQuestion(QMessageBox::StandardButton button) {
        timer_.setInterval(10);
        // The poll runs every 10 ms and sees the same box several times before it goes; comparing
        // with last_ keeps it from being counted or answered twice.
        QObject::connect(&timer_, &QTimer::timeout, [this, button] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->isVisible() && modal != last_) {
                last_ = modal;
                ++count_;
                // Answered from a separate event, so the poll is not blocked while the click runs.
                // With the box as context the answer is dropped if the box dies first, and as it
                // does not capture this, it may run after the EveryQuestion is gone.
                QTimer::singleShot(0, modal, [modal, button] { Answer(modal, button); });
            }
        });
        timer_.start();
    }
    int Count() const { return count_; }

private:
    QTimer timer_;
    // A QPointer turns null when the box is destroyed, so a later box at the same address still
    // counts as a new one.
    QPointer<QWidget> last_;
    int count_ = 0;
};

} // namespace

// Each test calls Prepare to fill the trash and the notes file, then Open to show a dialog whose
// three actions work on those same objects. The checks can therefore compare what the dialog shows
// with what the trash and the note list hold. Qt Test runs the slots on one object, so init and
// cleanup rebuild the state between them.
class RemovedNotesDlgTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<store::Trash> trash;
    std::unique_ptr<store::IniFile> notes;
    store::NoteList list;
    // Not reset by init or Prepare, so the IDs it has given out depend on the tests run before.
    // Tests must not expect a particular new ID.
    store::NoteIdGenerator generator{5};
    std::unique_ptr<TdlgRemovedNotes> dlg;
    int restores = 0;

    // A notes file of `count` notes, and notes 1, 2 and 3 put into the trash, 2 the newest.
    void Prepare(int count) {
        QFile file(dir->path() + "/notes.ini");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(NotesText(count)));
        // Closing flushes the bytes to disk before the IniFile is made from the same path.
        file.close();
        notes = std::make_unique<store::IniFile>(file.fileName().toStdString());
        trash = std::make_unique<store::Trash>(
            store::ProfileDataFolder(dir->path().toStdString() + "/data/Quillet", "Anne"));
        // Put in the order 1, 2, 3 but removed one hour before kNow, at kNow and two hours before
        // it. Newest first is thus 2, 1, 3, which neither the order of insertion nor that of the
        // IDs would give. The notes also stay in the notes file, so a restored note finds its old
        // ID taken.
        trash->Put(*notes, 1, "Anne", kNow - 3600);
        trash->Put(*notes, 2, "Anne", kNow);
        trash->Put(*notes, 3, "Anne", kNow - 7200);
        list = {};
        store::LoadNoteIds(*notes, list);
    }

    void Open() {
        // The actions capture this and use trash, notes and list at the time of the call, so these
        // must outlive the dialog.
        dlg = std::make_unique<TdlgRemovedNotes>(TdlgRemovedNotes::Actions{
            [this] { return trash->List(); },
            [this](const store::RemovedNote& note) {
                // Counted before the restore is tried, so a refused or failed attempt counts too.
                ++restores;
                trash->Restore(note, *notes, list, generator);
            },
            [this](const store::RemovedNote& note) { trash->Delete(note); }});
        dlg->show();
        dlg->activateWindow();
        // The focus checks need an active window: QApplication::focusWidget() gives null while no
        // window of the program has the focus.
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    }

    QString Cell(int row, int column) const {
        const QTableWidgetItem* item = dlg->strgrRemovedNotes->item(row, column);
        // A missing cell reads as empty, so a wrong row fails the comparison instead of crashing.
        return item ? item->text() : QString();
    }

    std::string NotesList() const { return notes->ReadString("Notes", "Notes", ""); }

private slots:
    void init() {
        env = std::make_unique<TestEnv>();
        dir = std::make_unique<QTemporaryDir>();
        restores = 0;
    }
    void cleanup() {
        // The dialog goes first because its actions reach into the trash and the notes; the folder
        // goes after the objects that work on files in it.
        dlg.reset();
        trash.reset();
        notes.reset();
        dir.reset();
        env.reset();
    }

    void listsNewestFirstWithWhatEachNoteWas() {
        Prepare(5);
        Open();
        QCOMPARE(dlg->windowTitle(), QString("Removed notes"));
        QCOMPARE(dlg->size(), QSize(545, 323));
        QStringList headings;
        for (int c = 0; c < 4; ++c) {
            headings << dlg->strgrRemovedNotes->horizontalHeaderItem(c)->text();
        }
        QCOMPARE(headings, (QStringList{"Subject", "Written", "Removed", "Beginning of the note"}));
        QCOMPARE(dlg->strgrRemovedNotes->rowCount(), 3);
        QCOMPARE(Cell(0, 0), QString("Café 2"));
        QCOMPARE(Cell(1, 0), QString("Café 1"));
        QCOMPARE(Cell(2, 0), QString("Café 3"));
        QCOMPARE(Cell(0, 1), QString("03/03/2001 14:05:09"));
        QCOMPARE(Cell(0, 2), QString::fromStdString(store::DateTimeToStr(kNow)));
        // The two \xB6 marks between the lines show as a single space.
        QCOMPARE(Cell(0, 3), QString("First line Second line 2"));
        const QFontMetrics metrics = dlg->strgrRemovedNotes->fontMetrics();
        // Strictly wider than the text, because a cell also needs room for its margins.
        QVERIFY2(dlg->strgrRemovedNotes->columnWidth(1) > metrics.horizontalAdvance(Cell(0, 1)),
                 "the date written shows whole");
        QVERIFY(dlg->strgrRemovedNotes->columnWidth(2) > metrics.horizontalAdvance(Cell(0, 2)));
        QVERIFY(dlg->lblNone->isHidden());
        // Keyboard first: the list has the focus, the newest note is selected.
        QCOMPARE(QApplication::focusWidget(), dlg->strgrRemovedNotes);
        QCOMPARE(dlg->SelectedNote()->id, 2);
        QVERIFY(dlg->btnRestore->isEnabled());
        QVERIFY(dlg->btnDeleteForGood->isEnabled());
    }

    void enterPutsTheSelectedNoteBackAtTheEnd() {
        Prepare(5);
        QVERIFY(notes->SectionExists("2"));
        Open();
        // The selection starts on row 0, note 2, so one step down reaches note 1.
        QTest::keyClick(dlg->strgrRemovedNotes, Qt::Key_Down); // note 1
        QTest::keyClick(dlg->strgrRemovedNotes, Qt::Key_Return);
        QCOMPARE(restores, 1);
        // Its own ID is still in the list: it comes back under a new one, at the end.
        const std::int32_t back = list.FNoteIds[static_cast<std::size_t>(list.FLastIndex)];
        QVERIFY(back != 1);
        // The old entry 1 stays where it was and the new ID is appended after 5.
        QCOMPARE(NotesList(), "1;2;3;4;5;" + std::to_string(back) + ";");
        QCOMPARE(notes->ReadString(std::to_string(back), "Subject", ""), std::string("Caf\xE9 1"));
        QCOMPARE(dlg->strgrRemovedNotes->rowCount(), 2);
        // Rows 2, 1, 3 have become 2, 3: the selection stays on row 1, which now holds note 3.
        QCOMPARE(dlg->SelectedNote()->id, 3); // the next one is selected

        QTest::mouseClick(dlg->btnRestore, Qt::LeftButton);
        QCOMPARE(restores, 2);
        QCOMPARE(dlg->strgrRemovedNotes->rowCount(), 1);
    }

    void deleteForGoodAsksOnceAndNoKeepsTheNote() {
        Prepare(5);
        Open();
        QString asked;
        // Set up before the key press, since the question runs its own event loop and keyClick
        // does not return until it is answered.
        AnswerNextModal([&](QWidget* w) { asked = Answer(w, QMessageBox::No); });
        QTest::keyClick(dlg->strgrRemovedNotes, Qt::Key_Delete);
        QCOMPARE(asked, QString("Delete the note \"Café 2\" for good? It cannot be brought back."));
        QCOMPARE(dlg->strgrRemovedNotes->rowCount(), 3);
        QCOMPARE(trash->List().size(), std::size_t{3});

        // Enter answers No too: Yes must be chosen on purpose.
        AnswerNextModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
        QTest::mouseClick(dlg->btnDeleteForGood, Qt::LeftButton);
        QCOMPARE(trash->List().size(), std::size_t{3});

        {
            EveryQuestion yes(QMessageBox::Yes);
            QTest::mouseClick(dlg->btnDeleteForGood, Qt::LeftButton);
            // Exactly one question: a second confirmation would have been answered Yes as well and
            // would make this 2.
            QCOMPARE(yes.Count(), 1);
        }
        QCOMPARE(trash->List().size(), std::size_t{2});
        QCOMPARE(dlg->strgrRemovedNotes->rowCount(), 2);
        QCOMPARE(Cell(0, 0), QString("Café 1"));
        QCOMPARE(restores, 0);
        // Deleting for good touches the trash alone; the note with the same ID in the notes file
        // keeps its place.
        QCOMPARE(NotesList(), std::string("1;2;3;4;5;"));
    }

    void aFullListRefusesWithTheCapacityMessage() {
        Prepare(store::NOTES_CAPACITY);
        Open();
        QString message;
        AnswerNextModal([&](QWidget* w) { message = Answer(w, QMessageBox::Ok); });
        // Key_Enter is the keypad's key, distinct from Key_Return, and must restore as well.
        QTest::keyClick(dlg->strgrRemovedNotes, Qt::Key_Enter);
        QCOMPARE(message, QString("Impossible d'ajouter plus de 250 notes"));
        // The refused note must not be lost: it stays in the trash view, and the list stays at its
        // 250 notes.
        QCOMPARE(dlg->strgrRemovedNotes->rowCount(), 3);
        QCOMPARE(list.Count(), 250);
    }

    void aFailureIsToldAndTheListShowsWhatIsLeft() {
        Prepare(5);
        Open();
        // The entry went behind the dialog's back.
        trash->Delete(*dlg->SelectedNote());
        QString message;
        AnswerNextModal([&](QWidget* w) { message = Answer(w, QMessageBox::Ok); });
        QTest::mouseClick(dlg->btnRestore, Qt::LeftButton);
        // Lets events queued by the click run before the message and the rows are checked.
        QTest::qWait(50);
        QCOMPARE(message, QString("The note could not be put back: The note \"Café 2\" is no "
                                  "longer among the removed notes"));
        // The dialog has read the trash again after the failure, so the stale row of note 2 is
        // gone.
        QCOMPARE(dlg->strgrRemovedNotes->rowCount(), 2);
    }

    void anEmptyTrashSaysSoAndOffersNothing() {
        Prepare(5);
        for (const store::RemovedNote& note : trash->List()) {
            trash->Delete(note);
        }
        Open();
        QCOMPARE(dlg->strgrRemovedNotes->rowCount(), 0);
        QVERIFY(dlg->lblNone->isVisible());
        QCOMPARE(dlg->lblNone->text(), QString("No note was removed in the last 30 days."));
        QVERIFY(!dlg->btnRestore->isEnabled());
        QVERIFY(!dlg->btnDeleteForGood->isEnabled());
        QCOMPARE(QApplication::focusWidget(), dlg->btnClose);
        // Sent straight to the table although Close has the focus. Neither key may open a
        // question, as no answer is set up for one here.
        QTest::keyClick(dlg->strgrRemovedNotes, Qt::Key_Return);
        QTest::keyClick(dlg->strgrRemovedNotes, Qt::Key_Delete);
        QCOMPARE(restores, 0);
        QTest::keyClick(dlg.get(), Qt::Key_Escape);
        QVERIFY(!dlg->isVisible());
    }
};

QTEST_MAIN(RemovedNotesDlgTest)
#include "RemovedNotesDlgTest.moc"
