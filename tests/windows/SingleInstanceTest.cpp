// The single-instance lock: held once, refused for certain where it could be steered.
#include "app/SingleInstance.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void heldByOneObjectAtATime();
    void refusesALockFileItCannotTrust();
    void noSafeFolderIsReportedWithItsReason();
};

void SingleInstanceTest::heldByOneObjectAtATime() {
    QTemporaryDir dir;
    const xdg::LockPlace place{dir.path(), {}};
    {
        const SingleInstance first(place);
        QVERIFY(first.Held());
        // flock holds between open file descriptions, as between two processes.
        const SingleInstance second(place);
        QVERIFY(!second.Held());
        QVERIFY(second.HeldElsewhere());
        QVERIFY(second.Problem().isEmpty());
    }
    const SingleInstance again(place);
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
        const SingleInstance instance(xdg::LockPlace{dir.path(), {}});
        QVERIFY2(!instance.Held() && !instance.HeldElsewhere(), c.name);
        QVERIFY2(instance.Problem().contains(lock), qPrintable(instance.Problem()));
        QVERIFY2(instance.Problem().contains(words), qPrintable(instance.Problem()));
        QVERIFY2(!QFile::exists(elsewhere), c.name);
    }
}

void SingleInstanceTest::noSafeFolderIsReportedWithItsReason() {
    const SingleInstance instance(xdg::LockPlace{{}, QStringLiteral("The folder \"/x\" is bad.")});
    QVERIFY(!instance.Held());
    QVERIFY(!instance.HeldElsewhere());
    QVERIFY(instance.Problem().startsWith(QStringLiteral("Quillet cannot start")));
    QVERIFY(instance.Problem().contains(QStringLiteral("The folder \"/x\" is bad.")));
}

QTEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
