#pragma once
// The decisions of the profile dialogs that need no window.

#include "store/NoteText.h"
#include "store/Registry.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// Splits the profile list at ";": every name ended by ";" is an item, empty ones included;
// what follows the last ";" is dropped. A name that a list made by hand holds twice is one item,
// at the place of its first entry.
std::vector<std::string> SplitProfileList(std::string_view users);

// The item to preselect: the last one equal to `lastUser` (case-sensitive), else 0; -1 when
// there are no items.
int PreselectIndex(const std::vector<std::string>& items, std::string_view lastUser);

// The list with every entry equal to `name` (compared whole, case-sensitive) taken out with its
// ";", so that a name listed twice does not come back; unchanged when no entry equals it.
std::string RemoveProfileEntry(std::string_view users, std::string_view name);

// The entry of the list whose profile key `name` names too (key names compare without regard to
// case), or nullopt. Two such entries would share one profile: its notes file, its settings,
// and the key that removing either of them deletes.
std::optional<std::string> EntrySharingKey(std::string_view users, std::string_view name);

// Whether removing the entry `name` may delete the key ProfileKey(name): never for an empty
// name, nor for one holding a backslash anywhere (it would address another key).
bool ProfileKeyMayBeDeleted(std::string_view name);

enum class ProfileNameProblem { None, Separator, Backslash, LineBreak };
// New names with ";" would split the list, with a backslash address another key, with a line
// break break the hive's lines. Emptiness is checked by the dialog itself.
ProfileNameProblem CheckNewProfileName(std::string_view name);

// The welcome note's body for a new profile, UTF-8.
std::string WelcomeNoteText(std::string_view name, std::string_view path);
// The same as a notes file of `encoding` stores it: what the file cannot hold (a Japanese path
// in Windows-1252) shows as "?", as an ANSI conversion shows it.
std::string WelcomeNoteBytes(std::string_view name, std::string_view path, NotesEncoding encoding);
inline constexpr std::string_view kWelcomeSubject = "User successfully created";

struct ProfileCreation {
    bool created = false;
    // When nothing was created: the entry of Users that already names the profile's key.
    std::string listedAs;
    // The notes file's encoding, as stored with the profile.
    NotesEncoding encoding = NotesEncoding::Utf8;
};

// Registers the profile `name` with the notes file `notesPath` (UTF-8), unless Users already
// holds an entry that names its profile key: then nothing is done. First the file: its encoding
// is the one its bytes decide, else `chosen` (an empty, missing or ASCII-only file); one that
// holds no note list yet gets the welcome note (section "0": Subject, Date of `now`, Note) in
// that encoding, and the list "0;"; a file with a note list is left as it is. Only then is the
// profile registered: its profile key created with Path2Ini and NotesEncoding, and the name and
// ";" appended to Users. Raises StoreError at the first failing step; the steps before it stay
// done, so a notes file that cannot be written registers nothing.
ProfileCreation CreateProfile(Registry& reg, std::string_view name, std::string_view notesPath,
                              std::time_t now, NotesEncoding chosen);

} // namespace store
