#pragma once
#include "store/IniFile.h"
#include "store/NoteList.h"

#include <string>
#include <vector>

namespace store {

struct NoteHeading {
    std::string subject; // UTF-8
    std::string date;    // UTF-8
};

// "Subject" and "Date" of the notes in slots 0 to FLastIndex, in slot order, empty where
// missing: what the notes list shows.
std::vector<NoteHeading> ReadNoteHeadings(const IniFile& file, const NoteList& list);

} // namespace store
