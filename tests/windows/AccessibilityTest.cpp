// The main window without a mouse, through a screen reader and in a dark theme: F6 between the
// panes, the list's keys, every menu command from the keyboard, the names of the list's rows,
// and the colours and pictures that a dark palette changes, there and in the about box.

#include "StartedMain.h"

#include "platform/Desktop.h"
#include "platform/Palette.h"
#include "platform/Session.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// QImage's equality also compares the pixel format, so both sides of a comparison are brought to
// ARGB32 first; two pictures that look alike could otherwise count as different.
QImage Argb(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// The name a screen reader reads for cell (row, column) of the notes list.
QString CellName(TfrMain* w, int row, int column) {
    // Row and column count from 0. A cell that the table does not have gives a marker text, so a
    // comparison fails with a readable value instead of reading through null.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w->strgrNotesList);
    QAccessibleInterface* cell = list->tableInterface()->cellAt(row, column);
    return cell ? cell->text(QAccessible::Name) : QString("<no cell>");
}

// Presses `key` where the keyboard focus is, as a person's key press arrives.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The target is looked up again on each call, so a key that moved the focus sends the next key
    // to the new widget. A failed check returns from this helper alone; the calling test goes on.
    QWidget* target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, key, modifiers);
}

// The object names are what the expected lists of the F6 test hold, so a renamed widget must be
// renamed there too.
QString FocusName() {
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QString("<none>");
}

// Profile and notes are written before the start, so that the window opens on them. The window
// must be active because QApplication::focusWidget() is null while no window of the program is,
// and Press and FocusName depend on it.
TfrMain* StartActive(StartedMain& app, int notes) {
    app.WriteProfile();
    app.WriteNotes(notes);
    TfrMain* w = app.Start();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w)) {
        qWarning("the main window did not become active");
    }
    return w;
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    // QTest calls init before each test function and again for each data row, so the override is
    // in place before a test starts the program.
    void init() { platform::OverrideTrayAvailable(0); }

    // Each `forward` list ends in the body, because the test starts there: as many presses as
    // there are shown panes make one full round and come back to it.
    void f6CyclesThroughTheShownPanes_data() {
        QTest::addColumn<bool>("hideList");
        QTest::addColumn<bool>("hideSubject");
        QTest::addColumn<QStringList>("forward");
        QTest::newRow("all shown")
            << false << false << QStringList{"strgrNotesList", "edtSubject", "memoNote"};
        QTest::newRow("list hidden") << true << false << QStringList{"edtSubject", "memoNote"};
        QTest::newRow("subject hidden")
            << false << true << QStringList{"strgrNotesList", "memoNote"};
        QTest::newRow("only the body") << true << true << QStringList{"memoNote"};
    }
    void f6CyclesThroughTheShownPanes() {
        QFETCH(bool, hideList);
        QFETCH(bool, hideSubject);
        QFETCH(QStringList, forward);
        StartedMain app;
        TfrMain* w = StartActive(app, 3);
        // The panes are hidden by their shortcuts, as a user would do it, so the cycle is tested
        // against the state the window itself keeps. Both panes must be shown at the start, since
        // the shortcut toggles.
        if (hideList) {
            QTest::keyClick(w, Qt::Key_L, Qt::ControlModifier);
        }
        if (hideSubject) {
            QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
        }
        w->memoNote->setFocus();

        QStringList reached;
        for (qsizetype i = 0; i < forward.size(); ++i) {
            Press(Qt::Key_F6);
            reached << FocusName();
        }
        QCOMPARE(reached, forward);
        QStringList back;
        // Prepending puts the stops of the way back into forward order. With all panes shown the
        // presses reach edtSubject, strgrNotesList, memoNote, which gives memoNote,
        // strgrNotesList, edtSubject.
        for (qsizetype i = 0; i < forward.size(); ++i) {
            Press(Qt::Key_F6, Qt::ShiftModifier);
            back.prepend(FocusName());
        }
        // Back from the body: the stops before it, then the body itself.
        QStringList expectedBack = forward;
        // Moves the body from the end to the front: list, subject, body becomes body, list,
        // subject, the order that the prepending above yields.
        expectedBack.move(expectedBack.size() - 1, 0);
        QCOMPARE(back, expectedBack);

        // The keys stay on the note; and the design's tab order stays: Tab never lands in the
        // list.
        QCOMPARE(w->Session().CurrentNote(), 1);
        // Moving the focus must not count as an edit, so no save may be waiting.
        QVERIFY(!w->tmrSave->isActive());
        // The focus is checked after each press and not just at the end, since a stop in the list
        // on the way would otherwise be passed over.
        for (int i = 0; i < 6; ++i) {
            Press(Qt::Key_Tab);
            QVERIFY2(!w->strgrNotesList->hasFocus(), qPrintable(FocusName()));
        }
    }

    // `from` and `to` are note IDs. The five notes written have the IDs 1 to 5 in list order, so
    // note n stands on row n - 1. PageDown from 1 reaches 5 because a page takes in all five rows.
    void listKeysMoveBetweenNotesSavingFirst_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("Down") << int(Qt::Key_Down) << 1 << 2;
        QTest::newRow("Up") << int(Qt::Key_Up) << 3 << 2;
        QTest::newRow("Up on the first") << int(Qt::Key_Up) << 1 << 1;
        QTest::newRow("Home") << int(Qt::Key_Home) << 4 << 1;
        QTest::newRow("End") << int(Qt::Key_End) << 2 << 5;
        QTest::newRow("End on the last") << int(Qt::Key_End) << 5 << 5;
        QTest::newRow("PageDown") << int(Qt::Key_PageDown) << 1 << 5;
        QTest::newRow("PageUp") << int(Qt::Key_PageUp) << 5 << 1;
    }
    void listKeysMoveBetweenNotesSavingFirst() {
        QFETCH(int, key);
        QFETCH(int, from);
        QFETCH(int, to);
        StartedMain app;
        TfrMain* w = StartActive(app, 5);
        // A minute is far longer than the test runs, so the save timer cannot write the edit. Text
        // found in the file must have been stored by the move itself.
        w->tmrSave->setInterval(60000);
        w->ShowNote(from);
        w->memoNote->setFocus();
        // The cursor is at the start of the text after ShowNote, so note 3 becomes "ZBody 3" in
        // the editor while the file still holds "Body 3".
        QTest::keyClicks(w->memoNote, "Z");
        Press(Qt::Key_F6);
        QVERIFY(w->strgrNotesList->hasFocus());

        Press(static_cast<Qt::Key>(key));
        QCOMPARE(w->Session().CurrentNote(), to);
        QCOMPARE(w->strgrNotesList->currentRow(), to - 1);
        QVERIFY(w->strgrNotesList->hasFocus());
        // Read from the file and not from the editor, which by now may show another note.
        const QString stored = NoteField(app.NotesPath(), from, "Note");
        if (to != from) {
            QCOMPARE(stored, QString("ZBody %1").arg(from));
            QCOMPARE(w->memoNote->toPlainText(), QString("Body %1").arg(to));
        } else {
            // Nowhere to go: the edit stays in the editor, still to be saved.
            QCOMPARE(stored, QString("Body %1").arg(from));
            QVERIFY(w->tmrSave->isActive());
        }
    }

    // Prompting is switched off so that Delete removes at once; a confirmation would hold up the
    // key press in its own event loop. The count runs 3, 4, 3 through the keys and again 4, 3
    // through the menu.
    void theListsKeysAndItsMenuAddAndRemove() {
        StartedMain app;
        TfrMain* w = StartActive(app, 3);
        w->FDontPromptRemoval = true;
        w->memoNote->setFocus();
        Press(Qt::Key_F6);
        QVERIFY(w->strgrNotesList->hasFocus());
        Press(Qt::Key_Down);

        Press(Qt::Key_Insert);
        QCOMPARE(w->Session().List().Count(), 4);
        QVERIFY(w->edtSubject->hasFocus());
        // Adding left the focus in the subject, so two presses are needed: subject to body, then
        // body to list.
        Press(Qt::Key_F6);
        Press(Qt::Key_F6);
        QVERIFY(w->strgrNotesList->hasFocus());
        Press(Qt::Key_Delete);
        QCOMPARE(w->Session().List().Count(), 3);

        // The menu key and Shift+F10 open the list's menu under the current row.
        struct {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            // `downs` is the number of Down presses that reach the item, 1 for adding and 2 for
            // removing; `count` is the number of notes afterwards. The entries depend on their
            // order: 3 notes become 4, then 3 again.
            int downs, count;
        } const opens[] = {{Qt::Key_Menu, Qt::NoModifier, 1, 4},
                           {Qt::Key_F10, Qt::ShiftModifier, 2, 3}};
        for (const auto& open : opens) {
            // The first round adds a note, which takes the focus out of the list, so it is given
            // back before the menu is opened again.
            w->strgrNotesList->setFocus();
            const int row = w->strgrNotesList->currentRow();
            Press(open.key, open.modifiers);
            QTRY_VERIFY(w->pmnuList->isVisible());
            const QRect cell =
                w->strgrNotesList->visualRect(w->strgrNotesList->model()->index(row, 0));
            // visualRect is in viewport coordinates and the menu's position is on the screen, so
            // the corner is mapped through the viewport; mapping through the list would be off by
            // its header and frame.
            const QPoint under = w->strgrNotesList->viewport()->mapToGlobal(cell.bottomLeft());
            QVERIFY2(qAbs(w->pmnuList->y() - under.y()) <= 2 &&
                         qAbs(w->pmnuList->x() - under.x()) <= 2,
                     qPrintable(QString("menu at %1,%2, row ends at %3,%4")
                                    .arg(w->pmnuList->x())
                                    .arg(w->pmnuList->y())
                                    .arg(under.x())
                                    .arg(under.y())));
            for (int i = 0; i < open.downs; ++i) {
                QTest::keyClick(w->pmnuList, Qt::Key_Down);
            }
            QTest::keyClick(w->pmnuList, Qt::Key_Return);
            QTRY_VERIFY(!w->pmnuList->isVisible());
            QCOMPARE(w->Session().List().Count(), open.count);
        }
    }

    void everyMenuCommandFromTheKeyboard() {
        StartedMain app;
        TfrMain* w = StartActive(app, 3);
        // Which command comes is what counts here; what each does is tested with its unit.
        const struct {
            // Each entry pairs an action with the Alt letter of its menu and the letter of its
            // item. A changed mnemonic in the menus needs the same change here.
            QAction* action;
            Qt::Key menu, item;
        } commands[] = {
            {w->mnuOptions, Qt::Key_M, Qt::Key_O},       {w->mnuClose, Qt::Key_M, Qt::Key_C},
            {w->mnuExit, Qt::Key_M, Qt::Key_X},          {w->mnuShowList, Qt::Key_V, Qt::Key_L},
            {w->mnuShowNavBar, Qt::Key_V, Qt::Key_N},    {w->mnuShowSubject, Qt::Key_V, Qt::Key_S},
            {w->mnuShowStatusBar, Qt::Key_V, Qt::Key_B}, {w->mnuWordWrap, Qt::Key_V, Qt::Key_W},
            {w->mnuFirstNote, Qt::Key_N, Qt::Key_F},     {w->mnuPreviousNote, Qt::Key_N, Qt::Key_P},
            {w->mnuNextNote, Qt::Key_N, Qt::Key_N},      {w->mnuLastNote, Qt::Key_N, Qt::Key_L},
            {w->mnuAddNote, Qt::Key_N, Qt::Key_A},       {w->mnuRemoveNote, Qt::Key_N, Qt::Key_R},
            {w->mnuLocalDoc, Qt::Key_H, Qt::Key_D},      {w->mnuVisitWeb, Qt::Key_H, Qt::Key_W},
            {w->mnuAbout, Qt::Key_H, Qt::Key_A},
        };
        // Cutting the window's own slots keeps the commands from closing the program, hiding the
        // pane under test or opening a dialog. The spies are separate receivers and still count.
        for (const auto& command : commands) {
            QObject::disconnect(command.action, &QAction::triggered, w, nullptr);
        }

        for (QWidget* focus :
             std::initializer_list<QWidget*>{w->strgrNotesList, w->edtSubject, w->memoNote}) {
            for (const auto& command : commands) {
                const QString what = command.action->objectName() + " from " + focus->objectName();
                focus->setFocus();
                // A new spy for each pair of focus and command starts at 0, so the menu must bring
                // it to exactly 1 and the shortcut to exactly 2.
                QSignalSpy triggered(command.action, &QAction::triggered);
                // Through the menu bar: Alt and the menu's letter, then the item's letter.
                Press(command.menu, Qt::AltModifier);
                QWidget* popup = QApplication::activePopupWidget();
                QVERIFY2(popup, qPrintable(what + ": no menu opened"));
                QTest::keyClick(popup, command.item);
                // The popup has to be gone before the focus is checked, because the shortcut that
                // follows is sent to whatever has the focus.
                QTRY_VERIFY2(!QApplication::activePopupWidget(), qPrintable(what));
                QVERIFY2(triggered.count() == 1, qPrintable(what + " through the menu"));
                QVERIFY2(focus->hasFocus(), qPrintable(what + ": focus lost"));
                // Its own shortcut, once.
                const QKeyCombination keys = command.action->shortcut()[0];
                Press(keys.key(), keys.keyboardModifiers());
                QVERIFY2(triggered.count() == 2, qPrintable(what + " by its shortcut"));
            }
        }
    }

    void aRowWithoutASubjectHasAName() {
        StartedMain app;
        TfrMain* w = StartActive(app, 2);
        QCOMPARE(CellName(w, 0, 0), QString("Note 1"));
        QCOMPARE(CellName(w, 0, 1), QString("01/02/25 10:00:00"));
        QTest::keyClick(w, Qt::Key_Insert, Qt::ControlModifier);
        QCOMPARE(w->Session().List().Count(), 3);
        QCOMPARE(CellName(w, 2, 0), QString("No subject"));
        QTest::keyClicks(w->edtSubject, "Errands");
        // Saving carries the new subject from the editor to the row, and the name must follow in
        // both directions: set when a subject appears, back to "No subject" when it goes.
        QVERIFY(w->SaveCurrentNote());
        QCOMPARE(CellName(w, 2, 0), QString("Errands"));
        // And back without one, after a fill of the whole list.
        w->edtSubject->clear();
        QVERIFY(w->SaveCurrentNote());
        w->FillNotesList();
        QCOMPARE(CellName(w, 2, 0), QString("No subject"));
    }

    void aDarkPaletteKeepsTheCountAndThePicturesReadable() {
        StartedMain app;
        TfrMain* w = StartActive(app, 2);
        // The palette belongs to the whole application, so the one found here is kept and put back
        // at the end for the tests that follow.
        const QPalette light = QApplication::palette();
        // Lambdas, because the colours must be read afresh after each change of palette.
        const auto countColor = [w] {
            return w->ListStatusBar->palette().color(QPalette::WindowText);
        };
        const auto window = [w] { return w->ListStatusBar->palette().color(QPalette::Window); };
        const QImage firstLight = Argb(w->sbtnFirst->icon().pixmap(32, 32));

        // A picture of the user's own, which is shown as it is in any palette.
        QImage own(32, 32, QImage::Format_RGB32);
        own.fill(Qt::white);
        // The painter is a temporary, so it has finished with the image at the end of this
        // statement, before the image is saved.
        QPainter(&own).fillRect(4, 4, 24, 24, QColor(0, 0, 128));
        const QString ownPath = app.Env().Path() + "/own.bmp";
        QVERIFY(own.save(ownPath, "BMP"));
        QVERIFY(w->SetNavBarImage(1, ownPath));
        const QImage ownShown = Argb(w->sbtnPrevious->icon().pixmap(32, 32));

        // The second light pass shows that leaving the dark palette restores the first picture
        // exactly, and not just that the change to dark works.
        for (const bool dark : {false, true, false}) {
            QPalette palette = light;
            if (dark) {
                palette.setColor(QPalette::Window, QColor(0x22, 0x20, 0x20));
                palette.setColor(QPalette::WindowText, Qt::white);
            }
            QApplication::setPalette(palette);
            QCoreApplication::processEvents();
            const QString which = dark ? "dark" : "light";
            QVERIFY2(platform::ContrastRatio(countColor(), window()) >= platform::kTextContrast,
                     qPrintable(which + ": " + countColor().name()));
            // Hue 0 is red. White, black and grey have the hue -1 in QColor, so this fails if the
            // count merely takes over the palette's text colour.
            QCOMPARE(countColor().hue(), 0);
            QCOMPARE(Argb(w->sbtnPrevious->icon().pixmap(32, 32)), ownShown);
            const QImage first = Argb(w->sbtnFirst->icon().pixmap(32, 32));
            if (dark) {
                // The blue bar of "first" stands on column 8: the outline runs beside it.
                QCOMPARE(first.pixelColor(8, 15), QColor(0, 0, 255));
                QCOMPARE(first.pixelColor(7, 15), QColor(Qt::white));
            } else {
                QCOMPARE(first, firstLight);
            }
        }
        QApplication::setPalette(light);
    }

    void theAboutBoxCaptionsReadOnTheirSilverInADarkTheme() {
        const QPalette light = QApplication::palette();
        QPalette dark = light;
        dark.setColor(QPalette::Window, QColor(0x22, 0x20, 0x20));
        dark.setColor(QPalette::WindowText, Qt::white);
        for (const QPalette& palette : {light, dark}) {
            QApplication::setPalette(palette);
            // Built after the palette is set, so the box takes its colours from that palette while
            // it is constructed.
            TdlgAbout box;
            for (const QLabel* caption : {box.lblVisitWeb, box.lblContact}) {
                const QColor text = caption->palette().color(QPalette::WindowText);
                const QColor ground = caption->palette().color(QPalette::Window);
                // The ground stays silver in both palettes. The captions therefore cannot take the
                // dark palette's white text, which would be faint on it.
                QCOMPARE(ground, QColor(192, 192, 192));
                QVERIFY2(platform::ContrastRatio(text, ground) >= platform::kTextContrast,
                         qPrintable(text.name()));
            }
        }
        QApplication::setPalette(light);
    }
};

QUILLET_TEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
