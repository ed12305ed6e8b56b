#pragma once
// The new-profile dialog: a profile name and the path of its notes file, picked with a Save
// dialog. OK registers the profile through dlgUsers->CreateProfile.

#include "ui_AddUserDlg.h"

#include <QDialog>
#include <QString>

#include <optional>

class QFileDialog;

class TdlgAddUser : public QDialog, public Ui::TdlgAddUser {
    Q_OBJECT

public:
    explicit TdlgAddUser(QWidget* owner = nullptr);

    void LoadTexts();

    // Qt's own Save dialog: "INI files (*.ini)", ".ini" added to a name without extension,
    // the folder must exist, no overwrite question. Made at its first use, in the user's
    // documents folder (the home folder when there is none), and kept: the next use starts
    // where the last one ended.
    QFileDialog* SaveFileDialog();

public slots:
    void btnBrowseClick();
    void btnOkClick();
    // btnCancel, Esc and the close box answer mrCancel (2).
    void reject() override;

protected:
    // Runs SaveDialog: the chosen file's full name, or nullopt when the choice was cancelled.
    virtual std::optional<QString> RunSaveDialog();

private:
    QFileDialog* SaveDialog = nullptr;
};

extern TdlgAddUser* dlgAddUser;
