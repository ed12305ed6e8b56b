#include "dialogs/UsersDlg.h"

#include "dialogs/AddUserDlg.h"
#include "dialogs/ConfirmUserRemovalDlg.h"
#include "dialogs/FirstUse.h"
#include "platform/Bitmap.h"
#include "platform/DialogForm.h"
#include "platform/DialogsView.h"
#include "platform/MessageBox.h"
#include "platform/ModalResult.h"
#include "platform/Palette.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "platform/Xdg.h"
#include "store/HiveKey.h"
#include "store/HiveLayout.h"
#include "store/Profiles.h"
#include "store/Registry.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <ctime>
#include <string>
#include <vector>

TdlgUsers* dlgUsers = nullptr;

namespace {

constexpr int kDesignItemHeight = 13;

// The design's item height, unless the font drawn in place of the designed one needs more.
class ItemHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(qMax(kDesignItemHeight, option.fontMetrics.height()));
        return size;
    }
};

void SetButtonPicture(QToolButton* button, const QString& resource) {
    if (const std::optional<QPixmap> picture = platform::LoadBitmap(resource)) {
        button->setIcon(platform::BuiltInPicture(*picture));
    }
}

} // namespace

TdlgUsers::TdlgUsers(platform::DialogsView& mainWindow, QWidget* owner)
    : QDialog(owner), FMainWindow(mainWindow) {
    setupUi(this);
    platform::MakeDialogForm(this);
    lbUsers->setItemDelegate(new ItemHeightDelegate(lbUsers));
    SetButtonPicture(sbtnAddUser, QStringLiteral(":/images/new.bmp"));
    SetButtonPicture(sbtnRemoveUser, QStringLiteral(":/images/remove.bmp"));

    connect(sbtnSelect, &QToolButton::clicked, this, &TdlgUsers::sbtnSelectClick);
    connect(sbtnAddUser, &QToolButton::clicked, this, &TdlgUsers::sbtnAddUserClick);
    connect(sbtnRemoveUser, &QToolButton::clicked, this, &TdlgUsers::sbtnRemoveUserClick);
    lbUsers->installEventFilter(this);
    // A double click on the empty area below the items reaches only the viewport.
    lbUsers->viewport()->installEventFilter(this);

    // Enter and Delete act in the list, so the keyboard starts there, not on the first button.
    lbUsers->setFocus();

    LoadTexts();
    LoadProfiles();
}

void TdlgUsers::LoadTexts() {
    setWindowTitle(LoadStr(436));
    sbtnSelect->setText(LoadStr(440));
    sbtnSelect->setToolTip(LoadStr(444));
    sbtnAddUser->setToolTip(LoadStr(448));
    sbtnRemoveUser->setToolTip(LoadStr(452));
    chkboxSingleUserMode->setText(LoadStr(456));
    chkboxSingleUserMode->setToolTip(LoadStr(460));
    lbUsers->setToolTip(LoadStr(464));

    // The two picture buttons have no caption: their hints name them for a screen reader.
    sbtnSelect->setAccessibleDescription(LoadStr(444));
    sbtnAddUser->setAccessibleName(LoadStr(448));
    sbtnRemoveUser->setAccessibleName(LoadStr(452));
    chkboxSingleUserMode->setAccessibleDescription(LoadStr(460));
    lbUsers->setAccessibleName(LoadStr(1310));
    lbUsers->setAccessibleDescription(LoadStr(464));
}

void TdlgUsers::LoadProfiles() {
    std::string users;
    std::string lastUser;
    // On the very first run there is no settings key yet: the list stays empty.
    try {
        store::Registry reg = FMainWindow.Hive();
        const store::HiveKey settings(reg, store::hivelayout::kSettingsKey);
        users = settings->ReadString(store::hivelayout::kUsers);
        lastUser = settings->ReadString(store::hivelayout::kLastUser);
    } catch (const std::exception&) {
        // What was read so far is shown; start-up names a hive that cannot be read.
    }

    lbUsers->clear();
    const std::vector<std::string> names = store::SplitProfileList(users);
    for (const std::string& name : names) {
        lbUsers->addItem(platform::FromStd(name));
    }
    const int preselect = store::PreselectIndex(names, lastUser);
    if (preselect >= 0) {
        lbUsers->setCurrentRow(preselect);
    }
}

void TdlgUsers::SelectProfile() {
    const int row = SelectedRow();
    if (row < 0) {
        return;
    }
    const QString name = lbUsers->item(row)->text();
    // An empty entry names no profile key: opening it could only end the program.
    if (name.isEmpty()) {
        ShowMessage("This entry of the profile list has no name and cannot be opened. Remove it "
                    "with the remove button.",
                    this);
        return;
    }

    FMainWindow.SetActiveProfileName(name);

    store::Registry reg = FMainWindow.Hive();
    {
        const store::HiveKey settings(reg, store::hivelayout::kSettingsKey);
        settings->WriteString(store::hivelayout::kLastUser, platform::ToStd(name));
        if (chkboxSingleUserMode->isChecked()) {
            settings->WriteString(store::hivelayout::kSingleUser, platform::ToStd(name));
        } else {
            settings->DeleteValue(store::hivelayout::kSingleUser);
        }
    }
    done(mrOk);
}

void TdlgUsers::RemoveProfile() {
    const int row = SelectedRow();
    if (row < 0) {
        return;
    }
    if (dialogs::MadeAtFirstUse(dlgConfirmUserRemoval).exec() != mrOk) {
        return;
    }
    const std::string name = platform::ToStd(lbUsers->item(row)->text());

    store::Registry reg = FMainWindow.Hive();
    {
        const store::HiveKey settings(reg, store::hivelayout::kSettingsKey);
        const std::string users =
            store::RemoveProfileEntry(settings->ReadString(store::hivelayout::kUsers), name);
        settings->WriteString(store::hivelayout::kUsers, users);
        // An empty name, or one with a backslash, would address the settings key itself, a key
        // outside it or another profile's nested key; and a key that another entry still names
        // (the same name in other capitals, in a list made by hand) is that profile's too.
        if (store::ProfileKeyMayBeDeleted(name) && !store::EntrySharingKey(users, name)) {
            settings->DeleteKey(store::hivelayout::ProfileKey(name));
        }
    }
    delete lbUsers->takeItem(row);
    // The list would otherwise select a neighbour, which Enter would then open.
    lbUsers->selectionModel()->clear();
}

bool TdlgUsers::CreateProfile(const QString& name, const QString& path, QString* listedAs,
                              store::NotesEncoding encoding) {
    store::Registry reg = FMainWindow.Hive();
    const store::ProfileCreation made = store::CreateProfile(
        reg, platform::ToStd(name), platform::ToStd(path), std::time(nullptr), encoding);
    if (!made.created) {
        if (listedAs) {
            *listedAs = platform::FromStd(made.listedAs);
        }
        return false;
    }
    lbUsers->addItem(name);
    return true;
}

void TdlgUsers::sbtnSelectClick() {
    SelectProfile();
}

void TdlgUsers::lbUsersDblClick() {
    SelectProfile();
}

void TdlgUsers::sbtnAddUserClick() {
    dialogs::MadeAtFirstUse(dlgAddUser).exec();
}

void TdlgUsers::sbtnRemoveUserClick() {
    RemoveProfile();
}

void TdlgUsers::reject() {
    done(mrCancel);
}

bool TdlgUsers::eventFilter(QObject* watched, QEvent* e) {
    if (watched == lbUsers && e->type() == QEvent::KeyPress) {
        if (lbUsersKeyDown(static_cast<QKeyEvent*>(e))) {
            return true;
        }
    } else if (watched == lbUsers->viewport() && (e->type() == QEvent::MouseButtonDblClick ||
                                                  e->type() == QEvent::MouseButtonPress)) {
        const auto* mouse = static_cast<QMouseEvent*>(e);
        if (e->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
            lbUsersDblClick();
            return true;
        }
        // Qt clears the selection on a press beside the items; the selected profile must stay
        // selected, so that a double click there still chooses it.
        if (!lbUsers->indexAt(mouse->position().toPoint()).isValid()) {
            lbUsers->setFocus(Qt::MouseFocusReason);
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

bool TdlgUsers::lbUsersKeyDown(const QKeyEvent* key) {
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        SelectProfile();
        return true;
    case Qt::Key_Delete:
        RemoveProfile();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // With nothing selected, Qt moves its keyboard cursor away from the item it rests on
        // (or, with one item, nowhere): the first arrow selects that item instead.
        if (SelectedRow() < 0 && lbUsers->count() > 0) {
            const int current = lbUsers->currentRow();
            lbUsers->setCurrentRow(current >= 0 ? current : 0);
            return true;
        }
        return false;
    default:
        return false;
    }
}

void TdlgUsers::keyPressEvent(QKeyEvent* e) {
    // There is no cancel button: Esc must not close the dialog (and so end the program).
    if (e->matches(QKeySequence::Cancel)) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

int TdlgUsers::SelectedRow() const {
    const QList<QListWidgetItem*> selected = lbUsers->selectedItems();
    return selected.isEmpty() ? -1 : lbUsers->row(selected.first());
}
