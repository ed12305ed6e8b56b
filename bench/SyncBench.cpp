// The cost of keeping the notes file in step with changes made outside Quillet, on a full file
// (250 notes, 50-character subjects, 1000-character bodies): the look before a save when nothing
// changed (its system calls counted), and a merge of two 250-note files that differ in every
// note and in one, each written with the edit pending here, beside a plain save in the same
// run. Run with --benchmark_repetitions=10 and compare the medians.

#include "store/NoteList.h"
#include "store/NoteSession.h"
#include "store/SysCalls.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

std::string Subject(int n) {
    std::string s = "Subject of note " + std::to_string(n) + " ";
    s.resize(store::kSubjectMaxLength, 's');
    return s;
}

// Ten lines, 1000 characters as the editor counts them; `variant` tells two versions apart.
std::string Body(int n, char variant) {
    std::string body;
    for (int line = 0; line < 10; ++line) {
        std::string text = "Line " + std::to_string(line) + " of note " + std::to_string(n) + " ";
        text.resize(line == 9 ? 100 : 98, variant);
        body += text;
        if (line < 9) {
            body += "\xB6\xB6";
        }
    }
    return body;
}

// Every note in version `variant`, but for those `changed` says to write in `other`.
std::string NotesText(char variant, char other, bool (*changed)(int)) {
    std::string text = "[Notes]\r\nNotes=";
    for (int n = 0; n < store::NOTES_CAPACITY; ++n) {
        text += std::to_string(100 + n * 97) + ";";
    }
    text += "\r\n";
    for (int n = 0; n < store::NOTES_CAPACITY; ++n) {
        text += "[" + std::to_string(100 + n * 97) + "]\r\nSubject=" + Subject(n) +
                "\r\nDate=03/03/2001 14:05:09\r\nNote=" + Body(n, changed(n) ? other : variant) +
                "\r\n";
    }
    return text;
}

class Folder {
public:
    Folder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillet-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path_ = pattern;
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::filesystem::path operator/(const char* name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// As a sync program writes: a file renamed over the notes file.
void RenameOver(const std::filesystem::path& notes, const std::string& bytes) {
    const std::filesystem::path temporary = notes.parent_path() / ".incoming.tmp";
    store::WriteFileAtomically(temporary, bytes, store::WriteOptions{});
    std::filesystem::rename(temporary, notes);
}

int stats = 0;
int opens = 0;

// A plain save: the edit of one note written, the file unchanged outside. Counts the system
// calls of the look before it, and of the whole save.
void BM_PlainSave(benchmark::State& state) {
    const Folder folder;
    const auto notes = folder / "notes.ini";
    store::WriteFileAtomically(notes, NotesText('a', 'a', [](int) { return false; }),
                               store::WriteOptions{});
    store::NoteSession session;
    session.Open(notes, store::NotesEncoding::Windows1252);
    session.Show(100);
    auto now = store::NoteSession::Clock::now();
    long round = 0;
    for (auto _ : state) {
        session.Edit(store::NoteField::Subject, "Saved " + std::to_string(++round));
        session.Save(store::SaveReason::Timer, now);
    }
    store::Sys().stat = [](const char* path, struct stat* st) {
        ++stats;
        return ::stat(path, st);
    };
    store::Sys().open = [](const char* path, int flags, mode_t mode) {
        ++opens;
        return ::open(path, flags, mode);
    };
    stats = opens = 0;
    session.Edit(store::NoteField::Subject, "Counted");
    session.CheckOutside(now, false);
    state.counters["look_stats"] = stats;
    state.counters["look_opens"] = opens;
    stats = opens = 0;
    session.Save(store::SaveReason::Timer, now);
    state.counters["save_stats"] = stats;
    state.counters["save_opens"] = opens;
    store::Sys() = store::PlainSysCalls();
}

// A merge: another machine's file renamed over the notes file while a note is edited here, then
// the look that merges the two and writes the result.
void Merge(benchmark::State& state, bool (*changed)(int), bool backUp = false) {
    const Folder folder;
    const auto notes = folder / "notes.ini";
    const std::string versions[2] = {NotesText('a', 'b', changed), NotesText('b', 'a', changed)};
    store::WriteFileAtomically(notes, NotesText('a', 'a', [](int) { return false; }),
                               store::WriteOptions{});
    store::NoteSession session;
    if (backUp) {
        // As the program runs: the file as it was is copied before the merge rewrites it.
        session.UseDataFolder(folder / "data", "Bench");
    }
    session.Open(notes, store::NotesEncoding::Windows1252);
    session.Show(100);
    auto now = store::NoteSession::Clock::now();
    long round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RenameOver(notes, versions[round % 2]);
        session.Edit(store::NoteField::Subject, "Edited here " + std::to_string(++round));
        state.ResumeTiming();
        session.CheckOutside(now, false);
        if (session.Pending()) {
            state.SkipWithError("the edit was not merged");
        }
        session.TakeOutsideNews();
    }
}

void BM_MergeEveryNoteDiffers(benchmark::State& state) {
    // Note 0 is the one edited here: the other machine changed every other one.
    Merge(state, [](int n) { return n != 0; });
}

void BM_MergeOneNoteDiffers(benchmark::State& state) {
    Merge(state, [](int n) { return n == 1; });
}

void BM_MergeEveryNoteDiffersBackedUp(benchmark::State& state) {
    Merge(
        state, [](int n) { return n != 0; }, true);
}

void BM_MergeOneNoteDiffersBackedUp(benchmark::State& state) {
    Merge(
        state, [](int n) { return n == 1; }, true);
}

BENCHMARK(BM_PlainSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MergeEveryNoteDiffers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MergeOneNoteDiffers)->Unit(benchmark::kMillisecond)->UseRealTime();
// A copy each: a bounded number of them.
BENCHMARK(BM_MergeEveryNoteDiffersBackedUp)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(40);
BENCHMARK(BM_MergeOneNoteDiffersBackedUp)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(40);

} // namespace

BENCHMARK_MAIN();
