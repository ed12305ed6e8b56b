#include "dialogs/ConfirmUserRemovalDlg.h"

#include "platform/DialogForm.h"
#include "platform/ModalResult.h"
#include "platform/StringTable.h"

#include <QShowEvent>

TdlgConfirmUserRemoval* dlgConfirmUserRemoval = nullptr;

TdlgConfirmUserRemoval::TdlgConfirmUserRemoval(QWidget* owner) : QDialog(owner) {
    setupUi(this);
    platform::MakeDialogForm(this);
    connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, &TdlgConfirmUserRemoval::reject);
    LoadTexts();
}

void TdlgConfirmUserRemoval::LoadTexts() {
    setWindowTitle(LoadStr(496));
    lblQuestion->setText(LoadStr(500));
    btnOk->setText(LoadStr(100));
    btnCancel->setText(LoadStr(104));

    // The label grows with its text from its designed place, as an auto-sized label does; a
    // substitute font wider than the designed one must not push the question past the edge.
    lblQuestion->resize(lblQuestion->sizeHint());
    constexpr int kEdge = 4;
    if (lblQuestion->x() + lblQuestion->width() > width() - kEdge) {
        lblQuestion->move(qMax(0, (width() - lblQuestion->width()) / 2), lblQuestion->y());
    }
}

void TdlgConfirmUserRemoval::reject() {
    done(mrCancel);
}

void TdlgConfirmUserRemoval::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!e->spontaneous()) {
        FormShow();
    }
}

void TdlgConfirmUserRemoval::FormShow() {
    btnCancel->setFocus(Qt::OtherFocusReason);
}
