/*
 * Converts between UTF-8 bytes and code points, measures how much of a text is sound UTF-8, and
 * folds names on top of both. Two separate readers apply the same rules: DecodeUtf8 builds a code
 * point, while WellFormedPrefix only steps over byte ranges, so a change to what counts as valid
 * must be made in both. The whole-text check and the replacement of bad bytes rest on
 * WellFormedPrefix; FoldName decodes, folds and re-encodes one code point at a time. No state is
 * kept between calls.
 */
#include "store/Utf8.h"

#include <cstdint>
#include <cstring>

namespace store {

// Picks the shortest form by size and does not check the code point, so surrogates and values
// above U+10FFFF are for the caller to keep out. U+00C9 takes two bytes: 0xC0 | 3 gives C3, 0x80 |
// 9 gives 89.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// `pos` must lie inside the text, since the lead byte is read unchecked. It moves only on success,
// which lets FoldName copy the byte at `pos` after a failure.
std::optional<char32_t> DecodeUtf8(std::string_view utf8, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(utf8[pos]);
    int extra = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // The sequence needs `extra` + 1 bytes: with two bytes left, a three-byte lead fails here (2
    // <= 2) before the loop can read past the end.
    if (utf8.size() - pos <= static_cast<std::size_t>(extra)) {
        return std::nullopt;
    }
    for (int i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(utf8[pos + static_cast<std::size_t>(i)]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return std::nullopt;
    }
    pos += static_cast<std::size_t>(extra) + 1;
    return cp;
}

std::size_t AsciiPrefix(std::string_view bytes) {
    std::size_t pos = 0;
    // Eight bytes at a time: a note is nearly all ASCII.
    for (; pos + 8 <= bytes.size(); pos += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + pos, 8);
        // The mask tests the top bit of all eight bytes at once. A hit leaves `pos` at the start
        // of this word, and the loop below finds the exact byte; it also handles a tail shorter
        // than eight.
        if ((word & 0x8080808080808080ULL) != 0) {
            break;
        }
    }
    while (pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) < 0x80) {
        ++pos;
    }
    return pos;
}

std::size_t WellFormedPrefix(std::string_view bytes) {
    // The ranges of well-formed sequences (Unicode's table 3-7), byte by byte: a whole notes
    // file passes through here at every read, and decoding each code point costs five times
    // as much.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    // The bounds test comes first, so a sequence cut off by the end of the text stops the scan at
    // its lead byte.
    const auto continuation = [&](std::size_t at, unsigned char low = 0x80,
                                  unsigned char high = 0xBF) {
        return at < size && data[at] >= low && data[at] <= high;
    };
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            i += AsciiPrefix(bytes.substr(i));
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            if (!continuation(i + 1)) {
                break;
            }
            i += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            // Only the second byte has special limits: after E0, below A0 would be overlong; after
            // ED, above 9F would be a surrogate.
            const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
            const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
            if (!continuation(i + 1, low, high) || !continuation(i + 2)) {
                break;
            }
            i += 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            // After F0, a second byte below 90 would be overlong; after F4, one above 8F would
            // pass U+10FFFF.
            const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
            if (!continuation(i + 1, low, high) || !continuation(i + 2) || !continuation(i + 3)) {
                break;
            }
            i += 4;
        } else {
            break;
        }
    }
    return i;
}

bool IsWellFormedUtf8(std::string_view bytes) {
    return WellFormedPrefix(bytes) == bytes.size();
}

std::string Utf8WithReplacements(std::string_view bytes) {
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::size_t pos = WellFormedPrefix(bytes);
    if (pos == bytes.size()) {
        return std::string(bytes);
    }
    std::string out;
    out.reserve(bytes.size() + 8);
    out.append(bytes.substr(0, pos));
    while (pos < bytes.size()) {
        // The byte that begins no well-formed sequence, then the run that follows it.
        out.append(kReplacement);
        // Stepping over one byte guarantees progress even when the next run is empty. A truncated
        // E2 82 before "z" thus becomes two U+FFFD and then "z".
        ++pos;
        const std::size_t run = WellFormedPrefix(bytes.substr(pos));
        out.append(bytes.substr(pos, run));
        pos += run;
    }
    return out;
}

namespace {

char32_t FoldCodePoint(char32_t cp) {
    // The gaps are not letters with a partner at +0x20: U+00D7 is the multiplication sign, U+03A2
    // is unassigned.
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
    // Here capital and small letters alternate, and which parity is the capital changes between
    // blocks: U+0100 folds to U+0101, but U+0139 to U+013A. U+0130 is left out because its small
    // form is not the next code point.
    const bool evenUpper =
        (cp >= 0x100 && cp <= 0x137 && cp != 0x130) || (cp >= 0x14A && cp <= 0x177);
    const bool oddUpper = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
    if ((evenUpper && cp % 2 == 0) || (oddUpper && cp % 2 == 1)) {
        return cp + 1;
    }
    return cp;
}

} // namespace

std::string FoldName(std::string_view name) {
    std::string out(name);
    // Most names are ASCII: lower-cased in place.
    std::size_t i = 0;
    for (; i < out.size() && static_cast<unsigned char>(out[i]) < 0x80; ++i) {
        if (out[i] >= 'A' && out[i] <= 'Z') {
            out[i] = static_cast<char>(out[i] - 'A' + 'a');
        }
    }
    if (i == out.size()) {
        return out;
    }
    // Keeps the folded ASCII start and rebuilds the rest from `name`, which still has its original
    // bytes.
    out.resize(i);
    while (i < name.size()) {
        if (const auto cp = DecodeUtf8(name, i)) {
            AppendUtf8(out, FoldCodePoint(*cp));
        } else {
            out += name[i++];
        }
    }
    return out;
}

} // namespace store
