#pragma once
class QDialog;

// The class library's dialog border: a title with a close box, nothing to minimise or maximise.
void SetDialogBorder(QDialog* dialog);
