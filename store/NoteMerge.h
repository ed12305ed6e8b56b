#pragma once
// Merging two versions of a profile's notes note by note, against the version both grew from
// when it is known: what one side changed is taken, what both changed is kept twice, what one
// side removed goes unless the other changed it. Also the history of the versions a session
// held, which tells that base; the conflict copies that sync programs leave beside a notes
// file; and the notes that a full list has no room for.
//
// Everything here works on the notes file's bytes (Windows-1252 text as the file stores it, a
// body with its pilcrows) and on no file: the note session reads, decides with these and
// writes. The result depends only on the versions given, so that two machines merging the same
// two versions write the same bytes and their sync program sees them agree.

#include "store/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace store {

// A note's fields as the notes file holds them.
struct MergeNote {
    std::string subject, date, body;
    bool operator==(const MergeNote&) const = default;
};

// One version of the notes: the list in its order and the fields of every listed note.
struct NoteVersion {
    std::vector<std::int32_t> list;
    // One entry for every listed note; a listed note without a section has empty fields.
    std::unordered_map<std::int32_t, MergeNote> notes;
    // Listed notes that have no section in the file.
    std::unordered_set<std::int32_t> withoutSection;
    // Sections named by a number that the list does not name: a note added by a merge never
    // takes their ID, so that their text stays as it is.
    std::unordered_set<std::int32_t> unlisted;

    bool Lists(std::int32_t id) const { return notes.count(id) > 0; }
    // The fields of a listed note; empty ones for any other ID.
    const MergeNote& Note(std::int32_t id) const;
};

// What reading a version found wrong with the file.
struct VersionFlaws {
    bool noList = false;  // no [Notes] list at all, or an empty one
    bool badList = false; // an item that is no number: the list ends before it
    bool cutList = false; // text after the last ";", as in a list cut short
};

// The version that the notes file's `bytes` hold, by the INI layer's reading rules (the first
// section and key of a name). Every list item is taken, beyond the capacity too; an item that
// repeats one is not. An item that is no number ends the list there. With `list`, the notes of
// that list are read in place of the file's own list.
NoteVersion ReadNoteVersion(std::string_view bytes, VersionFlaws* flaws = nullptr,
                            const std::vector<std::int32_t>* list = nullptr);

// A version of which only what tells states apart is kept: a base, and a session's history.
struct NoteState {
    std::uint64_t subject = 0, date = 0, body = 0;
    bool operator==(const NoteState&) const = default;
};
NoteState StateOf(const MergeNote& note);
NoteState StateOf(std::string_view subject, std::string_view date, std::string_view body);
using BaseVersion = std::unordered_map<std::int32_t, NoteState>;
BaseVersion BaseOf(const NoteVersion& version);

// The subject of a note that holds the other version of a note changed on both sides:
// `subject` with " (other version)" after it, cut first so that the whole stays within the
// subject's 50 characters (never inside a UTF-8 character).
std::string OtherVersionSubject(std::string_view subject);

struct MergeReport {
    // A note changed on both sides: `id` keeps one version, the new note `copy` the other.
    struct KeptTwice {
        std::int32_t id;
        std::int32_t copy;
    };
    std::vector<KeptTwice> keptTwice;
    // Notes that one side removed and the other changed: kept, with the change.
    std::vector<std::int32_t> keptOverRemoval;
};

struct MergeResult {
    NoteVersion merged;
    MergeReport report;
};

// Merges `other` into `file`, the version the notes file holds now, against `base`.
// With a base, note by note and field by field (subject, date, body):
// - a field changed on one side only takes that side's value;
// - a field changed on both sides, differently, keeps the whole note twice: in its own ID the
//   file's version (the other's for the note `otherKeeps`, the one the user is editing), with
//   the fields changed on one side only merged in, and the other version as a new note right
//   after it, its subject marked by OtherVersionSubject;
// - a note removed on one side goes, unless the other side changed it: then it stays, changed;
// - notes added on either side stay; the same ID added on both with different texts is kept
//   twice, the other's under a new ID.
// Without a base (`base` null) the merge only adds: a note of `other` that the file lacks is
// added, one that differs is kept twice as above, and nothing of the file is removed.
// A note about to be added whose texts some note already has (its subject maybe marked) is not
// added again, so that merging the same versions twice adds nothing the second time.
// The list follows the file's order; a note of `other` alone goes after the note before it in
// `other`'s list, or at the end. A new ID depends only on the note it is made for and the IDs in
// use (the two lists and `file.unlisted`), never on chance.
MergeResult MergeNotes(const BaseVersion* base, const NoteVersion& file, const NoteVersion& other,
                       std::int32_t otherKeeps = -1);

// The notes file's `bytes`, which hold `file`, changed so that they hold `merged`: the list
// written when it differs, of each note only the keys whose values differ, a note new to the
// file as a section of its own at the end (Subject, Date, Note), a note gone erased with its
// section; every other byte as it was. A value holding a CR (read so from a file) is written
// as it is. `ini` names the file in a refusal (a value holding an LF, which no note read from a
// file can hold).
std::string MergedBytes(const IniFile& ini, std::string_view bytes, const NoteVersion& file,
                        const NoteVersion& merged);

// Moves the notes beyond `capacity` out of `version`, the last ones of its list (`keep` is never
// one of them), and returns them as a version of their own, in their order.
NoteVersion TakeSurplus(NoteVersion& version, int capacity, std::int32_t keep = -1);

// A notes file's text for `version`, as a new file gets it: the list, then every note's section
// with Subject, Date and Note, CR LF line ends.
std::string NotesFileText(const NoteVersion& version);

// The versions a session held, one after the other, of each note only its state: what tells
// which version another one grew from.
class NoteHistory {
public:
    void Clear();
    // `version` is the one held from now on.
    void Hold(const NoteVersion& version);
    // The same, given as its list and the state of each of its notes in the list's order.
    void Hold(const std::vector<std::int32_t>& list, const std::vector<NoteState>& states);
    bool Empty() const { return generation_ == 0; }

    struct Base {
        BaseVersion notes;
        bool newest = false; // the version held now
    };
    // The latest version held that `other` can have grown from, judged note by note: no later
    // than any version that held one of `other`'s notes as `other` has it for the last time,
    // nor than any version that lacked a note `other` lacks, for the last time. nullopt when
    // nothing of `other` tells (none of its notes was ever held as it has it).
    std::optional<Base> BaseFor(const NoteVersion& other) const;

private:
    struct Span {
        NoteState state;
        std::uint64_t from, to; // the generations that held it
    };
    std::unordered_map<std::int32_t, std::vector<Span>> spans_;
    std::uint64_t generation_ = 0; // of the version held now; 0 before the first
};

// The conflict copies that sync programs leave beside a notes file named `notesName`
// ("notes.ini" as the example):
// - Syncthing: "notes.sync-conflict-20240601-140509-ABCDEF7.ini";
// - Nextcloud: "notes (conflicted copy 2024-06-01 140509).ini";
// - Dropbox: "notes (laptop's conflicted copy 2024-06-01).ini";
// and Quillet's own file of the notes a full list had no room for, SurplusFileName.
struct ConflictCopyName {
    enum class Kind { Syncthing, Nextcloud, Dropbox, Surplus };
    Kind kind;
    std::string from; // Syncthing's device, Dropbox's host; empty for the others
};
std::optional<ConflictCopyName> ConflictCopyOf(std::string_view name, std::string_view notesName);

// "notes (beyond 250 notes).ini" for "notes.ini".
std::string SurplusFileName(std::string_view notesName);

} // namespace store
