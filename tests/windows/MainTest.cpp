// The main window: start-up, the exit save, the notes list and the moves, editing and saving,
// the view options.

#include "StartedMain.h"

#include "platform/Desktop.h"
#include "platform/Session.h"
#include "platform/StringTable.h"
#include "store/IniFile.h"
#include "store/NoteList.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <limits>

namespace {

// The value's bytes as the notes file holds them (Windows-1252).
QByteArray NoteBytes(const QString& path, int id, const char* key) {
    return QByteArray::fromStdString(
        store::IniFile(path.toStdString()).ReadString(std::to_string(id), key, "<missing>"));
}

QString NoteField(const QString& path, int id, const char* key) {
    return QString::fromStdString(
        store::IniFile(path.toStdString()).ReadString(std::to_string(id), key, "<missing>"));
}

// Clicks OK on the next message box and keeps its text.
void AnswerMessage(QString* text) {
    AnswerNextModal([text](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (text)
                *text = box->text();
            box->accept();
        } else {
            w->close();
        }
    });
}

} // namespace

class MainTest : public QObject {
    Q_OBJECT

private slots:
    void init() { OverrideTrayAvailable(0); }
    void cleanup() { OverrideCanPlaceWindows(-1); }

    void startUpShowsTheProfileAndItsNotes() {
        StartedMain app;
        app.WriteProfile("Anne");
        app.WriteNotes(3);
        TfrMain* w = app.Start();

        QCOMPARE(w->windowTitle(), QString("Quillet 1.0 - Anne"));
        QCOMPARE(w->strgrNotesList->rowCount(), 3);
        QCOMPARE(w->strgrNotesList->horizontalHeaderItem(0)->text(), QString("Subject"));
        QCOMPARE(w->strgrNotesList->horizontalHeaderItem(1)->text(), QString("Date"));
        QCOMPARE(w->strgrNotesList->item(2, 0)->text(), QString("Note 3"));
        QCOMPARE(w->strgrNotesList->item(2, 1)->text(), QString("01/02/25 10:00:00"));
        QCOMPARE(w->ListStatusBar->text(), QString("3 notes"));
        QCOMPARE(w->FCurrentNote, 1);
        QCOMPARE(w->edtSubject->text(), QString("Note 1"));
        QCOMPARE(w->memoNote->toPlainText(), QString("Body 1"));
        QCOMPARE(w->lblDate->text(), QString("01/02/25 10:00:00"));
        QCOMPARE(w->strgrNotesList->currentRow(), 0);
        // Showing a note is no edit: nothing is pending.
        QVERIFY(!w->tmrSave->isActive());
        QCOMPARE(w->FExePath, QCoreApplication::applicationFilePath());
        QVERIFY(w->FExeDir.endsWith('/'));

        // No placeholder caption is left: every menu item carries its table text.
        for (QAction* action : w->findChildren<QAction*>()) {
            if (action->isSeparator() || action->objectName().isEmpty())
                continue;
            QVERIFY2(action->text() != action->objectName(), qPrintable(action->objectName()));
        }
        QCOMPARE(w->mnuWordWrap->text(), QString("&Word-wrap note"));
        QCOMPARE(w->mnuWordWrap->statusTip(), QString("&Word-wrap notes"));
        QCOMPARE(w->mnuMenu->title(), QString("&Menu"));
    }

    void firstRunCreatesTheKeysAndWindowDefaults() {
        StartedMain app;
        app.WriteNotes(1);
        {
            // Only the profile exists: start-up creates the maker and settings keys itself.
            store::Registry reg = StartedMain::Reg();
            reg.OpenKey(layout::ProfileKey("Anne"), true);
            reg.WriteString(layout::kPath2Ini, app.NotesPath().toStdString());
            reg.CloseKey();
            reg.OpenKey(layout::kSettingsKey, false);
            reg.WriteString(layout::kSingleUser, "Anne");
        }
        {
            store::Registry reg = StartedMain::Reg();
            QVERIFY(reg.OpenKey(layout::kSettingsKey, false));
            QVERIFY(reg.DeleteValue(layout::kLoadAtStartup) || true);
        }
        TfrMain* w = app.Start();
        store::Registry reg = StartedMain::Reg();
        QVERIFY(reg.KeyExists(layout::kMakerKey));
        QVERIFY(reg.OpenKey(layout::kSettingsKey, false));
        QCOMPARE(reg.ReadBool(layout::kLoadAtStartup), true);
        reg.CloseKey();
        // LoadAtStartup was unreadable: written back, the autostart entry left alone this time.
        QVERIFY(!QFile::exists(QString::fromStdString(xdg::Hive().autostartFile.string())));

        QCOMPARE(w->width(), 697);
        QCOMPARE(w->height(), 461);
        QCOMPARE(w->Splitter->sizes().value(0), 277);
        QCOMPARE(w->FListWidth, 277);
        QCOMPARE(w->tmrSave->interval(), 5000);
        QVERIFY(!w->FDontPromptRemoval);
        for (QAction* a : {w->mnuShowList, w->mnuWordWrap, w->mnuShowStatusBar, w->mnuShowNavBar,
                           w->mnuShowSubject})
            QVERIFY(a->isChecked());
        QCOMPARE(w->pnlTop->height(), 88);
        QCOMPARE(w->strgrNotesList->verticalHeader()->defaultSectionSize(), 15);

        // The next start finds LoadAtStartup and writes the autostart entry.
        app.Stop();
        app.Start();
        QVERIFY(QFile::exists(QString::fromStdString(xdg::Hive().autostartFile.string())));
        reg.OpenKey(layout::kRunKey, false);
        QCOMPARE(QString::fromStdString(reg.ReadString(layout::kRunValue)),
                 "\"" + QCoreApplication::applicationFilePath() + "\"");
    }

    void storedGeometryAndViewAreRestored() {
        StartedMain app;
        app.WriteProfile("Anne", [](store::Registry& reg) {
            reg.WriteInteger(layout::kTop, 100);
            reg.WriteInteger(layout::kBottom, 600);
            reg.WriteInteger(layout::kLeft, 50);
            // The offscreen screen is 800 wide: a window that fits it, frame included.
            reg.WriteInteger(layout::kRight, 750);
            reg.WriteInteger(layout::kListWidth, 0);
            reg.WriteBool(layout::kShowList, true);
            reg.WriteBool(layout::kWordWrap, false);
            reg.WriteBool(layout::kShowStatusBar, false);
            reg.WriteBool(layout::kShowNavBar, false);
            reg.WriteBool(layout::kShowSubject, true);
            reg.WriteInteger(layout::kSaveDelai, 1234);
            reg.WriteBool(layout::kDontPromptRemoval, true);
        });
        app.WriteNotes(2);
        TfrMain* w = app.Start();
        QCOMPARE(w->height(), 500);
        QCOMPARE(w->width(), 700);
        QCOMPARE(w->FListWidth, 277);
        QCOMPARE(w->Splitter->sizes().value(0), 277);
        QVERIFY(!w->mnuWordWrap->isChecked());
        QCOMPARE(w->memoNote->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(w->memoNote->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(w->StatusBar->isHidden());
        QVERIFY(w->pnlBtns->isHidden());
        QCOMPARE(w->pnlTop->height(), 39);
        QCOMPARE(w->tmrSave->interval(), 1234);
        QVERIFY(w->FDontPromptRemoval);

        // One unreadable view value: all five fall back to shown.
        app.Stop();
        {
            store::Registry reg = StartedMain::Reg();
            reg.OpenKey(layout::ProfileKey("Anne"), false);
            reg.WriteString(layout::kShowNavBar, "yes");
            reg.WriteString(layout::kSaveDelai, "100");
        }
        w = app.Start();
        QVERIFY(!w->pnlBtns->isHidden() && !w->StatusBar->isHidden());
        QVERIFY(w->mnuWordWrap->isChecked());
        QCOMPARE(w->pnlTop->height(), 88);
        QCOMPARE(w->tmrSave->interval(), 5000);
    }

    void whereTheCompositorPlacesTheWindowOnlyItsSizeIsRestoredAndSaved() {
        OverrideCanPlaceWindows(0);
        OverrideTrayAvailable(1);
        StartedMain app;
        app.WriteProfile("Anne", [](store::Registry& reg) {
            reg.WriteInteger(layout::kTop, 100);
            reg.WriteInteger(layout::kBottom, 600);
            reg.WriteInteger(layout::kLeft, 50);
            // The offscreen screen is 800 wide: a window that fits it, frame included.
            reg.WriteInteger(layout::kRight, 750);
            reg.WriteInteger(layout::kListWidth, 277);
        });
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        QCOMPARE(w->size(), QSize(700, 500));
        QVERIFY(w->pos() != QPoint(50, 100));

        // Whatever the window system reports as its place, shown or hidden, is not written.
        w->move(300, 200);
        w->close();
        QVERIFY(w->isHidden());
        w->pmnuShowWindow->trigger();
        w->resize(640, 420);
        app.Stop();
        {
            store::Registry reg = StartedMain::Reg();
            reg.OpenKey(layout::ProfileKey("Anne"), false);
            QCOMPARE(reg.ReadInteger(layout::kLeft), 50);
            QCOMPARE(reg.ReadInteger(layout::kTop), 100);
            QCOMPARE(reg.ReadInteger(layout::kRight), 690);
            QCOMPARE(reg.ReadInteger(layout::kBottom), 520);
        }
        QCOMPARE(app.Start()->size(), QSize(640, 420));
    }

    void aKeptPlaceAtTheEndOfTheRangeIsSavedAndThenRefused() {
        // A hand-edited hive, kept as it is where the compositor places the window: the place
        // plus the window's size passes the last integer.
        OverrideCanPlaceWindows(0);
        const std::int32_t last = std::numeric_limits<std::int32_t>::max();
        StartedMain app;
        app.WriteProfile("Anne", [last](store::Registry& reg) {
            reg.WriteInteger(layout::kTop, last - 10);
            reg.WriteInteger(layout::kBottom, last);
            reg.WriteInteger(layout::kLeft, last - 10);
            reg.WriteInteger(layout::kRight, last);
            reg.WriteInteger(layout::kListWidth, 277);
        });
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        w->resize(640, 420);
        app.Stop();
        {
            // The edges wrap as the stored 32-bit integers add, which the next read turns down.
            store::Registry reg = StartedMain::Reg();
            reg.OpenKey(layout::ProfileKey("Anne"), false);
            QCOMPARE(reg.ReadInteger(layout::kLeft), last - 10);
            QCOMPARE(reg.ReadInteger(layout::kRight),
                     std::numeric_limits<std::int32_t>::min() + 629);
            QCOMPARE(reg.ReadInteger(layout::kBottom),
                     std::numeric_limits<std::int32_t>::min() + 409);
        }
        QCOMPARE(app.Start()->size(), QSize(697, 461));
    }

    void hiddenListIsSavedWithItsLastWidth() {
        StartedMain app;
        app.WriteProfile("Anne", [](store::Registry& reg) {
            reg.WriteInteger(layout::kTop, 10);
            reg.WriteInteger(layout::kBottom, 471);
            reg.WriteInteger(layout::kLeft, 10);
            reg.WriteInteger(layout::kRight, 707);
            reg.WriteInteger(layout::kListWidth, 200);
            reg.WriteBool(layout::kShowList, false);
            reg.WriteBool(layout::kWordWrap, true);
            reg.WriteBool(layout::kShowStatusBar, true);
            reg.WriteBool(layout::kShowNavBar, true);
            reg.WriteBool(layout::kShowSubject, true);
        });
        app.WriteNotes(2);
        TfrMain* w = app.Start();
        QCOMPARE(w->Splitter->sizes().value(0), 0);
        QVERIFY(!w->mnuShowList->isChecked());
        QCOMPARE(w->FListWidth, 200);

        QTest::keyClick(w, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(w->Splitter->sizes().value(0), 200);
        QTest::keyClick(w, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(w->Splitter->sizes().value(0), 0);

        app.Stop();
        store::Registry reg = StartedMain::Reg();
        reg.OpenKey(layout::ProfileKey("Anne"), false);
        QCOMPARE(reg.ReadBool(layout::kShowList), false);
        QCOMPARE(reg.ReadInteger(layout::kListWidth), 200);
        QCOMPARE(reg.ReadInteger(layout::kBottom) - reg.ReadInteger(layout::kTop), 461);
        QCOMPARE(reg.ReadString(layout::kLast), std::string("1"));
    }

    void fatalStartPathsEndTheProgram_data() {
        QTest::addColumn<int>("path2IniKind"); // 0 empty, 1 no profile key, 2 not a string
        QTest::addColumn<QString>("message");
        QTest::newRow("empty Path2Ini") << 0 << "Internal error, closing!";
        QTest::newRow("profile key gone") << 1 << "Internal error, closing!";
        QTest::newRow("Path2Ini of another kind") << 2 << "Unknow error: Closing";
        QTest::newRow("list item not a number") << 3 << "Unknow error: Closing";
    }
    void fatalStartPathsEndTheProgram() {
        QFETCH(int, path2IniKind);
        QFETCH(QString, message);
        StartedMain app;
        app.WriteProfile("Anne");
        app.WriteNotesBytes("[Notes]\r\nNotes=1;x;\r\n");
        {
            store::Registry reg = StartedMain::Reg();
            if (path2IniKind == 1) {
                reg.DeleteKey(layout::ProfileKey("Anne"));
            } else if (path2IniKind != 3) {
                reg.OpenKey(layout::ProfileKey("Anne"), false);
                if (path2IniKind == 0)
                    reg.WriteString(layout::kPath2Ini, "");
                else
                    reg.WriteInteger(layout::kPath2Ini, 5);
            }
        }
        const QByteArray hiveBefore = [] {
            QFile f(QString::fromStdString(xdg::Hive().hiveFile.string()));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        QString shown;
        AnswerMessage(&shown);
        TfrMain* w = app.Start();
        QTRY_COMPARE(shown, message);
        QVERIFY(QuilletApplication::Terminated());
        QCOMPARE(w->strgrNotesList->rowCount(), path2IniKind == 3 ? 0 : 0);
        app.Stop();
        // Start-up read none of the window's values: the exit save writes none over them, and
        // with no profile key it creates none and writes nowhere else.
        QFile f(QString::fromStdString(xdg::Hive().hiveFile.string()));
        f.open(QIODevice::ReadOnly);
        QCOMPARE(f.readAll(), hiveBefore);
    }

    void aBrokenSettingsFileIsNamedAndKept() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        QFile hive(QString::fromStdString(xdg::Hive().hiveFile.string()));
        QVERIFY(hive.open(QIODevice::Append));
        hive.write("\"Broken\"=dword:12\n");
        hive.close();
        QVERIFY(hive.open(QIODevice::ReadOnly));
        const QByteArray before = hive.readAll();
        hive.close();

        QString shown;
        AnswerMessage(&shown);
        app.Start();
        QTRY_VERIFY(shown.contains(hive.fileName()));
        QVERIFY(QuilletApplication::Terminated());
        app.Stop();
        QVERIFY(hive.open(QIODevice::ReadOnly));
        QCOMPARE(hive.readAll(), before);
    }

    void lastNoteChoosesTheStartNote_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("expected");
        QTest::newRow("listed") << 0 << 3;
        QTest::newRow("not listed") << 1 << 1;
        QTest::newRow("not a number") << 2 << 1;
        QTest::newRow("a DWORD") << 3 << 1;
        QTest::newRow("absent") << 4 << 1;
    }
    void lastNoteChoosesTheStartNote() {
        QFETCH(int, kind);
        QFETCH(int, expected);
        StartedMain app;
        app.WriteProfile("Anne", [kind](store::Registry& reg) {
            if (kind == 0)
                reg.WriteString(layout::kLast, "3");
            else if (kind == 1)
                reg.WriteString(layout::kLast, "77");
            else if (kind == 2)
                reg.WriteString(layout::kLast, "three");
            else if (kind == 3)
                reg.WriteInteger(layout::kLast, 3);
        });
        app.WriteNotes(3);
        TfrMain* w = app.Start();
        QCOMPARE(w->FCurrentNote, expected);
        QCOMPARE(w->strgrNotesList->currentRow(), expected - 1);
    }

    void movesWrapAround() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(3);
        TfrMain* w = app.Start();
        QTest::mouseClick(w->sbtnPrevious, Qt::LeftButton);
        QCOMPARE(w->FCurrentNote, 3);
        QCOMPARE(w->strgrNotesList->currentRow(), 2);
        QTest::mouseClick(w->sbtnNext, Qt::LeftButton);
        QCOMPARE(w->FCurrentNote, 1);
        QTest::keyClick(w, Qt::Key_4, Qt::ControlModifier);
        QCOMPARE(w->FCurrentNote, 3);
        QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(w->FCurrentNote, 1);
        QTest::keyClick(w, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(w->FCurrentNote, 3);
        QTest::keyClick(w, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(w->FCurrentNote, 1);
        QCOMPARE(w->memoNote->toPlainText(), QString("Body 1"));
        QTest::mouseClick(w->sbtnLast, Qt::LeftButton);
        QCOMPARE(w->edtSubject->text(), QString("Note 3"));
        QTest::mouseClick(w->sbtnFirst, Qt::LeftButton);
        QCOMPARE(w->edtSubject->text(), QString("Note 1"));
    }

    void aSingleNoteIsReloadedByEveryMove() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        QCOMPARE(w->ListStatusBar->text(), QString("1 notes"));
        QVERIFY(w->SaveCurrentNote());
        // Someone else changes the note: the next move shows the file as it is now.
        store::IniFile(app.NotesPath().toStdString()).WriteString("1", "Note", "Changed");
        QTest::mouseClick(w->sbtnNext, Qt::LeftButton);
        QCOMPARE(w->memoNote->toPlainText(), QString("Changed"));
    }

    void typingSavesAfterTheDelayAndBeforeAMove() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(2);
        TfrMain* w = app.Start();
        w->tmrSave->setInterval(300);
        w->memoNote->setFocus();
        w->memoNote->moveCursor(QTextCursor::End);
        QTest::keyClicks(w->memoNote, "xy");
        QVERIFY(w->tmrSave->isActive());
        QCOMPARE(NoteField(app.NotesPath(), 1, "Note"), QString("Body 1"));
        QTRY_COMPARE(NoteField(app.NotesPath(), 1, "Note"), QString("Body 1xy"));
        QVERIFY(!w->tmrSave->isActive());

        // The subject's list cell follows at the save, not before.
        w->tmrSave->setInterval(60000);
        w->edtSubject->setFocus();
        QTest::keyClicks(w->edtSubject, "!");
        QCOMPARE(w->strgrNotesList->item(0, 0)->text(), QString("Note 1"));
        QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(NoteField(app.NotesPath(), 1, "Subject"), QString("Note 1!"));
        QCOMPARE(w->strgrNotesList->item(0, 0)->text(), QString("Note 1!"));
        QCOMPARE(w->FCurrentNote, 2);
        QCOMPARE(NoteField(app.NotesPath(), 1, "Date"), QString("01/02/25 10:00:00"));
    }

    void aClickOnTheCurrentRowSavesAndReloads() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(3);
        TfrMain* w = app.Start();
        w->tmrSave->setInterval(60000);
        const QRect row3 = w->strgrNotesList->visualRect(w->strgrNotesList->model()->index(2, 0));
        QTest::mouseClick(w->strgrNotesList->viewport(), Qt::LeftButton, {}, row3.center());
        QCOMPARE(w->FCurrentNote, 3);

        w->memoNote->setFocus();
        QTest::keyClicks(w->memoNote, "Z");
        QTest::mouseClick(w->strgrNotesList->viewport(), Qt::LeftButton, {}, row3.center());
        QVERIFY(!w->tmrSave->isActive());
        QCOMPARE(NoteField(app.NotesPath(), 3, "Note"), w->memoNote->toPlainText());
        QVERIFY(w->memoNote->toPlainText().contains('Z'));
    }

    void onlyTheLeftButtonSelectsARow() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(3);
        TfrMain* w = app.Start();
        const QRect row3 = w->strgrNotesList->visualRect(w->strgrNotesList->model()->index(2, 0));
        QTest::mouseClick(w->strgrNotesList->viewport(), Qt::RightButton, {}, row3.center());
        QTest::mouseClick(w->strgrNotesList->viewport(), Qt::MiddleButton, {}, row3.center());
        QCOMPARE(w->FCurrentNote, 1);
        QCOMPARE(w->strgrNotesList->currentRow(), 0);
    }

    void aLongerSubjectFromTheFileIsKeptWhole() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotesBytes("[Notes]\r\nNotes=1;\r\n[1]\r\nSubject=" + QByteArray(60, 's') +
                            "\r\nNote=x\r\n");
        TfrMain* w = app.Start();
        QCOMPARE(w->edtSubject->text(), QString(60, 's'));
        QVERIFY(w->SaveCurrentNote());
        QCOMPARE(NoteField(app.NotesPath(), 1, "Subject"), QString(60, 's'));
    }

    void listKeysAndDoubleClickMoveTheFocus() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(2);
        TfrMain* w = app.Start();
        w->show();
        w->activateWindow();
        w->strgrNotesList->setFocus();
        QTest::keyClick(w->strgrNotesList, Qt::Key_Down);
        QCOMPARE(w->FCurrentNote, 2);
        QTest::keyClick(w->strgrNotesList, Qt::Key_Return);
        QVERIFY(w->memoNote->hasFocus());
        QCOMPARE(w->FCurrentNote, 2);

        w->strgrNotesList->setFocus();
        const QRect row = w->strgrNotesList->visualRect(w->strgrNotesList->model()->index(1, 0));
        QTest::mouseDClick(w->strgrNotesList->viewport(), Qt::LeftButton, {}, row.center());
        QVERIFY(w->memoNote->hasFocus());
        QCOMPARE(w->FCurrentNote, 2);
    }

    void theKeyboardReachesTheEditsWithoutAClick() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(2);
        TfrMain* w = app.Start();
        w->tmrSave->setInterval(60000);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        // Keys go to the window, as a compositor or an X server delivers them: whatever has the
        // focus gets them, and nothing is clicked first.
        QWindow* window = w->windowHandle();
        const auto type = [window](const char* text) {
            for (const char* c = text; *c; ++c)
                QTest::keyClick(window, *c);
        };
        QCOMPARE(QApplication::focusWidget(), w->edtSubject);
        QTest::keyClick(window, Qt::Key_Return);
        type("body ");
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->edtSubject);
        type("subject");
        // Tab goes between the two edits only: the list is no tab stop.
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->memoNote);
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->edtSubject);

        QVERIFY(w->SaveCurrentNote());
        QCOMPARE(NoteField(app.NotesPath(), 1, "Subject"), QString("subject"));
        QCOMPARE(NoteField(app.NotesPath(), 1, "Note"), QString("body Body 1"));
        QCOMPARE(w->FCurrentNote, 1);
    }

    void enterInTheSubjectGoesToTheBody() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        w->activateWindow();
        w->edtSubject->setFocus();
        w->tmrSave->stop();
        QTest::keyClick(w->edtSubject, Qt::Key_Return);
        QVERIFY(w->memoNote->hasFocus());
        QCOMPARE(w->edtSubject->text(), QString("Note 1"));
        QVERIFY(!w->tmrSave->isActive());
    }

    void charsCountLineBreaksAsTwo() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        w->memoNote->setPlainText("ab\nc");
        QCOMPARE(w->StatusBarPanel2->text(), QString("Chars: 5"));
        w->memoNote->setPlainText("");
        QCOMPARE(w->StatusBarPanel2->text(), QString("Chars: 0"));
        w->edtSubject->setText("changed");
        QCOMPARE(w->StatusBarPanel2->text(), QString("Chars: 0"));
    }

    void fieldsKeepTheirLimitsAndTheNotesFileCharacters() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        w->tmrSave->setInterval(60000);

        w->edtSubject->setFocus();
        w->edtSubject->selectAll();
        QTest::keyClicks(w->edtSubject, QString(60, 'a'));
        QCOMPARE(w->edtSubject->text().size(), 50);

        w->edtSubject->clear();
        QApplication::clipboard()->setText(QString::fromUtf8("A\xE2\x82\xAC\xE4\xB8\xAD\nB"));
        w->edtSubject->paste();
        QCOMPARE(w->edtSubject->text(), QString::fromUtf8("A\xE2\x82\xAC"
                                                          "B"));

        // 1000 characters with a line break counting two.
        w->memoNote->setFocus();
        w->memoNote->selectAll();
        QApplication::clipboard()->setText(QString(999, 'x'));
        w->memoNote->paste();
        QTest::keyClick(w->memoNote, Qt::Key_Return);
        QCOMPARE(w->memoNote->toPlainText(), QString(999, 'x')); // the break would need two
        QTest::keyClicks(w->memoNote, "yz");
        QCOMPARE(w->memoNote->toPlainText(), QString(999, 'x') + "y");
        QCOMPARE(w->StatusBarPanel2->text(), QString("Chars: 1000"));
        w->memoNote->selectAll();
        QApplication::clipboard()->setText("ab\n" + QString(1200, 'c'));
        w->memoNote->paste();
        QCOMPARE(w->memoNote->toPlainText(), "ab\n" + QString(996, 'c'));

        w->memoNote->selectAll();
        QApplication::clipboard()->setText(QString::fromUtf8("x\xE4\xB8\xADy"));
        w->memoNote->paste();
        QCOMPARE(w->memoNote->toPlainText(), QString("xy"));
        QVERIFY(!w->StatusBarPanel0->text().isEmpty());
        QVERIFY(w->SaveCurrentNote());
        QCOMPARE(NoteField(app.NotesPath(), 1, "Note"), QString("xy"));
    }

    void aFailedSaveLosesNothing() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(2);
        TfrMain* w = app.Start();
        w->tmrSave->setInterval(60000);
        w->memoNote->setFocus();
        w->memoNote->moveCursor(QTextCursor::End);
        QTest::keyClicks(w->memoNote, "kept");

        // The notes file's folder cannot take the new file: a directory stands in its place.
        const QString path = app.NotesPath();
        QVERIFY(QFile::rename(path, path + ".away"));
        QVERIFY(QDir().mkdir(path));
        QString shown;
        AnswerMessage(&shown);
        QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier);
        QTRY_VERIFY(shown.contains(path));
        QCOMPARE(w->FCurrentNote, 1); // the move did not happen
        QVERIFY(w->memoNote->toPlainText().endsWith("kept"));
        QVERIFY(w->tmrSave->isActive());

        QVERIFY(QDir().rmdir(path));
        QVERIFY(QFile::rename(path + ".away", path));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(w->FCurrentNote, 2);
        QCOMPARE(NoteField(path, 1, "Note"), QString("Body 1kept"));
    }

    // Bodies that another program may have written, each shown, left, shown again and exited
    // from: the notes file keeps every byte, since showing a note is no edit.
    void showingANoteNeverWritesIt_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no-break space") << QByteArray("a\xA0"
                                                      "b");
        QTest::newRow("lone CR") << QByteArray("a\rb");
        QTest::newRow("CR CR LF ends the line") << QByteArray("a\r");
        QTest::newRow("tab") << QByteArray("a\tb");
        QTest::newRow("control byte") << QByteArray("a\x01"
                                                    "b");
        QTest::newRow("undefined bytes") << QByteArray("\x81\x8D\x8F\x90\x9D");
        QTest::newRow("line breaks") << QByteArray("one\xB6\xB6two\xB6\xB6");
        QTest::newRow("1000 characters") << QByteArray(1000, 'x');
    }
    void showingANoteNeverWritesIt() {
        QFETCH(QByteArray, body);
        StartedMain app;
        app.WriteProfile();
        // A lone LF in the file ends the value and leaves a line of junk, kept as it is.
        const QByteArray file = "[Notes]\r\nNotes=1;2;\r\n[1]\r\nSubject=S\xA0"
                                "1\r\nDate=d\r\n"
                                "Note=" +
                                body + "\r\n[2]\r\nSubject=Two\r\nNote=x\nrest\r\n";
        app.WriteNotesBytes(file);
        TfrMain* w = app.Start();
        w->tmrSave->setInterval(10);
        QVERIFY(!w->tmrSave->isActive());
        QTest::qWait(50);
        QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(w->FCurrentNote, 2);
        QTest::keyClick(w, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(w->FCurrentNote, 1);
        QTest::qWait(50);
        QTest::keyClick(w, Qt::Key_F4, Qt::ControlModifier);
        app.Stop();
        QCOMPARE(app.NotesBytes(), file);
    }

    void anEditKeepsTheBytesOfWhatItDidNotTouch() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotesBytes("[Notes]\r\nNotes=1;\r\n[1]\r\nSubject=S\r\nDate=d\r\n"
                            "Note=a\rb\xA0"
                            "c\r\n");
        TfrMain* w = app.Start();
        w->edtSubject->setFocus();
        w->edtSubject->end(false);
        QTest::keyClicks(w->edtSubject, "!");
        QVERIFY(w->SaveCurrentNote());
        QCOMPARE(app.NotesBytes(), QByteArray("[Notes]\r\nNotes=1;\r\n[1]\r\nSubject=S!\r\n"
                                              "Date=d\r\nNote=a\rb\xA0"
                                              "c\r\n"));
        // A no-break space typed into the body is stored as one.
        w->memoNote->setFocus();
        w->memoNote->moveCursor(QTextCursor::End);
        QTest::keyClicks(w->memoNote, QString(QChar(0xA0)) + "d");
        QVERIFY(w->SaveCurrentNote());
        QCOMPARE(NoteBytes(app.NotesPath(), 1, "Note"), QByteArray("a\xB6\xB6"
                                                                   "b\xA0"
                                                                   "c\xA0"
                                                                   "d"));
        QCOMPARE(NoteField(app.NotesPath(), 1, "Subject"), QString("S!"));
    }

    void aVanishedNotesFileIsMadeAnew() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(3);
        TfrMain* w = app.Start();
        QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier);
        QVERIFY(QFile::remove(app.NotesPath()));
        w->memoNote->setFocus();
        w->memoNote->moveCursor(QTextCursor::End);
        QTest::keyClicks(w->memoNote, " kept");
        QString shown;
        AnswerMessage(&shown);
        QVERIFY(w->SaveCurrentNote());
        QVERIFY(shown.contains("was missing"));
        QVERIFY(shown.contains(app.NotesPath()));
        // Every listed note is there again with its subject and date; the note being edited
        // has its text.
        QCOMPARE(NoteField(app.NotesPath(), 0, "x"), QString("<missing>"));
        QCOMPARE(
            QString::fromStdString(
                store::IniFile(app.NotesPath().toStdString()).ReadString("Notes", "Notes", "")),
            QString("1;2;3;"));
        for (int id = 1; id <= 3; ++id) {
            QCOMPARE(NoteField(app.NotesPath(), id, "Subject"), QString("Note %1").arg(id));
            QCOMPARE(NoteField(app.NotesPath(), id, "Date"), QString("01/02/25 10:00:00"));
        }
        QCOMPARE(NoteField(app.NotesPath(), 2, "Note"), QString("Body 2 kept"));
        QCOMPARE(NoteField(app.NotesPath(), 1, "Note"), QString());
        app.Stop();
        // The next start finds the notes listed.
        w = app.Start();
        QCOMPARE(w->strgrNotesList->rowCount(), 3);
    }

    void aFailingSaveTellsOnceAndLetsTheUserGo() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(2);
        TfrMain* w = app.Start();
        w->tmrSave->setInterval(1);
        // Neither the file nor its folder can be made again.
        const QString path = app.NotesPath();
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
        int boxes = 0;
        QTimer closer;
        closer.setInterval(5);
        connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++boxes;
                box->accept();
            }
        });
        closer.start();
        w->memoNote->setFocus();
        QTest::keyClicks(w->memoNote, "abc");
        QTest::qWait(400);
        QCOMPARE(boxes, 1);
        QVERIFY(w->tmrSave->isActive());
        QCOMPARE(w->StatusBarPanel0->text(), QString("This note is not saved yet"));
        // More typing tells nothing new; a move the user asks for is answered.
        QTest::keyClicks(w->memoNote, "d");
        QTest::qWait(100);
        QCOMPARE(boxes, 1);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier);
        QTRY_COMPARE(boxes, 2);
        QCOMPARE(w->FCurrentNote, 1);
        // Exit gets through, once told that the changes are lost.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_F4, Qt::ControlModifier);
        QTRY_VERIFY(QuilletApplication::Terminated());
        QCOMPARE(boxes, 3);
        closer.stop();
        QVERIFY(QDir().rmdir(path));
    }

    void theWindowFitsASmallerScreenAndKeepsTheStoredValues() {
        StartedMain app;
        app.WriteProfile("Anne", [](store::Registry& reg) {
            reg.WriteInteger(layout::kTop, 20);
            reg.WriteInteger(layout::kBottom, 20 + 3000);
            reg.WriteInteger(layout::kLeft, 30);
            reg.WriteInteger(layout::kRight, 30 + 2500);
            reg.WriteInteger(layout::kListWidth, 277);
        });
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        const QRect area = w->screen()->availableGeometry();
        QTRY_VERIFY(w->frameGeometry().size() != w->size());
        QTRY_VERIFY(area.contains(w->frameGeometry()));
        app.Stop();
        store::Registry reg = StartedMain::Reg();
        reg.OpenKey(layout::ProfileKey("Anne"), false);
        QCOMPARE(reg.ReadInteger(layout::kRight) - reg.ReadInteger(layout::kLeft), 2500);
        QCOMPARE(reg.ReadInteger(layout::kBottom) - reg.ReadInteger(layout::kTop), 3000);
        QCOMPARE(reg.ReadInteger(layout::kLeft), 30);
        QCOMPARE(reg.ReadInteger(layout::kTop), 20);

        // Once the user resizes the window, its own size is what the exit saves.
        w = app.Start();
        QTRY_VERIFY(area.contains(w->frameGeometry()));
        w->resize(400, 300);
        app.Stop();
        reg.OpenKey(layout::ProfileKey("Anne"), false);
        QCOMPARE(reg.ReadInteger(layout::kRight) - reg.ReadInteger(layout::kLeft), 400);
        QCOMPARE(reg.ReadInteger(layout::kBottom) - reg.ReadInteger(layout::kTop), 300);
    }

    void theSplitterWidensTheListAndDatesFit() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotesBytes("[Notes]\r\nNotes=1;2;\r\n[1]\r\nSubject=One\r\n"
                            "Date=01/02/2024 10:00:00\r\nNote=a\r\n[2]\r\nSubject=Two\r\n"
                            "Date=1/2/24\r\nNote=b\r\n");
        TfrMain* w = app.Start();
        QCOMPARE(w->width(), 697);
        // The right pane gives way: the list can take most of the window.
        w->Splitter->setSizes({600, w->Splitter->width() - w->Splitter->handleWidth() - 600});
        QCOMPARE(w->Splitter->sizes().value(0), 600);
        w->Splitter->setSizes({277, w->Splitter->width() - w->Splitter->handleWidth() - 277});
        // The longest date fits its column and the subject bar at the design's size.
        const QString date = "01/02/2024 10:00:00";
        const int listText = QFontMetrics(w->strgrNotesList->font()).horizontalAdvance(date);
        QVERIFY(w->strgrNotesList->columnWidth(1) >= std::max(119, listText));
        QVERIFY(w->strgrNotesList->columnWidth(0) == 150);
        QCOMPARE(w->lblDate->text(), date);
        const int labelText = w->lblDate->fontMetrics().horizontalAdvance(date);
        QVERIFY2(w->lblDate->x() + labelText <= w->pnlSubject->width(),
                 qPrintable(QString("%1 + %2 > %3")
                                .arg(w->lblDate->x())
                                .arg(labelText)
                                .arg(w->pnlSubject->width())));
        QVERIFY(w->edtSubject->geometry().right() < w->lblDate->x());
        // With room to spare, the design's places come back.
        w->resize(1000, w->height());
        QTRY_COMPARE(w->lblDate->x(), 304);
        QCOMPARE(w->edtSubject->width(), 289);
    }

    void anEmptyListShowsAnEmptyReadOnlyEditor() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotesBytes("[Notes]\r\nNotes=\r\n");
        TfrMain* w = app.Start();
        QVERIFY(!QuilletApplication::Terminated());
        QCOMPARE(w->strgrNotesList->rowCount(), 0);
        QCOMPARE(w->ListStatusBar->text(), QString("0 notes"));
        QVERIFY(w->memoNote->isReadOnly() && w->edtSubject->isReadOnly());
        QTest::mouseClick(w->sbtnNext, Qt::LeftButton);
        QTest::keyClick(w, Qt::Key_1, Qt::ControlModifier);
        QVERIFY(!w->tmrSave->isActive());
        QCOMPARE(app.NotesBytes(), QByteArray("[Notes]\r\nNotes=\r\n"));
    }

    void aListLongerThanTheCapacityIsToldOnce() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(253);
        int boxes = 0;
        QString shown;
        AnswerNextModal([&](QWidget* w) {
            ++boxes;
            shown = qobject_cast<QMessageBox*>(w) ? qobject_cast<QMessageBox*>(w)->text() : "";
            w->close();
        });
        TfrMain* w = app.Start();
        QTRY_COMPARE(boxes, 1);
        QVERIFY(shown.contains("3"));
        QCOMPARE(w->strgrNotesList->rowCount(), 250);
        QTest::qWait(200);
        QCOMPARE(boxes, 1);
    }

    void viewCommandsShowAndHideThePanes() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(w->pnlTop->height(), 39);
        QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(w->pnlTop->height(), 0);
        QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(w->pnlTop->height(), 49);
        QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(w->pnlTop->height(), 88);
        QTest::keyClick(w, Qt::Key_B, Qt::ControlModifier);
        QVERIFY(w->StatusBar->isHidden());
        QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(w->memoNote->lineWrapMode(), QPlainTextEdit::NoWrap);
        QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(w->memoNote->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(w->memoNote->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    void draggingTheSplitterShutUnticksTheList() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        QSplitterHandle* handle = w->Splitter->handle(1);
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(1, 10));
        QTest::mouseMove(handle, QPoint(-120, 10));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(-120, 10));
        QTRY_VERIFY(w->FListWidth < 277 && w->FListWidth > 0);
        const int dragged = w->FListWidth;

        w->Splitter->setSizes({0, w->Splitter->width()});
        emit w->Splitter->splitterMoved(0, 1);
        QVERIFY(!w->mnuShowList->isChecked());
        QCOMPARE(w->FListWidth, dragged);
        QTest::keyClick(w, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(w->Splitter->sizes().value(0), dragged);
    }

    void hintsGoToTheStatusBar() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(1);
        TfrMain* w = app.Start();
        QStatusTipEvent tip(w->sbtnNext->statusTip());
        QCoreApplication::sendEvent(w->sbtnNext, &tip);
        QCOMPARE(w->StatusBarPanel0->text(), QString("Go to next note"));
        QStatusTipEvent none{QString()};
        QCoreApplication::sendEvent(w->sbtnNext, &none);
        QCOMPARE(w->StatusBarPanel0->text(), QString());
        w->mnuAbout->showStatusText(w);
        QCOMPARE(w->StatusBarPanel0->text(), QString("Show information about Quillet"));
    }

    void shortcutsWinOverTheEdits() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(3);
        TfrMain* w = app.Start();
        w->activateWindow();
        for (QWidget* focus :
             {static_cast<QWidget*>(w->strgrNotesList), static_cast<QWidget*>(w->edtSubject),
              static_cast<QWidget*>(w->memoNote)}) {
            focus->setFocus();
            const int before = w->FCurrentNote;
            QTest::keyClick(focus, Qt::Key_3, Qt::ControlModifier);
            QVERIFY(w->FCurrentNote != before);
            QTest::keyClick(focus, Qt::Key_W, Qt::ControlModifier);
            QTest::keyClick(focus, Qt::Key_W, Qt::ControlModifier);
            QVERIFY(w->mnuWordWrap->isChecked());
        }
    }

    void theExitSaveWritesTwiceTheSameValues() {
        StartedMain app;
        app.WriteProfile();
        app.WriteNotes(3);
        TfrMain* w = app.Start();
        QTest::mouseClick(w->sbtnLast, Qt::LeftButton);
        w->tmrSave->setInterval(60000);
        w->memoNote->setFocus();
        w->memoNote->moveCursor(QTextCursor::End);
        QTest::keyClicks(w->memoNote, "!");
        QTest::keyClick(w, Qt::Key_F4, Qt::ControlModifier);
        QVERIFY(QuilletApplication::Terminated());
        QCOMPARE(NoteField(app.NotesPath(), 3, "Note"), QString("Body 3!"));
        QFile hive(QString::fromStdString(xdg::Hive().hiveFile.string()));
        QVERIFY(hive.open(QIODevice::ReadOnly));
        const QByteArray first = hive.readAll();
        hive.close();
        QVERIFY(first.contains("\"Last\"=\"3\""));
        app.Stop();
        QVERIFY(hive.open(QIODevice::ReadOnly));
        QCOMPARE(hive.readAll(), first);
    }
};

QUILLET_TEST_MAIN(MainTest)
#include "MainTest.moc"
