#pragma once
// The UTF-8 coding of one code point, both ways, for the store's own conversions.

#include <optional>
#include <string>
#include <string_view>

namespace store {

void AppendUtf8(std::string& out, char32_t codePoint);

// Decodes the well-formed UTF-8 sequence at `pos` and moves `pos` past it: no overlong forms, no
// surrogates, nothing above U+10FFFF. nullopt, with `pos` unchanged, for anything else.
std::optional<char32_t> DecodeUtf8(std::string_view utf8, std::size_t& pos);

} // namespace store
