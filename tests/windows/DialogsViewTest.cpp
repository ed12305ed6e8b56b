// The main window as the dialogs see it, with the dialogs made as the program makes them: when
// they are first needed, on the window's own state; and what the window does with what the
// options dialog changes (the save countdown, the list's rows, what the next start restores).

#include "StartedMain.h"

#include "platform/Bitmap.h"
#include "platform/Fonts.h"
#include "platform/ModalResult.h"
#include "platform/StringTable.h"

#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <QToolButton>

namespace {

// Renders the icon at one size and in one pixel format, because two QImages of different formats
// do not compare equal even when they look the same.
QImage ImageOf(const QIcon& icon) {
    return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The six dialogs, as their globals hold them.
QList<bool> DialogsMade() {
    // The order is what the tests read by position: the profile dialog is first, the options
    // dialog fourth, the About box last. The globals are read directly, since asking app:: for a
    // dialog may itself make it.
    return {dlgUsers != nullptr,
            dlgAddUser != nullptr,
            dlgConfirmRemoval != nullptr,
            dlgConfig != nullptr,
            dlgConfirmUserRemoval != nullptr,
            dlgAbout != nullptr};
}

} // namespace

// Each test writes a profile and a notes file, calls Start, and then works on frMain. The order
// matters: Start reads what was written before it. A modal dialog holds up the call that opens it
// until it closes, so its answer is set up before the key or click that opens it.
class DialogsViewTest : public QObject {
    Q_OBJECT

private:
    // Null outside a running test. A test may call Stop and Start on the same object to play a
    // restart, since the files and the hive stay between the two.
    std::unique_ptr<StartedMain> fx;

    // The options dialog of the program, made here before its first use so that the test
    // answers its font and picture choices.
    AnsweredConfig& AnsweredOptions() {
        // QVERIFY leaves its function with a plain return, which does not compile in one that
        // returns a reference; the lambda gives it a void function to leave. The check keeps a
        // second options dialog from being put over a first.
        [&] { QVERIFY(!dlgConfig); }();
        // Needs a started window, so this may be called only after Start.
        auto* options = new AnsweredConfig(frMain->ForDialogs());
        dlgConfig = options;
        return *options;
    }

private slots:
    void init() {
        // Set before the fixture exists, so that a start gives the same result whatever tray the
        // desktop running the test has.
        platform::OverrideTrayAvailable(0);
        fx = std::make_unique<StartedMain>();
    }
    // Destroys the old fixture before init builds the next one. With the assignment in init alone,
    // the new object would be constructed while the old one was still alive.
    void cleanup() { fx.reset(); }

    // A start in single-user mode makes no dialog at all; each is made when first asked for.
    void dialogsAreMadeAtTheirFirstUse() {
        fx->WriteProfile("Anne");
        fx->WriteNotes(2);
        fx->Start();
        QCOMPARE(DialogsMade(), (QList<bool>{false, false, false, false, false, false}));

        frMain->activateWindow();
        // Qt matches a shortcut only in the active window, so Ctrl+F1 would be lost if it were
        // sent earlier.
        QVERIFY(QTest::qWaitForWindowActive(frMain));
        AnswerNextModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        QTest::keyClick(frMain->memoNote, Qt::Key_F1, Qt::ControlModifier);
        QCOMPARE(DialogsMade(), (QList<bool>{false, false, false, false, false, true}));
        // Asking again gives the dialog already made, not a second one.
        QCOMPARE(&app::AboutBox(), dlgAbout);
    }

    // Without single-user mode, start-up makes the profile dialog when it asks for a profile:
    // after the first-run keys, so its list shows the hive as it is then.
    void theProfileDialogIsMadeWhenStartUpAsks() {
        fx->WriteProfile("Bob");
        {
            store::Registry reg = StartedMain::Reg();
            reg.OpenKey(store::hivelayout::kSettingsKey, false);
            // Without this value the start asks for a profile. The block closes the registry
            // before Start reads the hive.
            reg.DeleteValue(store::hivelayout::kSingleUser);
            // Each name ends with a semicolon, so this text gives two rows, not three. The last
            // user, Bob, is the second, which is row 1 of the list.
            reg.WriteString(store::hivelayout::kUsers, "Anne;Bob;");
            reg.WriteString(store::hivelayout::kLastUser, "Bob");
        }
        fx->WriteNotes(2);
        QStringList shown;
        // Neither a row nor the -1 that currentRow gives for no selection, so a callback that
        // never ran cannot pass for either.
        int selected = -2;
        AnswerNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<TdlgUsers*>(modal);
            QVERIFY(dialog);
            for (int i = 0; i < dialog->lbUsers->count(); ++i) {
                shown << dialog->lbUsers->item(i)->text();
            }
            selected = dialog->lbUsers->currentRow();
            QTest::keyClick(dialog->lbUsers, Qt::Key_Return);
        });
        // The profile dialog opens inside this call, which returns only after the callback above
        // has pressed Return in it.
        fx->Start();
        QCOMPARE(shown, (QStringList{"Anne", "Bob"}));
        QCOMPARE(selected, 1);
        QCOMPARE(frMain->FProfileName, QString("Bob"));
        QCOMPARE(frMain->windowTitle(), QString("Quillet 1.0 - Bob"));
        QCOMPARE(DialogsMade(), (QList<bool>{true, false, false, false, false, false}));
        QCOMPARE(&app::UsersDialog(), dlgUsers);
    }

    void optionsOpenModallyOnTheWindowsState() {
        fx->WriteProfile("Anne");
        fx->WriteNotes(3);
        fx->Start();
        frMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frMain));
        bool sawModal = false;
        QString user, notesFile;
        // The callback only collects values and the test compares them afterwards: a failing
        // QCOMPARE in here would leave the lambda, perhaps before Escape closed the dialog.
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
        // The dialog is hidden on closing, not deleted, so its result can still be read; Escape
        // gives mrCancel.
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
        // Starts from a known state: after this, only the typing below can make a save pending.
        frMain->tmrSave->stop();
        if (pending) {
            QTest::keyClicks(frMain->memoNote, "x");
            QVERIFY(frMain->tmrSave->isActive());
        }
        TdlgConfig& options = app::OptionsDialog();
        // open() returns at once, where exec() would hold the test here until the dialog closed.
        options.open();
        QVERIFY(QTest::qWaitForWindowExposed(&options));
        options.edtSaveDelai->selectAll();
        QTest::keyClicks(options.edtSaveDelai, "9000");
        QTest::mouseClick(options.btnOk, Qt::LeftButton);
        QCOMPARE(options.result(), int(mrOk));
        QCOMPARE(frMain->tmrSave->interval(), 9000);
        QCOMPARE(frMain->tmrSave->isActive(), pending);
        // The remaining time shows that the countdown began again with the new delay of 9000 ms;
        // the margin of one second is for the test's own steps.
        if (pending) {
            QVERIFY(frMain->tmrSave->remainingTime() > 8000);
        }
    }

    // The expected heights follow from the font's pixel height at 96 dots per inch, times three
    // halves with the remainder dropped. For 8 points, 8 * 96 / 72 is 10.67, rounded to 11, and 11
    // * 3 / 2 gives 16. For 10 points the height is 13 and the row 19.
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
        // Stands in for the font choice: it changes the font it is handed, and true means the
        // choice was accepted.
        options.fontAnswer = [&](QFont& font, QColor&) {
            font.setPointSize(points);
            return true;
        };
        options.btnChangeListFontClick();
        QCOMPARE(frMain->strgrNotesList->font().pointSize(), points);
        // The default size serves rows added later, and row 0 is one already in the list; both
        // must follow the font.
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
        // The subject and the list get the same answer and the body gets none, so the last check
        // can tell whether a font reached a control it was not chosen for.
        options.btnChangeSubjectFontClick();
        options.btnChangeListFontClick();

        fx->Stop();
        fx->Start();
        // The controls are taken from frMain after the second start; no pointer from before Stop
        // is used again.
        for (QWidget* control : {static_cast<QWidget*>(frMain->edtSubject),
                                 static_cast<QWidget*>(frMain->strgrNotesList)}) {
            const QFont font = control->font();
            QCOMPARE(font.family(), QString("DejaVu Sans Mono"));
            QCOMPARE(font.pointSize(), 11);
            QVERIFY(font.bold() && font.underline() && font.strikeOut() && !font.italic());
            QCOMPARE(platform::FontColorOf(control), QColor(0x12, 0x34, 0x56));
        }
        // 11 points make 14.67 pixels, rounded to 15, and 15 * 3 / 2 gives 22. The row height is
        // worked out again at the start, not only when the font is chosen.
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
        // The painter is a temporary and ends with this statement, so the image is no longer being
        // painted on when it is saved.
        QPainter(&image).fillRect(4, 4, 24, 24, Qt::darkGreen);
        QVERIFY(image.save(path, "BMP"));
        const QString notBitmap = fx->Env().Path() + "/text.bmp";
        {
            // The block closes the file, which writes its buffered text out before the program
            // tries to load it.
            QFile file(notBitmap);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a picture\n");
        }
        // Must be taken before any choice, since both the refused file and the vanished one are
        // compared with it.
        const QImage builtIn = ImageOf(frMain->sbtnNew->icon());

        AnsweredConfig& options = AnsweredOptions();
        QString chosen = notBitmap;
        // Captures `chosen` by reference, so one callback answers first with the text file and
        // later with the bitmap.
        options.pictureAnswer = [&] { return chosen; };
        // Item 4 is the picture of sbtnNew, the button compared below.
        options.SetImageItemIndex(4);
        // The refusal brings up a message, which has to be answered while the click below is still
        // running; its text is not wanted, hence the null.
        AnswerMessage(nullptr);
        options.btnChangeImageClick();
        QCOMPARE(ImageOf(frMain->sbtnNew->icon()), builtIn);

        chosen = path;
        options.btnChangeImageClick();
        // Goes through the program's own loader, so whatever it does to a bitmap on loading is in
        // the expected picture too.
        const QImage expected = ImageOf(QIcon(*platform::LoadBitmap(path)));
        QCOMPARE(ImageOf(frMain->sbtnNew->icon()), expected);
        QCOMPARE(options.imgPreview->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
                 expected);

        fx->Stop();
        fx->Start();
        QCOMPARE(ImageOf(frMain->sbtnNew->icon()), expected);
        // The start before this had the file and showed its picture, the next one has not. The
        // picture thus depends on the file at each start.
        QVERIFY(QFile::remove(path));
        fx->Stop();
        fx->Start();
        QCOMPARE(ImageOf(frMain->sbtnNew->icon()), builtIn);
    }

    // Converted from the options dialog: the old file kept among the backups first, the new one
    // UTF-8 byte for byte, the list shown again, the profile recording it, a pending edit saved
    // in UTF-8 afterwards, and from then on every script goes in.
    void aWindows1252FileIsConvertedFromTheOptions() {
        fx->WriteProfile("Anne");
        // The literals are split because a hex escape takes in every hex digit after it: the e
        // that follows would become part of \xDF.
        const QByteArray ansi = "[Notes]\r\nNotes=1;2;\r\n[1]\r\nSubject=Gr\xFC\xDF"
                                "e aus K\xF6ln\r\nDate=d\r\nNote=eins\xB6\xB6zwei\r\n"
                                "[2]\r\nSubject=\x80 5\r\nDate=d\r\nNote=x\r\n";
        fx->WriteNotesBytes(ansi);
        fx->Start();
        // Long enough that the edit typed below is still pending when the conversion runs.
        frMain->tmrSave->setInterval(60000);
        frMain->memoNote->setFocus();
        frMain->memoNote->moveCursor(QTextCursor::End);
        QTest::keyClicks(frMain->memoNote, "!");
        QString shown, question;
        QTimer boxes;
        // The conversion opens its boxes one after another inside the click on its button, and
        // timers still fire in a modal loop. When the active modal widget is the options dialog
        // the cast gives null and the tick does nothing. A box with a Yes button is the question,
        // and its text is kept; another box gets its Ok clicked.
        QObject::connect(&boxes, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) {
                return;
            }
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                question = box->text();
                yes->click();
            } else {
                box->button(QMessageBox::Ok)->click();
            }
        });
        boxes.start(10);
        AnswerNextModal([&](QWidget* modal) {
            // The button lies on this page, and a mouse click reaches it only while the page is
            // shown.
            dlgConfig->PageControl->setCurrentWidget(dlgConfig->pgUsers);
            shown = dlgConfig->edtEncoding->text();
            QTest::mouseClick(dlgConfig->btnConvertToUtf8, Qt::LeftButton);
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        QTest::keyClick(frMain->memoNote, Qt::Key_O, Qt::ControlModifier);
        boxes.stop();
        QCOMPARE(shown, QString("Windows-1252"));
        QVERIFY(question.contains(fx->NotesPath()));

        // The same file with each byte above 0x7F written as its UTF-8 sequence: \xFC becomes two
        // bytes, \x80 three, and each \xB6 of a line break becomes \xC2\xB6. The "!" typed before
        // is absent, since the conversion does not save the pending edit.
        const QByteArray utf8 = "[Notes]\r\nNotes=1;2;\r\n[1]\r\nSubject=Gr\xC3\xBC\xC3\x9F"
                                "e aus K\xC3\xB6ln\r\nDate=d\r\nNote=eins\xC2\xB6\xC2\xB6zwei\r\n"
                                "[2]\r\nSubject=\xE2\x82\xAC 5\r\nDate=d\r\nNote=x\r\n";
        QCOMPARE(fx->NotesBytes(), utf8);
        const QDir backups(fx->Env().DataHome() + "/Quillet/Anne/backups");
        const QStringList copies = backups.entryList(QDir::Files);
        // Exactly one copy, which also makes reading copies[0] below valid.
        QCOMPARE(copies.size(), 1);
        QCOMPARE(FileBytes(backups.filePath(copies[0])), ansi);
        QCOMPARE(frMain->Session().Encoding(), store::NotesEncoding::Utf8);
        QCOMPARE(frMain->strgrNotesList->item(0, 0)->text(),
                 QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                   "e aus K\xC3\xB6ln"));
        QCOMPARE(frMain->strgrNotesList->currentRow(), 0);
        {
            store::Registry reg = StartedMain::Reg();
            QVERIFY(reg.OpenKey(store::hivelayout::ProfileKey("Anne"), false));
            QCOMPARE(reg.ReadString(store::hivelayout::kNotesEncoding), std::string("UTF-8"));
        }
        // The edit outlived the conversion and is still waiting; the save then writes it in the
        // new encoding.
        QVERIFY(frMain->tmrSave->isActive());
        QVERIFY(frMain->SaveCurrentNote());
        QCOMPARE(NoteBytes(fx->NotesPath(), 1, "Note"), QByteArray("eins\xC2\xB6\xC2\xB6zwei!"));

        const QString russian =
            QString::fromUtf8("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
        frMain->edtSubject->setFocus();
        frMain->edtSubject->selectAll();
        QApplication::clipboard()->setText(russian);
        QTest::keyClick(frMain->edtSubject, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(frMain->edtSubject->text(), russian);
        QVERIFY(frMain->SaveCurrentNote());
        QCOMPARE(NoteBytes(fx->NotesPath(), 1, "Subject"), russian.toUtf8());
    }

    // Without a copy of the old file there is no conversion.
    void aConversionWithoutACopyChangesNothing() {
        fx->WriteProfile("Anne");
        const QByteArray ansi = "[Notes]\r\nNotes=1;\r\n[1]\r\nSubject=Caf\xE9\r\n";
        fx->WriteNotesBytes(ansi);
        fx->Start();
        // A plain file takes the name of the folder that holds the backups, so no folder can be
        // made under it and the copy fails.
        QFile blocker(fx->Env().DataHome() + "/Quillet");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        try {
            frMain->ForDialogs().ConvertNotesFileToUtf8();
            QFAIL("the conversion went ahead without a copy");
        } catch (const store::StoreError& e) {
            // The message is compared by its first ten characters only, with an empty text put in
            // for its argument, so the path and the cause it names do not matter.
            QVERIFY2(
                QString::fromStdString(e.what()).startsWith(LoadStr(1914).arg(QString()).left(10)),
                e.what());
        }
        // The failure comes before anything is changed: both the bytes and the encoding the
        // session works with are the old ones.
        QCOMPARE(fx->NotesBytes(), ansi);
        QCOMPARE(frMain->Session().Encoding(), store::NotesEncoding::Windows1252);
    }
};

QUILLET_TEST_MAIN(DialogsViewTest)
#include "DialogsViewTest.moc"
