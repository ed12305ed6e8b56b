#pragma once
// The profile's notes while the program runs, and the note being edited: the list in memory
// with every listed note's fields, the current note with its texts as shown and as the user
// edited them, whether a save is pending, and the decisions around them: what a save writes,
// when a failed save is told and tried again, what an addition and a removal write and undo,
// which note follows a move or a removal, and how a notes file that vanished is made anew.
// The main window relays the user's texts and commands and shows what comes back; nothing here
// knows a window.
//
// Texts in and out are UTF-8; a body has CR LF line breaks, as the notes file counts them. The
// notes file's own encoding (UTF-8 or Windows-1252, store/NoteText.h) is kept with the file and
// used for every conversion of its text. One thread uses a session, but for SaveAtProcessEnd,
// which may come from any thread.

#include "store/Backups.h"
#include "store/FileIo.h"
#include "store/NoteList.h"
#include "store/NoteMerge.h"
#include "store/NoteModel.h"
#include "store/NoteSearch.h"
#include "store/NoteText.h"
#include "store/Trash.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace store {

// One field of a listed note as the session holds it.
struct HeldField {
    std::string bytes; // as the notes file holds it, in its encoding, a body with its pilcrows
    std::string text;  // as the editors show it: UTF-8, a body with CR LF
};
struct HeldNote {
    HeldField subject, date, body;
};

// A note as the editors show it.
struct NoteTexts {
    std::string subject, date, body;
};

// Why a save is asked for: the countdown, a save point of the user's (a move, an addition,
// closing the window), or the program's end.
enum class SaveReason { Timer, SavePoint, Ending };

// The lasting word while the note being edited could not be saved.
inline constexpr std::string_view kNotSavedYet = "This note is not saved yet";

// What a save did, for the window to show.
struct SaveOutcome {
    // Nothing is pending any more: the edits reached the file, or there was nothing to write.
    // False: the text stays in the editors, and a move that needed the save must not happen.
    bool saved = true;
    // A save is still pending, so the countdown goes on.
    bool pending = false;
    // For a message box, shown after the write: why the save failed (once for a run of failed
    // countdowns, at every save point the user asked for), or that the file was made anew.
    std::string message;
    // The word kNotSavedYet stands in the status bar while this holds.
    bool notSaved = false;
    // A word about the write for the status bar (the file layer's, such as a group it could not
    // keep); empty for none.
    std::string notice;
    // The list row whose subject the save changed, and the subject it now shows.
    struct Row {
        int slot;
        std::string subject;
    };
    std::optional<Row> changedRow;
};

// What a move or a row selection did: the save of the note left, and the note to show (none
// when the save failed: the note stays on screen).
struct MoveOutcome {
    SaveOutcome save;
    std::optional<std::int32_t> show;
};

struct AddOutcome {
    enum class Kind {
        Refused,    // the list is full: `message` says so, and nothing changed
        SaveFailed, // the note left could not be saved: `save` says so, and nothing was added
        Failed,     // the write failed: `message` says why, and nothing changed
        Added,      // the note is the last of the list, in the file and in memory
    };
    Kind kind = Kind::Refused;
    std::string message;
    SaveOutcome save;
    int slot = -1;
    std::int32_t id = -1;
    std::string date; // the new note's date text, as the file holds it
};

// What a conversion of the notes file did.
struct ConvertOutcome {
    // The file was rewritten; false when its bytes needed no change (ASCII only, UTF-8
    // already, or no file yet): only the encoding of what is written next changed.
    bool written = false;
    // The file layer's word about the write (WriteResult's notice), empty for none.
    std::string notice;
};

struct RemoveOutcome {
    bool removed = false;
    int slot = -1;          // the row taken out
    std::int32_t next = -1; // the note shown next, already current
    // Why the removal failed (nothing changed then), or that the file was made anew.
    std::string message;
    // The note went among the removed notes first, so it can be put back.
    bool inTrash = false;
    // Why the note could not be put among the removed notes: nothing changed, and only the
    // user can decide that it goes for good (Removal::ForGood).
    std::string trashFailure;
};

// How a removal treats the note: kept among the removed notes first, or gone for good.
enum class Removal { ThroughTrash, ForGood };

// A removed note put back at the end of the list.
struct RestoredNote {
    int slot = -1;
    std::int32_t id = -1;
    // Why its entry stayed among the removed notes although the note is back; empty when it
    // went.
    std::string entryStayed;
    // That the notes file, which had vanished, was made anew first.
    std::string message;
};

// What the looks at the notes file found and did since the window last asked: changes made
// outside Quillet (another machine through a synced folder, another program or account) merged
// note by note, the conflict copies of sync programs merged, and what the user must be told.
// Texts are UTF-8, as the editors show them.
struct OutsideNews {
    // The list or some of its notes changed: the rows and the count follow the session.
    bool listChanged = false;
    // Of the notes held before: how many now read as the file has them, came in, went.
    int changed = 0, added = 0, removed = 0;
    // A note changed both here and elsewhere: its subject, and the subject of the new note that
    // holds the other version. Told once each.
    struct Twice {
        std::string subject, other;
    };
    std::vector<Twice> keptTwice;
    // Notes removed on one side and changed on the other, kept: their subjects.
    std::vector<std::string> keptOverRemoval;
    // A conflict copy merged: its name, what it brought, and where it went.
    struct Copy {
        std::string name;
        int added = 0, twice = 0;
        std::string movedTo; // empty when it could not be moved: `why` says why
        std::string why;
    };
    std::vector<Copy> copiesMerged;
    // Copies that cannot be read as notes files, left as they are: "name: why".
    std::vector<std::string> copiesLeft;
    // Notes beyond the capacity, kept in the file `surplusFile` beside the notes file until
    // notes are removed to make room; `surplus` counts them when that file changed.
    int surplus = 0;
    std::string surplusFile;
    // Notes that came back from that file into the list.
    int surplusBack = 0;
    // The note shown, when a field it has no pending edit of changed: its texts now.
    std::optional<NoteTexts> current;
    // The note shown went (removed elsewhere, no edit of it here): the note to show instead.
    std::optional<std::int32_t> showInstead;
    // The merged file could not be written, or a copy not moved: why (told once a run of them).
    std::string failure;
    // A word for the status bar about the merge's write (the file layer's, such as a write done
    // in place); a backup that failed is told through TakeBackupFailure.
    std::string notice;
    // The file looked half written, or was missing: look again in about a second.
    bool retry = false;
};

class NoteSession {
public:
    using Clock = std::chrono::steady_clock;

    NoteSession() = default;
    ~NoteSession();
    NoteSession(const NoteSession&) = delete;
    NoteSession& operator=(const NoteSession&) = delete;

    // Reads the notes file at `path`: its list and every listed note's fields, in one read.
    // Its encoding is the one its bytes decide (EncodingOfBytes); `undecided` is taken for a
    // file whose bytes do not decide (empty, missing, ASCII only): the profile's choice.
    // A missing file gives no notes. Items beyond NOTES_CAPACITY and repeated IDs are left out
    // and counted in the report. Raises ConversionError for a list item that is no number (the
    // slots before it stay, with their fields), and StoreError for a file that exists but
    // cannot be read. No note is current afterwards.
    LoadReport Open(std::filesystem::path path, NotesEncoding undecided);
    // New note IDs come from a generator seeded with `seed` (once per run, from the time).
    void SeedIds(std::uint32_t seed);

    const std::filesystem::path& Path() const { return path_; }
    const NoteList& List() const { return list_; }
    // The fields of the note in `slot` (0..List().FLastIndex).
    const HeldNote& Held(int slot) const { return notes_[static_cast<std::size_t>(slot)]; }
    // The stamp and a hash of the bytes last read or written; no stamp while there is no file.
    const std::optional<FileStamp>& Stamp() const { return stamp_; }
    std::size_t BytesHash() const { return hash_; }
    // How often the fields of every listed note were read from the file: at the opening, and
    // again whenever the file was found changed by someone else. A list on screen filled from
    // the held fields shows them as long as this stays.
    std::uint64_t FieldReads() const { return fieldReads_; }

    // The encoding of the notes file: the one its bytes decided at the last read or write, or,
    // while they do not decide, the one it had before (at first the profile's choice); and
    // whether the file begins with a UTF-8 byte-order mark, which every write keeps.
    NotesEncoding Encoding() const;
    bool HasByteOrderMark() const;

    // The note shown: a listed ID, or -1 before the first show and with an empty list.
    std::int32_t CurrentNote() const { return current_; }
    bool Pending() const;

    // Makes `id` current and gives its texts. The file is looked at first, as before every
    // operation (CheckOutside); a note removed elsewhere that moment gives way to the one that
    // took its row. A file that vanished leaves the fields as held. Nothing is pending
    // afterwards: showing is no edit.
    NoteTexts Show(std::int32_t id);
    // The user changed a field of the current note to `text` (the field's whole text). True
    // when a save is now pending; false when no note is current.
    bool Edit(NoteField field, std::string text);
    // What of `inserted` goes into a field of the current note that has `room` characters
    // left (a line break counting two in the body). Asked of the session, since its notes file
    // decides which characters can be stored.
    Insertion FitInsertion(NoteField field, std::string_view inserted, int room) const;

    // Writes the pending edits of the current note: only the fields the user changed, so that
    // a field left alone keeps whatever the file holds, an outside change included. Before the
    // write, a notes file that vanished while its notes were listed is made anew from the notes
    // the session holds, with this save in it; the user is told after the write. A failure
    // keeps the edits pending, except while ending, and is told once for a run of failed
    // countdowns (the countdown tries again at most once a second) and at every save point.
    // A file changed outside since it was read takes the edit with the merge of its changes
    // (CheckOutside); one that looks half written defers a countdown's save (not saved, still
    // pending, nothing told) and makes a save point wait about a second for it.
    SaveOutcome Save(SaveReason reason, Clock::time_point now);

    // A move from the current note, the note left saved first.
    MoveOutcome Move(store::Move which, Clock::time_point now);
    // A selection of the list's row `slot`, the note left saved first; a slot out of the list
    // does nothing. The row is the note it showed: one removed elsewhere the moment before
    // gives way to the note now in that row.
    MoveOutcome Select(int slot, Clock::time_point now);

    // Adds an empty note at the end of the list with a new ID, its date the text of `now`, in
    // one write of the list and the new section. The note left is saved first. The new note
    // is not current yet: the window shows it.
    AddOutcome Add(std::time_t created, Clock::time_point now);
    // Why the current note cannot be removed (it is the last one), asked before the user is
    // asked to confirm; nullopt when it can.
    std::optional<std::string> RemovalRefusal() const;
    // Removes the current note, its pending edits with it, in one write of the list and the
    // section's erasure; the next note (the one after it, or for the last the one before it)
    // becomes current. Through the trash (with a data folder, UseDataFolder), the note as the
    // file holds it is put among the removed notes before that write, so that a crash between
    // the two leaves it in both places and never in neither; a trash that cannot be written
    // removes nothing and says why in `trashFailure`.
    RemoveOutcome Remove(Removal how = Removal::ThroughTrash);

    // Removed notes and backups of the notes file (NoteSessionTrash.cpp).
    //
    // The profile's data folder (ProfileDataFolder) and its name, once the profile is known and
    // the single-instance lock held: from then on removals go through its trash, and the notes
    // file is copied into its backups at the first write of each day and before any rewrite of
    // the whole file. Without one, removals go for good and no copy is made.
    void UseDataFolder(const std::filesystem::path& profileFolder, std::string profileName);
    // The clock of the days, of removal times and of the 30 days of the trash; the machine's
    // unless a test sets another.
    void SetWallClock(std::function<std::time_t()> clock);
    // At start: the notes removed more than kTrashDays days ago, and what writes cut short by
    // the death of the process left in the data folder. Best effort; how many notes went.
    int TidyDataFolder();

    // The removed notes, newest first; none without a data folder. Raises StoreError when the
    // trash cannot be read.
    std::vector<RemovedNote> RemovedNotes() const;
    // Puts `removed` back at the end of the list, with its own ID unless that is taken; the
    // current note and its pending edits stay as they are. A notes file that vanished is made
    // anew first from the notes held. Raises NotesFullError at NOTES_CAPACITY notes, StoreError
    // when the entry is gone or the notes file cannot be written (nothing changed then).
    RestoredNote RestoreRemoved(const RemovedNote& removed);
    // Deletes a removed note for good; false when it was no longer there. Raises StoreError.
    bool DeleteRemoved(const RemovedNote& removed);

    // The copies of the notes file, newest first; none without a data folder. Raises
    // StoreError when the backups folder cannot be read.
    std::vector<BackupCopy> BackupCopies() const;
    // Puts `copy` back as the notes file and reads it again (ReadAgain): the pending note is
    // saved first (and stays saved whatever follows), and the file as it is then is copied
    // before it is replaced. Returns the note to show. Raises StoreError, the notes file left as
    // it was, when the save or that copy fails or the backup cannot be put back.
    std::int32_t RestoreBackup(const BackupCopy& copy);
    // Reads the notes file again, list and fields, as Open does; the current note stays current
    // while it is listed, else the first note is (none for an empty list). Pending edits are
    // dropped: save them first. Returns the note to show, -1 for none. Raises ConversionError
    // or StoreError as Open does, changing nothing.
    std::int32_t ReadAgain();
    // A copy of the notes file as it is now, before an operation that rewrites all of it (a
    // merge, a change of its encoding). Never raises: a backup that fails must not block the
    // operation; it is told once, through TakeBackupFailure. Code of the session itself, which
    // holds its lock, calls BackUpBeforeRewriteLocked.
    void BackUpBeforeRewrite();
    // Why a backup failed, the first time in this run that one did; empty otherwise, and empty
    // again once taken. The window shows it after each operation that writes the notes file.
    std::string TakeBackupFailure();

    // Makes a Windows-1252 notes file UTF-8: every byte becomes the same character in UTF-8, in
    // one atomic write of the whole file (the file keeps its mode; a link is written through),
    // after `backUp` has kept a copy of the file as it is; a `backUp` that raises stops the
    // conversion before anything is written. The held notes are read again from what was
    // written, and from then on the session writes UTF-8; pending edits stay pending. A file
    // whose bytes need no change (ASCII only, UTF-8 already, missing) is not written, nor
    // backed up. Raises StoreError, changing nothing, when the file cannot be read or written.
    ConvertOutcome ConvertToUtf8(const std::function<void()>& backUp);

    // Makes this session the one whose pending note is written when the process ends without
    // the window's own exit save: through exit() (the X server went away), or by a call of
    // SaveAtProcessEnd just before the process ends at once (a Wayland compositor went away).
    // The session's destructor withdraws it.
    void GuardProcessEnd();
    // Writes the pending note of the guarded session, if any, as a save while ending does,
    // from any thread; the session's other operations wait meanwhile. Returns the failure's
    // message, empty when there was none.
    static std::string SaveAtProcessEnd();

    // Find across all notes (NoteSessionFind.cpp), over the texts held here, so that a key
    // stroke reads no file: each listed note as the session last read or wrote it, and the note
    // being edited as the user last edited it. The notes are folded for it at the first search,
    // so that a session that never searches pays nothing; from then on each note's folded form
    // is kept beside its fields and made again only when its text changes (a save, an addition,
    // a change read from the file), the edited note's at the first search after an edit.
    //
    // The notes that match `query` (not empty), in the list's order.
    Search FindNotes(SearchQuery query) const;
    // Where `query` matches note `id`, as its editors hold it; none for an unlisted note.
    std::vector<MatchRange> MatchesOf(const SearchQuery& query, std::int32_t id) const;
    // F3 (`forward`) or Shift+F3 from `from` among the rows of `search`: StepToMatch.
    std::optional<MatchStep> StepAmongFound(const Search& search, const MatchPlace& from,
                                            bool forward) const;
    // A move among the rows of `search` from the current note, the note left saved first, as
    // Move does; with no row there is no note to show.
    MoveOutcome MoveAmongFound(const Search& search, store::Move which, Clock::time_point now);
    // Whether `search` goes on now that `added` ended the list: SearchGoesOnAfterAddition.
    bool KeepsSearchAfterAddition(Search& search, std::int32_t added) const;
    // The bytes the folded texts take, for the figures; none before the first search.
    std::size_t PreparedBytes() const;

    // Changes made outside Quillet. The session keeps the version of the notes file it last
    // read or wrote (its stamp and a hash of its bytes) and the versions it held before, note
    // by note: the base of a merge. Every operation above first compares the file with that
    // version, with one stat when nothing changed and the bytes' hash only when the stat
    // differs, and merges what changed (store/NoteMerge.h), the pending edit of the note shown
    // included, in one atomic write after a backup, so that none of them works on an old
    // version or writes the list from memory alone. A file that looks half written (a list
    // that cannot be read or lost every note, a listed note whose section went, a stamp that
    // changed during the read) is read again a second later, never taken as notes removed;
    // save points wait that second. More than NOTES_CAPACITY notes after a merge: the last ones
    // go to the file SurplusFileName beside the notes file, and come back as removals make
    // room.
    //
    // A merge's write rewrites the whole file, which is copied first as before any such rewrite
    // (UseDataFolder); the conflict copies move out of the notes file's folder into the
    // profile's data folder (conflicts/). Without a data folder no copy is merged.
    // Looks at the notes file as every operation does; with `copies`, also finds the conflict
    // copies of sync programs beside it (ConflictCopyOf), merges them into it, against the
    // versions held when they tell a base and else only adding, and moves them to the data
    // folder. Never raises: what the user must hear is in the news.
    void CheckOutside(Clock::time_point now, bool copies);
    // What the looks found and did since the last call; empty news afterwards.
    OutsideNews TakeOutsideNews();

private:
    // The fields a save, an addition or a removal writes, as the notes file's bytes.
    struct Write {
        std::int32_t id = -1;
        std::optional<std::string> subject, body, date;
    };
    // Reads the whole file and takes in its fields for the listed notes. False when it is
    // missing.
    bool Reload();
    // Takes what the file holds (as read or written) as the fields of the listed notes.
    void Adopt(std::string_view bytes, const FileStamp& stamp);
    std::vector<HeldNote> FieldsFrom(std::string_view bytes) const;
    // The one decoding of a field's bytes, in the notes file's `encoding`, into the text the
    // editors show: of the file read, of a write taken in, and of a version merged.
    static HeldField FieldOf(std::string_view bytes, bool isBody, NotesEncoding encoding);
    // Whether the file vanished while the list was held.
    bool FileVanished() const;
    // Writes `list`, with the held notes and the fields of `write`, as a new notes file.
    IniFile::Written MakeFileAnew(const NoteList& list, const Write& write) const;
    // Applies `changes` to the notes file; when it vanished, makes it anew from `list` and
    // `write` instead and puts the message for it into `madeAnew`. `asHeld` tells whether the
    // file the write started from was the one the session holds the fields of (no one else
    // changed it since): the fields are then those held with the write's changes, and need not
    // be read back from what was written.
    IniFile::Written WriteOrMakeAnew(const NoteList& list, const Write& write,
                                     const std::vector<IniFile::Change>& changes,
                                     std::string& madeAnew, bool& asHeld);
    // Takes in the file a write left: when the session held its fields before (`asHeld`),
    // by applying `change(notes)` to what it holds, else by reading the written bytes anew.
    template <typename Change>
    void TakeInWrite(const IniFile::Written& written, bool asHeld, Change change);
    SaveOutcome SaveLocked(SaveReason reason, Clock::time_point now);
    // The day's copy before a write of the notes file, and the copy before a rewrite of all of
    // it; a failure to tell is kept for TakeBackupFailure.
    void BackUpBeforeWrite();
    void BackUpBeforeRewriteLocked();
    // Puts note `id` among the removed notes: as the file holds it, or as held when the file
    // vanished. Raises StoreError.
    RemovedNote PutIntoTrash(std::int32_t id, std::time_t now);
    std::int32_t ReadAgainLocked();
    std::time_t WallNow() const;
    MoveOutcome SwitchTo(std::optional<std::int32_t> target, Clock::time_point now);
    void MakeCurrent(std::int32_t id);
    // The folded form of note `id` as its editors hold it; nullptr for an unlisted note.
    // `hint` is the slot to try first, where a caller goes through the list in order.
    const PreparedNote* PreparedLocked(std::int32_t id, int* hint = nullptr) const;
    // Folds every held note, when they are not folded yet.
    void FoldLocked() const;
    // After the held fields were taken anew (`before` were the ones of the IDs folded until
    // now): keeps the folded form of every note whose texts stayed, folds the others.
    void KeepPreparedInStep(const std::vector<HeldNote>& before);

    mutable std::mutex mutex_;
    std::filesystem::path path_;
    std::optional<FileStamp> stamp_;
    std::size_t hash_ = 0;
    std::uint64_t fieldReads_ = 0;
    NotesEncoding encoding_ = NotesEncoding::Windows1252;
    bool byteOrderMark_ = false;
    NoteList list_;
    std::vector<HeldNote> notes_; // by slot of list_
    // The folded texts of notes_, by slot, and the IDs they were folded for, once a search
    // asked for them.
    mutable bool folded_ = false;
    mutable std::vector<PreparedNote> prepared_;
    mutable std::vector<std::int32_t> preparedIds_;
    // The note being edited, folded as last edited, with the texts it was folded from.
    struct EditedPrepared {
        std::string subject, body;
        PreparedNote note;
    };
    mutable std::optional<EditedPrepared> editedPrepared_;
    NoteIdGenerator ids_;

    std::int32_t current_ = -1;
    // The current note's texts as shown (at the show, or as the last save wrote them) and as
    // the user last edited them.
    std::string shownSubject_, shownBody_;
    std::string editedSubject_, editedBody_;
    bool subjectEdited_ = false;
    bool bodyEdited_ = false;
    bool pending_ = false;
    bool processEnding_ = false;
    // A run of failed saves: whether the user was told, and when the last one was tried.
    bool failing_ = false;
    bool failureTold_ = false;
    Clock::time_point lastFailedTry_;

    // The profile's data folder's parts, from UseDataFolder on.
    std::string profileName_;
    std::optional<Trash> trash_;
    std::optional<Backups> backups_;
    std::string backupFailure_;
    std::function<std::time_t()> wallClock_;
    // The conflict copies merged go into its conflicts/ folder.
    std::filesystem::path dataFolder_;

    // Changes made outside (NoteSessionSync.cpp).
    enum class Synced { Same, Merged, Retry };
    // Brings the session and the file in step; `copies` merges the conflict copies too, `wait`
    // waits out a file that looks half written. Raises StoreError when the merge cannot be
    // written.
    Synced SyncLocked(Clock::time_point now, bool copies, bool wait);
    // SyncLocked, its failure told in the news instead.
    void SyncQuietly(Clock::time_point now);
    // The version held: the list and every listed note's bytes.
    NoteVersion HeldVersion() const;
    // The pending edit as a file in `encoding` stores it; nullopt when nothing is pending or it
    // holds what the file cannot store (the save tells that).
    std::optional<MergeNote> PendingNote(NotesEncoding encoding) const;
    void HoldInHistory();
    NoteHistory history_;
    // The last version known to have come from elsewhere (at first the one read), and whether
    // the folder was looked at for copies since the file was read: the copies found at start
    // have no base.
    std::optional<BaseVersion> shared_;
    bool copiesScanned_ = false;
    // Copies merged that could not be moved away (a folder of another user): not merged again.
    std::set<std::string> copiesKept_;
    OutsideNews news_;
    // A file that looked half written: its bytes' hash, and since when.
    std::optional<std::pair<std::size_t, Clock::time_point>> unsettled_;
    bool mergeFailureTold_ = false;
    std::set<std::string> copiesTold_;
};

} // namespace store
