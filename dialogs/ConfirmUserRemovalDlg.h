#pragma once
// The confirmation asked before a profile is removed. It answers mrOk only through btnOk; the
// focus starts on btnCancel at every showing, so that Enter keeps the profile.

#include "ui_ConfirmUserRemovalDlg.h"

#include <QDialog>

class QShowEvent;

class TdlgConfirmUserRemoval : public QDialog, public Ui::TdlgConfirmUserRemoval {
    Q_OBJECT

public:
    explicit TdlgConfirmUserRemoval(QWidget* owner = nullptr);

    void LoadTexts();

public slots:
    // Esc, the close box and btnCancel answer mrCancel (2), not Qt's Rejected (0).
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormShow();
};

extern TdlgConfirmUserRemoval* dlgConfirmUserRemoval;
