#pragma once
// Find across all notes: the query the user typed, each note's texts folded once for it, which
// notes match and where, and the rows, moves and steps from match to match while a search is
// active. The window relays: it parses what is typed, shows the rows and the highlights these
// functions give, and keeps nothing of its own but the Search value.
//
// Texts in are UTF-8, as the session holds them: the subject as the subject field shows it, the
// body as the body's editor shows it, each line break as CR LF (the notes file's pilcrow pairs
// already decoded, as ReadNote gives them), so a line break matches as a blank does.
//
// Positions out are editor positions: UTF-16 code units, as QString counts them, with each line
// break (CR LF, or a lone CR or LF) one position, as QTextDocument holds it. A body range is
// thus a QTextCursor position as it stands (and an index into the body with its CR LF made LF);
// a subject range is a QLineEdit position. Ranges are of the whole text the session holds: where
// the editor shows less of it (a huge body cut for showing), the window leaves out what lies
// beyond.
//
// What matches: every word of the query must occur in the subject or in the body, anywhere in
// a word of the note ("bread" finds "shortbread"). Case never matters (simple case folding:
// Latin, Greek, Cyrillic, Armenian). An accent matters only where the user typed one: "cafe"
// finds "Café" and "CAFÉ", "café" finds "CAFÉ" but not "cafe". Letters that are typed by their
// spelling find themselves so: "ss" finds "ß", "oe" "œ", "ae" "æ", "o" "ø", "l" "ł", and the
// typewriter's ' and - find the typographic apostrophes and dashes; typed as themselves, they
// find only themselves. A letter is never split: "s" alone does not find the half of a "ß". Soft
// hyphens and zero-width spaces are not seen; accents written as combining marks fold as the
// letters they compose.

#include "store/NoteList.h"
#include "store/NoteModel.h"
#include "store/NoteText.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// Where a match lies: [begin, end) in editor positions of one field.
struct MatchRange {
    NoteField field;
    std::uint32_t begin;
    std::uint32_t end;
    bool operator==(const MatchRange&) const = default;
};

class SearchWord;

// One text folded for the search: its letters in their base form (case folded, accents taken
// off, a run of blanks and line breaks one blank, no blank at either end), the few letters
// whose own form differs from it, and where each letter lies in the editor. Texts are expected
// well-formed UTF-8 (the session's are: a byte of no UTF-8 in a notes file shows as U+FFFD); a
// stray byte counts as one character. Texts of up to 2^31 characters.
class FoldedText {
public:
    FoldedText() = default;
    explicit FoldedText(std::string_view utf8);

    // No letter to match: the text was empty, blanks only, or never-seen characters only.
    bool Empty() const { return units_.empty(); }
    // The heap bytes it holds (its own size not included).
    std::size_t HeapBytes() const;

    // Where each occurrence of `word` lies, leftmost first, none overlapping.
    std::vector<MatchRange> Find(const SearchWord& word, NoteField field) const;
    // Whether `word` occurs at all; stops at the first occurrence.
    bool Contains(const SearchWord& word) const;

private:
    friend class SearchWord;

    // A letter whose own form is not its base form, or the second unit of a letter spelled
    // with two ("ß" is "ss"), whose own form is kSecondHalf.
    struct OwnForm {
        std::uint32_t unit;
        char16_t full;
        bool operator==(const OwnForm&) const = default;
    };
    // From `unit` on, until the next shift, unit u begins at editor position u + delta.
    struct Shift {
        std::uint32_t unit;
        std::int32_t delta;
    };

    char16_t FullAt(std::uint32_t unit) const;
    bool MatchesAt(const FoldedText& word, std::size_t unit) const;
    // Calls `found(unit)` at each occurrence of `word`; it gives the unit to go on from, or npos
    // to stop.
    template <typename Found> void Scan(const SearchWord& word, Found found) const;
    std::uint32_t BeginOf(std::size_t unit) const;
    void Add(char16_t unit, std::uint32_t position);

    std::u16string units_;
    std::vector<OwnForm> ownForms_; // by unit
    std::vector<Shift> shifts_;     // by unit
    std::uint32_t end_ = 0;         // the editor position after the last letter
};

// A word of a query: its folded text, and for each length of it matched so far, how much of it
// still stands matched when the next letter differs, so that a scan never reads a letter of the
// note twice, whatever the note repeats ("=====" lines, or a file made to be slow).
class SearchWord {
public:
    explicit SearchWord(FoldedText text);

    // The same letters with the same own forms: the same word to look for.
    bool operator==(const SearchWord& other) const;
    // One order of all words, the longest first.
    bool operator<(const SearchWord& other) const;

private:
    friend class FoldedText;

    FoldedText text_;
    std::vector<std::uint32_t> fallback_;
};

// A note's subject and body folded for the search once, kept by the session beside the note's
// fields and made again whenever one of them changes (a save, an edit of the note being edited,
// a change read from the file), so that a key stroke in the find field costs a scan of these
// only, and never a read of the file.
class PreparedNote {
public:
    PreparedNote() = default;
    PreparedNote(std::string_view subject, std::string_view bodyCrLf);

    const FoldedText& Subject() const { return subject_; }
    const FoldedText& Body() const { return body_; }
    // The bytes it holds, itself included.
    std::size_t Bytes() const;

private:
    FoldedText subject_;
    FoldedText body_;
};

// The query as the user typed it (UTF-8), each word folded once. Words are separated by blanks;
// a text in double quotes is one word, whose blanks match any run of blanks and line breaks in
// a note; a quote left open runs to the end of the query; a quote also ends the word before it
// (`a"b c"` is the words a and "b c"). Words given twice count once, and the order of the words
// does not matter.
class SearchQuery {
public:
    SearchQuery() = default;
    explicit SearchQuery(std::string_view typed);

    // No word at all: the text was empty, blanks only, or empty quotes. Such a query is no
    // search: the window ends the one that is active and shows the whole list again, keeping the
    // note that was current.
    bool IsEmpty() const { return words_.empty(); }
    std::size_t WordCount() const { return words_.size(); }

    // The same words: a new text that parses to an equal query (a blank added at the end, two
    // words swapped) changes nothing that is shown, and a note edited so that it no longer
    // matches keeps its row.
    bool operator==(const SearchQuery& other) const;

private:
    friend bool Matches(const SearchQuery&, const PreparedNote&);
    friend std::vector<MatchRange> MatchRanges(const SearchQuery&, const PreparedNote&);

    std::vector<SearchWord> words_; // longest first, so that a note is turned down early
};

// Whether every word of `query` occurs in the note's subject or body. An empty query matches
// every note (and is no search: see IsEmpty).
bool Matches(const SearchQuery& query, const PreparedNote& note);

// Every match of every word of `query` in the note: the subject's first, then the body's, each
// in order of position, ranges that overlap joined into one. The highlights of the note shown,
// and the stops of F3 and Shift+F3 in it. Empty for an empty query.
std::vector<MatchRange> MatchRanges(const SearchQuery& query, const PreparedNote& note);

// The session's prepared form of a listed note; nullptr for a note it holds none of, which
// matches nothing.
using PreparedOf = std::function<const PreparedNote*(std::int32_t id)>;

// An active search: its query and the rows of the notes list, the IDs of the notes that matched
// it when it was run, in the list's order. Row r of the list shows rows[r]; "N of M notes" is
// rows.size() of list.Count(). A note edited so that it no longer matches keeps its row until
// the query changes; with no row the list is empty, the editors show nothing and are read-only.
struct Search {
    SearchQuery query;
    std::vector<std::int32_t> rows;

    // The row of `id`; -1 when it has none.
    int RowOf(std::int32_t id) const;
    // The note to show when the search is run: the first row; nullopt when nothing matched.
    std::optional<std::int32_t> FirstRow() const;
};

// Runs `query` (not empty) over the notes of `list`, in the list's order.
Search RunSearch(SearchQuery query, const NoteList& list, const PreparedOf& prepared);

// The note that `move` shows during a search: the first or the last row, or the row after or
// before the one of `current`, wrapping around at both ends. From a note that has no row, next
// and previous go to the first row after, or the last row before, its slot in `list` (wrapping
// too). nullopt when there is no row.
std::optional<std::int32_t> FoundNoteAfterMove(const Search& search, const NoteList& list,
                                               std::int32_t current, Move move);

// Takes the row of the note `removed` out and gives the note to show next: the one of the row
// that followed it, or for the last row the one before; nullopt when no row is left. A note that
// had no row changes no row, and the first row is shown.
std::optional<std::int32_t> RemoveRow(Search& search, std::int32_t removed);

// Whether the search goes on once `added` has joined the end of `list`: only when the note
// matches the query, and it then gets the last row. Otherwise the search ends, so that the new
// note can be seen; a note the user adds is empty and matches no query, so adding always ends
// the search.
bool SearchGoesOnAfterAddition(Search& search, std::int32_t added, const PreparedNote& note);

// After the list changed from outside (the notes file read again): the rows of the notes still
// listed, in the list's order now. A note new to the list gets a row once the query changes.
void KeepListedRows(Search& search, const NoteList& list);

// Where F3 or Shift+F3 starts: the note shown, and in one of its fields the caret (begin ==
// end) or the selection, in editor positions.
struct MatchPlace {
    std::int32_t id;
    NoteField field;
    std::uint32_t begin;
    std::uint32_t end;
};

struct MatchStep {
    std::int32_t id; // the note to show: `from.id`, or another row's note
    MatchRange range;
    bool wrapped; // the step passed the last row (forward) or the first (backward)
};

// F3 (`forward`): the first match in `from`'s note that begins at or after the place's end
// (the subject's matches before the body's), else the first match of the next row that has one,
// wrapping past the last row to the first and so back to `from`'s note. Shift+F3: the last
// match that begins before the place's begin, else the last of the row before that has one,
// wrapping past the first row to the last. From a note with no row, F3 starts before the first
// row and Shift+F3 after the last. nullopt when no row's note has a match (every one was edited
// so that it no longer matches).
std::optional<MatchStep> StepToMatch(const Search& search, const PreparedOf& prepared,
                                     const MatchPlace& from, bool forward);

} // namespace store
