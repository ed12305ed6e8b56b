#include "platform/MessageBox.h"

#include <QMessageBox>

void ShowMessage(const QString& text, QWidget* parent) {
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Quillet"));
    box.setIcon(QMessageBox::NoIcon);
    // Messages carry file names and exception texts: never let them be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
