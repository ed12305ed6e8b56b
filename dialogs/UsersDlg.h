#pragma once
// The profile selection dialog: choosing the profile to work with at start-up, creating one
// (through the new-profile dialog) and removing one after a confirmation.

#include "store/NoteText.h"
#include "ui_UsersDlg.h"

#include <QDialog>
#include <QString>

namespace platform {
class DialogsView;
} // namespace platform
class QKeyEvent;

class TdlgUsers : public QDialog, public Ui::TdlgUsers {
    Q_OBJECT

public:
    // `mainWindow` takes the chosen profile.
    explicit TdlgUsers(platform::DialogsView& mainWindow, QWidget* owner = nullptr);

    void LoadTexts();
    // Fills lbUsers from the stored profile list and preselects the profile chosen last.
    void LoadProfiles();
    // Makes the selected profile the main window's active one, records the choice and closes
    // the dialog with mrOk. Nothing selected: nothing happens.
    void SelectProfile();
    // Removes the selected profile from the stored list, with its profile key, once the user
    // has confirmed it. The notes file stays on disk.
    void RemoveProfile();
    // Makes sure the profile's file is a notes file (seeding a new one with the welcome note, in
    // `encoding` unless the file's bytes decide another), registers the profile and appends it
    // to lbUsers. False, and nothing done, when the list
    // already holds a profile of that name (`listedAs` gets its entry): a name is never listed
    // twice. Errors of the store reach the caller.
    bool CreateProfile(const QString& name, const QString& path, QString* listedAs = nullptr,
                       store::NotesEncoding encoding = store::NotesEncoding::Utf8);

public slots:
    void sbtnSelectClick();
    void lbUsersDblClick();
    void sbtnAddUserClick();
    void sbtnRemoveUserClick();
    // Only the close box cancels; it answers mrCancel (2).
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // True when the key was the list's own business here.
    bool lbUsersKeyDown(const QKeyEvent* key);
    int SelectedRow() const;

    platform::DialogsView& FMainWindow;
};

extern TdlgUsers* dlgUsers;
