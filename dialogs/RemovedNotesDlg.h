#pragma once
// The removed notes of the profile, newest first: put one back at the end of the list, or
// delete it for good after one question. What it lists and does comes from its owner.

#include "ui_RemovedNotesDlg.h"

#include "store/Trash.h"

#include <QDialog>

#include <functional>
#include <vector>

class TdlgRemovedNotes : public QDialog, public Ui::TdlgRemovedNotes {
    Q_OBJECT

public:
    // What the dialog lists and does. `list` gives the removed notes, newest first. `restore`
    // puts a note back at the end of the notes list (the main window's list follows); it raises
    // when it cannot: store::NotesFullError, whose text (the capacity message of an addition) is
    // shown as it is, or any other exception, whose text is shown with a word of what failed.
    // `deleteForGood` deletes one, raising likewise.
    struct Actions {
        std::function<std::vector<store::RemovedNote>()> list;
        std::function<void(const store::RemovedNote&)> restore;
        std::function<void(const store::RemovedNote&)> deleteForGood;
    };

    explicit TdlgRemovedNotes(Actions actions, QWidget* owner = nullptr);

    void LoadTexts();
    // Fills the list anew from `list`, selecting row `row` (or the last one, when fewer).
    void LoadList(int row = 0);
    // The note of the selected row; nullptr when none is selected.
    const store::RemovedNote* SelectedNote() const;

public slots:
    void btnRestoreClick();
    void btnDeleteForGoodClick();

    // Esc, the close box and Close answer mrCancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override; // FormShow
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void UpdateButtons();

    Actions actions_;
    std::vector<store::RemovedNote> notes_;
};
