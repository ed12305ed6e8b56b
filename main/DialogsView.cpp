// The main window as the dialogs see it: its published state. The save delay, the fonts, the
// navigation pictures and the removal prompt are set where the window keeps them (Editing.cpp,
// Layout.cpp, StartUpExit.cpp).

#include "main/Main.h"

#include "platform/StringTable.h"
#include "platform/Text.h"
#include "platform/Xdg.h"
#include "store/Backups.h"
#include "store/DataFolder.h"

#include <QFile>

#include <ctime>

QString TfrMain::ActiveProfileName() const {
    return FProfileName;
}

void TfrMain::SetActiveProfileName(const QString& name) {
    FProfileName = name;
}

QString TfrMain::ActiveNotesFile() const {
    return FNotesFile;
}

QString TfrMain::ExePath() const {
    return FExePath;
}

store::Registry TfrMain::Hive() const {
    // A copy shares what the other has read.
    return FStartUpHive ? *FStartUpHive : platform::xdg::HiveRegistry();
}

bool TfrMain::DontPromptRemoval() const {
    return FDontPromptRemoval;
}

store::NotesEncoding TfrMain::NotesFileEncoding() const {
    return FSession.Encoding();
}

bool TfrMain::NotesFileHasByteOrderMark() const {
    return FSession.HasByteOrderMark();
}

store::ConvertOutcome TfrMain::ConvertNotesFileToUtf8() {
    // A copy of its own, so that a failure is told whether or not an earlier one was.
    store::Backups backups(
        store::ProfileDataFolder(platform::xdg::DataFolder(), platform::ToStd(FProfileName)));
    const std::filesystem::path file = FSession.Path();
    store::ConvertOutcome outcome = FSession.ConvertToUtf8([&] {
        // The old file must be there to go back to: no copy, no conversion.
        const store::Backups::Outcome copy = backups.BeforeRewrite(file, std::time(nullptr));
        if (copy.failed) {
            throw store::StoreError(
                platform::ToStd(LoadStr(1914).arg(platform::FromStd(copy.tell))));
        }
    });
    // The texts are the same characters as before; the list is shown again from the file.
    FillNotesList();
    SelectRowOfCurrentNote();
    if (!outcome.notice.empty()) {
        StatusBarPanel0->setText(platform::FromStd(outcome.notice));
    }
    return outcome;
}
