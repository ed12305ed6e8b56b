#include "dialogs/UsersDlg.h"

TdlgUsers* dlgUsers = nullptr;

TdlgUsers::TdlgUsers(QWidget* owner) : QDialog(owner) {}
