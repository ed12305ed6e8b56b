// The INI layer against a model of its own reading rules, written apart from it: every key reads
// as the model says; a write changes only its own line; what was written reads back.
#include "FuzzSupport.h"
#include "store/IniFile.h"

#include <cstdio>
#include <optional>

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys; // trimmed name, value
};

// Every section and its key lines in order, by the Windows profile rules: lines end at LF, a CR
// before it or at the very end belongs to the break; blanks around names do not count; lines
// before the first section and lines of no form are no keys.
// A UTF-8 byte-order mark before the first line is not part of it.
std::vector<Section> Model(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    std::vector<Section> sections;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::string_view lead = Trim(line);
        if (lead.empty() || lead.front() == ';') {
            continue;
        }
        if (lead.front() == '[') {
            const std::size_t close = lead.find(']');
            if (close != std::string_view::npos) {
                sections.push_back({std::string(Trim(lead.substr(1, close - 1))), {}});
            }
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos && !sections.empty()) {
            sections.back().keys.emplace_back(std::string(Trim(line.substr(0, equals))),
                                              std::string(line.substr(equals + 1)));
        }
    }
    return sections;
}

// What ReadString should give: only the first section of a name is read, and in it the first
// key of a name.
std::optional<std::string> ModelRead(const std::vector<Section>& sections, std::string_view section,
                                     std::string_view key) {
    for (const Section& s : sections) {
        if (Lower(s.name) == Lower(Trim(section))) {
            for (const auto& [name, value] : s.keys) {
                if (Lower(name) == Lower(Trim(key))) {
                    return value;
                }
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool Refused(std::string_view section, std::string_view key, std::string_view value) {
    const auto breaks = [](std::string_view s) {
        return s.find_first_of("\r\n") != std::string_view::npos;
    };
    // A CR inside a value reads back; an LF, or a CR that ends it, would not.
    const bool valueBreaks =
        value.find('\n') != std::string_view::npos || (!value.empty() && value.back() == '\r');
    const std::string_view k = Trim(key);
    return breaks(section) || breaks(key) || valueBreaks ||
           section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos ||
           (!k.empty() && (k.front() == '[' || k.front() == ';'));
}

// Only one line of `before` may differ in `after`: what lies between their common start and
// common end holds no line break of `before`.
bool ChangesOneLine(std::string_view before, std::string_view after) {
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    return before.substr(prefix, before.size() - prefix - suffix).find('\n') ==
           std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto pieces = fuzz::Pieces(data, size, 4);
    const std::string before(pieces[0]);
    const std::string_view section = pieces[1], key = pieces[2], value = pieces[3];
    const std::filesystem::path path = fuzz::Scratch() / "notes.ini";
    fuzz::Put(path, before);
    store::IniFile file(path);

    const std::vector<Section> model = Model(before);
    int checked = 0;
    for (const Section& s : model) {
        fuzz::Check(file.SectionExists(s.name), "a section of the file is not found");
        for (const auto& entry : s.keys) {
            if (++checked > 64) {
                break;
            }
            const auto expected = ModelRead(model, s.name, entry.first);
            fuzz::Check(file.ReadString(s.name, entry.first, "\x01") == expected.value_or("\x01"),
                        "a key reads otherwise than the rules say");
        }
    }

    try {
        file.WriteString(section, key, value);
    } catch (const store::StoreError&) {
        fuzz::Check(Refused(section, key, value), "a valid write was refused");
        fuzz::Check(fuzz::Get(path) == before, "a refused write changed the file");
        return 0;
    }
    fuzz::Check(!Refused(section, key, value), "a write that cannot read back was done");
    const std::string after = fuzz::Get(path);
    fuzz::Check(file.ReadString(section, key, "\x01") == value, "a written value reads otherwise");
    fuzz::Check(ChangesOneLine(before, after), "a write changed more than its own line");
    fuzz::Check(!before.starts_with("\xEF\xBB\xBF") || after.starts_with("\xEF\xBB\xBF"),
                "a write dropped the byte-order mark");
    const std::vector<Section> now = Model(after);
    checked = 0;
    for (const Section& s : model) {
        for (const auto& entry : s.keys) {
            if (++checked > 64) {
                break;
            }
            if (Lower(Trim(s.name)) == Lower(Trim(section)) &&
                Lower(entry.first) == Lower(Trim(key))) {
                continue;
            }
            fuzz::Check(ModelRead(model, s.name, entry.first) ==
                            ModelRead(now, s.name, entry.first),
                        "a write changed another key");
        }
    }
    return 0;
}
