#include "dialogs/Question.h"

#include "platform/StringTable.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace dialogs {

bool AskYesNo(const QString& text, QWidget* parent) {
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Quillet"));
    box.setIcon(QMessageBox::Question);
    // The text carries a note's subject or a file's date: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(LoadStr(108));
    box.button(QMessageBox::No)->setText(LoadStr(112));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Yes;
}

} // namespace dialogs
