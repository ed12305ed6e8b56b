#include "store/NoteSearch.h"

#include "store/SearchFold.h"
#include "store/Utf8.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <tuple>

namespace store {

namespace {

// The own form of the second unit of a letter spelled with two: no letter has it, so a word can
// only match it with the first half of the same letter before it.
constexpr char16_t kSecondHalf = 0xFFFF;

fold::Entry Lookup(char32_t cp) {
    if (cp < 0x80) {
        return fold::kBlock0000[cp];
    }
    for (const fold::Block& block : fold::kBlocks) {
        if (cp < block.first) {
            break;
        }
        if (cp < block.end) {
            return block.entries[cp - block.first];
        }
    }
    if (cp == 0x1680 || cp == 0x3000) {
        return {u' ', u' ', 0, fold::kBlank};
    }
    if (cp == 0xFEFF) {
        return {0, 0, 0, fold::kIgnorable};
    }
    // Outside the folded scripts a character is its own base form; the caller splits one
    // beyond the BMP into its two units. U+FFFF, which no text means, would read as the second
    // half of a letter.
    const char16_t unit = cp == 0xFFFF ? u'\uFFFD' : static_cast<char16_t>(cp);
    return {unit, unit, 0, fold::kLetter};
}

std::optional<char32_t> Compose(char32_t letter, char32_t mark) {
    if (letter > 0xFFFF || mark > 0xFFFF) {
        return std::nullopt;
    }
    const std::uint32_t pair = (static_cast<std::uint32_t>(letter) << 16) | mark;
    const auto* end = std::end(fold::kCompositions);
    const auto* found =
        std::lower_bound(std::begin(fold::kCompositions), end, pair,
                         [](const fold::Composition& c, std::uint32_t p) { return c.pair < p; });
    if (found == end || found->pair != pair) {
        return std::nullopt;
    }
    return found->composed;
}

// The code points of a UTF-8 text and where each lies in the editor.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // The next code point, and the editor position it begins at; false at the end.
    bool Next(char32_t& cp, std::uint32_t& begin) {
        if (pos_ >= text_.size()) {
            return false;
        }
        cp = Decode(pos_);
        begin = position_;
        // The editor keeps a CR LF as one line break.
        if (!(cp == U'\n' && afterCr_)) {
            position_ += cp > 0xFFFF ? 2 : 1;
        }
        afterCr_ = cp == U'\r';
        return true;
    }
    // The next code point, if it is not ASCII (nor the end): the marks that can follow a letter.
    bool PeekBeyondAscii(char32_t& cp) const {
        if (pos_ >= text_.size() || static_cast<unsigned char>(text_[pos_]) < 0x80) {
            return false;
        }
        std::size_t at = pos_;
        cp = Decode(at);
        return true;
    }
    // The editor position after the code points read so far.
    std::uint32_t Position() const { return position_; }

private:
    char32_t Decode(std::size_t& at) const {
        if (const std::optional<char32_t> cp = DecodeUtf8(text_, at)) {
            return *cp;
        }
        ++at;
        return 0xFFFD;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::uint32_t position_ = 0;
    bool afterCr_ = false;
};

bool IsBlank(char32_t cp) {
    return Lookup(cp).kind == fold::kBlank;
}

template <typename T> std::size_t HeapOf(const std::vector<T>& v) {
    return v.capacity() * sizeof(T);
}

void JoinOverlapping(std::vector<MatchRange>& ranges, std::vector<MatchRange>& out) {
    std::sort(ranges.begin(), ranges.end(), [](const MatchRange& a, const MatchRange& b) {
        return std::tie(a.begin, a.end) < std::tie(b.begin, b.end);
    });
    const std::size_t first = out.size();
    for (const MatchRange& range : ranges) {
        if (out.size() > first && range.begin < out.back().end) {
            out.back().end = std::max(out.back().end, range.end);
        } else {
            out.push_back(range);
        }
    }
}

} // namespace

FoldedText::FoldedText(std::string_view utf8) {
    units_.reserve(utf8.size());
    Reader reader(utf8);
    char32_t cp = 0;
    std::uint32_t begin = 0;
    bool afterBlank = false;
    std::uint32_t lastEnd = 0; // where the source of the last letter ends
    while (reader.Next(cp, begin)) {
        const fold::Entry entry = Lookup(cp);
        if (entry.kind == fold::kBlank) {
            // A run of blanks is one, and none leads.
            if (!afterBlank && !units_.empty()) {
                Add(u' ', begin);
                afterBlank = true;
            }
            continue;
        }
        // Never seen, or a mark with no letter to join.
        if (entry.kind != fold::kLetter) {
            continue;
        }
        afterBlank = false;
        if (cp > 0xFFFF) {
            Add(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)), begin);
            Add(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)), begin + 1);
            lastEnd = reader.Position();
            continue;
        }
        // Marks that follow join the letter, as the letter they compose would stand; one that
        // composes nothing is left out.
        char32_t letter = cp;
        char32_t next = 0;
        std::uint32_t ignored = 0;
        while (reader.PeekBeyondAscii(next) && Lookup(next).kind == fold::kMark) {
            if (const std::optional<char32_t> composed = Compose(letter, next)) {
                letter = *composed;
            }
            reader.Next(next, ignored);
        }
        const fold::Entry folded = letter == cp ? entry : Lookup(letter);
        const auto unit = static_cast<std::uint32_t>(units_.size());
        Add(folded.base, begin);
        if (folded.base != folded.full || folded.base2 != 0) {
            ownForms_.push_back({unit, folded.full});
        }
        if (folded.base2 != 0) {
            Add(folded.base2, reader.Position());
            ownForms_.push_back({unit + 1, kSecondHalf});
        }
        lastEnd = reader.Position();
    }
    if (afterBlank) {
        units_.pop_back();
        while (!shifts_.empty() && shifts_.back().unit >= units_.size()) {
            shifts_.pop_back();
        }
    }
    end_ = lastEnd;
    units_.shrink_to_fit();
    ownForms_.shrink_to_fit();
    shifts_.shrink_to_fit();
}

void FoldedText::Add(char16_t unit, std::uint32_t position) {
    const auto index = static_cast<std::uint32_t>(units_.size());
    const auto delta = static_cast<std::int32_t>(static_cast<std::int64_t>(position) - index);
    if (delta != (shifts_.empty() ? 0 : shifts_.back().delta)) {
        shifts_.push_back({index, delta});
    }
    units_.push_back(unit);
}

std::uint32_t FoldedText::BeginOf(std::size_t unit) const {
    if (unit >= units_.size()) {
        return end_;
    }
    const auto after =
        std::upper_bound(shifts_.begin(), shifts_.end(), unit,
                         [](std::size_t u, const Shift& shift) { return u < shift.unit; });
    const std::int32_t delta = after == shifts_.begin() ? 0 : std::prev(after)->delta;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(unit) + delta);
}

char16_t FoldedText::FullAt(std::uint32_t unit) const {
    const auto found =
        std::lower_bound(ownForms_.begin(), ownForms_.end(), unit,
                         [](const OwnForm& own, std::uint32_t u) { return own.unit < u; });
    return found != ownForms_.end() && found->unit == unit ? found->full : units_[unit];
}

bool FoldedText::MatchesAt(const FoldedText& word, std::size_t at) const {
    const std::size_t after = at + word.units_.size();
    // Most texts have no letter with a form of its own: the base forms decide alone.
    if (!ownForms_.empty()) {
        if (FullAt(static_cast<std::uint32_t>(at)) == kSecondHalf ||
            (after < units_.size() && FullAt(static_cast<std::uint32_t>(after)) == kSecondHalf)) {
            return false;
        }
    }
    for (const OwnForm& own : word.ownForms_) {
        if (FullAt(static_cast<std::uint32_t>(at + own.unit)) != own.full) {
            return false;
        }
    }
    return true;
}

namespace {

// The first start from `at` to `lastStart` where the text holds `first` and then `second` (or
// just `first`, for a word of one unit); npos when there is none. Eight starts at a time: in
// prose the pair is rare, so most blocks are passed over with a few instructions.
std::size_t NextCandidate(const char16_t* text, std::size_t at, std::size_t lastStart,
                          char16_t first, bool pair, char16_t second) {
    using Lanes = std::uint16_t __attribute__((vector_size(16)));
    constexpr std::size_t kLanes = 8;
    const Lanes firsts = Lanes{} + static_cast<std::uint16_t>(first);
    const Lanes seconds = Lanes{} + static_cast<std::uint16_t>(second);
    // The second unit of the last start in a block is inside the text too.
    for (; at + kLanes <= lastStart + 1; at += kLanes) {
        Lanes here;
        std::memcpy(&here, text + at, sizeof here);
        auto hits = here == firsts;
        if (pair) {
            Lanes next;
            std::memcpy(&next, text + at + 1, sizeof next);
            hits = hits & (next == seconds);
        }
        std::uint64_t halves[2];
        static_assert(sizeof halves == sizeof hits);
        std::memcpy(halves, &hits, sizeof halves);
        if ((halves[0] | halves[1]) != 0) {
            break;
        }
    }
    for (; at <= lastStart; ++at) {
        if (text[at] == first && (!pair || text[at + 1] == second)) {
            return at;
        }
    }
    return std::u16string::npos;
}

} // namespace

template <typename Found> void FoldedText::Scan(const SearchWord& word, Found found) const {
    const std::u16string& w = word.text_.units_;
    const std::size_t size = w.size();
    const std::size_t length = units_.size();
    if (size == 0 || size > length) {
        return;
    }
    const char16_t* text = units_.data();
    const bool pair = size > 1;
    const char16_t second = pair ? w[1] : 0;
    std::size_t at = 0;      // the next letter of the text to read
    std::size_t matched = 0; // how much of the word ends just before `at`
    for (;;) {
        if (matched == 0) {
            // Nothing of the word under way: on to where its first two letters stand.
            at = NextCandidate(text, at, length - size, w[0], pair, second);
            if (at == std::u16string::npos) {
                return;
            }
            matched = pair ? 2 : 1;
            at += matched;
        } else {
            if (at >= length) {
                return;
            }
            const char16_t unit = text[at++];
            while (matched > 0 && unit != w[matched]) {
                matched = word.fallback_[matched - 1];
            }
            if (unit == w[matched]) {
                ++matched;
            }
        }
        if (matched == size) {
            if (MatchesAt(word.text_, at - size)) {
                at = found(at - size);
                if (at == std::u16string::npos) {
                    return;
                }
                matched = 0;
            } else {
                matched = word.fallback_[size - 1];
            }
        }
    }
}

std::vector<MatchRange> FoldedText::Find(const SearchWord& word, NoteField field) const {
    std::vector<MatchRange> found;
    const std::size_t size = word.text_.units_.size();
    Scan(word, [&](std::size_t at) {
        found.push_back({field, BeginOf(at), BeginOf(at + size)});
        return at + size;
    });
    return found;
}

bool FoldedText::Contains(const SearchWord& word) const {
    bool found = false;
    Scan(word, [&](std::size_t) {
        found = true;
        return std::u16string::npos;
    });
    return found;
}

SearchWord::SearchWord(FoldedText text) : text_(std::move(text)) {
    const std::u16string& w = text_.units_;
    fallback_.assign(w.size(), 0);
    std::uint32_t k = 0;
    for (std::size_t i = 1; i < w.size(); ++i) {
        while (k > 0 && w[i] != w[k]) {
            k = fallback_[k - 1];
        }
        if (w[i] == w[k]) {
            ++k;
        }
        fallback_[i] = k;
    }
}

bool SearchWord::operator==(const SearchWord& other) const {
    return text_.units_ == other.text_.units_ && text_.ownForms_ == other.text_.ownForms_;
}

bool SearchWord::operator<(const SearchWord& other) const {
    const FoldedText& a = text_;
    const FoldedText& b = other.text_;
    if (a.units_.size() != b.units_.size()) {
        return a.units_.size() > b.units_.size();
    }
    if (a.units_ != b.units_) {
        return a.units_ < b.units_;
    }
    return std::lexicographical_compare(a.ownForms_.begin(), a.ownForms_.end(), b.ownForms_.begin(),
                                        b.ownForms_.end(), [](const auto& x, const auto& y) {
                                            return std::tie(x.unit, x.full) <
                                                   std::tie(y.unit, y.full);
                                        });
}

std::size_t FoldedText::HeapBytes() const {
    // A short text lives inside the string itself, as an empty string's capacity shows.
    static const std::size_t inPlace = std::u16string().capacity();
    const std::size_t units =
        units_.capacity() > inPlace ? (units_.capacity() + 1) * sizeof(char16_t) : 0;
    return units + HeapOf(ownForms_) + HeapOf(shifts_);
}

PreparedNote::PreparedNote(std::string_view subject, std::string_view bodyCrLf)
    : subject_(subject), body_(bodyCrLf) {}

std::size_t PreparedNote::Bytes() const {
    return sizeof(*this) + subject_.HeapBytes() + body_.HeapBytes();
}

SearchQuery::SearchQuery(std::string_view typed) {
    std::string word;
    const auto endWord = [&] {
        if (!word.empty()) {
            FoldedText folded(word);
            if (!folded.Empty()) {
                words_.emplace_back(std::move(folded));
            }
            word.clear();
        }
    };
    bool quoted = false;
    for (std::size_t pos = 0; pos < typed.size();) {
        const std::size_t from = pos;
        const std::optional<char32_t> cp = DecodeUtf8(typed, pos);
        if (!cp) {
            ++pos; // kept, and read as one character by the folding
        }
        if (cp == U'"') {
            endWord();
            quoted = !quoted;
            continue;
        }
        if (cp && !quoted && IsBlank(*cp)) {
            endWord();
            continue;
        }
        word.append(typed.substr(from, pos - from));
    }
    endWord();

    // One order for the same words, so that equal queries compare equal; the longest first,
    // since the longest word is the likeliest to turn a note down.
    std::sort(words_.begin(), words_.end());
    words_.erase(std::unique(words_.begin(), words_.end()), words_.end());
}

bool SearchQuery::operator==(const SearchQuery& other) const {
    return words_ == other.words_;
}

bool Matches(const SearchQuery& query, const PreparedNote& note) {
    return std::all_of(query.words_.begin(), query.words_.end(), [&](const SearchWord& word) {
        return note.Subject().Contains(word) || note.Body().Contains(word);
    });
}

std::vector<MatchRange> MatchRanges(const SearchQuery& query, const PreparedNote& note) {
    std::vector<MatchRange> ranges;
    for (const NoteField field : {NoteField::Subject, NoteField::Body}) {
        const FoldedText& text = field == NoteField::Subject ? note.Subject() : note.Body();
        std::vector<MatchRange> ofField;
        for (const SearchWord& word : query.words_) {
            const std::vector<MatchRange> found = text.Find(word, field);
            ofField.insert(ofField.end(), found.begin(), found.end());
        }
        JoinOverlapping(ofField, ranges);
    }
    return ranges;
}

int Search::RowOf(std::int32_t id) const {
    const auto found = std::find(rows.begin(), rows.end(), id);
    return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
}

std::optional<std::int32_t> Search::FirstRow() const {
    if (rows.empty()) {
        return std::nullopt;
    }
    return rows.front();
}

Search RunSearch(SearchQuery query, const NoteList& list, const PreparedOf& prepared) {
    Search search{std::move(query), {}};
    for (int slot = 0; slot <= list.FLastIndex; ++slot) {
        const std::int32_t id = list.FNoteIds[static_cast<std::size_t>(slot)];
        const PreparedNote* note = prepared(id);
        if (note != nullptr && Matches(search.query, *note)) {
            search.rows.push_back(id);
        }
    }
    return search;
}

std::optional<std::int32_t> FoundNoteAfterMove(const Search& search, const NoteList& list,
                                               std::int32_t current, Move move) {
    const std::vector<std::int32_t>& rows = search.rows;
    if (rows.empty()) {
        return std::nullopt;
    }
    const int count = static_cast<int>(rows.size());
    switch (move) {
    case Move::First:
        return rows.front();
    case Move::Last:
        return rows.back();
    case Move::Next:
    case Move::Previous:
        break;
    }
    const bool next = move == Move::Next;
    if (const int row = search.RowOf(current); row >= 0) {
        return rows[static_cast<std::size_t>((row + (next ? 1 : count - 1)) % count)];
    }
    const int slot = list.SlotOf(current);
    if (slot < 0) {
        return std::nullopt;
    }
    if (next) {
        for (const std::int32_t id : rows) {
            if (list.SlotOf(id) > slot) {
                return id;
            }
        }
        return rows.front();
    }
    for (auto id = rows.rbegin(); id != rows.rend(); ++id) {
        if (list.SlotOf(*id) < slot) {
            return *id;
        }
    }
    return rows.back();
}

std::optional<std::int32_t> RemoveRow(Search& search, std::int32_t removed) {
    const int row = search.RowOf(removed);
    if (row < 0) {
        return search.FirstRow();
    }
    search.rows.erase(search.rows.begin() + row);
    if (search.rows.empty()) {
        return std::nullopt;
    }
    return search.rows[std::min(static_cast<std::size_t>(row), search.rows.size() - 1)];
}

bool SearchGoesOnAfterAddition(Search& search, std::int32_t added, const PreparedNote& note) {
    if (search.query.IsEmpty() || !Matches(search.query, note)) {
        return false;
    }
    if (search.RowOf(added) < 0) {
        search.rows.push_back(added);
    }
    return true;
}

void KeepListedRows(Search& search, const NoteList& list) {
    std::vector<std::int32_t> kept;
    for (int slot = 0; slot <= list.FLastIndex; ++slot) {
        const std::int32_t id = list.FNoteIds[static_cast<std::size_t>(slot)];
        if (search.RowOf(id) >= 0) {
            kept.push_back(id);
        }
    }
    search.rows = std::move(kept);
}

std::optional<MatchStep> StepToMatch(const Search& search, const PreparedOf& prepared,
                                     const MatchPlace& from, bool forward) {
    const int count = static_cast<int>(search.rows.size());
    if (count == 0) {
        return std::nullopt;
    }
    const auto rangesOf = [&](std::int32_t id) {
        const PreparedNote* note = prepared(id);
        return note != nullptr ? MatchRanges(search.query, *note) : std::vector<MatchRange>{};
    };

    const int row = search.RowOf(from.id);
    if (row >= 0) {
        const std::vector<MatchRange> ranges = rangesOf(from.id);
        if (forward) {
            for (const MatchRange& range : ranges) {
                if (range.field > from.field ||
                    (range.field == from.field && range.begin >= from.end)) {
                    return MatchStep{from.id, range, false};
                }
            }
        } else {
            for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
                if (range->field < from.field ||
                    (range->field == from.field && range->begin < from.begin)) {
                    return MatchStep{from.id, *range, false};
                }
            }
        }
    }
    // The other rows, then back to the note of `from`: its matches on the other side of the
    // place come last, after the wrap.
    const int start = row >= 0 ? row : (forward ? -1 : count);
    for (int step = 1; step <= count; ++step) {
        const int unwrapped = forward ? start + step : start - step;
        const bool wrapped = unwrapped >= count || unwrapped < 0;
        const int at = (unwrapped % count + count) % count;
        const std::int32_t id = search.rows[static_cast<std::size_t>(at)];
        const std::vector<MatchRange> ranges = rangesOf(id);
        if (!ranges.empty()) {
            return MatchStep{id, forward ? ranges.front() : ranges.back(), wrapped};
        }
    }
    return std::nullopt;
}

} // namespace store
