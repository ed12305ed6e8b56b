#include "store/Profiles.h"

#include "store/Cp1252.h"
#include "store/HiveKey.h"
#include "store/IniFile.h"
#include "store/Layout.h"
#include "store/NoteList.h"

namespace store {

std::vector<std::string> SplitProfileList(std::string_view users) {
    std::vector<std::string> items;
    std::string current;
    for (const char c : users) {
        if (c == layout::kUsersSeparator) {
            items.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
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
    std::size_t begin = 0;
    for (std::size_t i = 0; i < users.size(); ++i) {
        if (users[i] != layout::kUsersSeparator) {
            continue;
        }
        if (users.substr(begin, i - begin) == name) {
            std::string result(users.substr(0, begin));
            result += users.substr(i + 1);
            return result;
        }
        begin = i + 1;
    }
    return std::string(users);
}

bool ProfileKeyMayBeDeleted(std::string_view name) {
    return !name.empty() && name.find('\\') == std::string_view::npos;
}

ProfileNameProblem CheckNewProfileName(std::string_view name) {
    if (name.find(layout::kUsersSeparator) != std::string_view::npos) {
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

void CreateProfile(Registry& reg, std::string_view name, std::string_view notesPath,
                   std::time_t now) {
    {
        const HiveKey key(reg, layout::ProfileKey(name), true);
        key->WriteString(layout::kPath2Ini, notesPath);
    }
    {
        const HiveKey settings(reg, layout::kSettingsKey);
        const std::string users = settings->ReadString(layout::kUsers);
        settings->WriteString(layout::kUsers, users + std::string(name) + layout::kUsersSeparator);
    }
    IniFile notes{std::filesystem::path(std::string(notesPath))};
    // A file that already has a note list is a notes file: it is attached as it is.
    if (notes.ValueExists(kNotesSection, kNotesKey)) {
        return;
    }
    const std::string section = NoteSection(0);
    notes.WriteString(section, kSubjectKey, kWelcomeSubject);
    notes.WriteDateTime(section, kDateKey, now);
    notes.WriteString(section, kNoteKey, Utf8ToCp1252Shown(WelcomeNoteText(name, notesPath)));
    NoteList welcome;
    welcome.FNoteIds[0] = 0;
    welcome.FLastIndex = 0;
    SaveNoteIds(notes, welcome);
}

} // namespace store
