#pragma once
#include <cstdint>
#include <string_view>

namespace store {

// Text to integer: an optionally signed decimal integer that fits 32 bits; anything else
// (empty text, blanks, other characters, overflow) raises ConversionError.
std::int32_t StrToInt(std::string_view text);

} // namespace store
