#pragma once
// The hive held in memory: its keys in file order, each with its values in file order. A key is
// found from its path, and a value from its name, through hash tables on the folded names, so
// that reading or building a hive costs time in proportion to its size whatever its shape.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace store {

enum class ValueKind { String, Dword, Binary, Other };

struct HiveValue {
    std::string name;                   // as created
    ValueKind kind = ValueKind::String; //
    unsigned otherType = 0;             // the registry type number of a hex(N) value
    std::string data;                   // text of a string, bytes of a binary or other value
    std::uint32_t dword = 0;
};

class Hive {
public:
    // No key; also the parent of the keys right under HKEY_CURRENT_USER.
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // Deeper keys, and longer key names, are refused, as the Windows registry refuses them: a
    // key brings its missing parents with it, each written with its whole path, so without
    // these bounds a small file could be written back many times its size.
    static constexpr std::size_t kMaxDepth = 512;
    static constexpr std::size_t kMaxNameLength = 255; // characters

    // Why a key path of `parts` cannot be held; empty when it can.
    static std::string_view PathProblem(const std::vector<std::string_view>& parts);

    // The key at `parts` (names below HKEY_CURRENT_USER; none for the root itself, which the
    // hive holds only when it was named), or kNone.
    std::size_t Find(const std::vector<std::string_view>& parts) const;
    // The key at `parts`, created when missing, its missing parents first, at the end of the
    // order. The caller keeps `parts` within the bounds (PathProblem).
    std::size_t Ensure(const std::vector<std::string_view>& parts);
    // The child `name` of `parent` (kNone: right under HKEY_CURRENT_USER), created when missing.
    std::size_t EnsureChild(std::size_t parent, std::string_view name);
    // Deletes `key` with all its sub-keys.
    void DeleteKey(std::size_t key);

    std::size_t KeyCount() const { return keys_.size(); }
    // Keys come after their parents in the order; the root and the keys right under it have
    // kNone.
    std::size_t ParentOf(std::size_t key) const { return keys_[key].parent; }
    const std::string& NameOf(std::size_t key) const { return keys_[key].name; }
    const std::vector<HiveValue>& ValuesOf(std::size_t key) const { return keys_[key].values; }

    // The value `name` of `key`; nullptr when absent.
    const HiveValue* FindValue(std::size_t key, std::string_view name) const;
    // Sets a value of `key`: a value of the same name is replaced in its place, and keeps its
    // own name's case when `keepName`; a new one goes last.
    void SetValue(std::size_t key, HiveValue value, bool keepName);
    // False when there was no such value.
    bool DeleteValue(std::size_t key, std::string_view name);

private:
    struct Key {
        std::size_t parent;
        std::string name;
        std::string folded;
        std::vector<HiveValue> values;
        std::vector<std::string> foldedValues;
    };

    // Open addressing over numbered entries, each kept with its hash so that growing never
    // hashes a name again. The caller tells by `same` which entry a hash stands for.
    class Table {
    public:
        template <typename Same> std::uint64_t Find(std::uint64_t hash, Same same) const {
            if (slots_.empty()) {
                return kEmpty;
            }
            const std::size_t mask = slots_.size() - 1;
            for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
                if (slots_[i].entry == kEmpty) {
                    return kEmpty;
                }
                if (slots_[i].hash == hash && same(slots_[i].entry)) {
                    return slots_[i].entry;
                }
            }
        }
        void Insert(std::uint64_t hash, std::uint64_t entry);
        void Clear() { slots_.clear(), used_ = 0; }
        void Reserve(std::size_t entries);

        static constexpr std::uint64_t kEmpty = static_cast<std::uint64_t>(-1);

    private:
        struct Slot {
            std::uint64_t hash;
            std::uint64_t entry;
        };
        std::vector<Slot> slots_;
        std::size_t used_ = 0;
    };

    std::size_t Child(std::size_t parent, const std::string& folded) const;
    std::size_t AddKey(std::size_t parent, std::string_view name, std::string folded);
    std::size_t ValueIndex(std::size_t key, const std::string& folded) const;
    void IndexValue(std::size_t key, std::size_t value);
    void Reindex();

    std::vector<Key> keys_;
    Table children_; // entry: key number
    Table values_;   // entry: key number << 32 | value number
};

} // namespace store
