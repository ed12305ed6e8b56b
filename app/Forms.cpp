#include "app/Forms.h"

#include "dialogs/AboutDlg.h"
#include "dialogs/AddUserDlg.h"
#include "dialogs/ConfigDlg.h"
#include "dialogs/ConfirmRemovalDlg.h"
#include "dialogs/ConfirmUserRemovalDlg.h"
#include "dialogs/FirstUse.h"
#include "dialogs/UsersDlg.h"
#include "main/Main.h"
#include "platform/ModalResult.h"

namespace {

template <typename T> void Destroy(T*& form) {
    delete form;
    form = nullptr;
}

void WireMainWindow() {
    frMain->RunProfileDialog = [] { return UsersDialog().exec() == mrOk; };
    frMain->RunRemovalConfirmation = [] { return RemovalConfirmation().exec() == mrYes; };
    // Their results are not used.
    frMain->RunOptionsDialog = [] { OptionsDialog().exec(); };
    frMain->RunAboutBox = [] { AboutBox().exec(); };
}

} // namespace

TdlgUsers& UsersDialog() {
    return MadeAtFirstUse(dlgUsers, frMain->ForDialogs());
}

TdlgConfirmRemoval& RemovalConfirmation() {
    return MadeAtFirstUse(dlgConfirmRemoval, frMain->ForDialogs());
}

TdlgConfig& OptionsDialog() {
    return MadeAtFirstUse(dlgConfig, frMain->ForDialogs());
}

TdlgAbout& AboutBox() {
    return MadeAtFirstUse(dlgAbout);
}

void CreateForms() {
    frMain = new TfrMain;
    WireMainWindow();
}

void DestroyForms() {
    Destroy(dlgAbout);
    Destroy(dlgConfirmUserRemoval);
    Destroy(dlgConfig);
    Destroy(dlgConfirmRemoval);
    Destroy(dlgAddUser);
    Destroy(dlgUsers);
    Destroy(frMain);
}
