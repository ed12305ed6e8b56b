#pragma once
// Shared by the profile dialogs' tests: a private hive with a profile list, and a script of
// answers for the modal dialogs that the profile dialogs open one after another.

#include "Seams.h"
#include "TestEnv.h"

#include "dialogs/AddUserDlg.h"
#include "dialogs/ConfirmUserRemovalDlg.h"
#include "dialogs/FirstUse.h"
#include "dialogs/UsersDlg.h"
#include "platform/Xdg.h"
#include "store/HiveLayout.h"
#include "store/Registry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Answers the modal widgets that appear while it lives, in order, one answer each; a modal
// widget beyond the script, or one still open 3 s after its answer (while no other has
// appeared), is closed and counted as unexpected. A widget that stays open after
// its answer (a file dialog under its own message box) is answered again by the next entry
// once another widget has been answered.
class ModalScript {
public:
    using Answer = std::function<void(QWidget*)>;
    explicit ModalScript(std::vector<Answer> answers = {})
        : answers_(std::move(answers)), timer_(std::make_unique<QTimer>()) {
        timer_->setInterval(10);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { Tick(); });
        timer_->start();
    }
    ~ModalScript() { timer_->stop(); }
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    bool Done() const { return next_ == answers_.size(); }
    int Unexpected() const { return unexpected_; }

private:
    void Tick() {
        if (last_ && !last_->isVisible()) {
            last_ = nullptr;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            return;
        }
        if (modal == last_) {
            // An answer that failed half-way must fail the test, not hang it.
            if (answered_.elapsed() > kStuckMs) {
                ++unexpected_;
                modal->close();
                answered_.restart();
            }
            return;
        }
        last_ = modal;
        answered_.restart();
        if (next_ < answers_.size()) {
            // Run outside this timer's own event: Qt does not re-enter a timer, and an answer
            // may open the next modal widget, which this timer must then answer.
            QTimer::singleShot(0, modal, [answer = answers_[next_++], modal] { answer(modal); });
        } else {
            ++unexpected_;
            modal->close();
        }
    }

    static constexpr int kStuckMs = 3000;
    std::vector<Answer> answers_;
    QElapsedTimer answered_;
    std::size_t next_ = 0;
    int unexpected_ = 0;
    QPointer<QWidget> last_;
    std::unique_ptr<QTimer> timer_;
};

// A private XDG world with the settings key, for one test.
class ProfilesWorld {
public:
    static store::Registry Reg() { return store::Registry(platform::xdg::HiveFiles()); }

    // The settings key as the first start leaves it, plus the profile list and LastUser.
    void WriteSettings(const std::string& users, const std::string& lastUser = {}) {
        store::Registry reg = Reg();
        reg.OpenKey(store::hivelayout::kSettingsKey, true);
        reg.WriteFloat(store::hivelayout::kVersion, store::hivelayout::kVersionValue);
        reg.WriteBool(store::hivelayout::kLoadAtStartup, true);
        reg.WriteString(store::hivelayout::kUsers, users);
        if (!lastUser.empty()) {
            reg.WriteString(store::hivelayout::kLastUser, lastUser);
        }
        reg.CloseKey();
    }
    void WriteSetting(std::string_view name, const std::string& value) {
        store::Registry reg = Reg();
        reg.OpenKey(store::hivelayout::kSettingsKey, true);
        reg.WriteString(name, value);
        reg.CloseKey();
    }
    // A key at the absolute `path` holding one string value.
    void WriteKey(const std::string& path, const std::string& pathToNotes) {
        store::Registry reg = Reg();
        reg.OpenKey(path, true);
        reg.WriteString(store::hivelayout::kPath2Ini, pathToNotes);
        reg.CloseKey();
    }

    static std::string Setting(std::string_view name) {
        store::Registry reg = Reg();
        reg.OpenKey(store::hivelayout::kSettingsKey, false);
        return reg.ReadString(name);
    }
    static bool SettingExists(std::string_view name) {
        store::Registry reg = Reg();
        return reg.OpenKey(store::hivelayout::kSettingsKey, false) && reg.ValueExists(name);
    }
    static bool KeyExists(const std::string& path) { return Reg().KeyExists(path); }
    static std::string Path2Ini(const std::string& profile) {
        return ProfileValue(profile, store::hivelayout::kPath2Ini);
    }
    static std::string ProfileValue(const std::string& profile, std::string_view name) {
        store::Registry reg = Reg();
        if (!reg.OpenKey(store::hivelayout::ProfileKey(profile), false)) {
            return "<no key>";
        }
        return reg.ReadString(name);
    }

    QByteArray HiveText() const {
        QFile file(QString::fromStdString(platform::xdg::HiveFiles().hiveFile.string()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString Path() const { return env_.Path(); }

private:
    TestEnv env_;
};

// The dialogs that the profile dialog makes at their first use, as the program's globals.
inline void DeleteProfileSubDialogs() {
    delete dlgAddUser;
    dlgAddUser = nullptr;
    delete dlgConfirmUserRemoval;
    dlgConfirmUserRemoval = nullptr;
}

inline QStringList Items(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) {
        items << list->item(i)->text();
    }
    return items;
}

inline int SelectedRow(const QListWidget* list) {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}
