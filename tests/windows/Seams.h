#pragma once
// What the window tests put in place of the program's own parts: the platform's answers about
// the desktop (defined in platform/, declared only here), a small main window for the dialogs
// to work on, and an options dialog whose font and picture choices the test makes.

#include "dialogs/ConfigDlg.h"
#include "platform/Bitmap.h"
#include "platform/DialogsView.h"
#include "platform/Xdg.h"
#include "store/StartUp.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

// Whether the desktop has a tray: -1 asks the system, 0 none, 1 a tray (platform/Desktop.cpp).
namespace platform {
void OverrideTrayAvailable(int available);
} // namespace platform
// Whether the program may place its windows: -1 asks the platform, 0 no, 1 yes; and whether
// the tray icon is a StatusNotifier item: -1 asks the bus, 0 XEmbed, 1 StatusNotifier
// (platform/Session.cpp).
namespace platform {
void OverrideCanPlaceWindows(int canPlace);
} // namespace platform
namespace platform {
void OverrideTrayIsStatusNotifier(int statusNotifier);
} // namespace platform
// The application is no longer ending, so that the windows can run again in the same process
// (platform/Application.cpp).
namespace platform {
void ResetTerminated();
} // namespace platform

// The main window as the dialogs see it, holding what they set. Its fonts start as the
// design's, its pictures as the built-in ones.
class FakeMainWindow : public platform::DialogsView {
public:
    FakeMainWindow() {
        static const char* const kPictures[6] = {"first", "previous", "next",
                                                 "last",  "new",      "remove"};
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            if (const std::optional<QPixmap> picture =
                    platform::LoadBitmap(QStringLiteral(":/images/%1.bmp").arg(kPictures[i]))) {
                pictures[i] = QIcon(*picture);
            }
        }
        for (QFont& font : fonts) {
            font = QFont(QStringLiteral("MS Sans Serif"), 8);
        }
    }

    QString profileName = QStringLiteral("Anne");
    QString notesFile;
    QString exePath = QStringLiteral("/opt/quillet/quillet");
    bool dontPromptRemoval = false;
    int saveDelay = 5000;
    std::array<QFont, 3> fonts;   // by store::FontTarget: Note, Subject, List
    std::array<QColor, 3> colors; // invalid: the window text's
    std::array<QIcon, 6> pictures;
    int fontsApplied = 0;

    QString ActiveProfileName() const override { return profileName; }
    void SetActiveProfileName(const QString& name) override { profileName = name; }
    QString ActiveNotesFile() const override { return notesFile; }
    QString ExePath() const override { return exePath; }
    store::Registry Hive() const override { return platform::xdg::HiveRegistry(); }
    bool DontPromptRemoval() const override { return dontPromptRemoval; }
    void SetDontPromptRemoval(bool dontPrompt) override { dontPromptRemoval = dontPrompt; }
    int SaveDelay() const override { return saveDelay; }
    void SetSaveDelay(int milliseconds) override { saveDelay = milliseconds; }
    QFont CurrentFont(store::FontTarget target, QColor* color) const override {
        if (color) {
            *color = colors[Index(target)];
        }
        return fonts[Index(target)];
    }
    void ApplyFont(store::FontTarget target, const QFont& font, const QColor& color) override {
        fonts[Index(target)] = font;
        colors[Index(target)] = color;
        ++fontsApplied;
    }
    QIcon NavBarImage(int index) const override {
        return index >= 0 && index < 6 ? pictures[static_cast<std::size_t>(index)] : QIcon();
    }
    bool SetNavBarImage(int index, const QString& path) override {
        if (index < 0 || index >= 6 || path.isEmpty()) {
            return false;
        }
        const std::optional<QPixmap> picture = platform::LoadBitmap(path);
        if (!picture) {
            return false;
        }
        pictures[static_cast<std::size_t>(index)] = QIcon(*picture);
        return true;
    }
    store::NotesEncoding encoding = store::NotesEncoding::Windows1252;
    bool byteOrderMark = false;
    // Raised by ConvertNotesFileToUtf8 when set: the conversion failed.
    QString convertFailure;
    int conversions = 0;
    store::NotesEncoding NotesFileEncoding() const override { return encoding; }
    bool NotesFileHasByteOrderMark() const override { return byteOrderMark; }
    store::ConvertOutcome ConvertNotesFileToUtf8() override {
        ++conversions;
        if (!convertFailure.isEmpty()) {
            throw store::StoreError(convertFailure.toStdString());
        }
        encoding = store::NotesEncoding::Utf8;
        return {true, {}};
    }

    std::vector<store::RemovedNote> RemovedNotes() const override { return {}; }
    void RestoreRemovedNote(const store::RemovedNote&) override {}
    void DeleteRemovedNote(const store::RemovedNote&) override {}
    std::vector<store::BackupCopy> BackupCopies() const override { return {}; }
    void RestoreBackup(const store::BackupCopy&) override {}

private:
    static std::size_t Index(store::FontTarget target) { return static_cast<std::size_t>(target); }
};

// The options dialog with the font dialog and the picture-open dialog answered by the test:
// `fontAnswer` gets the target's font and colour and returns false for Cancel; `pictureAnswer`
// returns the chosen path, empty for Cancel. Unset, the real dialogs run.
class AnsweredConfig : public TdlgConfig {
public:
    using TdlgConfig::TdlgConfig;
    std::function<bool(QFont& font, QColor& color)> fontAnswer;
    std::function<QString()> pictureAnswer;

protected:
    bool RunFontDialog(QFont& font, QColor& color) override {
        return fontAnswer ? fontAnswer(font, color) : TdlgConfig::RunFontDialog(font, color);
    }
    QString RunPictureDialog() override {
        return pictureAnswer ? pictureAnswer() : TdlgConfig::RunPictureDialog();
    }
};
