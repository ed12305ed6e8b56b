#include "store/NoteText.h"

#include "store/Cp1252.h"
#include "store/Utf8.h"

#include <algorithm>
#include <limits>

namespace store {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kPilcrow = static_cast<char>(0xB6);
constexpr std::string_view kUtf8Pilcrows = "\xC2\xB6\xC2\xB6";
constexpr std::string_view kCrLf = "\r\n";
constexpr int kNoLimit = std::numeric_limits<int>::max();

// Replaces each pair `a b`, leftmost first, with `x y`. The replacement can never form a new
// pair with the text to its left, so one pass finds what repeated searches from the start would;
// the search skips to each `a` (a body holds few of them).
std::string ReplacePairs(std::string text, char a, char b, char x, char y) {
    for (std::size_t i = text.find(a); i != std::string::npos && i + 1 < text.size();
         i = text.find(a, i + 1)) {
        if (text[i + 1] == b) {
            text[i] = x;
            text[i + 1] = y;
            ++i;
        }
    }
    return text;
}

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

// Replaces each `from`, leftmost first, with `to`, for codings whose two sides differ in length.
// A replacement never takes part in a later `from`, so one pass finds what repeated searches
// from the start would.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::size_t at = text.find(from);
    if (at == std::string_view::npos) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t done = 0;
    for (; at != std::string_view::npos; at = text.find(from, done)) {
        out.append(text.substr(done, at - done));
        out.append(to);
        done = at + from.size();
    }
    out.append(text.substr(done));
    return out;
}

// Appends the storable characters of `text` to `out` while they fit in `room`, a line break
// costing `breakCost`; line breaks (CR LF, LF or lone CR) are handed to `lineBreak`, which
// appends what stands for them and says whether anything was appended.
template <typename LineBreak>
void Fit(std::string_view text, int room, int breakCost, LineBreak lineBreak,
         NotesEncoding encoding, Insertion& fit) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == kCr || text[pos] == kLf) {
            pos += text.compare(pos, 2, "\r\n") == 0 ? 2 : 1;
            if (room < breakCost) {
                fit.cut = true;
                return;
            }
            if (lineBreak(fit.text)) {
                room -= breakCost;
            }
            continue;
        }
        const std::size_t begin = pos;
        const std::optional<char32_t> c = DecodeUtf8(text, pos);
        if (!c) {
            ++pos;
            fit.leftOut = true;
            continue;
        }
        if (!CanStore(*c, encoding)) {
            fit.leftOut = true;
            fit.notStorable = true;
            continue;
        }
        if (room < 1) {
            fit.cut = true;
            return;
        }
        fit.text.append(text.substr(begin, pos - begin));
        --room;
    }
}

} // namespace

std::string ToCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == kLf && (i == 0 || text[i - 1] != kCr)) {
            out += kCr;
        }
        out += text[i];
    }
    return out;
}

std::string ToLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == kCr && i + 1 < text.size() && text[i + 1] == kLf) {
            continue;
        }
        out += text[i];
    }
    return out;
}

int TextLength(std::string_view text) {
    int length = 0;
    for (const char c : text) {
        length += IsContinuationByte(c) ? 0 : 1;
    }
    return length;
}

int BodyLength(std::string_view text) {
    int length = TextLength(text);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == kLf && (i == 0 || text[i - 1] != kCr)) {
            ++length;
        }
    }
    return length;
}

std::optional<NotesEncoding> EncodingOfBytes(std::string_view fileBytes) {
    if (fileBytes.starts_with(kUtf8ByteOrderMark)) {
        return NotesEncoding::Utf8;
    }
    if (AsciiPrefix(fileBytes) == fileBytes.size()) {
        return std::nullopt;
    }
    return IsWellFormedUtf8(fileBytes) ? NotesEncoding::Utf8 : NotesEncoding::Windows1252;
}

std::string EncodeLineBreaks(std::string bytes, NotesEncoding encoding) {
    if (encoding == NotesEncoding::Utf8) {
        return ReplaceAll(bytes, kCrLf, kUtf8Pilcrows);
    }
    return ReplacePairs(std::move(bytes), kCr, kLf, kPilcrow, kPilcrow);
}

std::string DecodeLineBreaks(std::string bytes, NotesEncoding encoding) {
    if (encoding == NotesEncoding::Utf8) {
        // C2 is never the continuation of another sequence: the bytes match only where two
        // pilcrows stand.
        return ReplaceAll(bytes, kUtf8Pilcrows, kCrLf);
    }
    return ReplacePairs(std::move(bytes), kPilcrow, kPilcrow, kCr, kLf);
}

bool CanStore(char32_t codePoint, NotesEncoding encoding) {
    return encoding == NotesEncoding::Utf8 || IsCp1252Representable(codePoint);
}

std::optional<std::string> ToStoredBytes(std::string_view text, NotesEncoding encoding) {
    if (encoding == NotesEncoding::Utf8) {
        return IsWellFormedUtf8(text) ? std::optional(std::string(text)) : std::nullopt;
    }
    return Utf8ToCp1252(text);
}

std::string FromStoredBytes(std::string_view bytes, NotesEncoding encoding) {
    return encoding == NotesEncoding::Utf8 ? Utf8WithReplacements(bytes) : Cp1252ToUtf8(bytes);
}

std::string BodyFromStoredBytes(std::string_view bytes, NotesEncoding encoding) {
    return FromStoredBytes(DecodeLineBreaks(std::string(bytes), encoding), encoding);
}

std::optional<std::string> BodyToStoredBytes(std::string_view text, NotesEncoding encoding) {
    std::optional<std::string> bytes = ToStoredBytes(text, encoding);
    if (bytes) {
        *bytes = EncodeLineBreaks(std::move(*bytes), encoding);
    }
    return bytes;
}

Insertion FitIntoSubject(std::string_view inserted, int room, NotesEncoding encoding) {
    // The lines are filtered first, so that a line of nothing storable joins nothing.
    Insertion lines;
    std::string joined;
    std::size_t pos = 0;
    const auto noBreak = [](std::string&) { return false; };
    for (;;) {
        const std::size_t end = std::min(inserted.find_first_of("\r\n", pos), inserted.size());
        Insertion line;
        Fit(inserted.substr(pos, end - pos), kNoLimit, 1, noBreak, encoding, line);
        lines.leftOut = lines.leftOut || line.leftOut;
        lines.notStorable = lines.notStorable || line.notStorable;
        if (!line.text.empty()) {
            joined += joined.empty() ? "" : " ";
            joined += line.text;
        }
        if (end == inserted.size()) {
            break;
        }
        pos = end + 1;
    }
    Insertion fit;
    Fit(joined, room, 1, noBreak, encoding, fit);
    fit.leftOut = lines.leftOut;
    fit.notStorable = lines.notStorable;
    return fit;
}

Insertion FitIntoBody(std::string_view inserted, int room, NotesEncoding encoding) {
    Insertion fit;
    Fit(
        inserted, room, 2,
        [](std::string& out) {
            out += kLf;
            return true;
        },
        encoding, fit);
    return fit;
}

} // namespace store
