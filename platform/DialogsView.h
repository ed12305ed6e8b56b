#pragma once
// What the dialogs may read and change of the main window: the published state that they read
// (the active profile, its notes file, the program's path, the removal prompt) and the
// operations through which the options dialog changes the window at once. The main window
// implements it; app/Forms hands it to the dialogs that need it, so that no dialog reaches the
// main window itself.

#include "store/Backups.h"
#include "store/Registry.h"
#include "store/StartUp.h"
#include "store/Trash.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

#include <vector>

namespace platform {

class DialogsView {
public:
    virtual ~DialogsView() = default;

    // FProfileName, the active profile: the profile dialog sets it when one is chosen, and it
    // does not change after start-up.
    virtual QString ActiveProfileName() const = 0;
    virtual void SetActiveProfileName(const QString& name) = 0;
    // FNotesFile, the active profile's notes file, and FExePath, the running program's file.
    virtual QString ActiveNotesFile() const = 0;
    virtual QString ExePath() const = 0;
    // The hive a dialog reads and writes: start-up's own while the profile dialog it shows is
    // open, so that the hive start-up has read is not read again; else one for the action.
    virtual store::Registry Hive() const = 0;
    // FDontPromptRemoval: notes are removed without asking.
    virtual bool DontPromptRemoval() const = 0;
    virtual void SetDontPromptRemoval(bool dontPrompt) = 0;

    // The save delay in milliseconds. A new delay keeps a pending save pending, due one full new
    // delay from now, and an idle countdown idle.
    virtual int SaveDelay() const = 0;
    virtual void SetSaveDelay(int milliseconds) = 0;
    // The font and colour (invalid: the window text's) of the list, the subject or the body;
    // applying one to the list also sets its row height from it.
    virtual QFont CurrentFont(store::FontTarget target, QColor* color) const = 0;
    virtual void ApplyFont(store::FontTarget target, const QFont& font, const QColor& color) = 0;
    // The picture of navigation button `index` (0..5, First to Remove) as it is now, and a bitmap
    // file loaded onto it: false, and nothing changes, when the file is no readable bitmap.
    virtual QIcon NavBarImage(int index) const = 0;
    virtual bool SetNavBarImage(int index, const QString& path) = 0;

    // The active profile's removed notes, newest first, and what the removed-notes dialog does
    // with them: one put back at the end of the notes list, which the window shows at once
    // (raising store::NotesFullError at 250 notes, StoreError when it cannot), or deleted for
    // good (raising StoreError).
    virtual std::vector<store::RemovedNote> RemovedNotes() const = 0;
    virtual void RestoreRemovedNote(const store::RemovedNote& removed) = 0;
    virtual void DeleteRemovedNote(const store::RemovedNote& removed) = 0;
    // The copies of the active profile's notes file, newest first, and one put back as the notes
    // file, the window showing its notes (raising StoreError, nothing changed, when it cannot).
    virtual std::vector<store::BackupCopy> BackupCopies() const = 0;
    virtual void RestoreBackup(const store::BackupCopy& copy) = 0;

    // The active notes file's encoding, as the note session holds it, and whether the file
    // begins with a UTF-8 byte-order mark.
    virtual store::NotesEncoding NotesFileEncoding() const = 0;
    virtual bool NotesFileHasByteOrderMark() const = 0;
    // Converts the active notes file from Windows-1252 to UTF-8: a copy of it as it is kept
    // among the profile's backups first, then one atomic write, and the notes list shown again
    // from what was written; pending edits stay pending and are saved in UTF-8. Raises
    // StoreError, changing nothing, when the copy or the write fails. The profile's
    // NotesEncoding value is the caller's to write.
    virtual store::ConvertOutcome ConvertNotesFileToUtf8() = 0;
};

} // namespace platform
