/*
 * Pins down how typed words are matched against a note, where the matches lie, and how a search is
 * walked and kept up to date. Typed text becomes a SearchQuery and a note a PreparedNote; Matches
 * answers yes or no for the pair, and MatchRanges gives the positions. RunSearch applies a query
 * to a NoteList through a lookup from ID to PreparedNote and yields a Search, whose rows are note
 * IDs. Later tests change texts or the list behind that Search: its rows stay as they were found,
 * while steps between matches read the current texts.
 */
#include "store/NoteSearch.h"
#include "store/NoteSession.h"

#include "TempDir.h"
#include "store/IniFile.h"
#include "store/NoteList.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace {

using store::MatchPlace;
using store::MatchRange;
using store::Move;
using store::NoteField;
using store::NoteList;
using store::PreparedNote;
using store::SearchQuery;

constexpr NoteField S = NoteField::Subject;
constexpr NoteField B = NoteField::Body;

bool Finds(std::string_view query, std::string_view subject, std::string_view body) {
    return store::Matches(SearchQuery(query), PreparedNote(subject, body));
}

std::vector<MatchRange> RangesOf(std::string_view query, std::string_view subject,
                                 std::string_view body) {
    return store::MatchRanges(SearchQuery(query), PreparedNote(subject, body));
}

// Turns ranges into text so that a failed comparison prints readable positions. The end is
// exclusive: {B, 0, 2} becomes "B[0,2) ". The trailing blank does no harm, because expected and
// actual ranges both pass through here.
std::string Describe(const std::vector<MatchRange>& ranges) {
    std::string text;
    for (const MatchRange& r : ranges) {
        text += (r.field == S ? "S[" : "B[") + std::to_string(r.begin) + "," +
                std::to_string(r.end) + ") ";
    }
    return text;
}

// The tests that read their note from a file leave subject and body empty and use just the query
// and the expected answer.
struct MatchCase {
    const char* name;
    const char* query;
    const char* subject;
    const char* body;
    bool found;
};

// Separate words may be found in different fields, but a quoted phrase has to lie within one:
// errands garage matches across subject and body, while "errands buy" in quotes does not. Within a
// phrase a blank stands for a whole run of blanks and line breaks.
TEST(NoteSearchTest, EveryWordMustOccurInTheSubjectOrTheBody) {
    const MatchCase cases[] = {
        {"one word in the body", "bread", "Errands", "Buy bread", true},
        {"one word in the subject", "errands", "Errands", "Buy bread", true},
        {"a word inside a longer one", "bread", "", "shortbread", true},
        {"two words, one in each field", "errands garage", "Errands", "Call the garage", true},
        {"two words, one missing", "bread milk", "Errands", "Buy bread", false},
        {"words in any order", "garage call", "", "Call the garage", true},
        {"blanks around and between words", "  bread \t  buy ", "", "Buy bread", true},
        {"a phrase kept together", "\"buy bread\"", "", "Buy bread", true},
        {"a phrase whose words are apart", "\"buy bread\"", "", "Buy some bread", false},
        {"a phrase in the other order", "\"bread buy\"", "", "Buy bread", false},
        {"a phrase's blank matches a run of blanks", "\"buy bread\"", "", "Buy  \t bread", true},
        {"a phrase's blank matches a line break", "\"bread call\"", "", "Buy bread\r\nCall", true},
        {"a phrase's blanks match blanks and breaks", "\"bread call\"", "", "bread \r\n\r\n call",
         true},
        {"a phrase across subject and body", "\"errands buy\"", "Errands", "Buy bread", false},
        {"a phrase beside a word", "\"buy bread\" garage", "", "Buy bread, call the garage", true},
        {"a phrase left open runs to the end", "\"the garage", "", "Call the garage", true},
        {"a phrase left open, its words apart", "\"call garage", "", "Call the garage", false},
        {"a quote ends the word before it", "call\"the garage\"", "", "Call the garage", true},
        {"a line break is no letter", "breadcall", "", "bread\r\ncall", false},
        {"a word does not span a blank", "buybread", "", "Buy bread", false},
        {"a lone LF and a lone CR are blanks", "\"a b c\"", "", "a\nb\rc", true},
        {"a tab in the text is a blank", "\"a b\"", "", "a\tb", true},
        {"a no-break space is a blank", "\"a b\"", "", "a\u00A0b", true},
        {"punctuation is matched as typed", "e-mail", "", "send the e-mail", true},
        {"punctuation is not left out", "email", "", "send the e-mail", false},
        {"a word longer than the text", "breadbreadbread", "", "bread", false},
        {"an empty note", "bread", "", "", false},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(Finds(c.query, c.subject, c.body), c.found) << c.name;
    }
}

// The comparison is one-sided. A plain letter typed finds its accented forms, but an accent typed
// is required in the text: "résume" finds "RÉSUMÉ", whose last accent was left off in the query,
// and misses "resume". A letter followed by a combining accent has to behave like the single
// accented character, whichever side it stands on.
TEST(NoteSearchTest, CaseNeverMattersAndAccentsOnlyWhereTyped) {
    const MatchCase cases[] = {
        {"upper case typed", "BREAD", "", "buy bread", true},
        {"upper case in the text", "bread", "", "BUY BREAD", true},
        {"no accent typed finds the accented", "cafe", "", "Café", true},
        {"no accent typed finds the accented capital", "cafe", "", "CAFÉ", true},
        {"accents on several letters", "resume", "", "résumé", true},
        {"an accent typed finds that accent", "café", "", "CAFÉ", true},
        {"an accent typed does not find the plain letter", "café", "", "cafe", false},
        {"an accent typed does not find another accent", "café", "", "cafè", false},
        {"one accent typed, one left off", "résume", "", "RÉSUMÉ", true},
        {"one accent typed, the text without it", "résume", "", "resume", false},
        {"German umlauts", "uber", "", "Über", true},
        {"Greek, case and tonos", "αθηνα", "", "ΑΘΗΝΑ", true},
        {"Greek without tonos finds it", "οδος", "", "ὁδός", true},
        {"Greek final sigma folds to sigma", "σ", "", "λόγος", true},
        {"Cyrillic case", "привет", "", "ПРИВЕТ", true},
        {"Cyrillic yo found by ye", "еж", "", "ЁЖ", true},
        {"Cyrillic yo typed, ye in the text", "ё", "", "е", false},
        {"decomposed accent in the text", "café", "", "cafe\u0301", true},
        {"decomposed accent typed", "cafe\u0301", "", "CAFÉ", true},
        {"decomposed accent typed, plain text", "cafe\u0301", "", "cafe", false},
        {"a soft hyphen is not seen", "example", "", "ex\u00ADample", true},
        {"a zero-width space is not seen", "example", "", "ex\u200Bample", true},
        {"a letter beyond the BMP", "\U0001F600", "", "ok \U0001F600 fine", true},
        {"another letter beyond the BMP", "\U0001F600", "", "\U0001F601", false},
        {"Turkish dotted capital I found by i", "istanbul", "", "İstanbul", true},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(Finds(c.query, c.subject, c.body), c.found) << c.name;
    }
}

// A sharp s or a ligature answers to two typed letters but is still one character, so a match may
// neither begin nor end halfway through it. "as" therefore misses "aß", whereas "sss" finds "ßs":
// two letters for the sharp s and one for the s after it. Typed as itself, the special letter does
// not find its two-letter spelling.
TEST(NoteSearchTest, TheLettersOfWindows1252FindTheirSpellings) {
    const MatchCase cases[] = {
        {"ss finds sharp s", "strasse", "", "Straße", true},
        {"capital SS finds sharp s", "STRASSE", "", "straße", true},
        {"sharp s typed finds sharp s", "straße", "", "STRAßE", true},
        {"sharp s typed finds the capital sharp s", "ß", "", "ẞ", true},
        {"sharp s typed does not find ss", "straße", "", "strasse", false},
        {"half of a sharp s is no match", "as", "", "aß", false},
        {"a word that begins on half a sharp s", "se", "", "Maße", false},
        {"a word that ends on half a sharp s", "gros", "", "groß", false},
        {"a sharp s then an s", "sss", "", "ßs", true},
        {"oe finds the ligature", "oeuvre", "", "Œuvre", true},
        {"the ligature typed finds its capital", "œuvre", "", "ŒUVRE", true},
        {"the ligature typed does not find oe", "œuvre", "", "oeuvre", false},
        {"ae finds the ligature", "aegis", "", "Ægis", true},
        {"s finds s with caron", "sevcik", "", "Ševčík", true},
        {"s with caron typed finds its capital", "š", "", "Š", true},
        {"z finds z with caron", "zizka", "", "Žižka", true},
        {"y finds y with diaeresis", "ys", "", "ŸS", true},
        {"y with diaeresis finds its capital", "ÿ", "", "Ÿ", true},
        {"o finds o with stroke", "oresund", "", "Øresund", true},
        {"o with stroke typed does not find o", "ø", "", "o", false},
        {"the plain apostrophe finds the typographic one", "don't", "", "don’t", true},
        {"the typographic apostrophe finds only itself", "don’t", "", "don't", false},
        {"a hyphen finds an en dash", "1-2", "", "1–2", true},
        {"micro sign and mu", "μ", "", "5 µm", true},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(Finds(c.query, c.subject, c.body), c.found) << c.name;
    }
}

TEST(NoteSearchTest, AQueryWithoutWordsIsNoSearch) {
    const struct {
        const char* typed;
        std::size_t words;
    } cases[] = {
        {"", 0},
        {"   \t ", 0},
        {"\"\"", 0},
        {"\"   \"", 0},
        {"\"", 0},
        {"\u00AD", 0}, // a soft hyphen alone
        {"\u0301", 0}, // a combining accent alone
        {"a", 1},
        {"a \"b c\" d", 3},
        {"a a A", 1},            // the same word counts once
        {"café cafe", 2},        // with its accent it is another word
        {"\"a  b\" \"a b\"", 1}, // a phrase's blanks are one
    };
    // Words are counted after folding and without repeats, so "a a A" is one word, while "café
    // cafe" stays two because the accent makes a difference. A character that the matching ignores
    // leaves no word when typed alone.
    for (const auto& c : cases) {
        const SearchQuery query(c.typed);
        EXPECT_EQ(query.WordCount(), c.words) << c.typed;
        EXPECT_EQ(query.IsEmpty(), c.words == 0) << c.typed;
    }
    // A query without words gives no ranges, rather than an empty match at each position.
    EXPECT_TRUE(store::MatchRanges(SearchQuery(""), PreparedNote("a", "b")).empty());
}

// Two queries are equal when they hold the same set of words, whatever was typed to get there:
// order, case, repeats and extra blanks do not count. Accents do, and so does whether words form a
// phrase, since either can change what is found.
TEST(NoteSearchTest, TheSameWordsAreTheSameQuery) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"bread", "bread ", true},
        {"bread milk", "milk  bread", true},
        {"bread", "BREAD", true},
        {"bread", "bread bread", true},
        {"\"buy  bread\"", "\"buy bread", true},
        {"bread", "brea", false},
        {"cafe", "café", false},
        {"\"buy bread\"", "buy bread", false},
        {"strasse", "straße", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SearchQuery(c.a) == SearchQuery(c.b), c.same) << c.a << " / " << c.b;
    }
}

// The expected ranges stand in the order MatchRanges has to return them: the subject before the
// body, then by rising position.
struct RangeCase {
    const char* name;
    const char* query;
    const char* subject;
    const char* body;
    std::vector<MatchRange> ranges;
};

// Positions are those of the editors: UTF-16 units, a line break (CR LF or alone) one.
TEST(NoteSearchTest, RangesAreEditorPositions) {
    // For the phrase in "x a \r\n  b": x is at 0, a at 2, the blank at 3, the line break at 4, two
    // blanks at 5 and 6, and b at 7, which gives 2 to 8. Ranges that overlap are joined, as "note"
    // and "notes" at 0 become 0 to 5; ranges that merely touch stay separate. In "aaab" the word
    // "aab" fails at 0 and must still be found at 1, so a failed attempt may not skip the letters
    // it has already passed.
    const RangeCase cases[] = {
        {"every occurrence, subject first",
         "ab",
         "xab",
         "ab ab",
         {{S, 1, 3}, {B, 0, 2}, {B, 3, 5}}},
        {"occurrences do not overlap", "aa", "", "aaaa", {{B, 0, 2}, {B, 2, 4}}},
        {"a repeated letter before the word", "aab", "", "aaab", {{B, 1, 4}}},
        {"a word that repeats itself", "abab", "", "abababab", {{B, 0, 4}, {B, 4, 8}}},
        {"after a line of the same letter", "==x", "", "=====x", {{B, 3, 6}}},
        {"ss between two s finds the sharp s", "ss", "", "sßs", {{B, 1, 2}}},
        {"CR LF is one position", "b", "", "a\r\nb\r\nb", {{B, 2, 3}, {B, 4, 5}}},
        {"a lone CR and a lone LF are one each", "b", "", "a\rb\nb", {{B, 2, 3}, {B, 4, 5}}},
        {"a phrase spans its blanks", "\"a b\"", "", "x a \r\n  b", {{B, 2, 8}}},
        {"the blanks after a word are left out", "word", "", "word   ", {{B, 0, 4}}},
        {"an accented letter is one position", "e", "", "été", {{B, 0, 1}, {B, 2, 3}}},
        {"a sharp s is one position", "ss", "", "aßb", {{B, 1, 2}}},
        {"after a sharp s", "b", "", "ßb", {{B, 1, 2}}},
        {"a letter beyond the BMP is two", "x", "", "\U0001F600x", {{B, 2, 3}}},
        {"a decomposed accent is two, found without it",
         "ex",
         "",
         "e\u0301x ex",
         {{B, 0, 3}, {B, 4, 6}}},
        {"a decomposed accent matched", "e", "", "e\u0301x", {{B, 0, 2}}},
        {"a soft hyphen inside the match", "ab", "", "a\u00ADb", {{B, 0, 3}}},
        {"overlapping words joined", "note notes", "", "notes", {{B, 0, 5}}},
        {"touching words kept apart", "ab cd", "", "abcd", {{B, 0, 2}, {B, 2, 4}}},
        {"words in either order", "cd ab", "", "ab cd", {{B, 0, 2}, {B, 3, 5}}},
        {"Cyrillic is one position a letter", "в", "", "АБВ", {{B, 2, 3}}},
        {"a blank before the text", "a", "", "  \r\n a", {{B, 4, 5}}},
    };
    for (const RangeCase& c : cases) {
        EXPECT_EQ(Describe(RangesOf(c.query, c.subject, c.body)), Describe(c.ranges)) << c.name;
    }
}

// What the program holds for a note comes from the notes file: Windows-1252, line breaks as
// pilcrow pairs. Read through the store as the session reads it, a line break is a blank and the
// ranges count it once.
TEST(NoteSearchTest, ANoteReadFromTheFileIsSearchedAsShown) {
    // The string literal is split after \xDF and \x9E because a hex escape takes in as many hex
    // digits as follow it. Joined up, the letter e after each would be read as part of the escape.
    TempDir dir;
    // Subject "Café Œuvre", body "Straße", a line break, "Škoda ", a line break, "¶žena".
    WriteBytes(dir / "notes.ini", "[Notes]\r\nNotes=7;\r\n[7]\r\n"
                                  "Subject=Caf\xE9 \x8Cuvre\r\nDate=x\r\n"
                                  "Note=Stra\xDF"
                                  "e\xB6\xB6\x8Akoda \xB6\xB6\xB6\x9E"
                                  "ena\r\n");
    store::NoteSession session;
    session.Open(dir / "notes.ini", store::NotesEncoding::Windows1252);
    const store::NoteTexts note = session.Show(7);
    const PreparedNote prepared(note.subject, note.body);

    const MatchCase cases[] = {
        {"e acute", "cafe", "", "", true},
        {"OE ligature", "oeuvre", "", "", true},
        {"sharp s", "strasse", "", "", true},
        {"S with caron", "skoda", "", "", true},
        {"the pilcrow pair is a blank", "\"strasse skoda\"", "", "", true},
        {"the pilcrow pair is no letter", "strasseskoda", "", "", false},
        {"a third pilcrow stays a pilcrow", "¶žena", "", "", true},
    };
    // The same prepared note serves each case. Pilcrows pair up from the left, so of the three in
    // a row the first two make the line break and the third stays in the text, in front of "žena".
    for (const MatchCase& c : cases) {
        EXPECT_EQ(store::Matches(SearchQuery(c.query), prepared), c.found) << c.name;
    }
    // "Straße" 0..6, the line break 6, "Škoda" 7..12, a blank 12, the break 13, "¶žena" 14..19.
    EXPECT_EQ(Describe(store::MatchRanges(SearchQuery("skoda zena"), prepared)),
              Describe({{B, 7, 12}, {B, 15, 19}}));
    // The ligature follows "Café " at position 5 and counts as one position, although two typed
    // letters match it: the range ends at 10, not 11.
    EXPECT_EQ(Describe(store::MatchRanges(SearchQuery("oeuvre"), prepared)),
              Describe({{S, 5, 10}}));
}

// The same through a UTF-8 notes file: Russian and Japanese are found as typed, and a line break
// stored as UTF-8 pilcrows is a blank.
TEST(NoteSearchTest, ANoteOfAUtf8FileIsSearchedAsShown) {
    TempDir dir;
    WriteBytes(dir / "notes.ini", ReadBytes(TestData("notes_utf8.ini")));
    store::NoteSession session;
    // Windows-1252 is passed here as well, yet the Russian and Japanese text must come out right:
    // the argument must not force that encoding on a file that holds UTF-8.
    session.Open(dir / "notes.ini", store::NotesEncoding::Windows1252);
    const MatchCase cases[] = {
        {"Russian in another case", "\u041F\u0420\u0418\u0412\u0415\u0422", "", "", true},
        {"Japanese", "\u4EAC\u90FD", "", "", true},
        {"across a stored line break",
         "\"\u0445\u043B\u0435\u0431 \u043F\u043E\u0437\u0432\u043E\u043D\u0438\u0442\u044C\"", "",
         "", true},
    };
    for (const MatchCase& c : cases) {
        // A case does not say which of the two notes holds its text, so a match in either one is
        // enough.
        bool found = false;
        for (const std::int32_t id : {1, 2}) {
            const store::NoteTexts note = session.Show(id);
            found = found ||
                    store::Matches(SearchQuery(c.query), PreparedNote(note.subject, note.body));
        }
        EXPECT_EQ(found, c.found) << c.name;
    }
}

// Bodies as long as the editor takes them, and far longer ones written by another program.
TEST(NoteSearchTest, LongBodiesAreSearchedToTheirEnd) {
    // Ten lines of 98 letters and a line break, 990 positions: "a" lines, and lines of 49 "é"
    // then 49 "e"; then the word.
    std::string body;
    // Even lines are the plain ones and odd lines the accented ones, five of each. A line is 98
    // letters plus a break that counts one, so ten lines take 99 * 10 = 990 positions, though the
    // UTF-8 bytes are more.
    for (int line = 0; line < 10; ++line) {
        if (line % 2 == 0) {
            body += std::string(98, 'a');
        } else {
            for (int i = 0; i < 49; ++i) {
                body += "é";
            }
            body += std::string(49, 'e');
        }
        body += "\r\n";
    }
    body += "needle";
    const PreparedNote prepared("", body);

    EXPECT_EQ(Describe(store::MatchRanges(SearchQuery("needle"), prepared)),
              Describe({{B, 990, 996}}));
    // The last of the ten lines ends on a plain "e" at 988 and its break is at 989, so the phrase
    // runs from 988 across the break to the end of the word at 996.
    EXPECT_EQ(Describe(store::MatchRanges(SearchQuery("\"e needle\""), prepared)),
              Describe({{B, 988, 996}}));
    EXPECT_FALSE(store::Matches(SearchQuery("\"é needle\""), prepared));
    // "é" typed finds the 49 of each line that has them; "e" finds them, the 49 "e" of those
    // lines and the three of "needle".
    EXPECT_EQ(store::MatchRanges(SearchQuery("é"), prepared).size(), 5u * 49);
    EXPECT_EQ(store::MatchRanges(SearchQuery("e"), prepared).size(), 5u * 98 + 3);
    // Matches do not overlap, so a line of 98 gives 32 and leaves two letters over. The line break
    // stops those two from joining anything on the next line.
    EXPECT_EQ(store::MatchRanges(SearchQuery("aaa"), prepared).size(), 5u * (98 / 3));

    // The blank sits at 3,000,000, directly after the letters, and the word starts one further.
    // Positions this large show that the ranges are not limited to 16 bits.
    std::string huge(3'000'000, 'x');
    huge += " needle";
    EXPECT_EQ(Describe(store::MatchRanges(SearchQuery("needle"), PreparedNote("", huge))),
              Describe({{B, 3'000'001, 3'000'007}}));
}

// A few listed notes with their prepared texts, and the session's lookup over them.
class Notes {
public:
    // The list keeps the order in which the notes are given, while the map sorts by ID. Giving IDs
    // out of order thus lets a test tell list order from ID order. An ID given twice would be
    // listed twice, with the last text held.
    explicit Notes(std::initializer_list<std::pair<std::int32_t, const char*>> notes) {
        for (const auto& [id, body] : notes) {
            list.FNoteIds[static_cast<std::size_t>(++list.FLastIndex)] = id;
            held[id] = PreparedNote("", body);
        }
    }
    // Replaces the held text alone: neither the list nor the rows of a Search that has already
    // been run change. The new text has no subject.
    void Edit(std::int32_t id, const char* body) { held[id] = PreparedNote("", body); }
    // The returned function captures this object by pointer, so it must not outlive the object. It
    // looks the text up at each call and therefore sees later edits; a null pointer means that no
    // text is held for the ID.
    store::PreparedOf Lookup() const {
        return [this](std::int32_t id) -> const PreparedNote* {
            const auto found = held.find(id);
            return found == held.end() ? nullptr : &found->second;
        };
    }
    store::Search Run(const char* typed) const {
        return store::RunSearch(SearchQuery(typed), list, Lookup());
    }

    // Both members are open to the tests, which make them disagree on purpose, for instance by
    // erasing the text of a note that stays listed.
    NoteList list;
    std::map<std::int32_t, PreparedNote> held;
};

TEST(NoteSearchTest, TheRowsAreTheMatchingNotesInTheListsOrder) {
    const Notes notes{{40, "cafe au lait"}, {3, "tea"}, {17, "Café noir"}, {9, "cafe"}};
    // Note 9 comes after 17 because it does so in the list; sorting by ID would put it first.
    EXPECT_EQ(notes.Run("cafe").rows, (std::vector<std::int32_t>{40, 17, 9}));
    EXPECT_EQ(notes.Run("cafe").FirstRow(), 40);
    EXPECT_EQ(notes.Run("cafe noir").rows, (std::vector<std::int32_t>{17}));
    EXPECT_TRUE(notes.Run("milk").rows.empty());
    EXPECT_EQ(notes.Run("milk").FirstRow(), std::nullopt);

    // A note the session holds no text of matches nothing.
    Notes partial{{1, "cafe"}, {2, "cafe"}};
    partial.held.erase(1);
    EXPECT_EQ(partial.Run("cafe").rows, (std::vector<std::int32_t>{2}));
}

TEST(NoteSearchTest, TheMovesGoAmongTheRows) {
    // Rows: 5, 12, 7; note 8 lies in the list between 12 and 7, without a row.
    const Notes notes{{5, "x"}, {12, "x"}, {8, "y"}, {7, "x"}};
    // The moves take the list as well as the search because the current note may have no row. Note
    // 8 is such a case: its place in the list decides that 7 comes next and 12 before. An ID that
    // is not listed has no place, so Next gives nothing.
    const store::Search search = notes.Run("x");
    const struct {
        const char* name;
        std::int32_t current;
        Move move;
        std::optional<std::int32_t> shown;
    } cases[] = {
        {"first", 7, Move::First, 5},
        {"last", 5, Move::Last, 7},
        {"next", 5, Move::Next, 12},
        {"next skips the note without a row", 12, Move::Next, 7},
        {"next from the last row wraps", 7, Move::Next, 5},
        {"previous from the first row wraps", 5, Move::Previous, 7},
        {"previous skips the note without a row", 7, Move::Previous, 12},
        {"next from a note without a row", 8, Move::Next, 7},
        {"previous from a note without a row", 8, Move::Previous, 12},
        {"next from a note not listed", 99, Move::Next, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store::FoundNoteAfterMove(search, notes.list, c.current, c.move), c.shown)
            << c.name;
    }
    const Notes wrapping{{5, "y"}, {6, "x"}, {7, "y"}};
    const store::Search one = wrapping.Run("x");
    // Note 7 is last in the list and has no row, so Next has to go around the end and past 5,
    // which has no row either, before it reaches 6.
    EXPECT_EQ(store::FoundNoteAfterMove(one, wrapping.list, 7, Move::Next), 6);
    EXPECT_EQ(store::FoundNoteAfterMove(one, wrapping.list, 5, Move::Previous), 6);
    // A sole row is its own neighbour.
    EXPECT_EQ(store::FoundNoteAfterMove(one, wrapping.list, 6, Move::Next), 6);
    EXPECT_EQ(store::FoundNoteAfterMove(notes.Run("z"), notes.list, 5, Move::First), std::nullopt);
}

TEST(NoteSearchTest, ARemovalTakesItsRowAndShowsTheNext) {
    const Notes notes{{1, "x"}, {2, "x"}, {3, "y"}, {4, "x"}};
    const struct {
        const char* name;
        std::int32_t removed;
        std::vector<std::int32_t> rows;
        std::optional<std::int32_t> shown;
    } cases[] = {
        {"the first row shows the next", 1, {2, 4}, 2},
        {"a middle row shows the next", 2, {1, 4}, 4},
        {"the last row shows the new last", 4, {1, 2}, 2},
        {"a note without a row changes no row", 3, {1, 2, 4}, 1},
    };
    for (const auto& c : cases) {
        // RemoveRow changes the search it is given, so each case starts from a new one.
        store::Search search = notes.Run("x");
        // Removing a note that has no row leaves the rows alone and answers with the first of
        // them, here 1.
        EXPECT_EQ(store::RemoveRow(search, c.removed), c.shown) << c.name;
        EXPECT_EQ(search.rows, c.rows) << c.name;
    }
    store::Search last = notes.Run("y");
    // Once the sole row is gone there is nothing to show, and the search is left with no rows.
    EXPECT_EQ(store::RemoveRow(last, 3), std::nullopt);
    EXPECT_TRUE(last.rows.empty());
}

TEST(NoteSearchTest, AnAdditionEndsTheSearchUnlessTheNoteMatches) {
    Notes notes{{1, "x"}, {2, "y"}};
    store::Search search = notes.Run("x");
    // What the user adds is empty.
    EXPECT_FALSE(store::SearchGoesOnAfterAddition(search, 3, PreparedNote("", "")));
    // A note that came with text (read from the file) and matches joins as the last row.
    EXPECT_TRUE(store::SearchGoesOnAfterAddition(search, 4, PreparedNote("", "x")));
    // Note 3, refused above, has left no row behind; 4 was appended at the end.
    EXPECT_EQ(search.rows, (std::vector<std::int32_t>{1, 4}));
    EXPECT_FALSE(store::SearchGoesOnAfterAddition(search, 5, PreparedNote("", "y")));
}

TEST(NoteSearchTest, AnEditedNoteKeepsItsRowUntilTheQueryChanges) {
    Notes notes{{1, "cafe"}, {2, "cafe"}, {3, "tea"}};
    const store::Search search = notes.Run("cafe");
    notes.Edit(1, "tea");
    // The search stays as it was run: a blank typed after the word is the same query.
    EXPECT_TRUE(search.query == SearchQuery("cafe "));
    EXPECT_EQ(search.rows, (std::vector<std::int32_t>{1, 2}));
    // Moves follow the rows and not the texts, so Next from 2 wraps to 1 even though that note no
    // longer contains the word.
    EXPECT_EQ(store::FoundNoteAfterMove(search, notes.list, 2, Move::Next), 1);
    // F3 has nothing to stop at in it.
    const auto step = store::StepToMatch(search, notes.Lookup(), {2, B, 0, 4}, true);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->id, 2);
    EXPECT_TRUE(step->wrapped);
    // A new query drops it.
    EXPECT_EQ(notes.Run("caf").rows, (std::vector<std::int32_t>{2}));
}

TEST(NoteSearchTest, KeepListedRowsFollowsTheListFromOutside) {
    Notes notes{{1, "x"}, {2, "x"}, {3, "x"}};
    store::Search search = notes.Run("x");
    NoteList changed;
    // The rows take on the order of the new list. Note 2 is not in it and loses its row; note 9
    // is, but it was never found by this search and gains none.
    for (const std::int32_t id : {3, 9, 1}) {
        changed.FNoteIds[static_cast<std::size_t>(++changed.FLastIndex)] = id;
    }
    store::KeepListedRows(search, changed);
    EXPECT_EQ(search.rows, (std::vector<std::int32_t>{3, 1}));
}

TEST(NoteSearchTest, F3GoesFromMatchToMatchAcrossTheRows) {
    // Rows 1, 2, 4; note 3 has no row; note 2 was edited and has no match any more.
    Notes notes{{1, "ab ab"}, {2, "ab"}, {3, "cd"}, {4, "xab"}};
    // The search runs before the texts change, so note 2 keeps its row and note 1 gets a match in
    // its subject without a new search.
    const store::Search search = notes.Run("ab");
    notes.Edit(2, "cd");
    notes.held[1] = PreparedNote("ab", "ab ab");
    const store::PreparedOf lookup = notes.Lookup();
    // Going forward, a match counts if it begins at or after the end of the starting selection;
    // going back, if it begins before the selection's start. That is why a caret at 4, inside the
    // match 3 to 5, finds that same match when going back, while a caret at 1 going forward skips
    // the match 0 to 2. The subject comes before the body. From a note without a row the step
    // begins at the first or last row and does not count as wrapped.
    const struct {
        const char* name;
        MatchPlace from;
        bool forward;
        std::int32_t id;
        MatchRange range;
        bool wrapped;
    } cases[] = {
        {"from the caret at the start", {1, S, 0, 0}, true, 1, {S, 0, 2}, false},
        {"from the subject's match to the body", {1, S, 0, 2}, true, 1, {B, 0, 2}, false},
        {"from a selected match to the next", {1, B, 0, 2}, true, 1, {B, 3, 5}, false},
        {"from the caret inside a match", {1, B, 1, 1}, true, 1, {B, 3, 5}, false},
        {"past the note's last, to the next row with a match",
         {1, B, 3, 5},
         true,
         4,
         {B, 1, 3},
         false},
        {"past the last row wraps", {4, B, 1, 3}, true, 1, {S, 0, 2}, true},
        {"back to the previous match", {1, B, 3, 5}, false, 1, {B, 0, 2}, false},
        {"back from the caret inside a match", {1, B, 4, 4}, false, 1, {B, 3, 5}, false},
        {"back from the body to the subject", {1, B, 0, 2}, false, 1, {S, 0, 2}, false},
        {"back past the first row wraps", {1, S, 0, 2}, false, 4, {B, 1, 3}, true},
        {"back from a row without a match", {2, B, 0, 0}, false, 1, {B, 3, 5}, false},
        {"forward from a row without a match", {2, B, 0, 0}, true, 4, {B, 1, 3}, false},
        {"from a note without a row", {3, B, 0, 0}, true, 1, {S, 0, 2}, false},
        {"back from a note without a row", {3, B, 0, 0}, false, 4, {B, 1, 3}, false},
    };
    for (const auto& c : cases) {
        const std::optional<store::MatchStep> step =
            store::StepToMatch(search, lookup, c.from, c.forward);
        // An ASSERT is needed here because the lines below dereference the step; a missing one
        // ends the test.
        ASSERT_TRUE(step) << c.name;
        EXPECT_EQ(step->id, c.id) << c.name;
        EXPECT_EQ(Describe({step->range}), Describe({c.range})) << c.name;
        EXPECT_EQ(step->wrapped, c.wrapped) << c.name;
    }

    // The only match, from past it: around to itself.
    Notes single{{1, "ab"}, {2, "cd"}};
    // The caret stands at 2, the end of the match 0 to 2, so the step has to go full circle and
    // return to the note it started from.
    const auto self = store::StepToMatch(single.Run("ab"), single.Lookup(), {1, B, 2, 2}, true);
    ASSERT_TRUE(self);
    EXPECT_EQ(self->id, 1);
    EXPECT_TRUE(self->wrapped);

    // No row's note has a match left, or there is no row.
    Notes edited{{1, "ab"}};
    const store::Search gone = edited.Run("ab");
    edited.Edit(1, "cd");
    // Row 1 is still there but its text has changed. The step must stop after one round without a
    // match instead of circling on.
    EXPECT_EQ(store::StepToMatch(gone, edited.Lookup(), {1, B, 0, 0}, true), std::nullopt);
    EXPECT_EQ(store::StepToMatch(edited.Run("zz"), edited.Lookup(), {1, B, 0, 0}, false),
              std::nullopt);
}

} // namespace
