#pragma once
// What the dialogs that list rows to act on share: rows as high as the font needs, a word in the
// middle of an empty list, the selected row, Home and End, and where the focus starts.

class QKeyEvent;
class QLabel;
class QTableWidget;
class QWidget;

namespace dialogs {

// Rows as high as the list's font needs, and no higher: the list shows as many as it can.
void FitRows(QTableWidget* table);
// `label`, which says that the list is empty, stands in the middle of the list itself.
void ShowInsideWhenEmpty(QLabel* label, QTableWidget* table);
// The row of the selection, or -1 when none is selected.
int SelectedRow(const QTableWidget* table);
// Selects `row` and makes it current.
void SelectRow(QTableWidget* table, int row);
// Home and End without modifiers go to the first and the last row, since the rows are the items
// here: true when `press` was one of them and was taken.
bool TakeHomeOrEnd(QTableWidget* table, const QKeyEvent* press);
// The focus on the list when it has rows, else on `otherwise`.
void FocusRowsOr(QTableWidget* table, QWidget* otherwise);

} // namespace dialogs
