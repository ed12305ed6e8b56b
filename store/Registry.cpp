#include "store/Registry.h"

#include "store/FileIo.h"
#include "store/Layout.h"
#include "store/Utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <vector>

namespace store {
namespace {

constexpr std::string_view kRoot = "HKEY_CURRENT_USER";
constexpr std::string_view kFileHeader = "REGEDIT4";

enum class Kind { String, Dword, Binary, Other };

struct Value {
    std::string name;   // as created
    std::string folded; // for comparing
    Kind kind = Kind::String;
    unsigned otherType = 0; // the registry type number of a hex(N) value
    std::string data;       // text of a string, bytes of a binary or other value
    std::uint32_t dword = 0;
};

struct Key {
    std::vector<std::string> parts; // as created
    std::vector<std::string> folded;
    std::vector<Value> values;
};

struct Hive {
    std::vector<Key> keys;
};

// Simple case folding for the scripts that profile names are likely written in (Latin, Greek,
// Cyrillic), so that "Émile" and "émile" name one key as they do in the Windows registry.
char32_t FoldCodePoint(char32_t cp) {
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) ||
        (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) || (cp >= 0x410 && cp <= 0x42F)) {
        return cp + 0x20;
    }
    if (cp >= 0x400 && cp <= 0x40F) {
        return cp + 0x50;
    }
    if (cp == 0x178) {
        return 0xFF;
    }
    const bool evenUpper =
        (cp >= 0x100 && cp <= 0x137 && cp != 0x130) || (cp >= 0x14A && cp <= 0x177);
    const bool oddUpper = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
    if ((evenUpper && cp % 2 == 0) || (oddUpper && cp % 2 == 1)) {
        return cp + 1;
    }
    return cp;
}

// Bytes that are not well-formed UTF-8 are kept as they are.
std::string Fold(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    std::size_t i = 0;
    while (i < name.size()) {
        if (const auto cp = DecodeUtf8(name, i)) {
            AppendUtf8(out, FoldCodePoint(*cp));
        } else {
            out += name[i++];
        }
    }
    return out;
}

std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        const std::size_t end = std::min(path.find('\\', begin), path.size());
        // Empty parts are dropped: "\Software\" and "Software" address one key.
        if (end > begin) {
            parts.emplace_back(path.substr(begin, end - begin));
        }
        begin = end + 1;
    }
    return parts;
}

std::vector<std::string> FoldAll(const std::vector<std::string>& parts) {
    std::vector<std::string> folded;
    folded.reserve(parts.size());
    for (const auto& part : parts) {
        folded.push_back(Fold(part));
    }
    return folded;
}

std::string JoinPath(const std::vector<std::string>& parts) {
    std::string path;
    for (const auto& part : parts) {
        path += '\\';
        path += part;
    }
    return path.empty() ? "\\" : path;
}

const std::vector<std::string>& RunKeyFolded() {
    static const std::vector<std::string> folded = FoldAll(SplitPath(layout::kRunKey));
    return folded;
}

bool IsPrefix(const std::vector<std::string>& prefix, const std::vector<std::string>& of) {
    return prefix.size() <= of.size() && std::equal(prefix.begin(), prefix.end(), of.begin());
}

// The root, \Software and the Run key with its parents exist whatever the file holds.
bool AlwaysExists(const std::vector<std::string>& folded) {
    return IsPrefix(folded, RunKeyFolded());
}

bool IsRunValue(const std::vector<std::string>& folded, std::string_view name) {
    return folded == RunKeyFolded() && Fold(name) == Fold(layout::kRunValue);
}

// Whether `name` of the open key `key` is the autostart entry's value.
bool AtRunValue(const std::optional<std::string>& key, std::string_view name) {
    return key && IsRunValue(FoldAll(SplitPath(*key)), name);
}

std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
    return out;
}

std::string HexBytes(std::string_view bytes) {
    static constexpr std::string_view kDigits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (i > 0) {
            out += ',';
        }
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
    return out;
}

std::string Serialize(const Hive& hive) {
    std::string text(kFileHeader);
    text += "\n\n";
    for (const Key& key : hive.keys) {
        text += '[';
        text += kRoot;
        for (const auto& part : key.parts) {
            text += '\\';
            text += part;
        }
        text += "]\n";
        for (const Value& value : key.values) {
            text += value.name.empty() ? "@" : Quote(value.name);
            text += '=';
            switch (value.kind) {
            case Kind::String:
                text += Quote(value.data);
                break;
            case Kind::Dword: {
                std::array<char, 16> digits{};
                std::snprintf(digits.data(), digits.size(), "dword:%08x", value.dword);
                text += digits.data();
                break;
            }
            case Kind::Binary:
                text += "hex:" + HexBytes(value.data);
                break;
            case Kind::Other: {
                std::array<char, 24> head{};
                std::snprintf(head.data(), head.size(), "hex(%x):", value.otherType);
                text += head.data();
                text += HexBytes(value.data);
                break;
            }
            }
            text += '\n';
        }
        text += '\n';
    }
    return text;
}

Key* FindKey(Hive& hive, const std::vector<std::string>& folded) {
    for (Key& key : hive.keys) {
        if (key.folded == folded) {
            return &key;
        }
    }
    return nullptr;
}

// Creates the key and its missing parents, parents first.
Key& EnsureKey(Hive& hive, const std::vector<std::string>& parts) {
    const std::vector<std::string> folded = FoldAll(parts);
    for (std::size_t length = 1; length < parts.size(); ++length) {
        const std::vector<std::string> parentFolded(folded.begin(),
                                                    folded.begin() + static_cast<long>(length));
        if (FindKey(hive, parentFolded) == nullptr) {
            hive.keys.push_back(
                {std::vector<std::string>(parts.begin(), parts.begin() + static_cast<long>(length)),
                 parentFolded,
                 {}});
        }
    }
    if (Key* key = FindKey(hive, folded)) {
        return *key;
    }
    hive.keys.push_back({parts, folded, {}});
    return hive.keys.back();
}

Value* FindValue(Key& key, std::string_view name) {
    const std::string folded = Fold(name);
    for (Value& value : key.values) {
        if (value.folded == folded) {
            return &value;
        }
    }
    return nullptr;
}

// Reads the hive's text form, strictly: whatever it cannot read stops it with the file's name
// and the line, so that a damaged file is reported and never written over.
class Parser {
public:
    Parser(std::string_view text, const std::filesystem::path& file) : text_(text), file_(file) {}

    Hive Parse() {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") {
            text_.remove_prefix(3);
        }
        Hive hive;
        Key* current = nullptr;
        bool headerSeen = false;
        std::string line;
        while (NextLine(line)) {
            const std::string_view trimmed = TrimRight(line);
            if (trimmed.find_first_not_of(" \t") == std::string_view::npos) {
                continue;
            }
            if (!headerSeen) {
                if (trimmed != kFileHeader) {
                    Fail("the file does not begin with \"REGEDIT4\"");
                }
                headerSeen = true;
                continue;
            }
            if (trimmed.front() == ';') {
                continue;
            }
            if (trimmed.front() == '[') {
                current = &EnsureKey(hive, ParseHeader(trimmed));
                continue;
            }
            if (trimmed.front() != '"' && trimmed.front() != '@') {
                Fail("the line is neither a key nor a value");
            }
            if (current == nullptr) {
                Fail("a value stands before the first key");
            }
            Value value = ParseValue(line);
            // As an import does: a later line for the same value replaces the earlier one.
            if (Value* existing = FindValue(*current, value.name)) {
                *existing = std::move(value);
            } else {
                current->values.push_back(std::move(value));
            }
        }
        return hive;
    }

private:
    bool NextLine(std::string& line) {
        if (pos_ >= text_.size()) {
            return false;
        }
        const std::size_t end = std::min(text_.find('\n', pos_), text_.size());
        line.assign(text_.substr(pos_, end - pos_));
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        pos_ = end + 1;
        ++lineNumber_;
        return true;
    }

    static std::string_view TrimRight(std::string_view text) {
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
            text.remove_suffix(1);
        }
        return text;
    }

    [[noreturn]] void Fail(const std::string& why) const {
        throw StoreError("The settings file \"" + file_.string() + "\" cannot be read: line " +
                         std::to_string(lineNumber_) + ": " + why);
    }

    std::vector<std::string> ParseHeader(std::string_view line) const {
        if (line.back() != ']') {
            Fail("the key line does not end with \"]\"");
        }
        const std::string_view path = line.substr(1, line.size() - 2);
        if (Fold(path.substr(0, kRoot.size())) != Fold(kRoot) ||
            (path.size() > kRoot.size() && path[kRoot.size()] != '\\')) {
            Fail("the key is not under HKEY_CURRENT_USER");
        }
        std::vector<std::string> parts;
        if (path.size() == kRoot.size()) {
            return parts;
        }
        std::size_t begin = kRoot.size() + 1;
        for (;;) {
            const std::size_t end = std::min(path.find('\\', begin), path.size());
            if (end == begin) {
                Fail("the key's path has an empty name in it");
            }
            parts.emplace_back(path.substr(begin, end - begin));
            if (end == path.size()) {
                return parts;
            }
            begin = end + 1;
        }
    }

    // A quoted text at `pos`, with \\ and \" escaped; `pos` ends after the closing quote.
    std::string ParseQuoted(std::string_view line, std::size_t& pos) const {
        std::string out;
        ++pos;
        while (pos < line.size()) {
            const char c = line[pos++];
            if (c == '"') {
                return out;
            }
            if (c == '\\') {
                if (pos == line.size() || (line[pos] != '\\' && line[pos] != '"')) {
                    Fail("a text holds a backslash that escapes nothing");
                }
                out += line[pos++];
            } else {
                out += c;
            }
        }
        Fail("a text has no closing quote");
    }

    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }

    // Comma-separated bytes of two hex digits each. A line ending in "\" goes on on the next
    // line, as exports wrap long values.
    std::string ParseHexBytes(std::string data) {
        while (!data.empty() && data.back() == '\\') {
            data.pop_back();
            std::string more;
            if (!NextLine(more)) {
                Fail("a hex value breaks off at the end of the file");
            }
            const std::size_t first = more.find_first_not_of(" \t");
            data += first == std::string::npos ? std::string() : more.substr(first);
        }
        const std::string_view bytes = TrimRight(data);
        std::string out;
        std::size_t pos = 0;
        while (pos < bytes.size()) {
            if (!out.empty()) {
                if (bytes[pos] != ',') {
                    Fail("hex bytes must be separated by commas");
                }
                ++pos;
            }
            if (bytes.size() - pos < 2 || HexDigit(bytes[pos]) < 0 ||
                HexDigit(bytes[pos + 1]) < 0) {
                Fail("a hex value is cut short or holds a byte that is not two hex digits");
            }
            out += static_cast<char>(HexDigit(bytes[pos]) * 16 + HexDigit(bytes[pos + 1]));
            pos += 2;
        }
        return out;
    }

    Value ParseValue(const std::string& line) {
        Value value;
        std::size_t pos = 0;
        if (line[0] == '@') {
            pos = 1;
        } else {
            value.name = ParseQuoted(line, pos);
        }
        value.folded = Fold(value.name);
        if (pos == line.size() || line[pos] != '=') {
            Fail("a value's name is not followed by \"=\"");
        }
        ++pos;
        const std::string_view data = std::string_view(line).substr(pos);
        if (!data.empty() && data.front() == '"') {
            value.kind = Kind::String;
            value.data = ParseQuoted(line, pos);
            if (!TrimRight(std::string_view(line).substr(pos)).empty()) {
                Fail("text follows a value's closing quote");
            }
        } else if (data.substr(0, 6) == "dword:") {
            const std::string_view digits = TrimRight(data.substr(6));
            if (digits.size() != 8 || !std::all_of(digits.begin(), digits.end(),
                                                   [](char c) { return HexDigit(c) >= 0; })) {
                Fail("a dword value must have eight hex digits");
            }
            value.kind = Kind::Dword;
            for (const char c : digits) {
                value.dword = value.dword * 16 + static_cast<std::uint32_t>(HexDigit(c));
            }
        } else if (data.substr(0, 4) == "hex:") {
            value.kind = Kind::Binary;
            value.data = ParseHexBytes(std::string(data.substr(4)));
        } else if (data.substr(0, 4) == "hex(") {
            const std::size_t close = data.find("):");
            unsigned type = 0;
            if (close == std::string_view::npos || close == 4 || close > 12 ||
                !std::all_of(data.begin() + 4, data.begin() + static_cast<long>(close),
                             [](char c) { return HexDigit(c) >= 0; })) {
                Fail("a hex value's type is not a hex number");
            }
            for (std::size_t i = 4; i < close; ++i) {
                type = type * 16 + static_cast<unsigned>(HexDigit(data[i]));
            }
            value.kind = type == 3 ? Kind::Binary : Kind::Other;
            value.otherType = type;
            value.data = ParseHexBytes(std::string(data.substr(close + 2)));
        } else {
            Fail("a value is of an unknown kind");
        }
        return value;
    }

    std::string_view text_;
    const std::filesystem::path& file_;
    std::size_t pos_ = 0;
    int lineNumber_ = 0;
};

// The hive and the text it was read from.
struct Loaded {
    Hive hive;
    std::string text;
};

Loaded Load(const std::filesystem::path& file) {
    Loaded loaded;
    if (auto text = ReadWholeFile(file)) {
        loaded.text = std::move(*text);
        loaded.hive = Parser(loaded.text, file).Parse();
    }
    return loaded;
}

void Save(const std::filesystem::path& file, const Loaded& loaded) {
    const std::string text = Serialize(loaded.hive);
    // Prevent redundant writings.
    if (text == loaded.text) {
        return;
    }
    WriteFileAtomically(file, text, WriteOptions{0600, false, true});
}

[[noreturn]] void RaiseMissing(std::string_view name) {
    throw StoreError("The setting \"" + std::string(name) + "\" does not exist");
}

[[noreturn]] void RaiseWrongKind(std::string_view name) {
    throw StoreError("The setting \"" + std::string(name) + "\" is not of the expected kind");
}

std::string DesktopEntry(std::string_view runValue) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quillet\n"
           "Exec=" +
           ExecLineFromRunValue(runValue) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

// The Exec line of the entry's [Desktop Entry] group; nullopt when there is none.
std::optional<std::string> ExecLineOf(std::string_view entry) {
    bool inGroup = false;
    std::size_t pos = 0;
    while (pos < entry.size()) {
        const std::size_t end = std::min(entry.find('\n', pos), entry.size());
        std::string_view line = entry.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!line.empty() && line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
        } else if (inGroup && line.substr(0, 4) == "Exec") {
            std::string_view rest = line.substr(4);
            const std::size_t equals = rest.find('=');
            if (equals != std::string_view::npos &&
                rest.substr(0, equals).find_first_not_of(" \t") == std::string_view::npos) {
                rest.remove_prefix(equals + 1);
                while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
                    rest.remove_prefix(1);
                }
                return std::string(rest);
            }
        }
    }
    return std::nullopt;
}

} // namespace

Registry::Registry(HiveLocation where) : where_(std::move(where)) {}

bool Registry::OpenKey(std::string_view path, bool canCreate) {
    currentKey_.reset();
    const std::vector<std::string> parts = SplitPath(path);
    const std::vector<std::string> folded = FoldAll(parts);
    if (HasLineBreak(path)) {
        if (canCreate) {
            throw StoreError("Cannot create the key \"" + std::string(path) +
                             "\": its name holds a line break");
        }
        return false;
    }
    Loaded loaded = Load(where_.hiveFile);
    if (FindKey(loaded.hive, folded) == nullptr && !AlwaysExists(folded)) {
        if (!canCreate) {
            return false;
        }
        EnsureKey(loaded.hive, parts);
        Save(where_.hiveFile, loaded);
    }
    currentKey_ = JoinPath(parts);
    return true;
}

void Registry::CloseKey() {
    currentKey_.reset();
}

bool Registry::HasCurrentKey() const {
    return currentKey_.has_value();
}

bool Registry::KeyExists(std::string_view path) const {
    const std::vector<std::string> folded = FoldAll(SplitPath(path));
    if (AlwaysExists(folded)) {
        return true;
    }
    Loaded loaded = Load(where_.hiveFile);
    return FindKey(loaded.hive, folded) != nullptr;
}

namespace {

// The value `name` of the key `keyPath` as the file holds it now; nullopt when absent.
std::optional<Value> LookUp(const std::filesystem::path& file, const std::string& keyPath,
                            std::string_view name) {
    Loaded loaded = Load(file);
    Key* key = FindKey(loaded.hive, FoldAll(SplitPath(keyPath)));
    if (key == nullptr) {
        return std::nullopt;
    }
    Value* value = FindValue(*key, name);
    return value != nullptr ? std::optional<Value>(*value) : std::nullopt;
}

std::optional<std::string> ReadAutostart(const std::filesystem::path& file) {
    const auto entry = ReadWholeFile(file);
    if (!entry) {
        return std::nullopt;
    }
    const auto execLine = ExecLineOf(*entry);
    auto runValue = execLine ? RunValueFromExecLine(*execLine) : std::nullopt;
    if (!runValue) {
        throw StoreError("The autostart entry \"" + file.string() +
                         "\" has an Exec line that Quillet did not write");
    }
    return runValue;
}

} // namespace

std::string Registry::ReadString(std::string_view name) const {
    if (!currentKey_) {
        return {};
    }
    if (AtRunValue(currentKey_, name)) {
        return ReadAutostart(where_.autostartFile).value_or(std::string());
    }
    const auto value = LookUp(where_.hiveFile, *currentKey_, name);
    if (!value) {
        return {};
    }
    if (value->kind != Kind::String) {
        RaiseWrongKind(name);
    }
    return value->data;
}

namespace {

// An integer, a boolean or a float must be there; the autostart entry only ever holds a text.
Value RequiredValue(const HiveLocation& where, const std::optional<std::string>& key,
                    std::string_view name) {
    if (!key) {
        RaiseMissing(name);
    }
    if (AtRunValue(key, name)) {
        if (ReadAutostart(where.autostartFile)) {
            RaiseWrongKind(name);
        }
        RaiseMissing(name);
    }
    auto value = LookUp(where.hiveFile, *key, name);
    if (!value) {
        RaiseMissing(name);
    }
    return std::move(*value);
}

} // namespace

std::int32_t Registry::ReadInteger(std::string_view name) const {
    const Value value = RequiredValue(where_, currentKey_, name);
    if (value.kind != Kind::Dword) {
        RaiseWrongKind(name);
    }
    return static_cast<std::int32_t>(value.dword);
}

bool Registry::ReadBool(std::string_view name) const {
    return ReadInteger(name) != 0;
}

double Registry::ReadFloat(std::string_view name) const {
    const Value value = RequiredValue(where_, currentKey_, name);
    if (value.kind != Kind::Binary || value.data.size() != 8) {
        RaiseWrongKind(name);
    }
    std::uint64_t bits = 0;
    for (std::size_t i = 8; i-- > 0;) {
        bits = (bits << 8) | static_cast<unsigned char>(value.data[i]);
    }
    return std::bit_cast<double>(bits);
}

bool Registry::ValueExists(std::string_view name) const {
    if (!currentKey_) {
        return false;
    }
    if (AtRunValue(currentKey_, name)) {
        return ReadWholeFile(where_.autostartFile).has_value();
    }
    return LookUp(where_.hiveFile, *currentKey_, name).has_value();
}

namespace {

// Sets a value of the key `keyPath` in the hive file.
void Put(const std::filesystem::path& file, const std::string& keyPath, Value value) {
    if (HasLineBreak(value.name) || (value.kind == Kind::String && HasLineBreak(value.data))) {
        throw StoreError("Cannot write the setting \"" + value.name +
                         "\": a line break cannot be stored");
    }
    Loaded loaded = Load(file);
    const std::vector<std::string> parts = SplitPath(keyPath);
    Key* key = FindKey(loaded.hive, FoldAll(parts));
    if (key == nullptr) {
        if (!AlwaysExists(FoldAll(parts))) {
            throw StoreError("Cannot write the setting \"" + value.name + "\": the key \"" +
                             keyPath + "\" no longer exists");
        }
        key = &EnsureKey(loaded.hive, parts);
    }
    value.folded = Fold(value.name);
    if (Value* existing = FindValue(*key, value.name)) {
        value.name = existing->name; // names keep the case they were created with
        *existing = std::move(value);
    } else {
        key->values.push_back(std::move(value));
    }
    Save(file, loaded);
}

// Writes an integer or a float: never into the autostart entry, which holds only a text.
void PutNonText(const HiveLocation& where, const std::optional<std::string>& key, Value value) {
    if (!key) {
        throw StoreError("Cannot write the setting \"" + value.name + "\": no key is open");
    }
    if (AtRunValue(key, value.name)) {
        throw StoreError("Cannot write the setting \"" + value.name +
                         "\": the autostart entry holds only a text");
    }
    Put(where.hiveFile, *key, std::move(value));
}

} // namespace

void Registry::WriteString(std::string_view name, std::string_view value) {
    if (!currentKey_) {
        throw StoreError("Cannot write the setting \"" + std::string(name) + "\": no key is open");
    }
    if (AtRunValue(currentKey_, name)) {
        if (HasLineBreak(value)) {
            throw StoreError("Cannot write the setting \"" + std::string(name) +
                             "\": a line break cannot be stored");
        }
        WriteFileAtomically(where_.autostartFile, DesktopEntry(value),
                            WriteOptions{0600, false, true});
        return;
    }
    Value v;
    v.name = std::string(name);
    v.kind = Kind::String;
    v.data = std::string(value);
    Put(where_.hiveFile, *currentKey_, std::move(v));
}

void Registry::WriteInteger(std::string_view name, std::int32_t value) {
    Value v;
    v.name = std::string(name);
    v.kind = Kind::Dword;
    v.dword = static_cast<std::uint32_t>(value);
    PutNonText(where_, currentKey_, std::move(v));
}

void Registry::WriteBool(std::string_view name, bool value) {
    WriteInteger(name, value ? 1 : 0);
}

void Registry::WriteFloat(std::string_view name, double value) {
    Value v;
    v.name = std::string(name);
    v.kind = Kind::Binary;
    auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        v.data += static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
    PutNonText(where_, currentKey_, std::move(v));
}

bool Registry::DeleteValue(std::string_view name) {
    if (!currentKey_) {
        return false;
    }
    if (AtRunValue(currentKey_, name)) {
        return RemoveFileDurably(where_.autostartFile);
    }
    Loaded loaded = Load(where_.hiveFile);
    Key* key = FindKey(loaded.hive, FoldAll(SplitPath(*currentKey_)));
    if (key == nullptr) {
        return false;
    }
    const std::string folded = Fold(name);
    const auto removed = std::remove_if(key->values.begin(), key->values.end(),
                                        [&](const Value& v) { return v.folded == folded; });
    if (removed == key->values.end()) {
        return false;
    }
    key->values.erase(removed, key->values.end());
    Save(where_.hiveFile, loaded);
    return true;
}

bool Registry::DeleteKey(std::string_view path) {
    const std::vector<std::string> folded = FoldAll(SplitPath(path));
    // The Run key's parents too: deleting one would take the Run key with it.
    if (AlwaysExists(folded)) {
        return false;
    }
    Loaded loaded = Load(where_.hiveFile);
    if (FindKey(loaded.hive, folded) == nullptr) {
        return false;
    }
    std::erase_if(loaded.hive.keys, [&](const Key& key) { return IsPrefix(folded, key.folded); });
    Save(where_.hiveFile, loaded);
    return true;
}

std::string ExecLineFromRunValue(std::string_view runValue) {
    if (runValue.size() < 3 || runValue.front() != '"' || runValue.back() != '"') {
        throw StoreError("The autostart command must be a program's path in double quotes");
    }
    const std::string_view path = runValue.substr(1, runValue.size() - 2);
    // First the Exec line's own quoting of one argument...
    std::string quoted = "\"";
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7F) {
            throw StoreError("The program's path holds a control character that an autostart "
                             "entry cannot hold");
        }
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        } else if (c == '%') {
            quoted += '%';
        }
        quoted += c;
    }
    quoted += '"';
    // ...then the escaping of a desktop entry's string value.
    std::string line;
    for (const char c : quoted) {
        if (c == '\\') {
            line += "\\\\";
        } else if (c == '\t') {
            line += "\\t";
        } else {
            line += c;
        }
    }
    return line;
}

std::optional<std::string> RunValueFromExecLine(std::string_view execLine) {
    std::string unescaped;
    for (std::size_t i = 0; i < execLine.size(); ++i) {
        if (execLine[i] != '\\') {
            unescaped += execLine[i];
            continue;
        }
        if (++i == execLine.size()) {
            return std::nullopt;
        }
        switch (execLine[i]) {
        case '\\':
            unescaped += '\\';
            break;
        case 's':
            unescaped += ' ';
            break;
        case 't':
            unescaped += '\t';
            break;
        default:
            return std::nullopt;
        }
    }
    if (unescaped.size() < 3 || unescaped.front() != '"') {
        return std::nullopt;
    }
    std::string path;
    for (std::size_t i = 1; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        if (c == '"') {
            // One quoted argument and nothing after it: the form that ExecLineFromRunValue writes.
            if (i + 1 != unescaped.size() || path.empty()) {
                return std::nullopt;
            }
            return "\"" + path + "\"";
        }
        if (c == '\\') {
            if (++i == unescaped.size()) {
                return std::nullopt;
            }
            const char escaped = unescaped[i];
            if (escaped != '"' && escaped != '`' && escaped != '$' && escaped != '\\') {
                return std::nullopt;
            }
            path += escaped;
        } else if (c == '%') {
            if (++i == unescaped.size() || unescaped[i] != '%') {
                return std::nullopt;
            }
            path += '%';
        } else if (c == '`' || c == '$') {
            return std::nullopt;
        } else {
            path += c;
        }
    }
    return std::nullopt;
}

} // namespace store
