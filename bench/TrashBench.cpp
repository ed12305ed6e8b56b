// What the trash and the backups cost on a full notes file (250 notes, 50-character subjects,
// 1000-character bodies of several lines): a removal as it was (the list written, the section
// erased) against a removal that first puts the note into the trash, both beside a plain save of
// a note in the same run; and the space that 40 days of daily copies leave after the rotation.
// The same through the note session as the program removes (without a data folder, as before;
// for good; through the trash), and forty days of the session's saves.
// Run with --benchmark_repetitions=10 and compare the medians.

#include "store/Backups.h"
#include "store/NoteList.h"
#include "store/NoteModel.h"
#include "store/NoteSession.h"
#include "store/NoteText.h"
#include "store/Trash.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Subject(int n) {
    std::string s = "Subject of note " + std::to_string(n) + " ";
    s.resize(store::kSubjectMaxLength, 's');
    return s;
}

// Ten lines of 98 characters and their CR LF: 1000 characters counted as the editor does.
std::string Body(int n) {
    std::string body;
    for (int line = 0; line < 10; ++line) {
        std::string text = "Line " + std::to_string(line) + " of note " + std::to_string(n);
        text.resize(line == 9 ? 100 : 98, 'b');
        body += text;
        if (line < 9) {
            body += "\r\n";
        }
    }
    return body;
}

void WritePlain(const std::filesystem::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::close(fd) != 0) {
        std::abort();
    }
}

class World {
public:
    World() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillet-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        folder_ = pattern;
        std::filesystem::create_directories(folder_ / "sync");
        notes_ = folder_ / "sync" / "notes.ini";
        profile_ = store::ProfileDataFolder(folder_ / "data" / "Quillet", "Anne");
        bytes_ = Text(0);
        WritePlain(notes_, bytes_);
        store::LoadNoteIds(store::IniFile(notes_), list_);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    ~World() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // The full file; `version` changes every subject, as a day's edits would.
    static std::string Text(int version) {
        std::string text = "[Notes]\r\nNotes=";
        for (int slot = 0; slot < store::NOTES_CAPACITY; ++slot) {
            text += std::to_string(100 + slot * 97) + ";";
        }
        text += "\r\n";
        for (int slot = 0; slot < store::NOTES_CAPACITY; ++slot) {
            text += "[" + std::to_string(100 + slot * 97) +
                    "]\r\nSubject=" + Subject(slot + version) +
                    "\r\nDate=03/03/2001 14:05:09\r\nNote=" +
                    store::EncodeLineBreaks(Body(slot), store::NotesEncoding::Windows1252) + "\r\n";
        }
        return text;
    }

    const std::filesystem::path& Notes() const { return notes_; }
    const std::filesystem::path& Profile() const { return profile_; }
    const store::NoteList& List() const { return list_; }
    void PutBack() const { WritePlain(notes_, bytes_); }

private:
    std::filesystem::path folder_, notes_, profile_;
    std::string bytes_;
    store::NoteList list_;
};

World& TheWorld() {
    static World world;
    return world;
}

// The floor: one save of a note, "Subject" and "Note".
void BM_SaveNote(benchmark::State& state) {
    const std::int32_t id = TheWorld().List().FNoteIds[125];
    const std::string bodies[2] = {Body(1), Body(2)};
    int turn = 0;
    for (auto _ : state) {
        store::IniFile file(TheWorld().Notes());
        file.WriteStrings(
            store::NoteSection(id),
            {{"Subject", Subject(turn)},
             {"Note", store::EncodeLineBreaks(bodies[turn], store::NotesEncoding::Windows1252)}});
        turn = 1 - turn;
    }
}

// A removal of the note in the middle of the list, as it was: the list, then the section.
void BM_RemovalAsItWas(benchmark::State& state) {
    for (auto _ : state) {
        store::IniFile file(TheWorld().Notes());
        store::NoteList list = TheWorld().List();
        const std::int32_t id = list.FNoteIds[125];
        store::RemoveSlot(list, 125);
        store::SaveNoteIds(file, list);
        file.EraseSection(store::NoteSection(id));
        state.PauseTiming();
        TheWorld().PutBack();
        state.ResumeTiming();
    }
}

// The same removal with the note put into the trash first.
void BM_RemovalThroughTheTrash(benchmark::State& state) {
    store::Trash trash(TheWorld().Profile());
    std::time_t now = 1717243509;
    for (auto _ : state) {
        store::IniFile file(TheWorld().Notes());
        store::NoteList list = TheWorld().List();
        const std::int32_t id = list.FNoteIds[125];
        const store::RemovedNote removed = trash.Put(file, id, "Anne", ++now);
        store::RemoveSlot(list, 125);
        store::SaveNoteIds(file, list);
        file.EraseSection(store::NoteSection(id));
        state.PauseTiming();
        TheWorld().PutBack();
        trash.Delete(removed);
        state.ResumeTiming();
    }
}

// The trash's part alone.
void BM_TrashPut(benchmark::State& state) {
    store::Trash trash(TheWorld().Profile());
    std::time_t now = 1717243509;
    const std::int32_t id = TheWorld().List().FNoteIds[125];
    for (auto _ : state) {
        const store::IniFile file(TheWorld().Notes());
        const store::RemovedNote removed = trash.Put(file, id, "Anne", ++now);
        state.PauseTiming();
        trash.Delete(removed);
        state.ResumeTiming();
    }
}

// The day's copy at the first save: the copy written and the rotation run.
void BM_DailyCopy(benchmark::State& state) {
    // Google Benchmark calls this more than once: each call starts on days of its own.
    std::filesystem::remove_all(TheWorld().Profile() / "backups");
    std::time_t now = 1717243509;
    int version = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WritePlain(TheWorld().Notes(), World::Text(++version));
        store::Backups backups(TheWorld().Profile());
        now += std::time_t{24} * 60 * 60;
        state.ResumeTiming();
        const store::Backups::Outcome outcome = backups.BeforeSave(TheWorld().Notes(), now);
        if (!outcome.made) {
            state.SkipWithError(("no copy was made: " + outcome.tell).c_str());
            break;
        }
    }
    TheWorld().PutBack();
}

// Forty days, each with its first save of a changed full file: what stays on disk.
void BM_FortyDaysOfCopies(benchmark::State& state) {
    std::intmax_t bytes = 0;
    std::intmax_t onDisk = 0;
    std::size_t copies = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path profile = TheWorld().Profile().string() + "-40";
        std::filesystem::remove_all(profile);
        state.ResumeTiming();
        std::time_t now = 1704110400; // 2024-01-01, noon UTC
        for (int day = 0; day < 40; ++day, now += std::time_t{24} * 60 * 60) {
            WritePlain(TheWorld().Notes(), World::Text(day));
            store::Backups(profile).BeforeSave(TheWorld().Notes(), now);
        }
        state.PauseTiming();
        bytes = onDisk = 0;
        copies = 0;
        for (const auto& entry : std::filesystem::directory_iterator(profile / "backups")) {
            struct stat st {};
            ::stat(entry.path().c_str(), &st);
            bytes += st.st_size;
            onDisk += static_cast<std::intmax_t>(st.st_blocks) * 512;
            ++copies;
        }
        state.ResumeTiming();
    }
    state.counters["copies"] = static_cast<double>(copies);
    state.counters["KiB"] = static_cast<double>(bytes) / 1024;
    state.counters["KiB_on_disk"] = static_cast<double>(onDisk) / 1024;
    TheWorld().PutBack();
}

// A removal as the program makes it, through the note session: `how` says whether the note goes
// into the trash first; without a data folder the session neither keeps removed notes nor
// copies the file, as before both were there.
void SessionRemoval(benchmark::State& state, bool dataFolder, store::Removal how) {
    const std::filesystem::path profile = TheWorld().Profile().string() + "-session";
    std::filesystem::remove_all(profile);
    store::NoteSession session;
    session.SetWallClock([] { return std::time_t{1717243509}; });
    session.Open(TheWorld().Notes(), store::NotesEncoding::Windows1252);
    if (dataFolder) {
        session.UseDataFolder(profile, "Anne");
    }
    const std::int32_t id = TheWorld().List().FNoteIds[125];
    for (auto _ : state) {
        state.PauseTiming();
        session.Show(id);
        state.ResumeTiming();
        const store::RemoveOutcome outcome = session.Remove(how);
        state.PauseTiming();
        if (!outcome.removed) {
            state.SkipWithError(("the removal failed: " + outcome.message).c_str());
            break;
        }
        TheWorld().PutBack();
        for (const store::RemovedNote& removed : session.RemovedNotes()) {
            session.DeleteRemoved(removed);
        }
        session.Open(TheWorld().Notes(), store::NotesEncoding::Windows1252);
        state.ResumeTiming();
    }
    std::filesystem::remove_all(profile);
}

void BM_SessionRemovalWithoutDataFolder(benchmark::State& state) {
    SessionRemoval(state, false, store::Removal::ThroughTrash);
}

void BM_SessionRemovalForGood(benchmark::State& state) {
    SessionRemoval(state, true, store::Removal::ForGood);
}

void BM_SessionRemovalThroughTheTrash(benchmark::State& state) {
    SessionRemoval(state, true, store::Removal::ThroughTrash);
}

// Forty days of the program's saves through the session: each day's first save of a full file
// whose subjects changed makes the day's copy; what the rotation leaves on disk.
void BM_FortyDaysOfSessionSaves(benchmark::State& state) {
    std::intmax_t bytes = 0;
    std::intmax_t onDisk = 0;
    std::size_t copies = 0;
    const std::filesystem::path profile = TheWorld().Profile().string() + "-days";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(profile);
        TheWorld().PutBack();
        std::time_t now = 1704110400; // 2024-01-01, noon UTC
        store::NoteSession session;
        session.SetWallClock([&now] { return now; });
        session.Open(TheWorld().Notes(), store::NotesEncoding::Windows1252);
        session.UseDataFolder(profile, "Anne");
        state.ResumeTiming();
        for (int day = 0; day < 40; ++day, now += std::time_t{24} * 60 * 60) {
            // A day's edits: every subject, then the note being edited saved.
            state.PauseTiming();
            WritePlain(TheWorld().Notes(), World::Text(day));
            session.Show(TheWorld().List().FNoteIds[day]);
            session.Edit(store::NoteField::Subject, "Edited on day " + std::to_string(day));
            state.ResumeTiming();
            session.Save(store::SaveReason::Timer, store::NoteSession::Clock::now());
        }
        state.PauseTiming();
        bytes = onDisk = 0;
        copies = 0;
        for (const auto& entry : std::filesystem::directory_iterator(profile / "backups")) {
            struct stat st {};
            ::stat(entry.path().c_str(), &st);
            bytes += st.st_size;
            onDisk += static_cast<std::intmax_t>(st.st_blocks) * 512;
            ++copies;
        }
        state.ResumeTiming();
    }
    state.counters["copies"] = static_cast<double>(copies);
    state.counters["KiB"] = static_cast<double>(bytes) / 1024;
    state.counters["KiB_on_disk"] = static_cast<double>(onDisk) / 1024;
    std::filesystem::remove_all(profile);
    TheWorld().PutBack();
}

} // namespace

BENCHMARK(BM_SaveNote)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RemovalAsItWas)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RemovalThroughTheTrash)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TrashPut)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DailyCopy)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FortyDaysOfCopies)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SessionRemovalWithoutDataFolder)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SessionRemovalForGood)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SessionRemovalThroughTheTrash)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FortyDaysOfSessionSaves)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
