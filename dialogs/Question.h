#pragma once
#include <QString>

class QWidget;

namespace dialogs {

// A question with Yes and No, captioned with the application title "Quillet", modal. No is the
// default answer (Enter) and Esc's: a question that leads to a loss must be answered Yes on
// purpose. True for Yes.
bool AskYesNo(const QString& text, QWidget* parent);

} // namespace dialogs
