// The rules of a note's text: line breaks as the editors, the count and the file have them,
// which encoding a notes file has and which characters it holds, and what of a typed, pasted or
// dropped text goes in.

#include "store/NoteText.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

using namespace store;

namespace {

constexpr NotesEncoding kAnsi = NotesEncoding::Windows1252;
constexpr NotesEncoding kUtf8 = NotesEncoding::Utf8;

// A pilcrow in the file's bytes.
std::string PilcrowIn(NotesEncoding encoding) {
    return encoding == kUtf8 ? "\xC2\xB6" : "\xB6";
}

const std::string kRussian = "\u041F\u0440\u0438\u0432\u0435\u0442"; // Привет
const std::string kJapanese = "\u65E5\u672C";                        // 日本
const std::string kArabic = "\u0645\u0631\u062D\u0628\u0627";        // مرحبا
const std::string kEmoji = "\U0001F600";
const std::string kCombined = "e\u0301"; // é as a letter and a combining acute accent

// The pilcrow coding, in both encodings: in place, leftmost pair first, the length in
// characters kept.
TEST(NoteText, LineBreaksBecomePilcrowPairsAndBack) {
    for (const NotesEncoding encoding : {kAnsi, kUtf8}) {
        const std::string P = PilcrowIn(encoding);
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
            {"\xB6\xB6", "\xB6\xB6", encoding == kUtf8 ? "\xB6\xB6" : "\r\n"}, // not UTF-8's
        };
        for (const auto& c : cases) {
            EXPECT_EQ(EncodeLineBreaks(c.typed, encoding), c.stored) << c.typed;
            EXPECT_EQ(DecodeLineBreaks(c.stored, encoding), c.readBack) << c.typed;
            const std::string typedText = FromStoredBytes(c.typed, encoding);
            EXPECT_EQ(TextLength(FromStoredBytes(c.stored, encoding)), TextLength(typedText));
        }
    }
    // As UTF-8 shows it: the bytes C2 B6 twice, whatever stands around them.
    EXPECT_EQ(BodyToStoredBytes(kRussian + "\r\n" + kEmoji, kUtf8),
              kRussian + "\xC2\xB6\xC2\xB6" + kEmoji);
    EXPECT_EQ(BodyFromStoredBytes("\xE2\x82\xAC\xC2\xB6\xC2\xB6\xC2\xB6", kUtf8),
              "\u20AC\r\n\u00B6");
}

// Characters as the user sees them: an emoji is one, and so is a combining mark.
TEST(NoteText, EditorsLineBreaksAndTheCount) {
    struct Case {
        std::string lf;
        std::string crlf;
        int length;
    };
    const Case cases[] = {
        {"", "", 0},
        {"abc", "abc", 3},
        {"ab\ncd", "ab\r\ncd", 6},
        {"\nx\n", "\r\nx\r\n", 5},
        {"\n\n", "\r\n\r\n", 4},
        {"caf\u00E9 \u20AC", "caf\u00E9 \u20AC", 6}, // characters, not bytes
        {kRussian + "\n" + kJapanese, kRussian + "\r\n" + kJapanese, 10},
        {kEmoji + kEmoji, kEmoji + kEmoji, 2}, // not four UTF-16 halves
        {kCombined, kCombined, 2},             // the letter and its mark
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

// What the bytes of a whole notes file say of its encoding.
TEST(NoteText, TheFilesBytesDecideItsEncoding) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<NotesEncoding> encoding;
    };
    const Case cases[] = {
        {"empty", "", std::nullopt},
        {"ASCII only reads the same either way", "[Notes]\r\nNotes=1;\r\n", std::nullopt},
        {"a byte-order mark", "\xEF\xBB\xBF[Notes]\r\n", kUtf8},
        {"a byte-order mark before bytes that are not UTF-8", "\xEF\xBB\xBFNote=caf\xE9", kUtf8},
        {"a UTF-8 editor's file",
         "Subject=Gr\xC3\xBC\xC3\x9F"
         "e aus K\xC3\xB6ln",
         kUtf8},
        {"an emoji at the very end", "Subject=" + kEmoji, kUtf8},
        {"Windows-1252",
         "Subject=Gr\xFC\xDF"
         "e\r\n",
         kAnsi},
        {"pilcrows of Windows-1252",
         "Note=a\xB6\xB6"
         "b",
         kAnsi},
        {"UTF-8 with one byte of Windows-1252", kRussian + " caf\xE9", kAnsi},
        {"a sequence cut at the end", "Subject=\xE6\x97", kAnsi},
        {"an overlong form", "Subject=\xC0\xAF", kAnsi},
        {"a surrogate", "Subject=\xED\xA0\x80", kAnsi},
        {"beyond U+10FFFF", "Subject=\xF4\x90\x80\x80", kAnsi},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodingOfBytes(c.bytes), c.encoding) << c.name;
    }
    // The fixtures of the session's tables.
    const struct {
        const char* file;
        std::optional<NotesEncoding> encoding;
    } files[] = {{"notes_cp1252_every_byte.ini", kAnsi},
                 {"notes_utf8.ini", kUtf8},
                 {"notes_utf8_byte_order_mark.ini", kUtf8},
                 {"notes_utf8_invalid_bytes.ini", kUtf8},
                 {"notes_ascii.ini", std::nullopt}};
    for (const auto& f : files) {
        EXPECT_EQ(EncodingOfBytes(ReadBytes(TestData(f.file))), f.encoding) << f.file;
    }
}

TEST(NoteText, WhatEachEncodingHolds) {
    EXPECT_EQ(ToStoredBytes("Caf\u00E9 \u20AC5 \u0178", kAnsi),
              std::optional<std::string>("Caf\xE9 \x80"
                                         "5 \x9F"));
    EXPECT_EQ(FromStoredBytes("Caf\xE9 \x80", kAnsi), "Caf\u00E9 \u20AC");
    const std::string anyScript[] = {"Snow \u2603", kEmoji,    kRussian, kJapanese,
                                     kArabic,       kCombined, "\uFFFD"};
    for (const std::string& text : anyScript) {
        EXPECT_EQ(ToStoredBytes(text, kAnsi), std::nullopt) << text;
        EXPECT_EQ(ToStoredBytes(text, kUtf8), text) << text;
        EXPECT_EQ(FromStoredBytes(text, kUtf8), text) << text;
    }
    // Malformed UTF-8 is stored in neither.
    for (const NotesEncoding encoding : {kAnsi, kUtf8}) {
        EXPECT_EQ(ToStoredBytes("bad \xC3 UTF-8", encoding), std::nullopt);
        EXPECT_EQ(ToStoredBytes("\xED\xA0\x80", encoding), std::nullopt); // a lone surrogate
    }
    EXPECT_TRUE(CanStore(U'\u20AC', kAnsi));
    EXPECT_FALSE(CanStore(U'\u4E2D', kAnsi));
    EXPECT_TRUE(CanStore(U'\u4E2D', kUtf8));
    EXPECT_TRUE(CanStore(U'\U0001F600', kUtf8));
}

// A value of a UTF-8 file that holds bytes of no UTF-8 shows each of them as U+FFFD, and the
// rest as it is.
TEST(NoteText, BytesThatAreNoUtf8ShowAsReplacements) {
    const std::string R = "\uFFFD";
    struct Case {
        std::string bytes, shown;
    };
    const Case cases[] = {
        {"caf\xE9", "caf" + R},
        {"\xE6\x97", R + R},
        {"\xC0\xAF" + kJapanese, R + R + kJapanese},
        {"\xED\xA0\x80!", R + R + R + "!"},
        {kEmoji + "\xFF", kEmoji + R},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FromStoredBytes(c.bytes, kUtf8), c.shown) << c.bytes;
    }
}

struct FitCase {
    const char* name;
    std::string inserted;
    int room;
    NotesEncoding encoding;
    std::string text;
    bool leftOut, cut;
};

TEST(NoteText, WhatGoesIntoTheSubject) {
    std::string fiftyEmoji;
    std::string twentyFiveCombined;
    for (int i = 0; i < 50; ++i) {
        fiftyEmoji += kEmoji;
        twentyFiveCombined += i < 25 ? kCombined : "";
    }
    const FitCase cases[] = {
        {"plain", "Errands", 50, kAnsi, "Errands", false, false},
        {"the euro and accents stay", "12 \u20AC \u00E0 No\u00EBl", 50, kAnsi,
         "12 \u20AC \u00E0 No\u00EBl", false, false},
        {"Chinese left out", "tea \u8336 time", 50, kAnsi, "tea  time", true, false},
        {"a pair of surrogates left out whole", "ok \U0001F600!", 50, kAnsi, "ok !", true, false},
        {"malformed UTF-8 left out",
         "a\xC3"
         "b",
         50, kUtf8, "ab", true, false},
        {"two lines joined with a blank", "first line\nsecond line", 50, kAnsi,
         "first line second line", false, false},
        {"CR LF, CR and blank lines join once", "a\r\n\r\nb\rc\n", 50, kAnsi, "a b c", false,
         false},
        {"a line of nothing storable joins nothing", "a\n\u8336\nb", 50, kAnsi, "a b", true, false},
        {"cut to the room", std::string(60, 'x'), 50, kAnsi, std::string(50, 'x'), false, true},
        {"no room", "x", 0, kAnsi, "", false, true},
        {"less than no room", "x", -3, kAnsi, "", false, true},
        {"cut and left out", "\u8336" + std::string(5, 'y'), 3, kAnsi, "yyy", true, true},
        {"every script in UTF-8", kRussian + " " + kJapanese + " " + kEmoji + " caf\u00E9", 50,
         kUtf8, kRussian + " " + kJapanese + " " + kEmoji + " caf\u00E9", false, false},
        {"the issue's paste into Windows-1252",
         kRussian + " " + kJapanese + " " + kEmoji + " caf\u00E9", 50, kAnsi, "   caf\u00E9", true,
         false},
        {"fifty emoji fill the subject", fiftyEmoji + kEmoji, 50, kUtf8, fiftyEmoji, false, true},
        {"a letter and its mark count two", twentyFiveCombined + "x", 50, kUtf8, twentyFiveCombined,
         false, true},
        {"a cut may part a mark from its letter", kCombined, 1, kUtf8, "e", false, true},
    };
    for (const FitCase& c : cases) {
        const Insertion fit = FitIntoSubject(c.inserted, c.room, c.encoding);
        EXPECT_EQ(fit.text, c.text) << c.name;
        EXPECT_EQ(fit.leftOut, c.leftOut) << c.name;
        EXPECT_EQ(fit.cut, c.cut) << c.name;
        EXPECT_LE(TextLength(fit.text), std::max(c.room, 0)) << c.name;
    }
}

TEST(NoteText, WhatGoesIntoTheBody) {
    std::string thousandEmoji;
    for (int i = 0; i < 1000; ++i) {
        thousandEmoji += kEmoji;
    }
    const FitCase cases[] = {
        {"plain", "Buy bread", 1000, kAnsi, "Buy bread", false, false},
        {"Cyrillic left out", kRussian + " abc", 1000, kAnsi, " abc", true, false},
        {"Cyrillic kept", kRussian + " abc", 1000, kUtf8, kRussian + " abc", false, false},
        {"Arabic and Japanese kept", kArabic + "\n" + kJapanese, 1000, kUtf8,
         kArabic + "\n" + kJapanese, false, false},
        {"every break becomes LF", "a\r\nb\rc\nd", 1000, kAnsi, "a\nb\nc\nd", false, false},
        {"a break counts two", "ab\ncd", 5, kAnsi, "ab\nc", false, true},
        {"a break that does not fit whole is cut", "ab\ncd", 3, kUtf8, "ab", false, true},
        {"1500 characters keep 1000", std::string(1500, 'c'), 1000, kAnsi, std::string(1000, 'c'),
         false, true},
        {"1000 emoji fill the body", thousandEmoji + kEmoji, 1000, kUtf8, thousandEmoji, false,
         true},
        {"emoji and a break at the limit", kEmoji + "\n" + kEmoji, 3, kUtf8, kEmoji + "\n", false,
         true},
        {"a non-breaking space stays", "a\u00A0b", 10, kAnsi, "a\u00A0b", false, false},
        {"control characters stay", "a\tb\x01", 10, kUtf8, "a\tb\x01", false, false},
    };
    for (const FitCase& c : cases) {
        const Insertion fit = FitIntoBody(c.inserted, c.room, c.encoding);
        EXPECT_EQ(fit.text, c.text) << c.name;
        EXPECT_EQ(fit.leftOut, c.leftOut) << c.name;
        EXPECT_EQ(fit.cut, c.cut) << c.name;
        EXPECT_LE(BodyLength(fit.text), std::max(c.room, 0)) << c.name;
    }
}

// Only characters that the file's encoding refuses say so: malformed text is left out with no
// word about the encoding, since converting would not keep it either.
TEST(NoteText, WhatTheEncodingRefusedIsToldApart) {
    EXPECT_TRUE(FitIntoBody(kRussian, 1000, kAnsi).notStorable);
    EXPECT_TRUE(FitIntoSubject("a\n" + kJapanese, 50, kAnsi).notStorable);
    EXPECT_FALSE(FitIntoBody(kRussian, 1000, kUtf8).notStorable);
    const Insertion malformed = FitIntoBody("a\xED\xA0\x80"
                                            "b",
                                            1000, kAnsi);
    EXPECT_TRUE(malformed.leftOut);
    EXPECT_FALSE(malformed.notStorable);
    EXPECT_EQ(malformed.text, "ab");
}

} // namespace
