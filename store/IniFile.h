#pragma once
// The INI layer with Windows profile semantics. Each operation opens the file by path, reads or
// writes, and is done: nothing is cached. Values are raw bytes (the notes file is Windows-1252).

#include "store/StoreError.h"

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace store {

class IniFile {
public:
    explicit IniFile(std::filesystem::path path);
    const std::filesystem::path& Path() const { return path_; }

    // Reads `key` of `section`. A missing file, section or key gives `fallback`. Names compare
    // without regard to case and are trimmed of blanks; the value runs to the end of its line
    // (CR LF or LF not included), untrimmed and unquoted. The first of duplicate sections or keys
    // is the one read. A file that exists but cannot be read raises StoreError naming it.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;

    // Writes `key` of `section`: changes only that line (or adds the key at the end of the
    // section, or the section at the end of the file); every other byte stays. Keeps the file's
    // own line ends (a new file gets CR LF) and its mode, writes through a symbolic link to its
    // target, atomically. A name or value holding a line break, or a failed write, raises and
    // changes nothing.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

    // Writes the date text of `when` (DateTimeToStr, converted to Windows-1252).
    void WriteDateTime(std::string_view section, std::string_view key, std::time_t when);

    // Removes the section's header and every line up to the next section. A missing section is
    // no error.
    void EraseSection(std::string_view section);

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

private:
    std::filesystem::path path_;
};

} // namespace store
