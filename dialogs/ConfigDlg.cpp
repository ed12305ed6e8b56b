#include "dialogs/ConfigDlg.h"

#include "main/Main.h"
#include "platform/DialogForm.h"
#include "platform/FontDialog.h"
#include "platform/Fonts.h"
#include "platform/MessageBox.h"
#include "platform/ModalResult.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "platform/Xdg.h"
#include "store/Convert.h"
#include "store/Layout.h"
#include "store/Registry.h"
#include "store/Settings.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>

#include <array>

TdlgConfig* dlgConfig = nullptr;

namespace {

store::Registry NewRegistry() {
    return store::Registry(xdg::Hive());
}

std::string ProfileKey() {
    return layout::ProfileKey(ToStd(frMain->FProfileName));
}

} // namespace

TdlgConfig::TdlgConfig(QWidget* owner) : QDialog(owner) {
    setupUi(this);
    MakeDialogForm(this);
    setFixedSize(size());

    const std::array<QRadioButton*, 6> items = {rbtnImageFirst, rbtnImagePrevious, rbtnImageNext,
                                                rbtnImageLast,  rbtnImageNew,      rbtnImageRemove};
    for (int i = 0; i < 6; ++i)
        rgrpToolBarImagesItems->setId(items[static_cast<size_t>(i)], i);
    rgrpToolBarImagesItems->setExclusive(true);

    connect(btnOk, &QPushButton::clicked, this, &TdlgConfig::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TdlgConfig::reject);
    connect(btnChangeListFont, &QPushButton::clicked, this, &TdlgConfig::btnChangeListFontClick);
    connect(btnChangeSubjectFont, &QPushButton::clicked, this,
            &TdlgConfig::btnChangeSubjectFontClick);
    connect(btnChangeNoteFont, &QPushButton::clicked, this, &TdlgConfig::btnChangeNoteFontClick);
    connect(rgrpToolBarImagesItems, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        // Arrow keys move the choice as well as clicks do.
        if (checked)
            rgrpToolBarImagesClick();
    });
    connect(btnChangeImage, &QPushButton::clicked, this, &TdlgConfig::btnChangeImageClick);

    // Keyboard first: the dialog opens ready to take a new delay.
    edtSaveDelai->setFocus();

    LoadTexts();
    UpdatePreview();
}

void TdlgConfig::LoadTexts() {
    btnOk->setText(LoadStr(100));
    btnCancel->setText(LoadStr(104));
    PageControl->setTabText(PageControl->indexOf(pgGeneral), LoadStr(340));
    PageControl->setTabText(PageControl->indexOf(pgAppearance), LoadStr(344));
    PageControl->setTabText(PageControl->indexOf(pgUsers), LoadStr(348));
    lblSaveDelai->setText(LoadStr(352));
    lblSaveDelaiUnit->setText(LoadStr(356));
    chkboxDontPrompt->setText(LoadStr(360));
    chkboxStartUp->setText(LoadStr(364));
    grpboxFonts->setTitle(LoadStr(368));
    btnChangeListFont->setText(LoadStr(372));
    btnChangeSubjectFont->setText(LoadStr(376));
    btnChangeNoteFont->setText(LoadStr(380));
    grpboxToolBarImages->setTitle(LoadStr(384));
    rgrpToolBarImages->setTitle(LoadStr(388));
    rbtnImageFirst->setText(LoadStr(392));
    rbtnImagePrevious->setText(LoadStr(396));
    rbtnImageNext->setText(LoadStr(400));
    rbtnImageLast->setText(LoadStr(404));
    rbtnImageNew->setText(LoadStr(408));
    rbtnImageRemove->setText(LoadStr(412));
    btnChangeImage->setText(LoadStr(416));
    lblPreview->setText(LoadStr(420));
    lblUser->setText(LoadStr(424));
    lblPath2ini->setText(LoadStr(428));
    chkboxSingleUserMode->setText(LoadStr(432));
}

int TdlgConfig::ImageItemIndex() const {
    return rgrpToolBarImagesItems->checkedId();
}

void TdlgConfig::SetImageItemIndex(int index) {
    if (QAbstractButton* item = rgrpToolBarImagesItems->button(index))
        item->setChecked(true);
}

void TdlgConfig::showEvent(QShowEvent* e) {
    // A window manager's restore is a spontaneous show: it must not reload what the user typed.
    if (!e->spontaneous())
        FormShow();
    QDialog::showEvent(e);
}

void TdlgConfig::FormShow() {
    if (!frMain)
        return;
    edtSaveDelai->setText(QString::number(static_cast<unsigned>(frMain->tmrSave->interval())));
    chkboxDontPrompt->setChecked(frMain->FDontPromptRemoval);
    edtUser->setText(frMain->FProfileName);
    edtPath2Ini->setText(frMain->FNotesFile);

    // The two boxes show what is stored, the delay and the prompt what is live.
    store::Registry reg = NewRegistry();
    bool singleUser = false;
    bool startUp = true;
    try {
        reg.OpenKey(layout::kSettingsKey, false);
        try {
            singleUser = !reg.ReadString(layout::kSingleUser).empty();
        } catch (...) {
            singleUser = false;
        }
        try {
            startUp = reg.ReadBool(layout::kLoadAtStartup);
        } catch (...) {
            startUp = true;
        }
    } catch (...) {
        // An unreadable hive reads as one without the values.
    }
    reg.CloseKey();
    chkboxSingleUserMode->setChecked(singleUser);
    chkboxStartUp->setChecked(startUp);

    UpdatePreview();
}

void TdlgConfig::btnOkClick() {
    if (!frMain)
        return;
    const std::string delayText = ToStd(edtSaveDelai->text());
    switch (store::CheckSaveDelay(delayText)) {
    case store::DelayCheck::NotANumber:
        ShowMessage("Please enter a number between 1 and 10000", this);
        edtSaveDelai->setText("5000");
        edtSaveDelai->setFocus();
        return;
    case store::DelayCheck::OutOfRange:
        ShowMessage("Please enter a number between 1 and 10000", this);
        edtSaveDelai->setFocus();
        return;
    case store::DelayCheck::Ok:
        break;
    }

    store::Registry reg = NewRegistry();

    try {
        reg.OpenKey(ProfileKey(), false);
        frMain->FDontPromptRemoval = chkboxDontPrompt->isChecked();
        reg.WriteBool(layout::kDontPromptRemoval, chkboxDontPrompt->isChecked());
        // QTimer restarts an active timer when its interval changes, as the class library's
        // timer does: a pending save stays pending and comes due one new delay from now. An
        // idle timer stays idle.
        const bool pending = frMain->tmrSave->isActive();
        frMain->tmrSave->setInterval(store::StrToInt(delayText));
        if (pending && !frMain->tmrSave->isActive())
            frMain->tmrSave->start();
        else if (!pending && frMain->tmrSave->isActive())
            frMain->tmrSave->stop();
        reg.WriteInteger(layout::kSaveDelai, frMain->tmrSave->interval());
        reg.CloseKey();
    } catch (...) {
        reg.CloseKey();
        ShowMessage("Some errors occured while writing to the registry: some of your options "
                    "were not saved",
                    this);
    }

    try {
        reg.OpenKey(layout::kSettingsKey, false);
        if (chkboxSingleUserMode->isChecked())
            reg.WriteString(layout::kSingleUser, ToStd(frMain->FProfileName));
        else
            reg.DeleteValue(layout::kSingleUser);
        reg.CloseKey();
    } catch (...) {
        reg.CloseKey();
        // A choice the user confirmed and that did not reach the disk must not pass in silence.
        ShowMessage("An error occured while writing to the registry: single user mode might not "
                    "be saved",
                    this);
    }

    if (chkboxStartUp->isChecked()) {
        try {
            reg.OpenKey(layout::kSettingsKey, false);
            reg.WriteBool(layout::kLoadAtStartup, true);
            reg.CloseKey();
            if (!reg.OpenKey(layout::kRunKey, false))
                throw store::StoreError("the Run key is missing");
            // Quoted, so that a path with blanks still starts this very file.
            reg.WriteString(layout::kRunValue, ToStd("\"" + frMain->FExePath + "\""));
            reg.CloseKey();
        } catch (...) {
            ShowMessage("An error occured while writing to the registry: Quillet won't start "
                        "with Winblows",
                        this);
            reg.CloseKey();
        }
    } else {
        try {
            reg.OpenKey(layout::kSettingsKey, false);
            reg.WriteBool(layout::kLoadAtStartup, false);
            reg.CloseKey();
            if (reg.OpenKey(layout::kRunKey, false))
                reg.DeleteValue(layout::kRunValue);
            reg.CloseKey();
        } catch (...) {
            reg.CloseKey();
            ShowMessage("An error occured while writing to the registry: Quillet might still "
                        "start with Winblows",
                        this);
        }
    }

    done(mrOk);
}

void TdlgConfig::reject() {
    done(mrCancel);
}

void TdlgConfig::btnChangeListFontClick() {
    if (frMain)
        ChangeFont(frMain->strgrNotesList, layout::kListFont, true);
}

void TdlgConfig::btnChangeSubjectFontClick() {
    if (frMain)
        ChangeFont(frMain->edtSubject, layout::kSubjectFont, false);
}

void TdlgConfig::btnChangeNoteFontClick() {
    if (frMain)
        ChangeFont(frMain->memoNote, layout::kNoteFont, false);
}

void TdlgConfig::ChangeFont(QWidget* control, std::string_view prefix, bool isList) {
    QFont font = control->font();
    QColor color = FontColorOf(control);
    if (!RunFontDialog(font, color))
        return;

    // Applied before it is stored, so that a refused write does not undo it.
    control->setFont(font);
    SetFontColor(control, color);
    if (isList)
        frMain->UpdateListRowHeight();

    store::Registry reg = NewRegistry();
    try {
        reg.OpenKey(ProfileKey(), false);
        store::WriteFontValues(reg, prefix, ValuesOfFont(font, color));
        reg.CloseKey();
    } catch (...) {
        reg.CloseKey();
        ShowMessage("An error occured while writing to the registry: your font might not be "
                    "restored at next startup",
                    this);
    }
}

bool TdlgConfig::RunFontDialog(QFont& font, QColor& color) {
    if (FontChooser)
        return FontChooser(font, color);
    return FontDialog::Choose(font, color, this);
}

void TdlgConfig::rgrpToolBarImagesClick() {
    UpdatePreview();
}

void TdlgConfig::UpdatePreview() {
    const int index = ImageItemIndex();
    if (!frMain || index < 0 || index >= 6)
        return;
    // The picture as the button draws it: at most 32 by 32, never enlarged.
    const QIcon icon = frMain->NavButtons()[static_cast<size_t>(index)]->icon();
    imgPreview->setPixmap(icon.pixmap(imgPreview->size()));
}

QString TdlgConfig::RunPictureDialog() {
    if (ImageChooser)
        return ImageChooser();
    const QString path =
        QFileDialog::getOpenFileName(this, QString(), FLastImageFolder, "Bitmaps (*.bmp)", nullptr,
                                     QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty())
        FLastImageFolder = QFileInfo(path).absolutePath();
    return path;
}

void TdlgConfig::btnChangeImageClick() {
    const QString path = RunPictureDialog();
    if (path.isEmpty() || !frMain)
        return;

    store::Registry reg = NewRegistry();
    const int index = ImageItemIndex();
    if (index >= 0 && index < 6) {
        try {
            reg.OpenKey(ProfileKey(), false);
            if (!frMain->LoadNavBarImage(index, path))
                throw store::StoreError("not a readable bitmap");
            reg.WriteString(layout::kNavBarImages[static_cast<size_t>(index)], ToStd(path));
        } catch (...) {
            ShowMessage("An error occured while writing to the registry: image might not be "
                        "restored at next startup",
                        this);
        }
    }
    reg.CloseKey();
    UpdatePreview();
}
