/*
 * Reads the REGEDIT4 text of a hive into a Hive and writes a Hive back to that text. Reading is
 * one pass: a key line sets the current key, and the value lines after it go into that key until
 * the next key line. Anything unreadable throws, so a caller gets a whole hive or none. Writing
 * walks the keys in order and spells out each path from the root. SerializedSize repeats the
 * writer's layout as arithmetic, so a change to what the Append functions write must be made in
 * the size functions too.
 */
#include "store/HiveText.h"

#include "store/Lines.h"
#include "store/StoreError.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace store {
namespace {

// Must stay in upper case: IsRoot raises the letters it is given to upper case before it compares
// them with this.
constexpr std::string_view kRoot = "HKEY_CURRENT_USER";
constexpr std::string_view kFileHeader = "REGEDIT4";

// Only the right end is trimmed, so a key, value or comment line that begins with a blank is
// refused by Parse.
std::string_view TrimRight(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Takes digits of either case, though the writer makes only lower-case ones. Callers must rule out
// -1 before they compute with the result.
int HexDigit(char c) {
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

// The root's name in any case. It is ASCII, and no other letter folds to an ASCII one.
bool IsRoot(std::string_view name) {
    if (name.size() != kRoot.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != kRoot[i]) {
            return false;
        }
    }
    return true;
}

// True for an empty text too, so callers check the length themselves.
bool AllHex(std::string_view digits) {
    return std::all_of(digits.begin(), digits.end(), [](char c) { return HexDigit(c) >= 0; });
}

// Good for one parse, as `lines_` only moves forward. The parts are views into the text and the
// file is held by reference, so both must outlive the parser.
class Parser {
public:
    Parser(std::string_view text, const std::filesystem::path& file) : lines_(text), file_(file) {}

    Hive Parse() {
        Hive hive;
        std::size_t current = Hive::kNone;
        bool headerSeen = false;
        Line line{};
        while (lines_.Next(line)) {
            const std::string_view text = lines_.TextOf(line);
            const std::string_view trimmed = TrimRight(text);
            // Blank lines may stand anywhere, even before the header. Past this test `trimmed` has
            // at least one character, which the calls of front() and back() on it need.
            if (trimmed.find_first_not_of(" \t") == std::string_view::npos) {
                continue;
            }
            if (!headerSeen) {
                if (trimmed != kFileHeader) {
                    Fail("the file does not begin with \"REGEDIT4\"");
                }
                headerSeen = true;
            } else if (trimmed.front() == '[') {
                ParseHeader(trimmed, parts_);
                current = EnsureKey(hive);
            } else if (trimmed.front() != ';') {
                // Lines that begin with ";" are dropped, and so are gone when the hive is written
                // back.
                if (trimmed.front() != '"' && trimmed.front() != '@') {
                    Fail("the line is neither a key nor a value");
                }
                if (current == Hive::kNone) {
                    Fail("a value stands before the first key");
                }
                // With `keepName` false, a repeated value takes the later line's spelling of the
                // name as well as its data, but stays in its first place.
                hive.SetValue(current, ParseValue(text), false);
            }
        }
        return hive;
    }

private:
    // Never returns: the checks in this class rely on that and go straight on to use what they
    // tested.
    [[noreturn]] void Fail(const std::string& why) const {
        throw StoreError("The settings file \"" + file_.string() + "\" cannot be read: line " +
                         std::to_string(lines_.Number()) + ": " + why);
    }

    void ParseHeader(std::string_view line, std::vector<std::string_view>& parts) const {
        // A lone "[" fails here too, so the line has at least two characters when the brackets are
        // cut off below.
        if (line.back() != ']') {
            Fail("the key line does not end with \"]\"");
        }
        const std::string_view path = line.substr(1, line.size() - 2);
        // The character after the root must be a backslash, or HKEY_CURRENT_USERS would pass as
        // the root with something behind it.
        if (!IsRoot(path.substr(0, kRoot.size())) ||
            (path.size() > kRoot.size() && path[kRoot.size()] != '\\')) {
            Fail("the key is not under HKEY_CURRENT_USER");
        }
        parts.clear();
        if (path.size() == kRoot.size()) {
            return;
        }
        // For HKEY_CURRENT_USER\A\B the first name runs from 18 to 19 and the second from 20 to
        // 21, the path's end. A doubled or trailing backslash gives an empty range and is refused.
        std::size_t begin = kRoot.size() + 1;
        for (;;) {
            const std::size_t end = std::min(path.find('\\', begin), path.size());
            if (end == begin) {
                Fail("the key's path has an empty name in it");
            }
            parts.push_back(path.substr(begin, end - begin));
            if (end == path.size()) {
                // Has to come before EnsureKey, since the hive leaves it to its caller to keep
                // paths within the bounds.
                if (const std::string_view why = Hive::PathProblem(parts); !why.empty()) {
                    Fail(std::string(why));
                }
                return;
            }
            begin = end + 1;
        }
    }

    // The key of the header just parsed. An export names keys one after the other, so most of
    // a path is the previous one's: those parents are taken as found then, not looked up again.
    std::size_t EnsureKey(Hive& hive) {
        if (parts_.empty()) {
            chain_.clear();
            previous_.clear();
            return hive.Ensure(parts_);
        }
        // After A\B\C, the header A\B\D shares two parts: `chain_` is cut to the keys of A and B,
        // and only D is looked up. The comparison is by exact bytes, so a parent spelt in another
        // case just costs a lookup. Remembered key numbers stay good because nothing is deleted
        // during a parse.
        std::size_t same = 0;
        while (same < parts_.size() && same < previous_.size() && parts_[same] == previous_[same]) {
            ++same;
        }
        chain_.resize(same);
        for (std::size_t i = same; i < parts_.size(); ++i) {
            chain_.push_back(hive.EnsureChild(i == 0 ? Hive::kNone : chain_[i - 1], parts_[i]));
        }
        previous_ = parts_;
        // Never empty here, as `parts_` is not. A header that repeats the previous one adds
        // nothing above and gets the same key again.
        return chain_.back();
    }

    // A quoted text at `pos`, with \\ and \" escaped; `pos` ends after the closing quote.
    std::string ParseQuoted(std::string_view line, std::size_t& pos) const {
        std::string out;
        ++pos;
        for (;;) {
            // Jumps to the next quote or backslash, so that plain runs are copied whole rather
            // than character by character.
            const std::size_t stop = line.find_first_of("\"\\", pos);
            if (stop == std::string_view::npos) {
                Fail("a text has no closing quote");
            }
            out.append(line.substr(pos, stop - pos));
            pos = stop + 1;
            if (line[stop] == '"') {
                return out;
            }
            if (pos == line.size() || (line[pos] != '\\' && line[pos] != '"')) {
                Fail("a text holds a backslash that escapes nothing");
            }
            out += line[pos++];
        }
    }

    // Comma-separated bytes of two hex digits each. A line ending in "\" goes on on the next
    // line, as exports wrap long values.
    std::string ParseHexBytes(std::string_view first) {
        std::string data(first);
        // The backslash must be the line's very last character; with a blank after it the value
        // does not go on, and the backslash is refused below as no hex byte. "01,\" followed by "
        // 02,03" is joined to "01,02,03".
        while (!data.empty() && data.back() == '\\') {
            data.pop_back();
            Line more{};
            if (!lines_.Next(more)) {
                Fail("a hex value breaks off at the end of the file");
            }
            const std::string_view text = lines_.TextOf(more);
            const std::size_t start = text.find_first_not_of(" \t");
            data += start == std::string_view::npos ? std::string_view() : text.substr(start);
        }
        const std::string_view bytes = TrimRight(data);
        std::string out;
        std::size_t pos = 0;
        while (pos < bytes.size()) {
            // An empty `out` marks the first byte, the only one without a comma before it. A
            // trailing comma passes here and fails the length test below. No bytes at all is a
            // valid empty value, which the writer produces as well.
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

    HiveValue ParseValue(std::string_view line) {
        HiveValue value;
        std::size_t pos = 0;
        // "@" leaves the name empty. A name written as "" gives the same value, and it is written
        // back as "@".
        if (line[0] == '@') {
            pos = 1;
        } else {
            value.name = ParseQuoted(line, pos);
        }
        if (pos == line.size() || line[pos] != '=') {
            Fail("a value's name is not followed by \"=\"");
        }
        ++pos;
        ParseData(line, pos, value);
        return value;
    }

    void ParseData(std::string_view line, std::size_t pos, HiveValue& value) {
        const std::string_view data = line.substr(pos);
        if (!data.empty() && data.front() == '"') {
            value.kind = ValueKind::String;
            value.data = ParseQuoted(line, pos);
            if (!TrimRight(line.substr(pos)).empty()) {
                Fail("text follows a value's closing quote");
            }
        } else if (data.substr(0, 6) == "dword:") {
            const std::string_view digits = TrimRight(data.substr(6));
            // Exactly eight digits fill 32 bits, so the sum below cannot overflow: 0000000a gives
            // 10.
            if (digits.size() != 8 || !AllHex(digits)) {
                Fail("a dword value must have eight hex digits");
            }
            value.kind = ValueKind::Dword;
            for (const char c : digits) {
                value.dword = value.dword * 16 + static_cast<std::uint32_t>(HexDigit(c));
            }
        } else if (data.substr(0, 4) == "hex:") {
            value.kind = ValueKind::Binary;
            value.data = ParseHexBytes(data.substr(4));
        } else if (data.substr(0, 4) == "hex(") {
            const std::size_t close = data.find("):");
            // `close` is the place of the ")", so 5 to 12 means one to eight digits, which fit the
            // 32 bits of `type`. "hex(7):" has it at 5.
            if (close == std::string_view::npos || close == 4 || close > 12 ||
                !AllHex(data.substr(4, close - 4))) {
                Fail("a hex value's type is not a hex number");
            }
            unsigned type = 0;
            for (std::size_t i = 4; i < close; ++i) {
                type = type * 16 + static_cast<unsigned>(HexDigit(data[i]));
            }
            // Type 3 is what "hex:" names: the same value, written back in that form.
            value.kind = type == 3 ? ValueKind::Binary : ValueKind::Other;
            value.otherType = type == 3 ? 0 : type;
            value.data = ParseHexBytes(data.substr(close + 2));
        } else {
            Fail("a value is of an unknown kind");
        }
    }

    LineSplitter lines_;
    const std::filesystem::path& file_;
    std::vector<std::string_view> parts_;
    std::vector<std::string_view> previous_; // the previous header's parts, in the text
    std::vector<std::size_t> chain_;         // and their keys
};

// The reverse of ParseQuoted: only the backslash and the quote are escaped, as these are the only
// escapes it accepts.
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
}

void AppendHexBytes(std::string& out, std::string_view bytes) {
    static constexpr std::string_view kDigits = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Without the unsigned type, a byte from 0x80 up could be negative and index outside the
        // digits.
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (i > 0) {
            out += ',';
        }
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
}

void AppendValue(std::string& text, const HiveValue& value) {
    if (value.name.empty()) {
        text += '@';
    } else {
        AppendQuoted(text, value.name);
    }
    text += '=';
    switch (value.kind) {
    case ValueKind::String:
        AppendQuoted(text, value.data);
        break;
    case ValueKind::Dword: {
        std::array<char, 16> digits{};
        std::snprintf(digits.data(), digits.size(), "dword:%08x", value.dword);
        text += digits.data();
        break;
    }
    case ValueKind::Binary:
        text += "hex:";
        AppendHexBytes(text, value.data);
        break;
    case ValueKind::Other: {
        std::array<char, 24> head{};
        // Written without leading zeros, which ValueSize counts on. At most 14 characters and the
        // ending null, so the buffer is large enough.
        std::snprintf(head.data(), head.size(), "hex(%x):", value.otherType);
        text += head.data();
        AppendHexBytes(text, value.data);
        break;
    }
    }
    text += '\n';
}

// The key's path below the root, written from the top down.
void AppendPath(std::string& text, const Hive& hive, std::size_t key,
                std::vector<std::size_t>& chain) {
    // The caller lends the same vector for each key, which spares an allocation per key.
    chain.clear();
    for (std::size_t k = key; k != Hive::kNone; k = hive.ParentOf(k)) {
        chain.push_back(k);
    }
    for (auto k = chain.rbegin(); k != chain.rend(); ++k) {
        if (!hive.NameOf(*k).empty()) { // the root's own empty name adds nothing
            text += '\\';
            text += hive.NameOf(*k);
        }
    }
}

} // namespace

Hive ParseHive(std::string_view text, const std::filesystem::path& file) {
    // A byte order mark would otherwise be part of the first line, which must equal the header
    // exactly.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    return Parser(text, file).Parse();
}

std::string SerializeHive(const Hive& hive) {
    std::string text(kFileHeader);
    text += "\n\n";
    std::vector<std::size_t> chain;
    // Parents come first in this order, so reading the text creates the keys in the same order
    // again.
    for (std::size_t key = 0; key < hive.KeyCount(); ++key) {
        text += '[';
        text += kRoot;
        AppendPath(text, hive, key, chain);
        text += "]\n";
        for (const HiveValue& value : hive.ValuesOf(key)) {
            AppendValue(text, value);
        }
        text += '\n';
    }
    return text;
}

} // namespace store

namespace store {
namespace {

// Two quotes, the bytes, and one backslash for each escaped character: a\b takes 2 + 3 + 1 = 6.
std::uint64_t QuotedSize(std::string_view text) {
    return 2 + text.size() +
           static_cast<std::uint64_t>(std::count_if(text.begin(), text.end(),
                                                    [](char c) { return c == '\\' || c == '"'; }));
}

std::uint64_t HexBytesSize(std::string_view bytes) {
    // Two digits per byte and a comma between bytes, so three bytes take 8. Zero stands apart
    // because 0 - 1 would wrap round to a huge number.
    return bytes.empty() ? 0 : 3 * bytes.size() - 1;
}

std::uint64_t ValueSize(const HiveValue& value) {
    // The name, or one "@", and the "=".
    std::uint64_t size = (value.name.empty() ? 1 : QuotedSize(value.name)) + 1;
    switch (value.kind) {
    case ValueKind::String:
        size += QuotedSize(value.data);
        break;
    case ValueKind::Dword:
        // "dword:" and eight digits.
        size += 14;
        break;
    case ValueKind::Binary:
        size += 4 + HexBytesSize(value.data);
        break;
    case ValueKind::Other: {
        // Counts the digits that %x prints: one for types below 16, zero included, and two for
        // 0x10.
        std::uint64_t digits = 1;
        for (unsigned type = value.otherType; type >= 16; type /= 16) {
            ++digits;
        }
        // The 6 are "hex(" and "):".
        size += 6 + digits + HexBytesSize(value.data);
        break;
    }
    }
    return size + 1;
}

} // namespace

std::uint64_t SerializedSize(const Hive& hive) {
    std::uint64_t size = kFileHeader.size() + 2;
    // Parents come first, so each key's path is its parent's and its own name.
    std::vector<std::uint64_t> pathSize(hive.KeyCount());
    for (std::size_t key = 0; key < hive.KeyCount(); ++key) {
        const std::size_t parent = hive.ParentOf(key);
        const std::string& name = hive.NameOf(key);
        // A key A right under the root has a path of 2, and B below it 2 + 2 = 4. The line for B
        // is then 1 + 17 + 4 + 2 = 24 bytes, its brackets and line end included. Adding to the
        // parent's size saves climbing to the root for each key.
        pathSize[key] =
            (parent == Hive::kNone ? 0 : pathSize[parent]) + (name.empty() ? 0 : 1 + name.size());
        size += 1 + kRoot.size() + pathSize[key] + 2;
        for (const HiveValue& value : hive.ValuesOf(key)) {
            size += ValueSize(value);
        }
        // The empty line after each key.
        size += 1;
    }
    return size;
}

} // namespace store
