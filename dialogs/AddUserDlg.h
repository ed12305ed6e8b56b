#pragma once
// The new-profile dialog: a profile name and the path of its notes file, picked with a Save
// dialog. OK registers the profile through dlgUsers->CreateProfile.

#include "ui_AddUserDlg.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QFileDialog;

class TdlgAddUser : public QDialog, public Ui::TdlgAddUser {
    Q_OBJECT

public:
    explicit TdlgAddUser(QWidget* owner = nullptr);

    void LoadTexts();

    // Qt's own Save dialog: "INI files (*.ini)", ".ini" added to a name without extension,
    // the folder must exist, no overwrite question. Made at its first use.
    QFileDialog* SaveFileDialog();

    // When set, btnBrowse calls this in place of running SaveDialog: the chosen file's full
    // name, or nullopt when the choice was cancelled. Lets tests answer without a person.
    std::function<std::optional<QString>()> ChooseNotesFile;

public slots:
    void btnBrowseClick();
    void btnOkClick();
    // btnCancel, Esc and the close box answer mrCancel (2).
    void reject() override;

private:
    QFileDialog* SaveDialog = nullptr;
};

extern TdlgAddUser* dlgAddUser;
