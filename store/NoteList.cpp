/*
 * Turns the list value of the notes file into the slots of a NoteList and back, and draws numbers
 * for new IDs. Loading appends, so a fresh read needs an empty list. Saving writes the filled
 * slots alone, so an ID dropped on loading is missing from the value saved next.
 */
#include "store/NoteList.h"

#include "store/Convert.h"

#include <unordered_set>

namespace store {

int NoteList::SlotOf(std::int32_t id) const {
    for (int slot = 0; slot <= FLastIndex; ++slot) {
        if (FNoteIds[static_cast<std::size_t>(slot)] == id) {
            return slot;
        }
    }
    return -1;
}

LoadReport LoadNoteIds(std::string_view text, NoteList& list) {
    LoadReport report;
    std::unordered_set<std::int32_t> listed(list.FNoteIds.begin(),
                                            list.FNoteIds.begin() + list.Count());
    std::size_t itemBegin = 0;
    // For "5;7;5;9" and an empty list this stores 5 and 7, counts the second 5 as a duplicate and
    // never converts 9.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ';') {
            continue;
        }
        const std::int32_t id = StrToInt(text.substr(itemBegin, i - itemBegin));
        itemBegin = i + 1;
        // Two rows naming one note would share its section: the second is dropped, not stored.
        if (listed.count(id) > 0) {
            // Tested before the capacity, so a repeated ID counts here even when the list is full.
            ++report.duplicates;
        } else if (list.FLastIndex + 1 >= NOTES_CAPACITY) {
            ++report.leftOut;
        } else {
            ++list.FLastIndex;
            list.FNoteIds[static_cast<std::size_t>(list.FLastIndex)] = id;
            listed.insert(id);
        }
    }
    return report;
}

LoadReport LoadNoteIds(const IniFile& file, NoteList& list) {
    return LoadNoteIds(file.ReadString(kNotesSection, kNotesKey, ""), list);
}

std::string NoteIdsValue(const NoteList& list) {
    std::string text;
    for (int slot = 0; slot <= list.FLastIndex; ++slot) {
        text += std::to_string(list.FNoteIds[static_cast<std::size_t>(slot)]);
        text += ';';
    }
    return text;
}

void SaveNoteIds(IniFile& file, const NoteList& list) {
    file.WriteString(kNotesSection, kNotesKey, NoteIdsValue(list));
}

std::string NoteSection(std::int32_t id) {
    return std::to_string(id);
}

NoteIdGenerator::NoteIdGenerator(std::uint32_t seed) : state_(seed) {}

void NoteIdGenerator::Seed(std::uint32_t seed) {
    state_ = seed;
}

int NoteIdGenerator::Next() {
    // Unsigned arithmetic wraps at 2^32. The low bits of such a sequence repeat soonest, so bits
    // 16 to 30 are returned: seed 1 gives 16838 first.
    state_ = state_ * 1103515245U + 12345U;
    return static_cast<int>((state_ >> 16) & 0x7FFFU);
}

} // namespace store
