#pragma once
// The note removal confirmation: Yes, No, and a box to stop asking for this profile.

#include "ui_ConfirmRemovalDlg.h"

#include <QDialog>

namespace platform {
class DialogsView;
} // namespace platform

class TdlgConfirmRemoval : public QDialog, public Ui::TdlgConfirmRemoval {
    Q_OBJECT

public:
    // Yes with the box ticked stops `mainWindow` asking.
    explicit TdlgConfirmRemoval(platform::DialogsView& mainWindow, QWidget* owner = nullptr);

    void LoadTexts();

public slots:
    // Esc and the close box answer No, as the No button does.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override; // FormShow

private:
    void btnYesClick();

    platform::DialogsView& FMainWindow;
};

extern TdlgConfirmRemoval* dlgConfirmRemoval;
