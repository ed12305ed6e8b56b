#include "platform/Xdg.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace xdg {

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

store::HiveLocation Hive() {
    const QString config = ConfigHome();
    return {ToPath(config + QStringLiteral("/Quillet/registry.reg")),
            ToPath(config + QStringLiteral("/autostart/Quillet.desktop"))};
}

store::Registry HiveRegistry() {
    return store::Registry(Hive());
}

QString LockFolder() {
    const QString runtime = AbsoluteFromEnv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime;

    // A shared temporary folder: anyone could have made the name first, as a link or a
    // folder of their own, to steer or hold our lock.
    const uid_t uid = geteuid();
    const QString folder = QDir::tempPath() + QStringLiteral("/quillet-") + QString::number(uid);
    const QByteArray native = QFile::encodeName(folder);
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st {};
    if (lstat(native.constData(), &st) != 0)
        return {};
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 0777) != 0700)
        return {};
    return folder;
}

} // namespace xdg
