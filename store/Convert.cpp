/*
 * Parses a signed decimal number by hand, digit by digit in 64 bits, and throws on the first thing
 * that does not fit.
 */
#include "store/Convert.h"

#include "store/StoreError.h"

#include <limits>
#include <string>

namespace store {

std::int32_t StrToInt(std::string_view text) {
    const auto fail = [text]() -> std::int32_t {
        throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
    };
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos == text.size()) {
        return fail();
    }
    // Accumulated as a negative number, whose range reaches the 32-bit minimum.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9') {
            return fail();
        }
        magnitude = magnitude * 10 + (c - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        if (magnitude > kLimit) {
            return fail();
        }
    }
    // 2147483648 passes the loop because -2147483648 is valid; without the minus sign it is
    // refused here.
    if (!negative && magnitude == kLimit) {
        return fail();
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

} // namespace store
