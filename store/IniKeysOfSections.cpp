#include "store/IniFile.h"

#include "store/FileIo.h"
#include "store/IniLines.h"

#include <cstdint>

namespace store {

using namespace ini;

namespace {

// FNV-1a over the folded name, so that names differing in case meet in one slot.
std::size_t HashName(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(Lower(c))) * 1099511628211ULL;
    }
    // FNV's low bits mix poorly for names that differ in one digit; the table uses low bits.
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 33;
    return static_cast<std::size_t>(hash);
}

// The wanted section names, found by hash: each slot holds 1 + the index of the first wanted
// section of its name, 0 when free; `sameAs` chains later indices that repeat a name.
class WantedSections {
public:
    explicit WantedSections(const std::vector<std::string>& sections)
        : names_(sections.size()), hashes_(sections.size()), sameAs_(sections.size(), kNone) {
        std::size_t slots = 16;
        while (slots < sections.size() * 2) {
            slots *= 2;
        }
        table_.assign(slots, 0);
        for (std::size_t i = 0; i < sections.size(); ++i) {
            names_[i] = Trim(sections[i]);
            hashes_[i] = HashName(names_[i]);
            const std::size_t first = Find(names_[i], hashes_[i], true, i);
            if (first == i) {
                ++distinct_;
            } else {
                std::size_t last = first;
                while (sameAs_[last] != kNone) {
                    last = sameAs_[last];
                }
                sameAs_[last] = i;
            }
        }
    }

    // The first wanted index of `name`, or kNone.
    std::size_t Lookup(std::string_view name) const {
        return Find(name, HashName(name), false, kNone);
    }
    std::size_t Next(std::size_t index) const { return sameAs_[index]; }
    // How many different names are wanted.
    std::size_t Distinct() const { return distinct_; }

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

private:
    std::size_t Find(std::string_view name, std::size_t hash, bool insert,
                     std::size_t index) const {
        const std::size_t mask = table_.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t held = table_[slot];
            if (held == 0) {
                if (insert) {
                    table_[slot] = static_cast<std::uint32_t>(index + 1);
                    return index;
                }
                return kNone;
            }
            if (hashes_[held - 1] == hash && SameName(names_[held - 1], name)) {
                return held - 1;
            }
        }
    }

    std::vector<std::string_view> names_;
    std::vector<std::size_t> hashes_;
    std::vector<std::size_t> sameAs_;
    std::size_t distinct_ = 0;
    mutable std::vector<std::uint32_t> table_;
};

} // namespace

void IniFile::ReadKeysOfSections(const std::vector<std::string>& sections,
                                 const std::vector<std::string_view>& keys,
                                 const FoundValue& found) const {
    if (sections.empty() || keys.empty()) {
        // Still reports a file that cannot be read.
        ForEachIniLine(path_, [](std::string_view) { return false; });
        return;
    }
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
    ForEachIniLine(path_, [&](std::string_view line) {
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

} // namespace store
