/*
 * Builds the rows of the notes list by reading two keys from each listed note's own section, slot
 * by slot, and converting each value from Cp1252 to UTF-8.
 */
#include "store/NoteHeadings.h"

#include "store/Cp1252.h"

namespace store {

std::vector<NoteHeading> ReadNoteHeadings(const IniFile& file, const NoteList& list) {
    std::vector<NoteHeading> headings;
    headings.reserve(static_cast<size_t>(list.Count()));
    for (int slot = 0; slot <= list.FLastIndex; ++slot) {
        const std::string section = NoteSection(list.FNoteIds[static_cast<size_t>(slot)]);
        headings.push_back({Cp1252ToUtf8(file.ReadString(section, kSubjectKey, "")),
                            Cp1252ToUtf8(file.ReadString(section, kDateKey, ""))});
    }
    return headings;
}

} // namespace store
