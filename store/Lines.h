#pragma once
// The one rule for where a line ends, shared by every reader of the store: at LF, with a CR just
// before it belonging to the line break. A CR that ends the text is taken as a CR LF cut between
// the two, so that it is never read as part of the last value (nor written back as one).

#include <cstddef>
#include <cstring>
#include <string_view>

namespace store {

// One line of a text held whole: its text is [begin, end), its line break [end, next).
struct Line {
    std::size_t begin, end, next;
};

// Where the text of the line that starts at `begin` ends when its break is at `lf` (an LF, or the
// end of the text): before a CR just ahead of it.
inline std::size_t TextEnd(std::string_view text, std::size_t begin, std::size_t lf) {
    return lf > begin && text[lf - 1] == '\r' ? lf - 1 : lf;
}

// Where the line that starts at `begin` of `text` ends. `begin` must be below text.size().
inline Line LineAt(std::string_view text, std::size_t begin) {
    const void* found = std::memchr(text.data() + begin, '\n', text.size() - begin);
    const std::size_t lf =
        found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data())
                         : text.size();
    return Line{begin, TextEnd(text, begin, lf), found != nullptr ? lf + 1 : lf};
}

// Whether the line's break is whole (an LF); false for the last line of a text that ends without
// one, a cut CR LF included.
inline bool EndsWithLf(std::string_view text, const Line& line) {
    return line.next > line.end && text[line.next - 1] == '\n';
}

// The lines of a text one after the other.
class LineSplitter {
public:
    explicit LineSplitter(std::string_view text) : text_(text) {}

    // The next line into `line`; false at the end of the text.
    bool Next(Line& line) {
        if (pos_ >= text_.size()) {
            return false;
        }
        line = LineAt(text_, pos_);
        pos_ = line.next;
        ++number_;
        return true;
    }
    std::string_view TextOf(const Line& line) const {
        return text_.substr(line.begin, line.end - line.begin);
    }
    // The 1-based number of the line last given out.
    std::size_t Number() const { return number_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t number_ = 0;
};

// Calls `visit(line)` for each line of `text` until it returns false.
template <typename Visit> void ForEachLine(std::string_view text, Visit visit) {
    LineSplitter lines(text);
    Line line{};
    while (lines.Next(line)) {
        if (!visit(line)) {
            return;
        }
    }
}

} // namespace store
