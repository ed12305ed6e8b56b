#pragma once
// A started main window for the window tests: a private XDG world with a profile in single-user
// mode, a notes file, and the windows made as the program makes them (the dialogs through the
// accessors of app/Forms.h, at their first use).

#include "Seams.h"
#include "TestEnv.h"

#include "app/Forms.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/AddUserDlg.h"
#include "dialogs/ConfigDlg.h"
#include "dialogs/ConfirmRemovalDlg.h"
#include "dialogs/ConfirmUserRemovalDlg.h"
#include "dialogs/UsersDlg.h"
#include "main/Main.h"
#include "platform/Application.h"
#include "platform/Xdg.h"
#include "store/HiveLayout.h"
#include "store/IniFile.h"
#include "store/Registry.h"

#include <QFile>
#include <QMessageBox>
#include <QTest>

#include <functional>
#include <string>

class StartedMain {
public:
    StartedMain() { notesPath_ = env_.Path() + "/notes.ini"; }
    ~StartedMain() { Stop(); }

    const TestEnv& Env() const { return env_; }
    QString NotesPath() const { return notesPath_; }
    static store::Registry Reg() { return store::Registry(platform::xdg::HiveFiles()); }

    // The settings key with SingleUser = `name`, and the profile key with Path2Ini; `extra` runs
    // with the profile key open, to write further values.
    void WriteProfile(const QString& name = "Anne",
                      const std::function<void(store::Registry&)>& extra = {}) {
        store::Registry reg = Reg();
        reg.OpenKey(store::hivelayout::kSettingsKey, true);
        reg.WriteFloat(store::hivelayout::kVersion, 1.0);
        reg.WriteBool(store::hivelayout::kLoadAtStartup, false);
        reg.WriteString(store::hivelayout::kSingleUser, name.toStdString());
        reg.WriteString(store::hivelayout::kUsers, name.toStdString() + ";");
        reg.CloseKey();
        reg.OpenKey(store::hivelayout::ProfileKey(name.toStdString()), true);
        reg.WriteString(store::hivelayout::kPath2Ini, notesPath_.toStdString());
        if (extra) {
            extra(reg);
        }
        reg.CloseKey();
    }

    // A notes file of `count` notes with IDs 1..count, subjects "Note i", bodies "Body i".
    void WriteNotes(int count) {
        QByteArray text = "[Notes]\r\nNotes=";
        for (int i = 1; i <= count; ++i) {
            text += QByteArray::number(i) + ";";
        }
        text += "\r\n";
        for (int i = 1; i <= count; ++i) {
            text += "[" + QByteArray::number(i) + "]\r\nSubject=Note " + QByteArray::number(i) +
                    "\r\nDate=01/02/25 10:00:00\r\nNote=Body " + QByteArray::number(i) + "\r\n";
        }
        WriteNotesBytes(text);
    }
    void WriteNotesBytes(const QByteArray& bytes) {
        QFile file(notesPath_);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QByteArray NotesBytes() const { return FileBytes(notesPath_); }

    // Creates the windows, shows the main window and waits for its start-up to have run.
    TfrMain* Start() {
        platform::ResetTerminated();
        app::CreateForms();
        frMain->show();
        if (!QTest::qWaitFor([] { return frMain->StartedUp(); }, 5000)) {
            qWarning("the main window's start-up did not run");
        }
        QTest::qWait(20);
        return frMain;
    }

    // Destroys the windows as the program's end does; the main window's destructor runs the
    // exit save.
    void Stop() { app::DestroyForms(); }

private:
    TestEnv env_;
    QString notesPath_;
};

// The value's bytes as the notes file holds them (Windows-1252).
inline QByteArray NoteBytes(const QString& path, int id, const char* key) {
    return QByteArray::fromStdString(
        store::IniFile(path.toStdString()).ReadString(std::to_string(id), key, "<missing>"));
}

inline QString NoteField(const QString& path, int id, const char* key) {
    return QString::fromStdString(
        store::IniFile(path.toStdString()).ReadString(std::to_string(id), key, "<missing>"));
}

// Clicks OK on the next message box and keeps its text.
inline void AnswerMessage(QString* text) {
    AnswerNextModal([text](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (text) {
                *text = box->text();
            }
            box->accept();
        } else {
            w->close();
        }
    });
}
