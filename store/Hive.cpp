/*
 * Holds a tree of keys with named values in one flat vector, where each key stores its parent's
 * index. Two hash tables find entries by owner and folded name: children_ gives a key's index,
 * values_ a key and value index packed together. Additions append and enter the tables at once,
 * while removals shift the indexes and rebuild both tables. A key index held by a caller is
 * therefore no longer reliable after DeleteKey. Parents stand before their children in the vector,
 * and DeleteKey depends on that order.
 */
#include "store/Hive.h"

#include "store/Utf8.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace store {
namespace {

// Mixing in the owner spreads equal names under different owners over the table. Lookups still
// compare owner and name, so a clash of hashes costs time but never gives a wrong match.
std::uint64_t HashOf(std::size_t owner, std::string_view folded) {
    const std::uint64_t h = std::hash<std::string_view>{}(folded);
    return h ^ ((static_cast<std::uint64_t>(owner) + 1) * 0x9E3779B97F4A7C15ULL);
}

// The root key, when a file names it, is the child of no key with the empty name: no other key
// has an empty name.
const std::string kRootName;

} // namespace

// Probes linearly from the hash's slot. The table stays at most half full, so the loop always
// meets an empty slot, and its size is a power of two, as the mask needs. Duplicates are not
// noticed: the caller looks the name up first.
void Hive::Table::Insert(std::uint64_t hash, std::uint64_t entry) {
    if (2 * (used_ + 1) > slots_.size()) {
        // With 8 entries in 16 slots, the ninth asks for room for 18, and Reserve goes to 64
        // slots, the first power of two that is at least 36.
        Reserve(2 * (used_ + 1));
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].entry != kEmpty) {
        i = (i + 1) & mask;
    }
    slots_[i] = Slot{hash, entry};
    ++used_;
}

void Hive::Table::Reserve(std::size_t entries) {
    std::size_t size = 16;
    while (size < 2 * entries) {
        size *= 2;
    }
    if (size > slots_.size()) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(size, Slot{0, kEmpty});
        // Insert counts each entry again. It cannot call back into a second growth here, since the
        // new table is at least twice the old one, which was at most half full.
        used_ = 0;
        for (const Slot& slot : old) {
            if (slot.entry != kEmpty) {
                Insert(slot.hash, slot.entry);
            }
        }
    }
}

std::size_t Hive::Child(std::size_t parent, const std::string& folded) const {
    const std::uint64_t found = children_.Find(HashOf(parent, folded), [&](std::uint64_t key) {
        return keys_[key].parent == parent && keys_[key].folded == folded;
    });
    return found == Table::kEmpty ? kNone : static_cast<std::size_t>(found);
}

std::size_t Hive::AddKey(std::size_t parent, std::string_view name, std::string folded) {
    // The hash is taken before `folded` is moved into the key.
    const std::uint64_t hash = HashOf(parent, folded);
    keys_.push_back(Key{parent, std::string(name), std::move(folded), {}, {}});
    children_.Insert(hash, keys_.size() - 1);
    return keys_.size() - 1;
}

// Returns the reason a path is refused, or an empty view when it is within the limits.
std::string_view Hive::PathProblem(const std::vector<std::string_view>& parts) {
    if (parts.size() > kMaxDepth) {
        return "the key is nested deeper than 512 levels";
    }
    for (const std::string_view part : parts) {
        if (part.size() <= kMaxNameLength) {
            continue; // no more characters than bytes
        }
        // Characters, not bytes: UTF-8 continuation bytes do not count.
        const auto characters = std::count_if(part.begin(), part.end(), [](char c) {
            // In "é" (C3 A9) only C3 counts, since A9 & C0 is 80; 200 such letters are 400 bytes
            // but 200 characters.
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        });
        if (static_cast<std::size_t>(characters) > kMaxNameLength) {
            return "a key's name is longer than 255 characters";
        }
    }
    return {};
}

std::size_t Hive::Find(const std::vector<std::string_view>& parts) const {
    if (parts.empty()) {
        return Child(kNone, kRootName);
    }
    std::size_t key = kNone;
    for (const std::string_view part : parts) {
        key = Child(key, FoldName(part));
        // Stopping here matters: kNone as a parent means the top level, so going on after a
        // missing "a" would find a top-level "b" for the path a, b.
        if (key == kNone) {
            return kNone;
        }
    }
    return key;
}

std::size_t Hive::Ensure(const std::vector<std::string_view>& parts) {
    if (parts.empty()) {
        const std::size_t root = Child(kNone, kRootName);
        return root != kNone ? root : AddKey(kNone, kRootName, kRootName);
    }
    std::size_t key = kNone;
    for (const std::string_view part : parts) {
        key = EnsureChild(key, part);
    }
    return key;
}

// An existing key keeps the spelling it was made with; `name` is stored only for a new one.
std::size_t Hive::EnsureChild(std::size_t parent, std::string_view name) {
    std::string folded = FoldName(name);
    const std::size_t child = Child(parent, folded);
    return child != kNone ? child : AddKey(parent, name, std::move(folded));
}

// Drops the key and everything below it, and closes the gaps. With A, B, a child of A and a child
// of B at 0 to 3, deleting 0 moves B to 0, drops 2 because its parent has no new number, and moves
// 3 to 1 with parent 0.
void Hive::DeleteKey(std::size_t key) {
    // Parents come first, so one pass in order finds every sub-key.
    std::vector<std::size_t> renumbered(keys_.size(), kNone);
    std::vector<Key> kept;
    for (std::size_t k = 0; k < keys_.size(); ++k) {
        const std::size_t parent = keys_[k].parent;
        const bool gone = k == key || (parent != kNone && renumbered[parent] == kNone);
        if (!gone) {
            renumbered[k] = kept.size();
            kept.push_back(std::move(keys_[k]));
            if (parent != kNone) {
                kept.back().parent = renumbered[parent];
            }
        }
    }
    keys_ = std::move(kept);
    Reindex();
}

void Hive::Reindex() {
    children_.Clear();
    values_.Clear();
    for (std::size_t k = 0; k < keys_.size(); ++k) {
        children_.Insert(HashOf(keys_[k].parent, keys_[k].folded), k);
        for (std::size_t v = 0; v < keys_[k].values.size(); ++v) {
            IndexValue(k, v);
        }
    }
}

// An entry holds the key in its upper 32 bits and the value's position in the lower 32: key 3,
// value 2 is 0x0000000300000002. The key is compared first, because the position is only
// meaningful within that key's own list.
std::size_t Hive::ValueIndex(std::size_t key, const std::string& folded) const {
    const std::uint64_t found = values_.Find(HashOf(key, folded), [&](std::uint64_t entry) {
        return (entry >> 32) == key && keys_[key].foldedValues[entry & 0xFFFFFFFF] == folded;
    });
    return found == Table::kEmpty ? kNone : static_cast<std::size_t>(found & 0xFFFFFFFF);
}

// The folded name must already be in foldedValues, as the hash is computed from it.
void Hive::IndexValue(std::size_t key, std::size_t value) {
    values_.Insert(HashOf(key, keys_[key].foldedValues[value]),
                   (static_cast<std::uint64_t>(key) << 32) | value);
}

// The pointer leads into the key's value list, so it must not be kept across a call that adds or
// removes values.
const HiveValue* Hive::FindValue(std::size_t key, std::string_view name) const {
    const std::size_t value = ValueIndex(key, FoldName(name));
    return value == kNone ? nullptr : &keys_[key].values[value];
}

void Hive::SetValue(std::size_t key, HiveValue value, bool keepName) {
    Key& k = keys_[key];
    std::string folded = FoldName(value.name);
    const std::size_t existing = ValueIndex(key, folded);
    if (existing == kNone) {
        // `values` and `foldedValues` run in parallel: the same position in both belongs to one
        // value.
        k.values.push_back(std::move(value));
        k.foldedValues.push_back(std::move(folded));
        IndexValue(key, k.values.size() - 1);
        return;
    }
    if (keepName) {
        value.name = std::move(k.values[existing].name);
    }
    // Replaced at its old position under the same folded name, so its table entry stays right and
    // needs no update.
    k.values[existing] = std::move(value);
}

bool Hive::DeleteValue(std::size_t key, std::string_view name) {
    Key& k = keys_[key];
    const std::size_t value = ValueIndex(key, FoldName(name));
    if (value == kNone) {
        return false;
    }
    k.values.erase(k.values.begin() + static_cast<std::ptrdiff_t>(value));
    k.foldedValues.erase(k.foldedValues.begin() + static_cast<std::ptrdiff_t>(value));
    // Values after the erased one moved down by one, so their packed positions in the table are
    // out of date.
    Reindex();
    return true;
}

} // namespace store
