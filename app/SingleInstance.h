#pragma once
// One Quillet per user, and the way to the one that runs: an exclusive flock on Quillet.lock in
// the settings folder, and beside it the socket Quillet.socket on which the running copy takes
// the requests of later starts (a second start, quillet --show, --new-note, --find TEXT).

#include "app/CommandLine.h"
#include "platform/Xdg.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;
class QTimer;

namespace app {

// The lock itself. The lock files are never truncated or removed; the kernel drops the locks
// when the process dies. It fails closed: when the lock cannot be had for certain, Problem()
// says why and the program must not run, since two copies saving one notes file lose each
// other's saves.
class SingleInstance {
public:
    // Takes the lock in `folder`, then the one of earlier releases in `runtime` (when that is a
    // usable folder); either held by another process makes HeldElsewhere(). The holder opens
    // the socket for the requests of later starts; when it cannot, the program still runs and
    // ChannelProblem() says why.
    explicit SingleInstance(platform::xdg::LockPlace folder, platform::xdg::LockPlace runtime = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // This process holds the lock.
    bool Held() const { return fd_ >= 0; }
    // Another running copy holds the lock.
    bool HeldElsewhere() const { return heldElsewhere_; }
    // Why the lock could not be taken, for the user; empty when it is held or held elsewhere.
    const QString& Problem() const { return problem_; }

    // The listening socket while the lock is held; -1 when it could not be opened.
    int Channel() const { return channel_; }
    const QString& ChannelProblem() const { return channelProblem_; }

    // Hands `request` to the copy that holds the lock, with the launcher's Wayland activation
    // token (may be empty), and waits until that copy has taken it or `timeout` has passed.
    // False when there is no one to take it: no socket (yet), a socket of another user, no
    // answer.
    bool Forward(const app::cli::Request& request, const std::string& activationToken,
                 std::chrono::milliseconds timeout) const;

private:
    void OpenChannel();

    platform::xdg::LockPlace folder_;
    int fd_ = -1;
    int runtimeFd_ = -1;
    int channel_ = -1;
    bool heldElsewhere_ = false;
    QString problem_;
    QString channelProblem_;
};

// How a start ends up: holding the lock (the first copy), or with the lock held elsewhere and
// the request handed over (`forwarded`) or not, or with a Problem().
struct StartOutcome {
    std::unique_ptr<SingleInstance> lock;
    bool forwarded = false;
};

// Takes the lock, or hands `request` to the copy that holds it. A copy that holds the lock but
// has not opened its socket yet (it is starting) is asked again until `patience` has passed;
// one that ends meanwhile leaves the lock to this start.
StartOutcome TakeLockOrForward(const app::cli::Request& request, const std::string& activationToken,
                               std::chrono::milliseconds patience = std::chrono::seconds(5));

// What the running copy does for the requests of other starts; app/Forms wires them to the
// windows.
struct InstanceActions {
    // Brings the window, or the dialog open over it, to the front, restored from the tray or
    // from its minimised state; `activationToken` is the launcher's Wayland activation token of
    // the start that asked, empty when there was none.
    std::function<void(const QString& activationToken)> bringForward;
    // Whether an action may run now: start-up has run, no dialog is open, the program is not
    // ending.
    std::function<bool()> ready;
    std::function<void()> newNote;
    // Find across notes, with the text to find.
    std::function<void(const QString& text)> find;
    // The program is ending: nothing more is taken, and what still waits is dropped.
    std::function<bool()> ending;
};

// The running copy's end of the channel: takes the requests that arrive on `channel` from
// processes of this user alone, brings the window forward at once, and runs an action once
// `ready` says that it may (a new note needs the profile chosen and the notes listed).
class InstanceServer : public QObject {
    Q_OBJECT
public:
    InstanceServer(int channel, InstanceActions actions, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Takes one request, as if it had come on the channel: what this copy was started for.
    // False while the program ends: the start that asked then waits for the lock instead, and
    // its request is done by the copy that it starts.
    bool Take(const app::cli::Request& request, const QString& activationToken);

private:
    class Connection;
    bool Taking() const;
    void Accept();
    void RunWaiting();

    InstanceActions actions_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* retry_ = nullptr;
    std::deque<app::cli::Request> waiting_;
};

} // namespace app
