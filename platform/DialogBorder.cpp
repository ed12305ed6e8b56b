/*
 * Replaces a dialog's window flags outright.
 */
#include "platform/DialogBorder.h"

#include <QDialog>

void SetDialogBorder(QDialog* dialog) {
    // Qt hides an already visible dialog here.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
}
