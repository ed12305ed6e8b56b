// Removed notes and the copies of the notes file: the profile's data folder taken into use at
// start, the two menu commands, and what their dialogs do to the notes on screen. The session
// decides and writes; the window shows.

#include "main/Main.h"

#include "main/MainShared.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/Xdg.h"
#include "store/DataFolder.h"

using namespace mainwindow;

void TfrMain::OpenDataFolder() {
    const std::string profile = platform::ToStd(FProfileName);
    FSession.UseDataFolder(store::ProfileDataFolder(platform::xdg::DataFolder(), profile), profile);
    // Under the single-instance lock no write of ours is under way: what one left is a leftover.
    FSession.TidyDataFolder();
}

void TfrMain::TellBackupFailure() {
    const std::string why = FSession.TakeBackupFailure();
    if (why.empty()) {
        return;
    }
    FBackupWord = LoadStr(1721).arg(platform::FromStd(why));
    ShowLastingWord();
}

void TfrMain::mnuRemovedNotesClick() {
    if (RunRemovedNotesDialog) {
        RunRemovedNotesDialog();
    }
}

void TfrMain::mnuRestoreBackupClick() {
    if (RunRestoreBackupDialog) {
        RunRestoreBackupDialog();
    }
}

std::vector<store::RemovedNote> TfrMain::RemovedNotes() const {
    return FSession.RemovedNotes();
}

void TfrMain::RestoreRemovedNote(const store::RemovedNote& removed) {
    const store::RestoredNote restored = FSession.RestoreRemoved(removed);
    // The note being edited stays on screen, its edits pending; the list gains a last row.
    FillNotesList();
    SelectRowOfCurrentNote();
    TellBackupFailure();
    if (!restored.message.empty()) {
        ShowMessage(platform::FromStd(restored.message));
    }
    if (!restored.entryStayed.empty()) {
        ShowMessage(LoadStr(1732).arg(platform::FromStd(restored.entryStayed)));
    }
}

void TfrMain::DeleteRemovedNote(const store::RemovedNote& removed) {
    FSession.DeleteRemoved(removed);
}

std::vector<store::BackupCopy> TfrMain::BackupCopies() const {
    return FSession.BackupCopies();
}

void TfrMain::RestoreBackup(const store::BackupCopy& copy) {
    const std::int32_t show = FSession.RestoreBackup(copy);
    FillNotesList();
    if (show >= 0) {
        ShowNote(show);
    } else {
        ShowNoNote();
    }
    TellBackupFailure();
}
