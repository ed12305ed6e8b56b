// The notes list's cells as they are kept and put back: pixel for pixel what Qt's own delegate
// draws, in every look a cell can have, and never more of them kept than a screen shows.

#include "StartedMain.h"

#include "main/ListCells.h"
#include "platform/Desktop.h"

#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>
#include <QWindow>

#include <functional>

namespace {

// Notes with subjects of every length, the longest cut short with "…" in its column.
void WriteVariedNotes(StartedMain& app, int count) {
    // The index names the notes in order, "1;2;3;" for a count of 3, and the sections written
    // below carry the same numbers.
    QByteArray text = "[Notes]\r\nNotes=";
    for (int i = 1; i <= count; ++i) {
        text += QByteArray::number(i) + ";";
    }
    text += "\r\n";
    for (int i = 1; i <= count; ++i) {
        // Three kinds of subject take turns: note 3 gets 50 times "W", note 4 "Note été 4" with
        // each é as a single byte, and note 5 just "5". Long, accented and short texts therefore
        // lie side by side on one screen.
        const QByteArray subject =
            i % 3 == 0 ? QByteArray(50, 'W')
                       : (i % 3 == 1 ? "Note \xe9t\xe9 " : "") + QByteArray::number(i);
        // The day's second digit runs from 1 to 9 and the hour from 10 to 19, so both always have
        // two digits: note 12 gets "04/02/25 12:00:00".
        text += "[" + QByteArray::number(i) + "]\r\nSubject=" + subject + "\r\nDate=0" +
                QByteArray::number(1 + i % 9) + "/02/25 1" + QByteArray::number(i % 10) +
                ":00:00\r\nNote=Body\r\n";
    }
    app.WriteNotesBytes(text);
}

// The list as the screen shows it, repainted whole first.
QImage OnScreen(QTableWidget* list) {
    // repaint() draws at once, where update() would leave the grab below to catch the old picture.
    list->viewport()->repaint();
    // The grab takes coordinates of the top-level window, so the viewport's corner is translated
    // into them first.
    const QPoint at = list->viewport()->mapTo(list->window(), QPoint(0, 0));
    return list->window()
        ->windowHandle()
        ->screen()
        ->grabWindow(list->window()->winId(), at.x(), at.y(), list->viewport()->width(),
                     list->viewport()->height())
        .toImage();
}

// Has the widget draw into a pixmap instead of reading the screen, which takes the delegate
// through a second kind of paint device.
QImage Rendered(QTableWidget* list) {
    return list->viewport()->grab().toImage();
}

} // namespace

// Takes pictures of one list under two delegates, the program's TListCells and a plain
// QStyledItemDelegate, and requires them to be identical. A second test steps through a full list
// and limits how many cells may be kept.
class ListCellsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { platform::OverrideTrayAvailable(0); }

    // Each row is a function that changes the window's look. It is called once the window is
    // active and row 2 is current, so it can rely on both.
    void aKeptCellLooksAsQtDrawsIt_data() {
        QTest::addColumn<std::function<void(TfrMain*)>>("look");
        QTest::newRow("the list with the focus")
            << std::function<void(TfrMain*)>([](TfrMain* w) { w->strgrNotesList->setFocus(); });
        QTest::newRow("the focus in the body")
            << std::function<void(TfrMain*)>([](TfrMain* w) { w->memoNote->setFocus(); });
        QTest::newRow("a face and colour of the user's")
            << std::function<void(TfrMain*)>([](TfrMain* w) {
                   QFont face("DejaVu Serif", 11);
                   face.setItalic(true);
                   face.setUnderline(true);
                   w->ApplyFont(store::FontTarget::List, face, QColor(120, 20, 40));
                   w->strgrNotesList->setFocus();
               });
        QTest::newRow("a large bold face struck out")
            << std::function<void(TfrMain*)>([](TfrMain* w) {
                   QFont face("DejaVu Sans", 15, QFont::Bold);
                   face.setStrikeOut(true);
                   face.setUnderline(true);
                   w->ApplyFont(store::FontTarget::List, face, QColor());
                   w->strgrNotesList->setFocus();
               });
        QTest::newRow("dark colours of its own in the background")
            << std::function<void(TfrMain*)>([](TfrMain* w) {
                   // Starts from the list's own palette and changes three colours. With no active
                   // window, the selection is drawn in the inactive highlight set here.
                   QPalette dark = w->strgrNotesList->palette();
                   dark.setColor(QPalette::Base, QColor(30, 30, 34));
                   dark.setColor(QPalette::Text, QColor(220, 220, 210));
                   dark.setColor(QPalette::Inactive, QPalette::Highlight, QColor(90, 90, 90));
                   w->strgrNotesList->setPalette(dark);
                   QApplication::setActiveWindow(nullptr);
               });
        QTest::newRow("a narrow subject column") << std::function<void(TfrMain*)>([](TfrMain* w) {
            w->strgrNotesList->setColumnWidth(0, 61);
            // Moves the current cell off row 2, so the highlight changes rows as well as the
            // column its width.
            w->strgrNotesList->setCurrentCell(7, 0);
        });
    }
    void aKeptCellLooksAsQtDrawsIt() {
        QFETCH(std::function<void(TfrMain*)>, look);
        StartedMain app;
        app.WriteProfile();
        WriteVariedNotes(app, 40);
        TfrMain* w = app.Start();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTableWidget* list = w->strgrNotesList;
        list->setCurrentCell(2, 0);
        look(w);
        QTest::qWait(20);

        auto* kept = dynamic_cast<TListCells*>(list->itemDelegate());
        // If the list had some other delegate, the cast would give null and the test stops here,
        // instead of comparing Qt's drawing with itself.
        QVERIFY(kept);
        // Drawn, put back where they were, and put back rows away from there.
        QScrollBar* scroll = list->verticalScrollBar();
        const QImage drawnFirst = OnScreen(list);
        // A scaled screen is drawn as Qt draws it.
        if (w->devicePixelRatioF() == 1.0) {
            // Shows that the first drawing did keep cells; without it the pictures could match
            // although nothing was ever put back.
            QVERIFY(kept->KeptCount() > 0);
        }
        const QImage putBack = OnScreen(list);
        const QImage renderedFirst = Rendered(list);
        const QImage renderedAgain = Rendered(list);
        // The way back by 3 ends at the old place only if the scroll bar did not cut this step
        // short at its end, so the list needs clearly more rows than fit.
        scroll->setValue(scroll->value() + 3);
        const QImage elsewhere = OnScreen(list);
        scroll->setValue(scroll->value() - 3);

        // The view does not own its delegates, so `plain` can live on the stack as long as it is
        // replaced before the function ends.
        QStyledItemDelegate plain;
        list->setItemDelegate(&plain);
        const QImage byQt = OnScreen(list);
        const QImage renderedByQt = Rendered(list);
        scroll->setValue(scroll->value() + 3);
        const QImage elsewhereByQt = OnScreen(list);
        // Done before the comparisons: a failing one returns at once, and the list would be left
        // without its own delegate while the window still lives.
        list->setItemDelegate(kept);

        // Two null images are equal, so a grab that failed each time would otherwise pass as a
        // perfect match.
        QVERIFY(!byQt.isNull());
        QCOMPARE(drawnFirst, byQt);
        QCOMPARE(putBack, byQt);
        QCOMPARE(renderedFirst, renderedByQt);
        QCOMPARE(renderedAgain, renderedByQt);
        QCOMPARE(elsewhere, elsewhereByQt);
    }

    void aboutAScreenOfCellsIsKept() {
        StartedMain app;
        app.WriteProfile();
        WriteVariedNotes(app, 250);
        TfrMain* w = app.Start();
        QTableWidget* list = w->strgrNotesList;
        auto* kept = dynamic_cast<TListCells*>(list->itemDelegate());
        QVERIFY(kept);
        // 249 steps lead from note 1 to note 250. The immediate repaint has each stop drawn, where
        // waiting repaints could be merged and leave most cells undrawn.
        for (int i = 0; i < 249; ++i) {
            w->NextNote();
            list->viewport()->repaint();
        }
        const int shown = list->viewport()->height() / list->verticalHeader()->defaultSectionSize();
        // Two columns for the rows that fit, plus four rows to spare: with 15 rows shown, at most
        // 38 cells may be kept, while all 250 rows would make 500.
        QVERIFY2(
            kept->KeptCount() <= 2 * (shown + 4),
            qPrintable(QString("%1 kept for %2 rows shown").arg(kept->KeptCount()).arg(shown)));
        // Confirms that the list was really walked to its end; a small count would prove nothing
        // if the moves had not happened.
        QCOMPARE(w->Session().CurrentNote(), 250);
    }
};

QUILLET_TEST_MAIN(ListCellsTest)
#include "ListCellsTest.moc"
