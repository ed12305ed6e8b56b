#include "app/SingleInstance.h"

#include "platform/StringTable.h"

#include <QDir>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace app {

namespace {

constexpr const char* kLockName = "Quillet.lock";
constexpr const char* kSocketName = "Quillet.socket";
// The requests on the wire: this word, the action, the text to find and the activation token,
// each ended by a NUL; the answer is one byte, once the request is taken.
constexpr std::string_view kMagic = "Quillet";
constexpr char kTaken = '1';
// More than any command line can carry: a peer that sends more is not one of ours.
constexpr std::size_t kMaxRequest = 1 << 20;

QString ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString Cannot(const QString& why) {
    return LoadStr(1150) + QStringLiteral("\n\n") + why;
}

// The socket's address, through the folder as it was opened and checked: a path that the kernel
// resolves to that very folder, and short enough for sun_path whatever the folder's own path.
std::optional<sockaddr_un> SocketAddress(int folderFd) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int length = std::snprintf(address.sun_path, sizeof address.sun_path,
                                     "/proc/self/fd/%d/%s", folderFd, kSocketName);
    if (length <= 0 || std::size_t(length) >= sizeof address.sun_path) {
        return std::nullopt;
    }
    return address;
}

// The user the process at the other end of `fd` runs as.
std::optional<uid_t> PeerUid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return std::nullopt;
    }
    return credentials.uid;
}

const char* ActionName(app::cli::Action action) {
    switch (action) {
    case app::cli::Action::Start:
        return "start";
    case app::cli::Action::Show:
        return "show";
    case app::cli::Action::NewNote:
        return "new-note";
    case app::cli::Action::Find:
        return "find";
    }
    return "start";
}

std::optional<app::cli::Action> ActionNamed(std::string_view name) {
    for (app::cli::Action action : {app::cli::Action::Start, app::cli::Action::Show,
                                    app::cli::Action::NewNote, app::cli::Action::Find}) {
        if (name == ActionName(action)) {
            return action;
        }
    }
    return std::nullopt;
}

std::string Encode(const app::cli::Request& request, const std::string& token) {
    std::string bytes(kMagic);
    for (const std::string_view field : {std::string_view(ActionName(request.action)),
                                         std::string_view(request.text), std::string_view(token)}) {
        (bytes += '\0') += field;
    }
    return bytes += '\0';
}

// An activation token is an opaque word of printable ASCII; anything else is not passed on to
// the compositor.
bool PlausibleToken(std::string_view token) {
    if (token.empty() || token.size() > 4096) {
        return false;
    }
    for (const char c : token) {
        if (c <= ' ' || c > '~') {
            return false;
        }
    }
    return true;
}

struct Received {
    app::cli::Request request;
    QString token;
};

// The request in `bytes`: nothing while it is not complete, and nothing for bytes that are no
// request (the caller drops the peer when they are complete, or too many).
std::optional<Received> Decode(std::string_view bytes) {
    std::array<std::string_view, 4> fields;
    for (std::string_view& field : fields) {
        const std::size_t end = bytes.find('\0');
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        field = bytes.substr(0, end);
        bytes.remove_prefix(end + 1);
    }
    const auto action = ActionNamed(fields[1]);
    if (fields[0] != kMagic || !action || !bytes.empty()) {
        return std::nullopt;
    }
    Received received{{*action, std::string(fields[2])}, {}};
    if (PlausibleToken(fields[3])) {
        received.token = QString::fromLatin1(fields[3].data(), qsizetype(fields[3].size()));
    }
    return received;
}

// Whether two descriptors name one file: a runtime folder that is the settings folder itself
// holds one lock, which a second open file would find held by this very process.
bool SameFile(int a, int b) {
    struct stat first {
    }, second{};
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool Complete(std::string_view bytes) {
    return std::count(bytes.begin(), bytes.end(), '\0') >= 4;
}

} // namespace

SingleInstance::SingleInstance(platform::xdg::LockPlace folder, platform::xdg::LockPlace runtime)
    : folder_(std::move(folder)) {
    if (folder_.fd < 0) {
        problem_ = Cannot(folder_.problem);
        return;
    }
    const QString name = QDir(folder_.folder).filePath(QString::fromLatin1(kLockName));
    // Through the folder as it was checked; O_NOFOLLOW: a link in the lock's place could point
    // anywhere, even at a file that another copy never opens.
    const int fd =
        ::openat(folder_.fd, kLockName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
        const int error = errno;
        problem_ =
            Cannot(LoadStr(1156).arg(name, error == ELOOP ? LoadStr(1152) : ErrnoText(error)));
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        problem_ = Cannot(LoadStr(1156).arg(name, ErrnoText(errno)));
    } else if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        problem_ = Cannot(LoadStr(1157).arg(name));
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        heldElsewhere_ = error == EWOULDBLOCK;
        if (!heldElsewhere_) {
            problem_ = Cannot(LoadStr(1158).arg(name, ErrnoText(error)));
        }
    } else {
        fd_ = fd;
    }
    if (fd_ < 0) {
        ::close(fd);
        return;
    }

    // The earlier releases' lock: held elsewhere, it means one of them runs on this account.
    // Any other trouble with it is no reason to stop, since the lock above decides.
    if (runtime.fd >= 0 && !SameFile(runtime.fd, folder_.fd)) {
        const int old = ::openat(runtime.fd, kLockName,
                                 O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (old >= 0 && ::flock(old, LOCK_EX | LOCK_NB) == 0) {
            runtimeFd_ = old;
        } else {
            const bool elsewhere = old >= 0 && errno == EWOULDBLOCK;
            if (old >= 0) {
                ::close(old);
            }
            if (elsewhere) {
                ::close(fd_);
                fd_ = -1;
                heldElsewhere_ = true;
                return;
            }
        }
    }
    OpenChannel();
}

void SingleInstance::OpenChannel() {
    const auto address = SocketAddress(folder_.fd);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (!address || fd < 0) {
        channelProblem_ = ErrnoText(fd < 0 ? errno : ENAMETOOLONG);
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    // A socket left by a copy that was killed; only this process may replace it now, since it
    // holds the lock. Anything else in its place is the user's, and stays.
    struct stat st {};
    if (::fstatat(folder_.fd, kSocketName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(st.st_mode)) {
        ::unlinkat(folder_.fd, kSocketName, 0);
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::fchmodat(folder_.fd, kSocketName, 0600, 0) != 0 || ::listen(fd, 16) != 0) {
        channelProblem_ =
            QStringLiteral("%1/%2: %3")
                .arg(folder_.folder, QString::fromLatin1(kSocketName), ErrnoText(errno));
        ::close(fd);
        return;
    }
    channel_ = fd;
}

SingleInstance::~SingleInstance() {
    if (channel_ >= 0) {
        // Removed while the lock is still held, so that it never goes away under a later holder.
        ::unlinkat(folder_.fd, kSocketName, 0);
        ::close(channel_);
    }
    if (runtimeFd_ >= 0) {
        ::close(runtimeFd_);
    }
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

bool SingleInstance::Forward(const app::cli::Request& request, const std::string& activationToken,
                             std::chrono::milliseconds timeout) const {
    const auto address = SocketAddress(folder_.fd);
    if (!heldElsewhere_ || !address) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    timeval wait{};
    wait.tv_sec = timeout.count() / 1000;
    wait.tv_usec = (timeout.count() % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    bool taken = false;
    // The other end must be this user's: a socket of anyone else would learn the text to find.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 &&
        PeerUid(fd) == ::geteuid()) {
        const std::string bytes = Encode(request, activationToken);
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += std::size_t(n);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd answer{fd, POLLIN, 0};
        char byte = 0;
        taken = sent == bytes.size() && left.count() > 0 &&
                ::poll(&answer, 1, int(left.count())) > 0 && ::recv(fd, &byte, 1, 0) == 1 &&
                byte == kTaken;
    }
    ::close(fd);
    return taken;
}

StartOutcome TakeLockOrForward(const app::cli::Request& request, const std::string& activationToken,
                               std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        StartOutcome outcome{std::make_unique<SingleInstance>(platform::xdg::LockFolder(),
                                                              platform::xdg::RuntimeLockFolder())};
        if (!outcome.lock->HeldElsewhere()) {
            return outcome;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        outcome.forwarded = outcome.lock->Forward(request, activationToken, left);
        if (outcome.forwarded || std::chrono::steady_clock::now() >= deadline) {
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// One peer on the channel: its request is read without blocking the window, within a few
// seconds and a size that no command line reaches.
class InstanceServer::Connection : public QObject {
public:
    Connection(int fd, InstanceServer* server) : QObject(server), fd_(fd), server_(server) {
        auto* notifier = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &Connection::Read);
        QTimer::singleShot(std::chrono::seconds(5), this, &QObject::deleteLater);
    }
    ~Connection() override { ::close(fd_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

private:
    void Read() {
        std::array<char, 4096> chunk;
        for (;;) {
            const ssize_t n = ::recv(fd_, chunk.data(), chunk.size(), MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                return;
            }
            if (n <= 0 || bytes_.size() + std::size_t(n) > kMaxRequest) {
                Drop();
                return;
            }
            bytes_.append(chunk.data(), std::size_t(n));
            if (Complete(bytes_)) {
                break;
            }
        }
        const auto received = Decode(bytes_);
        // The answer goes before the request is done: a new note may open a message box, and
        // the start that asked must not wait for it.
        if (received && server_->Taking()) {
            [[maybe_unused]] const auto sent = ::send(fd_, &kTaken, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        Drop();
        if (received) {
            server_->Take(received->request, received->token);
        }
    }
    void Drop() {
        for (auto* notifier : findChildren<QSocketNotifier*>()) {
            notifier->setEnabled(false);
        }
        deleteLater();
    }

    int fd_;
    InstanceServer* server_;
    std::string bytes_;
};

InstanceServer::InstanceServer(int channel, InstanceActions actions, QObject* parent)
    : QObject(parent), actions_(std::move(actions)), retry_(new QTimer(this)) {
    // A dialog can stay open for long: the waiting action looks again a few times a second,
    // and only while one waits.
    retry_->setInterval(std::chrono::milliseconds(100));
    connect(retry_, &QTimer::timeout, this, &InstanceServer::RunWaiting);
    if (channel >= 0) {
        notifier_ = new QSocketNotifier(channel, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &InstanceServer::Accept);
    }
}

InstanceServer::~InstanceServer() = default;

void InstanceServer::Accept() {
    for (;;) {
        const int fd =
            ::accept4(int(notifier_->socket()), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            return;
        }
        // The socket's folder and mode keep others out already; a peer of another user that
        // got in all the same is not heard.
        if (PeerUid(fd) != ::geteuid()) {
            ::close(fd);
            continue;
        }
        new Connection(fd, this);
    }
}

bool InstanceServer::Taking() const {
    return !actions_.ending || !actions_.ending();
}

bool InstanceServer::Take(const app::cli::Request& request, const QString& activationToken) {
    if (!Taking()) {
        return false;
    }
    if (actions_.bringForward) {
        actions_.bringForward(activationToken);
    }
    if (request.action == app::cli::Action::NewNote || request.action == app::cli::Action::Find) {
        waiting_.push_back(request);
        RunWaiting();
    }
    return true;
}

void InstanceServer::RunWaiting() {
    if (!Taking()) {
        waiting_.clear();
    }
    while (!waiting_.empty() && (!actions_.ready || actions_.ready())) {
        const app::cli::Request request = waiting_.front();
        waiting_.pop_front();
        // An action that fails tells the user itself (the default error box); the next one
        // still runs at the next look.
        if (!waiting_.empty()) {
            retry_->start();
        }
        if (request.action == app::cli::Action::NewNote && actions_.newNote) {
            actions_.newNote();
        } else if (request.action == app::cli::Action::Find && actions_.find) {
            actions_.find(QString::fromUtf8(request.text.data(), qsizetype(request.text.size())));
        }
    }
    if (waiting_.empty()) {
        retry_->stop();
    } else if (!retry_->isActive()) {
        retry_->start();
    }
}

} // namespace app
