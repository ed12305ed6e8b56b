// The hive's cost against its size and its depth: one read of the whole hive (a fresh object
// opening a key), one write (a value changed), a key nested deep, and the reads of a start-up on
// one object, through the public Registry API; and the hive's own index of keys against a
// standard map doing the same work. Run with --benchmark_repetitions=5 and compare the medians.

#include "TempDir.h"
#include "store/Hive.h"
#include "store/HiveLayout.h"
#include "store/Registry.h"
#include "store/Utf8.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// A hive in a fresh temporary folder, removed with it.
class HiveFolder {
public:
    store::HiveLocation Where() const {
        return {dir_ / "Quillet" / "registry.reg", dir_ / "autostart" / "Quillet.desktop"};
    }
    // The settings key with one profile, and `extra` keys of another program, one value each.
    void WriteHive(long extra) const {
        std::filesystem::create_directories(dir_ / "Quillet");
        std::ofstream out(Where().hiveFile, std::ios::binary);
        out << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Velmarsh\\Quillet]\n"
               "\"Version\"=hex:00,00,00,00,00,00,f0,3f\n\"LoadAtStartup\"=dword:00000000\n"
               "\"SingleUser\"=\"Anne\"\n\"Users\"=\"Anne;\"\n\n"
               "[HKEY_CURRENT_USER\\Software\\Velmarsh\\Quillet\\Anne]\n"
               "\"Path2Ini\"=\"/home/anne/notes.ini\"\n\"Top\"=dword:00000064\n\n";
        for (long i = 0; i < extra; ++i) {
            out << "[HKEY_CURRENT_USER\\Software\\Other\\Key" << i << "]\n\"Value\"=\"" << i
                << "\"\n\n";
        }
    }
    void WriteDeepHive(long depth) const {
        std::filesystem::create_directories(dir_ / "Quillet");
        std::ofstream out(Where().hiveFile, std::ios::binary);
        out << "REGEDIT4\n\n[HKEY_CURRENT_USER";
        for (long i = 0; i < depth; ++i) {
            out << "\\k";
        }
        out << "]\n\"v\"=dword:00000001\n\n";
    }

private:
    TempDir dir_;
};

void HiveRead(benchmark::State& state) {
    const HiveFolder folder;
    folder.WriteHive(state.range(0));
    for (auto _ : state) {
        store::Registry reg(folder.Where());
        reg.OpenKey(store::hivelayout::kSettingsKey, false);
        benchmark::DoNotOptimize(reg.ReadString(store::hivelayout::kUsers));
    }
}
BENCHMARK(HiveRead)->Arg(0)->Arg(1000)->Arg(5000)->Arg(20000)->Arg(100000);

void HiveWrite(benchmark::State& state) {
    const HiveFolder folder;
    folder.WriteHive(state.range(0));
    int round = 0;
    for (auto _ : state) {
        store::Registry reg(folder.Where());
        reg.OpenKey(store::hivelayout::kSettingsKey, false);
        reg.WriteString(store::hivelayout::kLastUser, (++round % 2) != 0 ? "Anne" : "Bob");
    }
}
BENCHMARK(HiveWrite)->Arg(0)->Arg(1000)->Arg(5000)->Arg(20000)->Arg(100000);

// A key nested `depth` levels deep, in a file of about 2 bytes a level: opened and written.
void HiveDeepKey(benchmark::State& state) {
    const HiveFolder folder;
    for (auto _ : state) {
        folder.WriteDeepHive(state.range(0));
        store::Registry reg(folder.Where());
        reg.OpenKey(store::hivelayout::kSettingsKey, true);
        reg.WriteInteger("Written", 1);
    }
}
BENCHMARK(HiveDeepKey)->Arg(64)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

// The 29 reads of a start-up, on one object: the hive is read once when the object keeps it.
void StartUpReads(benchmark::State& state) {
    const HiveFolder folder;
    folder.WriteHive(state.range(0));
    for (auto _ : state) {
        store::Registry reg(folder.Where());
        for (int read = 0; read < 29; ++read) {
            reg.OpenKey(read % 2 == 0 ? store::hivelayout::kSettingsKey
                                      : store::hivelayout::ProfileKey("Anne"),
                        false);
            benchmark::DoNotOptimize(reg.ValueExists(store::hivelayout::kUsers));
        }
    }
}
BENCHMARK(StartUpReads)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond);

// The hive's own index of keys (an open-addressed table over numbered entries) against the same
// index kept in a standard unordered_map, on the work a hive read does: every key made once
// under its parent, then found again by its path. Both fold the names as the hive does.
class StandardKeyIndex {
public:
    std::size_t EnsureChild(std::size_t parent, std::string_view name) {
        std::string folded = store::FoldName(name);
        const auto found = index_.find(Name{parent, folded});
        if (found != index_.end()) {
            return found->second;
        }
        keys_.push_back(Key{parent, std::string(name), folded});
        index_.emplace(Name{parent, std::move(folded)}, keys_.size() - 1);
        return keys_.size() - 1;
    }
    std::size_t Find(const std::vector<std::string_view>& parts) const {
        std::size_t key = store::Hive::kNone;
        for (const std::string_view part : parts) {
            const auto found = index_.find(Name{key, store::FoldName(part)});
            if (found == index_.end()) {
                return store::Hive::kNone;
            }
            key = found->second;
        }
        return key;
    }

private:
    struct Key {
        std::size_t parent;
        std::string name, folded;
    };
    struct Name {
        std::size_t parent;
        std::string folded;
        bool operator==(const Name&) const = default;
    };
    struct NameHash {
        std::size_t operator()(const Name& n) const {
            return std::hash<std::string_view>{}(n.folded) ^
                   ((n.parent + 1) * 0x9E3779B97F4A7C15ULL);
        }
    };
    std::vector<Key> keys_;
    std::unordered_map<Name, std::size_t, NameHash> index_;
};

template <typename Index> void KeyIndex(benchmark::State& state) {
    const long count = state.range(0);
    std::vector<std::string> names;
    for (long i = 0; i < count; ++i) {
        names.push_back("Key" + std::to_string(i));
    }
    for (auto _ : state) {
        Index index;
        const std::size_t software = index.EnsureChild(store::Hive::kNone, "Software");
        const std::size_t other = index.EnsureChild(software, "Other");
        for (const std::string& name : names) {
            index.EnsureChild(other, name);
        }
        std::size_t found = 0;
        for (const std::string& name : names) {
            found += index.Find({"SOFTWARE", "other", name}) != store::Hive::kNone ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK_TEMPLATE(KeyIndex, store::Hive)->Arg(1000)->Arg(5000)->Arg(20000)->Arg(100000);
BENCHMARK_TEMPLATE(KeyIndex, StandardKeyIndex)->Arg(1000)->Arg(5000)->Arg(20000)->Arg(100000);

} // namespace

BENCHMARK_MAIN();
