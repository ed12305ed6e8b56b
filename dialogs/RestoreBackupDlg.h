#pragma once
// The copies of the profile's notes file, newest first, with the number of notes each holds:
// put one back as the notes file, after a question. What it lists and does comes from its
// owner.

#include "ui_RestoreBackupDlg.h"

#include "store/Backups.h"

#include <QDialog>

#include <functional>
#include <vector>

class TdlgRestoreBackup : public QDialog, public Ui::TdlgRestoreBackup {
    Q_OBJECT

public:
    // What the dialog lists and does. `list` gives the copies, newest first. `restore` puts one
    // back as the notes file (backing up the current file first) and reloads the main window's
    // list; it raises, with the reason, when it cannot. A copy put back closes the dialog with
    // mrOk; closing it otherwise gives mrCancel.
    struct Actions {
        std::function<std::vector<store::BackupCopy>()> list;
        std::function<void(const store::BackupCopy&)> restore;
    };

    explicit TdlgRestoreBackup(Actions actions, QWidget* owner = nullptr);

    void LoadTexts();
    // Fills the list anew from `list`, selecting the first row.
    void LoadList();
    // The copy of the selected row; nullptr when none is selected.
    const store::BackupCopy* SelectedCopy() const;

public slots:
    void btnRestoreClick();

    // Esc, the close box and Close answer mrCancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override; // FormShow
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void UpdateButtons();

    Actions actions_;
    std::vector<store::BackupCopy> copies_;
};
