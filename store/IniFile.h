#pragma once
// The INI layer with Windows profile semantics. Each operation opens the file by path, reads or
// writes, and is done: nothing is cached. Values are raw bytes (the notes file is Windows-1252).

#include "store/StoreError.h"

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace store {

// The file as it was read at one moment, for reading many values with one read of the file
// (filling the notes list). Lookups follow the rules of IniFile::ReadString.
class IniSnapshot {
public:
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

private:
    friend class IniFile;
    explicit IniSnapshot(std::string text);
    const std::pair<std::size_t, std::size_t>* Find(std::string_view section,
                                                    std::string_view key) const;

    std::string text_;
    // Folded section name -> its number, for the first section of each name.
    std::unordered_map<std::string, std::size_t> sections_;
    // Section number, ":" and folded key -> the value's bytes in text_, for the first key.
    std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> values_;
};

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
    // target, atomically. A name or value holding a line break, a section name holding "]", a
    // key holding "=" or beginning with "[" or ";" (none of them would read back), or a failed
    // write raises StoreError and changes nothing.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

    // Writes the date text of `when` (DateTimeToStr, converted to Windows-1252: DateTimeToCp1252).
    void WriteDateTime(std::string_view section, std::string_view key, std::time_t when);

    // Removes the section's header and every line up to the next section. A missing section is
    // no error.
    void EraseSection(std::string_view section);

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    // Reads the whole file once; a missing file gives an empty snapshot. A file that exists but
    // cannot be read raises StoreError naming it.
    IniSnapshot Snapshot() const;

    // Writes several keys of one section, in their order, as WriteString does, with one atomic
    // write: all of them reach the file or none. Any refused name or value changes nothing.
    void WriteStrings(std::string_view section,
                      const std::vector<std::pair<std::string_view, std::string_view>>& values);

private:
    std::filesystem::path path_;
};

} // namespace store
