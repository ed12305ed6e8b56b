#pragma once
// The INI layer's reading of many values at once, over a file's text already in memory: for a
// caller that keeps the bytes it read (to know later whether they changed) and reads them once.

#include "store/IniFile.h"

#include <string>
#include <string_view>
#include <vector>

namespace store {

// Calls `found(s, k, value)` for key `keys[k]` of section `sections[s]` wherever `text` holds
// it, by the rules of IniFile::ReadKeysOfSections (the first section and the first key of a
// name; lines end as store/Lines.h says). `value` points into `text`.
void ReadKeysOfSectionsInText(std::string_view text, const std::vector<std::string>& sections,
                              const std::vector<std::string_view>& keys,
                              const IniFile::FoundValue& found);

// The names of the sections of `text`, trimmed, each once (as its first section reads), in the
// order they first appear.
std::vector<std::string> SectionNamesInText(std::string_view text);

} // namespace store
