#pragma once
// The XDG autostart entry that stands in for the Run key's value "Quillet": the value's text (the
// executable's path in double quotes) kept in the entry's Exec line.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace store {

// The two levels of escaping of a desktop entry's Exec line, for the Run value's text.
// ExecLineFromRunValue gives the text after "Exec=" (StoreError for a text that is not a path in
// double quotes, or a path holding a control character); RunValueFromExecLine reverses it
// exactly (nullopt for an Exec line it did not write).
std::string ExecLineFromRunValue(std::string_view runValue);
std::optional<std::string> RunValueFromExecLine(std::string_view execLine);

// The whole entry for the Run value `runValue`; raises as ExecLineFromRunValue.
std::string DesktopEntry(std::string_view runValue);

// The Run value held by the entry at `file`; nullopt when there is no entry. An entry whose
// Exec line Quillet did not write raises StoreError naming the file, as does one that cannot
// be read.
std::optional<std::string> ReadRunValue(const std::filesystem::path& file);

} // namespace store
