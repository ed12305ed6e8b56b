#pragma once
// The INI layer with Windows profile semantics. Each operation opens the file by path, reads or
// writes, and is done: nothing is cached. Values are raw bytes, in the notes file's encoding.
// A UTF-8 byte-order mark at the start of the file is not part of its first line, and every
// write keeps it.

#include "store/FileIo.h"
#include "store/NoteText.h"
#include "store/StoreError.h"

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
    // target, atomically. A name or value holding a line break, a section name holding "]", a
    // key holding "=" or beginning with "[" or ";" (none of them would read back), or a failed
    // write raises StoreError and changes nothing. Returns what WriteFileAtomically returns: the
    // file's stamp after the write (of the file as read when nothing changed, so nothing was
    // written), and the notice of a write done in place, for the caller to show once.
    WriteResult WriteString(std::string_view section, std::string_view key, std::string_view value);

    // Writes the date text of `when` (DateTimeToStr) as a notes file of `encoding` holds it:
    // DateTimeToStored.
    WriteResult WriteDateTime(std::string_view section, std::string_view key, std::time_t when,
                              NotesEncoding encoding);

    // Removes the section's header and every line up to the next section. A missing section is
    // no error. Returns as WriteString.
    WriteResult EraseSection(std::string_view section);

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    // Reads the file once, in pieces, and calls `found(s, k, value)` for key `keys[k]` of section
    // `sections[s]` wherever the file holds it, by the rules of ReadString (the first section
    // and the first key of a name); nothing is called for what is missing. `value` lives during
    // the call only. For reading many values at once (filling the notes list). A file that exists
    // but cannot be read raises StoreError naming it.
    using FoundValue =
        std::function<void(std::size_t section, std::size_t key, std::string_view value)>;
    void ReadKeysOfSections(const std::vector<std::string>& sections,
                            const std::vector<std::string_view>& keys,
                            const FoundValue& found) const;

    // Writes several keys of one section, in their order, as WriteString does, with one atomic
    // write: all of them reach the file or none. Any refused name or value changes nothing.
    // Returns as WriteString.
    WriteResult
    WriteStrings(std::string_view section,
                 const std::vector<std::pair<std::string_view, std::string_view>>& values);

    // One change of a write: `key` of `section` set to `value`, or without a key the whole
    // section erased.
    struct Change {
        std::string_view section;
        std::optional<std::string_view> key;
        std::string_view value;
    };
    // The file as a write left it: its bytes and its stamp, and what the write had to say of
    // the file's owner, group or rights (WriteResult's notice), empty for nothing; and the stamp
    // of the file as the write read it (all zero when there was none), by which a caller that
    // holds what it read before can tell whether anyone else changed the file meanwhile.
    struct Written {
        std::string bytes;
        FileStamp stamp;
        std::string notice;
        FileStamp readStamp;
    };
    // Applies `changes` in their order, as WriteString and EraseSection do, with one atomic
    // write: all of them reach the file or none. Any refused name or value changes nothing. An
    // unchanged file is not rewritten (its stamp is then the one it has).
    Written WriteChanges(const std::vector<Change>& changes);
    // The bytes `bytes` of a file as WriteChanges would leave them after `changes`, nothing
    // written: for a caller that decides what to write from bytes it read itself. A byte-order
    // mark stays. Refuses as WriteChanges does, naming this file; with `valuesRead`, values are
    // ones read from a file's lines, which may hold a CR (it reads back, never being before an
    // LF), and only an LF is refused in them.
    std::string ChangedBytes(std::string_view bytes, const std::vector<Change>& changes,
                             bool valuesRead = false) const;

private:
    std::filesystem::path path_;
};

} // namespace store
