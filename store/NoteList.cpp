#include "store/NoteList.h"

#include "store/Convert.h"
#include "store/Cp1252.h"
#include "store/DateText.h"
#include "store/FileIo.h"

#include <array>

namespace store {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kPilcrow = static_cast<char>(0xB6);

// Replaces each pair `a b`, leftmost first, with `x y`. The replacement can never form a new
// pair with the text to its left, so one pass finds what repeated searches from the start would.
std::string ReplacePairs(std::string text, char a, char b, char x, char y) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == a && text[i + 1] == b) {
            text[i] = x;
            text[i + 1] = y;
            ++i;
        }
    }
    return text;
}

std::string ToNotesFile(std::int32_t id, std::string_view field, std::string_view utf8) {
    auto bytes = Utf8ToCp1252(utf8);
    if (!bytes) {
        throw StoreError("The " + std::string(field) + " of note " + std::to_string(id) +
                         " holds a character that the notes file cannot store");
    }
    return std::move(*bytes);
}

// The IDs of a full list, in a table of fixed size: no allocation per ID.
class IdSet {
public:
    bool Contains(std::int32_t id) const {
        for (std::size_t slot = Hash(id);; slot = (slot + 1) % kSlots) {
            if (!used_[slot]) {
                return false;
            }
            if (ids_[slot] == id) {
                return true;
            }
        }
    }
    void Insert(std::int32_t id) {
        std::size_t slot = Hash(id);
        while (used_[slot] && ids_[slot] != id) {
            slot = (slot + 1) % kSlots;
        }
        used_[slot] = true;
        ids_[slot] = id;
    }

private:
    static constexpr std::size_t kSlots = 2 * NOTES_CAPACITY + 1;
    static std::size_t Hash(std::int32_t id) {
        const std::uint32_t mixed = static_cast<std::uint32_t>(id) * 2654435761U;
        return mixed % kSlots;
    }
    std::array<std::int32_t, kSlots> ids_{};
    std::array<bool, kSlots> used_{};
};

} // namespace

int NoteList::SlotOf(std::int32_t id) const {
    for (int slot = 0; slot <= FLastIndex; ++slot) {
        if (FNoteIds[static_cast<std::size_t>(slot)] == id) {
            return slot;
        }
    }
    return -1;
}

LoadReport LoadNoteIds(const IniFile& file, NoteList& list) {
    const std::string text = file.ReadString(kNotesSection, kNotesKey, "");
    LoadReport report;
    IdSet listed;
    for (int slot = 0; slot <= list.FLastIndex; ++slot) {
        listed.Insert(list.FNoteIds[static_cast<std::size_t>(slot)]);
    }
    std::size_t itemBegin = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ';') {
            continue;
        }
        const std::int32_t id = StrToInt(std::string_view(text).substr(itemBegin, i - itemBegin));
        itemBegin = i + 1;
        // Two rows naming one note would share its section: the second is dropped, not stored.
        if (listed.Contains(id)) {
            ++report.duplicates;
        } else if (list.FLastIndex + 1 >= NOTES_CAPACITY) {
            ++report.leftOut;
        } else {
            ++list.FLastIndex;
            list.FNoteIds[static_cast<std::size_t>(list.FLastIndex)] = id;
            listed.Insert(id);
        }
    }
    return report;
}

void SaveNoteIds(IniFile& file, const NoteList& list) {
    std::string text;
    for (int slot = 0; slot <= list.FLastIndex; ++slot) {
        text += std::to_string(list.FNoteIds[static_cast<std::size_t>(slot)]);
        text += ';';
    }
    file.WriteString(kNotesSection, kNotesKey, text);
}

std::string EncodeLineBreaks(std::string text) {
    return ReplacePairs(std::move(text), kCr, kLf, kPilcrow, kPilcrow);
}

std::string DecodeLineBreaks(std::string text) {
    return ReplacePairs(std::move(text), kPilcrow, kPilcrow, kCr, kLf);
}

std::string NoteSection(std::int32_t id) {
    return std::to_string(id);
}

NoteText ReadNote(const IniFile& file, std::int32_t id) {
    NoteText note;
    std::string body;
    file.ReadKeysOfSections({NoteSection(id)}, {kSubjectKey, kDateKey, kNoteKey},
                            [&](std::size_t, std::size_t key, std::string_view value) {
                                if (key == 0) {
                                    note.subject = Cp1252ToUtf8(value);
                                } else if (key == 1) {
                                    note.date = Cp1252ToUtf8(value);
                                } else {
                                    body = value;
                                }
                            });
    note.body = Cp1252ToUtf8(DecodeLineBreaks(std::move(body)));
    return note;
}

NoteHeadings ReadNoteHeadings(const IniFile& file, const NoteList& list) {
    std::vector<std::string> sections;
    sections.reserve(static_cast<std::size_t>(list.Count()));
    for (int slot = 0; slot <= list.FLastIndex; ++slot) {
        sections.push_back(NoteSection(list.FNoteIds[static_cast<std::size_t>(slot)]));
    }
    NoteHeadings headings;
    headings.fields_.assign(2 * sections.size(), {0, 0});
    // Room for full subjects and dates, so that the buffer seldom grows.
    headings.text_.reserve(sections.size() * 96);
    file.ReadKeysOfSections(
        sections, {kSubjectKey, kDateKey},
        [&](std::size_t slot, std::size_t key, std::string_view value) {
            const std::size_t offset = headings.text_.size();
            AppendCp1252AsUtf8(headings.text_, value);
            headings.fields_[2 * slot + key] = {offset, headings.text_.size() - offset};
        });
    return headings;
}

void WriteNoteText(IniFile& file, std::int32_t id, std::string_view subject,
                   std::string_view bodyCrLf) {
    WriteNoteFields(file, id, subject, bodyCrLf);
}

void WriteNoteFields(IniFile& file, std::int32_t id, std::optional<std::string_view> subject,
                     std::optional<std::string_view> bodyCrLf) {
    std::string subjectBytes;
    std::string bodyBytes;
    std::vector<std::pair<std::string_view, std::string_view>> values;
    if (subject) {
        subjectBytes = ToNotesFile(id, "subject", *subject);
        values.emplace_back(kSubjectKey, subjectBytes);
    }
    if (bodyCrLf) {
        bodyBytes = EncodeLineBreaks(ToNotesFile(id, "text", *bodyCrLf));
        values.emplace_back(kNoteKey, bodyBytes);
    }
    if (!values.empty()) {
        file.WriteStrings(NoteSection(id), values);
    }
}

std::optional<std::string_view> FieldToWrite(bool edited, std::string_view now,
                                             std::string_view read, bool isBody) {
    if (edited) {
        return now;
    }
    // A line break of the body is stored as two pilcrows; anything else would end the line.
    const bool writable =
        isBody ? !HasLineBreak(EncodeLineBreaks(std::string(read))) : !HasLineBreak(read);
    return writable ? std::optional<std::string_view>(read) : std::nullopt;
}

void WriteNotesFileAnew(const IniFile& file, const NoteList& list,
                        const std::vector<NoteHeading>& headings) {
    constexpr std::string_view kEol = "\r\n";
    std::string text = "[" + std::string(kNotesSection) + "]";
    text += kEol;
    text += std::string(kNotesKey) + "=";
    for (int slot = 0; slot <= list.FLastIndex; ++slot) {
        text += std::to_string(list.FNoteIds[static_cast<std::size_t>(slot)]) + ";";
    }
    text += kEol;
    for (int slot = 0; slot <= list.FLastIndex; ++slot) {
        const std::int32_t id = list.FNoteIds[static_cast<std::size_t>(slot)];
        const NoteHeading none;
        const NoteHeading& heading = static_cast<std::size_t>(slot) < headings.size()
                                         ? headings[static_cast<std::size_t>(slot)]
                                         : none;
        const std::string subject = ToNotesFile(id, "subject", heading.subject);
        const std::string date = ToNotesFile(id, "date", heading.date);
        if (HasLineBreak(subject) || HasLineBreak(date)) {
            throw StoreError("The subject or date of note " + std::to_string(id) +
                             " holds a line break");
        }
        text += "[" + NoteSection(id) + "]";
        text += kEol;
        text += std::string(kSubjectKey) + "=" + subject;
        text += kEol;
        text += std::string(kDateKey) + "=" + date;
        text += kEol;
        text += std::string(kNoteKey) + "=";
        text += kEol;
    }
    WriteFileAtomically(file.Path(), text, WriteOptions{0600, true, false});
}

void WriteNewNote(IniFile& file, std::int32_t id, std::time_t created) {
    const std::string date = DateTimeToCp1252(created);
    file.WriteStrings(NoteSection(id), {{kSubjectKey, ""}, {kDateKey, date}, {kNoteKey, ""}});
}

NoteIdGenerator::NoteIdGenerator(std::uint32_t seed) : state_(seed) {}

void NoteIdGenerator::Seed(std::uint32_t seed) {
    state_ = seed;
}

int NoteIdGenerator::Next() {
    state_ = state_ * 1103515245U + 12345U;
    return static_cast<int>((state_ >> 16) & 0x7FFFU);
}

std::int32_t DrawNewNoteId(const NoteList& list, NoteIdGenerator& generator) {
    // The list holds at most 250 of the 32768 values and the generator visits all of them, so
    // the draw ends; the bound only guards against a list that was filled by hand.
    for (int attempt = 0; attempt < 1 << 20; ++attempt) {
        const std::int32_t id = generator.Next();
        if (list.SlotOf(id) < 0) {
            return id;
        }
    }
    for (std::int32_t id = 0; id <= 0x7FFF; ++id) {
        if (list.SlotOf(id) < 0) {
            return id;
        }
    }
    throw StoreError("No free note ID is left");
}

} // namespace store
