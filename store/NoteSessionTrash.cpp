// The note session's removed notes and backups: the trash and the copies of the notes file in
// the profile's data folder, and what putting either back does to the notes held.

#include "store/NoteSession.h"

#include "store/IniText.h"

#include <system_error>
#include <utility>

namespace store {

// Keeps a session's trash and backup copies, and brings the held notes back in step with the file
// after either is put back. The data folder has to be set first: until then backups are skipped,
// lists come back empty and restores throw. The public entry points take mutex_, while helpers
// such as PutIntoTrash and ReadAgainLocked take no lock and count on the caller holding it. A
// restore first brings session and file together, then changes the file, and last reads it again.
void NoteSession::UseDataFolder(const std::filesystem::path& profileFolder,
                                std::string profileName) {
    const std::lock_guard lock(mutex_);
    profileName_ = std::move(profileName);
    dataFolder_ = profileFolder;
    trash_.emplace(profileFolder);
    backups_.emplace(profileFolder);
}

void NoteSession::SetWallClock(std::function<std::time_t()> clock) {
    const std::lock_guard lock(mutex_);
    wallClock_ = std::move(clock);
}

// Without a clock set, or after an empty one is set, this is the system time.
std::time_t NoteSession::WallNow() const {
    return wallClock_ ? wallClock_() : std::time(nullptr);
}

int NoteSession::TidyDataFolder() {
    const std::lock_guard lock(mutex_);
    // UseDataFolder sets trash_ and backups_ together, so testing one covers both.
    if (!trash_) {
        return 0;
    }
    const int pruned = trash_->Prune(WallNow());
    backups_->RemoveLeftovers();
    return pruned;
}

void NoteSession::BackUpBeforeWrite() {
    if (!backups_) {
        return;
    }
    Backups::Outcome outcome = backups_->BeforeSave(path_, WallNow());
    // A failed backup does not stop the write that follows; its message waits in backupFailure_,
    // and a later success does not clear it.
    if (!outcome.tell.empty()) {
        backupFailure_ = std::move(outcome.tell);
    }
}

void NoteSession::BackUpBeforeRewriteLocked() {
    if (!backups_) {
        return;
    }
    Backups::Outcome outcome = backups_->BeforeRewrite(path_, WallNow());
    if (!outcome.tell.empty()) {
        backupFailure_ = std::move(outcome.tell);
    }
}

void NoteSession::BackUpBeforeRewrite() {
    const std::lock_guard lock(mutex_);
    BackUpBeforeRewriteLocked();
}

std::string NoteSession::TakeBackupFailure() {
    const std::lock_guard lock(mutex_);
    // The message is handed out once; the next call returns an empty string unless another backup
    // has failed.
    return std::exchange(backupFailure_, {});
}

// Needs trash_ to be set, as it is used here without a test.
RemovedNote NoteSession::PutIntoTrash(std::int32_t id, std::time_t now) {
    std::error_code error;
    // If the check itself fails, the file counts as present, so the held copy is used only when
    // the file is known to be gone.
    if (std::filesystem::exists(path_, error) || error) {
        return trash_->Put(IniFile(path_), id, profileName_, now);
    }
    // The file vanished: the note is what the session holds of it, which the file made anew
    // will no longer have.
    RemovedNote note;
    note.id = id;
    note.profile = profileName_;
    note.removed = now;
    const int slot = list_.SlotOf(id);
    // An id not in the list still gets an entry, with its texts left empty.
    if (slot >= 0) {
        const HeldNote& held = notes_[static_cast<std::size_t>(slot)];
        note.subject = held.subject.bytes;
        note.date = held.date.bytes;
        note.note = held.body.bytes;
    }
    return trash_->Put(std::move(note));
}

std::vector<RemovedNote> NoteSession::RemovedNotes() const {
    const std::lock_guard lock(mutex_);
    return trash_ ? trash_->List() : std::vector<RemovedNote>{};
}

RestoredNote NoteSession::RestoreRemoved(const RemovedNote& removed) {
    const std::lock_guard lock(mutex_);
    if (!trash_) {
        throw StoreError("There are no removed notes to put back");
    }
    // The list the note joins is the file's, with what changed outside merged.
    SyncQuietly(std::chrono::steady_clock::now());
    // Tested after the sync, because merging can change how many slots are free, and before the
    // backup and the restore.
    if (!SlotOfAddition(list_)) {
        throw NotesFullError();
    }
    RestoredNote restored;
    // The restore writes into the file: one that vanished would come back with this note alone.
    if (FileVanished()) {
        bool asHeld = false;
        const IniFile::Written written =
            WriteOrMakeAnew(list_, Write{}, {{kNotesSection, kNotesKey, NoteIdsValue(list_)}},
                            restored.message, asHeld);
        Adopt(written.bytes, written.stamp);
    }
    BackUpBeforeWrite();
    // Restore works on a copy, so list_ stays as it was if it throws.
    NoteList list = list_;
    IniFile notes(path_);
    const Trash::Restored back = trash_->Restore(removed, notes, list, ids_);
    list_ = list;
    Reload();
    restored.slot = list_.FLastIndex;
    restored.id = back.id;
    restored.entryStayed = back.entryStayed;
    return restored;
}

bool NoteSession::DeleteRemoved(const RemovedNote& removed) {
    const std::lock_guard lock(mutex_);
    return trash_ ? trash_->Delete(removed) : false;
}

std::vector<BackupCopy> NoteSession::BackupCopies() const {
    const std::lock_guard lock(mutex_);
    return backups_ ? backups_->List() : std::vector<BackupCopy>{};
}

std::int32_t NoteSession::RestoreBackup(const BackupCopy& copy) {
    const std::lock_guard lock(mutex_);
    if (!backups_) {
        throw StoreError("There are no copies of the notes file to put back");
    }
    // What the user typed goes into the file first, and so into the copy made of it.
    const SaveOutcome saved = SaveLocked(SaveReason::SavePoint, Clock::now());
    // A failed save ends the restore here, before the copy replaces the file and the unsaved text
    // is lost.
    if (!saved.saved) {
        throw StoreError(saved.message);
    }
    backups_->Restore(copy, path_, WallNow());
    // The lock is already held, so the variant that takes none is called.
    return ReadAgainLocked();
}

std::int32_t NoteSession::ReadAgain() {
    const std::lock_guard lock(mutex_);
    return ReadAgainLocked();
}

std::int32_t NoteSession::ReadAgainLocked() {
    FileStamp stamp;
    const std::optional<std::string> bytes = ReadWholeFile(path_, &stamp);
    NoteList list;
    if (bytes) {
        // Stays empty when the file has no list key.
        std::string listValue;
        ReadKeysOfSectionsInText(
            *bytes, {std::string(kNotesSection)}, {kNotesKey},
            [&](std::size_t, std::size_t, std::string_view value) { listValue = value; });
        LoadNoteIds(listValue, list);
    }
    const std::int32_t was = current_;
    list_ = list;
    if (bytes) {
        Adopt(*bytes, stamp);
    } else {
        // With no file the session becomes empty: no notes, no stamp and the hash of an empty
        // text.
        notes_.clear();
        stamp_.reset();
        hash_ = std::hash<std::string_view>{}({});
    }
    // The note shown before stays if its id is still listed, even in another slot. Otherwise the
    // first one is taken: with 7 current and a list of 3 and 5, the result is 3. An empty list
    // gives -1.
    const std::int32_t show = list_.SlotOf(was) >= 0 ? was
                              : list_.Count() > 0    ? list_.FNoteIds[0]
                                                     : -1;
    MakeCurrent(show);
    return show;
}

} // namespace store
