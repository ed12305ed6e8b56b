// The notes file's common operations on a full file (250 notes, 50-character subjects,
// 1000-character bodies of several lines), through the note session as the window uses it,
// beside the floors of the same file: reading its bytes, and writing them with fsync. Run with
// --benchmark_repetitions=10 and compare the medians.

#include "store/NoteList.h"
#include "store/NoteSession.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

class NotesFile {
public:
    // `fill` pads the subjects and bodies to their length in characters: "s" and "b" for the
    // ASCII file, a Cyrillic letter for the file of a Russian user, in UTF-8.
    explicit NotesFile(std::string subjectFill = "s", std::string bodyFill = "b",
                       store::NotesEncoding encoding = store::NotesEncoding::Windows1252)
        : subjectFill_(std::move(subjectFill)), bodyFill_(std::move(bodyFill)) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillet-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        folder_ = pattern;
        path_ = folder_ / "notes.ini";

        std::string text = "[Notes]\r\nNotes=";
        for (int slot = 0; slot < store::NOTES_CAPACITY; ++slot) {
            list_.FNoteIds[static_cast<std::size_t>(slot)] = 100 + slot * 97;
            list_.FLastIndex = slot;
            text += std::to_string(list_.FNoteIds[static_cast<std::size_t>(slot)]) + ";";
        }
        text += "\r\n";
        for (int slot = 0; slot < store::NOTES_CAPACITY; ++slot) {
            const std::string id = std::to_string(list_.FNoteIds[static_cast<std::size_t>(slot)]);
            text += "[" + id + "]\r\nSubject=" + Subject(slot, subjectFill_) +
                    "\r\nDate=03/03/2001 14:05:09\r\nNote=" +
                    store::EncodeLineBreaks(Body(slot, bodyFill_), encoding) + "\r\n";
        }
        bytes_ = text;
        Write(path_, text, false);
    }
    NotesFile(const NotesFile&) = delete;
    NotesFile& operator=(const NotesFile&) = delete;
    ~NotesFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // `text` padded with `fill` to `characters`.
    static std::string Padded(std::string text, int characters, std::string_view fill) {
        while (store::TextLength(text) < characters) {
            text += fill;
        }
        return text;
    }
    static std::string Subject(int n, std::string_view fill = "s") {
        return Padded("Subject of note " + std::to_string(n) + " ", store::kSubjectMaxLength, fill);
    }
    // Ten lines of 98 characters and their CR LF: 1000 characters counted as the editor does.
    static std::string Body(int n, std::string_view fill = "b") {
        std::string body;
        for (int line = 0; line < 10; ++line) {
            body += Padded("Line " + std::to_string(line) + " of note " + std::to_string(n),
                           line == 9 ? 100 : 98, fill);
            if (line < 9) {
                body += "\r\n";
            }
        }
        return body;
    }

    static void Write(const std::filesystem::path& path, const std::string& bytes, bool sync) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 ||
            ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
            (sync && ::fsync(fd) != 0) || ::close(fd) != 0) {
            std::abort();
        }
    }

    const std::filesystem::path& Path() const { return path_; }
    const std::filesystem::path& Folder() const { return folder_; }
    const store::NoteList& List() const { return list_; }
    const std::string& Bytes() const { return bytes_; }

private:
    std::filesystem::path folder_, path_;
    store::NoteList list_;
    std::string bytes_;
    std::string subjectFill_, bodyFill_;
};

NotesFile& File() {
    static NotesFile file;
    return file;
}

// The same notes padded with "é", one byte in Windows-1252 that becomes two in the editors.
NotesFile& FrenchFile() {
    static NotesFile file("\xE9", "\xE9", store::NotesEncoding::Windows1252);
    return file;
}

// The same notes padded with Cyrillic letters, each two bytes in UTF-8.
NotesFile& RussianFile() {
    static NotesFile file("\xD1\x81", "\xD0\xB1", store::NotesEncoding::Utf8);
    return file;
}

void BM_FloorReadBytes(benchmark::State& state) {
    // Page-aligned: on some processors a copy to a destination a few bytes past the source's
    // place in its page runs several times slower, which would make the floor no floor.
    const std::size_t size = File().Bytes().size() + 1;
    auto* buffer = static_cast<char*>(std::aligned_alloc(4096, (size + 4095) / 4096 * 4096));
    for (auto _ : state) {
        const int fd = ::open(File().Path().c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t used = 0;
        ssize_t got = 0;
        while ((got = ::read(fd, buffer + used, size - used)) > 0) {
            used += static_cast<std::size_t>(got);
        }
        ::close(fd);
        benchmark::DoNotOptimize(used);
    }
    std::free(buffer);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(File().Bytes().size()));
}

void BM_FloorWriteBytesFsync(benchmark::State& state) {
    const auto path = File().Folder() / "floor.ini";
    for (auto _ : state) {
        NotesFile::Write(path, File().Bytes(), true);
    }
}

// (a) what start-up reads: the list and every listed note's fields, in one read.
void BM_OpenSession(benchmark::State& state) {
    for (auto _ : state) {
        store::NoteSession session;
        session.Open(File().Path(), store::NotesEncoding::Windows1252);
        benchmark::DoNotOptimize(session.Held(0).subject.text.data());
    }
}

// The same for a UTF-8 file in Russian: the encoding is decided over its bytes and each value
// taken as it is, against its own floor (its bytes are half as many again).
void BM_OpenSessionRussianUtf8(benchmark::State& state) {
    for (auto _ : state) {
        store::NoteSession session;
        session.Open(RussianFile().Path(), store::NotesEncoding::Windows1252);
        benchmark::DoNotOptimize(session.Held(0).subject.text.data());
    }
    if (store::NoteSession check;
        check.Open(RussianFile().Path(), store::NotesEncoding::Windows1252),
        check.Encoding() != store::NotesEncoding::Utf8) {
        state.SkipWithError("the file was not read as UTF-8");
    }
}

// Today's reading of accented Windows-1252, for comparison.
void BM_OpenSessionFrenchWindows1252(benchmark::State& state) {
    for (auto _ : state) {
        store::NoteSession session;
        session.Open(FrenchFile().Path(), store::NotesEncoding::Windows1252);
        benchmark::DoNotOptimize(session.Held(0).subject.text.data());
    }
}

void BM_FloorReadBytesRussianUtf8(benchmark::State& state) {
    const std::size_t size = RussianFile().Bytes().size() + 1;
    auto* buffer = static_cast<char*>(std::aligned_alloc(4096, (size + 4095) / 4096 * 4096));
    for (auto _ : state) {
        const int fd = ::open(RussianFile().Path().c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t used = 0;
        ssize_t got = 0;
        while ((got = ::read(fd, buffer + used, size - used)) > 0) {
            used += static_cast<std::size_t>(got);
        }
        ::close(fd);
        benchmark::DoNotOptimize(used);
    }
    std::free(buffer);
}

// Every subject and date with one read of the file per value, to show why they are read at once.
void BM_ReadAllHeadingsOneCallEach(benchmark::State& state) {
    for (auto _ : state) {
        const store::IniFile file(File().Path());
        std::size_t total = 0;
        for (int slot = 0; slot <= File().List().FLastIndex; ++slot) {
            const std::string section =
                store::NoteSection(File().List().FNoteIds[static_cast<std::size_t>(slot)]);
            total += file.ReadString(section, store::kSubjectKey, "").size();
            total += file.ReadString(section, store::kDateKey, "").size();
        }
        benchmark::DoNotOptimize(total);
    }
}

// (b) showing one note: one stat while the file is unchanged, and the whole file read again
// once another program changed it.
void BM_ShowNote(benchmark::State& state) {
    store::NoteSession session;
    session.Open(File().Path(), store::NotesEncoding::Windows1252);
    const std::int32_t id = File().List().FNoteIds[200];
    for (auto _ : state) {
        auto note = session.Show(id);
        benchmark::DoNotOptimize(note.body.data());
    }
}

void BM_ShowNoteChangedOutside(benchmark::State& state) {
    store::NoteSession session;
    session.Open(File().Path(), store::NotesEncoding::Windows1252);
    const std::int32_t id = File().List().FNoteIds[200];
    timespec times[2] = {{0, UTIME_NOW}, {0, 0}};
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        times[1].tv_sec = 1000000000 + (turn ^= 1);
        ::utimensat(AT_FDCWD, File().Path().c_str(), times, 0);
        state.ResumeTiming();
        auto note = session.Show(id);
        benchmark::DoNotOptimize(note.body.data());
    }
}

// (c) one save of a note: "Subject" and "Note".
void BM_SaveNote(benchmark::State& state) {
    store::NoteSession session;
    session.Open(File().Path(), store::NotesEncoding::Windows1252);
    session.Show(File().List().FNoteIds[125]);
    const std::string bodies[2] = {NotesFile::Body(1), NotesFile::Body(2)};
    int turn = 0;
    for (auto _ : state) {
        // Alternate the text, or the unchanged file would rightly not be written at all.
        session.Edit(store::NoteField::Subject, NotesFile::Subject(turn));
        session.Edit(store::NoteField::Body, bodies[turn]);
        session.Save(store::SaveReason::Timer, store::NoteSession::Clock::now());
        turn = 1 - turn;
    }
}

// A removal from the full list and an addition that fills it again: one write each.
void BM_RemoveAndAdd(benchmark::State& state) {
    store::NoteSession session;
    session.Open(File().Path(), store::NotesEncoding::Windows1252);
    for (auto _ : state) {
        session.Show(session.List().FNoteIds[0]);
        session.Remove();
        benchmark::DoNotOptimize(session.Add(0, store::NoteSession::Clock::now()).id);
    }
}

// (d) loading the note ID list at start.
void BM_LoadNoteIds(benchmark::State& state) {
    for (auto _ : state) {
        const store::IniFile file(File().Path());
        store::NoteList list;
        store::LoadNoteIds(file, list);
        benchmark::DoNotOptimize(list.FLastIndex);
    }
}

} // namespace

BENCHMARK(BM_FloorReadBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorWriteBytesFsync)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OpenSession)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorReadBytesRussianUtf8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSessionRussianUtf8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSessionFrenchWindows1252)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAllHeadingsOneCallEach)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowNote)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowNoteChangedOutside)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveNote)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RemoveAndAdd)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LoadNoteIds)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
