// The removed notes and the copies of the notes file, wired into the main window: the two menu
// commands open their dialogs, a removal says how to get the note back and asks before it
// removes for good, a note or a copy put back shows in the list at once, a failed backup is told
// once, and the start tidies the profile's data folder.

#include "StartedMain.h"

#include "dialogs/RemovedNotesDlg.h"
#include "dialogs/RestoreBackupDlg.h"
#include "platform/Desktop.h"
#include "platform/StringTable.h"
#include "store/DataFolder.h"
#include "store/Profiles.h"
#include "store/Trash.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QTest>

#include <ctime>
#include <filesystem>

namespace {

TfrMain* StartActive(StartedMain& app, int notes) {
    app.WriteProfile();
    app.WriteNotes(notes);
    TfrMain* w = app.Start();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w)) {
        qWarning("the main window did not become active");
    }
    return w;
}

std::filesystem::path ProfileData(const StartedMain& app, const char* profile = "Anne") {
    return store::ProfileDataFolder(app.Env().DataHome().toStdString() + "/Quillet", profile);
}

// A file where a folder of the profile's data folder goes: every write into it fails, as root
// too.
void Block(const StartedMain& app, const char* folder) {
    std::filesystem::create_directories(ProfileData(app));
    QFile file(QString::fromStdString((ProfileData(app) / folder).string()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("in the way");
}

// Opens the main menu with Alt+M and runs its item of `letter`, as the keyboard does.
void RunMenuItem(TfrMain* w, Qt::Key letter) {
    // A dialog closed before hands the focus back only once the window is active again.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->memoNote->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_M, Qt::AltModifier);
    QWidget* popup = QApplication::activePopupWidget();
    QVERIFY(popup);
    QTest::keyClick(popup, letter);
}

QString ListValue(const StartedMain& app) {
    return QString::fromStdString(
        store::IniFile(app.NotesPath().toStdString()).ReadString("Notes", "Notes", "<missing>"));
}

QStringList RowSubjects(const TfrMain* w) {
    QStringList subjects;
    for (int row = 0; row < w->strgrNotesList->rowCount(); ++row) {
        subjects << w->strgrNotesList->item(row, 0)->text();
    }
    return subjects;
}

// Answers a question box with Yes or No and keeps its text.
void AnswerQuestion(QWidget* modal, bool yes, QString* text = nullptr) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    QVERIFY(box);
    if (text) {
        *text = box->text();
    }
    box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
}

} // namespace

class TrashBackupsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { platform::OverrideTrayAvailable(0); }

    // Each is made at its first use, reached from the keyboard, and hinted in the status bar.
    void theMenuItemsOpenTheirDialogs() {
        StartedMain app;
        TfrMain* w = StartActive(app, 3);
        QCOMPARE(w->mnuRemovedNotes->text(), LoadStr(1700));
        QCOMPARE(w->mnuRestoreBackup->text(), LoadStr(1702));
        QCOMPARE(w->mnuRemovedNotes->statusTip(), LoadStr(1701));
        QCOMPARE(w->mnuRestoreBackup->statusTip(), LoadStr(1703));
        QVERIFY(w->mnuMenu->actions().contains(w->mnuRemovedNotes));
        QVERIFY(w->mnuMenu->actions().contains(w->mnuRestoreBackup));
        const auto made = [] {
            int count = 0;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                count +=
                    qobject_cast<TdlgRemovedNotes*>(top) || qobject_cast<TdlgRestoreBackup*>(top);
            }
            return count;
        };
        QCOMPARE(made(), 0);

        const struct {
            Qt::Key letter;
            const char* dialog;
        } items[] = {{Qt::Key_N, "TdlgRemovedNotes"}, {Qt::Key_B, "TdlgRestoreBackup"}};
        for (const auto& item : items) {
            QString opened;
            AnswerNextModal([&](QWidget* modal) {
                opened = modal->metaObject()->className();
                QTest::keyClick(modal, Qt::Key_Escape);
            });
            RunMenuItem(w, item.letter);
            QTRY_COMPARE(opened, QString(item.dialog));
            QTRY_VERIFY(!QApplication::activeModalWidget());
        }
        QCOMPARE(made(), 2);
        QCOMPARE(&app::RemovedNotesDialog(), &app::RemovedNotesDialog());
    }

    // With the prompt off, one Ctrl+Delete removes the note; the status bar says how to get it
    // back, and the dialog puts it back at the end of the list and of the notes file.
    void aRemovalWithoutThePromptIsTakenBack() {
        StartedMain app;
        TfrMain* w = StartActive(app, 3);
        w->FDontPromptRemoval = true;
        w->NextNote();
        QCOMPARE(w->Session().CurrentNote(), 2);
        QTest::keyClick(w->memoNote, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(ListValue(app), QString("1;3;"));
        QCOMPARE(w->StatusBarPanel0->text(), LoadStr(1719));
        QCOMPARE(w->Session().CurrentNote(), 3);
        // Leaving the menu bar gives back the word; typing ends it.
        QStatusTipEvent left{QString()};
        QApplication::sendEvent(w, &left);
        QCOMPARE(w->StatusBarPanel0->text(), LoadStr(1719));

        QStringList listed;
        AnswerNextModal([&](QWidget* modal) {
            auto* dlg = qobject_cast<TdlgRemovedNotes*>(modal);
            QVERIFY(dlg);
            for (int row = 0; row < dlg->strgrRemovedNotes->rowCount(); ++row) {
                listed << dlg->strgrRemovedNotes->item(row, 0)->text();
            }
            QTest::keyClick(dlg->strgrRemovedNotes, Qt::Key_Return); // Restore
            QTest::mouseClick(dlg->btnClose, Qt::LeftButton);
        });
        RunMenuItem(w, Qt::Key_N);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(listed, QStringList{"Note 2"});
        QCOMPARE(ListValue(app), QString("1;3;2;"));
        QCOMPARE(NoteField(app.NotesPath(), 2, "Note"), QString("Body 2"));
        QCOMPARE(RowSubjects(w), (QStringList{"Note 1", "Note 3", "Note 2"}));
        QCOMPARE(w->ListStatusBar->text(), QString("3 notes"));
        // The note shown stays shown, and selected.
        QCOMPARE(w->Session().CurrentNote(), 3);
        QCOMPARE(w->strgrNotesList->currentRow(), 1);
        QTest::keyClicks(w->memoNote, "x");
        QVERIFY(w->StatusBarPanel0->text().isEmpty());
    }

    void aTrashThatCannotBeWrittenAsksFirst_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No keeps the note") << false;
        QTest::newRow("Yes removes it for good") << true;
    }
    void aTrashThatCannotBeWrittenAsksFirst() {
        QFETCH(bool, yes);
        StartedMain app;
        Block(app, "trash");
        TfrMain* w = StartActive(app, 3);
        w->FDontPromptRemoval = true;
        QString question;
        AnswerNextModal([&](QWidget* modal) { AnswerQuestion(modal, yes, &question); });
        QTest::keyClick(w->memoNote, Qt::Key_Delete, Qt::ControlModifier);
        QTRY_VERIFY(!question.isEmpty());
        QVERIFY2(question.startsWith("The note cannot be kept among the removed notes ("),
                 qPrintable(question));
        QVERIFY2(question.endsWith("). Remove it for good?"), qPrintable(question));
        QCOMPARE(ListValue(app), yes ? QString("2;3;") : QString("1;2;3;"));
        QCOMPARE(w->Session().CurrentNote(), yes ? 2 : 1);
        QCOMPARE(w->strgrNotesList->rowCount(), yes ? 2 : 3);
        QVERIFY(w->StatusBarPanel0->text() != LoadStr(1719));
    }

    // A copy put back replaces the notes file and the list on screen, after a question.
    void aBackupPutBackShowsItsNotes() {
        StartedMain app;
        TfrMain* w = StartActive(app, 3);
        const QByteArray before = app.NotesBytes();
        QTest::keyClick(w->memoNote, Qt::Key_Insert, Qt::ControlModifier); // the day's copy first
        QCOMPARE(w->strgrNotesList->rowCount(), 4);
        QTest::keyClicks(w->memoNote, "typed into the new note");

        int copies = 0;
        QString question;
        AnswerNextModal([&](QWidget* modal) {
            auto* dlg = qobject_cast<TdlgRestoreBackup*>(modal);
            QVERIFY(dlg);
            copies = dlg->strgrBackups->rowCount();
            QCOMPARE(dlg->strgrBackups->item(0, 1)->text(), QString("3"));
            AnswerNextModal([&](QWidget* box) { AnswerQuestion(box, true, &question); });
            QTest::mouseClick(dlg->btnRestore, Qt::LeftButton);
        });
        RunMenuItem(w, Qt::Key_B);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(copies, 1);
        QVERIFY2(question.startsWith("Replace the notes with the copy of "), qPrintable(question));
        QCOMPARE(app.NotesBytes(), before);
        QCOMPARE(RowSubjects(w), (QStringList{"Note 1", "Note 2", "Note 3"}));
        QCOMPARE(w->ListStatusBar->text(), QString("3 notes"));
        QCOMPARE(w->Session().CurrentNote(), 1);
        QCOMPARE(w->memoNote->toPlainText(), QString("Body 1"));
        QVERIFY(!w->tmrSave->isActive());
        // The file as it was, with what was typed, is among the copies now.
        const std::vector<store::BackupCopy> after = w->Session().BackupCopies();
        QCOMPARE(after.size(), std::size_t(2));
        QCOMPARE(after.front().notes, 4);
    }

    void aFailedBackupIsToldOnceAndTheSaveGoesOn() {
        StartedMain app;
        Block(app, "backups");
        TfrMain* w = StartActive(app, 3);
        QTest::keyClick(w->memoNote, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(w->memoNote, "A");
        QVERIFY(w->SaveCurrentNote());
        QCOMPARE(NoteField(app.NotesPath(), 1, "Note"), QString("Body 1A"));
        QVERIFY2(w->StatusBarPanel0->text().startsWith(LoadStr(1721).arg(QString())),
                 qPrintable(w->StatusBarPanel0->text()));
        QTest::keyClicks(w->memoNote, "B");
        QVERIFY(w->StatusBarPanel0->text().isEmpty());
        QVERIFY(w->SaveCurrentNote());
        QVERIFY(w->StatusBarPanel0->text().isEmpty());
        QCOMPARE(NoteField(app.NotesPath(), 1, "Note"), QString("Body 1AB"));
    }

    // The start deletes what was removed more than 30 days ago; a profile removed and made again
    // with the same name finds the rest.
    void aProfileMadeAgainFindsItsRemovedNotes() {
        const std::time_t now = std::time(nullptr);
        StartedMain app;
        {
            store::Trash trash(ProfileData(app));
            for (const auto& [subject, daysAgo] : {std::pair{"Old", 31}, std::pair{"Recent", 2}}) {
                store::RemovedNote note;
                note.id = 40 + daysAgo;
                note.profile = "Anne";
                note.removed = now - std::time_t{daysAgo} * 24 * 60 * 60;
                note.subject = subject;
                trash.Put(note);
            }
        }
        StartActive(app, 3);
        app.Stop();
        {
            store::Registry reg = StartedMain::Reg();
            reg.DeleteKey(store::hivelayout::ProfileKey("Anne"));
            reg.OpenKey(store::hivelayout::kSettingsKey, false);
            reg.WriteString(
                store::hivelayout::kUsers,
                store::RemoveProfileEntry(reg.ReadString(store::hivelayout::kUsers), "Anne"));
            reg.CloseKey();
            const std::string elsewhere = app.Env().Path().toStdString() + "/other.ini";
            QVERIFY(store::CreateProfile(reg, "Anne", elsewhere, now, store::NotesEncoding::Utf8)
                        .created);
        }
        TfrMain* w = app.Start();
        QStringList listed;
        AnswerNextModal([&](QWidget* modal) {
            auto* dlg = qobject_cast<TdlgRemovedNotes*>(modal);
            QVERIFY(dlg);
            for (int row = 0; row < dlg->strgrRemovedNotes->rowCount(); ++row) {
                listed << dlg->strgrRemovedNotes->item(row, 0)->text();
            }
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        w->mnuRemovedNotes->trigger();
        QCOMPARE(listed, QStringList{"Recent"});
    }
};

QUILLET_TEST_MAIN(TrashBackupsTest)
#include "TrashBackupsTest.moc"
