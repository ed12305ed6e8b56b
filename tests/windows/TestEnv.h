#pragma once
// Shared by the window tests: a private XDG world in a temporary folder, and the answering of
// modal dialogs, which block the test until someone closes them.

#include "platform/Application.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>

#include <functional>
#include <memory>

// Points XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR into a fresh temporary folder for
// the lifetime of the object and puts the previous values back afterwards.
class TestEnv {
public:
    TestEnv()
        : oldConfig_(qgetenv("XDG_CONFIG_HOME")), oldRuntime_(qgetenv("XDG_RUNTIME_DIR")),
          oldData_(qgetenv("XDG_DATA_HOME")),
          hadConfig_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")),
          hadRuntime_(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")),
          hadData_(qEnvironmentVariableIsSet("XDG_DATA_HOME")) {
        QDir root(dir_.path());
        root.mkpath(QStringLiteral("config"));
        root.mkpath(QStringLiteral("runtime"));
        root.mkpath(QStringLiteral("data"));
        QFile::setPermissions(RuntimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigHome()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(RuntimeDir()));
        // The removed notes, the copies of the notes file and the conflict copies go there,
        // never into the home.
        qputenv("XDG_DATA_HOME", QFile::encodeName(DataHome()));
    }
    ~TestEnv() {
        Restore("XDG_CONFIG_HOME", hadConfig_, oldConfig_);
        Restore("XDG_RUNTIME_DIR", hadRuntime_, oldRuntime_);
        Restore("XDG_DATA_HOME", hadData_, oldData_);
    }
    TestEnv(const TestEnv&) = delete;
    TestEnv& operator=(const TestEnv&) = delete;

    bool IsValid() const { return dir_.isValid(); }
    QString Path() const { return dir_.path(); }
    QString ConfigHome() const { return dir_.path() + QStringLiteral("/config"); }
    QString RuntimeDir() const { return dir_.path() + QStringLiteral("/runtime"); }
    QString DataHome() const { return dir_.path() + QStringLiteral("/data"); }

private:
    static void Restore(const char* name, bool had, const QByteArray& value) {
        if (had) {
            qputenv(name, value);
        } else {
            qunsetenv(name);
        }
    }

    QTemporaryDir dir_;
    QByteArray oldConfig_, oldRuntime_, oldData_;
    bool hadConfig_, hadRuntime_, hadData_;
};

// Qt's own dialogs keep their state in QtProject.conf under the XDG_CONFIG_HOME of the first
// test that opens one, and write it again each time one closes, after that test's folder is
// gone: the folder came back after every run. Their state goes to a folder of the test
// program's own instead, made before main() and removed after it.
class QtSettingsSandbox {
public:
    QtSettingsSandbox() : dir_(QDir::tempPath() + QStringLiteral("/quillet-qtsettings-XXXXXX")) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    }

private:
    QTemporaryDir dir_;
};
inline const QtSettingsSandbox qtSettingsSandbox;

// A file's bytes; empty when it cannot be read.
inline QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Calls `answer` on the next modal widget to appear, polling every 20 ms for up to 5 s. The
// widget that is modal at the time of the call (an open dialog whose button will raise the
// next one) is passed over. Call it before the code that opens the dialog.
inline void AnswerNextModal(const std::function<void(QWidget*)>& answer) {
    auto* timer = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    QPointer<QWidget> already = QApplication::activeModalWidget();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, already, answer]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != already && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
            return;
        }
        if (++*tries >= 250) {
            timer->stop();
            timer->deleteLater();
            qWarning("AnswerNextModal: no modal widget appeared within 5 s");
        }
    });
    timer->start();
}

// QtTest's main with the program's own application object, so that an exception escaping a
// handler reaches its error box as in the program.
#define QUILLET_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char** argv) {                                                              \
        platform::QuilletApplication app(argc, argv);                                              \
        QApplication::setQuitOnLastWindowClosed(false);                                            \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
