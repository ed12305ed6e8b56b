#pragma once
// The UTF-8 coding of one code point, both ways, for the store's own conversions, the checks of
// whole texts that rest on it, and the case folding of the hive's names.

#include <optional>
#include <string>
#include <string_view>

namespace store {

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

void AppendUtf8(std::string& out, char32_t codePoint);

// How many bytes at the start of `bytes` are ASCII.
std::size_t AsciiPrefix(std::string_view bytes);

// Decodes the well-formed UTF-8 sequence at `pos` and moves `pos` past it: no overlong forms, no
// surrogates, nothing above U+10FFFF. nullopt, with `pos` unchanged, for anything else.
std::optional<char32_t> DecodeUtf8(std::string_view utf8, std::size_t& pos);

// How many bytes at the start of `bytes` are well-formed UTF-8, by the rules of DecodeUtf8, and
// whether all of them are.
std::size_t WellFormedPrefix(std::string_view bytes);
bool IsWellFormedUtf8(std::string_view bytes);
// `bytes` with U+FFFD in place of each byte that begins no well-formed sequence.
std::string Utf8WithReplacements(std::string_view bytes);

// `name` with simple case folding for the scripts that profile names are likely written in
// (Latin, Greek, Cyrillic), so that "Émile" and "émile" name one key as they do in the Windows
// registry. Bytes that are not well-formed UTF-8 are kept as they are.
std::string FoldName(std::string_view name);

} // namespace store
