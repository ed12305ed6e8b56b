#pragma once
// The in-memory note ID list, its load and save, the line-break coding of bodies and the note
// fields, as the main window uses them. Text in and out of this header is UTF-8; the notes file
// holds Windows-1252.

#include "store/IniFile.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace store {

inline constexpr int NOTES_CAPACITY = 250;
inline constexpr std::string_view kNotesSection = "Notes";
inline constexpr std::string_view kNotesKey = "Notes";
inline constexpr std::string_view kSubjectKey = "Subject";
inline constexpr std::string_view kDateKey = "Date";
inline constexpr std::string_view kNoteKey = "Note";
inline constexpr int kSubjectMaxLength = 50;
inline constexpr int kBodyMaxLength = 1000; // a line break counts two

struct NoteList {
    std::array<std::int32_t, NOTES_CAPACITY> FNoteIds{};
    int FLastIndex = -1;

    int Count() const { return FLastIndex + 1; }
    // The slot holding `id`, scanning from slot 0; -1 when no slot holds it.
    int SlotOf(std::int32_t id) const;
};

struct LoadReport {
    int leftOut = 0;    // items beyond the last slot, not stored
    int duplicates = 0; // items naming an ID already listed, not stored
};

// Reads section "Notes", key "Notes" and appends each item ended by ";" after FLastIndex; what
// follows the last ";" is dropped. An empty or non-numeric item raises ConversionError, the
// slots filled before it staying filled. Items beyond NOTES_CAPACITY, and items that repeat an
// ID already in the list, are not stored and are counted in the report.
LoadReport LoadNoteIds(const IniFile& file, NoteList& list);

// Writes slots 0 to FLastIndex, each ID in decimal followed by ";", as the list value.
void SaveNoteIds(IniFile& file, const NoteList& list);

// Line-break coding, in place and length-keeping, leftmost pair first, on Windows-1252 bytes:
// CR LF becomes two pilcrows (0xB6 0xB6) and back.
std::string EncodeLineBreaks(std::string text);
std::string DecodeLineBreaks(std::string text);

std::string NoteSection(std::int32_t id);

struct NoteText {
    std::string subject; // UTF-8
    std::string date;    // UTF-8
    std::string body;    // UTF-8, line breaks as CR LF
};

// Reads "Subject", "Date" and "Note" of the note (empty where missing), with one read of the
// file, and decodes the body.
NoteText ReadNote(const IniFile& file, std::int32_t id);

// The "Subject" and "Date" of the notes in slots 0 to FLastIndex (UTF-8, empty where missing):
// what the notes list shows. Held in one buffer, so that a full list costs a few allocations
// rather than one per text.
class NoteHeadings {
public:
    int Count() const { return static_cast<int>(fields_.size() / 2); }
    std::string_view Subject(int slot) const { return Field(2 * slot); }
    std::string_view Date(int slot) const { return Field(2 * slot + 1); }

private:
    friend NoteHeadings ReadNoteHeadings(const IniFile& file, const NoteList& list);
    std::string_view Field(int index) const {
        const auto& [offset, size] = fields_[static_cast<std::size_t>(index)];
        return std::string_view(text_).substr(offset, size);
    }

    std::string text_;
    std::vector<std::pair<std::size_t, std::size_t>> fields_; // offset and size in text_
};
// Reads the headings with one read of the file.
NoteHeadings ReadNoteHeadings(const IniFile& file, const NoteList& list);

// Writes "Subject" and the encoded "Note" of the note, never "Date", with one atomic write.
// Raises StoreError, and writes nothing, when a text holds a character Windows-1252 cannot hold,
// the subject holds a line break or the body a CR or LF outside a CR LF pair, or the write fails.
void WriteNoteText(IniFile& file, std::int32_t id, std::string_view subject,
                   std::string_view bodyCrLf);
// The same for the fields that are given; a field left out keeps its key as the file holds it.
void WriteNoteFields(IniFile& file, std::int32_t id, std::optional<std::string_view> subject,
                     std::optional<std::string_view> bodyCrLf);
// The text a save writes for one field of the note: what the editor holds (`now`) when the user
// edited it; else the text as it was read, so that every byte of it survives; nullopt (the key
// left as the file holds it) for a text read that no write can store again, such as a lone CR.
std::optional<std::string_view> FieldToWrite(bool edited, std::string_view now,
                                             std::string_view read, bool isBody);

// The subject and date of one listed note, UTF-8, as the notes list shows them.
struct NoteHeading {
    std::string subject;
    std::string date;
};
// Writes a whole new notes file at file.Path() in one atomic write: the list of `list`, and for
// each listed note its section with "Subject" and "Date" from `headings` (by slot) and an empty
// "Note". For a notes file that vanished while its list was in memory: what the program still
// holds reaches the disk again. Raises StoreError when a text cannot be stored or the write fails.
void WriteNotesFileAnew(const IniFile& file, const NoteList& list,
                        const std::vector<NoteHeading>& headings);

// Writes a new note's section: "Subject" empty, "Date" the date text of `created`, "Note" empty.
void WriteNewNote(IniFile& file, std::int32_t id, std::time_t created);

// The pseudo-random source of new note IDs: values 0..32767, seeded once per run.
class NoteIdGenerator {
public:
    explicit NoteIdGenerator(std::uint32_t seed = 1);
    void Seed(std::uint32_t seed);
    int Next(); // 0..32767
private:
    std::uint32_t state_;
};

// Draws until the ID is in no slot 0..FLastIndex.
std::int32_t DrawNewNoteId(const NoteList& list, NoteIdGenerator& generator);

} // namespace store
