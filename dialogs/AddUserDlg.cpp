#include "dialogs/AddUserDlg.h"

#include "dialogs/UsersDlg.h"
#include "platform/DialogForm.h"
#include "platform/MessageBox.h"
#include "platform/ModalResult.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "store/Profiles.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

TdlgAddUser* dlgAddUser = nullptr;

namespace {

// Qt's file dialog accepts a typed name in a folder that does not exist; the notes file's
// folder must exist, as the first write will not create it.
class NotesFileDialog : public QFileDialog {
public:
    explicit NotesFileDialog(QWidget* parent) : QFileDialog(parent) {}

    void accept() override {
        const QStringList files = selectedFiles();
        if (!files.isEmpty()) {
            const QFileInfo chosen(files.first());
            if (!chosen.isDir() && !QFileInfo(chosen.absolutePath()).isDir()) {
                ShowMessage(QString("The folder \"%1\" does not exist. Check the path and try "
                                    "again.")
                                .arg(QDir::toNativeSeparators(chosen.absolutePath())),
                            this);
                return;
            }
        }
        QFileDialog::accept();
    }
};

// Where a new notes file is first looked for: the process's working folder is wherever the
// program was started from, "/" from some desktops' menus.
QString NotesFolder() {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) {
        return documents;
    }
    return QDir::homePath();
}

// A label sized to its text from its designed place, as an auto-sized label is.
void FitToText(QLabel* label) {
    label->resize(label->sizeHint().width(), qMax(label->height(), label->sizeHint().height()));
}

} // namespace

TdlgAddUser::TdlgAddUser(QWidget* owner) : QDialog(owner) {
    setupUi(this);
    platform::MakeDialogForm(this);

    connect(btnBrowse, &QPushButton::clicked, this, &TdlgAddUser::btnBrowseClick);
    connect(btnOk, &QPushButton::clicked, this, &TdlgAddUser::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TdlgAddUser::reject);

    LoadTexts();
}

void TdlgAddUser::LoadTexts() {
    setWindowTitle(LoadStr(468));
    lblUser->setText(LoadStr(472));
    lblUser->setToolTip(LoadStr(476));
    lblPath2ini->setText(LoadStr(480));
    lblPath2ini->setToolTip(LoadStr(484));
    btnBrowse->setText(LoadStr(488));
    btnBrowse->setToolTip(LoadStr(492));
    btnOk->setText(LoadStr(100));
    btnCancel->setText(LoadStr(104));
    chkboxWindows1252->setText(LoadStr(1912));
    chkboxWindows1252->setToolTip(LoadStr(1913));
    chkboxWindows1252->setAccessibleDescription(LoadStr(1913));
    // The labels name the edits beside them for a screen reader; their hints describe them.
    edtUser->setAccessibleName(LoadStr(472));
    edtUser->setAccessibleDescription(LoadStr(476));
    edtPath->setAccessibleName(LoadStr(480));
    edtPath->setAccessibleDescription(LoadStr(484));
    btnBrowse->setAccessibleDescription(LoadStr(492));
    FitToText(lblUser);
    FitToText(lblPath2ini);
}

QFileDialog* TdlgAddUser::SaveFileDialog() {
    // Made at the first use: a file dialog takes a fifth of the program's start-up time.
    if (!SaveDialog) {
        SaveDialog = new NotesFileDialog(this);
        SaveDialog->setObjectName("SaveDialog");
        SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
        SaveDialog->setFileMode(QFileDialog::AnyFile);
        SaveDialog->setOptions(QFileDialog::DontUseNativeDialog |
                               QFileDialog::DontConfirmOverwrite);
        SaveDialog->setNameFilter("INI files (*.ini)");
        SaveDialog->setDefaultSuffix("ini");
        SaveDialog->setDirectory(NotesFolder());
    }
    return SaveDialog;
}

std::optional<QString> TdlgAddUser::RunSaveDialog() {
    if (SaveFileDialog()->exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList files = SaveDialog->selectedFiles();
    if (files.isEmpty()) {
        return std::nullopt;
    }
    return files.first();
}

void TdlgAddUser::btnBrowseClick() {
    if (const std::optional<QString> chosen = RunSaveDialog()) {
        edtPath->setText(*chosen);
    }
}

void TdlgAddUser::btnOkClick() {
    const QString name = edtUser->text();
    const QString path = edtPath->text();
    if (name.isEmpty() || path.isEmpty()) {
        ShowMessage("One or more of the fields are empty", this);
        return;
    }
    // ";" would split the stored list, a backslash make the profile key another key, a line
    // break could not be stored. Blanks are a name like any other.
    if (store::CheckNewProfileName(platform::ToStd(name)) != store::ProfileNameProblem::None) {
        ShowMessage("A profile name cannot contain \";\", \"\\\" or a line break.", this);
        edtUser->setFocus();
        return;
    }
    if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'))) {
        ShowMessage("The path of the notes file cannot contain a line break.", this);
        return;
    }

    QString listedAs;
    const store::NotesEncoding encoding = chkboxWindows1252->isChecked()
                                              ? store::NotesEncoding::Windows1252
                                              : store::NotesEncoding::Utf8;
    if (!dlgUsers->CreateProfile(name, path, &listedAs, encoding)) {
        ShowMessage(LoadStr(1200).arg(listedAs), this);
        edtUser->setFocus();
        edtUser->selectAll();
        return;
    }
    done(mrOk);
}

void TdlgAddUser::reject() {
    done(mrCancel);
}
