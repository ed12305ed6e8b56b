#include "store/IniFile.h"

#include "store/DateText.h"
#include "store/FileIo.h"

#include <cstring>
#include <ctime>
#include <optional>

namespace store {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string Fold(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        c = Lower(c);
    }
    return folded;
}

// One line of the file: its text is [begin, end), its line break [end, next).
struct Line {
    std::size_t begin, end, next;
};

// Calls `visit(line, text)` for each line until it returns false.
template <typename Visit> void ForEachLine(std::string_view text, Visit visit) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const void* found = std::memchr(text.data() + begin, '\n', text.size() - begin);
        std::size_t end =
            found != nullptr
                ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data())
                : text.size();
        const std::size_t next = found != nullptr ? end + 1 : end;
        if (found != nullptr && end > begin && text[end - 1] == '\r') {
            --end;
        }
        if (!visit(Line{begin, end, next})) {
            return;
        }
        begin = next;
    }
}

enum class LineKind { Section, Key, Other };

struct Classified {
    LineKind kind = LineKind::Other;
    std::string_view name;      // trimmed
    std::size_t valueBegin = 0; // offset of the value in the file, for a key line
};

Classified Classify(std::string_view text, const Line& line) {
    const std::string_view content = text.substr(line.begin, line.end - line.begin);
    std::size_t first = 0;
    while (first < content.size() && IsBlank(content[first])) {
        ++first;
    }
    if (first == content.size() || content[first] == ';') {
        return {};
    }
    if (content[first] == '[') {
        const std::size_t close = content.find(']', first + 1);
        if (close == std::string_view::npos) {
            return {};
        }
        return {LineKind::Section, Trim(content.substr(first + 1, close - first - 1)), 0};
    }
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) {
        return {};
    }
    return {LineKind::Key, Trim(content.substr(0, equals)), line.begin + equals + 1};
}

std::string_view LineEndOf(std::string_view text) {
    const std::size_t lf = text.find('\n');
    if (lf != std::string_view::npos && (lf == 0 || text[lf - 1] != '\r')) {
        return "\n";
    }
    return "\r\n";
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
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
    if (HasLineBreak(value)) {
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
};

Location Locate(std::string_view text, std::string_view section, std::string_view key) {
    const std::string_view wantedSection = Trim(section);
    const std::string_view wantedKey = Trim(key);
    Location where;
    bool inside = false;
    ForEachLine(text, [&](const Line& line) {
        const Classified c = Classify(text, line);
        if (c.kind == LineKind::Section) {
            if (inside) {
                return false;
            }
            if (SameName(c.name, wantedSection)) {
                inside = true;
                where.sectionFound = true;
                where.header = line;
                where.lastOfSection = line;
            }
        } else if (inside && c.kind == LineKind::Key) {
            if (SameName(c.name, wantedKey)) {
                where.keyLine = line;
                where.valueBegin = c.valueBegin;
                return false;
            }
            where.lastOfSection = line;
        }
        return true;
    });
    return where;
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
        if (after.next == after.end) { // the file's last line, without a line break
            text.insert(after.next, std::string(eol) + line + std::string(eol));
        } else {
            text.insert(after.next, line + std::string(eol));
        }
        return;
    }
    if (!text.empty() && text.back() != '\n') {
        text += eol;
    }
    text += "[" + std::string(Trim(section)) + "]";
    text += eol;
    text += line;
    text += eol;
}

std::string ReadText(const std::filesystem::path& path) {
    return ReadWholeFile(path).value_or(std::string());
}

void Store(const std::filesystem::path& path, const std::string& text) {
    WriteFileAtomically(path, text, WriteOptions{0600, true, false});
}

} // namespace

IniSnapshot::IniSnapshot(std::string text) : text_(std::move(text)) {
    std::optional<std::size_t> current;
    ForEachLine(text_, [&](const Line& line) {
        const Classified c = Classify(text_, line);
        if (c.kind == LineKind::Section) {
            const auto [it, isNew] = sections_.try_emplace(Fold(c.name), sections_.size());
            // Later sections of the same name are never read.
            current = isNew ? std::optional<std::size_t>(it->second) : std::nullopt;
        } else if (c.kind == LineKind::Key && current) {
            values_.try_emplace(std::to_string(*current) + ":" + Fold(c.name), c.valueBegin,
                                line.end);
        }
        return true;
    });
}

const std::pair<std::size_t, std::size_t>* IniSnapshot::Find(std::string_view section,
                                                             std::string_view key) const {
    const auto s = sections_.find(Fold(Trim(section)));
    if (s == sections_.end()) {
        return nullptr;
    }
    const auto v = values_.find(std::to_string(s->second) + ":" + Fold(Trim(key)));
    return v == values_.end() ? nullptr : &v->second;
}

std::string IniSnapshot::ReadString(std::string_view section, std::string_view key,
                                    std::string_view fallback) const {
    const auto* range = Find(section, key);
    return range != nullptr ? text_.substr(range->first, range->second - range->first)
                            : std::string(fallback);
}

bool IniSnapshot::SectionExists(std::string_view section) const {
    return sections_.count(Fold(Trim(section))) != 0;
}

bool IniSnapshot::ValueExists(std::string_view section, std::string_view key) const {
    return Find(section, key) != nullptr;
}

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    const std::string text = ReadText(path_);
    const Location where = Locate(text, section, key);
    if (!where.keyLine) {
        return std::string(fallback);
    }
    return text.substr(where.valueBegin, where.keyLine->end - where.valueBegin);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    WriteStrings(section, {{key, value}});
}

void IniFile::WriteStrings(
    std::string_view section,
    const std::vector<std::pair<std::string_view, std::string_view>>& values) {
    CheckSectionName(path_, section);
    for (const auto& [key, value] : values) {
        CheckKey(path_, key, value);
    }
    std::string text = ReadText(path_);
    const std::string before = text;
    for (const auto& [key, value] : values) {
        Apply(text, section, key, value);
    }
    // Prevent redundant writings: an unchanged file is not rewritten.
    if (text != before) {
        Store(path_, text);
    }
}

void IniFile::WriteDateTime(std::string_view section, std::string_view key, std::time_t when) {
    WriteString(section, key, DateTimeToCp1252(when));
}

void IniFile::EraseSection(std::string_view section) {
    std::string text = ReadText(path_);
    const Location where = Locate(text, section, {});
    if (!where.sectionFound) {
        return;
    }
    const std::size_t begin = where.header->begin;
    std::size_t end = text.size();
    ForEachLine(std::string_view(text).substr(where.header->next), [&](const Line& line) {
        const Line shifted{line.begin + where.header->next, line.end + where.header->next,
                           line.next + where.header->next};
        if (Classify(text, shifted).kind == LineKind::Section) {
            end = shifted.begin;
            return false;
        }
        return true;
    });
    text.erase(begin, end - begin);
    Store(path_, text);
}

bool IniFile::SectionExists(std::string_view section) const {
    return Locate(ReadText(path_), section, {}).sectionFound;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    return Locate(ReadText(path_), section, key).keyLine.has_value();
}

IniSnapshot IniFile::Snapshot() const {
    return IniSnapshot(ReadText(path_));
}

} // namespace store
