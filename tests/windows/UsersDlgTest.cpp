// The profile selection dialog and its removal confirmation, driven through their widgets on a
// private hive, for a small stand-in of the main window.

#include "ProfilesFixture.h"

#include "platform/ModalResult.h"

#include <QCheckBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

// Lets std::string serve as a column type in the data tables. It has to stand outside any
// namespace and before the first use of the type there.
Q_DECLARE_METATYPE(std::string)

namespace {

// "Bobby" begins with "Bob", so a removal that matched only the start of a name or key would show
// up in the tests.
const std::string kAnne = store::hivelayout::ProfileKey("Anne");
const std::string kBob = store::hivelayout::ProfileKey("Bob");
const std::string kBobby = store::hivelayout::ProfileKey("Bobby");

// The hive's text without the profile list's line: what must stay as it was when only the
// list changes.
QByteArray WithoutUsersLine(const QByteArray& hive) {
    QList<QByteArray> lines = hive.split('\n');
    // Only a line that begins with the quoted value name is dropped. The others keep their order,
    // so two results can be compared as whole texts.
    lines.removeIf([](const QByteArray& line) { return line.startsWith("\"Users\"="); });
    return lines.join('\n');
}

// A failing QVERIFY leaves only this helper: the failure is recorded, but the calling test goes
// on.
void ClickButton(QWidget* dialog, const char* name) {
    auto* button = dialog->findChild<QPushButton*>(name);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class UsersDlgTest : public QObject {
    Q_OBJECT

private:
    // The order matters: the dialog refers to the main window, and both work on this hive. Members
    // are destroyed from last to first, so the dialog goes before what it uses.
    std::unique_ptr<ProfilesWorld> world;
    std::unique_ptr<FakeMainWindow> mainWindow;
    std::unique_ptr<TdlgUsers> dlg;

    // A dialog on the hive as it is now, shown (not modally), as start-up builds it.
    void OpenDialog() {
        dlg = std::make_unique<TdlgUsers>(*mainWindow);
        // The global pointer has to name the dialog under test, and cleanup() clears it again
        // before the dialog is destroyed.
        dlgUsers = dlg.get();
        dlg->show();
        dlg->activateWindow();
        // Keyboard focus takes effect only in an active window, so the key tests depend on this
        // wait.
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
        dlg->lbUsers->setFocus();
    }
    // The rectangle is in the coordinates of the list's viewport, so clicks at this point must be
    // sent to viewport(), not to the list itself.
    QPoint ItemCentre(int row) const {
        return dlg->lbUsers->visualItemRect(dlg->lbUsers->item(row)).center();
    }
    // Needs at least one item in the list, because the point is measured from the last one: 20
    // pixels under its lower edge.
    QPoint BelowTheItems() const {
        const QRect last =
            dlg->lbUsers->visualItemRect(dlg->lbUsers->item(dlg->lbUsers->count() - 1));
        return {last.center().x(), last.bottom() + 20};
    }

private slots:
    // The removal confirmation is made at its first use and then shared by the tests, so it is
    // deleted once at the end and not in cleanup().
    void cleanupTestCase() { DeleteProfileSubDialogs(); }
    void init() {
        world = std::make_unique<ProfilesWorld>();
        mainWindow = std::make_unique<FakeMainWindow>();
        // A marker: a test that still finds it knows that the dialog has chosen no profile.
        mainWindow->profileName = "untouched";
    }
    void cleanup() {
        // The global is cleared first so that it never points to a destroyed dialog. Then the
        // objects go in the reverse order of their making.
        dlgUsers = nullptr;
        dlg.reset();
        mainWindow.reset();
        world.reset();
    }

    void keyboardStartsInTheList() {
        world->WriteSettings("Anne;", "Anne");
        // The steps of OpenDialog() are repeated here without its last one: OpenDialog() sets the
        // focus on the list itself, which would make this test pass in any case.
        dlg = std::make_unique<TdlgUsers>(*mainWindow);
        dlgUsers = dlg.get();
        dlg->show();
        dlg->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
        QCOMPARE(QApplication::focusWidget(), dlg->lbUsers);
    }

    void texts() {
        world->WriteSettings("");
        OpenDialog();
        QCOMPARE(dlg->windowTitle(), QString("Select profile"));
        QCOMPARE(dlg->sbtnSelect->text(), QString("OK"));
        QCOMPARE(dlg->sbtnSelect->toolTip(),
                 QString("Start Quillet with the currently selected profile"));
        QCOMPARE(dlg->sbtnAddUser->toolTip(), QString("Add a profile"));
        QCOMPARE(dlg->sbtnRemoveUser->toolTip(), QString("Remove selected profile"));
        QCOMPARE(dlg->chkboxSingleUserMode->text(), QString("Single user mode"));
        QCOMPARE(dlg->chkboxSingleUserMode->toolTip(),
                 QString("Do not prompt for user, always use selected profile"));
        QCOMPARE(dlg->lbUsers->toolTip(), QString("Select a profile from this list"));
        QVERIFY(!dlg->sbtnAddUser->icon().isNull());
        QVERIFY(!dlg->sbtnRemoveUser->icon().isNull());
        QVERIFY(!dlg->chkboxSingleUserMode->isChecked());

        // The confirmation does not have to exist yet, since no removal was started in this test,
        // so it is made before its texts are read.
        dialogs::MadeAtFirstUse(dlgConfirmUserRemoval);
        QCOMPARE(dlgConfirmUserRemoval->windowTitle(), QString("Confirm profile removal"));
        QCOMPARE(dlgConfirmUserRemoval->lblQuestion->text(), QString("Remove profile?"));
        QCOMPARE(dlgConfirmUserRemoval->btnOk->text(), QString("OK"));
        QCOMPARE(dlgConfirmUserRemoval->btnCancel->text(), QString("Cancel"));
        // That dialog shows no hints.
        QVERIFY(dlgConfirmUserRemoval->btnOk->toolTip().isEmpty());
        QVERIFY(dlgConfirmUserRemoval->btnCancel->toolTip().isEmpty());
    }

    void loadsListAndPreselects_data() {
        QTest::addColumn<bool>("settingsKey");
        QTest::addColumn<std::string>("users");
        QTest::addColumn<std::string>("lastUser");
        QTest::addColumn<QStringList>("items");
        // -1 stands for no selected row.
        QTest::addColumn<int>("selected");
        QTest::newRow("first run: no settings key")
            << false << std::string() << std::string() << QStringList() << -1;
        // An entry counts only when a semicolon ends it. "Anne;Bob" therefore gives just Anne,
        // LastUser "Bob" matches nothing, and the selection falls back to row 0.
        QTest::newRow("no final separator")
            << true << std::string("Anne;Bob") << std::string("Bob") << QStringList{"Anne"} << 0;
        // The two semicolons in a row enclose an empty entry, which keeps its row, so Bob is at
        // row 2 and not at row 1.
        QTest::newRow("empty entry kept, last one named")
            << true << std::string("Anne;;Bob;") << std::string("Bob")
            << QStringList{"Anne", "", "Bob"} << 2;
        // A list made by hand that names one twice is read as naming it once.
        QTest::newRow("a name listed twice is one item")
            << true << std::string("Anne;Bob;Anne;;;") << std::string("Anne")
            << QStringList{"Anne", "Bob", ""} << 0;
        QTest::newRow("unknown LastUser: the first")
            << true << std::string("Anne;Bob;") << std::string("Carl") << QStringList{"Anne", "Bob"}
            << 0;
    }
    // Repeated names are dropped after their first place, and empty entries count as one name too:
    // "Anne;Bob;Anne;;;" has five entries and shows three items, Anne, Bob and one empty.
    void loadsListAndPreselects() {
        QFETCH(bool, settingsKey);
        QFETCH(std::string, users);
        QFETCH(std::string, lastUser);
        QFETCH(QStringList, items);
        QFETCH(int, selected);
        // The first-run row writes nothing at all, so the dialog has to cope with a settings key
        // that does not exist.
        if (settingsKey) {
            world->WriteSettings(users, lastUser);
        }
        OpenDialog();
        QCOMPARE(Items(dlg->lbUsers), items);
        QCOMPARE(SelectedRow(dlg->lbUsers), selected);
    }

    void choosesSelectedProfile_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("singleUser");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("OK button, box unchecked") << "button" << false << "Bob";
        QTest::newRow("Enter, box checked") << "enter" << true << "Bob";
        QTest::newRow("Shift+keypad Enter") << "shift+keypad enter" << false << "Bob";
        QTest::newRow("double click on another item") << "double click item" << true << "Anne";
        QTest::newRow("double click below the items") << "double click below" << false << "Bob";
    }
    void choosesSelectedProfile() {
        QFETCH(QString, route);
        QFETCH(bool, singleUser);
        QFETCH(QString, chosen);
        world->WriteSettings("Anne;Bob;", "Bob");
        // An earlier value to tell the outcomes apart: with the box checked it must be replaced by
        // the chosen name, otherwise it must be gone.
        world->WriteSetting(store::hivelayout::kSingleUser, "Old");
        OpenDialog();
        if (singleUser) {
            // The click lands near the left edge, on the box itself, because the widget may be
            // wider than its box and text.
            QTest::mouseClick(dlg->chkboxSingleUserMode, Qt::LeftButton, {},
                              QPoint(6, dlg->chkboxSingleUserMode->height() / 2));
        }
        QCOMPARE(dlg->chkboxSingleUserMode->isChecked(), singleUser);

        QWidget* viewport = dlg->lbUsers->viewport();
        if (route == "button") {
            QTest::mouseClick(dlg->sbtnSelect, Qt::LeftButton);
        } else if (route == "enter") {
            QTest::keyClick(dlg->lbUsers, Qt::Key_Return);
        } else if (route == "shift+keypad enter") {
            // The keypad's Enter has a key code of its own in Qt, apart from Key_Return, so a
            // handler that knows only one of them fails a row here.
            QTest::keyClick(dlg->lbUsers, Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
        } else if (route == "double click item") {
            // A real double click begins with a single one. Here that first click moves the
            // selection from Bob to row 0, which is why this row expects Anne.
            QTest::mouseClick(viewport, Qt::LeftButton, {}, ItemCentre(0));
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, ItemCentre(0));
        } else {
            QTest::mouseClick(viewport, Qt::LeftButton, {}, BelowTheItems());
            // A click on the empty area must leave Bob selected at row 1, because the double click
            // that follows opens whatever is selected.
            QCOMPARE(SelectedRow(dlg->lbUsers), 1);
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, BelowTheItems());
        }

        QVERIFY(!dlg->isVisible());
        QCOMPARE(dlg->result(), int(mrOk));
        QCOMPARE(mainWindow->profileName, chosen);
        // The choice is passed on twice: to the main window for this run, and to LastUser for the
        // preselection at the next start.
        QCOMPARE(ProfilesWorld::Setting(store::hivelayout::kLastUser), chosen.toStdString());
        if (singleUser) {
            // Single user mode is stored as the profile's name, not as a yes or no.
            QCOMPARE(ProfilesWorld::Setting(store::hivelayout::kSingleUser), chosen.toStdString());
        } else {
            // Unchecked means that the value is deleted, not left behind as "Old" or emptied.
            QVERIFY(!ProfilesWorld::SettingExists(store::hivelayout::kSingleUser));
        }
    }

    void emptyListLeadsNowhere() {
        world->WriteSettings("");
        OpenDialog();
        const QByteArray before = world->HiveText();
        // A script without steps expects no dialog and counts those that open all the same, so
        // neither a confirmation nor a message may appear below.
        ModalScript nothingExpected;
        QWidget* viewport = dlg->lbUsers->viewport();
        QTest::mouseClick(dlg->sbtnSelect, Qt::LeftButton);
        QTest::keyClick(dlg->lbUsers, Qt::Key_Return);
        QTest::keyClick(dlg->lbUsers, Qt::Key_Delete);
        // A fixed point, because there is no item to take the centre of.
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseClick(dlg->sbtnRemoveUser, Qt::LeftButton);
        // Gives a dialog that is opened by a delayed call the time to appear before the count is
        // read.
        QTest::qWait(50);
        QCOMPARE(nothingExpected.Unexpected(), 0);
        QVERIFY(dlg->isVisible());
        QCOMPARE(mainWindow->profileName, QString("untouched"));
        QCOMPARE(world->HiveText(), before);
    }

    void emptyEntryIsNotOpened() {
        world->WriteSettings("Anne;;", "");
        OpenDialog();
        // Row 1 of "Anne;;" is the empty entry.
        dlg->lbUsers->setCurrentRow(1);
        QString message;
        // The script must stand ready before the key is sent: the message box runs its own loop,
        // and keyClick() returns only after the box has closed.
        ModalScript script({[&](QWidget* box) {
            message = qobject_cast<QMessageBox*>(box)->text();
            box->close();
        }});
        const QByteArray before = world->HiveText();
        QTest::keyClick(dlg->lbUsers, Qt::Key_Return);
        QVERIFY(script.Done());
        QVERIFY(message.contains("no name"));
        // The message only refuses the entry: the selection dialog stays open for another choice.
        QVERIFY(dlg->isVisible());
        QCOMPARE(mainWindow->profileName, QString("untouched"));
        QCOMPARE(world->HiveText(), before);
    }

    void escapeDoesNotCloseButCloseBoxCancels() {
        world->WriteSettings("Anne;", "Anne");
        OpenDialog();
        // A plain QDialog would reject on Esc, so the dialog has to stop that key. It is tried
        // from the check box as well, because the list could be stopping it for itself alone.
        QTest::keyClick(dlg->lbUsers, Qt::Key_Escape);
        QVERIFY(dlg->isVisible());
        dlg->chkboxSingleUserMode->setFocus();
        QTest::keyClick(dlg->chkboxSingleUserMode, Qt::Key_Escape);
        QVERIFY(dlg->isVisible());
        dlg->close();
        QVERIFY(!dlg->isVisible());
        QCOMPARE(dlg->result(), int(mrCancel));
        QCOMPARE(mainWindow->profileName, QString("untouched"));
    }

    void removesOnlyThatEntryAndItsKey() {
        // Bobby stands before Bob, so a plain search for "Bob" in this text would hit the wrong
        // entry first.
        world->WriteSettings("Bobby;Bob;Anne;", "Bob");
        world->WriteSetting(store::hivelayout::kSingleUser, "Bob");
        world->WriteKey(kBobby, "/notes/bobby.ini");
        world->WriteKey(kBob, "/notes/bob.ini");
        // A subkey under the profile's key: the removal has to take the whole branch.
        world->WriteKey(kBob + "\\Nested", "/notes/nested.ini");
        world->WriteKey(kAnne, "/notes/anne.ini");
        OpenDialog();
        QCOMPARE(SelectedRow(dlg->lbUsers), 1);

        ModalScript script({[](QWidget* confirm) { ClickButton(confirm, "btnOk"); }});
        QTest::keyClick(dlg->lbUsers, Qt::Key_Delete);
        QVERIFY(script.Done());

        QCOMPARE(ProfilesWorld::Setting(store::hivelayout::kUsers), std::string("Bobby;Anne;"));
        QVERIFY(!ProfilesWorld::KeyExists(kBob));
        QVERIFY(!ProfilesWorld::KeyExists(kBob + "\\Nested"));
        QCOMPARE(ProfilesWorld::Path2Ini("Bobby"), std::string("/notes/bobby.ini"));
        QCOMPARE(ProfilesWorld::Path2Ini("Anne"), std::string("/notes/anne.ini"));
        // Both values go on naming the removed profile. The removal touches only the list and the
        // key, so the next start has to cope with a name that is no longer listed.
        QCOMPARE(ProfilesWorld::Setting(store::hivelayout::kLastUser), std::string("Bob"));
        QCOMPARE(ProfilesWorld::Setting(store::hivelayout::kSingleUser), std::string("Bob"));
        QCOMPARE(Items(dlg->lbUsers), (QStringList{"Bobby", "Anne"}));

        // Nothing is selected, so Enter opens nothing until an item is chosen.
        QCOMPARE(SelectedRow(dlg->lbUsers), -1);
        QTest::keyClick(dlg->lbUsers, Qt::Key_Return);
        QVERIFY(dlg->isVisible());
        QCOMPARE(mainWindow->profileName, QString("untouched"));
        // The first arrow selects the item the keyboard cursor rests on, not the one after it.
        QTest::keyClick(dlg->lbUsers, Qt::Key_Down);
        QCOMPARE(SelectedRow(dlg->lbUsers), 0);

        // At the next start LastUser names no entry: the first one is preselected.
        TdlgUsers next(*mainWindow);
        // Bob is gone from "Bobby;Anne;", so the same fallback as for an unknown LastUser selects
        // row 0.
        QCOMPARE(SelectedRow(next.lbUsers), 0);
    }

    void firstArrowSelectsANewProfileOnAFirstRun() {
        world->WriteSettings("");
        OpenDialog();
        dlg->CreateProfile("Anne", world->Path() + "/anne.ini");
        // Creating a profile adds it to the list but does not select it.
        QCOMPARE(SelectedRow(dlg->lbUsers), -1);
        // The focus comes back when the new-profile dialog closes; Qt then rests its keyboard
        // cursor on the only item without selecting it.
        dlg->lbUsers->clearFocus();
        dlg->lbUsers->setFocus(Qt::ActiveWindowFocusReason);
        QTest::keyClick(dlg->lbUsers, Qt::Key_Down);
        QCOMPARE(SelectedRow(dlg->lbUsers), 0);
        // Enter opens the profile that the arrow key selected, which shows that it is a real
        // selection and not just the keyboard cursor.
        QTest::keyClick(dlg->lbUsers, Qt::Key_Return);
        QCOMPARE(mainWindow->profileName, QString("Anne"));
    }

    // A name that a list made by hand holds twice goes as a whole: an entry left behind would
    // come back at the next start without its profile key.
    void removesEveryEntryOfANameListedTwice() {
        world->WriteSettings("Anne;Bob;Anne;", "Anne");
        world->WriteKey(kAnne, "/notes/anne.ini");
        world->WriteKey(kBob, "/notes/bob.ini");
        OpenDialog();
        // The list shows Anne once although the hive still holds her twice, so removing by row
        // number alone would miss the second entry.
        QCOMPARE(Items(dlg->lbUsers), (QStringList{"Anne", "Bob"}));
        QCOMPARE(SelectedRow(dlg->lbUsers), 0);
        ModalScript script({[](QWidget* confirm) { ClickButton(confirm, "btnOk"); }});
        QTest::mouseClick(dlg->sbtnRemoveUser, Qt::LeftButton);
        QVERIFY(script.Done());
        // Both entries of Anne are gone in one removal: "Anne;Bob;Anne;" becomes "Bob;".
        QCOMPARE(ProfilesWorld::Setting(store::hivelayout::kUsers), std::string("Bob;"));
        QVERIFY(!ProfilesWorld::KeyExists(kAnne));
        QVERIFY(ProfilesWorld::KeyExists(kBob));
        QCOMPARE(Items(dlg->lbUsers), (QStringList{"Bob"}));
        // A second dialog reads the hive afresh, as the next start would, and must not bring Anne
        // back.
        TdlgUsers next(*mainWindow);
        QCOMPARE(Items(next.lbUsers), (QStringList{"Bob"}));
    }

    // Key names compare without regard to case: "anne" of a list made by hand is Anne's key too,
    // and stays while that entry is listed.
    void keyThatAnotherEntryNamesStays() {
        world->WriteSettings("Anne;anne;", "anne");
        world->WriteKey(kAnne, "/notes/anne.ini");
        OpenDialog();
        // Entries, unlike keys, are matched with regard to case: LastUser "anne" selects row 1 and
        // passes over "Anne" at row 0.
        QCOMPARE(SelectedRow(dlg->lbUsers), 1);
        ModalScript script({[](QWidget* confirm) { ClickButton(confirm, "btnOk"); }});
        QTest::keyClick(dlg->lbUsers, Qt::Key_Delete);
        QVERIFY(script.Done());
        // Only the entry spelled exactly like the selected one is taken out, although both lead to
        // the same key.
        QCOMPARE(ProfilesWorld::Setting(store::hivelayout::kUsers), std::string("Anne;"));
        QCOMPARE(ProfilesWorld::Path2Ini("Anne"), std::string("/notes/anne.ini"));
    }

    void cancelledRemovalChangesNothing() {
        world->WriteSettings("Anne;Bob;", "Bob");
        world->WriteKey(kBob, "/notes/bob.ini");
        OpenDialog();
        // Taken after the dialog has opened, so that only what the removal itself writes can make
        // a difference.
        const QByteArray before = world->HiveText();
        // The focus starts on Cancel: Enter keeps the profile.
        ModalScript script(
            {[](QWidget* confirm) { QTest::keyClick(confirm->focusWidget(), Qt::Key_Return); }});
        QTest::keyClick(dlg->lbUsers, Qt::Key_Delete);
        QVERIFY(script.Done());
        QCOMPARE(world->HiveText(), before);
        QCOMPARE(Items(dlg->lbUsers), (QStringList{"Anne", "Bob"}));
        // After a cancelled removal Bob stays selected, whereas a completed one leaves nothing
        // selected.
        QCOMPARE(SelectedRow(dlg->lbUsers), 1);
    }

    void entriesWithoutOwnKeyDeleteNoKey_data() {
        QTest::addColumn<int>("row");
        // In each row just the chosen entry disappears, and the other two stay as they were
        // written, backslashes included.
        QTest::addColumn<std::string>("usersAfter");
        QTest::newRow("empty entry") << 0 << std::string("\\Evil;Work\\Anne;");
        QTest::newRow("leading backslash") << 1 << std::string(";Work\\Anne;");
        QTest::newRow("backslash inside") << 2 << std::string(";\\Evil;");
    }
    // A profile's key path is made from its name, so an empty name or one with a backslash would
    // lead to some other key. Such an entry may be taken off the list, but no key may be deleted
    // for it.
    void entriesWithoutOwnKeyDeleteNoKey() {
        QFETCH(int, row);
        QFETCH(std::string, usersAfter);
        world->WriteSettings(";\\Evil;Work\\Anne;", "");
        // These keys are what a wrongly built path could hit: a profile named like the entry
        // without its backslash, the parent and the child of "Work\Anne", and a key outside the
        // profiles altogether.
        world->WriteKey(store::hivelayout::ProfileKey("Evil"), "/notes/evil.ini");
        world->WriteKey(store::hivelayout::ProfileKey("Work"), "/notes/work.ini");
        world->WriteKey(store::hivelayout::ProfileKey("Work\\Anne"), "/notes/work-anne.ini");
        world->WriteKey("\\Software\\Evil", "/notes/outside.ini");
        OpenDialog();
        const QByteArray before = world->HiveText();
        dlg->lbUsers->setCurrentRow(row);
        ModalScript script({[](QWidget* confirm) { ClickButton(confirm, "btnOk"); }});
        QTest::keyClick(dlg->lbUsers, Qt::Key_Delete);
        QVERIFY(script.Done());
        QCOMPARE(ProfilesWorld::Setting(store::hivelayout::kUsers), usersAfter);
        // The list's own line is meant to change, so it is left out on both sides. Everything else
        // in the hive, all four keys included, must be the same text as before.
        QCOMPARE(WithoutUsersLine(world->HiveText()), WithoutUsersLine(before));
        QCOMPARE(dlg->lbUsers->count(), 2);
    }

    // The confirmation's own keys: it answers mrOk only through btnOk, and its focus is back on
    // Cancel at every showing.
    void confirmationAnswers_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter") << "enter" << int(mrCancel);
        QTest::newRow("Space") << "space" << int(mrCancel);
        QTest::newRow("Esc") << "escape" << int(mrCancel);
        QTest::newRow("close box") << "close" << int(mrCancel);
        QTest::newRow("click OK") << "click ok" << int(mrOk);
        QTest::newRow("Tab to OK, Enter") << "tab enter" << int(mrOk);
    }
    // The confirmation is driven directly, without the selection dialog, so the hive plays no part
    // and only the result of exec() counts.
    void confirmationAnswers() {
        QFETCH(QString, action);
        QFETCH(int, result);
        // The same dialog object is shown twice. The second showing proves that the focus returns
        // to Cancel even after the first one ended on OK, as in the "Tab to OK, Enter" row.
        for (int showing = 0; showing < 2; ++showing) {
            bool focusOnCancel = false;
            ModalScript script({[&](QWidget* confirm) {
                // Noted before any key is sent, since Tab would move the focus, and checked only
                // after exec() has returned.
                focusOnCancel = confirm->focusWidget() == dlgConfirmUserRemoval->btnCancel;
                if (action == "enter") {
                    QTest::keyClick(confirm->focusWidget(), Qt::Key_Return);
                } else if (action == "space") {
                    QTest::keyClick(confirm->focusWidget(), Qt::Key_Space);
                } else if (action == "escape") {
                    QTest::keyClick(confirm->focusWidget(), Qt::Key_Escape);
                } else if (action == "close") {
                    confirm->close();
                } else if (action == "click ok") {
                    ClickButton(confirm, "btnOk");
                } else {
                    // The focus widget is asked for again after Tab, so that Enter goes to the
                    // button the focus has just moved to.
                    QTest::keyClick(confirm->focusWidget(), Qt::Key_Tab);
                    QTest::keyClick(confirm->focusWidget(), Qt::Key_Return);
                }
            }});
            // exec() blocks until the script has closed the dialog, so the script has to be
            // created first.
            QCOMPARE(dialogs::MadeAtFirstUse(dlgConfirmUserRemoval).exec(), result);
            QVERIFY(script.Done());
            QVERIFY(focusOnCancel);
        }
    }
};

// Makes the QApplication that the widgets need and runs the private slots as tests. The moc output
// below is required because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(UsersDlgTest)
#include "UsersDlgTest.moc"
