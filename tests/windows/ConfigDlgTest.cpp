// The options dialog on a private hive, for a small stand-in of the main window: what it shows,
// what OK applies and stores, and the fonts and pictures it applies at once.

#include "Seams.h"
#include "TestEnv.h"

#include "platform/Bitmap.h"
#include "platform/FontDialog.h"
#include "platform/Fonts.h"
#include "platform/ModalResult.h"
#include "platform/StringTable.h"
#include "platform/Xdg.h"
#include "store/HiveLayout.h"
#include "store/Registry.h"
#include "store/Settings.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

// The tests compare these texts letter for letter with what the message boxes show, so their
// spelling has to match the dialog's own strings exactly, and a change on one side needs the same
// change on the other.
constexpr const char* kRefused = "Please enter a number between 1 and 10000";
constexpr const char* kProfileBlockFailed =
    "Some errors occured while writing to the registry: some of your options were not saved";
constexpr const char* kSingleUserNotStored =
    "An error occured while writing to the registry: single user mode might not be saved";
constexpr const char* kWontStart =
    "An error occured while writing to the registry: Quillet won't start with Winblows";
constexpr const char* kMightStillStart =
    "An error occured while writing to the registry: Quillet might still start with Winblows";
constexpr const char* kFontNotStored =
    "An error occured while writing to the registry: your font might not be restored at next "
    "startup";
constexpr const char* kImageNotStored =
    "An error occured while writing to the registry: image might not be restored at next startup";

// Answers every message box that shows while it lives, a question with `yes` or No, a message
// with OK, and keeps their texts.
class BoxAnswers {
public:
    // A message box runs its own event loop and holds the test inside the click that opened it.
    // The timer keeps firing in that nested loop, which is how the box gets answered, so the
    // object must exist before the click. The lambda's capture of `this` is sound because the
    // connection ends with timer_, a member.
    explicit BoxAnswers(bool yes) {
        QObject::connect(&timer_, &QTimer::timeout, [this, yes] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The cast gives null both when no modal widget is up and when the modal one is
            // something else, such as the options dialog itself. Such a tick does nothing and the
            // next one looks again.
            if (!box || !box->isVisible()) {
                return;
            }
            // The text is taken before the click, because the click closes the box and lets the
            // code that owns it go on.
            texts << box->text();
            // QMessageBox::button() returns null for a button the box doesn't have. That is how a
            // question is told from a plain message, which has to offer OK.
            if (QAbstractButton* question = box->button(yes ? QMessageBox::Yes : QMessageBox::No)) {
                question->click();
            } else {
                box->button(QMessageBox::Ok)->click();
            }
        });
        // The timer repeats, so a second box that follows the first is answered as well: a
        // question and then the report on its outcome give two entries in texts, in that order.
        timer_.start(10);
    }
    QStringList texts;

private:
    QTimer timer_;
};

// Answers every message box that shows while it lives, and keeps their texts.
class MessageCatcher {
public:
    // Works like BoxAnswers but presses OK only, so it suits boxes that have an OK button. Create
    // it before the step that may raise a box; without it that step would wait for a user.
    MessageCatcher() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->isVisible()) {
                texts << box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        timer_.start(10);
    }
    // Texts in the order the boxes came up. Tests compare the whole list, so an extra, missing or
    // reordered message fails them, and an empty list means that none was shown.
    QStringList texts;

private:
    QTimer timer_;
};

// Renders the icon at 32 by 32, the size of the preview, and brings it to one pixel format, so
// that comparing two images compares their pixels and not the way they are held.
QImage ImageOf(const QIcon& icon) {
    return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
}
// Keeps the pixmap's own size. An image from here equals one made from an icon only if the pixmap
// is 32 by 32 too.
QImage ImageOf(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// A 32 by 32 picture in two colours, the bottom-left one becoming transparent.
void WritePicture(const QString& path, const char* format, QColor color) {
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The square covers 4 to 27 in both directions and leaves a white border of 4 pixels, so the
    // bottom-left pixel is white. The painter is a temporary that ends with this statement, before
    // the image is saved.
    QPainter(&image).fillRect(4, 4, 24, 24, color);
    // In a helper, QVERIFY leaves only the helper: the test is marked as failed, but its next
    // lines still run.
    QVERIFY(image.save(path, format));
}

// A check box takes clicks on its box and text only, not on the rest of its width.
void ClickBox(QAbstractButton* box) {
    // A point 6 pixels from the left edge falls on the box itself. The default, the middle of the
    // widget, could land beyond the text when the control is much wider than its label.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Anne is also the name WriteProfile() stores for single-user mode, so the tests read and delete
// the key that it fills.
std::string ProfileKey() {
    return store::hivelayout::ProfileKey("Anne");
}

// Makes a new Registry over the same hive files at each call. The tests use it to prepare the hive
// beside the dialog and to look afterwards at what the dialog stored.
store::Registry Reg() {
    return store::Registry(platform::xdg::HiveFiles());
}

// The settings key with the profile Anne in single-user mode, and her profile key.
void WriteProfile(const QString& notesPath) {
    store::Registry reg = Reg();
    // The second argument asks for the key to be created, which is needed here because init() has
    // just emptied the configuration directory. The tests pass false, so that looking at a key
    // doesn't bring it into being.
    reg.OpenKey(store::hivelayout::kSettingsKey, true);
    reg.WriteFloat(store::hivelayout::kVersion, 1.0);
    // Stored as false so that the start-up box comes up cleared; a missing value would show it
    // ticked.
    reg.WriteBool(store::hivelayout::kLoadAtStartup, false);
    // With a name stored here the single-user box comes up ticked, which several tests take as
    // their starting point.
    reg.WriteString(store::hivelayout::kSingleUser, "Anne");
    reg.WriteString(store::hivelayout::kUsers, "Anne;");
    reg.CloseKey();
    reg.OpenKey(ProfileKey(), true);
    reg.WriteString(store::hivelayout::kPath2Ini, notesPath.toStdString());
    reg.CloseKey();
}

// The parts of the font dialog, by the names it gives them.
QFontDialog* FontPart(QWidget* dialog) {
    // Looks the part up by object name and gives null if no child has that name, so a renamed part
    // shows up as a crash or failure in the tests of the real font dialog.
    return dialog->findChild<QFontDialog*>("FontPart");
}
QPushButton* ColorButton(QWidget* dialog) {
    return dialog->findChild<QPushButton*>("ColorButton");
}

QFont FontOf(const FakeMainWindow& w, store::FontTarget target) {
    return w.fonts[static_cast<std::size_t>(target)];
}
QColor ColorOf(const FakeMainWindow& w, store::FontTarget target) {
    return w.colors[static_cast<std::size_t>(target)];
}

} // namespace

class ConfigDlgTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init() and cleanup() around each test function, and around each row where the
    // function has a _data partner, so no row sees what another one stored.
    void init();
    void cleanup();

    void designTextsAndPlaces();
    void showingLoadsLiveAndStoredState();
    void cancelAndCloseBoxApplyNothing();
    void activePageSurvivesShowings();

    void delayValidation_data();
    void delayValidation();
    void missingProfileKeyStillRunsTheOtherBlocks();
    void everyFailingBlockTellsAndOkStillCloses_data();
    void everyFailingBlockTellsAndOkStillCloses();
    void singleUserIsRewrittenWithTheActiveProfile();
    void startAtLogInWritesAndRemovesTheAutostartEntry();

    void fontIsAppliedAndStoredAtOnce();
    void fontCancelledChangesNothing();
    void fontWithoutProfileKeyStaysOnScreen();
    void realFontDialogStartsFromTheControlAndReturnsTheChoice();
    void realFontDialogEscChangesNothing();
    void realFontDialogTakesReturn_data();
    void realFontDialogTakesReturn();

    void previewFollowsTheSelection();
    void chosenBitmapIsShownAndStored();
    void fileThatIsNoBitmapChangesNothing_data();
    void fileThatIsNoBitmapChangesNothing();
    void refusedImageWriteKeepsThePicture();
    void realPictureDialogOffersBitmaps();

    void encodingIsShown_data();
    void encodingIsShown();
    void conversionAsksFirstThenConvertsAndRecordsIt();
    void aFailedConversionIsToldAndRecordsNothing();

private:
    // Declared first and so destroyed last: the window and the dialog work on files in the
    // directory it provides.
    TestEnv env;
    // Must outlive dlgConfig, which is constructed with a reference to it. Declared before it, the
    // window is destroyed after it.
    std::unique_ptr<FakeMainWindow> mainWindow;
    std::unique_ptr<AnsweredConfig> dlgConfig;

    QString Path() const { return env.Path(); }
    // Shows the options dialog window-modally, so that the test can work in it.
    void OpenOptions() {
        // open() returns at once, unlike exec(), so the test goes on while the dialog is up. The
        // wait that follows lets it reach the screen before keys and clicks are sent.
        dlgConfig->open();
        QVERIFY(QTest::qWaitForWindowExposed(dlgConfig.get()));
    }
    // Replaces the whole text by way of the keyboard, so the field's length limit applies as it
    // does for a user.
    void TypeDelay(const QString& text) {
        dlgConfig->edtSaveDelai->setFocus();
        dlgConfig->edtSaveDelai->selectAll();
        // Empties the field explicitly. With an empty `text` no key follows, and without this
        // Backspace the old number would remain.
        QTest::keyClick(dlgConfig->edtSaveDelai, Qt::Key_Backspace);
        QTest::keyClicks(dlgConfig->edtSaveDelai, text);
    }
    // The click is handled before this returns, including any message boxes, so a MessageCatcher
    // has to exist already if OK may raise one.
    void ClickOk() { QTest::mouseClick(dlgConfig->btnOk, Qt::LeftButton); }
};

void ConfigDlgTest::init() {
    // A fresh hive for each case.
    QVERIFY(QDir(env.ConfigHome()).removeRecursively() && QDir().mkpath(env.ConfigHome()));
    // The hive is filled before the dialog is made, so whatever the dialog reads, at construction
    // or when shown, is already there.
    WriteProfile(Path() + "/notes.ini");
    mainWindow = std::make_unique<FakeMainWindow>();
    // The same path as in the profile key: the live and the stored state start out in agreement.
    mainWindow->notesFile = Path() + "/notes.ini";
    dlgConfig = std::make_unique<AnsweredConfig>(*mainWindow);
}

void ConfigDlgTest::cleanup() {
    // A failed check leaves the test function early, possibly with the dialog still open, so it is
    // closed here. The pointer is null if init() stopped before making the dialog.
    if (dlgConfig && dlgConfig->isVisible()) {
        dlgConfig->done(mrCancel);
    }
    // The dialog goes first, because it refers to the window.
    dlgConfig.reset();
    mainWindow.reset();
}

void ConfigDlgTest::designTextsAndPlaces() {
    QCOMPARE(dlgConfig->windowTitle(), QString("Options"));
    QCOMPARE(dlgConfig->size(), QSize(545, 323));
    // Equal minimum and maximum sizes mean that the user can't resize the dialog, which the fixed
    // positions below rely on.
    QCOMPARE(dlgConfig->minimumSize(), dlgConfig->maximumSize());
    QCOMPARE(dlgConfig->PageControl->geometry(), QRect(16, 16, 513, 265));
    QCOMPARE(dlgConfig->btnOk->geometry(), QRect(376, 288, 75, 25));
    QCOMPARE(dlgConfig->btnCancel->geometry(), QRect(456, 288, 75, 25));
    QCOMPARE(dlgConfig->edtSaveDelai->geometry(), QRect(112, 12, 57, 21));
    // Five characters are just enough for the largest accepted value, 10000, but they also let
    // 99999 in, so the length limit doesn't replace the range check on OK.
    QCOMPARE(dlgConfig->edtSaveDelai->maxLength(), 5);
    QCOMPARE(dlgConfig->grpboxFonts->geometry(), QRect(16, 8, 105, 113));
    QCOMPARE(dlgConfig->grpboxToolBarImages->geometry(), QRect(128, 8, 217, 169));
    QCOMPARE(dlgConfig->rgrpToolBarImages->geometry(), QRect(8, 16, 113, 113));
    QCOMPARE(dlgConfig->imgPreview->geometry(), QRect(152, 65, 32, 32));
    QCOMPARE(dlgConfig->edtUser->geometry(), QRect(136, 24, 121, 21));
    QCOMPARE(dlgConfig->edtPath2Ini->geometry(), QRect(136, 48, 281, 21));
    // User and path are for display: both fields are disabled, and the tests change the profile
    // through the window or the hive instead.
    QVERIFY(!dlgConfig->edtUser->isEnabled() && !dlgConfig->edtPath2Ini->isEnabled());
    QVERIFY(dlgConfig->btnOk->isDefault());

    const QStringList tabs = {dlgConfig->PageControl->tabText(0),
                              dlgConfig->PageControl->tabText(1),
                              dlgConfig->PageControl->tabText(2)};
    QCOMPARE(tabs, QStringList({"General", "Appearance", "Profiles"}));
    QCOMPARE(dlgConfig->PageControl->currentWidget(), dlgConfig->pgGeneral);
    QStringList items;
    // The button ids run from 0 to 5 in this order. The same index picks the toolbar picture in
    // the window and the name in kNavBarImages, so reordering the items would attach pictures to
    // the wrong buttons.
    for (int i = 0; i < 6; ++i) {
        items << dlgConfig->rgrpToolBarImagesItems->button(i)->text();
    }
    QCOMPARE(items, QStringList({"First", "Previous", "Next", "Last", "Add note", "Remove note"}));
    QCOMPARE(dlgConfig->ImageItemIndex(), 0);
    QCOMPARE(dlgConfig->btnOk->text(), QString("OK"));
    QCOMPARE(dlgConfig->btnCancel->text(), QString("Cancel"));
    QCOMPARE(dlgConfig->lblSaveDelai->text(), QString("Save delai"));
    QCOMPARE(dlgConfig->chkboxStartUp->text(), QString("Load with WinBlows"));
    QCOMPARE(dlgConfig->btnChangeImage->text(), QString("Open image..."));
    QCOMPARE(dlgConfig->chkboxSingleUserMode->text(),
             QString("Single user mode (you won't be prompted for a user at startup)"));
}

void ConfigDlgTest::showingLoadsLiveAndStoredState() {
    mainWindow->saveDelay = 1234;
    mainWindow->dontPromptRemoval = true;
    {
        // No LoadAtStartup at all shows the box ticked.
        store::Registry reg = Reg();
        reg.OpenKey(store::hivelayout::kSettingsKey, false);
        reg.DeleteValue(store::hivelayout::kLoadAtStartup);
        // A name other than the active profile's. The box must be ticked for any stored name,
        // while the user field must go on showing Anne.
        reg.WriteString(store::hivelayout::kSingleUser, "Bob");
    }
    OpenOptions();
    QCOMPARE(dlgConfig->edtSaveDelai->text(), QString("1234"));
    QVERIFY(dlgConfig->chkboxDontPrompt->isChecked());
    QCOMPARE(dlgConfig->edtUser->text(), QString("Anne"));
    QCOMPARE(dlgConfig->edtPath2Ini->text(), mainWindow->notesFile);
    QVERIFY(dlgConfig->chkboxSingleUserMode->isChecked());
    QVERIFY(dlgConfig->chkboxStartUp->isChecked());
    // The dialog object is kept and shown again below, to prove that the state is loaded at each
    // showing and not just once at construction.
    dlgConfig->done(mrCancel);

    {
        store::Registry reg = Reg();
        reg.OpenKey(store::hivelayout::kSettingsKey, false);
        reg.WriteBool(store::hivelayout::kLoadAtStartup, false);
        // Without the value there is no single-user mode, so the box must now come up cleared.
        // Together with LoadAtStartup set to false, both boxes change sides between the two
        // showings.
        reg.DeleteValue(store::hivelayout::kSingleUser);
    }
    OpenOptions();
    QVERIFY(!dlgConfig->chkboxSingleUserMode->isChecked());
    QVERIFY(!dlgConfig->chkboxStartUp->isChecked());
}

void ConfigDlgTest::cancelAndCloseBoxApplyNothing() {
    const QString hive = QString::fromStdString(platform::xdg::HiveFiles().hiveFile.string());
    // The bytes are kept so that the check at the end covers the whole hive file, values this test
    // doesn't know about included.
    const QByteArray hiveBefore = FileBytes(hive);
    // Three ways out: the Cancel button, Esc pressed in the delay field, and closing the window.
    // All must end with the same result and leave nothing behind.
    for (int way = 0; way < 3; ++way) {
        OpenOptions();
        // Each control is moved away from its loaded state: 5000 to 100, the prompt and start-up
        // boxes to ticked, single-user mode to cleared. A change that slipped through would show
        // in the checks after the loop.
        TypeDelay("100");
        dlgConfig->chkboxDontPrompt->setChecked(true);
        dlgConfig->chkboxStartUp->setChecked(true);
        dlgConfig->chkboxSingleUserMode->setChecked(false);
        if (way == 0) {
            QTest::mouseClick(dlgConfig->btnCancel, Qt::LeftButton);
        } else if (way == 1) {
            QTest::keyClick(dlgConfig->edtSaveDelai, Qt::Key_Escape);
        } else {
            dlgConfig->close();
        }
        QVERIFY(!dlgConfig->isVisible());
        QCOMPARE(dlgConfig->result(), int(mrCancel));
    }
    QCOMPARE(mainWindow->saveDelay, 5000);
    QVERIFY(!mainWindow->dontPromptRemoval);
    QCOMPARE(FileBytes(hive), hiveBefore);
    // The autostart entry is a file of its own, so the comparison of the hive file wouldn't notice
    // it.
    QVERIFY(
        !QFile::exists(QString::fromStdString(platform::xdg::HiveFiles().autostartFile.string())));
}

void ConfigDlgTest::activePageSurvivesShowings() {
    OpenOptions();
    // Moves to a page other than the first, because the first is also where a new dialog starts
    // and would prove nothing.
    dlgConfig->PageControl->setCurrentWidget(dlgConfig->pgUsers);
    dlgConfig->done(mrCancel);
    OpenOptions();
    QCOMPARE(dlgConfig->PageControl->currentWidget(), dlgConfig->pgUsers);
}

// For a refused row, textAfter is what the field holds once the message has been closed. An
// accepted row's textAfter is also the number expected in the window and in the hive.
void ConfigDlgTest::delayValidation_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("textAfter");
    QTest::newRow("largest") << "10000" << true << "10000";
    QTest::newRow("smallest") << "1" << true << "1";
    // A number outside 1 to 10000 is refused but left in the field for the user to correct: 0, -5
    // and 10001 are still there afterwards.
    QTest::newRow("zero") << "0" << false << "0";
    QTest::newRow("negative") << "-5" << false << "-5";
    QTest::newRow("one too many") << "10001" << false << "10001";
    // Only five characters go in: 999999 types as 99999.
    QTest::newRow("longest typed") << "999999" << false << "99999";
    // Text that is no number can't be kept for correction. The field goes back to 5000, the delay
    // in force, and so it does for letters.
    QTest::newRow("empty") << "" << false << "5000";
    QTest::newRow("letters") << "abc" << false << "5000";
}

void ConfigDlgTest::delayValidation() {
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, textAfter);

    OpenOptions();
    TypeDelay(typed);
    // These two changes are valid in themselves. In a refused row they must be held back along
    // with the delay, so that OK applies either everything or nothing at this stage.
    dlgConfig->chkboxDontPrompt->setChecked(true);
    dlgConfig->chkboxStartUp->setChecked(true);
    MessageCatcher messages;
    // For a refused row the message box opens and is answered inside this call, so the state
    // checked below is the one after the user has dismissed it.
    ClickOk();

    store::Registry reg = Reg();
    reg.OpenKey(ProfileKey(), false);
    if (accepted) {
        QCOMPARE(messages.texts, QStringList());
        QVERIFY(!dlgConfig->isVisible());
        QCOMPARE(dlgConfig->result(), int(mrOk));
        QCOMPARE(mainWindow->saveDelay, textAfter.toInt());
        // WriteProfile() stores no delay, so a value found here was written by this OK.
        QCOMPARE(reg.ReadInteger(store::hivelayout::kSaveDelai), textAfter.toInt());
        QVERIFY(mainWindow->dontPromptRemoval);
        QVERIFY(reg.ReadBool(store::hivelayout::kDontPromptRemoval));
    } else {
        QCOMPARE(messages.texts, QStringList({kRefused}));
        // Refusal keeps the dialog open with the cursor in the delay field, where the user has to
        // type again.
        QVERIFY(dlgConfig->isVisible());
        QCOMPARE(dlgConfig->edtSaveDelai->text(), textAfter);
        QCOMPARE(dlgConfig->focusWidget(), dlgConfig->edtSaveDelai);
        QCOMPARE(mainWindow->saveDelay, 5000);
        QVERIFY(!mainWindow->dontPromptRemoval);
        QVERIFY(!reg.ValueExists(store::hivelayout::kSaveDelai));
        QVERIFY(!reg.ValueExists(store::hivelayout::kDontPromptRemoval));
        // The same object moves on to the settings key. LoadAtStartup must still be the false from
        // WriteProfile(), although the box was ticked.
        reg.OpenKey(store::hivelayout::kSettingsKey, false);
        QVERIFY(!reg.ReadBool(store::hivelayout::kLoadAtStartup));
    }
}

void ConfigDlgTest::missingProfileKeyStillRunsTheOtherBlocks() {
    // With the key gone before the dialog opens, writing the delay and the prompt setting has
    // nowhere to go, while the settings key is still there for the other two blocks.
    QVERIFY(Reg().DeleteKey(ProfileKey()));
    OpenOptions();
    TypeDelay("800");
    dlgConfig->chkboxDontPrompt->setChecked(true);
    dlgConfig->chkboxStartUp->setChecked(true);
    QVERIFY(dlgConfig->chkboxSingleUserMode->isChecked());
    {
        store::Registry reg = Reg();
        reg.OpenKey(store::hivelayout::kSettingsKey, false);
        // Taken out after the box was loaded as ticked. Finding the name again after OK therefore
        // shows that OK wrote it, and not that it was left over.
        reg.DeleteValue(store::hivelayout::kSingleUser);
    }
    MessageCatcher messages;
    ClickOk();

    // One message stands for the whole profile block, and the blocks for single-user mode and
    // start-up must succeed without one.
    QCOMPARE(messages.texts, QStringList({kProfileBlockFailed}));
    QVERIFY(!dlgConfig->isVisible());
    QCOMPARE(dlgConfig->result(), int(mrOk));
    // Applied before the first failing write; the timer comes after it.
    QVERIFY(mainWindow->dontPromptRemoval);
    // The typed 800 doesn't reach the window: the delay keeps its starting value because the block
    // stops at its first failing write.
    QCOMPARE(mainWindow->saveDelay, 5000);
    // OK must not bring a deleted profile back by creating its key.
    QVERIFY(!Reg().KeyExists(ProfileKey()));

    store::Registry reg = Reg();
    reg.OpenKey(store::hivelayout::kSettingsKey, false);
    QCOMPARE(reg.ReadString(store::hivelayout::kSingleUser), std::string("Anne"));
    QVERIFY(reg.ReadBool(store::hivelayout::kLoadAtStartup));
    reg.OpenKey(store::hivelayout::kRunKey, false);
    // The command is stored in quotes, so that a path with blanks stays one argument.
    QCOMPARE(QString::fromStdString(reg.ReadString(store::hivelayout::kRunValue)),
             "\"" + mainWindow->exePath + "\"");
}

void ConfigDlgTest::everyFailingBlockTellsAndOkStillCloses_data() {
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QStringList>("expected");
    // The order of the list is the order in which OK runs its blocks: profile, single-user mode,
    // start-up. A failure in one must not keep the next from running.
    QTest::newRow("both ticked") << true
                                 << QStringList(
                                        {kProfileBlockFailed, kSingleUserNotStored, kWontStart});
    // Clearing single-user mode where there is no key to hold it is no failure.
    QTest::newRow("both cleared") << false << QStringList({kProfileBlockFailed, kMightStillStart});
}

void ConfigDlgTest::everyFailingBlockTellsAndOkStillCloses() {
    QFETCH(bool, ticked);
    QFETCH(QStringList, expected);
    const QString entry = QString::fromStdString(platform::xdg::HiveFiles().autostartFile.string());
    {
        // Puts a start command in place first. Writing the run value also produces the autostart
        // entry, which the end of the test reads to see that it was left alone.
        store::Registry reg = Reg();
        reg.OpenKey(store::hivelayout::kRunKey, false);
        reg.WriteString(store::hivelayout::kRunValue, "\"/usr/bin/quillet\"");
    }
    OpenOptions();
    // The settings key, and the profile key under it, go away while the dialog is open.
    QVERIFY(Reg().DeleteKey(store::hivelayout::kSettingsKey));
    dlgConfig->chkboxSingleUserMode->setChecked(ticked);
    dlgConfig->chkboxStartUp->setChecked(ticked);
    MessageCatcher messages;
    ClickOk();
    QCOMPARE(messages.texts, expected);
    QVERIFY(!dlgConfig->isVisible());
    QCOMPARE(dlgConfig->result(), int(mrOk));
    // No failing block may have created the key again while trying to write to it.
    QVERIFY(!Reg().KeyExists(store::hivelayout::kSettingsKey));
    // Either way the failed LoadAtStartup comes first: the entry is left as it was.
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("Exec=\"/usr/bin/quillet\""));
}

void ConfigDlgTest::singleUserIsRewrittenWithTheActiveProfile() {
    {
        store::Registry reg = Reg();
        reg.OpenKey(store::hivelayout::kSettingsKey, false);
        // The stored name is not the active profile. The box shows just that single-user mode is
        // on, so OK with nothing changed must still replace Bob with Anne.
        reg.WriteString(store::hivelayout::kSingleUser, "Bob");
    }
    OpenOptions();
    QVERIFY(dlgConfig->chkboxSingleUserMode->isChecked());
    ClickOk();
    {
        store::Registry reg = Reg();
        reg.OpenKey(store::hivelayout::kSettingsKey, false);
        QCOMPARE(reg.ReadString(store::hivelayout::kSingleUser), std::string("Anne"));
    }

    OpenOptions();
    // Clears the box with a real click. The value must then be removed and not emptied, because it
    // is its presence that is checked next.
    ClickBox(dlgConfig->chkboxSingleUserMode);
    QVERIFY(!dlgConfig->chkboxSingleUserMode->isChecked());
    ClickOk();
    store::Registry reg = Reg();
    reg.OpenKey(store::hivelayout::kSettingsKey, false);
    QVERIFY(!reg.ValueExists(store::hivelayout::kSingleUser));
}

void ConfigDlgTest::startAtLogInWritesAndRemovesTheAutostartEntry() {
    const QString entry = QString::fromStdString(platform::xdg::HiveFiles().autostartFile.string());
    // The entry must be absent at first, or finding it later would prove nothing.
    QVERIFY(!QFile::exists(entry));
    // A path with blanks must still start that very file.
    mainWindow->exePath = "/opt/my tools/quillet";

    // Lives through all three showings; the check on the last line then covers the messages of
    // every OK in between.
    MessageCatcher messages;
    OpenOptions();
    QVERIFY(!dlgConfig->chkboxStartUp->isChecked());
    dlgConfig->chkboxStartUp->setFocus();
    // Space toggles the focused box. Return isn't used by a check box and goes to the default
    // button, OK, so the whole change is made from the keyboard.
    QTest::keyClick(dlgConfig->chkboxStartUp, Qt::Key_Space);
    QTest::keyClick(dlgConfig->chkboxStartUp, Qt::Key_Return);
    QVERIFY(!dlgConfig->isVisible());
    QVERIFY(QFile::exists(entry));
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Splitting into lines compares the Exec line as a whole: a missing quote, or anything added
    // after the path, fails.
    QVERIFY(file.readAll().split('\n').contains("Exec=\"/opt/my tools/quillet\""));
    {
        store::Registry reg = Reg();
        reg.OpenKey(store::hivelayout::kSettingsKey, false);
        QVERIFY(reg.ReadBool(store::hivelayout::kLoadAtStartup));
        reg.OpenKey(store::hivelayout::kRunKey, false);
        // The run value and the Exec line carry the same quoted command, so the two records of the
        // start command agree.
        QCOMPARE(reg.ReadString(store::hivelayout::kRunValue),
                 std::string("\"/opt/my tools/quillet\""));
    }

    OpenOptions();
    QVERIFY(dlgConfig->chkboxStartUp->isChecked());
    ClickBox(dlgConfig->chkboxStartUp);
    ClickOk();
    // Clearing the box removes the file itself, while the setting in the hive is kept as an
    // explicit false, since a missing value would count as ticked.
    QVERIFY(!QFile::exists(entry));
    {
        store::Registry reg = Reg();
        reg.OpenKey(store::hivelayout::kSettingsKey, false);
        QVERIFY(!reg.ReadBool(store::hivelayout::kLoadAtStartup));
    }

    // Clearing it again, with the entry already gone, is no error.
    OpenOptions();
    ClickOk();
    QVERIFY(!QFile::exists(entry));
    QCOMPARE(messages.texts, QStringList());
}

void ConfigDlgTest::fontIsAppliedAndStoredAtOnce() {
    QFont offered;
    QColor offeredColor;
    // Plays the user's part in the font dialog. It receives the current font and colour by
    // reference, notes them, puts the choice in their place and returns true for OK. The captured
    // locals live until the test function ends, and the function isn't called after that.
    dlgConfig->fontAnswer = [&](QFont& font, QColor& color) {
        offered = font;
        offeredColor = color;
        font = QFont("DejaVu Serif", 12);
        font.setBold(true);
        font.setItalic(true);
        color = QColor(255, 0, 0);
        return true;
    };
    const QFont before = FontOf(*mainWindow, store::FontTarget::List);
    const QColor colorBefore = ColorOf(*mainWindow, store::FontTarget::List);
    const QFont noteBefore = FontOf(*mainWindow, store::FontTarget::Note);
    OpenOptions();
    dlgConfig->PageControl->setCurrentWidget(dlgConfig->pgAppearance);
    QTest::mouseClick(dlgConfig->btnChangeListFont, Qt::LeftButton);
    // The dialog must be offered what the list shows at present, so that a user who changes one
    // property keeps the others.
    QCOMPARE(offered, before);
    QCOMPARE(offeredColor, colorBefore);

    // Cancel does not undo it.
    QTest::mouseClick(dlgConfig->btnCancel, Qt::LeftButton);
    const QFont now = FontOf(*mainWindow, store::FontTarget::List);
    QCOMPARE(now.family(), QString("DejaVu Serif"));
    QCOMPARE(now.pointSize(), 12);
    QVERIFY(now.bold() && now.italic());
    QCOMPARE(ColorOf(*mainWindow, store::FontTarget::List), QColor(255, 0, 0));
    // The button for the list must leave the note's font alone.
    QCOMPARE(FontOf(*mainWindow, store::FontTarget::Note), noteBefore);

    store::Registry reg = Reg();
    reg.OpenKey(ProfileKey(), false);
    const store::hivelayout::FontValueNames names =
        store::hivelayout::FontValues(store::hivelayout::kListFont);
    QCOMPARE(reg.ReadString(names.face), std::string("DejaVu Serif"));
    // Colours are stored with red in the lowest byte and blue in the highest, the reverse of the
    // usual RRGGBB. Pure red, QColor(255, 0, 0), is therefore 0x0000FF.
    QCOMPARE(reg.ReadInteger(names.color), 0x0000FF);
    QCOMPARE(reg.ReadInteger(names.size), 12);
    QVERIFY(reg.ReadBool(names.bold));
    QVERIFY(reg.ReadBool(names.italic));
    QVERIFY(!reg.ReadBool(names.underlined));
    QVERIFY(!reg.ReadBool(names.strikeout));
    // Nothing is stored for the note font, which shows that the value names are kept apart by
    // target.
    QVERIFY(!reg.ValueExists(store::hivelayout::FontValues(store::hivelayout::kNoteFont).face));
}

void ConfigDlgTest::fontCancelledChangesNothing() {
    // Changes both arguments and then returns false, as for Cancel. The caller must go by the
    // return value and drop what was written into them.
    dlgConfig->fontAnswer = [](QFont& font, QColor& color) {
        font.setPointSize(30);
        color = Qt::green;
        return false;
    };
    const QFont before = FontOf(*mainWindow, store::FontTarget::Note);
    const QColor colorBefore = ColorOf(*mainWindow, store::FontTarget::Note);
    // Calls the handler directly. Fonts and pictures don't depend on the options dialog being
    // open, so the test can do without showing it.
    dlgConfig->btnChangeNoteFontClick();
    QCOMPARE(FontOf(*mainWindow, store::FontTarget::Note), before);
    QCOMPARE(ColorOf(*mainWindow, store::FontTarget::Note), colorBefore);
    store::Registry reg = Reg();
    reg.OpenKey(ProfileKey(), false);
    QVERIFY(!reg.ValueExists(store::hivelayout::FontValues(store::hivelayout::kNoteFont).face));
}

void ConfigDlgTest::fontWithoutProfileKeyStaysOnScreen() {
    QVERIFY(Reg().DeleteKey(ProfileKey()));
    // Leaves the colour as it was offered and accepts a new size, so there is something to apply
    // and something to store.
    dlgConfig->fontAnswer = [](QFont& font, QColor&) {
        font.setPointSize(14);
        return true;
    };
    MessageCatcher messages;
    dlgConfig->btnChangeNoteFontClick();
    QCOMPARE(messages.texts, QStringList({kFontNotStored}));
    // The font is applied although storing it failed: the user sees the choice for this session
    // and is told that it may be lost at the next start.
    QCOMPARE(FontOf(*mainWindow, store::FontTarget::Note).pointSize(), 14);
}

void ConfigDlgTest::realFontDialogStartsFromTheControlAndReturnsTheChoice() {
    const QFont before = FontOf(*mainWindow, store::FontTarget::Note);
    const QColor colorBefore = ColorOf(*mainWindow, store::FontTarget::Note);
    QFont shown;
    QColor shownColor;
    // The callback is set up before the handler is called, because the handler doesn't return
    // until the font dialog has been closed, and this callback is what closes it.
    AnswerNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<FontDialog*>(modal);
        QVERIFY(dialog);
        shown = dialog->SelectedFont();
        shownColor = dialog->SelectedColor();
        // The colour picker is a second modal dialog inside the first. Its answer has to be ready
        // before the click on the colour button, which returns only after the picker has closed.
        AnswerNextModal([](QWidget* colors) {
            auto* picker = qobject_cast<QColorDialog*>(colors);
            QVERIFY(picker);
            picker->setCurrentColor(QColor(0, 0, 200));
            picker->accept();
        });
        QTest::mouseClick(ColorButton(dialog), Qt::LeftButton);
        for (QCheckBox* box : FontPart(dialog)->findChildren<QCheckBox*>()) {
            // Button texts carry an & that marks the shortcut letter, and its place may vary, so
            // it is removed before comparing.
            if (box->text().remove('&') == "Underline") {
                ClickBox(box);
            }
        }
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    dlgConfig->btnChangeNoteFontClick();

    // The design's face has no font of its own here: the dialog shows the face drawn instead.
    QVERIFY(QFontDatabase::families().contains(shown.family()));
    // QFontInfo tells which font is really used for a request. The dialog must start from that
    // one, since a face that isn't installed can't be selected in its list.
    QCOMPARE(shown.family(), QFontInfo(before).family());
    QCOMPARE(shown.pointSize(), 8);
    QCOMPARE(shown.bold(), before.bold());
    QCOMPARE(shown.italic(), before.italic());
    QCOMPARE(shownColor, colorBefore);
    QVERIFY(FontOf(*mainWindow, store::FontTarget::Note).underline());
    QCOMPARE(ColorOf(*mainWindow, store::FontTarget::Note), QColor(0, 0, 200));

    store::Registry reg = Reg();
    reg.OpenKey(ProfileKey(), false);
    const store::hivelayout::FontValueNames names =
        store::hivelayout::FontValues(store::hivelayout::kNoteFont);
    // The face stored is the one the dialog showed and the user accepted, not the one originally
    // asked for.
    QCOMPARE(QString::fromStdString(reg.ReadString(names.face)), shown.family());
    // With blue in the highest byte, QColor(0, 0, 200) becomes 0xC80000, as 200 is 0xC8.
    QCOMPARE(reg.ReadInteger(names.color), 0xC80000);
    QCOMPARE(reg.ReadInteger(names.size), 8);
    QVERIFY(reg.ReadBool(names.underlined));
}

void ConfigDlgTest::realFontDialogEscChangesNothing() {
    const QFont before = FontOf(*mainWindow, store::FontTarget::Subject);
    bool answered = false;
    AnswerNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<FontDialog*>(modal);
        QVERIFY(dialog);
        for (QCheckBox* box : FontPart(dialog)->findChildren<QCheckBox*>()) {
            // Ticks the boxes so that there is a changed font to throw away; Esc on an untouched
            // dialog would prove little.
            box->setChecked(true);
        }
        // Esc from inside Qt's own part of the dialog cancels the whole dialog.
        QWidget* inside = dialog->focusWidget() ? dialog->focusWidget() : FontPart(dialog);
        QTest::keyClick(inside, Qt::Key_Escape);
        // Noted inside the callback, right after the key. It also shows later that the callback
        // ran at all: had no dialog opened, the comparison of fonts would pass by itself.
        answered = !dialog->isVisible();
    });
    dlgConfig->btnChangeSubjectFontClick();
    QVERIFY(answered);
    QCOMPARE(FontOf(*mainWindow, store::FontTarget::Subject), before);
    store::Registry reg = Reg();
    reg.OpenKey(ProfileKey(), false);
    QVERIFY(!reg.ValueExists(store::hivelayout::FontValues(store::hivelayout::kSubjectFont).face));
}

void ConfigDlgTest::realFontDialogTakesReturn_data() {
    QTest::addColumn<bool>("inSizeField");
    QTest::newRow("in the size field") << true;
    QTest::newRow("in the face list") << false;
}

void ConfigDlgTest::realFontDialogTakesReturn() {
    QFETCH(bool, inSizeField);
    AnswerNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<FontDialog*>(modal);
        QVERIFY(dialog);
        if (inSizeField) {
            for (QLineEdit* edit : FontPart(dialog)->findChildren<QLineEdit*>()) {
                // The size field is recognised by its validator, which the other line edits of
                // Qt's font dialog are expected not to have.
                if (edit->validator()) {
                    edit->selectAll();
                    QTest::keyClicks(edit, "13");
                    QTest::keyClick(edit, Qt::Key_Return);
                }
            }
        } else {
            // Return in the list must accept the dialog with the font as it was offered, so the
            // size stays at 8, where the other row types 13.
            QTest::keyClick(FontPart(dialog)->findChild<QListView*>(), Qt::Key_Return);
        }
        // Left open, the dialog would hold the test: close it so that the checks below fail.
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
    dlgConfig->btnChangeSubjectFontClick();
    // A dialog rejected by the fallback above leaves 8 on screen, which fails the row with 13. For
    // the other row it is the stored size below that tells: a rejected dialog stores none.
    QCOMPARE(FontOf(*mainWindow, store::FontTarget::Subject).pointSize(), inSizeField ? 13 : 8);
    store::Registry reg = Reg();
    reg.OpenKey(ProfileKey(), false);
    QCOMPARE(reg.ReadInteger(store::hivelayout::FontValues(store::hivelayout::kSubjectFont).size),
             inSizeField ? 13 : 8);
}

void ConfigDlgTest::previewFollowsTheSelection() {
    const auto& buttons = mainWindow->pictures;
    // The preview is already filled with the first picture before the dialog is shown for the
    // first time.
    QCOMPARE(ImageOf(dlgConfig->imgPreview->pixmap()), ImageOf(buttons[0]));
    // A check on the test itself: were the two pictures alike, the comparisons below would pass
    // even if the preview never changed.
    QVERIFY(ImageOf(buttons[0]) != ImageOf(buttons[5]));

    OpenOptions();
    dlgConfig->PageControl->setCurrentWidget(dlgConfig->pgAppearance);
    QTest::mouseClick(dlgConfig->rbtnImageRemove, Qt::LeftButton);
    QCOMPARE(ImageOf(dlgConfig->imgPreview->pixmap()), ImageOf(buttons[5]));
    // Arrow keys move the choice too.
    QTest::keyClick(dlgConfig->rbtnImageRemove, Qt::Key_Up);
    // Up moves the choice from "Remove note", 5, to "Add note", 4, and the preview has to follow
    // the keyboard as it follows the mouse.
    QCOMPARE(dlgConfig->ImageItemIndex(), 4);
    QCOMPARE(ImageOf(dlgConfig->imgPreview->pixmap()), ImageOf(buttons[4]));

    // The selection survives the next showing.
    dlgConfig->done(mrCancel);
    OpenOptions();
    QCOMPARE(dlgConfig->ImageItemIndex(), 4);
    QCOMPARE(ImageOf(dlgConfig->imgPreview->pixmap()), ImageOf(buttons[4]));
}

void ConfigDlgTest::chosenBitmapIsShownAndStored() {
    const QString path = Path() + "/my pictures/add.bmp";
    QVERIFY(QDir().mkpath(Path() + "/my pictures"));
    WritePicture(path, "BMP", Qt::darkGreen);
    // NOLINTNEXTLINE(performance-no-automatic-move): a captured variable is never moved from.
    dlgConfig->pictureAnswer = [&] { return path; };
    OpenOptions();
    // 4 is "Add note". An index other than 0 shows that the picture goes to the selected button
    // and not simply to the first one.
    dlgConfig->SetImageItemIndex(4);
    MessageCatcher messages;
    QTest::mouseClick(dlgConfig->btnChangeImage, Qt::LeftButton);
    // The dialog is cancelled before anything is checked, because a chosen picture takes effect at
    // once and Cancel must not take it back.
    dlgConfig->done(mrCancel);

    QCOMPARE(messages.texts, QStringList());
    // The expected image comes through the same loader and not from the drawn one, since loading
    // turns the colour of the bottom-left pixel transparent.
    const QImage expected = ImageOf(*platform::LoadBitmap(path));
    QCOMPARE(ImageOf(mainWindow->pictures[4]), expected);
    QCOMPARE(ImageOf(dlgConfig->imgPreview->pixmap()), expected);
    store::Registry reg = Reg();
    reg.OpenKey(ProfileKey(), false);
    QCOMPARE(QString::fromStdString(reg.ReadString(store::hivelayout::kNavBarImages[4])), path);
    // The other five names must have no value: choosing one picture must not store the rest along
    // with it.
    for (size_t i = 0; i < 6; ++i) {
        if (i != 4) {
            QVERIFY(!reg.ValueExists(store::hivelayout::kNavBarImages[i]));
        }
    }
}

void ConfigDlgTest::fileThatIsNoBitmapChangesNothing_data() {
    // The column tells the test how to make the file: empty writes plain text, "PNG" saves a real
    // PNG under the .bmp name, "none" makes no file, and "cut" halves a proper bitmap.
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("text named .bmp") << QByteArray();
    QTest::newRow("PNG named .bmp") << QByteArray("PNG");
    QTest::newRow("missing file") << QByteArray("none");
    QTest::newRow("bitmap cut short") << QByteArray("cut");
}

void ConfigDlgTest::fileThatIsNoBitmapChangesNothing() {
    QFETCH(QByteArray, format);
    const QString path = Path() + "/picture.bmp";
    if (format.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture\n");
    } else if (format == "cut") {
        // A whole header promising 16 by 16 pixels, and half of them.
        WritePicture(path, "BMP", Qt::red);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(file.size() / 2));
    } else if (format != "none") {
        // The explicit format overrides the suffix of the path, which is how a PNG comes to be
        // named .bmp. The loader must go by the content and refuse it.
        WritePicture(path, format.constData(), Qt::red);
    }
    const QImage before = ImageOf(mainWindow->pictures[2]);
    dlgConfig->SetImageItemIndex(2);
    // NOLINTNEXTLINE(performance-no-automatic-move): a captured variable is never moved from.
    dlgConfig->pictureAnswer = [&] { return path; };
    MessageCatcher messages;
    dlgConfig->btnChangeImageClick();

    // A file that can't be loaded is reported with the same text as a failed write. What tells the
    // two cases apart is the picture, which here stays as it was.
    QCOMPARE(messages.texts, QStringList({kImageNotStored}));
    QCOMPARE(ImageOf(mainWindow->pictures[2]), before);
    QCOMPARE(ImageOf(dlgConfig->imgPreview->pixmap()), before);
    store::Registry reg = Reg();
    reg.OpenKey(ProfileKey(), false);
    QVERIFY(!reg.ValueExists(store::hivelayout::kNavBarImages[2]));
}

void ConfigDlgTest::refusedImageWriteKeepsThePicture() {
    const QString path = Path() + "/first.bmp";
    WritePicture(path, "BMP", Qt::blue);
    // The picture itself is good and only the place to store it is missing, the opposite of the
    // test before this one.
    QVERIFY(Reg().DeleteKey(ProfileKey()));
    dlgConfig->SetImageItemIndex(0);
    // NOLINTNEXTLINE(performance-no-automatic-move): a captured variable is never moved from.
    dlgConfig->pictureAnswer = [&] { return path; };
    MessageCatcher messages;
    dlgConfig->btnChangeImageClick();
    QCOMPARE(messages.texts, QStringList({kImageNotStored}));
    // Loading comes first and storing second, so the new picture is shown in the window and the
    // preview even though it couldn't be recorded.
    QCOMPARE(ImageOf(mainWindow->pictures[0]), ImageOf(*platform::LoadBitmap(path)));
    QCOMPARE(ImageOf(dlgConfig->imgPreview->pixmap()), ImageOf(*platform::LoadBitmap(path)));
}

void ConfigDlgTest::realPictureDialogOffersBitmaps() {
    const QString path = Path() + "/last.bmp";
    WritePicture(path, "BMP", Qt::magenta);
    QStringList filters;
    AnswerNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        filters = dialog->nameFilters();
        // This is the object name inside Qt's own file dialog. The test therefore needs that
        // dialog and not the desktop's native one, which has no such child.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        // The full path goes in at once, so it doesn't matter which directory the dialog opened
        // in.
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
    });
    dlgConfig->SetImageItemIndex(3);
    dlgConfig->btnChangeImageClick();
    QCOMPARE(filters, QStringList({"Bitmaps (*.bmp)"}));
    QCOMPARE(ImageOf(mainWindow->pictures[3]), ImageOf(*platform::LoadBitmap(path)));

    // Cancelled, nothing changes.
    AnswerNextModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    // Holds the picture chosen just above, so a cancel that reset it to the original would be
    // noticed too.
    const QImage before = ImageOf(mainWindow->pictures[3]);
    MessageCatcher messages;
    dlgConfig->btnChangeImageClick();
    // Cancelling is no error, so unlike a file that can't be loaded it must raise no message.
    QCOMPARE(messages.texts, QStringList());
    QCOMPARE(ImageOf(mainWindow->pictures[3]), before);
}

void ConfigDlgTest::encodingIsShown_data() {
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<bool>("mark");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Windows-1252") << false << false << "Windows-1252";
    QTest::newRow("UTF-8") << true << false << "UTF-8";
    QTest::newRow("UTF-8 with a byte-order mark") << true << true << "UTF-8 with byte-order mark";
}

// The Profiles page says which encoding the notes file has, and offers the conversion only
// where there is one to make.
void ConfigDlgTest::encodingIsShown() {
    QFETCH(bool, utf8);
    QFETCH(bool, mark);
    QFETCH(QString, shown);
    mainWindow->encoding = utf8 ? store::NotesEncoding::Utf8 : store::NotesEncoding::Windows1252;
    mainWindow->byteOrderMark = mark;
    OpenOptions();
    dlgConfig->PageControl->setCurrentWidget(dlgConfig->pgUsers);
    QCOMPARE(dlgConfig->lblEncoding->text(), QString("Encoding"));
    QCOMPARE(dlgConfig->edtEncoding->text(), shown);
    // Conversion makes sense from Windows-1252 alone. A UTF-8 file, with or without the mark,
    // leaves the button disabled.
    QCOMPARE(dlgConfig->btnConvertToUtf8->isEnabled(), !utf8);
    QCOMPARE(dlgConfig->btnConvertToUtf8->text(), QString("Convert to &UTF-8"));
    // The design's places stay; the new controls fit beneath them, on the page, whole.
    QCOMPARE(dlgConfig->chkboxSingleUserMode->geometry(), QRect(16, 80, 481, 17));
    // The list names its element type because the controls are of different classes, and a braced
    // list of mixed pointer types has no common type to deduce.
    for (QWidget* control :
         std::initializer_list<QWidget*>{dlgConfig->lblEncoding, dlgConfig->edtEncoding,
                                         dlgConfig->btnConvertToUtf8, dlgConfig->lblEncodingNote}) {
        QVERIFY(control->y() > dlgConfig->chkboxSingleUserMode->geometry().bottom());
        QVERIFY(dlgConfig->pgUsers->rect().contains(control->geometry()));
    }
    // A button narrower than its size hint would cut its text.
    QVERIFY(dlgConfig->btnConvertToUtf8->width() >=
            dlgConfig->btnConvertToUtf8->sizeHint().width());
    // The note wraps, so the height it needs depends on its width. Asking for that height at the
    // actual width shows that no line is cut off at the bottom.
    QVERIFY(dlgConfig->lblEncodingNote->heightForWidth(dlgConfig->lblEncodingNote->width()) <=
            dlgConfig->lblEncodingNote->height());
}

void ConfigDlgTest::conversionAsksFirstThenConvertsAndRecordsIt() {
    OpenOptions();
    dlgConfig->PageControl->setCurrentWidget(dlgConfig->pgUsers);
    {
        // Kept in a block of its own, so that its timer is gone before the object answering Yes is
        // made; two of them alive together would compete for the same box.
        BoxAnswers no(false);
        QTest::mouseClick(dlgConfig->btnConvertToUtf8, Qt::LeftButton);
        QCOMPARE(no.texts.size(), 1);
        // The question has to name the file, so that the user knows what is about to be rewritten.
        QVERIFY(no.texts[0].contains(mainWindow->notesFile));
    }
    // After No, neither the file nor the hive may have changed; the block below checks the second.
    QCOMPARE(mainWindow->conversions, 0);
    {
        store::Registry reg = Reg();
        QVERIFY(reg.OpenKey(ProfileKey(), false));
        QVERIFY(!reg.ValueExists(store::hivelayout::kNotesEncoding));
    }

    BoxAnswers yes(true);
    QTest::mouseClick(dlgConfig->btnConvertToUtf8, Qt::LeftButton);
    QCOMPARE(mainWindow->conversions, 1);
    // Two boxes: the question, answered with Yes, and then the report of success, which has no Yes
    // button and is closed with OK.
    QCOMPARE(yes.texts.size(), 2);
    QCOMPARE(yes.texts[1], LoadStr(1909));
    store::Registry reg = Reg();
    QVERIFY(reg.OpenKey(ProfileKey(), false));
    QCOMPARE(reg.ReadString(store::hivelayout::kNotesEncoding), std::string("UTF-8"));
    // The page is brought up to date while the dialog stays open, so the conversion can't be
    // started a second time.
    QCOMPARE(dlgConfig->edtEncoding->text(), QString("UTF-8"));
    QVERIFY(!dlgConfig->btnConvertToUtf8->isEnabled());
    // It is done at once: Cancel does not undo it.
    QTest::mouseClick(dlgConfig->btnCancel, Qt::LeftButton);
    QCOMPARE(mainWindow->encoding, store::NotesEncoding::Utf8);
}

void ConfigDlgTest::aFailedConversionIsToldAndRecordsNothing() {
    mainWindow->convertFailure = "the disk is full";
    OpenOptions();
    dlgConfig->PageControl->setCurrentWidget(dlgConfig->pgUsers);
    {
        BoxAnswers yes(true);
        QTest::mouseClick(dlgConfig->btnConvertToUtf8, Qt::LeftButton);
        QCOMPARE(yes.texts.size(), 2);
        QCOMPARE(yes.texts[1], LoadStr(1910).arg("the disk is full"));
    }
    store::Registry reg = Reg();
    QVERIFY(reg.OpenKey(ProfileKey(), false));
    // The encoding may be recorded only after the file has really been converted. Otherwise the
    // next start would read a Windows-1252 file as UTF-8.
    QVERIFY(!reg.ValueExists(store::hivelayout::kNotesEncoding));
    QCOMPARE(dlgConfig->edtEncoding->text(), QString("Windows-1252"));
    QVERIFY(dlgConfig->btnConvertToUtf8->isEnabled());

    // Converted, but the profile key is gone: the user is told that it was not recorded.
    mainWindow->convertFailure.clear();
    // The key this object has open is closed before it is deleted.
    reg.CloseKey();
    reg.DeleteKey(ProfileKey());
    BoxAnswers yes(true);
    QTest::mouseClick(dlgConfig->btnConvertToUtf8, Qt::LeftButton);
    // The failed attempt is counted as well, so this successful one is number 2.
    QCOMPARE(mainWindow->conversions, 2);
    QCOMPARE(yes.texts.size(), 2);
    // Filling the placeholder with nothing leaves the fixed part of the message, and the actual
    // text may go on with a reason after it. This works as long as the placeholder stands at the
    // end of the string.
    QVERIFY(yes.texts[1].startsWith(LoadStr(1911).arg(QString())));
    // The page shows the encoding the file now has, as the window reports it, even though the hive
    // couldn't record it.
    QCOMPARE(dlgConfig->edtEncoding->text(), QString("UTF-8"));
}

// The test class is declared in a .cpp with Q_OBJECT, so its meta-object code has to be included
// at the end of this same source, where the class is already known.
QUILLET_TEST_MAIN(ConfigDlgTest)
#include "ConfigDlgTest.moc"
