#pragma once
// The options dialog: the General and Profiles pages are applied by OK; the fonts and the
// navigation-bar images of the Appearance page, and the conversion of the notes file on the
// Profiles page, are applied and stored the moment they are chosen, and Cancel does not undo
// them.

#include "store/StartUp.h"
#include "ui_ConfigDlg.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>

#include <string_view>

namespace platform {
class DialogsView;
} // namespace platform

class TdlgConfig : public QDialog, public Ui::TdlgConfig {
    Q_OBJECT

public:
    // The dialog shows and changes the state of `mainWindow`.
    explicit TdlgConfig(platform::DialogsView& mainWindow, QWidget* owner = nullptr);

    void LoadTexts();
    // Shows the current picture of the selected item's button; no selection leaves it as it is.
    void UpdatePreview();
    // The selected item of rgrpToolBarImages, 0..5, or -1 when none is.
    int ImageItemIndex() const;
    void SetImageItemIndex(int index);

public slots:
    void btnOkClick();
    void btnChangeListFontClick();
    void btnChangeSubjectFontClick();
    void btnChangeNoteFontClick();
    void rgrpToolBarImagesClick();
    void btnChangeImageClick();
    // Asks, then converts the Windows-1252 notes file to UTF-8 and records it in the profile.
    void btnConvertToUtf8Click();
    // Cancel, Esc and the close box: the class library's Cancel result, nothing applied.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    // The font dialog, started from the target's font and colour: false for Cancel, which
    // leaves both as they were.
    virtual bool RunFontDialog(QFont& font, QColor& color);
    // The picture-open dialog: the chosen file's path, empty for Cancel.
    virtual QString RunPictureDialog();

private:
    void FormShow();
    // The notes file's encoding, and the conversion offered while it is Windows-1252.
    void ShowEncoding();
    // The three blocks of OK, each with its own guard and message.
    void StoreProfileChoices(store::Registry& reg, int delay);
    void StoreSingleUserMode(store::Registry& reg);
    void StoreStartUp(store::Registry& reg);
    void ChangeFont(store::FontTarget target, std::string_view prefix);
    std::string ProfileKey() const;

    platform::DialogsView& FMainWindow;
    // The folder of the last picture chosen, where the next choice starts.
    QString FLastImageFolder;
};

extern TdlgConfig* dlgConfig;
