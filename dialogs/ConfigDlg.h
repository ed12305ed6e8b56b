#pragma once
// The options dialog: the General and Profiles pages are applied by OK; the fonts and the
// navigation-bar images of the Appearance page are applied and stored the moment they are
// chosen, and Cancel does not undo them.

#include "store/StartUp.h"
#include "ui_ConfigDlg.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>

#include <functional>
#include <string_view>

class TdlgConfig : public QDialog, public Ui::TdlgConfig {
    Q_OBJECT

public:
    explicit TdlgConfig(QWidget* owner = nullptr);

    void LoadTexts();
    // Shows the current picture of the selected item's button; no selection leaves it as it is.
    void UpdatePreview();
    // The selected item of rgrpToolBarImages, 0..5, or -1 when none is.
    int ImageItemIndex() const;
    void SetImageItemIndex(int index);

    // When set, these stand in for the font dialog and the picture-open dialog (tests answer
    // them without a person). FontChooser gets the target's font and colour and returns false
    // for Cancel; ImageChooser returns the chosen file's path, empty for Cancel.
    std::function<bool(QFont& font, QColor& color)> FontChooser;
    std::function<QString()> ImageChooser;

public slots:
    void btnOkClick();
    void btnChangeListFontClick();
    void btnChangeSubjectFontClick();
    void btnChangeNoteFontClick();
    void rgrpToolBarImagesClick();
    void btnChangeImageClick();
    // Cancel, Esc and the close box: the class library's Cancel result, nothing applied.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormShow();
    // The three blocks of OK, each with its own guard and message.
    void StoreProfileChoices(store::Registry& reg, int delay);
    void StoreSingleUserMode(store::Registry& reg);
    void StoreStartUp(store::Registry& reg);
    void ChangeFont(store::FontTarget target, std::string_view prefix);
    bool RunFontDialog(QFont& font, QColor& color);
    QString RunPictureDialog();

    // The folder of the last picture chosen, where the next choice starts.
    QString FLastImageFolder;
};

extern TdlgConfig* dlgConfig;
