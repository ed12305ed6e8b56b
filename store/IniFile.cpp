#include "store/IniFile.h"

#include "store/DateText.h"
#include "store/FileIo.h"
#include "store/IniLines.h"
#include "store/Lines.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>

namespace store {

using namespace ini;

namespace {

Classified ClassifyAt(std::string_view text, const Line& line) {
    return Classify(text.substr(line.begin, line.end - line.begin));
}

std::size_t OffsetIn(std::string_view text, std::string_view part) {
    return static_cast<std::size_t>(part.data() - text.data());
}

std::string_view LineEndOf(std::string_view text) {
    const std::size_t lf = text.find('\n');
    if (lf != std::string_view::npos && (lf == 0 || text[lf - 1] != '\r')) {
        return "\n";
    }
    return "\r\n";
}

[[noreturn]] void Refuse(const std::filesystem::path& path, std::string_view what,
                         std::string_view name, std::string_view why) {
    throw StoreError("Cannot write " + std::string(what) + " \"" + std::string(name) +
                     "\" to the file \"" + path.string() + "\": " + std::string(why));
}

void CheckSectionName(const std::filesystem::path& path, std::string_view section) {
    if (HasLineBreak(section)) {
        Refuse(path, "the section", section, "the name holds a line break");
    }
    if (section.find(']') != std::string_view::npos) {
        Refuse(path, "the section", section, "the name holds \"]\"");
    }
}

void CheckKey(const std::filesystem::path& path, std::string_view key, std::string_view value) {
    if (HasLineBreak(key)) {
        Refuse(path, "the key", key, "the name holds a line break");
    }
    const std::string_view trimmed = Trim(key);
    if (key.find('=') != std::string_view::npos ||
        (!trimmed.empty() && (trimmed.front() == '[' || trimmed.front() == ';'))) {
        Refuse(path, "the key", key, "the name would not read back");
    }
    // A CR inside a value reads back as it was (only the one before an LF belongs to the line
    // break), so that a note another program wrote with one can be written again as it is.
    if (value.find('\n') != std::string_view::npos || (!value.empty() && value.back() == '\r')) {
        Refuse(path, "the key", key, "the value holds a line break");
    }
}

// Where a key of a section is, or where it would go.
struct Location {
    bool sectionFound = false;
    std::optional<Line> header;
    std::optional<Line> keyLine;
    std::size_t valueBegin = 0;
    // The line after which a new key goes: the section's last key line, else its header.
    std::optional<Line> lastOfSection;
    // Where the next section's header begins, or the end of the text; known only when the scan
    // went past the section (it stops early at a wanted key).
    std::size_t sectionEnd = 0;
};

// Without a `key` the scan runs to the section's end, for an erasure.
Location Locate(std::string_view text, std::string_view section,
                std::optional<std::string_view> key) {
    const std::string_view wantedSection = Trim(section);
    const std::string_view wantedKey = key ? Trim(*key) : std::string_view();
    Location where;
    where.sectionEnd = text.size();
    bool inside = false;
    ForEachLine(text, [&](const Line& line) {
        const Classified c = ClassifyAt(text, line);
        if (c.kind == LineKind::Section) {
            if (inside) {
                where.sectionEnd = line.begin;
                return false;
            }
            if (SameName(c.name, wantedSection)) {
                inside = true;
                where.sectionFound = true;
                where.header = line;
                where.lastOfSection = line;
            }
        } else if (inside && c.kind == LineKind::Key) {
            if (key && SameName(c.name, wantedKey)) {
                where.keyLine = line;
                where.valueBegin = OffsetIn(text, c.value);
                return false;
            }
            where.lastOfSection = line;
        }
        return true;
    });
    return where;
}

// What must follow `line` before another line can: nothing after a whole line break; the LF of
// a CR LF cut short, which keeps that CR a line break (never a byte of the value before it); the
// file's line break after a last line without any.
std::string_view CompletingBreak(std::string_view text, const Line& line, std::string_view eol) {
    if (EndsWithLf(text, line)) {
        return {};
    }
    return line.next > line.end ? std::string_view("\n") : eol;
}

std::size_t LastLineBegin(std::string_view text) {
    const std::size_t lf = text.substr(0, text.size() - 1).rfind('\n');
    return lf == std::string_view::npos ? 0 : lf + 1;
}

// Sets one key in `text`, keeping every other byte.
void Apply(std::string& text, std::string_view section, std::string_view key,
           std::string_view value) {
    const Location where = Locate(text, section, key);
    const std::string_view eol = LineEndOf(text);
    if (where.keyLine) {
        text.replace(where.valueBegin, where.keyLine->end - where.valueBegin, value);
        return;
    }
    std::string line = std::string(Trim(key)) + "=" + std::string(value);
    if (where.sectionFound) {
        const Line& after = *where.lastOfSection;
        text.insert(after.next,
                    std::string(CompletingBreak(text, after, eol)) + line + std::string(eol));
        return;
    }
    if (!text.empty()) {
        text += CompletingBreak(text, LineAt(text, LastLineBegin(text)), eol);
    }
    text += '[';
    text += Trim(section);
    text += ']';
    text += eol;
    text += line;
    text += eol;
}

// The file's lines, and apart from them the byte-order mark before the first, if any.
struct FileText {
    std::string mark;
    std::string lines;
    FileStamp stamp; // as read; nothing when there was no file
};

FileText ReadText(const std::filesystem::path& path) {
    FileText text;
    auto bytes = ReadWholeFile(path, &text.stamp);
    if (bytes) {
        text.lines = std::move(*bytes);
        if (const std::size_t mark = ByteOrderMarkLength(text.lines)) {
            text.mark = text.lines.substr(0, mark);
            text.lines.erase(0, mark);
        }
    }
    return text;
}

WriteResult Store(const std::filesystem::path& path, const FileText& text) {
    const WriteOptions options{0600, true, false};
    // Apart, so that the common file without a mark is not copied.
    if (text.mark.empty()) {
        return WriteFileAtomically(path, text.lines, options);
    }
    return WriteFileAtomically(path, text.mark + text.lines, options);
}

} // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

namespace {

// The value of the first `key` in the first section named `section`, as Windows reads it.
std::optional<std::string> FindValue(const std::filesystem::path& path, std::string_view section,
                                     std::string_view key) {
    const std::string_view wantedSection = Trim(section);
    const std::string_view wantedKey = Trim(key);
    std::optional<std::string> value;
    bool inside = false;
    ForEachIniLine(path, [&](std::string_view line) {
        const Classified c = Classify(line);
        if (c.kind == LineKind::Section) {
            // The first section of the name is the only one read.
            if (inside) {
                return false;
            }
            inside = SameName(c.name, wantedSection);
        } else if (inside && c.kind == LineKind::Key && SameName(c.name, wantedKey)) {
            value.emplace(c.value);
            return false;
        }
        return true;
    });
    return value;
}

} // namespace

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    auto value = FindValue(path_, section, key);
    return value ? std::move(*value) : std::string(fallback);
}

WriteResult IniFile::WriteString(std::string_view section, std::string_view key,
                                 std::string_view value) {
    return WriteStrings(section, {{key, value}});
}

WriteResult
IniFile::WriteStrings(std::string_view section,
                      const std::vector<std::pair<std::string_view, std::string_view>>& values) {
    CheckSectionName(path_, section);
    for (const auto& [key, value] : values) {
        CheckKey(path_, key, value);
    }
    FileText text = ReadText(path_);
    const std::string before = text.lines;
    for (const auto& [key, value] : values) {
        Apply(text.lines, section, key, value);
    }
    // Prevent redundant writings: an unchanged file is not rewritten.
    if (text.lines == before) {
        return WriteResult{text.stamp, {}};
    }
    return Store(path_, text);
}

WriteResult IniFile::WriteDateTime(std::string_view section, std::string_view key, std::time_t when,
                                   NotesEncoding encoding) {
    return WriteString(section, key, DateTimeToStored(when, encoding));
}

WriteResult IniFile::EraseSection(std::string_view section) {
    FileText text = ReadText(path_);
    const Location where = Locate(text.lines, section, std::nullopt);
    if (!where.sectionFound) {
        return WriteResult{text.stamp, {}};
    }
    text.lines.erase(where.header->begin, where.sectionEnd - where.header->begin);
    return Store(path_, text);
}

IniFile::Written IniFile::WriteChanges(const std::vector<Change>& changes) {
    for (const Change& change : changes) {
        CheckSectionName(path_, change.section);
        if (change.key) {
            CheckKey(path_, *change.key, change.value);
        }
    }
    FileText text = ReadText(path_);
    const std::string before = text.lines;
    for (const Change& change : changes) {
        if (change.key) {
            Apply(text.lines, change.section, *change.key, change.value);
            continue;
        }
        const Location where = Locate(text.lines, change.section, std::nullopt);
        if (where.sectionFound) {
            text.lines.erase(where.header->begin, where.sectionEnd - where.header->begin);
        }
    }
    Written written;
    written.readStamp = text.stamp;
    if (text.lines != before) {
        WriteResult result = Store(path_, text);
        written.stamp = result.stamp;
        written.notice = std::move(result.notice);
    } else {
        written.stamp = text.stamp;
    }
    written.bytes = text.mark.empty() ? std::move(text.lines) : text.mark + text.lines;
    return written;
}

bool IniFile::SectionExists(std::string_view section) const {
    const std::string_view wanted = Trim(section);
    bool found = false;
    ForEachIniLine(path_, [&](std::string_view line) {
        const Classified c = Classify(line);
        found = c.kind == LineKind::Section && SameName(c.name, wanted);
        return !found;
    });
    return found;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    return FindValue(path_, section, key).has_value();
}

} // namespace store
