#include "app/SingleInstance.h"

#include <QDir>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SingleInstance::SingleInstance(const QString& folder) {
    if (folder.isEmpty()) {
        std::fprintf(stderr, "Quillet: no safe folder for the single-instance lock\n");
        return;
    }
    const QByteArray path = QFile::encodeName(QDir(folder).filePath("Quillet.lock"));
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        std::fprintf(stderr, "Quillet: cannot open the lock %s\n", path.constData());
        return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        heldElsewhere_ = (errno == EWOULDBLOCK);
        ::close(fd_);
        fd_ = -1;
    }
}

SingleInstance::~SingleInstance() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}
