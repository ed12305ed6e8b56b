// Building the main window, its texts, and the events it takes before its controls do.

#include "main/Main.h"

#include "main/ListCells.h"
#include "main/MainShared.h"
#include "platform/Application.h"
#include "platform/Bitmap.h"
#include "platform/Desktop.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "platform/Session.h"
#include "platform/StringTable.h"
#include "platform/TrayBehindModal.h"
#include "store/HiveLayout.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <vector>

using namespace mainwindow;

TfrMain* frMain = nullptr;

namespace {

// The panes that F6 steps through, in order, as many desktop programs do with theirs. Only
// the shown ones count: the list is hidden at width 0, the subject with its bar. The list is
// no tab stop, so this is the keyboard's only way into it.
std::vector<QWidget*> PaneStops(const TfrMain& w) {
    std::vector<QWidget*> stops;
    if (w.Splitter->sizes().value(0) > 0) {
        if (!w.edtFind->isHidden()) {
            stops.push_back(w.edtFind);
        }
        stops.push_back(w.strgrNotesList);
    }
    if (!w.pnlSubject->isHidden()) {
        stops.push_back(w.edtSubject);
    }
    stops.push_back(w.memoNote);
    return stops;
}

void CyclePanes(const TfrMain& w, bool forward) {
    const std::vector<QWidget*> stops = PaneStops(w);
    const QWidget* focus = QApplication::focusWidget();
    int at = -1;
    for (size_t i = 0; i < stops.size(); ++i) {
        if (focus && (stops[i] == focus || stops[i]->isAncestorOf(focus))) {
            at = static_cast<int>(i);
        }
    }
    const int count = static_cast<int>(stops.size());
    const int next = at < 0 ? (forward ? 0 : count - 1) : (at + (forward ? 1 : count - 1)) % count;
    stops[static_cast<size_t>(next)]->setFocus(forward ? Qt::TabFocusReason
                                                       : Qt::BacktabFocusReason);
}

// The design's red, shaded just enough to be read against the window: pure red reaches only
// 3.5:1 on the usual light grey and 4:1 on a dark one.
void ShowCountReadable(QLabel* count) {
    QPalette palette = count->palette();
    const QColor shown = platform::ReadableTextColor(clRed, palette.color(QPalette::Window));
    // Setting it raises the change that calls this again.
    if (palette.color(QPalette::WindowText) == shown &&
        palette.isBrushSet(QPalette::Active, QPalette::WindowText)) {
        return;
    }
    palette.setColor(QPalette::WindowText, shown);
    count->setPalette(palette);
}

// A row without a subject would be announced as nothing at all.
void NameRows(QTableWidget* list, int first, int last) {
    for (int row = first; row <= last; ++row) {
        QTableWidgetItem* subject = list->item(row, 0);
        if (!subject) {
            continue;
        }
        const QString name = subject->text().isEmpty() ? LoadStr(1309) : QString();
        if (subject->data(Qt::AccessibleTextRole).toString() != name) {
            subject->setData(Qt::AccessibleTextRole, name);
        }
    }
}

// An item view repaints all it shows whenever its window is activated or deactivated, for the
// colours of a window in the background. Where the palette has none of its own (the default
// here) nothing would look different, and the whole list would be drawn again for nothing.
bool LooksTheSameInactive(const QAbstractItemView* view) {
    return view->palette().isEqual(QPalette::Active, QPalette::Inactive) &&
           view->viewport()->palette().isEqual(QPalette::Active, QPalette::Inactive);
}

// The list's menu from the keyboard, under the current row, which it acts on.
void ShowListMenuAtCurrentRow(const TfrMain& w) {
    QTableWidget* list = w.strgrNotesList;
    QPoint at(0, 0);
    if (const QTableWidgetItem* current = list->item(list->currentRow(), 0)) {
        list->scrollToItem(current);
        const QRect row = list->visualItemRect(current);
        at = QPoint(row.left(), std::min(row.bottom() + 1, list->viewport()->height()));
    }
    w.pmnuList->popup(list->viewport()->mapToGlobal(at));
}

} // namespace

TfrMain::TfrMain(QWidget* owner) : QMainWindow(owner) {
    setupUi(this);

    // The design's size, centred on the desktop, until start-up restores the profile's geometry.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        move(desk.center() - QPoint(width() / 2, height() / 2));
    }
    FAppIcon = QIcon(":/images/quillet.png");
    setWindowIcon(FAppIcon);

    MakeTimers();
    MakePopupMenus();
    SetUpNotesList();
    SetUpPanes();
    SetUpEditors();
    SetUpFindBar();
    ConnectCommands();

    const auto paneKey = [this](QKeyCombination keys, bool forward) {
        auto* shortcut = new QShortcut(QKeySequence(keys), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this,
                [this, forward] { CyclePanes(*this, forward); });
    };
    paneKey(QKeyCombination(Qt::Key_F6), true);
    paneKey(QKeyCombination(Qt::ShiftModifier, Qt::Key_F6), false);
}

TfrMain::~TfrMain() {
    // After the loop has ended nobody can be shown a box: the program is ending, whichever way
    // the loop was left, and a failing exit save is only logged.
    platform::QuilletApplication::Terminate();
    try {
        SaveAndExit();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Quillet: %s\n", e.what());
    }
}

void TfrMain::MakeTimers() {
    tmrSave = new QTimer(this);
    tmrSave->setObjectName("tmrSave");
    // Like the class library's timer it keeps running until a save stops it, so that it is
    // still active, and the save pending, when its tick arrives.
    tmrSave->setInterval(store::hivelayout::kDefaultSaveDelai);
    connect(tmrSave, &QTimer::timeout, this, &TfrMain::tmrSaveTimer);

    // The Caps Lock timer is kept for its name and never started: its poll woke the program ten
    // times a second for a round trip to the X server. The indicator follows the keyboard's own
    // events instead, from its state now.
    tmrCapsIndicator = new QTimer(this);
    tmrCapsIndicator->setObjectName("tmrCapsIndicator");
    tmrCapsIndicator->setInterval(100);
    connect(tmrCapsIndicator, &QTimer::timeout, this, &TfrMain::tmrCapsIndicatorTimer);
    platform::WhenCapsLockChanges(this, [this] { tmrCapsIndicatorTimer(); });
    tmrCapsIndicatorTimer();
}

void TfrMain::MakePopupMenus() {
    // Pop-up menus keep their actions on the main window, so that hints reach its status bar.
    const auto action = [this](const char* caption, const char* name) {
        auto* made = new QAction(caption, this);
        made->setObjectName(name);
        return made;
    };
    pmnuList = new QMenu(this);
    pmnuList->setObjectName("pmnuList");
    mnuitemAddNote = action("Add note", "mnuitemAddNote");
    mnuitemRemoveNote = action("Remove note", "mnuitemRemoveNote");
    mnuitemFind = action("Find...", "mnuitemFind");
    pmnuList->addAction(mnuitemAddNote);
    pmnuList->addAction(mnuitemRemoveNote);
    pmnuList->addSeparator()->setObjectName("N6");
    pmnuList->addAction(mnuitemFind);

    pmnuTrayIcon = new QMenu(this);
    pmnuTrayIcon->setObjectName("pmnuTrayIcon");
    pmnuShowWindow = action("Show window", "pmnuShowWindow");
    QFont bold = pmnuShowWindow->font();
    bold.setBold(true);
    pmnuShowWindow->setFont(bold);
    pmnuFindWindow = action("Find window", "pmnuFindWindow");
    pmnuCloseWindow = action("Close window", "pmnuCloseWindow");
    pmnuExit = action("Exit Quillet", "pmnuExit");
    pmnuTrayIcon->addAction(pmnuShowWindow);
    pmnuTrayIcon->addAction(pmnuFindWindow);
    pmnuTrayIcon->addSeparator()->setObjectName("N5");
    pmnuTrayIcon->addAction(pmnuCloseWindow);
    pmnuTrayIcon->addAction(pmnuExit);
    pmnuTrayIcon->setDefaultAction(pmnuShowWindow);
    connect(pmnuTrayIcon, &QMenu::aboutToShow, this, &TfrMain::pmnuTrayIconPopup);
}

void TfrMain::SetUpNotesList() {
    strgrNotesList->setItemDelegate(new TListCells(strgrNotesList));
    // The header row plays row 0, so table row i shows slot i.
    strgrNotesList->setColumnWidth(0, 150);
    strgrNotesList->setColumnWidth(1, 119);
    strgrNotesList->verticalHeader()->setMinimumSectionSize(kDesignRowHeight);
    strgrNotesList->verticalHeader()->setDefaultSectionSize(kDesignRowHeight);
    strgrNotesList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    strgrNotesList->horizontalHeader()->setSectionsClickable(false);
    strgrNotesList->horizontalHeader()->setSectionsMovable(false);
    strgrNotesList->horizontalHeader()->setStretchLastSection(false);
    strgrNotesList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(strgrNotesList, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        pmnuList->popup(strgrNotesList->viewport()->mapToGlobal(p));
    });
    connect(strgrNotesList, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previousRow, int) {
                if (row != previousRow) {
                    strgrNotesListSelectCell(row);
                }
            });
    connect(strgrNotesList, &QTableWidget::cellPressed, this, [this](int row, int) {
        // A click on the row that was already current raises no selection change, yet it
        // must still save and reload that note.
        if (row == FPressedRowBefore) {
            strgrNotesListSelectCell(row);
        }
    });
    strgrNotesList->installEventFilter(this);
    strgrNotesList->viewport()->installEventFilter(this);
    strgrNotesList->horizontalHeader()->viewport()->installEventFilter(this);

    const QAbstractItemModel* rows = strgrNotesList->model();
    connect(rows, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                NameRows(strgrNotesList, topLeft.row(), bottomRight.row());
            });
}

void TfrMain::SetUpPanes() {
    // The design's panel widths were measured for a narrower face than the one drawn here:
    // widen them just enough for their longest texts.
    const QFontMetrics metrics(StatusBarPanel1->font());
    StatusBarPanel1->setFixedWidth(std::max(35, metrics.horizontalAdvance("CAPS") + 10));
    StatusBarPanel2->setFixedWidth(std::max(50, metrics.horizontalAdvance("Chars: 1000") + 10));

    ShowCountReadable(ListStatusBar);
    // A theme may change while the program runs.
    ListStatusBar->installEventFilter(this);

    // The right pane may clip its controls, as a panel does, so that the splitter can widen the
    // list as far as the window allows.
    pnlRight->setMinimumWidth(kRightPaneMinimum);
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    Splitter->setCollapsible(0, true);
    Splitter->setCollapsible(1, false);
    Splitter->setSizes({store::hivelayout::kDefaultListWidth,
                        width() - Splitter->handleWidth() - store::hivelayout::kDefaultListWidth});
    connect(Splitter, &QSplitter::splitterMoved, this, &TfrMain::SplitterMoved);
}

void TfrMain::SetUpEditors() {
    edtSubject->SetCharacterLimit(store::kSubjectMaxLength);
    edtSubject->installEventFilter(this);
    memoNote->installEventFilter(this);
    pnlSubject->installEventFilter(this);
    connect(edtSubject, &QLineEdit::textChanged, this, &TfrMain::edtSubjectChange);
    connect(memoNote, &QPlainTextEdit::textChanged, this, &TfrMain::memoNoteChange);
    // What the user puts in goes in as the note session says.
    edtSubject->FitText = [this](std::string_view text, int room) {
        return FitText(store::NoteField::Subject, text, room);
    };
    memoNote->FitText = [this](std::string_view text, int room) {
        return FitText(store::NoteField::Body, text, room);
    };
    connect(edtSubject, &TSubjectEdit::Fitted, this,
            [this](const store::Insertion& fit) { TellFitted(store::NoteField::Subject, fit); });
    connect(memoNote, &TNoteMemo::Fitted, this,
            [this](const store::Insertion& fit) { TellFitted(store::NoteField::Body, fit); });

    static const char* const kBuiltInImages[6] = {":/images/first.bmp", ":/images/previous.bmp",
                                                  ":/images/next.bmp",  ":/images/last.bmp",
                                                  ":/images/new.bmp",   ":/images/remove.bmp"};
    const auto buttons = NavButtons();
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (auto pixmap = platform::LoadBitmap(kBuiltInImages[i])) {
            buttons[i]->setIcon(platform::BuiltInPicture(*pixmap));
        }
    }
}

void TfrMain::ConnectCommands() {
    const auto on = [this](auto* sender, auto signal, void (TfrMain::*handler)()) {
        connect(sender, signal, this, handler);
    };
    on(sbtnFirst, &QToolButton::clicked, &TfrMain::FirstNote);
    on(sbtnPrevious, &QToolButton::clicked, &TfrMain::PreviousNote);
    on(sbtnNext, &QToolButton::clicked, &TfrMain::NextNote);
    on(sbtnLast, &QToolButton::clicked, &TfrMain::LastNote);
    on(sbtnNew, &QToolButton::clicked, &TfrMain::AddNote);
    on(sbtnRemove, &QToolButton::clicked, &TfrMain::RemoveNote);

    const std::pair<QAction*, void (TfrMain::*)()> items[] = {
        {mnuFind, &TfrMain::OpenFindBar},
        {mnuOptions, &TfrMain::mnuOptionsClick},
        {mnuRemovedNotes, &TfrMain::mnuRemovedNotesClick},
        {mnuRestoreBackup, &TfrMain::mnuRestoreBackupClick},
        {mnuClose, &TfrMain::mnuCloseClick},
        {mnuExit, &TfrMain::mnuExitClick},
        {mnuShowList, &TfrMain::mnuShowListClick},
        {mnuShowNavBar, &TfrMain::mnuShowNavBarClick},
        {mnuShowSubject, &TfrMain::mnuShowSubjectClick},
        {mnuShowStatusBar, &TfrMain::mnuShowStatusBarClick},
        {mnuWordWrap, &TfrMain::mnuWordWrapClick},
        {mnuFirstNote, &TfrMain::FirstNote},
        {mnuPreviousNote, &TfrMain::PreviousNote},
        {mnuNextNote, &TfrMain::NextNote},
        {mnuLastNote, &TfrMain::LastNote},
        {mnuAddNote, &TfrMain::AddNote},
        {mnuRemoveNote, &TfrMain::RemoveNote},
        {mnuLocalDoc, &TfrMain::mnuLocalDocClick},
        {mnuVisitWeb, &TfrMain::mnuVisitWebClick},
        {mnuAbout, &TfrMain::mnuAboutClick},
        {mnuitemAddNote, &TfrMain::AddNote},
        {mnuitemRemoveNote, &TfrMain::RemoveNote},
        {mnuitemFind, &TfrMain::OpenFindBar},
        {pmnuShowWindow, &TfrMain::pmnuShowWindowClick},
        {pmnuFindWindow, &TfrMain::pmnuFindWindowClick},
        {pmnuCloseWindow, &TfrMain::mnuCloseClick},
        {pmnuExit, &TfrMain::pmnuExitClick},
    };
    for (const auto& [action, handler] : items) {
        on(action, &QAction::triggered, handler);
    }

    // Nothing is editable until a note is shown.
    edtSubject->setReadOnly(true);
    memoNote->setReadOnly(true);
}

std::array<QToolButton*, 6> TfrMain::NavButtons() const {
    return {sbtnFirst, sbtnPrevious, sbtnNext, sbtnLast, sbtnNew, sbtnRemove};
}

void TfrMain::LoadTexts() {
    const struct {
        QToolButton* button;
        int hint;
    } buttons[] = {{sbtnFirst, 120}, {sbtnPrevious, 124}, {sbtnNext, 128},
                   {sbtnLast, 132},  {sbtnNew, 136},      {sbtnRemove, 140}};
    for (const auto& button : buttons) {
        button.button->setStatusTip(LoadStr(button.hint));
    }
    const struct {
        QAction* action;
        int caption, hint;
    } items[] = {
        {mnuMenu->menuAction(), 144, 148},
        {mnuFind, 1600, 1601},
        {mnuitemFind, 1600, 1601},
        {mnuOptions, 152, 156},
        {mnuRemovedNotes, 1700, 1701},
        {mnuRestoreBackup, 1702, 1703},
        {mnuClose, 160, 164},
        {mnuExit, 168, 172},
        {mnuView->menuAction(), 176, 180},
        {mnuShowList, 184, 188},
        {mnuShowNavBar, 192, 196},
        {mnuShowSubject, 200, 204},
        {mnuShowStatusBar, 208, 212},
        {mnuWordWrap, 216, 220},
        {mnuNotes->menuAction(), 224, 228},
        {mnuFirstNote, 232, 236},
        {mnuPreviousNote, 240, 244},
        {mnuNextNote, 248, 252},
        {mnuLastNote, 256, 260},
        {mnuAddNote, 264, 268},
        {mnuRemoveNote, 272, 276},
        {mnuHelp->menuAction(), 280, 284},
        {mnuLocalDoc, 288, 292},
        {mnuVisitWeb, 296, 300},
        {mnuAbout, 304, 308},
    };
    for (const auto& item : items) {
        item.action->setText(LoadStr(item.caption));
        item.action->setStatusTip(LoadStr(item.hint));
    }
    strgrNotesList->setStatusTip(LoadStr(312));
    memoNote->setStatusTip(LoadStr(316));
    edtSubject->setStatusTip(LoadStr(320));
    lblDate->setStatusTip(LoadStr(324));
    edtFind->setStatusTip(LoadStr(1601));
    edtFind->setPlaceholderText(LoadStr(1606));

    // What a screen reader says: the hints where the design has them, short names otherwise.
    // The buttons take no focus, so their keys are told with them.
    const QAction* commands[] = {mnuFirstNote, mnuPreviousNote, mnuNextNote,
                                 mnuLastNote,  mnuAddNote,      mnuRemoveNote};
    for (size_t i = 0; i < std::size(buttons); ++i) {
        buttons[i].button->setAccessibleName(LoadStr(buttons[i].hint));
        buttons[i].button->setAccessibleDescription(
            LoadStr(1300).arg(commands[i]->shortcut().toString(QKeySequence::NativeText)));
    }
    const struct {
        QWidget* control;
        int name, description;
    } controls[] = {
        {strgrNotesList, 312, 1301}, {edtSubject, 320, 1302},    {memoNote, 316, 1303},
        {lblDate, 0, 324},           {ListStatusBar, 0, 1304},   {StatusBarPanel0, 0, 1305},
        {StatusBarPanel1, 0, 1306},  {StatusBarPanel2, 0, 1307}, {MainMenu, 1308, 0},
        {edtFind, 1606, 1607},
    };
    for (const auto& control : controls) {
        if (control.name) {
            control.control->setAccessibleName(LoadStr(control.name));
        }
        if (control.description) {
            control.control->setAccessibleDescription(LoadStr(control.description));
        }
    }
}

bool TfrMain::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::StatusTip:
        // The word about what an insertion left out stays readable until the next edit.
        if (FEditNotice.isEmpty()) {
            StatusBarPanel0->setText(static_cast<QStatusTipEvent*>(e)->tip());
            // Leaving a control brings back the word that the note is not saved.
            if (StatusBarPanel0->text().isEmpty()) {
                ShowLastingWord();
            }
        }
        return true;
    case QEvent::Show:
        // Start-up runs once, from the running loop, after the window is visible.
        if (!FStartUpDone) {
            QMetaObject::invokeMethod(this, &TfrMain::StartUp, Qt::QueuedConnection);
        }
        // A StatusNotifier host may read the exported tray menu without opening it first.
        pmnuTrayIconPopup();
        break;
    case QEvent::Hide:
        pmnuTrayIconPopup();
        break;
    case QEvent::WindowActivate:
        // Back from another program, maybe one that changed the notes file.
        CheckOutsideChanges(false);
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // A Wayland compositor never tells the window's place: the stored one is kept.
        if (isVisible() && platform::CanPlaceWindows()) {
            FLastFramePos = pos();
        }
        break;
    default:
        break;
    }
    return QMainWindow::event(e);
}

bool TfrMain::IsMenuShortcut(const QKeyEvent* key) const {
    const QKeySequence pressed(key->keyCombination());
    for (const QAction* action : findChildren<QAction*>()) {
        if (!action->shortcut().isEmpty() && action->shortcut() == pressed) {
            return true;
        }
    }
    return false;
}

bool TfrMain::eventFilter(QObject* watched, QEvent* e) {
    if (watched == pnlSubject && e->type() == QEvent::Resize) {
        PlaceDateLabel();
    }
    if (watched == ListStatusBar && e->type() == QEvent::PaletteChange) {
        ShowCountReadable(ListStatusBar);
    }

    if (e->type() == QEvent::ShortcutOverride && (watched == edtSubject || watched == memoNote)) {
        // The edits claim some of the menu's keys (Ctrl+Insert copies); the menu wins, as it
        // does in the class library.
        if (IsMenuShortcut(static_cast<QKeyEvent*>(e))) {
            return true;
        }
    }
    if (watched == edtSubject && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            memoNote->setFocus();
            return true;
        }
    }
    if (FilterListEvent(watched, e) || FilterFindEvent(watched, e)) {
        return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

bool TfrMain::FilterListEvent(QObject* watched, QEvent* e) {
    if (watched == strgrNotesList && e->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(e);
        const bool menuKey = key->key() == Qt::Key_Menu ||
                             (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
        if (menuKey) {
            ShowListMenuAtCurrentRow(*this);
            return true;
        }
        // The table's own Home and End stay in the row; in the list they are the first and the
        // last note, reached as a row selection is, saving first.
        if ((key->key() == Qt::Key_Home || key->key() == Qt::Key_End) &&
            FSession.List().Count() > 0) {
            const bool home = key->key() == Qt::Key_Home;
            int row = home ? 0 : FSession.List().FLastIndex;
            // During a search: the first or the last note found.
            if (FSearch && FSearch->rows.empty()) {
                return true;
            }
            if (FSearch) {
                row = FSession.List().SlotOf(home ? FSearch->rows.front() : FSearch->rows.back());
            }
            strgrNotesList->setCurrentCell(row, std::max(0, strgrNotesList->currentColumn()));
            return true;
        }
        if (key->key() == Qt::Key_Escape && !edtFind->isHidden()) {
            CloseFindBar();
            return true;
        }
        switch (key->key()) {
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            RemoveNote();
            break;
        case Qt::Key_Insert:
            AddNote();
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            memoNote->setFocus();
            break;
        default:
            break;
        }
    }
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate) {
        const QHeaderView* header = strgrNotesList->horizontalHeader();
        if ((watched == strgrNotesList->viewport() && LooksTheSameInactive(strgrNotesList)) ||
            (watched == header->viewport() && LooksTheSameInactive(header))) {
            return true;
        }
    }
    if (watched == strgrNotesList->viewport()) {
        const bool press =
            e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
        // Only the left button selects a row: the list's menu acts on the current note.
        if (press && static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton) {
            return true;
        }
        if (e->type() == QEvent::MouseButtonPress) {
            FPressedRowBefore = strgrNotesList->currentRow();
        } else if (e->type() == QEvent::MouseButtonDblClick) {
            memoNote->setFocus();
        }
    }
    return false;
}
