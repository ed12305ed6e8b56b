#include "app/SingleInstance.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Cannot(const QString& why) {
    return QStringLiteral("Quillet cannot start: its single-instance lock cannot be taken, and "
                          "two copies at once would lose each other's notes.\n\n%1")
        .arg(why);
}

QString ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

SingleInstance::SingleInstance(const xdg::LockPlace& place) {
    if (place.folder.isEmpty()) {
        problem_ = Cannot(place.problem);
        return;
    }
    const QString name = QDir(place.folder).filePath(QStringLiteral("Quillet.lock"));
    const QByteArray path = QFile::encodeName(name);
    // O_NOFOLLOW: a link in the lock's place could point anywhere, even at a file that another
    // copy never opens.
    const int fd =
        ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
        const int error = errno;
        problem_ = Cannot(QStringLiteral("The lock file \"%1\" cannot be opened: %2.")
                              .arg(name, error == ELOOP ? QStringLiteral("it is a symbolic link")
                                                        : ErrnoText(error)));
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        problem_ = Cannot(QStringLiteral("The lock file \"%1\" cannot be looked at: %2.")
                              .arg(name, ErrnoText(error)));
    } else if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        problem_ = Cannot(QStringLiteral("The lock file \"%1\" is not a file of yours.").arg(name));
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        heldElsewhere_ = error == EWOULDBLOCK;
        if (!heldElsewhere_)
            problem_ = Cannot(QStringLiteral("The lock file \"%1\" cannot be locked: %2.")
                                  .arg(name, ErrnoText(error)));
    } else {
        fd_ = fd;
        return;
    }
    ::close(fd);
}

SingleInstance::~SingleInstance() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}
