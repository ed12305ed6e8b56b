// The main window and a notes file changed outside Quillet: the watch of the file and its
// folder, the look when the window is activated, and what the list, the editors and the
// messages show of a merge.

#include "StartedMain.h"

#include "store/IniFile.h"
#include "store/NoteList.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace {

// As a sync program writes: a temporary file in the folder renamed over the notes file.
void RenameOver(const QString& path, const QByteArray& bytes) {
    const QString temporary = QFileInfo(path).absolutePath() + "/.syncthing.notes.ini.tmp";
    QFile file(temporary);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    QVERIFY(::rename(QFile::encodeName(temporary), QFile::encodeName(path)) == 0);
}

QStringList Subjects(const TfrMain* w) {
    QStringList subjects;
    for (int row = 0; row < w->strgrNotesList->rowCount(); ++row) {
        subjects << w->strgrNotesList->item(row, 0)->text();
    }
    return subjects;
}

QByteArray Replaced(QByteArray text, const QByteArray& from, const QByteArray& to) {
    return text.replace(from, to);
}

// The subjects of the rows a search shows.
QStringList ShownRows(const TfrMain* w) {
    QStringList rows;
    for (int row = 0; row < w->strgrNotesList->rowCount(); ++row) {
        if (!w->strgrNotesList->isRowHidden(row)) {
            rows << w->strgrNotesList->item(row, 0)->text();
        }
    }
    return rows;
}

} // namespace

class OutsideChangesTest : public QObject {
    Q_OBJECT

private slots:
    void init() { platform::OverrideTrayAvailable(0); }

    // Another machine's sync program renames a changed file over the notes file, twice: the
    // rows, the count and the note shown follow about a second later each time.
    void aChangeFromOutsideReachesTheListAndTheNoteShown() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(3);
        TfrMain* w = app.Start();
        QByteArray text = app.NotesBytes();
        text = Replaced(text, "Note=Body 1", "Note=Changed elsewhere");
        text = Replaced(text, "Subject=Note 2", "Subject=Renamed elsewhere");
        text = Replaced(text, "Notes=1;2;3;", "Notes=1;2;4;");
        text += "[4]\r\nSubject=Added elsewhere\r\nDate=d4\r\nNote=Body 4\r\n";
        RenameOver(app.NotesPath(), text);
        QTRY_COMPARE_WITH_TIMEOUT(
            Subjects(w), QStringList({"Note 1", "Renamed elsewhere", "Added elsewhere"}), 3000);
        QCOMPARE(w->memoNote->toPlainText(), QString("Changed elsewhere"));
        QCOMPARE(w->ListStatusBar->text(), QString("3 notes"));
        QVERIFY(w->StatusBarPanel0->text().contains("2 notes changed, 1 added, 1 removed"));
        QVERIFY(!w->tmrSave->isActive()); // showing what came in is no edit
        QCOMPARE(app.NotesBytes(), text);

        // The rename ended the watch of the file; the folder's brought it back.
        RenameOver(app.NotesPath(), Replaced(text, "Note=Changed elsewhere", "Note=Again"));
        QTRY_COMPARE_WITH_TIMEOUT(w->memoNote->toPlainText(), QString("Again"), 3000);
    }

    // Coming back to the window looks at once, before the watch's second has passed.
    void activatingTheWindowLooksAtTheFile() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(2);
        TfrMain* w = app.Start();
        w->tmrSave->setInterval(60000);
        store::IniFile(app.NotesPath().toStdString()).WriteString("2", "Subject", "Outside");
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(w, &activate);
        QCOMPARE(Subjects(w), QStringList({"Note 1", "Outside"}));
    }

    // The body typed here and changed elsewhere too: the edit stays on screen and in the note,
    // the other version becomes a note of its own, and the user is told once, by name.
    void anEditAndAChangeElsewhereAreBothKept() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(2);
        TfrMain* w = app.Start();
        w->tmrSave->setInterval(60000);
        w->memoNote->setFocus();
        w->memoNote->moveCursor(QTextCursor::End);
        QTest::keyClicks(w->memoNote, " typed here");
        RenameOver(app.NotesPath(),
                   Replaced(app.NotesBytes(), "Note=Body 1", "Note=Body 1 changed elsewhere"));
        QString told;
        AnswerMessage(&told);
        QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), 3000);
        QCOMPARE(told, QString("The note \"Note 1\" was changed here and elsewhere. Both versions "
                               "are kept: the other one is the new note \"Note 1 (other "
                               "version)\"."));
        QCOMPARE(w->memoNote->toPlainText(), QString("Body 1 typed here"));
        QCOMPARE(Subjects(w), QStringList({"Note 1", "Note 1 (other version)", "Note 2"}));
        QCOMPARE(NoteField(app.NotesPath(), 1, "Note"), QString("Body 1 typed here"));
        QVERIFY(!w->tmrSave->isActive()); // the edit went into the merged file
        const std::string list =
            store::IniFile(app.NotesPath().toStdString()).ReadString("Notes", "Notes", "");
        const std::int32_t other = w->Session().List().FNoteIds[1];
        QCOMPARE(QString::fromStdString(list), QString("1;%1;2;").arg(other));
        QCOMPARE(NoteField(app.NotesPath(), other, "Note"), QString("Body 1 changed elsewhere"));
        // Nothing is told again.
        QTest::qWait(1500);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    // A conflict copy left while Quillet was not running is merged at start, told, and moved
    // into the profile's data folder.
    void aConflictCopyIsMergedAtStartAndMovedAway() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(2);
        const QString copy = app.Env().Path() + "/notes.sync-conflict-20240601-140509-ABCDEF7.ini";
        QFile file(copy);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Replaced(app.NotesBytes(), "Notes=1;2;", "Notes=1;2;5;") +
                   "[5]\r\nSubject=From the copy\r\nDate=d5\r\nNote=Body 5\r\n");
        file.close();
        QString told;
        AnswerMessage(&told);
        TfrMain* w = app.Start();
        QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), 3000);
        const QString moved =
            app.Env().DataHome() + "/Quillet/Anne/conflicts/" + QFileInfo(copy).fileName();
        QCOMPARE(told, QString("The conflict copy \"%1\" was merged (1 notes added, 0 kept twice) "
                               "and moved to \"%2\".")
                           .arg(QFileInfo(copy).fileName(), moved));
        QCOMPARE(Subjects(w), QStringList({"Note 1", "Note 2", "From the copy"}));
        QVERIFY(!QFile::exists(copy));
        QVERIFY(QFile::exists(moved));
    }

    // A removal here while the file changed outside, before the watch's second: the removal
    // takes the merge in first, and the rows are those of the merged list, not of the old one
    // with a row taken out.
    void aRemovalAfterAnUnseenChangeShowsTheMergedList() {
        StartedMain app;
        app.WriteProfile("Anne", [](store::Registry& reg) {
            reg.WriteBool(store::hivelayout::kDontPromptRemoval, true);
        });
        app.WriteNotes(3);
        TfrMain* w = app.Start();
        w->strgrNotesList->setFocus();
        QTest::keyClick(w->strgrNotesList, Qt::Key_Down);
        QCOMPARE(w->Session().CurrentNote(), 2);
        QByteArray text = app.NotesBytes();
        text = Replaced(text, "Subject=Note 1", "Subject=Renamed elsewhere");
        text = Replaced(text, "Notes=1;2;3;", "Notes=4;1;2;3;");
        text += "[4]\r\nSubject=Added elsewhere\r\nDate=d4\r\nNote=Body 4\r\n";
        RenameOver(app.NotesPath(), text);
        w->RemoveNote();
        QCOMPARE(Subjects(w), QStringList({"Added elsewhere", "Renamed elsewhere", "Note 3"}));
        QCOMPARE(w->ListStatusBar->text(), QString("3 notes"));
        QCOMPARE(w->Session().CurrentNote(), 3);
        QCOMPARE(w->edtSubject->text(), QString("Note 3"));
    }

    // During a search the rows follow a list that a merge changed, as they follow any rebuilt
    // list: a note removed elsewhere leaves its row, the others stay; the next search runs
    // over the merged texts.
    void aSearchFollowsAMerge() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(3);
        TfrMain* w = app.Start();
        w->tmrSave->setInterval(60000);
        w->OpenFindBar();
        QTest::keyClicks(w->edtFind, "body");
        QVERIFY(QTest::qWaitFor([w] { return !w->tmrFind->isActive(); }, 2000));
        QCOMPARE(ShownRows(w), QStringList({"Note 1", "Note 2", "Note 3"}));
        QByteArray text = app.NotesBytes();
        text = Replaced(text, "Notes=1;2;3;", "Notes=1;3;4;");
        text = Replaced(text, "Note=Body 3", "Note=Nothing to find");
        text = Replaced(text, "[2]\r\n", "[gone]\r\n");
        text += "[4]\r\nSubject=Added elsewhere\r\nDate=d4\r\nNote=Body 4\r\n";
        RenameOver(app.NotesPath(), text);
        QTRY_COMPARE_WITH_TIMEOUT(ShownRows(w), QStringList({"Note 1", "Note 3"}), 3000);
        QCOMPARE(w->ListStatusBar->text(), QString("2 of 3 notes"));
        w->edtFind->selectAll();
        QTest::keyClicks(w->edtFind, "ody");
        QVERIFY(QTest::qWaitFor([w] { return !w->tmrFind->isActive(); }, 2000));
        QCOMPARE(ShownRows(w), QStringList({"Note 1", "Added elsewhere"}));
    }

    // At 250 notes another machine's addition has no room: it waits in a file beside the notes
    // file, the user is told where, and it comes back once a note is removed.
    void aNoteBeyondTheCapacityWaitsUntilThereIsRoom() {
        StartedMain app;
        app.WriteProfile("Anne", [](store::Registry& reg) {
            reg.WriteBool(store::hivelayout::kDontPromptRemoval, true);
        });
        app.WriteNotes(store::NOTES_CAPACITY);
        TfrMain* w = app.Start();
        QByteArray text = app.NotesBytes();
        text = Replaced(text, "250;\r\n", "250;251;\r\n");
        text += "[251]\r\nSubject=Note 251\r\nDate=d\r\nNote=Body 251\r\n";
        QString told;
        AnswerMessage(&told);
        RenameOver(app.NotesPath(), text);
        QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), 3000);
        const QString beside = app.Env().Path() + "/notes (beyond 250 notes).ini";
        QCOMPARE(told, QString("The notes would number more than 250: 1 notes wait in \"%1\". "
                               "Remove notes to make room, and they come back.")
                           .arg(beside));
        QCOMPARE(w->ListStatusBar->text(), QString("250 notes"));
        QVERIFY(QFile::exists(beside));

        told.clear();
        AnswerMessage(&told);
        w->RemoveNote();
        QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), 3000);
        QCOMPARE(told, QString("1 notes that waited for room are back in the list."));
        QCOMPARE(w->ListStatusBar->text(), QString("250 notes"));
        QCOMPARE(Subjects(w).last(), QString("Note 251"));
        QVERIFY(!QFile::exists(beside));
    }
};

QUILLET_TEST_MAIN(OutsideChangesTest)
#include "OutsideChangesTest.moc"
