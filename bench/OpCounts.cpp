// The main window's operations counted in instructions, under callgrind (bench/counts.sh runs
// it): the same operations as MainBench on the same full notes file (249 notes of 1000
// characters), each with the layout and painting it leaves for the event loop, collected only
// while they run and dumped one part per kind. An instruction count does not change with what
// else the machine does, so that two builds compare to the last per cent while others build.
// Outside callgrind it only runs the operations.

#include "FullNotes.h"
#include "StartedMain.h"

#include "platform/Desktop.h"

#include <QApplication>
#include <QThreadPool>
#include <QTimer>
#include <valgrind/callgrind.h>

#include <cstdlib>

namespace {

// Runs `operation` and what it leaves for the event loop with the counting on.
template <typename Operation> void Counted(Operation operation) {
    CALLGRIND_TOGGLE_COLLECT;
    operation();
    Settle();
    CALLGRIND_TOGGLE_COLLECT;
}

void OpenOptions() {
    QTimer::singleShot(0, qApp, [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            dialog->close();
        }
    });
    frMain->mnuOptionsClick();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The number of each operation counted; the figures are per operation only once divided.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    platform::QuilletApplication qapp(argc, argv);
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    platform::OverrideTrayAvailable(0);
    StartedMain started;
    started.WriteProfile();
    WriteFullNotesFile(started);
    started.Start();
    frMain->tmrSave->setInterval(600000);
    frMain->FDontPromptRemoval = true;
    Settle();
    // The first round of each is left out: caches of fonts and layouts fill there.
    frMain->NextNote();
    frMain->AddNote();
    Settle();
    frMain->RemoveNote();
    Settle();
    CALLGRIND_DUMP_STATS_AT("warm-up");

    Counted(OpenOptions);
    CALLGRIND_DUMP_STATS_AT("options, first");
    for (int i = 0; i < count; ++i) {
        Counted(OpenOptions);
    }
    CALLGRIND_DUMP_STATS_AT("options, again");
    for (int i = 0; i < count; ++i) {
        Counted([] { frMain->NextNote(); });
    }
    CALLGRIND_DUMP_STATS_AT("next note");
    for (int i = 0; i < count; ++i) {
        frMain->memoNote->setPlainText(QString(990, 'x') + QString::number(i));
        Settle();
        Counted([] { frMain->SaveCurrentNote(); });
    }
    CALLGRIND_DUMP_STATS_AT("save");
    for (int i = 0; i < count; ++i) {
        Counted([] { frMain->AddNote(); });
        frMain->RemoveNote();
        Settle();
    }
    CALLGRIND_DUMP_STATS_AT("add note");
    for (int i = 0; i < count; ++i) {
        frMain->AddNote();
        Settle();
        Counted([] { frMain->RemoveNote(); });
    }
    CALLGRIND_DUMP_STATS_AT("remove note");
    started.Stop();
    return 0;
}
