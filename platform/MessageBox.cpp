#include "platform/MessageBox.h"

#include "platform/StringTable.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace {

// Captioned with the application title, modal, and `escape` both the default answer and Esc's.
int Ask(const QString& text, QWidget* parent, QMessageBox::Icon icon,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton escape) {
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Quillet"));
    box.setIcon(icon);
    // Texts carry file names, notes' subjects and exception texts: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(buttons);
    if (buttons.testFlag(QMessageBox::Yes)) {
        box.button(QMessageBox::Yes)->setText(LoadStr(108));
        box.button(QMessageBox::No)->setText(LoadStr(112));
    }
    box.setDefaultButton(escape);
    box.setEscapeButton(escape);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec();
}

} // namespace

void ShowMessage(const QString& text, QWidget* parent) {
    Ask(text, parent, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok);
}

bool platform::AskYesNo(const QString& text, QWidget* parent) {
    return Ask(text, parent, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
               QMessageBox::No) == QMessageBox::Yes;
}
