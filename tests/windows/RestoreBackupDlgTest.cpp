// The restore-a-backup dialog over real copies in a temporary folder, driven with keys and
// clicks; its question and messages answered from a timer.

#include "TestEnv.h"

#include "dialogs/RestoreBackupDlg.h"
#include "platform/ModalResult.h"
#include "store/DataFolder.h"
#include "store/DateText.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <ctime>
#include <memory>

namespace {

// Noon local time on 1 January 2024 plus `day` days: Noon(0) is the 1st, Noon(2) the 3rd. Days
// past the end of the month are carried over by mktime.
std::time_t Noon(int day) {
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mday = 1 + day;
    local.tm_hour = 12;
    // Leaves it to mktime to find out whether summer time applies, so the hour stays 12 in any
    // time zone.
    local.tm_isdst = -1;
    return mktime(&local);
}

// The mark goes into each subject, so comparing bytes tells which version of the file is in place,
// not just how many notes it has.
QByteArray NotesText(int notes, const char* mark) {
    QByteArray text = "[Notes]\r\nNotes=";
    for (int id = 1; id <= notes; ++id) {
        text += QByteArray::number(id) + ";";
    }
    text += "\r\n";
    for (int id = 1; id <= notes; ++id) {
        text += "[" + QByteArray::number(id) + "]\r\nSubject=" + mark + "\r\n";
    }
    return text;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The QFile closes as it goes out of scope, so the bytes are on disk before the caller makes a
    // copy of the file.
    file.write(bytes);
}

QString Answer(QWidget* w, QMessageBox::StandardButton button) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) {
        return QStringLiteral("<not a message box>");
    }
    // Taken while the box is certain to exist; after the click its owner may destroy it.
    QString text = box->text();
    if (QAbstractButton* b = box->button(button)) {
        b->click();
    } else {
        box->close();
    }
    return text;
}

} // namespace

// Prepare makes real copies by writing the notes file and backing it up in turn; Open shows a
// dialog whose actions list and restore them. The outcome is checked in the bytes of the notes
// file, the list of copies, the dialog's result and the count of reloads. The versions hold 3, 2
// and 1 notes, so a note count is enough to identify one.
class RestoreBackupDlgTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<store::Backups> backups;
    std::unique_ptr<TdlgRestoreBackup> dlg;
    QString notes;
    int reloads = 0;

    // Copies on days 0 (3 notes) and 1 (2 notes), and one whose list cannot be read; the notes
    // file now holds one note.
    void Prepare() {
        notes = dir->path() + "/notes.ini";
        backups = std::make_unique<store::Backups>(
            store::ProfileDataFolder(dir->path().toStdString() + "/data/Quillet", "Anne"));
        WriteFile(notes, NotesText(3, "day 0"));
        // Each copy must be taken before the next WriteFile overwrites its content. The days are
        // passed in, so the two copies get different times however fast the test runs.
        QVERIFY(backups->BeforeSave(notes.toStdString(), Noon(0)).made);
        WriteFile(notes, NotesText(2, "day 1"));
        QVERIFY(backups->BeforeRewrite(notes.toStdString(), Noon(1)).made);
        // Written straight into the backup folder, as the x in the list is no note ID. The date in
        // its name is earlier than both other copies, which puts it in the last row.
        WriteFile(
            QString::fromStdString((backups->Folder() / "notes-2023-12-01-120000.ini").string()),
            "[Notes]\r\nNotes=1;x;\r\n");
        WriteFile(notes, NotesText(1, "now"));
    }

    void Open() {
        dlg = std::make_unique<TdlgRestoreBackup>(
            TdlgRestoreBackup::Actions{[this] { return backups->List(); },
                                       [this](const store::BackupCopy& copy) {
                                           // Day 2 is later than both copies, so the copy kept of
                                           // the current notes becomes the newest.
                                           backups->Restore(copy, notes.toStdString(), Noon(2));
                                           // Reached only when Restore returns; a restore that
                                           // throws is not counted.
                                           ++reloads;
                                       }});
        dlg->show();
        dlg->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    }

    QString Cell(int row, int column) const {
        const QTableWidgetItem* item = dlg->strgrBackups->item(row, column);
        return item ? item->text() : QString();
    }

private slots:
    void init() {
        env = std::make_unique<TestEnv>();
        dir = std::make_unique<QTemporaryDir>();
        reloads = 0;
    }
    void cleanup() {
        // The dialog's actions use backups, so it goes before them, and the folder with the files
        // goes after both.
        dlg.reset();
        backups.reset();
        dir.reset();
        env.reset();
    }

    void listsTheCopiesNewestFirstWithTheirNotes() {
        Prepare();
        Open();
        QCOMPARE(dlg->windowTitle(), QString("Restore a backup"));
        QCOMPARE(dlg->size(), QSize(351, 281));
        QCOMPARE(dlg->strgrBackups->horizontalHeaderItem(0)->text(), QString("Copy of"));
        QCOMPARE(dlg->strgrBackups->horizontalHeaderItem(1)->text(), QString("Notes"));
        QCOMPARE(dlg->strgrBackups->rowCount(), 3);
        QCOMPARE(Cell(0, 0), QString::fromStdString(store::DateTimeToStr(Noon(1))));
        QCOMPARE(Cell(0, 1), QString("2"));
        QCOMPARE(Cell(1, 1), QString("3"));
        // This copy has a count of -1, which must show as a word and not as a number.
        QCOMPARE(Cell(2, 1), QString("unreadable"));
        QCOMPARE(QApplication::focusWidget(), dlg->strgrBackups);
        QCOMPARE(dlg->SelectedCopy()->notes, 2);
        QVERIFY(dlg->lblNone->isHidden());
    }

    void restoreAsksFirstAndNoChangesNothing() {
        Prepare();
        Open();
        // From row 0, the copy of day 1 with 2 notes, to row 1, the copy of day 0 with 3. The
        // question must name this one and not the newest.
        QTest::keyClick(dlg->strgrBackups, Qt::Key_Down);
        QString asked;
        // Must be in place before the key press, which returns only after the question has been
        // answered.
        AnswerNextModal([&](QWidget* w) { asked = Answer(w, QMessageBox::No); });
        QTest::keyClick(dlg->strgrBackups, Qt::Key_Return);
        QCOMPARE(asked, QString("Replace the notes with the copy of %1 (3 notes)? The notes as "
                                "they are now are kept as a copy first.")
                            .arg(QString::fromStdString(store::DateTimeToStr(Noon(0)))));
        // No leaves the file byte for byte as it was, and the dialog stays open for another
        // choice.
        QCOMPARE(FileBytes(notes), NotesText(1, "now"));
        QVERIFY(dlg->isVisible());
        QCOMPARE(reloads, 0);

        AnswerNextModal([](QWidget* w) { Answer(w, QMessageBox::Yes); });
        QTest::mouseClick(dlg->btnRestore, Qt::LeftButton);
        QCOMPARE(FileBytes(notes), NotesText(3, "day 0"));
        QCOMPARE(reloads, 1);
        // A successful restore closes the dialog with mrOk, unlike a refusal or a failure, which
        // leave it open.
        QCOMPARE(dlg->result(), int(mrOk));
        QVERIFY(!dlg->isVisible());
        // The notes as they were are the newest copy now.
        const std::vector<store::BackupCopy> copies = backups->List();
        // The three copies from Prepare plus the one made by the restore, whose single note is the
        // "now" version.
        QCOMPARE(copies.size(), std::size_t{4});
        QCOMPARE(copies.front().notes, 1);
    }

    void aCopyThatCannotBeRestoredIsToldAndTheDialogStays() {
        Prepare();
        Open();
        // The unreadable copy is the oldest and so the last row. It can still be selected and
        // tried; the refusal comes from the restore.
        QTest::keyClick(dlg->strgrBackups, Qt::Key_End);
        QCOMPARE(dlg->SelectedCopy()->notes, -1);
        QString message;
        // Two boxes follow one another within a single key press. The first handler clicks Yes and
        // then sets up the answer to the error message, which can open only once the question has
        // ended. `message` is captured by reference through both handlers, so it must live until
        // the second has run.
        AnswerNextModal([&message](QWidget* w) {
            Answer(w, QMessageBox::Yes);
            AnswerNextModal([&message](QWidget* box) { message = Answer(box, QMessageBox::Ok); });
        });
        QTest::keyClick(dlg->strgrBackups, Qt::Key_Enter);
        // Only the two ends are compared, since the name of the backup stands between them.
        QVERIFY2(message.startsWith("The copy could not be put back: The backup \""),
                 qPrintable(message));
        QVERIFY2(message.endsWith("\" holds a note list that cannot be read"), qPrintable(message));
        QCOMPARE(FileBytes(notes), NotesText(1, "now"));
        QVERIFY(dlg->isVisible());
        QCOMPARE(reloads, 0);
        QCOMPARE(dlg->strgrBackups->rowCount(), 3);
    }

    void noCopiesYet() {
        notes = dir->path() + "/notes.ini";
        // Prepare is not called, and nothing has created this folder inside the fresh temporary
        // one: listing it must give no copies rather than fail.
        backups = std::make_unique<store::Backups>(dir->path().toStdString() + "/data/Anne");
        Open();
        QCOMPARE(dlg->strgrBackups->rowCount(), 0);
        QVERIFY(dlg->lblNone->isVisible());
        QVERIFY(!dlg->btnRestore->isEnabled());
        QCOMPARE(QApplication::focusWidget(), dlg->btnClose);
        // With nothing selected, Return must neither ask nor close the dialog.
        QTest::keyClick(dlg->strgrBackups, Qt::Key_Return);
        QVERIFY(dlg->isVisible());
        QTest::keyClick(dlg.get(), Qt::Key_Escape);
        QVERIFY(!dlg->isVisible());
        // Escape ends the dialog with mrCancel, so a caller can tell it from a restore.
        QCOMPARE(dlg->result(), int(mrCancel));
    }
};

QTEST_MAIN(RestoreBackupDlgTest)
#include "RestoreBackupDlgTest.moc"
