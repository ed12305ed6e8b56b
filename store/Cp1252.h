#pragma once
// Windows-1252 <-> UTF-8. Every one of the 256 byte values maps to one character and back (the
// five bytes that Windows-1252 leaves undefined map to the C1 controls U+0081, U+008D, U+008F,
// U+0090 and U+009D, as Windows converts them), so an untouched value survives any number of
// round trips byte for byte.

#include <optional>
#include <string>
#include <string_view>

namespace store {

std::string Cp1252ToUtf8(std::string_view bytes);
// The same, appended to `out`.
void AppendCp1252AsUtf8(std::string& out, std::string_view bytes);

// nullopt when a character has no Windows-1252 byte or the UTF-8 is malformed: the caller
// reports it, nothing is replaced silently.
std::optional<std::string> Utf8ToCp1252(std::string_view utf8);

// The same for a text that is only shown: a character Windows-1252 cannot hold (or a byte that
// is not well-formed UTF-8) becomes "?", as an ANSI conversion shows it.
std::string Utf8ToCp1252Shown(std::string_view utf8);

bool IsCp1252Representable(char32_t codePoint);

} // namespace store
