#include "store/Hive.h"

#include "store/Utf8.h"

namespace store {
namespace {

// The look-up name of a child: its parent's number, then its folded name.
std::string ChildSlot(std::size_t parent, std::string_view foldedName) {
    std::string slot(sizeof parent, '\0');
    for (std::size_t i = 0; i < sizeof parent; ++i) {
        slot[i] = static_cast<char>((parent >> (8 * i)) & 0xFF);
    }
    slot += foldedName;
    return slot;
}

// The root key, when a file names it, is the child of no key with the empty name: no other key
// has an empty name.
constexpr std::string_view kRootName;

} // namespace

std::size_t Hive::Child(std::size_t parent, std::string_view name) const {
    const auto found = children_.find(ChildSlot(parent, FoldName(name)));
    return found == children_.end() ? kNone : found->second;
}

std::size_t Hive::Find(const std::vector<std::string_view>& parts) const {
    if (parts.empty()) {
        return Child(kNone, kRootName);
    }
    std::size_t key = kNone;
    for (const std::string_view part : parts) {
        key = Child(key, part);
        if (key == kNone) {
            return kNone;
        }
    }
    return key;
}

std::size_t Hive::Ensure(const std::vector<std::string_view>& parts) {
    if (parts.empty()) {
        if (const std::size_t root = Child(kNone, kRootName); root != kNone) {
            return root;
        }
        keys_.push_back(Key{kNone, std::string(kRootName), {}, {}});
        children_.emplace(ChildSlot(kNone, kRootName), keys_.size() - 1);
        return keys_.size() - 1;
    }
    std::size_t key = kNone;
    for (const std::string_view part : parts) {
        std::string slot = ChildSlot(key, FoldName(part));
        if (const auto found = children_.find(slot); found != children_.end()) {
            key = found->second;
            continue;
        }
        keys_.push_back(Key{key, std::string(part), {}, {}});
        key = keys_.size() - 1;
        children_.emplace(std::move(slot), key);
    }
    return key;
}

void Hive::DeleteKey(std::size_t key) {
    // Parents come first, so one pass in order finds every sub-key.
    std::vector<char> gone(keys_.size(), 0);
    std::vector<Key> kept;
    std::vector<std::size_t> renumbered(keys_.size(), kNone);
    for (std::size_t k = 0; k < keys_.size(); ++k) {
        const std::size_t parent = keys_[k].parent;
        gone[k] = static_cast<char>(k == key || (parent != kNone && gone[parent] != 0));
        if (gone[k] == 0) {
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
    children_.clear();
    for (std::size_t k = 0; k < keys_.size(); ++k) {
        children_.emplace(ChildSlot(keys_[k].parent, FoldName(keys_[k].name)), k);
    }
}

const HiveValue* Hive::FindValue(std::size_t key, std::string_view name) const {
    const Key& k = keys_[key];
    const auto found = k.valueIndex.find(FoldName(name));
    return found == k.valueIndex.end() ? nullptr : &k.values[found->second];
}

void Hive::SetValue(std::size_t key, HiveValue value, bool keepName) {
    Key& k = keys_[key];
    const auto [slot, added] = k.valueIndex.try_emplace(FoldName(value.name), k.values.size());
    if (added) {
        k.values.push_back(std::move(value));
        return;
    }
    HiveValue& existing = k.values[slot->second];
    if (keepName) {
        value.name = std::move(existing.name);
    }
    existing = std::move(value);
}

bool Hive::DeleteValue(std::size_t key, std::string_view name) {
    Key& k = keys_[key];
    const auto found = k.valueIndex.find(FoldName(name));
    if (found == k.valueIndex.end()) {
        return false;
    }
    k.values.erase(k.values.begin() + static_cast<std::ptrdiff_t>(found->second));
    k.valueIndex.clear();
    for (std::size_t v = 0; v < k.values.size(); ++v) {
        k.valueIndex.emplace(FoldName(k.values[v].name), v);
    }
    return true;
}

} // namespace store
