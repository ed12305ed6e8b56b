#include "store/IniFile.h"

#include "store/DateText.h"
#include "store/FileIo.h"
#include "store/IniLines.h"
#include "store/Lines.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <unordered_map>
#include <unordered_set>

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

void CheckKey(const std::filesystem::path& path, std::string_view key, std::string_view value,
              bool valueRead = false) {
    if (HasLineBreak(key)) {
        Refuse(path, "the key", key, "the name holds a line break");
    }
    const std::string_view trimmed = Trim(key);
    if (key.find('=') != std::string_view::npos ||
        (!trimmed.empty() && (trimmed.front() == '[' || trimmed.front() == ';'))) {
        Refuse(path, "the key", key, "the name would not read back");
    }
    // A CR inside a value reads back as it was (only the one before an LF belongs to the line
    // break), so that a note another program wrote with one can be written again as it is; a
    // value read from a file goes back as it came, whatever it ends with.
    if (value.find('\n') != std::string_view::npos ||
        (!valueRead && !value.empty() && value.back() == '\r')) {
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

namespace {

void CheckChanges(const std::filesystem::path& path, const std::vector<IniFile::Change>& changes,
                  bool valuesRead = false) {
    for (const IniFile::Change& change : changes) {
        CheckSectionName(path, change.section);
        if (change.key) {
            CheckKey(path, *change.key, change.value, valuesRead);
        }
    }
}

void ApplyInTurn(std::string& lines, const std::vector<IniFile::Change>& changes) {
    for (const IniFile::Change& change : changes) {
        if (change.key) {
            Apply(lines, change.section, *change.key, change.value);
            continue;
        }
        const Location where = Locate(lines, change.section, std::nullopt);
        if (where.sectionFound) {
            lines.erase(where.header->begin, where.sectionEnd - where.header->begin);
        }
    }
}

std::string Folded(std::string_view name) {
    std::string folded(Trim(name));
    for (char& c : folded) {
        c = Lower(c);
    }
    return folded;
}

// The same as ApplyInTurn, for many changes at once (a merge of a whole notes file, a file of
// a hundred thousand lines): every erasure in one pass over the text, and the keys of a section
// the text lacks appended as Apply would append them, without a search of the text each; the
// other keys as Apply sets them. Falls back to ApplyInTurn when one section is both erased and
// written, where the order would tell.
void ApplyChanges(std::string& lines, const std::vector<IniFile::Change>& changes) {
    constexpr std::size_t kFew = 8;
    if (changes.size() < kFew) {
        ApplyInTurn(lines, changes);
        return;
    }
    std::unordered_map<std::string, int> erasures;
    std::unordered_set<std::string> written;
    for (const IniFile::Change& change : changes) {
        if (change.key) {
            written.insert(Folded(change.section));
        } else {
            ++erasures[Folded(change.section)];
        }
    }
    for (const auto& [name, count] : erasures) {
        if (written.count(name) > 0) {
            ApplyInTurn(lines, changes);
            return;
        }
    }
    // A new line takes the line end of the text as it is at that moment: the same before and
    // after the erasures only where every line ends alike, and where CR LF (the end of a text
    // without any) is that line end or some LF stays.
    const auto lineEnds = [](std::string_view text) {
        bool crlf = false, lf = false;
        for (std::size_t at = text.find('\n'); at != std::string_view::npos;
             at = text.find('\n', at + 1)) {
            (at > 0 && text[at - 1] == '\r' ? crlf : lf) = true;
        }
        return std::pair{crlf, lf};
    };
    const auto [crlf, lf] = lineEnds(lines);
    if (crlf && lf) {
        ApplyInTurn(lines, changes);
        return;
    }
    const std::string before = lf ? lines : std::string();
    // Each erasure takes the first section of its name that is left, as Locate finds it.
    std::unordered_set<std::string> present;
    if (!erasures.empty()) {
        std::string kept;
        kept.reserve(lines.size());
        bool skipping = false;
        ForEachLine(lines, [&](const Line& line) {
            const Classified c = ClassifyAt(lines, line);
            if (c.kind == LineKind::Section) {
                const auto found = erasures.find(Folded(c.name));
                skipping = found != erasures.end() && found->second > 0;
                if (skipping) {
                    --found->second;
                }
            }
            if (!skipping) {
                kept.append(lines, line.begin, line.next - line.begin);
            }
            return true;
        });
        lines = std::move(kept);
        if (lf && lines.find('\n') == std::string::npos) {
            lines = before;
            ApplyInTurn(lines, changes);
            return;
        }
    }
    ForEachLine(lines, [&](const Line& line) {
        const Classified c = ClassifyAt(lines, line);
        if (c.kind == LineKind::Section) {
            present.insert(Folded(c.name));
        }
        return true;
    });
    // The section appended last, while it is the last of the text, and the keys it has.
    std::string last;
    std::unordered_set<std::string> lastKeys;
    for (const IniFile::Change& change : changes) {
        if (!change.key) {
            continue;
        }
        const std::string section = Folded(change.section);
        const std::string key = Folded(*change.key);
        const std::string line = std::string(Trim(*change.key)) + "=" + std::string(change.value);
        const std::string_view eol = LineEndOf(lines);
        if (present.count(section) == 0) {
            if (!lines.empty()) {
                lines += CompletingBreak(lines, LineAt(lines, LastLineBegin(lines)), eol);
            }
            lines += '[';
            lines += Trim(change.section);
            lines += ']';
            lines += eol;
            lines += line;
            lines += eol;
            present.insert(section);
            last = section;
            lastKeys = {key};
        } else if (section == last && lastKeys.count(key) == 0) {
            lines += line;
            lines += eol;
            lastKeys.insert(key);
        } else {
            Apply(lines, change.section, *change.key, change.value);
        }
    }
}

} // namespace

IniFile::Written IniFile::WriteChanges(const std::vector<Change>& changes) {
    CheckChanges(path_, changes);
    FileText text = ReadText(path_);
    const std::string before = text.lines;
    ApplyChanges(text.lines, changes);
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

std::string IniFile::ChangedBytes(std::string_view bytes, const std::vector<Change>& changes,
                                  bool valuesRead) const {
    CheckChanges(path_, changes, valuesRead);
    const std::size_t mark = ByteOrderMarkLength(bytes);
    std::string lines(bytes.substr(mark));
    ApplyChanges(lines, changes);
    return std::string(bytes.substr(0, mark)) + lines;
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
