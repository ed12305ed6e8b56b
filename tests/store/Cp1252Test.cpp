#include "store/Cp1252.h"

#include <gtest/gtest.h>

using namespace store;

TEST(Cp1252, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    const std::string utf8 = Cp1252ToUtf8(all);
    const auto back = Utf8ToCp1252(utf8);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, all);
    EXPECT_EQ(Cp1252ToUtf8(*back), utf8);
}

TEST(Cp1252, MapsTheBytesThatDifferFromLatin1) {
    struct Case {
        unsigned char byte;
        std::string utf8;
    };
    const Case cases[] = {
        {0x80, "\u20AC"},
        {0x8A, "\u0160"},
        {0x92, "\u2019"},
        {0x9F, "\u0178"},
        {0xB6, "\u00B6"},
        {0xE9, "\u00E9"},
        {0x41, "A"},
        {0x00, std::string(1, '\0')},
        // The five bytes that Windows-1252 leaves undefined are the C1 controls of their number.
        {0x81, "\u0081"},
        {0x8D, "\u008D"},
        {0x8F, "\u008F"},
        {0x90, "\u0090"},
        {0x9D, "\u009D"},
    };
    for (const auto& c : cases) {
        const std::string byte(1, static_cast<char>(c.byte));
        EXPECT_EQ(Cp1252ToUtf8(byte), c.utf8) << int{c.byte};
        EXPECT_EQ(Utf8ToCp1252(c.utf8), byte) << int{c.byte};
    }
}

TEST(Cp1252, RefusesWhatItCannotHoldAndMalformedUtf8) {
    const char* refused[] = {
        "\u0100",           // a Latin letter Windows-1252 lacks
        "caf\u00E9 \u2603", // one snowman spoils the whole text
        "\U0001F600",       // beyond the BMP
        "\u0080",           // a C1 control that is not one of the five
        "\x80",             // a lone continuation byte
        "\xC3",             // cut short
        "\xC0\x80",         // overlong NUL
        "\xE0\x80\xAF",     // overlong slash
        "\xED\xA0\x80",     // a surrogate
        "\xF5\x80\x80\x80", // beyond U+10FFFF
        "\xC3\x28",         // a lead byte without its continuation
    };
    for (const char* text : refused) {
        EXPECT_FALSE(Utf8ToCp1252(text).has_value()) << text;
    }
}

TEST(Cp1252, TellsWhichCodePointsItHolds) {
    EXPECT_TRUE(IsCp1252Representable(U'A'));
    EXPECT_TRUE(IsCp1252Representable(U'\u20AC'));
    EXPECT_TRUE(IsCp1252Representable(U'\u008D'));
    EXPECT_TRUE(IsCp1252Representable(U'\u00FF'));
    EXPECT_FALSE(IsCp1252Representable(U'\u0080'));
    EXPECT_FALSE(IsCp1252Representable(U'\u0100'));
    EXPECT_FALSE(IsCp1252Representable(U'\U0001F600'));
}
