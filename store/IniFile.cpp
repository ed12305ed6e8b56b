#include "store/IniFile.h"

#include "store/DateText.h"
#include "store/FileIo.h"
#include "store/Lines.h"

#include <cstdint>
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

enum class LineKind { Section, Key, Other };

struct Classified {
    LineKind kind = LineKind::Other;
    std::string_view name;  // trimmed
    std::string_view value; // of a key line: to the end of the line
};

// What a line is, by the rules of the Windows profile functions. Inline: it runs once a line.
inline Classified Classify(std::string_view content) {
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
        return {LineKind::Section, Trim(content.substr(first + 1, close - first - 1)), {}};
    }
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) {
        return {};
    }
    return {LineKind::Key, Trim(content.substr(0, equals)), content.substr(equals + 1)};
}

Classified Classify(std::string_view text, const Line& line) {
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
        const Classified c = Classify(text, line);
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

std::string ReadText(const std::filesystem::path& path) {
    auto bytes = ReadWholeFile(path);
    return bytes ? std::move(*bytes) : std::string();
}

void Store(const std::filesystem::path& path, const std::string& text) {
    WriteFileAtomically(path, text, WriteOptions{0600, true, false});
}

} // namespace

namespace {

// FNV-1a over the folded name, so that names differing in case meet in one slot.
std::size_t HashName(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(Lower(c))) * 1099511628211ULL;
    }
    // FNV's low bits mix poorly for names that differ in one digit; the table uses low bits.
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 33;
    return static_cast<std::size_t>(hash);
}

// The wanted section names, found by hash: each slot holds 1 + the index of the first wanted
// section of its name, 0 when free; `sameAs` chains later indices that repeat a name.
class WantedSections {
public:
    explicit WantedSections(const std::vector<std::string>& sections)
        : names_(sections.size()), hashes_(sections.size()), sameAs_(sections.size(), kNone) {
        std::size_t slots = 16;
        while (slots < sections.size() * 2) {
            slots *= 2;
        }
        table_.assign(slots, 0);
        for (std::size_t i = 0; i < sections.size(); ++i) {
            names_[i] = Trim(sections[i]);
            hashes_[i] = HashName(names_[i]);
            const std::size_t first = Find(names_[i], hashes_[i], true, i);
            if (first == i) {
                ++distinct_;
            } else {
                std::size_t last = first;
                while (sameAs_[last] != kNone) {
                    last = sameAs_[last];
                }
                sameAs_[last] = i;
            }
        }
    }

    // The first wanted index of `name`, or kNone.
    std::size_t Lookup(std::string_view name) const {
        return Find(name, HashName(name), false, kNone);
    }
    std::size_t Next(std::size_t index) const { return sameAs_[index]; }
    // How many different names are wanted.
    std::size_t Distinct() const { return distinct_; }

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

private:
    std::size_t Find(std::string_view name, std::size_t hash, bool insert,
                     std::size_t index) const {
        const std::size_t mask = table_.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t held = table_[slot];
            if (held == 0) {
                if (insert) {
                    table_[slot] = static_cast<std::uint32_t>(index + 1);
                    return index;
                }
                return kNone;
            }
            if (hashes_[held - 1] == hash && SameName(names_[held - 1], name)) {
                return held - 1;
            }
        }
    }

    std::vector<std::string_view> names_;
    std::vector<std::size_t> hashes_;
    std::vector<std::size_t> sameAs_;
    std::size_t distinct_ = 0;
    mutable std::vector<std::uint32_t> table_;
};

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
    ForEachLineOfFile(path, [&](std::string_view line) {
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
    const Location where = Locate(text, section, std::nullopt);
    if (!where.sectionFound) {
        return;
    }
    text.erase(where.header->begin, where.sectionEnd - where.header->begin);
    Store(path_, text);
}

bool IniFile::SectionExists(std::string_view section) const {
    const std::string_view wanted = Trim(section);
    bool found = false;
    ForEachLineOfFile(path_, [&](std::string_view line) {
        const Classified c = Classify(line);
        found = c.kind == LineKind::Section && SameName(c.name, wanted);
        return !found;
    });
    return found;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    return FindValue(path_, section, key).has_value();
}

void IniFile::ReadKeysOfSections(const std::vector<std::string>& sections,
                                 const std::vector<std::string_view>& keys,
                                 const FoundValue& found) const {
    if (sections.empty() || keys.empty()) {
        // Still reports a file that cannot be read.
        ForEachLineOfFile(path_, [](std::string_view) { return false; });
        return;
    }
    const WantedSections wanted(sections);
    std::vector<std::string_view> wantedKeys;
    wantedKeys.reserve(keys.size());
    for (const std::string_view key : keys) {
        wantedKeys.push_back(Trim(key));
    }
    std::vector<char> sectionSeen(sections.size(), 0);
    std::vector<char> valueSeen(sections.size() * keys.size(), 0);
    std::size_t sectionsSeen = 0;
    std::size_t current = WantedSections::kNone;
    ForEachLineOfFile(path_, [&](std::string_view line) {
        const Classified c = Classify(line);
        if (c.kind == LineKind::Section) {
            // Past the last wanted section nothing more can be read: later sections of a name
            // are never read.
            if (sectionsSeen == wanted.Distinct()) {
                return false;
            }
            current = wanted.Lookup(c.name);
            if (current != WantedSections::kNone) {
                if (sectionSeen[current] != 0) {
                    current = WantedSections::kNone;
                } else {
                    sectionSeen[current] = 1;
                    ++sectionsSeen;
                }
            }
        } else if (c.kind == LineKind::Key && current != WantedSections::kNone) {
            for (std::size_t k = 0; k < wantedKeys.size(); ++k) {
                if (valueSeen[current * keys.size() + k] == 0 && SameName(c.name, wantedKeys[k])) {
                    for (std::size_t s = current; s != WantedSections::kNone; s = wanted.Next(s)) {
                        valueSeen[s * keys.size() + k] = 1;
                        found(s, k, c.value);
                    }
                }
            }
        }
        return true;
    });
}

} // namespace store
