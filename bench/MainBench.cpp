// The main window's operations through the real window on a full notes file (249 notes of 1000
// characters, so that one can still be added), on the offscreen platform: a move to the next
// note, a save, adding and removing a note, and the options dialog. Each operation is timed with
// what it leaves for the event loop (layout and painting), as the user waits for both.
// bench/operations.sh times the same operations in the real program on an X display.

#include "FullNotes.h"
#include "StartedMain.h"

#include "platform/Desktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>

namespace {

void BM_NextNote(benchmark::State& state) {
    for (auto _ : state) {
        frMain->NextNote();
        Settle();
    }
}
BENCHMARK(BM_NextNote)->Unit(benchmark::kMicrosecond);

void BM_SaveCurrentNote(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        frMain->memoNote->setPlainText(QString(990, 'x') + QString::number(n++ % 100));
        Settle();
        state.ResumeTiming();
        frMain->SaveCurrentNote();
        Settle();
    }
}
BENCHMARK(BM_SaveCurrentNote)->Unit(benchmark::kMicrosecond);

void BM_AddNote(benchmark::State& state) {
    for (auto _ : state) {
        frMain->AddNote();
        Settle();
        state.PauseTiming();
        frMain->RemoveNote();
        Settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddNote)->Unit(benchmark::kMicrosecond);

void BM_RemoveNote(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        frMain->AddNote();
        Settle();
        state.ResumeTiming();
        frMain->RemoveNote();
        Settle();
    }
}
BENCHMARK(BM_RemoveNote)->Unit(benchmark::kMicrosecond);

// Opens the options dialog and closes it as soon as it runs.
void OpenOptions() {
    QTimer::singleShot(0, qApp, [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            dialog->close();
        }
    });
    frMain->mnuOptionsClick();
    Settle();
}

void BM_OpenOptions(benchmark::State& state) {
    for (auto _ : state) {
        OpenOptions();
    }
}
BENCHMARK(BM_OpenOptions)->Unit(benchmark::kMicrosecond);

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::QuilletApplication qapp(argc, argv);
    // As the program sets it.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    platform::OverrideTrayAvailable(0);
    StartedMain started;
    started.WriteProfile();
    WriteFullNotesFile(started);
    started.Start();
    frMain->tmrSave->setInterval(600000);
    frMain->FDontPromptRemoval = true;
    Settle();

    // The first opening of the options dialog, once per process.
    QElapsedTimer wall;
    wall.start();
    const double cpu = ThreadCpuMs();
    OpenOptions();
    std::printf("options dialog, first opening: %.2f ms wall, %.2f ms CPU\n",
                static_cast<double>(wall.nsecsElapsed()) / 1e6, ThreadCpuMs() - cpu);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    started.Stop();
    return 0;
}
