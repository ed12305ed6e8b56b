/*
 * Gives list dialogs a common way to handle a table whose rows are the items: layout, selection,
 * keys and first focus. The functions keep no state and work on the table passed in.
 */
#include "dialogs/RowList.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace dialogs {

void FitRows(QTableWidget* table) {
    QHeaderView* rows = table->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(15);
    // Four pixels more than the font's height, but at least 15: a height of 17 gives 21, a height
    // of 10 gives 15.
    rows->setDefaultSectionSize(std::max(15, table->fontMetrics().height() + 4));
}

void ShowInsideWhenEmpty(QLabel* label, QTableWidget* table) {
    // The layout keeps the label centred as the table is resized. A widget takes one layout, so
    // this is to be called once per table; showing and hiding the label is left to the caller.
    auto* layout = new QVBoxLayout(table->viewport());
    label->setParent(table->viewport());
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(label);
}

int SelectedRow(const QTableWidget* table) {
    const QList<QTableWidgetSelectionRange> ranges = table->selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.front().topRow();
}

void SelectRow(QTableWidget* table, int row) {
    // Sets the current row as well as the selection, since callers may read either:
    // TdlgRemovedNotes finds the note by selection but its place by currentRow.
    table->setCurrentCell(row, 0);
    table->selectRow(row);
}

bool TakeHomeOrEnd(QTableWidget* table, const QKeyEvent* press) {
    const int key = press->key();
    if ((key != Qt::Key_Home && key != Qt::Key_End) || table->rowCount() == 0 ||
        press->modifiers() != Qt::NoModifier) {
        return false;
    }
    SelectRow(table, key == Qt::Key_Home ? 0 : table->rowCount() - 1);
    return true;
}

void FocusRowsOr(QTableWidget* table, QWidget* otherwise) {
    if (table->rowCount() > 0) {
        table->setFocus();
    } else {
        otherwise->setFocus();
    }
}

} // namespace dialogs
