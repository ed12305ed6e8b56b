// The new-profile dialog and CreateProfile: what reaches the hive and the notes file, and what
// is refused, driven through the dialogs' widgets on a private hive, for a small stand-in of the
// main window.

#include "ProfilesFixture.h"

#include "platform/ModalResult.h"
#include "store/DateText.h"
#include "store/IniFile.h"
#include "store/NoteText.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <ctime>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// The new-profile dialog with its Save dialog answered by the test: `answer` is the choice
// (nullopt for Cancel); with `real`, Qt's own dialog runs.
class AnsweredAddUser : public TdlgAddUser {
public:
    // Takes a reference and keeps it, so the argument must be a variable that outlives the dialog;
    // a temporary would leave RunSaveDialog reading a dead object. In return a test can change its
    // choice after the dialog is built and the next Browse sees the new value.
    explicit AnsweredAddUser(const std::optional<QString>& answer) : answer_(answer) {}
    // Set by the tests of the Save dialog itself. No test sets it back, since Prepare builds a new
    // object, false again, for each run.
    bool real = false;

protected:
    std::optional<QString> RunSaveDialog() override {
        return real ? TdlgAddUser::RunSaveDialog() : answer_;
    }

private:
    const std::optional<QString>& answer_;
};

// Writes the bytes as given: without QIODevice::Text no line ending is translated, so "\r\n" in a
// test is what stands in the file. A failed QVERIFY leaves only this helper, not the test that
// called it.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Opens the file anew on each call. The default "<missing>" tells an absent key from one that is
// there but empty.
std::string IniValue(const QString& path, std::string_view section, std::string_view key) {
    return store::IniFile(path.toStdString()).ReadString(section, key, "<missing>");
}

// Answers a message box, keeping its text.
ModalScript::Answer ReadMessage(QString& text) {
    // Holds a reference to the caller's string, so that string must live until the script has run.
    // The text is copied before accept() closes the box.
    return [&text](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        text = box->text();
        box->accept();
    };
}

} // namespace

// QtTest calls init and cleanup around every test function and, for the ones with a _data partner,
// around every row, so each row starts with a new hive in which Anne alone is listed. Most tests
// drive the real add button through AddThroughButton and then compare the hive, the list box and
// the notes file with what they held before.
class AddUserDlgTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProfilesWorld> world;
    // Declared before `users`, so it is destroyed after the dialog that was constructed with it.
    FakeMainWindow mainWindow;
    std::unique_ptr<TdlgUsers> users;
    // AnsweredAddUser refers to this very member. Assigning to it changes what the next Browse
    // returns, even while the dialog object stays the same.
    std::optional<QString> chosenFile;
    // The same object as the global dlgAddUser, kept under its own type to reach `real`. It owns
    // nothing: Prepare deletes the dialog through the global.
    AnsweredAddUser* addUser = nullptr;

    // Anne is registered and selected; dlgAddUser starts with empty fields and answers Browse
    // with `chosenFile`.
    void Prepare(const std::string& usersList = "Anne;") {
        // The settings and Anne's key have to be in the hive before TdlgUsers is constructed,
        // because the selected row is checked straight after construction.
        world->WriteSettings(usersList, "Anne");
        world->WriteKey(store::hivelayout::ProfileKey("Anne"), "/notes/anne.ini");
        users = std::make_unique<TdlgUsers>(mainWindow);
        // The global is only a borrowed pointer to what `users` owns. When Prepare runs a second
        // time in one test, the assignment above has just destroyed the former dialog, so the
        // global must be set again.
        dlgUsers = users.get();
        QCOMPARE(SelectedRow(users->lbUsers), 0);
        // A new dialog is needed for empty fields, as the dialog keeps its name and path from one
        // opening to the next. Deleting a null pointer is harmless, so a first run needs no check.
        delete dlgAddUser;
        dlgAddUser = addUser = new AnsweredAddUser(chosenFile);
    }

    // Opens the new-profile dialog from the profile dialog's add button and runs `fill` in it.
    int AddThroughButton(const std::function<void(TdlgAddUser*)>& fill,
                         std::vector<ModalScript::Answer> later = {}) {
        // The answers are used in the order in which modal windows come up: `fill` gets the
        // new-profile dialog, `later` gets whatever follows, such as a message box and then the
        // dialog again.
        std::vector<ModalScript::Answer> answers{
            [fill](QWidget* w) { fill(qobject_cast<TdlgAddUser*>(w)); }};
        answers.insert(answers.end(), later.begin(), later.end());
        // The script must exist before the click, since mouseClick returns only once the modal
        // dialog it opened has closed.
        ModalScript script(std::move(answers));
        QTest::mouseClick(users->sbtnAddUser, Qt::LeftButton);
        // -1 stands for a run that left an answer unused or met a window without one, so a test
        // comparing with mrOk or mrCancel also checks that exactly the expected windows appeared.
        return script.Done() && script.Unexpected() == 0 ? dlgAddUser->result() : -1;
    }

    // Browse comes last because it fills the path field from `chosenFile`; the tests that set
    // another file must do so before calling this.
    static void TypeAndBrowse(TdlgAddUser* d, const QString& name) {
        d->edtUser->setFocus();
        d->edtUser->setText(name);
        QTest::mouseClick(d->btnBrowse, Qt::LeftButton);
    }

private slots:
    // The profile dialog goes first, then the sub-dialogs. The last dlgAddUser is still alive
    // here, because cleanup leaves it for the next Prepare to replace.
    void cleanupTestCase() {
        dlgUsers = nullptr;
        users.reset();
        DeleteProfileSubDialogs();
    }
    void init() {
        // The world comes first, as the path of `chosenFile` and the settings written by Prepare
        // both depend on it. The file bob.ini is only named here, not created, so tests can check
        // that it does not exist.
        world = std::make_unique<ProfilesWorld>();
        chosenFile = world->Path() + "/bob.ini";
        Prepare();
    }
    void cleanup() {
        // The global is cleared before its object is destroyed, and the dialog goes before the
        // world whose hive it was built on.
        dlgUsers = nullptr;
        users.reset();
        world.reset();
    }

    void texts() {
        QCOMPARE(dlgAddUser->windowTitle(), QString("Create new profile"));
        QCOMPARE(dlgAddUser->lblUser->text(), QString("Profile name"));
        QCOMPARE(dlgAddUser->lblUser->toolTip(),
                 QString("Name which will appear in the profiles list"));
        QCOMPARE(dlgAddUser->lblPath2ini->text(), QString("Path to .ini"));
        QCOMPARE(dlgAddUser->lblPath2ini->toolTip(),
                 QString("Path to .ini file (use the Browse to select file)"));
        QCOMPARE(dlgAddUser->btnBrowse->text(), QString("Browse..."));
        QCOMPARE(dlgAddUser->btnBrowse->toolTip(),
                 QString("Browse for an existing .ini or create a new one"));
        QCOMPARE(dlgAddUser->btnOk->text(), QString("OK"));
        QCOMPARE(dlgAddUser->btnCancel->text(), QString("Cancel"));
        // An auto-sized label shows its whole caption and ends before the edit.
        QVERIFY(dlgAddUser->lblUser->width() >= dlgAddUser->lblUser->sizeHint().width());
        QVERIFY(dlgAddUser->lblUser->geometry().right() < dlgAddUser->edtUser->x());
        QVERIFY(dlgAddUser->lblPath2ini->geometry().right() < dlgAddUser->edtPath->x());
        // The encoding's choice: whole, on the buttons' row left of OK, after Browse... in the
        // tab order, and unticked.
        const QCheckBox* ansi = dlgAddUser->chkboxWindows1252;
        QCOMPARE(ansi->text(), QString("&Windows-1252 (to share the file with Windows programs)"));
        QVERIFY(!ansi->toolTip().isEmpty());
        QVERIFY(!ansi->isChecked());
        QVERIFY(ansi->width() >= ansi->sizeHint().width());
        QVERIFY(ansi->geometry().right() < dlgAddUser->btnOk->x());
        QVERIFY(ansi->y() > dlgAddUser->btnBrowse->geometry().bottom());
        // The focus chain also contains widgets that take no focus, such as labels, so this holds
        // only while no other widget stands between these three.
        QCOMPARE(dlgAddUser->btnBrowse->nextInFocusChain(), ansi);
        QCOMPARE(ansi->nextInFocusChain(), dlgAddUser->btnOk);
    }

    // The welcome note, word for word, in UTF-8 unless Windows-1252 is chosen, where a character
    // the notes file cannot hold shows as "?"; the profile records the encoding.
    void createsProfileWithWelcomeNote_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("windows1252");
        // The bytes expected after the world's own path in the note, written out by hand so that
        // the encoding is checked against fixed values and not against the code under test.
        QTest::addColumn<QByteArray>("noteAfterPath");
        QTest::newRow("plain") << "Bob"
                               << "bob.ini" << false << QByteArray("/bob.ini");
        // The blanks around the name must survive into the key, the list and the note. The byte
        // string is split before "d" because d is a hex digit and would be read as part of the
        // escape \xB3.
        QTest::newRow("blanks and accents") << "  Zo\u00EB  "
                                            << "\u0141\u00F3d\u017A notes.ini" << false
                                            << QByteArray("/\xC5\x81\xC3\xB3"
                                                          "d\xC5\xBA notes.ini");
        QTest::newRow("blanks and accents in Windows-1252")
            << "  Zo\u00EB  "
            << "\u0141\u00F3d\u017A notes.ini" << true
            << QByteArray("/?\xf3"
                          "d? notes.ini");
        // The file lies in a subfolder, so the folder's name has to come through the encoding as
        // well.
        QTest::newRow("a Japanese home")
            << "\u30C7\u30A4\u30D6"
            << "\u65E5\u672C/\u30E1\u30E2.ini" << false
            << QByteArray("/\xE6\x97\xA5\xE6\x9C\xAC/\xE3\x83\xA1\xE3\x83\xA2.ini");
    }
    void createsProfileWithWelcomeNote() {
        QFETCH(QString, name);
        QFETCH(QString, fileName);
        QFETCH(bool, windows1252);
        QFETCH(QByteArray, noteAfterPath);
        // Replaces the choice made in init; the dialog built there picks it up through its
        // reference.
        chosenFile = world->Path() + "/" + fileName;
        // The folder has to exist before the profile is made. For the rows without a subfolder
        // this is the world's folder and mkpath changes nothing.
        QDir().mkpath(QFileInfo(*chosenFile).absolutePath());
        // Taken before and after the dialog runs, so that a date text which changes once in
        // between still matches one of the two.
        const std::time_t before = std::time(nullptr);
        const int result = AddThroughButton([&](TdlgAddUser* d) {
            TypeAndBrowse(d, name);
            QCOMPARE(d->edtPath->text(), *chosenFile);
            if (windows1252) {
                // Clicks near the left edge, where the tick box is drawn; without a position
                // mouseClick would aim at the middle of the widget.
                QTest::mouseClick(d->chkboxWindows1252, Qt::LeftButton, {},
                                  QPoint(6, d->chkboxWindows1252->height() / 2));
            }
            QCOMPARE(d->chkboxWindows1252->isChecked(), windows1252);
            // Back in the name field, Enter presses the default button, OK.
            d->edtUser->setFocus();
            QTest::keyClick(d->edtUser, Qt::Key_Return);
        });
        const std::time_t after = std::time(nullptr);
        QCOMPARE(result, int(mrOk));

        const std::string n = name.toStdString();
        const store::NotesEncoding encoding =
            windows1252 ? store::NotesEncoding::Windows1252 : store::NotesEncoding::Utf8;
        QCOMPARE(ProfilesWorld::Path2Ini(n), chosenFile->toStdString());
        // The encoding is recorded in both cases, so UTF-8 is stored by name and not implied by a
        // missing value.
        QCOMPARE(ProfilesWorld::ProfileValue(n, store::hivelayout::kNotesEncoding),
                 std::string(windows1252 ? "Windows-1252" : "UTF-8"));
        // Each name in the list is followed by its separator: "Anne;" and Bob give "Anne;Bob;".
        QCOMPARE(ProfilesWorld::Setting(store::hivelayout::kUsers), "Anne;" + n + ";");
        QCOMPARE(Items(users->lbUsers), (QStringList{"Anne", name}));
        // Adding a profile does not move the selection: Anne stays current.
        QCOMPARE(SelectedRow(users->lbUsers), 0);

        // The result of ToStoredBytes is dereferenced unchecked, so a new row needs a name for
        // which it yields a value. The world's path is inserted as file-name bytes for both
        // encodings, which fits the Windows-1252 row as long as that path is plain ASCII.
        const QByteArray expectedNote =
            "User " + QByteArray::fromStdString(*store::ToStoredBytes(n, encoding)) +
            " was successfully created and configured. A new file was created to save notes "
            "named \"" +
            QFile::encodeName(world->Path()) + noteAfterPath + "\".";
        QCOMPARE(QByteArray::fromStdString(IniValue(*chosenFile, "0", "Note")), expectedNote);
        QCOMPARE(IniValue(*chosenFile, "0", "Subject"), std::string("User successfully created"));
        const std::string date =
            store::FromStoredBytes(IniValue(*chosenFile, "0", "Date"), encoding);
        QVERIFY2(date == store::DateTimeToStr(before) || date == store::DateTimeToStr(after),
                 date.c_str());
        // The list names note 0, whose section was read above.
        QCOMPARE(IniValue(*chosenFile, "Notes", "Notes"), std::string("0;"));

        // Written in the order Subject, Date, Note, then the note list.
        const QByteArray text = FileBytes(*chosenFile);
        // "Note=" cannot match inside "Notes=", where an s stands before the equals sign, so each
        // search finds its own key.
        const qsizetype subject = text.indexOf("Subject="), dateAt = text.indexOf("Date="),
                        note = text.indexOf("Note="), list = text.indexOf("[Notes]");
        QVERIFY(text.startsWith("[0]"));
        QVERIFY(subject < dateAt && dateAt < note && note < list);
    }

    void existingNotesFileIsLeftUntouched() {
        // Section and key names match without regard to case.
        const QByteArray notes =
            "[NOTES]\r\nnotes=7;\r\n[7]\r\nSubject=Kept\r\nDate=x\r\nNote=y\r\n";
        WriteBytes(*chosenFile, notes);
        const int result = AddThroughButton([](TdlgAddUser* d) {
            TypeAndBrowse(d, "Bob");
            QTest::mouseClick(d->btnOk, Qt::LeftButton);
        });
        QCOMPARE(result, int(mrOk));
        // Comparing bytes also catches a file that was rewritten with the same values but other
        // spacing, order or capitals.
        QCOMPARE(FileBytes(*chosenFile), notes);
        QCOMPARE(ProfilesWorld::Path2Ini("Bob"), chosenFile->toStdString());
        QCOMPARE(ProfilesWorld::Setting(store::hivelayout::kUsers), std::string("Anne;Bob;"));
    }

    void iniWithoutNoteListKeepsItsSections() {
        // A "Notes" section without the list counts as no note list.
        const QByteArray ini =
            "; settings of another program\r\n[Window]\r\nLeft=4\r\n\r\n[Notes]\r\nCount=3\r\n";
        WriteBytes(*chosenFile, ini);
        const int result = AddThroughButton([](TdlgAddUser* d) {
            TypeAndBrowse(d, "Bob");
            QTest::mouseClick(d->btnOk, Qt::LeftButton);
        });
        QCOMPARE(result, int(mrOk));
        QCOMPARE(IniValue(*chosenFile, "Window", "Left"), std::string("4"));
        QCOMPARE(IniValue(*chosenFile, "Notes", "Count"), std::string("3"));
        // The list is added to the section already there, next to Count, and the welcome note is
        // written as for a new file.
        QCOMPARE(IniValue(*chosenFile, "Notes", "Notes"), std::string("0;"));
        QCOMPARE(IniValue(*chosenFile, "0", "Subject"), std::string("User successfully created"));
        const QByteArray text = FileBytes(*chosenFile);
        // The comment line and the first section must still open the file, so what is added has to
        // come after them.
        QVERIFY(text.startsWith("; settings of another program\r\n[Window]\r\nLeft=4\r\n"));
    }

    void refusesEmptyFieldsAndUnsafeNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("browse");
        QTest::addColumn<QString>("message");
        const QString empty = "One or more of the fields are empty";
        // Unescaped, the message names the characters as ";" and "\".
        const QString unsafe = "A profile name cannot contain \";\", \"\\\" or a line break.";
        QTest::newRow("no name") << "" << true << empty;
        QTest::newRow("no path") << "Bob" << false << empty;
        QTest::newRow("neither") << "" << false << empty;
        // The semicolon separates names in the stored list, so this one would read back as two
        // profiles, Anne and Bob.
        QTest::newRow("separator") << "Anne;Bob" << true << unsafe;
        QTest::newRow("trailing separator") << "Bob;" << true << unsafe;
        QTest::newRow("leading backslash") << "\\Evil" << true << unsafe;
        // The backslash separates key levels, so this name would put a key Bob beneath a key Work.
        QTest::newRow("nested key") << "Work\\Bob" << true << unsafe;
        QTest::newRow("line break") << "Bob\nSmith" << true << unsafe;
    }
    void refusesEmptyFieldsAndUnsafeNames() {
        QFETCH(QString, name);
        QFETCH(bool, browse);
        QFETCH(QString, message);
        const QByteArray hive = world->HiveText();
        QString shown;
        bool stayedOpen = false;
        // Runs the dialog with exec() instead of the add button. The windows come in the order
        // dialog, message box, dialog: the third answer is reached only if the refusal left the
        // dialog open, and its reject() is what lets exec() return.
        ModalScript script({[&](QWidget*) {
                                // setText passes the name whole, line break included, which typing
                                // into a one-line field could not do.
                                dlgAddUser->edtUser->setText(name);
                                if (browse) {
                                    QTest::mouseClick(dlgAddUser->btnBrowse, Qt::LeftButton);
                                }
                                QTest::mouseClick(dlgAddUser->btnOk, Qt::LeftButton);
                            },
                            ReadMessage(shown),
                            [&](QWidget* w) {
                                stayedOpen = w == dlgAddUser;
                                QCOMPARE(dlgAddUser->edtUser->text(), name);
                                dlgAddUser->reject();
                            }});
        QCOMPARE(dlgAddUser->exec(), int(mrCancel));
        QVERIFY(script.Done());
        QCOMPARE(shown, message);
        QVERIFY(stayedOpen);
        // The hive as a whole is compared, so a stray key or value left by a refused attempt shows
        // up too.
        QCOMPARE(world->HiveText(), hive);
        QVERIFY(!QFile::exists(*chosenFile));
        QCOMPARE(users->lbUsers->count(), 1);
    }

    void cancelAfterBrowsingStoresNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel button") << "button";
        QTest::newRow("Esc") << "escape";
        QTest::newRow("close box") << "close";
    }
    void cancelAfterBrowsingStoresNothing() {
        QFETCH(QString, how);
        const QByteArray hive = world->HiveText();
        const int result = AddThroughButton([&](TdlgAddUser* d) {
            TypeAndBrowse(d, "Bob");
            if (how == "button") {
                QTest::mouseClick(d->btnCancel, Qt::LeftButton);
            } else if (how == "escape") {
                // The line edit does not use Esc, so the key passes on to the dialog, which
                // rejects.
                QTest::keyClick(d->edtUser, Qt::Key_Escape);
            } else {
                // QDialog turns closing a visible dialog into a rejection, so the result is the
                // same as for Cancel.
                d->close();
            }
        });
        QCOMPARE(result, int(mrCancel));
        QCOMPARE(world->HiveText(), hive);
        // Browsing only picks a path; the file must not come into being before OK.
        QVERIFY(!QFile::exists(*chosenFile));
        QCOMPARE(users->lbUsers->count(), 1);
    }

    // Reopened, the dialog offers the profile it made again; OK then refuses the name, which
    // would list one profile twice.
    void reopeningOffersTheSameProfileAndRefusesIt() {
        AddThroughButton([](TdlgAddUser* d) {
            TypeAndBrowse(d, "Bob");
            QTest::mouseClick(d->btnOk, Qt::LeftButton);
        });
        // Taken after the first run, so both copies already hold Bob and the second attempt must
        // leave them as they are.
        const QByteArray hive = world->HiveText();
        const QByteArray notes = FileBytes(*chosenFile);
        QString shown;
        const int result = AddThroughButton(
            [&](TdlgAddUser* d) {
                // Nothing calls Prepare between the two openings, so the same dialog object
                // returns with its fields still filled.
                QCOMPARE(d->edtUser->text(), QString("Bob"));
                QCOMPARE(d->edtPath->text(), *chosenFile);
                QTest::mouseClick(d->btnOk, Qt::LeftButton);
            },
            {ReadMessage(shown), [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); }});
        QCOMPARE(result, int(mrCancel));
        QCOMPARE(shown, QString("A profile named \"Bob\" already exists. Choose another name."));
        QCOMPARE(world->HiveText(), hive);
        QCOMPARE(Items(users->lbUsers), (QStringList{"Anne", "Bob"}));
        QCOMPARE(FileBytes(*chosenFile), notes);
    }

    // Names of profile keys compare without regard to case: "anne" would be Anne's profile too.
    void aNameAlreadyListedIsRefused_data() {
        QTest::addColumn<std::string>("list");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("listedAs");
        // The list goes into the hive as raw UTF-8 bytes, while the name is what the user enters,
        // hence the two column types.
        QTest::newRow("the same name") << std::string("Anne;") << "Anne"
                                       << "Anne";
        QTest::newRow("other capitals") << std::string("Anne;") << "aNNE"
                                        << "Anne";
        QTest::newRow("accented capitals") << std::string("Anne;\xc3\x89mile;") << "\u00e9MILE"
                                           << "\u00c9mile";
        QTest::newRow("a list that names it twice") << std::string("Anne;Bob;Anne;") << "Bob"
                                                    << "Bob";
    }
    void aNameAlreadyListedIsRefused() {
        QFETCH(std::string, list);
        QFETCH(QString, name);
        QFETCH(QString, listedAs);
        // Starts over with this row's list, in place of the one from init, and must come before
        // the hive and the item count are recorded.
        Prepare(list);
        const QByteArray hive = world->HiveText();
        // Counted and not assumed, because one row's list names Anne twice.
        const int itemsBefore = users->lbUsers->count();
        QString shown;
        bool nameFocused = false;
        const int result = AddThroughButton(
            [&](TdlgAddUser* d) {
                TypeAndBrowse(d, name);
                QTest::mouseClick(d->btnOk, Qt::LeftButton);
            },
            {ReadMessage(shown), [&](QWidget* w) {
                 // After the message the cursor has to be back in the name field, ready for
                 // another name. It is read while the dialog is still open, before reject().
                 nameFocused = w->focusWidget() == dlgAddUser->edtUser;
                 qobject_cast<QDialog*>(w)->reject();
             }});
        QCOMPARE(result, int(mrCancel));
        // The message shows the spelling from the list, not the one entered: for "aNNE" it names
        // "Anne".
        QCOMPARE(shown,
                 "A profile named \"" + listedAs + "\" already exists. Choose another name.");
        QVERIFY(nameFocused);
        QCOMPARE(world->HiveText(), hive);
        QVERIFY(!QFile::exists(*chosenFile));
        QCOMPARE(users->lbUsers->count(), itemsBefore);
    }

    // A notes file that cannot be made registers nothing; the same profile made afterwards with
    // a good file is listed once.
    void aFileThatCannotBeMadeRegistersNothing_data() {
        QTest::addColumn<QString>("blocked");
        QTest::newRow("a file in place of the folder") << "file";
        QTest::newRow("a folder the user may not write") << "read-only";
    }
    void aFileThatCannotBeMadeRegistersNothing() {
        QFETCH(QString, blocked);
        const QString folder = world->Path() + "/blocked";
        if (blocked == "file") {
            // With a plain file at this path, nothing below it can be created, whatever the user's
            // rights.
            WriteBytes(folder, "not a folder\n");
        } else {
            if (::geteuid() == 0) {
                QSKIP("root writes into any folder: run this case as a normal user");
            }
            QVERIFY(QDir().mkpath(folder));
            // Read and execute without write: the folder can be entered and listed, but no new
            // file can be made in it.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        // Keeps the usable path for the second attempt, since `chosenFile` now points below the
        // blocked folder.
        const QString good = *chosenFile;
        chosenFile = folder + "/notes.ini";
        const QByteArray hive = world->HiveText();
        QString shown;
        const int result = AddThroughButton(
            [](TdlgAddUser* d) {
                TypeAndBrowse(d, "Bob");
                QTest::mouseClick(d->btnOk, Qt::LeftButton);
            },
            {ReadMessage(shown), [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); }});
        // The rights are given back before any check, because a failed check leaves the test at
        // once.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(result, int(mrCancel));
        // The message must name the full path that could not be made.
        QVERIFY2(shown.contains(*chosenFile), qPrintable(shown));
        QCOMPARE(world->HiveText(), hive);
        QCOMPARE(ProfilesWorld::Path2Ini("Bob"), std::string("<no key>"));
        QCOMPARE(Items(users->lbUsers), QStringList{"Anne"});

        chosenFile = good;
        // The name is not entered again: the dialog still holds Bob from the failed attempt, so
        // only the path is chosen anew. Had that attempt listed Bob, this one would be refused as
        // a duplicate.
        const int retried = AddThroughButton([](TdlgAddUser* d) {
            QTest::mouseClick(d->btnBrowse, Qt::LeftButton);
            QTest::mouseClick(d->btnOk, Qt::LeftButton);
        });
        QCOMPARE(retried, int(mrOk));
        QCOMPARE(ProfilesWorld::Setting(store::hivelayout::kUsers), std::string("Anne;Bob;"));
        QCOMPARE(ProfilesWorld::Path2Ini("Bob"), good.toStdString());
        QCOMPARE(Items(users->lbUsers), (QStringList{"Anne", "Bob"}));
        QCOMPARE(IniValue(good, "Notes", "Notes"), std::string("0;"));
    }

    // The Save dialog starts in the user's documents folder, or home when there is none, not in
    // the folder the program happened to be started from.
    void saveDialogStartsInTheUsersFolder_data() {
        QTest::addColumn<bool>("documents");
        QTest::newRow("a documents folder") << true;
        QTest::newRow("none: home") << false;
    }
    void saveDialogStartsInTheUsersFolder() {
        QFETCH(bool, documents);
        const QString home = world->Path() + "/home";
        QVERIFY(QDir().mkpath(home));
        if (documents) {
            QVERIFY(QDir().mkpath(home + "/Documents"));
        }
        const QByteArray oldHome = qgetenv("HOME");
        const QString oldFolder = QDir::currentPath();
        qputenv("HOME", QFile::encodeName(home));
        // Moves to a folder that is neither of the expected ones, so a dialog that opened in the
        // current folder would be noticed.
        QDir::setCurrent("/");
        addUser->real = true;
        QString shown;
        ModalScript script({[&](QWidget* w) {
            auto* fileDialog = qobject_cast<QFileDialog*>(w);
            QVERIFY(fileDialog);
            // Read before reject(), while the dialog still shows the folder it started in.
            shown = fileDialog->directory().absolutePath();
            fileDialog->reject();
        }});
        QTest::mouseClick(dlgAddUser->btnBrowse, Qt::LeftButton);
        // HOME and the current folder belong to the whole process, so they are restored before the
        // first check outside the script that could end the test.
        qputenv("HOME", oldHome);
        QDir::setCurrent(oldFolder);
        QVERIFY(script.Done());
        QCOMPARE(shown, documents ? home + "/Documents" : home);
        // Cancelling the Save dialog must not put its start folder into the path field.
        QVERIFY(dlgAddUser->edtPath->text().isEmpty());
    }

    // Qt's own Save dialog, answered by typing into its file-name field.
    void saveDialogAddsExtensionAndNeedsAnExistingFolder() {
        addUser->real = true;
        const QString folder = world->Path();
        // Makes an answer that enters a path and presses Enter. The path is captured by value
        // because the answer runs later, when the argument of this call is gone.
        const auto type = [](const QString& path) {
            return [path](QWidget* w) {
                auto* fileDialog = qobject_cast<QFileDialog*>(w);
                QVERIFY(fileDialog);
                // "fileNameEdit" is the object name inside Qt's own file dialog; a native dialog
                // has no such child, and the check below would fail.
                auto* edit = fileDialog->findChild<QLineEdit*>("fileNameEdit");
                QVERIFY(edit);
                edit->setText(path);
                QTest::keyClick(edit, Qt::Key_Return);
            };
        };

        {
            // Each block has its own script, gone before the next block makes one.
            ModalScript script({type(folder + "/notes")});
            QTest::mouseClick(dlgAddUser->btnBrowse, Qt::LeftButton);
            QVERIFY(script.Done());
            QCOMPARE(dlgAddUser->edtPath->text(), folder + "/notes.ini");
        }
        {
            // An existing file is taken without an overwrite question.
            WriteBytes(folder + "/existing.ini", "[x]\r\n");
            ModalScript script({type(folder + "/existing.ini")});
            QTest::mouseClick(dlgAddUser->btnBrowse, Qt::LeftButton);
            QVERIFY(script.Done());
            // An overwrite question would be a window without an answer and would be counted here.
            QCOMPARE(script.Unexpected(), 0);
            QCOMPARE(dlgAddUser->edtPath->text(), folder + "/existing.ini");
        }
        {
            // A missing folder is named and the dialog stays; cancelling it changes nothing.
            QString shown;
            // The windows are the file dialog, a message naming the folder, and the file dialog
            // again, still open; without the last answer it would never close.
            ModalScript script({type(folder + "/missing/notes.ini"), ReadMessage(shown),
                                [](QWidget* w) { qobject_cast<QFileDialog*>(w)->reject(); }});
            QTest::mouseClick(dlgAddUser->btnBrowse, Qt::LeftButton);
            QVERIFY(script.Done());
            QVERIFY2(shown.contains(folder + "/missing"), qPrintable(shown));
            // Still the path from the block before, so these blocks depend on their order.
            QCOMPARE(dlgAddUser->edtPath->text(), folder + "/existing.ini");
        }
        // The path was accepted in the first block, yet choosing it must not create the file.
        QVERIFY(!QFile::exists(folder + "/notes.ini"));
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its generated moc code is included at the end,
// once the class is complete.
QUILLET_TEST_MAIN(AddUserDlgTest)
#include "AddUserDlgTest.moc"
