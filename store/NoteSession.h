#pragma once
// The profile's notes while the program runs, and the note being edited: the list in memory
// with every listed note's fields, the current note with its texts as shown and as the user
// edited them, whether a save is pending, and the decisions around them: what a save writes,
// when a failed save is told and tried again, what an addition and a removal write and undo,
// which note follows a move or a removal, and how a notes file that vanished is made anew.
// The main window relays the user's texts and commands and shows what comes back; nothing here
// knows a window.
//
// Texts in and out are UTF-8; a body has CR LF line breaks, as the notes file counts them. One
// thread uses a session, but for SaveAtProcessEnd, which may come from any thread.

#include "store/Backups.h"
#include "store/FileIo.h"
#include "store/NoteList.h"
#include "store/NoteMerge.h"
#include "store/NoteModel.h"
#include "store/NoteText.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace store {

// One field of a listed note as the session holds it.
struct HeldField {
    std::string bytes; // as the notes file holds it: Windows-1252, a body with its pilcrows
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

struct RemoveOutcome {
    bool removed = false;
    int slot = -1;          // the row taken out
    std::int32_t next = -1; // the note shown next, already current
    // Why the removal failed (nothing changed then), or that the file was made anew.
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
    // A word for the status bar: a backup that failed, a write done in place.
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
    // A missing file gives no notes. Items beyond NOTES_CAPACITY and repeated IDs are left out
    // and counted in the report. Raises ConversionError for a list item that is no number (the
    // slots before it stay, with their fields), and StoreError for a file that exists but
    // cannot be read. No note is current afterwards.
    LoadReport Open(std::filesystem::path path);
    // New note IDs come from a generator seeded with `seed` (once per run, from the time).
    void SeedIds(std::uint32_t seed);

    const std::filesystem::path& Path() const { return path_; }
    const NoteList& List() const { return list_; }
    // The fields of the note in `slot` (0..List().FLastIndex).
    const HeldNote& Held(int slot) const { return notes_[static_cast<std::size_t>(slot)]; }
    // The stamp and a hash of the bytes last read or written; no stamp while there is no file.
    const std::optional<FileStamp>& Stamp() const { return stamp_; }
    std::size_t BytesHash() const { return hash_; }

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
    // becomes current.
    RemoveOutcome Remove();

    // Makes this session the one whose pending note is written when the process ends without
    // the window's own exit save: through exit() (the X server went away), or by a call of
    // SaveAtProcessEnd just before the process ends at once (a Wayland compositor went away).
    // The session's destructor withdraws it.
    void GuardProcessEnd();
    // Writes the pending note of the guarded session, if any, as a save while ending does,
    // from any thread; the session's other operations wait meanwhile. Returns the failure's
    // message, empty when there was none.
    static std::string SaveAtProcessEnd();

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
    // The profile's own data folder ($XDG_DATA_HOME/Quillet/<profile>): the backups before a
    // merge (backups/), and the conflict copies moved out of the notes file's folder
    // (conflicts/). Unset, no backup is made and no copy is merged.
    void SetDataFolder(std::filesystem::path folder);
    // Looks at the notes file as every operation does; with `copies`, also finds the conflict
    // copies of sync programs beside it (ConflictCopyOf), merges them into it, against the
    // versions held when they tell a base and else only adding, and moves them to the data
    // folder. Never raises: what the user must hear is in the news.
    void CheckOutside(Clock::time_point now, bool copies);
    // What the looks found and did since the last call; empty news afterwards.
    OutsideNews TakeOutsideNews();

private:
    struct Write;
    // Reads the whole file and takes in its fields for the listed notes. False when it is
    // missing.
    bool Reload();
    // Takes what the file holds (as read or written) as the fields of the listed notes.
    void Adopt(std::string_view bytes, const FileStamp& stamp);
    std::vector<HeldNote> FieldsFrom(std::string_view bytes) const;
    // The one decoding of a field's bytes into the text the editors show.
    static HeldField FieldOf(std::string_view bytes, bool isBody);
    // Whether the file vanished while the list was held.
    bool FileVanished() const;
    // Writes `list`, with the held notes and the fields of `write`, as a new notes file.
    IniFile::Written MakeFileAnew(const NoteList& list, const Write& write) const;
    // Applies `changes` to the notes file; when it vanished, makes it anew from `list` and
    // `write` instead and puts the message for it into `madeAnew`.
    IniFile::Written WriteOrMakeAnew(const NoteList& list, const Write& write,
                                     const std::vector<IniFile::Change>& changes,
                                     std::string& madeAnew);
    SaveOutcome SaveLocked(SaveReason reason, Clock::time_point now);
    MoveOutcome SwitchTo(std::optional<std::int32_t> target, Clock::time_point now);
    void MakeCurrent(std::int32_t id);

    mutable std::mutex mutex_;
    std::filesystem::path path_;
    std::optional<FileStamp> stamp_;
    std::size_t hash_ = 0;
    NoteList list_;
    std::vector<HeldNote> notes_; // by slot of list_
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
    // The pending edit as the file stores it; nullopt when nothing is pending or it holds what
    // the file cannot store (the save tells that).
    std::optional<MergeNote> PendingNote() const;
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
    std::filesystem::path dataFolder_;
    std::unique_ptr<Backups> backups_;
    // A file that looked half written: its bytes' hash, and since when.
    std::optional<std::pair<std::size_t, Clock::time_point>> unsettled_;
    bool mergeFailureTold_ = false;
    std::set<std::string> copiesTold_;
};

} // namespace store
