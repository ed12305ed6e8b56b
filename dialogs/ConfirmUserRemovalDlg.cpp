#include "dialogs/ConfirmUserRemovalDlg.h"

TdlgConfirmUserRemoval* dlgConfirmUserRemoval = nullptr;

TdlgConfirmUserRemoval::TdlgConfirmUserRemoval(QWidget* owner) : QDialog(owner) {}
