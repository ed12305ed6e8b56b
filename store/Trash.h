#pragma once
// A profile's removed notes, kept in its data folder (store/DataFolder.h) so that a removal can
// be taken back. A removal puts the note here first and only then takes it out of the notes
// file: a crash between the two leaves the note in both places, never in neither.
//
// Each removed note is one small file of the folder `trash/`, named after the time of its
// removal and its ID ("2024-06-01-140509-731.ini", a "-2" and so on before ".ini" when that
// name is taken), holding one INI section:
//
//     [Removed note]
//     Profile=Anne                    the profile, UTF-8
//     ID=731                          the note's ID in the notes file
//     Removed=1717243509              the time of the removal, seconds since 1970 (UTC)
//     Subject=Errands                 the note's keys as the notes file held them, in its
//     Date=03/03/2001 14:05:09        encoding, the body's line breaks as pilcrow pairs; a key
//     Note=Buy bread¶¶Call the garage  that the note's section lacked is left out
//     Encoding=UTF-8                  only for a note of a UTF-8 notes file; without it the
//                                     keys are Windows-1252
//
// One file per note keeps every removal a single atomic write, and a damaged file costs only
// its own note: it is passed over and left as it is.

#include "store/IniFile.h"
#include "store/NoteList.h"
#include "store/NoteText.h"
#include "store/StoreError.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// Removed notes older than this many days go at start.
inline constexpr int kTrashDays = 30;

// Adding a note to a full list is refused with the message "Impossible d'ajouter plus
// de 250 notes"; a note taken back from the trash is refused the same way.
class NotesFullError : public StoreError {
public:
    NotesFullError();
};

struct RemovedNote {
    std::string key; // the entry's file name in the trash folder: what names it to Delete
    std::int32_t id = 0;
    std::string profile; // UTF-8
    std::time_t removed = 0;
    // As the notes file held them; nullopt where the note's section had no such key.
    std::optional<std::string> subject, date, note;
    // The encoding of those bytes: the notes file's when the note was removed.
    NotesEncoding encoding = NotesEncoding::Windows1252;
};

// What the removed-notes list shows of a note, in UTF-8.
std::string SubjectOf(const RemovedNote& removed);
std::string DateWrittenOf(const RemovedNote& removed);
// The date text of the removal (DateTimeToStr).
std::string DateRemovedOf(const RemovedNote& removed);
// The first `characters` characters of the body on one line: each line break becomes a blank,
// and "..." follows when the body goes on.
std::string BodyOpeningOf(const RemovedNote& removed, std::size_t characters);

// The ID a note taken back from the trash gets: its own, unless a slot of `list` holds it or
// `taken` says that the notes file uses it otherwise (a section that the list does not name);
// else a new one, drawn as for an added note. nullopt when the list is full.
std::optional<std::int32_t> IdOfRestoredNote(const NoteList& list, std::int32_t own,
                                             NoteIdGenerator& generator,
                                             const std::function<bool(std::int32_t)>& taken);

class Trash {
public:
    // The trash of the profile whose data folder is `profileFolder` (ProfileDataFolder): its
    // subfolder "trash", made with mode 0700 at the first removal.
    explicit Trash(const std::filesystem::path& profileFolder);
    const std::filesystem::path& Folder() const { return folder_; }

    // Puts note `id` of the notes file into the trash, its keys read from the file as they are
    // (pending edits are not the note's: a removal drops them) with the encoding the file's
    // bytes decide, the profile's name and the removal time `now`. The entry is written atomically
    // and flushed, its folder included, before this returns: only then may the caller take the note
    // out of the notes file. Raises StoreError when the notes file cannot be read or the entry
    // cannot be written (read-only or full disk): the note must then not leave the notes file
    // unless the user agrees to lose it. Nothing is left behind by a failure.
    RemovedNote Put(const IniFile& notes, std::int32_t id, std::string_view profile,
                    std::time_t now);
    // The same for a note given whole; its `key` is chosen here.
    RemovedNote Put(RemovedNote note);

    // Every readable entry, newest removal first (entries removed in the same second: the
    // later name first). Files that are not entries, or not readable as one (damaged, of
    // another kind, larger than an entry can be), are passed over and left alone. A trash
    // folder that does not exist is an empty trash; one that cannot be read raises.
    std::vector<RemovedNote> List() const;

    // Takes the note back: it goes at the end of the list with IdOfRestoredNote's ID (its own
    // section is written first, then the list; a section left by an earlier restore that was cut
    // short, holding exactly this note, counts as its own), and its entry leaves the trash last,
    // so that no crash loses it. `list` changes only when the notes file did. A note of another
    // encoding than the one the notes file's bytes decide now (a file converted since) is
    // converted to it. Raises NotesFullError at NOTES_CAPACITY notes, StoreError when the entry
    // is no longer in the trash, holds characters that the notes file cannot store, or a write
    // of the notes file fails (the entry then stays, and `list` is unchanged).
    struct Restored {
        std::int32_t id = 0;
        // Why the entry could not leave the trash once the note was back; empty when it went.
        std::string entryStayed;
    };
    Restored Restore(const RemovedNote& removed, IniFile& notes, NoteList& list,
                     NoteIdGenerator& generator);

    // Deletes the entry for good. False when it was no longer there.
    bool Delete(const RemovedNote& removed);

    // Deletes the entries removed more than kTrashDays days before `now`, and the temporary
    // files of entries whose writing was cut short by the death of the process. Only call it
    // while holding the single-instance lock. Damaged entries stay. Best effort: an entry that
    // cannot be deleted stays for the next start. Returns how many entries went.
    int Prune(std::time_t now) noexcept;

private:
    std::filesystem::path folder_;
};

} // namespace store
