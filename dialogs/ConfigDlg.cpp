/*
 * Fills the options dialog from the main window and the stored settings whenever the program shows
 * it, and carries the user's choices back to both. The main window holds the live state and the
 * registry the lasting one, so a change usually goes to the window first and to the registry next.
 * OK checks the delay before anything else and then runs three store steps that each catch their
 * own errors, so a failure in one does not stop the others. The font, picture and conversion
 * buttons bypass OK and write on their own. Values that belong to a profile go under the key that
 * ProfileKey builds for the profile active at that moment.
 */
#include "dialogs/ConfigDlg.h"

#include "platform/DialogForm.h"
#include "platform/DialogsView.h"
#include "platform/FontDialog.h"
#include "platform/Fonts.h"
#include "platform/MessageBox.h"
#include "platform/ModalResult.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "platform/Xdg.h"
#include "store/Convert.h"
#include "store/HiveKey.h"
#include "store/HiveLayout.h"
#include "store/Registry.h"
#include "store/Settings.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QShowEvent>

#include <array>

TdlgConfig* dlgConfig = nullptr;

// The main window is kept as a reference, so it must outlive the dialog. If the form starts with
// an item checked, UpdatePreview asks it for a picture before this constructor ends, so its button
// images must be available by then.
TdlgConfig::TdlgConfig(platform::DialogsView& mainWindow, QWidget* owner)
    : QDialog(owner), FMainWindow(mainWindow) {
    setupUi(this);
    platform::MakeDialogForm(this);
    setFixedSize(size());

    // The position in this array becomes the button's id, and the same number indexes NavBarImage,
    // SetNavBarImage and kNavBarImages. rbtnImageNext stands at 2, so its picture is stored under
    // kNavBarImages[2]; a changed order here would assign pictures to the wrong buttons.
    const std::array<QRadioButton*, 6> items = {rbtnImageFirst, rbtnImagePrevious, rbtnImageNext,
                                                rbtnImageLast,  rbtnImageNew,      rbtnImageRemove};
    for (int i = 0; i < 6; ++i) {
        rgrpToolBarImagesItems->setId(items[static_cast<size_t>(i)], i);
    }
    rgrpToolBarImagesItems->setExclusive(true);

    connect(btnOk, &QPushButton::clicked, this, &TdlgConfig::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TdlgConfig::reject);
    connect(btnChangeListFont, &QPushButton::clicked, this, &TdlgConfig::btnChangeListFontClick);
    connect(btnChangeSubjectFont, &QPushButton::clicked, this,
            &TdlgConfig::btnChangeSubjectFontClick);
    connect(btnChangeNoteFont, &QPushButton::clicked, this, &TdlgConfig::btnChangeNoteFontClick);
    // In an exclusive group one change of choice toggles two buttons, the old one off and the new
    // one on. Reacting only to the one going on refreshes the preview once, when the new id is
    // already the checked one.
    connect(rgrpToolBarImagesItems, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        // Arrow keys move the choice as well as clicks do.
        if (checked) {
            rgrpToolBarImagesClick();
        }
    });
    connect(btnChangeImage, &QPushButton::clicked, this, &TdlgConfig::btnChangeImageClick);
    connect(btnConvertToUtf8, &QPushButton::clicked, this, &TdlgConfig::btnConvertToUtf8Click);

    // Keyboard first: the dialog opens ready to take a new delay.
    edtSaveDelai->setFocus();

    LoadTexts();
    UpdatePreview();
}

void TdlgConfig::LoadTexts() {
    btnOk->setText(LoadStr(100));
    btnCancel->setText(LoadStr(104));
    // Each tab is looked up by its page, so the captions stay right when the tabs are reordered in
    // the form.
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
    lblEncoding->setText(LoadStr(1902));
    btnConvertToUtf8->setText(LoadStr(1906));
    btnConvertToUtf8->setToolTip(LoadStr(1907));
    lblEncodingNote->setText(LoadStr(1915));

    // For a screen reader: the edits take the names of their labels, and the three font
    // buttons, whose captions alone do not say what they change, a description.
    PageControl->setAccessibleName(LoadStr(1320));
    edtSaveDelai->setAccessibleName(LoadStr(352));
    edtSaveDelai->setAccessibleDescription(LoadStr(1311));
    btnChangeListFont->setAccessibleDescription(LoadStr(1312));
    btnChangeSubjectFont->setAccessibleDescription(LoadStr(1313));
    btnChangeNoteFont->setAccessibleDescription(LoadStr(1314));
    btnChangeImage->setAccessibleDescription(LoadStr(1315));
    imgPreview->setAccessibleName(LoadStr(420));
    imgPreview->setAccessibleDescription(LoadStr(1316));
    edtUser->setAccessibleName(LoadStr(424));
    edtPath2Ini->setAccessibleName(LoadStr(428));
    edtEncoding->setAccessibleName(LoadStr(1902));
    btnConvertToUtf8->setAccessibleDescription(LoadStr(1907));
}

int TdlgConfig::ImageItemIndex() const {
    return rgrpToolBarImagesItems->checkedId();
}

// An id without a button, such as -1 or 6, leaves the choice as it is. Checking another item also
// fires idToggled, so the preview follows without a separate call.
void TdlgConfig::SetImageItemIndex(int index) {
    if (QAbstractButton* item = rgrpToolBarImagesItems->button(index)) {
        item->setChecked(true);
    }
}

// Built anew at each call rather than kept, so that a write goes to the profile active now and not
// to the one active when the dialog was made.
std::string TdlgConfig::ProfileKey() const {
    return store::hivelayout::ProfileKey(platform::ToStd(FMainWindow.ActiveProfileName()));
}

void TdlgConfig::showEvent(QShowEvent* e) {
    // A window manager's restore is a spontaneous show: it must not reload what the user typed.
    if (!e->spontaneous()) {
        FormShow();
    }
    QDialog::showEvent(e);
}

// Overwrites whatever an earlier, cancelled use left in the fields, as the same dialog object can
// be shown again.
void TdlgConfig::FormShow() {
    edtSaveDelai->setText(QString::number(static_cast<unsigned>(FMainWindow.SaveDelay())));
    chkboxDontPrompt->setChecked(FMainWindow.DontPromptRemoval());
    edtUser->setText(FMainWindow.ActiveProfileName());
    edtPath2Ini->setText(FMainWindow.ActiveNotesFile());

    // The two boxes show what is stored, the delay and the prompt what is live.
    store::Registry reg = platform::xdg::HiveRegistry();
    bool singleUser = false;
    bool startUp = true;
    // The two settings are read under separate guards, so that one unreadable value does not push
    // the other to its fallback.
    try {
        const store::HiveKey settings(reg, store::hivelayout::kSettingsKey);
        // The stored value is a profile name, not a flag: any non-empty name ticks the box,
        // whichever profile it names.
        singleUser = !settings->ReadString(store::hivelayout::kSingleUser).empty();
    } catch (const std::exception&) {
        singleUser = false; // unreadable reads as not set
    }
    try {
        const store::HiveKey settings(reg, store::hivelayout::kSettingsKey);
        startUp = settings->ReadBool(store::hivelayout::kLoadAtStartup);
    } catch (const std::exception&) {
        startUp = true; // missing or unreadable: ticked, as start-up would write it back
    }
    chkboxSingleUserMode->setChecked(singleUser);
    chkboxStartUp->setChecked(startUp);

    ShowEncoding();
    UpdatePreview();
}

void TdlgConfig::ShowEncoding() {
    // Three outcomes: Windows-1252 shows text 1905, UTF-8 with a byte order mark 1904, and UTF-8
    // without one 1903. Only the first enables the conversion button.
    const bool ansi = FMainWindow.NotesFileEncoding() == store::NotesEncoding::Windows1252;
    edtEncoding->setText(ansi ? LoadStr(1905)
                              : LoadStr(FMainWindow.NotesFileHasByteOrderMark() ? 1904 : 1903));
    btnConvertToUtf8->setEnabled(ansi);
}

void TdlgConfig::btnConvertToUtf8Click() {
    // The button's state dates from the last ShowEncoding, and the slot can be called without the
    // button, so the encoding is asked for again here.
    if (FMainWindow.NotesFileEncoding() != store::NotesEncoding::Windows1252) {
        return;
    }
    if (!platform::AskYesNo(LoadStr(1908).arg(FMainWindow.ActiveNotesFile()), this)) {
        return;
    }
    // The file is converted before the profile is touched. In the other order, a failed conversion
    // would leave the profile naming UTF-8 for a file still in Windows-1252.
    try {
        FMainWindow.ConvertNotesFileToUtf8();
    } catch (const std::exception& e) {
        ShowMessage(LoadStr(1910).arg(platform::FromStd(e.what())), this);
        return;
    }
    // Refreshed before the profile is written, so the field shows the converted file's state even
    // when that write fails.
    ShowEncoding();
    // A file of ASCII only reads the same either way: the profile's value is what makes it
    // UTF-8 from the next start on.
    try {
        store::Registry reg = platform::xdg::HiveRegistry();
        const store::HiveKey key(reg, ProfileKey());
        store::WriteNotesEncoding(*key, store::NotesEncoding::Utf8);
    } catch (const std::exception& e) {
        ShowMessage(LoadStr(1911).arg(platform::FromStd(e.what())), this);
        return;
    }
    ShowMessage(LoadStr(1909), this);
}

void TdlgConfig::btnOkClick() {
    const std::string delayText = platform::ToStd(edtSaveDelai->text());
    // Both refusals return without done(), so the dialog stays open and nothing has been stored
    // yet.
    switch (store::CheckSaveDelay(delayText)) {
    case store::DelayCheck::NotANumber:
        ShowMessage("Please enter a number between 1 and 10000", this);
        // Text that is no number, such as "abc", is replaced by a usable value; a number out of
        // range stays in the field for the user to correct.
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

    store::Registry reg = platform::xdg::HiveRegistry();
    // StrToInt gets only text that passed the check above. As the three steps handle their own
    // errors, the dialog still closes with mrOk after a failed write, once the message has been
    // shown.
    StoreProfileChoices(reg, store::StrToInt(delayText));
    StoreSingleUserMode(reg);
    StoreStartUp(reg);
    done(mrOk);
}

void TdlgConfig::StoreProfileChoices(store::Registry& reg, int delay) {
    try {
        // The key is opened first, so a failure here leaves the live settings unchanged. From then
        // on each setting is applied before it is written, and an exception skips the steps after
        // it.
        const store::HiveKey key(reg, ProfileKey());
        FMainWindow.SetDontPromptRemoval(chkboxDontPrompt->isChecked());
        key->WriteBool(store::hivelayout::kDontPromptRemoval, chkboxDontPrompt->isChecked());
        FMainWindow.SetSaveDelay(delay);
        // The delay is read back from the main window, so the stored number is the one it actually
        // holds.
        key->WriteInteger(store::hivelayout::kSaveDelai, FMainWindow.SaveDelay());
    } catch (const std::exception&) {
        ShowMessage("Some errors occured while writing to the registry: some of your options "
                    "were not saved",
                    this);
    }
}

void TdlgConfig::StoreSingleUserMode(store::Registry& reg) {
    try {
        const store::HiveKey settings(reg, store::hivelayout::kSettingsKey);
        if (chkboxSingleUserMode->isChecked()) {
            // Stores the active profile's name; FormShow later ticks the box because the value is
            // not empty.
            settings->WriteString(store::hivelayout::kSingleUser,
                                  platform::ToStd(FMainWindow.ActiveProfileName()));
        } else {
            settings->DeleteValue(store::hivelayout::kSingleUser);
        }
    } catch (const std::exception&) {
        // A choice the user confirmed and that did not reach the disk must not pass in silence.
        ShowMessage("An error occured while writing to the registry: single user mode might not "
                    "be saved",
                    this);
    }
}

void TdlgConfig::StoreStartUp(store::Registry& reg) {
    const bool startUp = chkboxStartUp->isChecked();
    try {
        {
            // The inner block ends this key's life before SetAutorun works on the same registry.
            // If the write throws, SetAutorun is not reached.
            const store::HiveKey settings(reg, store::hivelayout::kSettingsKey);
            settings->WriteBool(store::hivelayout::kLoadAtStartup, startUp);
        }
        store::SetAutorun(reg, platform::ToStd(FMainWindow.ExePath()), startUp);
    } catch (const std::exception&) {
        ShowMessage(startUp ? "An error occured while writing to the registry: Quillet won't "
                              "start with Winblows"
                            : "An error occured while writing to the registry: Quillet might "
                              "still start with Winblows",
                    this);
    }
}

void TdlgConfig::reject() {
    // QDialog::reject would answer with Rejected, which is 0; the callers of this dialog get
    // mrCancel instead.
    done(mrCancel);
}

void TdlgConfig::btnChangeListFontClick() {
    // The target selects the live font and the prefix the stored values, so the two must always
    // name the same font.
    ChangeFont(store::FontTarget::List, store::hivelayout::kListFont);
}

void TdlgConfig::btnChangeSubjectFontClick() {
    ChangeFont(store::FontTarget::Subject, store::hivelayout::kSubjectFont);
}

void TdlgConfig::btnChangeNoteFontClick() {
    ChangeFont(store::FontTarget::Note, store::hivelayout::kNoteFont);
}

void TdlgConfig::ChangeFont(store::FontTarget target, std::string_view prefix) {
    QColor color;
    // CurrentFont returns the font and fills in the colour through the pointer; RunFontDialog then
    // edits both in place. A cancelled choice returns before anything is applied or stored.
    QFont font = FMainWindow.CurrentFont(target, &color);
    if (!RunFontDialog(font, color)) {
        return;
    }

    // Applied before it is stored, so that a refused write does not undo it.
    FMainWindow.ApplyFont(target, font, color);

    store::Registry reg = platform::xdg::HiveRegistry();
    try {
        const store::HiveKey key(reg, ProfileKey());
        store::WriteFontValues(*key, prefix, platform::ValuesOfFont(font, color));
    } catch (const std::exception&) {
        ShowMessage("An error occured while writing to the registry: your font might not be "
                    "restored at next startup",
                    this);
    }
}

bool TdlgConfig::RunFontDialog(QFont& font, QColor& color) {
    return FontDialog::Choose(font, color, this);
}

void TdlgConfig::rgrpToolBarImagesClick() {
    UpdatePreview();
}

void TdlgConfig::UpdatePreview() {
    const int index = ImageItemIndex();
    // Covers -1, the answer when no item is checked, as well as ids beyond the six buttons.
    if (index < 0 || index >= 6) {
        return;
    }
    // The picture as the button draws it: at most 32 by 32, never enlarged.
    imgPreview->setPixmap(FMainWindow.NavBarImage(index).pixmap(imgPreview->size()));
}

QString TdlgConfig::RunPictureDialog() {
    QString path =
        QFileDialog::getOpenFileName(this, QString(), FLastImageFolder, "Bitmaps (*.bmp)", nullptr,
                                     QFileDialog::DontUseNativeDialog);
    // A cancelled choice gives an empty path and must not wipe the remembered folder.
    if (!path.isEmpty()) {
        FLastImageFolder = QFileInfo(path).absolutePath();
    }
    return path;
}

void TdlgConfig::btnChangeImageClick() {
    const QString path = RunPictureDialog();
    if (path.isEmpty()) {
        return;
    }

    const int index = ImageItemIndex();
    if (index >= 0 && index < 6) {
        store::Registry reg = platform::xdg::HiveRegistry();
        try {
            const store::HiveKey key(reg, ProfileKey());
            // The picture is tried on the button before its path is stored, so a file that cannot
            // be read is never recorded. The exception leads to the handler below, which shows the
            // same message as for a failed write.
            if (!FMainWindow.SetNavBarImage(index, path)) {
                throw store::StoreError("not a readable bitmap");
            }
            key->WriteString(store::hivelayout::kNavBarImages[static_cast<size_t>(index)],
                             platform::ToStd(path));
        } catch (const std::exception&) {
            ShowMessage("An error occured while writing to the registry: image might not be "
                        "restored at next startup",
                        this);
        }
    }
    // Runs after a failure too, so the preview shows what the button really carries, including a
    // picture that was applied but could not be stored.
    UpdatePreview();
}
