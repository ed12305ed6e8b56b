#include "store/Trash.h"

#include "store/Convert.h"
#include "store/DataFolder.h"
#include "store/DateText.h"
#include "store/FileIo.h"
#include "store/FileIoParts.h"
#include "store/HiveLayout.h"
#include "store/IniText.h"
#include "store/NoteModel.h"
#include "store/NoteText.h"
#include "store/SysCalls.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace store {

using namespace fileio;

namespace {

constexpr std::string_view kEntrySection = "Removed note";
constexpr std::string_view kProfileKey = "Profile";
constexpr std::string_view kIdKey = "ID";
constexpr std::string_view kRemovedKey = "Removed";
constexpr std::string_view kEncodingKey = "Encoding";
constexpr std::string_view kEntryExtension = ".ini";
// Three full fields and the rest fit in a few kilobytes; anything much larger is not an entry.
constexpr off_t kLargestEntry = off_t{64} * 1024;
constexpr std::time_t kDay = std::time_t{24} * 60 * 60;

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool IsEntryName(std::string_view name) {
    return name.size() > kEntryExtension.size() && name.front() != '.' &&
           EndsWith(name, kEntryExtension);
}

// n of a name that ends in "-n.ini" after the stamp and the ID; 1 for the first of its name.
int SequenceOf(std::string_view key) {
    constexpr std::size_t kIdFrom = 18; // the stamp and its "-"
    if (key.size() <= kIdFrom + kEntryExtension.size()) {
        return 1;
    }
    const std::string_view rest =
        key.substr(kIdFrom, key.size() - kIdFrom - kEntryExtension.size());
    // The ID may begin with its own "-".
    const std::size_t dash = rest.find('-', 1);
    int n = 1;
    if (dash != std::string_view::npos) {
        std::from_chars(rest.data() + dash + 1, rest.data() + rest.size(), n);
    }
    return n;
}

bool Exists(const std::filesystem::path& path) {
    struct stat st {};
    return Sys().lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

bool ParseTime(std::string_view text, std::time_t& when) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return false;
    }
    when = static_cast<std::time_t>(value);
    return true;
}

// The entry in `path`; nullopt when it is not one that can be read.
std::optional<RemovedNote> ReadEntry(const std::filesystem::path& path, std::string_view name) {
    struct stat st {};
    // lstat: a link put among the entries is not followed, whatever it points at.
    if (Sys().lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kLargestEntry) {
        return std::nullopt;
    }
    enum : std::size_t { Profile, Id, Removed, Subject, Date, Note, Encoding };
    std::optional<std::string> values[7];
    try {
        IniFile(path).ReadKeysOfSections(
            {std::string(kEntrySection)},
            {kProfileKey, kIdKey, kRemovedKey, kSubjectKey, kDateKey, kNoteKey, kEncodingKey},
            [&](std::size_t, std::size_t key, std::string_view value) {
                values[key] = std::string(value);
            });
        RemovedNote note;
        note.key = std::string(name);
        if (!values[Id] || !values[Removed] || !ParseTime(*values[Removed], note.removed)) {
            return std::nullopt;
        }
        note.id = StrToInt(*values[Id]);
        note.profile = values[Profile].value_or("");
        note.subject = std::move(values[Subject]);
        note.date = std::move(values[Date]);
        note.note = std::move(values[Note]);
        if (values[Encoding] == hivelayout::kNotesEncodingUtf8) {
            note.encoding = NotesEncoding::Utf8;
        } else if (values[Encoding] && values[Encoding] != hivelayout::kNotesEncodingWindows1252) {
            return std::nullopt; // of a kind this version cannot read
        }
        return note;
    } catch (const StoreError&) {
        return std::nullopt;
    }
}

std::string EntryText(const RemovedNote& note) {
    std::string text = "[" + std::string(kEntrySection) + "]\r\n";
    auto line = [&text](std::string_view key, std::string_view value) {
        // A value runs to the end of its line: an LF in it would end the entry's line early. A
        // lone CR reads back as it was.
        if (value.find('\n') != std::string_view::npos) {
            throw StoreError("The " + std::string(key) + " of the removed note holds a line break");
        }
        text.append(key).append("=").append(value).append("\r\n");
    };
    if (HasLineBreak(note.profile)) {
        throw StoreError("The profile's name holds a line break");
    }
    line(kProfileKey, note.profile);
    line(kIdKey, std::to_string(note.id));
    line(kRemovedKey, std::to_string(static_cast<long long>(note.removed)));
    if (note.subject) {
        line(kSubjectKey, *note.subject);
    }
    if (note.date) {
        line(kDateKey, *note.date);
    }
    if (note.note) {
        line(kNoteKey, *note.note);
    }
    // Entries of Windows-1252 files stay as they always were.
    if (note.encoding == NotesEncoding::Utf8) {
        line(kEncodingKey, hivelayout::kNotesEncodingUtf8);
    }
    return text;
}

// `removed` in the encoding that the bytes of `notes` decide; as it is when they do not decide
// (its bytes then make the file what they are).
RemovedNote InEncodingOf(const RemovedNote& removed, const IniFile& notes) {
    const std::optional<NotesEncoding> target =
        EncodingOfBytes(ReadWholeFile(notes.Path()).value_or(""));
    if (!target || *target == removed.encoding) {
        return removed;
    }
    RemovedNote converted = removed;
    converted.encoding = *target;
    const auto convert = [&](std::optional<std::string>& field, bool body) {
        if (!field) {
            return;
        }
        const std::string text = body ? BodyFromStoredBytes(*field, removed.encoding)
                                      : FromStoredBytes(*field, removed.encoding);
        std::optional<std::string> bytes =
            body ? BodyToStoredBytes(text, *target) : ToStoredBytes(text, *target);
        if (!bytes) {
            throw StoreError("The note \"" + SubjectOf(removed) +
                             "\" holds characters that the notes file cannot store");
        }
        field = std::move(*bytes);
    };
    convert(converted.subject, false);
    convert(converted.date, false);
    convert(converted.note, true);
    return converted;
}

// Whether the notes file's section `id` holds exactly the keys of `removed`.
bool SectionHolds(const IniFile& notes, std::int32_t id, const RemovedNote& removed) {
    std::optional<std::string> found[3];
    notes.ReadKeysOfSections({NoteSection(id)}, {kSubjectKey, kDateKey, kNoteKey},
                             [&](std::size_t, std::size_t key, std::string_view value) {
                                 found[key] = std::string(value);
                             });
    return found[0] == removed.subject && found[1] == removed.date && found[2] == removed.note;
}

void CheckEntryName(const std::filesystem::path& folder, std::string_view key) {
    if (!IsEntryName(key) || key.find('/') != std::string_view::npos) {
        throw StoreError("\"" + std::string(key) + "\" is not a removed note of " + Quoted(folder));
    }
}

} // namespace

NotesFullError::NotesFullError()
    : StoreError("Impossible d'ajouter plus de " + std::to_string(NOTES_CAPACITY) + " notes") {}

std::string SubjectOf(const RemovedNote& removed) {
    return FromStoredBytes(removed.subject.value_or(""), removed.encoding);
}

std::string DateWrittenOf(const RemovedNote& removed) {
    return FromStoredBytes(removed.date.value_or(""), removed.encoding);
}

std::string DateRemovedOf(const RemovedNote& removed) {
    return DateTimeToStr(removed.removed);
}

std::string BodyOpeningOf(const RemovedNote& removed, std::size_t characters) {
    const std::string body = BodyFromStoredBytes(removed.note.value_or(""), removed.encoding);
    std::string opening;
    std::size_t count = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        const bool lead = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (lead && count == characters) {
            return opening + "...";
        }
        if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
            continue; // the LF that follows makes the blank
        }
        if (lead) {
            ++count;
        }
        opening += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
    }
    return opening;
}

std::optional<std::int32_t> IdOfRestoredNote(const NoteList& list, std::int32_t own,
                                             NoteIdGenerator& generator,
                                             const std::function<bool(std::int32_t)>& taken) {
    if (!SlotOfAddition(list)) {
        return std::nullopt;
    }
    if (list.SlotOf(own) < 0 && !taken(own)) {
        return own;
    }
    return DrawNewNoteId(list, generator, taken);
}

Trash::Trash(const std::filesystem::path& profileFolder) : folder_(profileFolder / "trash") {}

RemovedNote Trash::Put(const IniFile& notes, std::int32_t id, std::string_view profile,
                       std::time_t now) {
    RemovedNote note;
    note.id = id;
    note.profile = std::string(profile);
    note.removed = now;
    // One read for the keys and the encoding: the file's whole bytes decide it. A file that
    // does not decide holds ASCII only, which reads the same either way.
    const std::string bytes = ReadWholeFile(notes.Path()).value_or("");
    note.encoding = EncodingOfBytes(bytes).value_or(NotesEncoding::Windows1252);
    ReadKeysOfSectionsInText(bytes, {NoteSection(id)}, {kSubjectKey, kDateKey, kNoteKey},
                             [&](std::size_t, std::size_t key, std::string_view value) {
                                 std::optional<std::string>& field = key == 0   ? note.subject
                                                                     : key == 1 ? note.date
                                                                                : note.note;
                                 field = std::string(value);
                             });
    return Put(std::move(note));
}

RemovedNote Trash::Put(RemovedNote note) {
    const std::string text = EntryText(note);
    CreateFolders(folder_);
    const std::string base = StampText(LocalStamp(note.removed)) + "-" + std::to_string(note.id);
    std::string name = base + std::string(kEntryExtension);
    // The same note removed twice in one second (taken back in between) gets a second name.
    for (int n = 2; Exists(folder_ / name); ++n) {
        if (n > 1000) {
            throw StoreError("Cannot write the file " + Quoted(folder_ / name) +
                             ": too many removed notes of that name");
        }
        name = base + "-" + std::to_string(n) + std::string(kEntryExtension);
    }
    WriteFileAtomically(folder_ / name, text, WriteOptions{0600, false, false});
    note.key = name;
    return note;
}

std::vector<RemovedNote> Trash::List() const {
    std::vector<RemovedNote> notes;
    const std::optional<std::vector<std::string>> names = NamesInFolder(folder_);
    if (!names) {
        return notes;
    }
    for (const std::string& name : *names) {
        if (!IsEntryName(name)) {
            continue;
        }
        if (std::optional<RemovedNote> note = ReadEntry(folder_ / name, name)) {
            notes.push_back(std::move(*note));
        }
    }
    std::sort(notes.begin(), notes.end(), [](const RemovedNote& a, const RemovedNote& b) {
        if (a.removed != b.removed) {
            return a.removed > b.removed;
        }
        const int sa = SequenceOf(a.key);
        const int sb = SequenceOf(b.key);
        return sa != sb ? sa > sb : a.key > b.key;
    });
    return notes;
}

Trash::Restored Trash::Restore(const RemovedNote& entry, IniFile& notes, NoteList& list,
                               NoteIdGenerator& generator) {
    CheckEntryName(folder_, entry.key);
    const RemovedNote removed = InEncodingOf(entry, notes);
    // Taken back or deleted since it was listed: a second copy of the note must not appear.
    if (!Exists(folder_ / removed.key)) {
        throw StoreError("The note \"" + SubjectOf(removed) +
                         "\" is no longer among the removed notes");
    }
    const auto taken = [&](std::int32_t id) {
        return notes.SectionExists(NoteSection(id)) &&
               !(id == removed.id && SectionHolds(notes, id, removed));
    };
    const std::optional<std::int32_t> id = IdOfRestoredNote(list, removed.id, generator, taken);
    if (!id) {
        throw NotesFullError();
    }
    std::vector<std::pair<std::string_view, std::string_view>> values;
    if (removed.subject) {
        values.emplace_back(kSubjectKey, *removed.subject);
    }
    if (removed.date) {
        values.emplace_back(kDateKey, *removed.date);
    }
    if (removed.note) {
        values.emplace_back(kNoteKey, *removed.note);
    }
    if (values.empty()) {
        // A section of its own keeps the ID from being drawn for another note.
        values.emplace_back(kSubjectKey, "");
    }
    // The section before the list: a crash between the two leaves a section that no list names,
    // which the next restore of this entry takes as its own; the other order would list a note
    // that has no text.
    notes.WriteStrings(NoteSection(*id), values);
    NoteList after = list;
    AppendNote(after, *id);
    SaveNoteIds(notes, after);
    list = after;
    Restored restored{*id, {}};
    try {
        Delete(removed);
    } catch (const StoreError& e) {
        restored.entryStayed = e.what();
    }
    return restored;
}

bool Trash::Delete(const RemovedNote& removed) {
    CheckEntryName(folder_, removed.key);
    return RemoveFileDurably(folder_ / removed.key);
}

int Trash::Prune(std::time_t now) noexcept {
    RemoveLeftoversIn(folder_, IsEntryName);
    int deleted = 0;
    try {
        const std::optional<std::vector<std::string>> names = NamesInFolder(folder_);
        if (!names) {
            return 0;
        }
        for (const std::string& name : *names) {
            const std::filesystem::path path = folder_ / name;
            if (!IsEntryName(name)) {
                continue;
            }
            const std::optional<RemovedNote> note = ReadEntry(path, name);
            // Compared on the side of `now`: an entry's own time may be anything.
            if (note && note->removed < now - kTrashDays * kDay) {
                try {
                    RemoveFileDurably(path);
                    ++deleted;
                } catch (const StoreError&) {
                    // Stays for the next start.
                }
            }
        }
    } catch (...) {
        // A trash that cannot be read is pruned at a later start.
    }
    return deleted;
}

} // namespace store
