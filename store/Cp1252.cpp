/*
 * Converts between Windows-1252 bytes and UTF-8 text through one table for bytes 0x80 to 0x9F.
 * CodePointOf reads it by index and ByteOf searches it backwards, so both directions agree as long
 * as no code point appears twice in it. The strict conversion gives up at the first character
 * without a byte, while the one for display puts a question mark in its place.
 */
#include "store/Cp1252.h"

#include "store/Utf8.h"

#include <array>

namespace store {
namespace {

// Bytes 0x80 to 0x9F; every other byte is the code point of the same number. The five bytes
// that Windows-1252 leaves undefined stand for the C1 controls of their own number.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t CodePointOf(unsigned char byte) {
    return (byte >= 0x80 && byte <= 0x9F) ? kHighControls[byte - 0x80] : char32_t{byte};
}

std::optional<unsigned char> ByteOf(char32_t codePoint) {
    // U+0080 itself is in neither these ranges nor the table and has no byte, while U+0081 is
    // found at index 1 and gives 0x81.
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        return static_cast<unsigned char>(codePoint);
    }
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == codePoint) {
            return static_cast<unsigned char>(0x80 + i);
        }
    }
    return std::nullopt;
}

} // namespace

void AppendCp1252AsUtf8(std::string& out, std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Runs of ASCII, nearly all of a note, are copied whole.
        const std::size_t run = pos + AsciiPrefix(bytes.substr(pos));
        out.append(bytes.substr(pos, run - pos));
        if (run < bytes.size()) {
            AppendUtf8(out, CodePointOf(static_cast<unsigned char>(bytes[run])));
        }
        // Steps past the one byte converted above; when the run reached the end, pos lands beyond
        // the size and the loop stops before substr sees it.
        pos = run + 1;
    }
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    if (AsciiPrefix(bytes) == bytes.size()) {
        return std::string(bytes);
    }
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    AppendCp1252AsUtf8(out, bytes);
    return out;
}

std::optional<std::string> Utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const auto cp = DecodeUtf8(utf8, pos);
        if (!cp) {
            return std::nullopt;
        }
        const auto byte = ByteOf(*cp);
        if (!byte) {
            return std::nullopt;
        }
        out += static_cast<char>(*byte);
    }
    return out;
}

std::string Utf8ToCp1252Shown(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const auto cp = DecodeUtf8(utf8, pos);
        if (!cp) {
            // Moves on after a failed decode, so that the loop cannot stay at the same byte.
            ++pos;
        }
        const auto byte = cp ? ByteOf(*cp) : std::nullopt;
        out += byte ? static_cast<char>(*byte) : '?';
    }
    return out;
}

bool IsCp1252Representable(char32_t codePoint) {
    return ByteOf(codePoint).has_value();
}

} // namespace store
