#include "dialogs/AboutDlg.h"

TdlgAbout* dlgAbout = nullptr;

TdlgAbout::TdlgAbout(QWidget* owner) : QDialog(owner) {}
