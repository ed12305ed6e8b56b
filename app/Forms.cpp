#include "app/Forms.h"

#include "dialogs/AboutDlg.h"
#include "dialogs/AddUserDlg.h"
#include "dialogs/ConfigDlg.h"
#include "dialogs/ConfirmRemovalDlg.h"
#include "dialogs/ConfirmUserRemovalDlg.h"
#include "dialogs/UsersDlg.h"
#include "main/Main.h"
#include "platform/ModalResult.h"

namespace {

template <typename T> void Destroy(T*& form) {
    delete form;
    form = nullptr;
}

void WireMainWindow() {
    frMain->RunProfileDialog = [] { return dlgUsers->exec() == mrOk; };
    frMain->RunRemovalConfirmation = [] { return dlgConfirmRemoval->exec() == mrYes; };
    // Their results are not used.
    frMain->RunOptionsDialog = [] { dlgConfig->exec(); };
    frMain->RunAboutBox = [] { dlgAbout->exec(); };
}

} // namespace

void CreateForms() {
    frMain = new TfrMain;
    dlgUsers = new TdlgUsers;
    dlgAddUser = new TdlgAddUser;
    dlgConfirmRemoval = new TdlgConfirmRemoval;
    dlgConfig = new TdlgConfig;
    dlgConfirmUserRemoval = new TdlgConfirmUserRemoval;
    dlgAbout = new TdlgAbout;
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
