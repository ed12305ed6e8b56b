// A move to another note, a save of the current note, an addition and a removal, through the
// real main window, on a full notes file (250 notes of 1000 characters). Runs on the offscreen
// platform.

#include "StartedMain.h"

#include "platform/Desktop.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

StartedMain* app = nullptr;

void WriteFullNotesFile(StartedMain& started) {
    QByteArray text = "[Notes]\r\nNotes=";
    for (int i = 1; i <= 250; ++i)
        text += QByteArray::number(i) + ";";
    text += "\r\n";
    for (int i = 1; i <= 250; ++i) {
        QByteArray body;
        while (body.size() < 1000)
            body += (body.isEmpty() ? "" : "\xb6\xb6") + QByteArray(58, char('a' + i % 26));
        text += "[" + QByteArray::number(i) + "]\r\nSubject=" + QByteArray(50, 'S') +
                "\r\nDate=01/02/25 10:00:00\r\nNote=" + body.left(1000) + "\r\n";
    }
    started.WriteNotesBytes(text);
}

void BM_NextNote(benchmark::State& state) {
    for (auto _ : state)
        frMain->NextNote();
}
BENCHMARK(BM_NextNote)->Unit(benchmark::kMicrosecond);

void BM_SaveCurrentNote(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        frMain->memoNote->setPlainText(QString(990, 'x') + QString::number(n++ % 100));
        state.ResumeTiming();
        frMain->SaveCurrentNote();
    }
}
BENCHMARK(BM_SaveCurrentNote)->Unit(benchmark::kMicrosecond);

// An addition at 249 notes and a removal at 250, each timed alone: one brings the list back to
// where the other found it.
void BM_AddNote(benchmark::State& state) {
    frMain->FDontPromptRemoval = true;
    for (auto _ : state) {
        state.PauseTiming();
        frMain->RemoveNote();
        state.ResumeTiming();
        frMain->AddNote();
    }
}
BENCHMARK(BM_AddNote)->Unit(benchmark::kMicrosecond);

void BM_RemoveNote(benchmark::State& state) {
    frMain->FDontPromptRemoval = true;
    for (auto _ : state) {
        frMain->RemoveNote();
        state.PauseTiming();
        frMain->AddNote();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RemoveNote)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QuilletApplication qapp(argc, argv);
    OverrideTrayAvailable(0);
    StartedMain started;
    started.WriteProfile();
    WriteFullNotesFile(started);
    app = &started;
    started.Start();
    frMain->tmrSave->setInterval(600000);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    started.Stop();
    return 0;
}
