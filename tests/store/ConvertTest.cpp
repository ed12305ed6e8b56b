/*
 * Pins down what StrToInt accepts, an optional sign and decimal digits within 32 bits, and the
 * ConversionError it raises for other text.
 */
#include "store/Convert.h"
#include "store/StoreError.h"

#include <gtest/gtest.h>

using namespace store;

TEST(StrToInt, ReadsOptionallySignedDecimals) {
    // The lowest value is written as a subtraction because 2147483648 alone does not fit a 32-bit
    // int.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"0", 0},   {"731", 731},
        {"+5", 5},  {"-5", -5},
        {"007", 7}, {"2147483647", 2147483647},
        {"-0", 0},  {"-2147483648", -2147483647 - 1}};
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(StrToInt(text), value) << text;
    }
}

TEST(StrToInt, RaisesForAnythingElse) {
    // 2147483648 and -2147483649 each lie one past a limit.
    const char* refused[] = {
        "",    " 5",  "5 ",  "+",          "-",           "--5", "0x10",
        "$1F", "1e3", "1.0", "2147483648", "-2147483649", "5;",  "99999999999999999999999"};
    for (const char* text : refused) {
        EXPECT_THROW(StrToInt(text), ConversionError) << text;
    }
    try {
        StrToInt("abc");
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
}
