#include "store/Profiles.h"

#include "store/Cp1252.h"
#include "store/HiveKey.h"
#include "store/HiveLayout.h"
#include "store/IniFile.h"
#include "store/NoteList.h"
#include "store/Settings.h"
#include "store/Utf8.h"

#include <unordered_set>

namespace store {

namespace {

// Calls `entry` with each name of the list that a ";" ends, and where it begins.
template <typename Entry> void ForEachEntry(std::string_view users, Entry entry) {
    std::size_t begin = 0;
    for (std::size_t i = 0; i < users.size(); ++i) {
        if (users[i] == hivelayout::kUsersSeparator) {
            entry(users.substr(begin, i - begin), begin);
            begin = i + 1;
        }
    }
}

} // namespace

std::vector<std::string> SplitProfileList(std::string_view users) {
    std::vector<std::string> items;
    // A list made by hand can be as long as the hive allows: no search through the items.
    std::unordered_set<std::string_view> seen;
    ForEachEntry(users, [&](std::string_view name, std::size_t) {
        if (seen.insert(name).second) {
            items.emplace_back(name);
        }
    });
    return items;
}

int PreselectIndex(const std::vector<std::string>& items, std::string_view lastUser) {
    if (items.empty()) {
        return -1;
    }
    for (std::size_t i = items.size(); i-- > 0;) {
        if (items[i] == lastUser) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

std::string RemoveProfileEntry(std::string_view users, std::string_view name) {
    std::string result;
    std::size_t kept = 0; // where the part of `users` not yet copied begins
    ForEachEntry(users, [&](std::string_view entry, std::size_t begin) {
        if (entry == name) {
            result += users.substr(kept, begin - kept);
            kept = begin + entry.size() + 1;
        }
    });
    result += users.substr(kept);
    return result;
}

std::optional<std::string> EntrySharingKey(std::string_view users, std::string_view name) {
    const std::string folded = FoldName(name);
    std::optional<std::string> found;
    ForEachEntry(users, [&](std::string_view entry, std::size_t) {
        if (!found && FoldName(entry) == folded) {
            found = std::string(entry);
        }
    });
    return found;
}

bool ProfileKeyMayBeDeleted(std::string_view name) {
    return !name.empty() && name.find('\\') == std::string_view::npos;
}

ProfileNameProblem CheckNewProfileName(std::string_view name) {
    if (name.find(hivelayout::kUsersSeparator) != std::string_view::npos) {
        return ProfileNameProblem::Separator;
    }
    if (name.find('\\') != std::string_view::npos) {
        return ProfileNameProblem::Backslash;
    }
    if (name.find_first_of("\r\n") != std::string_view::npos) {
        return ProfileNameProblem::LineBreak;
    }
    return ProfileNameProblem::None;
}

std::string WelcomeNoteText(std::string_view name, std::string_view path) {
    return "User " + std::string(name) +
           " was successfully created and configured. A new file was created to save notes "
           "named \"" +
           std::string(path) + "\".";
}

std::string WelcomeNoteBytes(std::string_view name, std::string_view path, NotesEncoding encoding) {
    const std::string text = WelcomeNoteText(name, path);
    if (std::optional<std::string> bytes = ToStoredBytes(text, encoding)) {
        return std::move(*bytes);
    }
    return encoding == NotesEncoding::Utf8 ? Utf8WithReplacements(text) : Utf8ToCp1252Shown(text);
}

namespace {

std::string StoredProfileList(Registry& reg) {
    const HiveKey settings(reg, hivelayout::kSettingsKey);
    return settings->ReadString(hivelayout::kUsers);
}

// Seeds a file that holds no note list with the welcome note; a file with one is a notes file
// already, and is attached as it is. Returns the file's encoding.
NotesEncoding MakeNotesFile(std::string_view name, std::string_view notesPath, std::time_t now,
                            NotesEncoding chosen) {
    const std::filesystem::path path{std::string(notesPath)};
    const std::optional<std::string> bytes = ReadWholeFile(path);
    const NotesEncoding encoding = EncodingOfBytes(bytes.value_or("")).value_or(chosen);
    IniFile notes{path};
    if (notes.ValueExists(kNotesSection, kNotesKey)) {
        return encoding;
    }
    const std::string section = NoteSection(0);
    notes.WriteString(section, kSubjectKey, kWelcomeSubject);
    notes.WriteDateTime(section, kDateKey, now, encoding);
    notes.WriteString(section, kNoteKey, WelcomeNoteBytes(name, notesPath, encoding));
    NoteList welcome;
    welcome.FNoteIds[0] = 0;
    welcome.FLastIndex = 0;
    SaveNoteIds(notes, welcome);
    return encoding;
}

} // namespace

ProfileCreation CreateProfile(Registry& reg, std::string_view name, std::string_view notesPath,
                              std::time_t now, NotesEncoding chosen) {
    if (std::optional<std::string> listed = EntrySharingKey(StoredProfileList(reg), name)) {
        return {false, std::move(*listed), chosen};
    }
    // The file first: a profile registered with a notes file that could not be made would be
    // listed, and opening it would end the program.
    const NotesEncoding encoding = MakeNotesFile(name, notesPath, now, chosen);
    // Path2Ini before the list, so that every listed profile has its file.
    {
        const HiveKey key(reg, hivelayout::ProfileKey(name), true);
        key->WriteString(hivelayout::kPath2Ini, notesPath);
        WriteNotesEncoding(*key, encoding);
    }
    {
        const HiveKey settings(reg, hivelayout::kSettingsKey);
        std::string users = settings->ReadString(hivelayout::kUsers);
        // A name after the last separator is no item: the new name must not join it (a list
        // "Anne;Bob" would become "Anne;BobCarl;", which lists no Carl).
        users.erase(users.find_last_of(hivelayout::kUsersSeparator) + 1);
        settings->WriteString(hivelayout::kUsers,
                              users + std::string(name) + hivelayout::kUsersSeparator);
    }
    return {true, {}, encoding};
}

} // namespace store
