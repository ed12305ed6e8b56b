#include "dialogs/RestoreBackupDlg.h"

#include "dialogs/Question.h"
#include "platform/DialogForm.h"
#include "platform/MessageBox.h"
#include "platform/ModalResult.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "store/DateText.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// Rows as high as the list's font needs, and no higher: the list shows as many as it can.
void FitRows(QTableWidget* table) {
    QHeaderView* rows = table->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(15);
    rows->setDefaultSectionSize(std::max(15, table->fontMetrics().height() + 4));
}

// What an empty list says stands in the middle of the list itself.
void ShowInsideWhenEmpty(QLabel* label, QTableWidget* table) {
    auto* layout = new QVBoxLayout(table->viewport());
    label->setParent(table->viewport());
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(label);
}

QString DateOf(const store::BackupCopy& copy) {
    return platform::FromStd(store::DateTimeToStr(store::LocalTimeOf(copy.made)));
}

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
    FitRows(strgrBackups);
    ShowInsideWhenEmpty(lblNone, strgrBackups);

    connect(btnRestore, &QPushButton::clicked, this, &TdlgRestoreBackup::btnRestoreClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(strgrBackups, &QTableWidget::itemSelectionChanged, this,
            &TdlgRestoreBackup::UpdateButtons);
    connect(strgrBackups, &QTableWidget::cellDoubleClicked, this,
            &TdlgRestoreBackup::btnRestoreClick);
    strgrBackups->installEventFilter(this);

    LoadTexts();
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
        copies_.clear();
        ShowMessage(LoadStr(1730).arg(QString::fromUtf8(e.what())), this);
    }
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
        strgrBackups->setCurrentCell(0, 0);
        strgrBackups->selectRow(0);
    }
    UpdateButtons();
}

const store::BackupCopy* TdlgRestoreBackup::SelectedCopy() const {
    const QList<QTableWidgetSelectionRange> ranges = strgrBackups->selectedRanges();
    if (ranges.isEmpty()) {
        return nullptr;
    }
    const int row = ranges.front().topRow();
    return row >= 0 && row < static_cast<int>(copies_.size())
               ? &copies_[static_cast<std::size_t>(row)]
               : nullptr;
}

void TdlgRestoreBackup::btnRestoreClick() {
    const store::BackupCopy* copy = SelectedCopy();
    if (!copy || !actions_.restore) {
        return;
    }
    if (!dialogs::AskYesNo(LoadStr(1726).arg(DateOf(*copy), NotesOf(*copy)), this)) {
        return;
    }
    try {
        actions_.restore(*copy);
    } catch (const std::exception& e) {
        ShowMessage(LoadStr(1729).arg(QString::fromUtf8(e.what())), this);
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
    if (!e->spontaneous()) {
        LoadList();
        if (strgrBackups->rowCount() > 0) {
            strgrBackups->setFocus();
        } else {
            btnClose->setFocus();
        }
    }
}

bool TdlgRestoreBackup::eventFilter(QObject* watched, QEvent* e) {
    if (watched == strgrBackups && e->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(e);
        const int key = press->key();
        // The rows are the items here: Home and End go to the first and the last one.
        if ((key == Qt::Key_Home || key == Qt::Key_End) && strgrBackups->rowCount() > 0 &&
            press->modifiers() == Qt::NoModifier) {
            const int row = key == Qt::Key_Home ? 0 : strgrBackups->rowCount() - 1;
            strgrBackups->setCurrentCell(row, 0);
            strgrBackups->selectRow(row);
            return true;
        }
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
