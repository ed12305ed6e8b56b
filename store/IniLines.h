#pragma once
// The Windows profile functions' reading of one line, shared by the INI layer's reads and
// writes; not for use outside it.

#include "store/FileIo.h"

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace store::ini {

// The UTF-8 byte-order mark that editors (Windows Notepad among them) put before the first line
// of a file saved as UTF-8. It is not part of that line, and every write keeps it as it is.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

inline std::size_t ByteOrderMarkLength(std::string_view text) {
    return text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

// Calls `visit(line)` for each line of the INI file `path` until it returns false; the first
// line comes without its byte-order mark. A missing file has none.
template <typename Visit> void ForEachIniLine(const std::filesystem::path& path, Visit visit) {
    bool first = true;
    ForEachLineOfFile(path, [&](std::string_view line) {
        if (first) {
            first = false;
            line.remove_prefix(ByteOrderMarkLength(line));
        }
        return visit(line);
    });
}

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

inline std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

inline char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

enum class LineKind { Section, Key, Other };

struct Classified {
    LineKind kind = LineKind::Other;
    std::string_view name;  // trimmed
    std::string_view value; // of a key line: to the end of the line
};

// What a line is, by the rules of the Windows profile functions. Inline: it runs once a line.
inline Classified Classify(std::string_view content) {
    std::size_t first = 0;
    while (first < content.size() && IsBlank(content[first])) {
        ++first;
    }
    if (first == content.size() || content[first] == ';') {
        return {};
    }
    if (content[first] == '[') {
        const std::size_t close = content.find(']', first + 1);
        if (close == std::string_view::npos) {
            return {};
        }
        return {LineKind::Section, Trim(content.substr(first + 1, close - first - 1)), {}};
    }
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) {
        return {};
    }
    return {LineKind::Key, Trim(content.substr(0, equals)), content.substr(equals + 1)};
}

} // namespace store::ini
