#pragma once
// The Windows profile functions' reading of one line, shared by the INI layer's reads and
// writes; not for use outside it.

#include <cstddef>
#include <string_view>

namespace store::ini {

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
