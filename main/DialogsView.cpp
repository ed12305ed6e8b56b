// The main window as the dialogs see it: its published state. The save delay, the fonts, the
// navigation pictures and the removal prompt are set where the window keeps them (Editing.cpp,
// Layout.cpp, StartUpExit.cpp).

#include "main/Main.h"

#include "platform/Xdg.h"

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
    return FStartUpHive ? *FStartUpHive : xdg::HiveRegistry();
}

bool TfrMain::DontPromptRemoval() const {
    return FDontPromptRemoval;
}
