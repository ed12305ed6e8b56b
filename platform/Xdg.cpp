#include "platform/Xdg.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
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

QString DataHome() {
    const QString fromEnv = AbsoluteFromEnv("XDG_DATA_HOME");
    return fromEnv.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : fromEnv;
}

std::filesystem::path RecoveryFolder() {
    return ToPath(DataHome() + QStringLiteral("/Quillet/recovery"));
}

store::HiveLocation Hive() {
    const QString config = ConfigHome();
    return {ToPath(config + QStringLiteral("/Quillet/registry.reg")),
            ToPath(config + QStringLiteral("/autostart/Quillet.desktop"))};
}

store::Registry HiveRegistry() {
    return store::Registry(Hive());
}

namespace {

// Why `folder` cannot hold the lock; empty when it can. `exactMode` asks for 0700 as the XDG
// rules ask of the runtime folder; otherwise no one but its owner may write it.
QString FolderProblem(const QString& folder, bool exactMode) {
    struct stat st {};
    if (lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return QString::fromLocal8Bit(strerror(errno));
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("it is a symbolic link");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("it is not a folder");
    if (st.st_uid != geteuid())
        return QStringLiteral("it belongs to another user");
    const mode_t mode = st.st_mode & 07777;
    if (exactMode ? mode != 0700 : (mode & 0022) != 0)
        return QStringLiteral("its mode is %1, not 0700").arg(mode, 4, 8, QLatin1Char('0'));
    return {};
}

// Creates the missing folders down to `folder`, each with mode 0700 as the XDG rules ask.
void CreatePrivateFolders(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    for (qsizetype slash = native.indexOf('/', 1); slash >= 0;
         slash = native.indexOf('/', slash + 1))
        mkdir(native.left(slash).constData(), 0700);
    mkdir(native.constData(), 0700);
}

QString Unusable(const QString& folder, const QString& why) {
    return QStringLiteral("The folder \"%1\" cannot hold the lock: %2.").arg(folder, why);
}

} // namespace

LockPlace LockFolder() {
    QStringList problems;
    const QString runtime = AbsoluteFromEnv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) {
        problems << QStringLiteral("XDG_RUNTIME_DIR is not set.");
    } else if (const QString why = FolderProblem(runtime, true); why.isEmpty()) {
        return {runtime, {}};
    } else {
        problems << Unusable(runtime, why);
    }

    const QString settings = ConfigHome() + QStringLiteral("/Quillet");
    CreatePrivateFolders(settings);
    if (const QString why = FolderProblem(settings, false); why.isEmpty())
        return {settings, {}};
    else
        problems << Unusable(settings, why);
    return {{}, problems.join(QLatin1Char('\n'))};
}

} // namespace xdg
