// Find across all notes through the real main window, on a full notes file (250 notes, subjects
// of 50 characters, bodies of 1000 in ten lines, words of English, French and German), beside
// a plain move to the next note in the same run. A key stroke is timed from the text of the
// find field to the list and the note shown brought up to date (the search, the rows hidden,
// the count, the first note found shown with its highlights); the pause the field waits for
// before searching is not counted. Each stroke is timed alone: the counters give the median and
// the worst in microseconds, and the median against the move's. The memory of the folded texts
// is given as the session counts it and as the heap gave it out. Runs on the offscreen platform.
//
//     build/bench/FindBench --benchmark_repetitions=5

#include "StartedMain.h"

#include "platform/Desktop.h"
#include "platform/Text.h"
#include "store/NoteText.h"

#include <QApplication>
#include <QTest>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <malloc.h>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kWords[] = {
    "the",      "garage",   "bread",   "call",   "meeting", "tomorrow", "Monday",   "invoice",
    "remember", "password", "doctor",  "train",  "ticket",  "garden",   "birthday", "present",
    "holiday",  "Paris",    "recipe",  "butter", "flour",   "sugar",    "eggs",     "milk",
    "coffee",   "number",   "address", "street", "café",    "résumé",   "Straße",   "œuvre",
    "naïve",    "über",     "garçon",  "déjà",   "Größe",   "façade",   "Škoda",    "fiancée",
    "crème",    "brûlée",   "and",     "with",   "for",     "from",     "at",       "to",
    "a",        "of",       "on",      "in",     "it",      "is",       "be",       "buy",
};

double medianNextNote = 0;

// Words drawn at random until `length` characters (UTF-8 in, counted as characters).
std::string Line(std::mt19937& random, int length) {
    std::string line;
    int size = 0;
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
    for (;;) {
        const std::string_view word = kWords[pick(random)];
        const int more =
            static_cast<int>(QString::fromUtf8(word.data(), qsizetype(word.size())).size()) +
            (line.empty() ? 0 : 1);
        if (size + more > length) {
            break;
        }
        if (!line.empty()) {
            line += ' ';
        }
        line += word;
        size += more;
    }
    line.append(static_cast<std::size_t>(length - size), '.');
    return line;
}

QByteArray Stored(const std::string& utf8) {
    return QByteArray::fromStdString(
        store::ToStoredBytes(utf8, store::NotesEncoding::Windows1252).value());
}

void WriteFullNotesFile(StartedMain& started) {
    std::mt19937 random(20);
    QByteArray text = "[Notes]\r\nNotes=";
    for (int i = 1; i <= 250; ++i) {
        text += QByteArray::number(i) + ";";
    }
    text += "\r\n";
    for (int i = 1; i <= 250; ++i) {
        QByteArray body;
        for (int line = 0; line < 10; ++line) {
            body += (line ? "\xb6\xb6" : "") + Stored(Line(random, line == 9 ? 100 : 98));
        }
        text += "[" + QByteArray::number(i) + "]\r\nSubject=" + Stored(Line(random, 50)) +
                "\r\nDate=01/02/25 10:00:00\r\nNote=" + body + "\r\n";
    }
    started.WriteNotesBytes(text);
}

// Every prefix of what the user types, one a key stroke.
QStringList KeyStrokes(const QString& typed) {
    QStringList strokes;
    for (qsizetype n = 1; n <= typed.size(); ++n) {
        strokes << typed.left(n);
    }
    return strokes;
}

double Micro(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

void Report(benchmark::State& state, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    state.counters["median_us"] = median;
    state.counters["worst_us"] = times.back();
    if (medianNextNote > 0) {
        state.counters["x_next_note"] = median / medianNextNote;
    }
}

// The floor: a plain move to the next note, saving nothing.
void BM_NextNote(benchmark::State& state) {
    frMain->CloseFindBar();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frMain->NextNote();
        const auto took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        times.push_back(Micro(took));
    }
    std::sort(times.begin(), times.end());
    medianNextNote = times[times.size() / 2];
    Report(state, times);
}
BENCHMARK(BM_NextNote)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A query typed a character at a time, through the window, as the field's pause ends.
void TimeKeyStrokes(benchmark::State& state, const QString& typed) {
    frMain->CloseFindBar();
    const QStringList strokes = KeyStrokes(typed);
    std::vector<double> times;
    qsizetype next = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frMain->FindText(strokes[next]);
        const auto took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        times.push_back(Micro(took));
        next = (next + 1) % strokes.size();
    }
    frMain->CloseFindBar();
    Report(state, times);
}

void BM_FindKeyStroke(benchmark::State& state) {
    TimeKeyStrokes(state, "garage \"buy bread\" tomorrow cafe");
}
BENCHMARK(BM_FindKeyStroke)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A word that no note holds: every text scanned to its end, the editors emptied.
void BM_FindKeyStrokeNoMatch(benchmark::State& state) {
    TimeKeyStrokes(state, "zqxjkv");
}
BENCHMARK(BM_FindKeyStrokeNoMatch)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The longest query the field takes: a whole note's body pasted in, every one of its words to be
// looked for in every note; and one word of it typed after, so that each stroke searches anew.
void BM_FindPastedBody(benchmark::State& state) {
    frMain->CloseFindBar();
    const QString body =
        platform::FromStd(frMain->Session().Held(0).body.text).replace("\r\n", " ").left(999);
    std::vector<double> times;
    int stroke = 0;
    for (auto _ : state) {
        const QString typed = body + (stroke++ % 2 ? "x" : "");
        const auto start = std::chrono::steady_clock::now();
        frMain->FindText(typed);
        const auto took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        times.push_back(Micro(took));
    }
    state.counters["words"] = static_cast<double>(frMain->ActiveSearch()->query.WordCount());
    frMain->CloseFindBar();
    Report(state, times);
}
BENCHMARK(BM_FindPastedBody)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The search itself, as the window asks the session for it at each key stroke.
void BM_FindSearchOnly(benchmark::State& state) {
    const QStringList strokes = KeyStrokes("garage \"buy bread\" tomorrow cafe");
    std::vector<double> times;
    qsizetype next = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const store::Search search =
            frMain->Session().FindNotes(store::SearchQuery(strokes[next].toStdString()));
        benchmark::DoNotOptimize(search.rows.data());
        const auto took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        times.push_back(Micro(took));
        next = (next + 1) % strokes.size();
    }
    Report(state, times);
}
BENCHMARK(BM_FindSearchOnly)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The first search of a session folds every note first: paid once, beside the opening of the
// notes file that comes before it (both timed on a session of their own).
void BM_FirstSearch(benchmark::State& state) {
    const std::filesystem::path path = frMain->Session().Path();
    std::vector<double> opens, firsts;
    for (auto _ : state) {
        store::NoteSession session;
        const auto start = std::chrono::steady_clock::now();
        session.Open(path, store::NotesEncoding::Windows1252);
        const auto opened = std::chrono::steady_clock::now();
        const store::Search search = session.FindNotes(store::SearchQuery("g"));
        const auto searched = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(search.rows.data());
        state.SetIterationTime(std::chrono::duration<double>(searched - opened).count());
        opens.push_back(Micro(opened - start));
        firsts.push_back(Micro(searched - opened));
    }
    std::sort(opens.begin(), opens.end());
    state.counters["open_median_us"] = opens[opens.size() / 2];
    Report(state, firsts);
}
BENCHMARK(BM_FirstSearch)->UseManualTime()->Unit(benchmark::kMicrosecond);

// F3 from match to match, across the notes found.
void BM_FindNext(benchmark::State& state) {
    frMain->FindText("garage");
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frMain->FindNext();
        const auto took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        times.push_back(Micro(took));
    }
    state.counters["rows"] = static_cast<double>(frMain->ActiveSearch()->rows.size());
    frMain->CloseFindBar();
    Report(state, times);
}
BENCHMARK(BM_FindNext)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A character typed into the body, without a search (0) and with one (1), whose highlights
// follow the edit.
void BM_TypeInBody(benchmark::State& state) {
    if (state.range(0)) {
        frMain->FindText("the");
    }
    frMain->memoNote->setFocus();
    std::vector<double> times;
    int typed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QTest::keyClick(frMain->memoNote, typed++ % 2 ? Qt::Key_Backspace : Qt::Key_X);
        const auto took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        times.push_back(Micro(took));
    }
    frMain->CloseFindBar();
    frMain->SaveCurrentNote();
    Report(state, times);
}
BENCHMARK(BM_TypeInBody)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// What keeping the folded texts costs: as the session counts them, and the heap's blocks for
// all 250 folded again from the texts the session holds.
void BM_FoldedTextsMemory(benchmark::State& state) {
    const store::NoteSession& session = frMain->Session();
    std::size_t heap = 0;
    std::size_t texts = 0;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        std::vector<store::PreparedNote> prepared;
        prepared.reserve(static_cast<std::size_t>(session.List().Count()));
        for (int slot = 0; slot < session.List().Count(); ++slot) {
            const store::HeldNote& note = session.Held(slot);
            prepared.emplace_back(note.subject.text, note.body.text);
        }
        heap = mallinfo2().uordblks - before;
        benchmark::DoNotOptimize(prepared.data());
    }
    for (int slot = 0; slot < session.List().Count(); ++slot) {
        texts += session.Held(slot).subject.text.size() + session.Held(slot).body.text.size();
    }
    state.counters["counted_KiB"] = static_cast<double>(session.PreparedBytes()) / 1024.0;
    state.counters["heap_KiB"] = static_cast<double>(heap) / 1024.0;
    state.counters["texts_KiB"] = static_cast<double>(texts) / 1024.0;
}
BENCHMARK(BM_FoldedTextsMemory)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::QuilletApplication qapp(argc, argv);
    platform::OverrideTrayAvailable(0);
    StartedMain started;
    started.WriteProfile();
    WriteFullNotesFile(started);
    started.Start();
    frMain->tmrSave->setInterval(600000);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    started.Stop();
    return 0;
}
