// The hive's cost against its size and its depth: one read of the whole hive (a fresh object
// opening a key), one write (a value changed), a key nested deep, and the reads of a start-up on
// one object. Uses the public Registry API only, so that it builds against any version of the
// store. Run with --benchmark_repetitions=5 and compare the medians.

#include "TempDir.h"
#include "store/Layout.h"
#include "store/Registry.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <string>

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
        reg.OpenKey(layout::kSettingsKey, false);
        benchmark::DoNotOptimize(reg.ReadString(layout::kUsers));
    }
}
BENCHMARK(HiveRead)->Arg(0)->Arg(1000)->Arg(5000)->Arg(20000)->Arg(100000);

void HiveWrite(benchmark::State& state) {
    const HiveFolder folder;
    folder.WriteHive(state.range(0));
    int round = 0;
    for (auto _ : state) {
        store::Registry reg(folder.Where());
        reg.OpenKey(layout::kSettingsKey, false);
        reg.WriteString(layout::kLastUser, (++round % 2) != 0 ? "Anne" : "Bob");
    }
}
BENCHMARK(HiveWrite)->Arg(0)->Arg(1000)->Arg(5000)->Arg(20000)->Arg(100000);

// A key nested `depth` levels deep, in a file of about 2 bytes a level: opened and written.
void HiveDeepKey(benchmark::State& state) {
    const HiveFolder folder;
    for (auto _ : state) {
        folder.WriteDeepHive(state.range(0));
        store::Registry reg(folder.Where());
        reg.OpenKey(layout::kSettingsKey, true);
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
            reg.OpenKey(read % 2 == 0 ? layout::kSettingsKey : layout::ProfileKey("Anne"), false);
            benchmark::DoNotOptimize(reg.ValueExists(layout::kUsers));
        }
    }
}
BENCHMARK(StartUpReads)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
