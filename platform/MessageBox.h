#pragma once
#include <QString>

class QWidget;

// The plain message box: the text, one OK button, modal, captioned with the application title
// "Quillet".
void ShowMessage(const QString& text, QWidget* parent = nullptr);

namespace platform {

// A question with Yes and No, captioned and modal as ShowMessage. No is the default answer
// (Enter) and Esc's: a question that leads to a loss must be answered Yes on purpose. True for
// Yes.
bool AskYesNo(const QString& text, QWidget* parent);

} // namespace platform
