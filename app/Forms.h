#pragma once

#include "app/SingleInstance.h"

class TdlgAbout;
class TdlgConfig;
class TdlgConfirmRemoval;
class TdlgRemovedNotes;
class TdlgRestoreBackup;
class TdlgUsers;

namespace app {

// The program's seven windows. The main window is made first; each dialog when it is first
// needed, on the main window's behalf, and then kept. They are destroyed in the reverse of the
// design's order (the about box first, the main window last, whose destructor runs the exit
// save a second time). Which dialog the main window opens for which command is wired here, so
// that the main window needs none of them and they see only what DialogsView lets them.
void CreateForms();
void DestroyForms();

// The dialogs that the main window opens, made at their first use: the profile dialog
// (dlgUsers), the note removal confirmation (dlgConfirmRemoval), the options dialog (dlgConfig)
// and the about box (dlgAbout). The main window must exist.
TdlgUsers& UsersDialog();
TdlgConfirmRemoval& RemovalConfirmation();
TdlgConfig& OptionsDialog();
TdlgAbout& AboutBox();
// The removed notes of the profile and the copies of its notes file, made at their first use
// on what the main window lets the dialogs do.
TdlgRemovedNotes& RemovedNotesDialog();
TdlgRestoreBackup& RestoreBackupDialog();

// What the running copy does for the requests of other starts: the main window (or the dialog
// open over it) brought forward, a new note as Ctrl+Insert makes it, find across notes.
InstanceActions ActionsOfTheWindows();

} // namespace app
