#include "dialogs/ConfirmRemovalDlg.h"

TdlgConfirmRemoval* dlgConfirmRemoval = nullptr;

TdlgConfirmRemoval::TdlgConfirmRemoval(QWidget* owner) : QDialog(owner) {}
