// The single-instance lock: held once whatever the environment, refused for certain where it
// could be steered; and the channel on which later starts reach the running copy.
#include "app/SingleInstance.h"
#include "StartedMain.h"

#include "platform/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Environment changes that the test takes back when it ends.
class EnvGuard {
public:
    explicit EnvGuard(const char* name)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {}
    ~EnvGuard() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

platform::xdg::LockPlace Place(const QString& folder) {
    return platform::xdg::OpenLockFolder(folder, platform::xdg::ModeRule::OwnerWritesAlone);
}

// A lock as the program takes it, from the environment as it stands.
std::unique_ptr<app::SingleInstance> Lock() {
    return std::make_unique<app::SingleInstance>(platform::xdg::LockFolder(),
                                                 platform::xdg::RuntimeLockFolder());
}

mode_t ModeOf(const QString& path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// What the fake actions of a running copy were asked, in order.
struct Log {
    QStringList calls;
    bool ready = true;
    bool ending = false;

    app::InstanceActions Actions() {
        app::InstanceActions actions;
        actions.bringForward = [this](const QString& token) { calls << "forward " + token; };
        actions.ready = [this] { return ready; };
        actions.newNote = [this] { calls << QStringLiteral("new note"); };
        actions.find = [this](const QString& text) { calls << "find " + text; };
        actions.ending = [this] { return ending; };
        return actions;
    }
};

// Forward from another thread, as another process would, while this one runs its event loop.
bool ForwardWhileServing(const app::SingleInstance& second, const app::cli::Request& request,
                         const std::string& token) {
    std::atomic<int> result = -1;
    std::thread client([&] { result = second.Forward(request, token, 5s) ? 1 : 0; });
    const bool answered = QTest::qWaitFor([&] { return result >= 0; }, 10000);
    client.join();
    return answered && result == 1;
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void heldByOneObjectAtATime();
    void refusesALockFileItCannotTrust();
    void noSafeFolderIsReportedWithItsReason();
    void oneLockWhateverTheEnvironment();
    void aFolderExchangedForALinkGivesNoSecondHolder();
    void requestsReachTheRunningCopy();
    void anotherUserIsNotHeard();
    void aStartWaitsForAStartingCopyAndTakesOverFromOneThatEnds();
    void aLeftoverSocketIsReplacedAndAFileOfTheUsersKept();
    void theWindowsComeForwardAndActOnceStartedUp();
};

void SingleInstanceTest::heldByOneObjectAtATime() {
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("Quillet.socket"));
    {
        const app::SingleInstance first(Place(dir.path()));
        QVERIFY(first.Held());
        QVERIFY(first.Channel() >= 0);
        QVERIFY(first.ChannelProblem().isEmpty());
        // Only this user may connect, whatever the umask.
        QCOMPARE(ModeOf(socket), mode_t(S_IFSOCK | 0600));
        // flock holds between open file descriptions, as between two processes.
        const app::SingleInstance second(Place(dir.path()));
        QVERIFY(!second.Held());
        QVERIFY(second.HeldElsewhere());
        QVERIFY(second.Problem().isEmpty());
        QCOMPARE(second.Channel(), -1);
    }
    QVERIFY(!QFile::exists(socket));
    const app::SingleInstance again(Place(dir.path()));
    QVERIFY(again.Held());
}

void SingleInstanceTest::refusesALockFileItCannotTrust() {
    struct Case {
        const char* name;
        bool onlyRoot;
        QString (*make)(const QString& lock, const QString& elsewhere);
    };
    const Case cases[] = {
        {"a symbolic link", false,
         [](const QString& lock, const QString& elsewhere) {
             QFile::link(elsewhere, lock);
             return QStringLiteral("symbolic link");
         }},
        {"a folder", false,
         [](const QString& lock, const QString&) {
             QDir().mkpath(lock);
             return QStringLiteral("cannot be opened");
         }},
        {"a file of another user", true,
         [](const QString& lock, const QString&) {
             QFile file(lock);
             file.open(QIODevice::WriteOnly);
             file.close();
             [[maybe_unused]] int r = chown(QFile::encodeName(lock).constData(), 65534, 65534);
             return QStringLiteral("not a file of yours");
         }},
    };
    for (const Case& c : cases) {
        if (c.onlyRoot && geteuid() != 0) {
            qInfo("not root: %s cannot be made here", c.name);
            continue;
        }
        QTemporaryDir dir;
        const QString lock = dir.filePath(QStringLiteral("Quillet.lock"));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        const QString words = c.make(lock, elsewhere);
        const app::SingleInstance instance(Place(dir.path()));
        QVERIFY2(!instance.Held() && !instance.HeldElsewhere(), c.name);
        QVERIFY2(instance.Problem().contains(lock), qPrintable(instance.Problem()));
        QVERIFY2(instance.Problem().contains(words), qPrintable(instance.Problem()));
        QVERIFY2(!QFile::exists(elsewhere), c.name);
    }
}

void SingleInstanceTest::noSafeFolderIsReportedWithItsReason() {
    const app::SingleInstance instance(platform::xdg::LockPlace(
        QStringLiteral("/x"), -1, QStringLiteral("The folder \"/x\" is bad.")));
    QVERIFY(!instance.Held());
    QVERIFY(!instance.HeldElsewhere());
    QVERIFY(instance.Problem().startsWith(QStringLiteral("Quillet cannot start")));
    QVERIFY(instance.Problem().contains(QStringLiteral("The folder \"/x\" is bad.")));
}

void SingleInstanceTest::oneLockWhateverTheEnvironment() {
    EnvGuard runtimeGuard("XDG_RUNTIME_DIR"), configGuard("XDG_CONFIG_HOME");
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    const QString runtime = dir.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(runtime));
    const QByteArray runtimeNative = QFile::encodeName(runtime);
    const auto setRuntime = [&](bool set) {
        if (set) {
            qputenv("XDG_RUNTIME_DIR", runtimeNative);
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
        }
    };

    // The first copy's environment, what changes while it runs, the second copy's.
    struct Case {
        const char* name;
        bool firstHasRuntime;
        mode_t modeWhileRunning;
        bool secondHasRuntime;
    };
    const Case cases[] = {
        {"runtime folder set, then unset (cron, su)", true, 0700, false},
        {"unset, then set", false, 0700, true},
        {"set both times", true, 0700, true},
        {"the runtime folder's mode changes while the first runs", true, 0755, true},
    };
    for (const Case& c : cases) {
        chmod(runtimeNative.constData(), 0700);
        setRuntime(c.firstHasRuntime);
        const auto first = Lock();
        QVERIFY2(first->Held(), c.name);
        chmod(runtimeNative.constData(), c.modeWhileRunning);
        setRuntime(c.secondHasRuntime);
        const auto second = Lock();
        QVERIFY2(!second->Held() && second->HeldElsewhere(), c.name);
    }
    chmod(runtimeNative.constData(), 0700);

    // A copy of an earlier release locks only the runtime folder: it keeps a new copy out, and
    // a new copy keeps it out.
    qputenv("XDG_RUNTIME_DIR", runtimeNative);
    const QByteArray oldLock = QFile::encodeName(runtime + QStringLiteral("/Quillet.lock"));
    {
        const int earlier = open(oldLock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(flock(earlier, LOCK_EX | LOCK_NB) == 0);
        QVERIFY(Lock()->HeldElsewhere());
        close(earlier);
    }
    const auto running = Lock();
    QVERIFY(running->Held());
    const int earlier = open(oldLock.constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(earlier >= 0);
    QCOMPARE(flock(earlier, LOCK_EX | LOCK_NB), -1);
    close(earlier);
}

void SingleInstanceTest::aFolderExchangedForALinkGivesNoSecondHolder() {
    EnvGuard runtimeGuard("XDG_RUNTIME_DIR"), configGuard("XDG_CONFIG_HOME");
    qunsetenv("XDG_RUNTIME_DIR");
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    const QByteArray settings = QFile::encodeName(dir.filePath(QStringLiteral("Quillet")));
    const QByteArray link = QFile::encodeName(dir.filePath(QStringLiteral("swap")));
    const QString other = dir.filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(other));
    QVERIFY(chmod(QFile::encodeName(other).constData(), 0700) == 0);
    QVERIFY(symlink(QFile::encodeName(other).constData(), link.constData()) == 0);

    const auto first = Lock();
    QVERIFY(first->Held());
    // Between a check by path and an open by path, the folder is a link to another one.
    std::atomic<bool> stop = false;
    std::atomic<int> exchanges = 0;
    std::thread exchanger([&] {
        while (!stop) {
            if (renameat2(AT_FDCWD, settings.constData(), AT_FDCWD, link.constData(),
                          RENAME_EXCHANGE) == 0) {
                ++exchanges;
            }
        }
    });
    int secondHolders = 0, refused = 0;
    for (int i = 0; i < 2000; ++i) {
        const auto attempt = Lock();
        secondHolders += attempt->Held();
        refused += !attempt->Problem().isEmpty();
    }
    stop = true;
    exchanger.join();
    qInfo("%d exchanges, %d starts refused, none may hold the lock", int(exchanges), refused);
    QVERIFY(exchanges > 0);
    QCOMPARE(secondHolders, 0);
}

void SingleInstanceTest::requestsReachTheRunningCopy() {
    // A folder whose path is longer than a socket's address may be.
    QTemporaryDir base;
    const QString folder = base.filePath(QString(120, QLatin1Char('d')));
    QVERIFY(QDir().mkpath(folder));
    const app::SingleInstance first(Place(folder));
    QVERIFY(first.Held());
    Log log;
    QVERIFY2(first.Channel() >= 0, qPrintable(first.ChannelProblem()));
    app::InstanceServer server(first.Channel(), log.Actions());
    const app::SingleInstance second(Place(folder));
    QVERIFY(second.HeldElsewhere());

    QVERIFY(ForwardWhileServing(second, {app::cli::Action::Start, {}}, "t0k3n-1"));
    QVERIFY(ForwardWhileServing(second, {app::cli::Action::Show, {}}, ""));
    QCOMPARE(log.calls, QStringList({"forward t0k3n-1", "forward "}));

    // A new note and a find wait until the program may take them, in the order asked; the
    // window comes forward at once.
    log.calls.clear();
    log.ready = false;
    QVERIFY(ForwardWhileServing(second, {app::cli::Action::NewNote, {}}, "a"));
    QVERIFY(ForwardWhileServing(second, {app::cli::Action::Find, "caf\xc3\xa9 \"a b\""}, "b"));
    QTest::qWait(300);
    QCOMPARE(log.calls, QStringList({"forward a", "forward b"}));
    log.ready = true;
    QTRY_COMPARE(log.calls, QStringList({"forward a", "forward b", "new note",
                                         QStringLiteral("find caf\u00e9 \"a b\"")}));

    // A token that is no printable word is not passed on.
    log.calls.clear();
    QVERIFY(ForwardWhileServing(second, {app::cli::Action::Show, {}}, "bad token\n"));
    QCOMPARE(log.calls, QStringList({"forward "}));

    // While the program ends, nothing more is taken (the start that asks waits for the lock
    // instead), and what waits is dropped.
    log.calls.clear();
    log.ready = false;
    QVERIFY(ForwardWhileServing(second, {app::cli::Action::NewNote, {}}, ""));
    log.ending = true;
    QVERIFY(!ForwardWhileServing(second, {app::cli::Action::Show, {}}, ""));
    log.ready = true;
    QTest::qWait(300);
    QCOMPARE(log.calls, QStringList({"forward "}));

    // Bytes that are no request, and a peer that says nothing, are dropped without an answer
    // and without holding up the next one.
    log.ending = false;
    log.calls.clear();
    const int folderFd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    const auto connectRaw = [&] {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/Quillet.socket",
                      folderFd);
        [[maybe_unused]] int r =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        return fd;
    };
    const int silent = connectRaw();
    const int junk = connectRaw();
    const char bytes[] = "Quillet\0erase-all\0\0\0";
    QVERIFY(send(junk, bytes, sizeof bytes - 1, MSG_NOSIGNAL) > 0);
    QVERIFY(ForwardWhileServing(second, {app::cli::Action::Show, {}}, ""));
    char answer = 0;
    QTRY_COMPARE(recv(junk, &answer, 1, MSG_DONTWAIT), ssize_t(0));
    close(junk);
    close(silent);
    close(folderFd);
    QCOMPARE(log.calls, QStringList({"forward "}));
}

void SingleInstanceTest::anotherUserIsNotHeard() {
    if (geteuid() != 0) {
        QSKIP("needs root, to run a process as another user");
    }
    QTemporaryDir dir;
    QVERIFY(chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const app::SingleInstance first(Place(dir.path()));
    QVERIFY(first.Held());
    Log log;
    app::InstanceServer server(first.Channel(), log.Actions());
    const QString socketPath = dir.filePath(QStringLiteral("Quillet.socket"));

    // Nobody, through the socket's mode as made, and with it opened to all (as in the moment
    // between its creation and its chmod): refused by the mode, then not heard.
    const char* client = R"(
import socket, sys
s = socket.socket(socket.AF_UNIX)
try:
    s.connect(sys.argv[1])
except OSError:
    sys.exit(1)
try:
    s.sendall(b"Quillet\0show\0\0\0")
    answer = s.recv(1)
except OSError:
    answer = b""
sys.exit(0 if answer else 2)
)";
    for (const mode_t mode : {mode_t(0600), mode_t(0666)}) {
        QVERIFY(chmod(QFile::encodeName(socketPath).constData(), mode) == 0);
        QProcess nobody;
        nobody.start(QStringLiteral("setpriv"), {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                 "/usr/bin/python3", "-c", client, socketPath});
        QVERIFY(nobody.waitForStarted());
        QTRY_VERIFY(nobody.state() == QProcess::NotRunning);
        QCOMPARE(nobody.exitCode(), mode == 0600 ? 1 : 2);
    }
    QTest::qWait(200);
    QVERIFY(log.calls.isEmpty());
}

void SingleInstanceTest::aStartWaitsForAStartingCopyAndTakesOverFromOneThatEnds() {
    EnvGuard runtimeGuard("XDG_RUNTIME_DIR"), configGuard("XDG_CONFIG_HOME");
    qunsetenv("XDG_RUNTIME_DIR");
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));

    // A holder that never opens its channel: the start gives up after its patience.
    auto holder = Lock();
    QVERIFY(holder->Held());
    const int channel = holder->Channel();
    QVERIFY(channel >= 0);
    {
        const app::StartOutcome outcome =
            app::TakeLockOrForward({app::cli::Action::Show, {}}, "", 300ms);
        QVERIFY(outcome.lock->HeldElsewhere());
        QVERIFY(!outcome.forwarded);
    }

    // A holder that ends while the start waits: the start holds the lock then.
    std::thread ender([&] {
        std::this_thread::sleep_for(200ms);
        holder.reset();
    });
    const app::StartOutcome outcome = app::TakeLockOrForward({app::cli::Action::Show, {}}, "", 5s);
    ender.join();
    QVERIFY(outcome.lock->Held());
}

void SingleInstanceTest::aLeftoverSocketIsReplacedAndAFileOfTheUsersKept() {
    QTemporaryDir dir;
    const QString socketPath = dir.filePath(QStringLiteral("Quillet.socket"));
    // The socket of a copy killed with -9: still there, no one listening.
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s",
                      QFile::encodeName(socketPath).constData());
        QVERIFY(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
        close(fd);
    }
    {
        const app::SingleInstance lock(Place(dir.path()));
        QVERIFY(lock.Held());
        QVERIFY2(lock.Channel() >= 0, qPrintable(lock.ChannelProblem()));
    }
    QFile file(socketPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("mine");
    file.close();
    const app::SingleInstance lock(Place(dir.path()));
    QVERIFY(lock.Held());
    QCOMPARE(lock.Channel(), -1);
    QVERIFY2(lock.ChannelProblem().contains(socketPath), qPrintable(lock.ChannelProblem()));
    QCOMPARE(FileBytes(socketPath), QByteArray("mine"));
}

void SingleInstanceTest::theWindowsComeForwardAndActOnceStartedUp() {
    StartedMain started;
    started.WriteProfile();
    started.WriteNotes(2);
    app::InstanceActions actions = app::ActionsOfTheWindows();
    app::InstanceServer server(-1, actions);
    TfrMain* w = started.Start();
    QVERIFY(actions.ready());

    // Behind another window, hidden to the tray, minimised: each time the window comes back,
    // not minimised, and takes the focus from the other window.
    QWidget other;
    other.show();
    for (const auto& away : std::initializer_list<std::function<void()>>{
             [] {}, [w] { w->hide(); }, [w] { w->showMinimized(); }}) {
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        away();
        server.Take({app::cli::Action::Show, {}}, {});
        QTRY_VERIFY(w->isVisible() && !w->isMinimized());
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    // The token never stays behind for the programs Quillet starts.
    server.Take({app::cli::Action::Show, {}}, QStringLiteral("token"));
    QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));

    // A new note while a message box is open waits for it to close, then is made as Ctrl+Insert
    // makes it.
    QVERIFY(NoteField(started.NotesPath(), 3, "Subject") == "<missing>");
    const int rows = w->strgrNotesList->rowCount();
    QString seen;
    bool waited = false;
    AnswerNextModal([&](QWidget* box) {
        server.Take({app::cli::Action::NewNote, {}}, {});
        QTest::qWait(300);
        waited = w->strgrNotesList->rowCount() == rows;
        box->close();
    });
    ShowMessage(QStringLiteral("a box"));
    QVERIFY(waited);
    QTRY_COMPARE(w->strgrNotesList->rowCount(), rows + 1);
    QCOMPARE(w->focusWidget(), static_cast<QWidget*>(w->edtSubject));

    // Find brings the window forward with the text searched in the find bar, its keys there.
    w->hide();
    server.Take({app::cli::Action::Find, "\"note 2\""}, {});
    QTRY_VERIFY(w->isVisible());
    QTRY_VERIFY(w->ActiveSearch());
    QVERIFY(!w->edtFind->isHidden());
    QCOMPARE(w->edtFind->text(), QString("\"note 2\""));
    QCOMPARE(w->edtFind->selectedText(), w->edtFind->text());
    QCOMPARE(w->focusWidget(), static_cast<QWidget*>(w->edtFind));
    QCOMPARE(w->Session().CurrentNote(), 2);
    QCOMPARE(w->ListStatusBar->text(), QString("1 of %1 notes").arg(rows + 1));
}

QUILLET_TEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
