// The rules of a note's text: line breaks as the editors, the count and the file have them,
// which characters the file holds, and what of a typed, pasted or dropped text goes in.

#include "store/NoteText.h"

#include <gtest/gtest.h>

#include <string>

using namespace store;

namespace {

const std::string P = "\xB6"; // a pilcrow in the file's bytes

TEST(NoteText, LineBreaksBecomePilcrowPairsInPlaceAndBack) {
    struct Case {
        std::string typed, stored, readBack;
    };
    const Case cases[] = {
        {"Buy bread\r\nCall the garage", "Buy bread" + P + P + "Call the garage",
         "Buy bread\r\nCall the garage"},
        {"a\r\n\r\nb", "a" + P + P + P + P + "b", "a\r\n\r\nb"},
        {"\r\r\n\n", "\r" + P + P + "\n", "\r\r\n\n"},    // lone CR and LF stay as they are
        {"x" + P + P + "y", "x" + P + P + "y", "x\r\ny"}, // two typed pilcrows read as a break
        {P + P + P, P + P + P, "\r\n" + P},               // three: a break and a pilcrow
        {P, P, P},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeLineBreaks(c.typed), c.stored);
        EXPECT_EQ(DecodeLineBreaks(c.stored), c.readBack);
        EXPECT_EQ(c.stored.size(), c.typed.size());
    }
}

TEST(NoteText, EditorsLineBreaksAndTheCount) {
    struct Case {
        const char* lf;
        const char* crlf;
        int length;
    };
    const Case cases[] = {
        {"", "", 0},
        {"abc", "abc", 3},
        {"ab\ncd", "ab\r\ncd", 6},
        {"\nx\n", "\r\nx\r\n", 5},
        {"\n\n", "\r\n\r\n", 4},
        {"caf\u00E9 \u20AC", "caf\u00E9 \u20AC", 6}, // characters, not bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToCrLf(c.lf), c.crlf) << c.lf;
        EXPECT_EQ(ToLf(c.crlf), c.lf) << c.lf;
        EXPECT_EQ(BodyLength(c.lf), c.length) << c.lf;
        EXPECT_EQ(BodyLength(c.crlf), c.length) << c.lf;
        // A break that already is CR LF is not doubled.
        EXPECT_EQ(ToCrLf(c.crlf), c.crlf) << c.lf;
    }
    EXPECT_EQ(ToLf("a\rb"), "a\rb"); // a lone CR is no break of the editor's
}

TEST(NoteText, TheFileHoldsWindows1252Only) {
    EXPECT_EQ(ToStoredBytes("Caf\u00E9 \u20AC5 \u0178"), std::optional<std::string>("Caf\xE9 \x80"
                                                                                    "5 \x9F"));
    EXPECT_EQ(FromStoredBytes("Caf\xE9 \x80"), "Caf\u00E9 \u20AC");
    for (const char* refused : {"Snow \u2603", "\U0001F600", "bad \xC3 UTF-8"}) {
        EXPECT_EQ(ToStoredBytes(refused), std::nullopt) << refused;
    }
    EXPECT_TRUE(CanStore(U'\u20AC'));
    EXPECT_FALSE(CanStore(U'\u4E2D'));
}

struct FitCase {
    const char* name;
    std::string inserted;
    int room;
    std::string text;
    bool leftOut, cut;
};

TEST(NoteText, WhatGoesIntoTheSubject) {
    const FitCase cases[] = {
        {"plain", "Errands", 50, "Errands", false, false},
        {"the euro and accents stay", "12 \u20AC \u00E0 No\u00EBl", 50,
         "12 \u20AC \u00E0 No\u00EBl", false, false},
        {"Chinese left out", "tea \u8336 time", 50, "tea  time", true, false},
        {"a pair of surrogates left out whole", "ok \U0001F600!", 50, "ok !", true, false},
        {"malformed UTF-8 left out",
         "a\xC3"
         "b",
         50, "ab", true, false},
        {"two lines joined with a blank", "first line\nsecond line", 50, "first line second line",
         false, false},
        {"CR LF, CR and blank lines join once", "a\r\n\r\nb\rc\n", 50, "a b c", false, false},
        {"a line of nothing storable joins nothing", "a\n\u8336\nb", 50, "a b", true, false},
        {"cut to the room", std::string(60, 'x'), 50, std::string(50, 'x'), false, true},
        {"no room", "x", 0, "", false, true},
        {"less than no room", "x", -3, "", false, true},
        {"cut and left out", "\u8336" + std::string(5, 'y'), 3, "yyy", true, true},
    };
    for (const FitCase& c : cases) {
        const Insertion fit = FitIntoSubject(c.inserted, c.room);
        EXPECT_EQ(fit.text, c.text) << c.name;
        EXPECT_EQ(fit.leftOut, c.leftOut) << c.name;
        EXPECT_EQ(fit.cut, c.cut) << c.name;
    }
}

TEST(NoteText, WhatGoesIntoTheBody) {
    const FitCase cases[] = {
        {"plain", "Buy bread", 1000, "Buy bread", false, false},
        {"Cyrillic left out", "\u041F\u0440\u0438\u0432\u0435\u0442 abc", 1000, " abc", true,
         false},
        {"every break becomes LF", "a\r\nb\rc\nd", 1000, "a\nb\nc\nd", false, false},
        {"a break counts two", "ab\ncd", 5, "ab\nc", false, true},
        {"a break that does not fit whole is cut", "ab\ncd", 3, "ab", false, true},
        {"1500 characters keep 1000", std::string(1500, 'c'), 1000, std::string(1000, 'c'), false,
         true},
        {"a non-breaking space stays", "a\u00A0b", 10, "a\u00A0b", false, false},
        {"control characters stay", "a\tb\x01", 10, "a\tb\x01", false, false},
    };
    for (const FitCase& c : cases) {
        const Insertion fit = FitIntoBody(c.inserted, c.room);
        EXPECT_EQ(fit.text, c.text) << c.name;
        EXPECT_EQ(fit.leftOut, c.leftOut) << c.name;
        EXPECT_EQ(fit.cut, c.cut) << c.name;
        EXPECT_LE(BodyLength(fit.text), std::max(c.room, 0)) << c.name;
    }
}

} // namespace
