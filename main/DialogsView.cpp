// The main window as the dialogs see it: its published state. The save delay, the fonts, the
// navigation pictures and the removal prompt are set where the window keeps them (Editing.cpp,
// Layout.cpp, StartUpExit.cpp).

#include "main/Main.h"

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

bool TfrMain::DontPromptRemoval() const {
    return FDontPromptRemoval;
}
