#include "platform/Xdg.h"

#include "platform/StringTable.h"
#include "store/FileIo.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::xdg {

namespace {

// A relative path in these variables is not a usable base folder: it is ignored, as the XDG
// base-directory rules say.
QString AbsoluteFromEnv(const char* name) {
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? value : QString();
}

std::filesystem::path ToPath(const QString& s) {
    return std::filesystem::path(QFile::encodeName(s).toStdString());
}

} // namespace

QString ConfigHome() {
    const QString fromEnv = AbsoluteFromEnv("XDG_CONFIG_HOME");
    return fromEnv.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : fromEnv;
}

QString DataHome() {
    const QString fromEnv = AbsoluteFromEnv("XDG_DATA_HOME");
    return fromEnv.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : fromEnv;
}

std::filesystem::path DataFolder() {
    return ToPath(DataHome() + QStringLiteral("/Quillet"));
}

std::filesystem::path RecoveryFolder() {
    return ToPath(DataHome() + QStringLiteral("/Quillet/.recovery"));
}

store::HiveLocation HiveFiles() {
    const QString config = ConfigHome();
    return {ToPath(config + QStringLiteral("/Quillet/registry.reg")),
            ToPath(config + QStringLiteral("/autostart/Quillet.desktop"))};
}

store::Registry HiveRegistry() {
    return store::Registry(HiveFiles());
}

LockPlace::LockPlace(QString folder, int fd, QString problem)
    : folder(std::move(folder)), fd(fd), problem(std::move(problem)) {}

LockPlace::~LockPlace() {
    if (fd >= 0) {
        ::close(fd);
    }
}

LockPlace::LockPlace(LockPlace&& other) noexcept
    : folder(std::move(other.folder)), fd(std::exchange(other.fd, -1)),
      problem(std::move(other.problem)) {}

LockPlace& LockPlace::operator=(LockPlace&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) {
            ::close(fd);
        }
        folder = std::move(other.folder);
        fd = std::exchange(other.fd, -1);
        problem = std::move(other.problem);
    }
    return *this;
}

namespace {

// Creates the missing folders down to `folder`, each with mode 0700 as the XDG rules ask. A
// folder that cannot be made is told by the open that follows, which names what is wrong.
void CreatePrivateFolders(const QString& folder) {
    try {
        store::CreateFolders(QFile::encodeName(folder).toStdString());
    } catch (const store::StoreError&) {
    }
}

QString ModeText(mode_t mode) {
    return QStringLiteral("%1").arg(mode, 4, 8, QLatin1Char('0'));
}

// Why the folder opened as `fd` cannot hold the lock; empty when it can.
QString OpenedFolderProblem(int fd, ModeRule rule) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode)) {
        return LoadStr(1153);
    }
    if (st.st_uid != ::geteuid()) {
        return LoadStr(1154);
    }
    const mode_t mode = st.st_mode & 07777;
    if (rule == ModeRule::Exactly0700 && mode != 0700) {
        return LoadStr(1159).arg(ModeText(mode));
    }
    if (rule == ModeRule::OwnerWritesAlone && (mode & 0022) != 0) {
        return LoadStr(1155).arg(ModeText(mode));
    }
    return {};
}

} // namespace

LockPlace OpenLockFolder(const QString& folder, ModeRule rule) {
    const auto unusable = [&](const QString& why) {
        return LockPlace(folder, -1, LoadStr(1151).arg(folder, why));
    };
    // O_NOFOLLOW: a link in the folder's place could lead anywhere, to a folder that another
    // copy never opens. O_DIRECTORY refuses anything else that is not a folder.
    const int fd = ::open(QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // Refused either way; a look by path tells which it was, for the message alone.
        struct stat st {};
        if ((error == ENOTDIR || error == ELOOP) &&
            ::lstat(QFile::encodeName(folder).constData(), &st) == 0) {
            return unusable(S_ISLNK(st.st_mode) ? LoadStr(1152) : LoadStr(1153));
        }
        return unusable(QString::fromLocal8Bit(std::strerror(error)));
    }
    if (const QString why = OpenedFolderProblem(fd, rule); !why.isEmpty()) {
        ::close(fd);
        return unusable(why);
    }
    return LockPlace(folder, fd, {});
}

LockPlace LockFolder() {
    const QString settings = ConfigHome() + QStringLiteral("/Quillet");
    CreatePrivateFolders(settings);
    return OpenLockFolder(settings, ModeRule::OwnerWritesAlone);
}

LockPlace RuntimeLockFolder() {
    const QString runtime = AbsoluteFromEnv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) {
        return {};
    }
    return OpenLockFolder(runtime, ModeRule::Exactly0700);
}

} // namespace platform::xdg
