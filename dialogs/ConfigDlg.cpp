#include "dialogs/ConfigDlg.h"

TdlgConfig* dlgConfig = nullptr;

TdlgConfig::TdlgConfig(QWidget* owner) : QDialog(owner) {}
