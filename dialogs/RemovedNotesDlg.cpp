/*
 * Shows the removed notes in a table and lets the user put one back or delete it for good, through
 * callbacks supplied by the owner. Each showing reads the notes afresh into notes_ and fills the
 * table from it, so that row r stands for notes_[r]. The buttons, a double click and the keys all
 * end in the same two handlers, which find the note through SelectedNote, run the callback and, in
 * most outcomes, reload the list. SelectedNote points into notes_, so its result must not be used
 * after the next LoadList.
 */
#include "dialogs/RemovedNotesDlg.h"

#include "dialogs/RowList.h"
#include "platform/DialogForm.h"
#include "platform/MessageBox.h"
#include "platform/ModalResult.h"
#include "platform/StringTable.h"
#include "platform/Text.h"

#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>
#include <exception>

namespace {

// What the list shows of a body, and what its tip shows.
constexpr std::size_t kOpening = 60;
constexpr std::size_t kLongOpening = 300;

QString ErrorText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

} // namespace

TdlgRemovedNotes::TdlgRemovedNotes(Actions actions, QWidget* owner)
    : QDialog(owner), actions_(std::move(actions)) {
    setupUi(this);
    platform::MakeDialogForm(this);
    QHeaderView* header = strgrRemovedNotes->horizontalHeader();
    header->setSectionsClickable(false);
    header->resizeSection(0, 150);
    dialogs::FitRows(strgrRemovedNotes);
    dialogs::ShowInsideWhenEmpty(lblNone, strgrRemovedNotes);

    connect(btnRestore, &QPushButton::clicked, this, &TdlgRemovedNotes::btnRestoreClick);
    connect(btnDeleteForGood, &QPushButton::clicked, this,
            &TdlgRemovedNotes::btnDeleteForGoodClick);
    // reject is virtual, so this reaches the override below and answers mrCancel.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(strgrRemovedNotes, &QTableWidget::itemSelectionChanged, this,
            &TdlgRemovedNotes::UpdateButtons);
    // The slot takes no arguments: the cell that was clicked is dropped and the selected row
    // decides.
    connect(strgrRemovedNotes, &QTableWidget::cellDoubleClicked, this,
            &TdlgRemovedNotes::btnRestoreClick);
    strgrRemovedNotes->installEventFilter(this);

    LoadTexts();
    // The table has no rows yet, so both action buttons start disabled; showEvent reads the notes.
    UpdateButtons();
}

void TdlgRemovedNotes::LoadTexts() {
    setWindowTitle(LoadStr(1704));
    strgrRemovedNotes->setHorizontalHeaderLabels(
        {LoadStr(1705), LoadStr(1706), LoadStr(1707), LoadStr(1708)});
    btnRestore->setText(LoadStr(1709));
    btnRestore->setToolTip(LoadStr(1710));
    btnDeleteForGood->setText(LoadStr(1711));
    btnDeleteForGood->setToolTip(LoadStr(1712));
    btnClose->setText(LoadStr(1713));
    btnClose->setToolTip(LoadStr(1731));
    lblNone->setText(LoadStr(1715));
}

void TdlgRemovedNotes::LoadList(int row) {
    try {
        notes_ = actions_.list ? actions_.list() : std::vector<store::RemovedNote>{};
    } catch (const std::exception& e) {
        // When the callback throws, the assignment has not happened and the old notes are still
        // here. They are cleared so that the table does not offer notes that could not be read
        // again.
        notes_.clear();
        ShowMessage(LoadStr(1718).arg(ErrorText(e)), this);
    }
    QHeaderView* header = strgrRemovedNotes->horizontalHeader();
    // notes_ is already the new list while the table still has its old rows. Shrinking the table
    // can change the selection and so run UpdateButtons at this point; the range check in
    // SelectedNote covers a row that notes_ no longer has.
    strgrRemovedNotes->setRowCount(static_cast<int>(notes_.size()));
    for (int r = 0; r < static_cast<int>(notes_.size()); ++r) {
        const store::RemovedNote& note = notes_[static_cast<std::size_t>(r)];
        const QString opening = platform::FromStd(store::BodyOpeningOf(note, kOpening));
        const QString texts[4] = {platform::FromStd(store::SubjectOf(note)),
                                  platform::FromStd(store::DateWrittenOf(note)),
                                  platform::FromStd(store::DateRemovedOf(note)), opening};
        for (int column = 0; column < 4; ++column) {
            // The table owns its items and deletes the one that setItem replaces, so a reload
            // needs no cleaning up.
            auto* item = new QTableWidgetItem(texts[column]);
            item->setToolTip(column == 3
                                 ? platform::FromStd(store::BodyOpeningOf(note, kLongOpening))
                                 : texts[column]);
            strgrRemovedNotes->setItem(r, column, item);
        }
    }
    // The dates whole, the beginning of the body in what is left.
    for (const int column : {1, 2}) {
        // Without rows there is only the header to measure, so the date columns get a fixed width.
        // With rows the contents decide, up to 140: a width of 120 stays, 170 becomes 140.
        if (notes_.empty()) {
            header->resizeSection(column, 112);
        } else {
            strgrRemovedNotes->resizeColumnToContents(column);
            header->resizeSection(column, std::min(header->sectionSize(column), 140));
        }
    }
    lblNone->setVisible(notes_.empty());
    if (!notes_.empty()) {
        // clamp needs at least one note, or its upper bound would be -1, below the lower one. If
        // row 4 of five notes goes, four are left and row 3 is selected; if row 2 goes, row 2 is
        // now the note that followed it.
        const int selected = std::clamp(row, 0, static_cast<int>(notes_.size()) - 1);
        dialogs::SelectRow(strgrRemovedNotes, selected);
    }
    // Selecting a row that was selected already sends no signal, so the buttons are set here as
    // well.
    UpdateButtons();
}

const store::RemovedNote* TdlgRemovedNotes::SelectedNote() const {
    const int row = dialogs::SelectedRow(strgrRemovedNotes);
    return row >= 0 && row < static_cast<int>(notes_.size())
               ? &notes_[static_cast<std::size_t>(row)]
               : nullptr;
}

void TdlgRemovedNotes::btnRestoreClick() {
    const store::RemovedNote* note = SelectedNote();
    if (!note || !actions_.restore) {
        return;
    }
    const int row = strgrRemovedNotes->currentRow();
    try {
        actions_.restore(*note);
    } catch (const store::NotesFullError& e) {
        // This handler has to stand before the general one, which would catch the same error. It
        // returns without a reload, so the note stays selected.
        ShowMessage(ErrorText(e), this);
        return;
    } catch (const std::exception& e) {
        ShowMessage(LoadStr(1716).arg(ErrorText(e)), this);
    }
    // After a failure too: what the trash holds now is what the list must show.
    LoadList(row);
}

// A restoration runs at once, but a deletion is asked about first, and any answer but Yes leaves
// the note and the list alone. The row is noted before the callback because the reload replaces
// both the rows and the note pointed to.
void TdlgRemovedNotes::btnDeleteForGoodClick() {
    const store::RemovedNote* note = SelectedNote();
    if (!note || !actions_.deleteForGood) {
        return;
    }
    const int row = strgrRemovedNotes->currentRow();
    if (!platform::AskYesNo(LoadStr(1714).arg(platform::FromStd(store::SubjectOf(*note))), this)) {
        return;
    }
    try {
        actions_.deleteForGood(*note);
    } catch (const std::exception& e) {
        ShowMessage(LoadStr(1717).arg(ErrorText(e)), this);
    }
    LoadList(row);
}

void TdlgRemovedNotes::reject() {
    done(mrCancel);
}

void TdlgRemovedNotes::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, as when a minimized window returns; the
    // list and its selection are then kept. Otherwise the list is filled first, because
    // FocusRowsOr goes by the number of rows.
    if (!e->spontaneous()) {
        LoadList();
        dialogs::FocusRowsOr(strgrRemovedNotes, btnClose);
    }
}

// Sees the table's key presses before the table does. Returning true ends the event, so Enter does
// not go on to the dialog's default button, even when no note is selected and the handler does
// nothing.
bool TdlgRemovedNotes::eventFilter(QObject* watched, QEvent* e) {
    if (watched == strgrRemovedNotes && e->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(e);
        const int key = press->key();
        if (dialogs::TakeHomeOrEnd(strgrRemovedNotes, press)) {
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnRestoreClick();
            return true;
        }
        if (key == Qt::Key_Delete) {
            btnDeleteForGoodClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TdlgRemovedNotes::UpdateButtons() {
    const bool selected = SelectedNote() != nullptr;
    btnRestore->setEnabled(selected);
    btnDeleteForGood->setEnabled(selected);
}
