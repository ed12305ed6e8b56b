/*
 * Lists the backup copies of a notes file and puts the chosen one back through a callback from the
 * owner. Each showing reads the copies into copies_ and fills one table row for each, in the same
 * order, so the selected row is the index of its copy. The button, a double click and Enter all
 * lead to btnRestoreClick, which asks first, closes the dialog on success and reloads the list on
 * failure. A pointer from SelectedCopy lasts until the next LoadList.
 */
#include "dialogs/RestoreBackupDlg.h"

#include "dialogs/RowList.h"
#include "platform/DialogForm.h"
#include "platform/MessageBox.h"
#include "platform/ModalResult.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "store/DateText.h"

#include <QHeaderView>
#include <QKeyEvent>

#include <exception>

namespace {

// Gives the time in local time. The table and the question both use it, so the user is asked about
// the same text that the row shows.
QString DateOf(const store::BackupCopy& copy) {
    return platform::FromStd(store::DateTimeToStr(store::LocalTimeOf(copy.made)));
}

// A negative count is no number of notes, so a text takes its place; 0 is a real count and shows
// as "0".
QString NotesOf(const store::BackupCopy& copy) {
    return copy.notes < 0 ? LoadStr(1728) : QString::number(copy.notes);
}

} // namespace

TdlgRestoreBackup::TdlgRestoreBackup(Actions actions, QWidget* owner)
    : QDialog(owner), actions_(std::move(actions)) {
    setupUi(this);
    platform::MakeDialogForm(this);
    QHeaderView* header = strgrBackups->horizontalHeader();
    header->setSectionsClickable(false);
    header->resizeSection(0, 230);
    dialogs::FitRows(strgrBackups);
    dialogs::ShowInsideWhenEmpty(lblNone, strgrBackups);

    connect(btnRestore, &QPushButton::clicked, this, &TdlgRestoreBackup::btnRestoreClick);
    // The override of reject is what runs here, since the call is virtual.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(strgrBackups, &QTableWidget::itemSelectionChanged, this,
            &TdlgRestoreBackup::UpdateButtons);
    connect(strgrBackups, &QTableWidget::cellDoubleClicked, this,
            &TdlgRestoreBackup::btnRestoreClick);
    strgrBackups->installEventFilter(this);

    LoadTexts();
    // Nothing is listed before the first showing, so btnRestore starts disabled.
    UpdateButtons();
}

void TdlgRestoreBackup::LoadTexts() {
    setWindowTitle(LoadStr(1722));
    strgrBackups->setHorizontalHeaderLabels({LoadStr(1723), LoadStr(1724)});
    btnRestore->setText(LoadStr(1709));
    btnRestore->setToolTip(LoadStr(1725));
    btnClose->setText(LoadStr(1713));
    btnClose->setToolTip(LoadStr(1731));
    lblNone->setText(LoadStr(1727));
}

void TdlgRestoreBackup::LoadList() {
    try {
        copies_ = actions_.list ? actions_.list() : std::vector<store::BackupCopy>{};
    } catch (const std::exception& e) {
        // A callback that throws leaves the old copies in place; without this they would be listed
        // again as if just read.
        copies_.clear();
        ShowMessage(LoadStr(1730).arg(QString::fromUtf8(e.what())), this);
    }
    // Dropping rows can signal a changed selection while copies_ already holds the new list, which
    // is why SelectedCopy checks the row against its size.
    strgrBackups->setRowCount(static_cast<int>(copies_.size()));
    for (int r = 0; r < static_cast<int>(copies_.size()); ++r) {
        const store::BackupCopy& copy = copies_[static_cast<std::size_t>(r)];
        strgrBackups->setItem(r, 0, new QTableWidgetItem(DateOf(copy)));
        auto* notes = new QTableWidgetItem(NotesOf(copy));
        notes->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        strgrBackups->setItem(r, 1, notes);
    }
    lblNone->setVisible(copies_.empty());
    if (!copies_.empty()) {
        dialogs::SelectRow(strgrBackups, 0);
    }
    // Needed besides the selection signal, which is not sent when row 0 was selected before and
    // still is.
    UpdateButtons();
}

const store::BackupCopy* TdlgRestoreBackup::SelectedCopy() const {
    const int row = dialogs::SelectedRow(strgrBackups);
    return row >= 0 && row < static_cast<int>(copies_.size())
               ? &copies_[static_cast<std::size_t>(row)]
               : nullptr;
}

void TdlgRestoreBackup::btnRestoreClick() {
    const store::BackupCopy* copy = SelectedCopy();
    if (!copy || !actions_.restore) {
        return;
    }
    // Both values go into one arg call, which fills the places in a single pass, so nothing in the
    // first value can be taken for a place of the second.
    if (!platform::AskYesNo(LoadStr(1726).arg(DateOf(*copy), NotesOf(*copy)), this)) {
        return;
    }
    try {
        actions_.restore(*copy);
    } catch (const std::exception& e) {
        ShowMessage(LoadStr(1729).arg(QString::fromUtf8(e.what())), this);
        // The reload makes `copy` invalid, so nothing may use it from here on. The dialog stays
        // open for another choice.
        LoadList();
        return;
    }
    done(mrOk);
}

void TdlgRestoreBackup::reject() {
    done(mrCancel);
}

void TdlgRestoreBackup::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A show event from the window system itself, such as a return from the minimized state, does
    // not read the copies again or move the selection. The focus comes after the filling because
    // it depends on whether there are rows.
    if (!e->spontaneous()) {
        LoadList();
        dialogs::FocusRowsOr(strgrBackups, btnClose);
    }
}

bool TdlgRestoreBackup::eventFilter(QObject* watched, QEvent* e) {
    if (watched == strgrBackups && e->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(e);
        const int key = press->key();
        if (dialogs::TakeHomeOrEnd(strgrBackups, press)) {
            return true;
        }
        // Taken with or without a selected copy, so that Enter in the list does not press the
        // dialog's default button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnRestoreClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TdlgRestoreBackup::UpdateButtons() {
    btnRestore->setEnabled(SelectedCopy() != nullptr);
}
