#include "main/Main.h"
#include "app/CommandLine.h"
#include "app/Forms.h"
#include "app/SingleInstance.h"
#include "platform/Application.h"
#include "platform/MessageBox.h"
#include "platform/Xdg.h"
#include "store/FileIo.h"

#include <QSessionManager>
#include <QSocketNotifier>
#include <QThreadPool>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>
#include <variant>

namespace {

int signalPipe[2] = {-1, -1};

// The session is ending: the exit save runs, and the program ends even when the save fails, so
// that it never holds up a log-off.
void EndSession() {
    if (!frMain || platform::QuilletApplication::Terminated()) {
        return;
    }
    try {
        frMain->SaveAndExit();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Quillet: %s\n", e.what());
    }
    platform::QuilletApplication::Terminate();
    QCoreApplication::quit();
}

void OnEndSignal(int) {
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[0], &byte, 1);
}

// SIGTERM, SIGHUP and SIGINT run the exit save from the event loop, as a log-off does, so that
// a shutdown while a save is pending loses nothing.
void InstallEndSignals(QObject* owner) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
        char byte;
        [[maybe_unused]] auto got = ::read(signalPipe[1], &byte, 1);
        EndSession();
    });
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        ::sigaction(sig, &action, nullptr);
    }
}

int Run(int argc, char* argv[]) {
    const auto arguments = app::cli::HandleArguments(argc, argv);
    if (const int* status = std::get_if<int>(&arguments)) {
        return *status;
    }
    const app::cli::Request& request = std::get<app::cli::Request>(arguments);

    // The lock comes before the application object: an action for the running copy then needs
    // no display, and the launcher's activation token goes to that copy's window.
    const std::string activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN").toStdString();
    const app::StartOutcome start = app::TakeLockOrForward(request, activationToken);
    const app::SingleInstance& lock = *start.lock;
    if (lock.HeldElsewhere() && start.forwarded && request.action != app::cli::Action::Start) {
        return 0;
    }
    if (lock.HeldElsewhere()) {
        qunsetenv("XDG_ACTIVATION_TOKEN");
    }

    // Qt's own options were refused above; the text to find must not be read as one of them.
    int qtArgc = 1;
    platform::QuilletApplication app(qtArgc, argv);
    QGuiApplication::setDesktopFileName("example.velmarsh.Quillet");
    QCoreApplication::setApplicationName("Quillet");
    // Qt's painting spreads a gradient of a few dozen rows, a scroll bar's groove, over its
    // global pool, which would start a thread per core for it: one thread does that well enough.
    QThreadPool::globalInstance()->setMaxThreadCount(1);

    if (lock.HeldElsewhere()) {
        if (request.action == app::cli::Action::Start) {
            ShowMessage("Program already running!");
            return 0;
        }
        std::fprintf(stderr, "quillet: the running Quillet did not answer\n");
        ShowMessage("Program already running!");
        return 1;
    }
    if (!lock.Held()) {
        ShowMessage(lock.Problem());
        return 1;
    }
    if (!lock.ChannelProblem().isEmpty()) {
        std::fprintf(stderr, "quillet: later starts cannot reach this one: %s\n",
                     qPrintable(lock.ChannelProblem()));
    }
    // A save cut short by a kill or a power loss is finished before anything reads the files.
    store::SetRecoveryFolder(platform::xdg::RecoveryFolder());
    for (const std::string& message : store::RepairInterruptedWrites()) {
        ShowMessage(QString::fromLocal8Bit(message.c_str()));
    }
    store::RemoveLeftoverTemporaries(platform::xdg::HiveFiles().hiveFile);

    try {
        QApplication::setQuitOnLastWindowClosed(false);
        app::CreateForms();

        app::InstanceServer server(lock.Channel(), app::ActionsOfTheWindows());
        InstallEndSignals(&app);
        QObject::connect(&app, &QGuiApplication::commitDataRequest, frMain,
                         [](QSessionManager&) { EndSession(); });

        frMain->show();
        // What this copy was started for runs once start-up has run.
        if (request.action != app::cli::Action::Start) {
            server.Take(request, QString::fromStdString(activationToken));
        }
        QApplication::exec();
    } catch (const std::exception& e) {
        ShowMessage(QString::fromLocal8Bit(e.what()));
    }

    app::DestroyForms();
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // What escapes before the windows' own box can show it still reaches the user, and the
    // program ends with a failure status instead of an abort.
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillet: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "quillet: an unknown error occured\n");
    }
    return 1;
}
