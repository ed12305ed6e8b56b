#include "dialogs/AddUserDlg.h"

TdlgAddUser* dlgAddUser = nullptr;

TdlgAddUser::TdlgAddUser(QWidget* owner) : QDialog(owner) {}
