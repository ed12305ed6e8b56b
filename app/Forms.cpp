#include "app/Forms.h"

#include "dialogs/AboutDlg.h"
#include "dialogs/AddUserDlg.h"
#include "dialogs/ConfigDlg.h"
#include "dialogs/ConfirmRemovalDlg.h"
#include "dialogs/ConfirmUserRemovalDlg.h"
#include "dialogs/FirstUse.h"
#include "dialogs/RemovedNotesDlg.h"
#include "dialogs/RestoreBackupDlg.h"
#include "dialogs/UsersDlg.h"
#include "main/Main.h"
#include "platform/Application.h"
#include "platform/MessageBox.h"
#include "platform/ModalResult.h"

#include <QApplication>

namespace app {

namespace {

// Not among the design's windows: made at their first use like the dialogs, kept here.
TdlgRemovedNotes* dlgRemovedNotes = nullptr;
TdlgRestoreBackup* dlgRestoreBackup = nullptr;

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
    frMain->RunRemovedNotesDialog = [] { RemovedNotesDialog().exec(); };
    frMain->RunRestoreBackupDialog = [] { RestoreBackupDialog().exec(); };
    frMain->AskRemoveForGood = [](const QString& question) {
        return platform::AskYesNo(question, frMain);
    };
}

} // namespace

TdlgUsers& UsersDialog() {
    return dialogs::MadeAtFirstUse(dlgUsers, frMain->ForDialogs());
}

TdlgConfirmRemoval& RemovalConfirmation() {
    return dialogs::MadeAtFirstUse(dlgConfirmRemoval, frMain->ForDialogs());
}

TdlgConfig& OptionsDialog() {
    return dialogs::MadeAtFirstUse(dlgConfig, frMain->ForDialogs());
}

TdlgAbout& AboutBox() {
    return dialogs::MadeAtFirstUse(dlgAbout);
}

TdlgRemovedNotes& RemovedNotesDialog() {
    if (!dlgRemovedNotes) {
        platform::DialogsView& view = frMain->ForDialogs();
        dlgRemovedNotes = new TdlgRemovedNotes(TdlgRemovedNotes::Actions{
            [&view] { return view.RemovedNotes(); },
            [&view](const store::RemovedNote& removed) { view.RestoreRemovedNote(removed); },
            [&view](const store::RemovedNote& removed) { view.DeleteRemovedNote(removed); }});
    }
    return *dlgRemovedNotes;
}

TdlgRestoreBackup& RestoreBackupDialog() {
    if (!dlgRestoreBackup) {
        platform::DialogsView& view = frMain->ForDialogs();
        dlgRestoreBackup = new TdlgRestoreBackup(TdlgRestoreBackup::Actions{
            [&view] { return view.BackupCopies(); },
            [&view](const store::BackupCopy& copy) { view.RestoreBackup(copy); }});
    }
    return *dlgRestoreBackup;
}

void CreateForms() {
    frMain = new TfrMain;
    WireMainWindow();
}

void DestroyForms() {
    Destroy(dlgRestoreBackup);
    Destroy(dlgRemovedNotes);
    Destroy(dlgAbout);
    Destroy(dlgConfirmUserRemoval);
    Destroy(dlgConfig);
    Destroy(dlgConfirmRemoval);
    Destroy(dlgAddUser);
    Destroy(dlgUsers);
    Destroy(frMain);
}

InstanceActions ActionsOfTheWindows() {
    InstanceActions actions;
    actions.bringForward = [](const QString& activationToken) {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog) {
            // The dialog takes the keys, so it is what comes forward; the window comes back
            // behind it without asking for the focus, which would take it from the dialog.
            frMain->setWindowState(frMain->windowState() & ~Qt::WindowMinimized);
            if (!frMain->isVisible()) {
                frMain->show();
            }
        }
        // Qt's Wayland plugin takes the token from the environment at the next activation and
        // drops it there; it must never reach a program that Quillet starts (the browser).
        if (!activationToken.isEmpty()) {
            qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
        }
        if (dialog) {
            dialog->raise();
            dialog->activateWindow();
        } else {
            frMain->ShowWindow();
        }
        qunsetenv("XDG_ACTIVATION_TOKEN");
    };
    actions.ready = [] {
        return frMain->StartedUp() && !QApplication::activeModalWidget() &&
               !platform::QuilletApplication::Terminated();
    };
    actions.newNote = [] { frMain->AddNote(); };
    // The window came forward already; the find bar opens on it with the text searched.
    actions.find = [](const QString& text) { frMain->FindText(text); };
    actions.ending = [] { return platform::QuilletApplication::Terminated(); };
    return actions;
}

} // namespace app
