#pragma once
// The UTF-8 coding of one code point, both ways, for the store's own conversions, and the case
// folding of the hive's names that rests on it.

#include <optional>
#include <string>
#include <string_view>

namespace store {

void AppendUtf8(std::string& out, char32_t codePoint);

// Decodes the well-formed UTF-8 sequence at `pos` and moves `pos` past it: no overlong forms, no
// surrogates, nothing above U+10FFFF. nullopt, with `pos` unchanged, for anything else.
std::optional<char32_t> DecodeUtf8(std::string_view utf8, std::size_t& pos);

// `name` with simple case folding for the scripts that profile names are likely written in
// (Latin, Greek, Cyrillic), so that "Émile" and "émile" name one key as they do in the Windows
// registry. Bytes that are not well-formed UTF-8 are kept as they are.
std::string FoldName(std::string_view name);

} // namespace store
