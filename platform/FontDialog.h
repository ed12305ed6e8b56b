#pragma once
// The common font dialog with its effects: face, size, styles, underline, strike-out and a
// colour. Qt's own font dialog has no colour, so this one embeds it and adds a colour choice.

#include <QColor>
#include <QDialog>
#include <QFont>

class QFontDialog;
class QPushButton;

class FontDialog : public QDialog {
    Q_OBJECT

public:
    // Starts from `font` and `color`. A face that no installed font has is shown as the face
    // that is really drawn, so that only existing fonts can come back.
    FontDialog(const QFont& font, const QColor& color, QWidget* parent = nullptr);

    QFont SelectedFont() const;
    QColor SelectedColor() const { return FColor; }

    // Runs the dialog modally; on OK, `font` and `color` receive the choice and the result is
    // true. On Cancel both stay as they were.
    static bool Choose(QFont& font, QColor& color, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void ChooseColor();
    void SetColor(const QColor& color);

    QFontDialog* FFontPart = nullptr;
    QPushButton* FColorButton = nullptr;
    QColor FColor;
};
