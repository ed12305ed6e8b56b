#include "store/IniFile.h"

#include "store/FileIo.h"
#include "store/IniLines.h"
#include "store/IniText.h"
#include "store/Lines.h"

#include <string>
#include <unordered_map>

namespace store {

using namespace ini;

namespace {

std::string FoldedName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        c = Lower(c);
    }
    return folded;
}

// The wanted section names: the first index of each name, and later indices that repeat it
// chained from it. At most a full note list is wanted, for which a standard map is quick enough.
class WantedSections {
public:
    explicit WantedSections(const std::vector<std::string>& sections)
        : sameAs_(sections.size(), kNone) {
        first_.reserve(sections.size());
        std::vector<std::size_t> last(sections.size(), kNone);
        for (std::size_t i = 0; i < sections.size(); ++i) {
            const auto [at, added] = first_.try_emplace(FoldedName(Trim(sections[i])), i);
            if (added) {
                last[i] = i;
            } else {
                sameAs_[last[at->second]] = i;
                last[at->second] = i;
            }
        }
    }

    // The first wanted index of `name`, or kNone.
    std::size_t Lookup(std::string_view name) const {
        const auto found = first_.find(FoldedName(name));
        return found == first_.end() ? kNone : found->second;
    }
    std::size_t Next(std::size_t index) const { return sameAs_[index]; }
    // How many different names are wanted.
    std::size_t Distinct() const { return first_.size(); }

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

private:
    std::unordered_map<std::string, std::size_t> first_;
    std::vector<std::size_t> sameAs_;
};

// The scan shared by the file and the text: `forEachLine(visit)` hands out the lines.
template <typename ForEachLine>
void ScanKeysOfSections(ForEachLine forEachLine, const std::vector<std::string>& sections,
                        const std::vector<std::string_view>& keys,
                        const IniFile::FoundValue& found) {
    const WantedSections wanted(sections);
    std::vector<std::string_view> wantedKeys;
    wantedKeys.reserve(keys.size());
    for (const std::string_view key : keys) {
        wantedKeys.push_back(Trim(key));
    }
    std::vector<char> sectionSeen(sections.size(), 0);
    std::vector<char> valueSeen(sections.size() * keys.size(), 0);
    std::size_t sectionsSeen = 0;
    std::size_t current = WantedSections::kNone;
    forEachLine([&](std::string_view line) {
        const Classified c = Classify(line);
        if (c.kind == LineKind::Section) {
            // Past the last wanted section nothing more can be read: later sections of a name
            // are never read.
            if (sectionsSeen == wanted.Distinct()) {
                return false;
            }
            current = wanted.Lookup(c.name);
            if (current != WantedSections::kNone) {
                if (sectionSeen[current] != 0) {
                    current = WantedSections::kNone;
                } else {
                    sectionSeen[current] = 1;
                    ++sectionsSeen;
                }
            }
        } else if (c.kind == LineKind::Key && current != WantedSections::kNone) {
            for (std::size_t k = 0; k < wantedKeys.size(); ++k) {
                if (valueSeen[current * keys.size() + k] == 0 && SameName(c.name, wantedKeys[k])) {
                    for (std::size_t s = current; s != WantedSections::kNone; s = wanted.Next(s)) {
                        valueSeen[s * keys.size() + k] = 1;
                        found(s, k, c.value);
                    }
                }
            }
        }
        return true;
    });
}

} // namespace

void IniFile::ReadKeysOfSections(const std::vector<std::string>& sections,
                                 const std::vector<std::string_view>& keys,
                                 const FoundValue& found) const {
    if (sections.empty() || keys.empty()) {
        // Still reports a file that cannot be read.
        ForEachIniLine(path_, [](std::string_view) { return false; });
        return;
    }
    ScanKeysOfSections([this](auto visit) { ForEachIniLine(path_, visit); }, sections, keys, found);
}

void ReadKeysOfSectionsInText(std::string_view text, const std::vector<std::string>& sections,
                              const std::vector<std::string_view>& keys,
                              const IniFile::FoundValue& found) {
    if (sections.empty() || keys.empty()) {
        return;
    }
    // The byte-order mark is not part of the first line, as for a file.
    text.remove_prefix(ByteOrderMarkLength(text));
    ScanKeysOfSections(
        [text](auto visit) {
            ForEachLine(text, [&](const Line& line) {
                return visit(text.substr(line.begin, line.end - line.begin));
            });
        },
        sections, keys, found);
}

std::vector<std::string> SectionNamesInText(std::string_view text) {
    text.remove_prefix(ByteOrderMarkLength(text));
    std::vector<std::string> names;
    std::unordered_map<std::string, char> seen;
    ForEachLine(text, [&](const Line& line) {
        const Classified c = Classify(text.substr(line.begin, line.end - line.begin));
        if (c.kind == LineKind::Section && seen.try_emplace(FoldedName(c.name), 0).second) {
            names.emplace_back(c.name);
        }
        return true;
    });
    return names;
}

} // namespace store
