// Find across all notes on a full notes file (250 notes, 50-character subjects, bodies of ten
// lines of 98 characters, words of English, French and German), beside a plain scan of the same
// texts as the floor. A key stroke is what the window asks when the query changes: the query
// parsed, every note matched, the ranges of the first row's note for its highlights. Each key
// stroke of a typed query is timed on its own: the counters give its median, its 99th
// percentile and its worst, in microseconds (the worst takes in whatever else the machine did
// meanwhile). The memory of the prepared texts is given as counted by the texts themselves and
// as the blocks the heap gave out for them (malloc_usable_size of every operator new).
//
//     build/bench/SearchBench --benchmark_repetitions=5

#include "store/NoteList.h"
#include "store/NoteSearch.h"
#include "store/NoteText.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {
std::size_t liveHeap = 0;
} // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    liveHeap += malloc_usable_size(block);
    return block;
}
// The heap's blocks come from malloc here, so free is their match: GCC cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept {
    if (block != nullptr) {
        liveHeap -= malloc_usable_size(block);
    }
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}
#pragma GCC diagnostic pop

namespace {

constexpr std::string_view kWords[] = {
    "the",      "garage",   "bread",   "call",   "meeting", "tomorrow", "Monday",   "invoice",
    "remember", "password", "doctor",  "train",  "ticket",  "garden",   "birthday", "present",
    "holiday",  "Paris",    "recipe",  "butter", "flour",   "sugar",    "eggs",     "milk",
    "coffee",   "number",   "address", "street", "café",    "résumé",   "Straße",   "œuvre",
    "naïve",    "über",     "garçon",  "déjà",   "Größe",   "façade",   "Škoda",    "fiancée",
    "crème",    "brûlée",   "and",     "with",   "for",     "from",     "at",       "to",
    "a",        "of",       "on",      "in",     "it",      "is",       "be",       "not",
};

std::size_t CodePoints(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Words drawn at random until `length` characters, the rest filled with dots.
std::string Line(std::mt19937& random, std::size_t length) {
    std::string line;
    std::size_t size = 0;
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
    for (;;) {
        const std::string_view word = kWords[pick(random)];
        const std::size_t more = CodePoints(word) + (line.empty() ? 0 : 1);
        if (size + more > length) {
            break;
        }
        if (!line.empty()) {
            line += ' ';
        }
        line += word;
        size += more;
    }
    line.append(length - size, '.');
    return line;
}

struct FullList {
    FullList() {
        std::mt19937 random(20);
        for (int slot = 0; slot < store::NOTES_CAPACITY; ++slot) {
            const std::int32_t id = 100 + slot * 97;
            list.FNoteIds[static_cast<std::size_t>(slot)] = id;
            list.FLastIndex = slot;
            std::string body;
            for (int line = 0; line < 10; ++line) {
                body += Line(random, line == 9 ? 100 : 98);
                if (line < 9) {
                    body += "\r\n";
                }
            }
            subjects.push_back(Line(random, store::kSubjectMaxLength));
            bodies.push_back(std::move(body));
        }
    }
    std::vector<store::PreparedNote> Prepare() const {
        std::vector<store::PreparedNote> notes;
        notes.reserve(subjects.size());
        for (std::size_t i = 0; i < subjects.size(); ++i) {
            notes.emplace_back(subjects[i], bodies[i]);
        }
        return notes;
    }
    store::PreparedOf Lookup(const std::vector<store::PreparedNote>& notes) const {
        return [this, &notes](std::int32_t id) -> const store::PreparedNote* {
            const int slot = list.SlotOf(id);
            return slot < 0 ? nullptr : &notes[static_cast<std::size_t>(slot)];
        };
    }

    store::NoteList list;
    std::vector<std::string> subjects;
    std::vector<std::string> bodies;
};

const FullList& Notes() {
    static const FullList notes;
    return notes;
}

// Every prefix of what the user types, one a key stroke.
std::vector<std::string> KeyStrokes(std::string_view typed) {
    std::vector<std::string> strokes;
    for (std::size_t n = 1; n <= typed.size(); ++n) {
        if (n < typed.size() && (static_cast<unsigned char>(typed[n]) & 0xC0) == 0x80) {
            continue; // in the middle of a character
        }
        strokes.emplace_back(typed.substr(0, n));
    }
    return strokes;
}

void TimeKeyStrokes(benchmark::State& state, std::string_view typed) {
    const FullList& notes = Notes();
    const std::vector<store::PreparedNote> prepared = notes.Prepare();
    const store::PreparedOf lookup = notes.Lookup(prepared);
    const std::vector<std::string> strokes = KeyStrokes(typed);
    std::vector<double> times;
    std::size_t next = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        store::SearchQuery query(strokes[next]);
        store::Search search = store::RunSearch(std::move(query), notes.list, lookup);
        std::vector<store::MatchRange> ranges;
        if (const std::optional<std::int32_t> first = search.FirstRow()) {
            ranges = store::MatchRanges(search.query, *lookup(*first));
        }
        benchmark::DoNotOptimize(ranges.data());
        times.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        rows += search.rows.size();
        next = (next + 1) % strokes.size();
    }
    std::sort(times.begin(), times.end());
    state.counters["median_us"] = times[times.size() / 2];
    state.counters["p99_us"] = times[times.size() * 99 / 100];
    state.counters["worst_us"] = times.back();
    state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(times.size());
}

// A query typed a character at a time: words, a phrase, an accent left off.
void BM_KeyStroke(benchmark::State& state) {
    TimeKeyStrokes(state, "garage \"buy bread\" tomorrow cafe resume");
}
BENCHMARK(BM_KeyStroke);

// Words of the notes typed with their accents and in capitals.
void BM_KeyStrokeAccents(benchmark::State& state) {
    TimeKeyStrokes(state, "CAFÉ Straße œuvre façade");
}
BENCHMARK(BM_KeyStrokeAccents);

// A word that no note holds: every text scanned to its end, the most a key stroke costs.
void BM_KeyStrokeNoMatch(benchmark::State& state) {
    TimeKeyStrokes(state, "zqxjkv");
}
BENCHMARK(BM_KeyStrokeNoMatch);

// The floor: the raw texts of every note scanned to their end for a word none holds, as
// memmem does it, with no folding at all.
void BM_PlainScanFloor(benchmark::State& state) {
    const FullList& notes = Notes();
    for (auto _ : state) {
        std::size_t found = 0;
        for (std::size_t i = 0; i < notes.bodies.size(); ++i) {
            found += std::string_view(notes.subjects[i]).find("zqxjkv") != std::string_view::npos;
            found += std::string_view(notes.bodies[i]).find("zqxjkv") != std::string_view::npos;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PlainScanFloor);

// F3 from match to match, across the rows, as the highlights of each note shown are made.
void BM_F3Step(benchmark::State& state) {
    const FullList& notes = Notes();
    const std::vector<store::PreparedNote> prepared = notes.Prepare();
    const store::PreparedOf lookup = notes.Lookup(prepared);
    const store::Search search = store::RunSearch(store::SearchQuery("garage"), notes.list, lookup);
    store::MatchPlace place{search.rows.front(), store::NoteField::Subject, 0, 0};
    for (auto _ : state) {
        const std::optional<store::MatchStep> step =
            store::StepToMatch(search, lookup, place, true);
        place = {step->id, step->range.field, step->range.begin, step->range.end};
    }
    state.counters["rows"] = static_cast<double>(search.rows.size());
}
BENCHMARK(BM_F3Step);

// What an edit of the note being edited costs: its texts folded again.
void BM_PrepareOneNote(benchmark::State& state) {
    const FullList& notes = Notes();
    for (auto _ : state) {
        store::PreparedNote note(notes.subjects[7], notes.bodies[7]);
        benchmark::DoNotOptimize(&note);
    }
}
BENCHMARK(BM_PrepareOneNote);

// What the session pays once, when it reads the notes file: all 250 folded; and their memory.
void BM_PrepareFullList(benchmark::State& state) {
    const FullList& notes = Notes();
    const std::size_t before = liveHeap;
    const std::vector<store::PreparedNote> first = notes.Prepare();
    const std::size_t heap = liveHeap - before;
    std::size_t counted = 0;
    for (const store::PreparedNote& note : first) {
        counted += note.Bytes();
    }
    for (auto _ : state) {
        std::vector<store::PreparedNote> prepared = notes.Prepare();
        benchmark::DoNotOptimize(prepared.data());
    }
    state.counters["counted_KiB"] = static_cast<double>(counted) / 1024.0;
    state.counters["heap_KiB"] = static_cast<double>(heap) / 1024.0;
    std::size_t raw = 0;
    for (std::size_t i = 0; i < notes.bodies.size(); ++i) {
        raw += notes.subjects[i].size() + notes.bodies[i].size();
    }
    state.counters["texts_KiB"] = static_cast<double>(raw) / 1024.0;
}
BENCHMARK(BM_PrepareFullList);

} // namespace

BENCHMARK_MAIN();
