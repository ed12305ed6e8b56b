#include "dialogs/ConfirmRemovalDlg.h"

#include "platform/DialogForm.h"
#include "platform/DialogsView.h"
#include "platform/MessageBox.h"
#include "platform/ModalResult.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "platform/Xdg.h"
#include "store/HiveKey.h"
#include "store/HiveLayout.h"
#include "store/Registry.h"

TdlgConfirmRemoval* dlgConfirmRemoval = nullptr;

TdlgConfirmRemoval::TdlgConfirmRemoval(platform::DialogsView& mainWindow, QWidget* owner)
    : QDialog(owner), FMainWindow(mainWindow) {
    setupUi(this);
    platform::MakeDialogForm(this);

    // Designer fonts carry points only; the design asks for a 16-pixel question.
    QFont question = lblQuestion->font();
    question.setPixelSize(16);
    question.setBold(true);
    lblQuestion->setFont(question);

    connect(btnYes, &QPushButton::clicked, this, &TdlgConfirmRemoval::btnYesClick);
    connect(btnNo, &QPushButton::clicked, this, [this] { done(mrNo); });

    LoadTexts();
}

void TdlgConfirmRemoval::LoadTexts() {
    setWindowTitle(LoadStr(504));
    lblQuestion->setText(LoadStr(508));
    btnYes->setText(LoadStr(108));
    btnNo->setText(LoadStr(112));
    chkboxDontPrompt->setText(LoadStr(512));
}

void TdlgConfirmRemoval::reject() {
    done(mrNo);
}

void TdlgConfirmRemoval::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    btnNo->setFocus();
}

void TdlgConfirmRemoval::btnYesClick() {
    const bool dontPrompt = chkboxDontPrompt->isChecked();
    FMainWindow.SetDontPromptRemoval(dontPrompt);
    const std::string profile = platform::ToStd(FMainWindow.ActiveProfileName());
    store::Registry reg = platform::xdg::HiveRegistry();
    try {
        const store::HiveKey key(reg, store::hivelayout::ProfileKey(profile));
        // Without its key the profile is gone: the choice then holds for this run only.
        if (!key.Opened()) {
            throw store::StoreError("the profile key \"" + profile + "\" does not exist");
        }
        key->WriteBool(store::hivelayout::kDontPromptRemoval, dontPrompt);
    } catch (const std::exception& e) {
        ShowMessage(QString("The removal prompt setting could not be saved: %1\nIt holds "
                            "until Quillet ends.")
                        .arg(QString::fromLocal8Bit(e.what())),
                    this);
    }
    // The user did confirm: a setting that could not be stored does not cancel the removal.
    done(mrYes);
}
