#pragma once
// The note ID list as the notes file keeps it: the names of its sections and keys, the slots in
// memory, and the list value read and written. The rules of a note's text are store/NoteText.h;
// the notes held while the program runs, store/NoteSession.h.

#include "store/IniFile.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace store {

inline constexpr int NOTES_CAPACITY = 250;
inline constexpr std::string_view kNotesSection = "Notes";
inline constexpr std::string_view kNotesKey = "Notes";
inline constexpr std::string_view kSubjectKey = "Subject";
inline constexpr std::string_view kDateKey = "Date";
inline constexpr std::string_view kNoteKey = "Note";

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

// Appends each item of the list value `text` ended by ";" after FLastIndex; what follows the
// last ";" is dropped. An empty or non-numeric item raises ConversionError, the slots filled
// before it staying filled. Items beyond NOTES_CAPACITY, and items that repeat an ID already in
// the list, are not stored and are counted in the report.
LoadReport LoadNoteIds(std::string_view text, NoteList& list);
// The same for section "Notes", key "Notes" of the file.
LoadReport LoadNoteIds(const IniFile& file, NoteList& list);

// Slots 0 to FLastIndex, each ID in decimal followed by ";": the list value.
std::string NoteIdsValue(const NoteList& list);
// Writes the list value.
void SaveNoteIds(IniFile& file, const NoteList& list);

std::string NoteSection(std::int32_t id);

// The pseudo-random source of new note IDs: values 0..32767, seeded once per run.
class NoteIdGenerator {
public:
    explicit NoteIdGenerator(std::uint32_t seed = 1);
    void Seed(std::uint32_t seed);
    int Next(); // 0..32767
private:
    std::uint32_t state_;
};

} // namespace store
