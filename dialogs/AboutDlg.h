#pragma once
// The about box: product, maker, copyright and the two links, whose labels light up under the
// mouse and go back to their colours only over the bare area of their own panel.

#include "ui_AboutDlg.h"

#include <QDialog>

class TdlgAbout : public QDialog, public Ui::TdlgAbout {
    Q_OBJECT

public:
    explicit TdlgAbout(QWidget* owner = nullptr);

    void LoadTexts();

public slots:
    void lblUrlClick();
    void lblEmailClick();
    void lblUrlMouseMove();
    void lblEmailMouseMove();
    void pnlLinksMouseMove();
    void lblCmpNameMouseMove();
    void lblAppNameVersionMouseMove();
    void lblCopyrightMouseMove();
    void pnlAppNameMouseMove();

    // Esc answers as the Close button does; the title bar's close box cancels.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void SetFittedText(QLabel* label, const QString& text);

    QLabel* FPressedLink = nullptr;
};

extern TdlgAbout* dlgAbout;
