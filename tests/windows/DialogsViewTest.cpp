// The main window as the dialogs see it, with the dialogs made as the program makes them: when
// they are first needed, on the window's own state; and what the window does with what the
// options dialog changes (the save countdown, the list's rows, what the next start restores).

#include "StartedMain.h"

#include "platform/Bitmap.h"
#include "platform/Fonts.h"
#include "platform/ModalResult.h"

#include <QHeaderView>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QTest>
#include <QToolButton>

namespace {

QImage ImageOf(const QIcon& icon) {
    return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The six dialogs, as their globals hold them.
QList<bool> DialogsMade() {
    return {dlgUsers != nullptr,
            dlgAddUser != nullptr,
            dlgConfirmRemoval != nullptr,
            dlgConfig != nullptr,
            dlgConfirmUserRemoval != nullptr,
            dlgAbout != nullptr};
}

} // namespace

class DialogsViewTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<StartedMain> fx;

    // The options dialog of the program, made here before its first use so that the test
    // answers its font and picture choices.
    AnsweredConfig& AnsweredOptions() {
        [&] { QVERIFY(!dlgConfig); }();
        auto* options = new AnsweredConfig(frMain->ForDialogs());
        dlgConfig = options;
        return *options;
    }

private slots:
    void init() {
        OverrideTrayAvailable(0);
        fx = std::make_unique<StartedMain>();
    }
    void cleanup() { fx.reset(); }

    // A start in single-user mode makes no dialog at all; each is made when first asked for.
    void dialogsAreMadeAtTheirFirstUse() {
        fx->WriteProfile("Anne");
        fx->WriteNotes(2);
        fx->Start();
        QCOMPARE(DialogsMade(), (QList<bool>{false, false, false, false, false, false}));

        frMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frMain));
        AnswerNextModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        QTest::keyClick(frMain->memoNote, Qt::Key_F1, Qt::ControlModifier);
        QCOMPARE(DialogsMade(), (QList<bool>{false, false, false, false, false, true}));
        QCOMPARE(&AboutBox(), dlgAbout);
    }

    // Without single-user mode, start-up makes the profile dialog when it asks for a profile:
    // after the first-run keys, so its list shows the hive as it is then.
    void theProfileDialogIsMadeWhenStartUpAsks() {
        fx->WriteProfile("Bob");
        {
            store::Registry reg = StartedMain::Reg();
            reg.OpenKey(layout::kSettingsKey, false);
            reg.DeleteValue(layout::kSingleUser);
            reg.WriteString(layout::kUsers, "Anne;Bob;");
            reg.WriteString(layout::kLastUser, "Bob");
        }
        fx->WriteNotes(2);
        QStringList shown;
        int selected = -2;
        AnswerNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<TdlgUsers*>(modal);
            QVERIFY(dialog);
            for (int i = 0; i < dialog->lbUsers->count(); ++i)
                shown << dialog->lbUsers->item(i)->text();
            selected = dialog->lbUsers->currentRow();
            QTest::keyClick(dialog->lbUsers, Qt::Key_Return);
        });
        fx->Start();
        QCOMPARE(shown, (QStringList{"Anne", "Bob"}));
        QCOMPARE(selected, 1);
        QCOMPARE(frMain->FProfileName, QString("Bob"));
        QCOMPARE(frMain->windowTitle(), QString("Quillet 1.0 - Bob"));
        QCOMPARE(DialogsMade(), (QList<bool>{true, false, false, false, false, false}));
        QCOMPARE(&UsersDialog(), dlgUsers);
    }

    void optionsOpenModallyOnTheWindowsState() {
        fx->WriteProfile("Anne");
        fx->WriteNotes(3);
        fx->Start();
        frMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frMain));
        bool sawModal = false;
        QString user, notesFile;
        AnswerNextModal([&](QWidget* modal) {
            sawModal = modal == dlgConfig && dlgConfig->isModal();
            user = dlgConfig->edtUser->text();
            notesFile = dlgConfig->edtPath2Ini->text();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        QTest::keyClick(frMain->memoNote, Qt::Key_O, Qt::ControlModifier);
        QVERIFY(sawModal);
        QCOMPARE(user, QString("Anne"));
        QCOMPARE(notesFile, fx->NotesPath());
        QVERIFY(!dlgConfig->isVisible());
        QCOMPARE(dlgConfig->result(), int(mrCancel));
    }

    void newDelayKeepsWhetherASaveIsPending_data() {
        QTest::addColumn<bool>("pending");
        QTest::newRow("save pending") << true;
        QTest::newRow("nothing pending") << false;
    }
    void newDelayKeepsWhetherASaveIsPending() {
        QFETCH(bool, pending);
        fx->WriteProfile("Anne");
        fx->WriteNotes(3);
        fx->Start();
        frMain->tmrSave->stop();
        if (pending) {
            QTest::keyClicks(frMain->memoNote, "x");
            QVERIFY(frMain->tmrSave->isActive());
        }
        TdlgConfig& options = OptionsDialog();
        options.open();
        QVERIFY(QTest::qWaitForWindowExposed(&options));
        options.edtSaveDelai->selectAll();
        QTest::keyClicks(options.edtSaveDelai, "9000");
        QTest::mouseClick(options.btnOk, Qt::LeftButton);
        QCOMPARE(options.result(), int(mrOk));
        QCOMPARE(frMain->tmrSave->interval(), 9000);
        QCOMPARE(frMain->tmrSave->isActive(), pending);
        if (pending)
            QVERIFY(frMain->tmrSave->remainingTime() > 8000);
    }

    void listRowHeightFollowsTheFont_data() {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("rowHeight");
        QTest::newRow("8 pt, height -11") << 8 << 16;
        QTest::newRow("10 pt, height -13") << 10 << 19;
        QTest::newRow("12 pt, height -16") << 12 << 24;
        QTest::newRow("6 pt, height -8") << 6 << 12;
    }
    void listRowHeightFollowsTheFont() {
        QFETCH(int, points);
        QFETCH(int, rowHeight);
        fx->WriteProfile("Anne");
        fx->WriteNotes(3);
        fx->Start();
        AnsweredConfig& options = AnsweredOptions();
        options.fontAnswer = [&](QFont& font, QColor&) {
            font.setPointSize(points);
            return true;
        };
        options.btnChangeListFontClick();
        QCOMPARE(frMain->strgrNotesList->font().pointSize(), points);
        QCOMPARE(frMain->strgrNotesList->verticalHeader()->defaultSectionSize(), rowHeight);
        QCOMPARE(frMain->strgrNotesList->rowHeight(0), rowHeight);
    }

    void fontSurvivesARestart() {
        fx->WriteProfile("Anne");
        fx->WriteNotes(3);
        fx->Start();
        AnsweredConfig& options = AnsweredOptions();
        options.fontAnswer = [](QFont& font, QColor& color) {
            font = QFont("DejaVu Sans Mono", 11);
            font.setBold(true);
            font.setUnderline(true);
            font.setStrikeOut(true);
            color = QColor(0x12, 0x34, 0x56);
            return true;
        };
        options.btnChangeSubjectFontClick();
        options.btnChangeListFontClick();

        fx->Stop();
        fx->Start();
        for (QWidget* control : {static_cast<QWidget*>(frMain->edtSubject),
                                 static_cast<QWidget*>(frMain->strgrNotesList)}) {
            const QFont font = control->font();
            QCOMPARE(font.family(), QString("DejaVu Sans Mono"));
            QCOMPARE(font.pointSize(), 11);
            QVERIFY(font.bold() && font.underline() && font.strikeOut() && !font.italic());
            QCOMPARE(FontColorOf(control), QColor(0x12, 0x34, 0x56));
        }
        QCOMPARE(frMain->strgrNotesList->verticalHeader()->defaultSectionSize(), 22);
        QVERIFY(!frMain->memoNote->font().bold());
    }

    // A chosen picture is on its button at once and again at the next start; a file that is no
    // bitmap changes no button; once the chosen file is gone, the built-in picture comes back.
    void chosenPictureComesBackAtTheNextStart() {
        fx->WriteProfile("Anne");
        fx->WriteNotes(3);
        fx->Start();
        const QString path = fx->Env().Path() + "/add.bmp";
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter(&image).fillRect(4, 4, 24, 24, Qt::darkGreen);
        QVERIFY(image.save(path, "BMP"));
        const QString notBitmap = fx->Env().Path() + "/text.bmp";
        {
            QFile file(notBitmap);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a picture\n");
        }
        const QImage builtIn = ImageOf(frMain->sbtnNew->icon());

        AnsweredConfig& options = AnsweredOptions();
        QString chosen = notBitmap;
        options.pictureAnswer = [&] { return chosen; };
        options.SetImageItemIndex(4);
        AnswerMessage(nullptr);
        options.btnChangeImageClick();
        QCOMPARE(ImageOf(frMain->sbtnNew->icon()), builtIn);

        chosen = path;
        options.btnChangeImageClick();
        const QImage expected = ImageOf(QIcon(*LoadBitmap(path)));
        QCOMPARE(ImageOf(frMain->sbtnNew->icon()), expected);
        QCOMPARE(options.imgPreview->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
                 expected);

        fx->Stop();
        fx->Start();
        QCOMPARE(ImageOf(frMain->sbtnNew->icon()), expected);
        QVERIFY(QFile::remove(path));
        fx->Stop();
        fx->Start();
        QCOMPARE(ImageOf(frMain->sbtnNew->icon()), builtIn);
    }
};

QUILLET_TEST_MAIN(DialogsViewTest)
#include "DialogsViewTest.moc"
