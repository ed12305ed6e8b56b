#pragma once
#include <QString>

class QWidget;

// The plain message box: the text, one OK button, modal, captioned with the application title
// "Quillet".
void ShowMessage(const QString& text, QWidget* parent = nullptr);
