#include "main/Main.h"

#include "dialogs/AboutDlg.h"
#include "dialogs/ConfigDlg.h"
#include "dialogs/ConfirmRemovalDlg.h"
#include "dialogs/UsersDlg.h"
#include "platform/Application.h"
#include "platform/Bitmap.h"
#include "platform/Desktop.h"
#include "platform/Fonts.h"
#include "platform/MessageBox.h"
#include "platform/ModalResult.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "platform/TrayBehindModal.h"
#include "platform/Xdg.h"
#include "store/Cp1252.h"
#include "store/DateText.h"
#include "store/FileIo.h"
#include "store/IniFile.h"
#include "store/Layout.h"
#include "store/Registry.h"
#include "store/Settings.h"

#include <QCloseEvent>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusTipEvent>
#include <QSystemTrayIcon>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <ctime>
#include <iostream>

TfrMain* frMain = nullptr;

namespace {

constexpr const char* kCaption = "Quillet 1.0";
constexpr int kDesignRowHeight = 15;
constexpr int kNavBarHeight = 49;
constexpr int kSubjectBarHeight = 39;

store::Registry NewRegistry() {
    return store::Registry(xdg::Hive());
}
store::IniFile NotesFile(const QString& path) {
    return store::IniFile(path.toStdString());
}

const char* const kBuiltInImages[6] = {":/images/first.bmp", ":/images/previous.bmp",
                                       ":/images/next.bmp",  ":/images/last.bmp",
                                       ":/images/new.bmp",   ":/images/remove.bmp"};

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

    tmrSave = new QTimer(this);
    tmrSave->setObjectName("tmrSave");
    // Like the class library's timer it keeps running until a save stops it, so that it is
    // still active, and the save pending, when its tick arrives.
    tmrSave->setInterval(layout::kDefaultSaveDelai);
    connect(tmrSave, &QTimer::timeout, this, &TfrMain::tmrSaveTimer);

    tmrCapsIndicator = new QTimer(this);
    tmrCapsIndicator->setObjectName("tmrCapsIndicator");
    tmrCapsIndicator->setInterval(100);
    connect(tmrCapsIndicator, &QTimer::timeout, this, &TfrMain::tmrCapsIndicatorTimer);
    tmrCapsIndicator->start();

    // Pop-up menus keep their actions on the main window, so that hints reach its status bar.
    pmnuList = new QMenu(this);
    pmnuList->setObjectName("pmnuList");
    mnuitemAddNote = new QAction("Add note", this);
    mnuitemAddNote->setObjectName("mnuitemAddNote");
    mnuitemRemoveNote = new QAction("Remove note", this);
    mnuitemRemoveNote->setObjectName("mnuitemRemoveNote");
    pmnuList->addAction(mnuitemAddNote);
    pmnuList->addAction(mnuitemRemoveNote);

    pmnuTrayIcon = new QMenu(this);
    pmnuTrayIcon->setObjectName("pmnuTrayIcon");
    pmnuShowWindow = new QAction("Show window", this);
    pmnuShowWindow->setObjectName("pmnuShowWindow");
    QFont bold = pmnuShowWindow->font();
    bold.setBold(true);
    pmnuShowWindow->setFont(bold);
    pmnuFindWindow = new QAction("Find window", this);
    pmnuFindWindow->setObjectName("pmnuFindWindow");
    pmnuCloseWindow = new QAction("Close window", this);
    pmnuCloseWindow->setObjectName("pmnuCloseWindow");
    pmnuExit = new QAction("Exit Quillet", this);
    pmnuExit->setObjectName("pmnuExit");
    pmnuTrayIcon->addAction(pmnuShowWindow);
    pmnuTrayIcon->addAction(pmnuFindWindow);
    pmnuTrayIcon->addSeparator()->setObjectName("N5");
    pmnuTrayIcon->addAction(pmnuCloseWindow);
    pmnuTrayIcon->addAction(pmnuExit);
    pmnuTrayIcon->setDefaultAction(pmnuShowWindow);
    connect(pmnuTrayIcon, &QMenu::aboutToShow, this, &TfrMain::pmnuTrayIconPopup);

    // The notes list: the header row plays row 0, so table row i shows slot i.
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
                if (row != previousRow)
                    strgrNotesListSelectCell(row);
            });
    connect(strgrNotesList, &QTableWidget::cellPressed, this, [this](int row, int) {
        // A click on the row that was already current raises no selection change, yet it
        // must still save and reload that note.
        if (row == FPressedRowBefore)
            strgrNotesListSelectCell(row);
    });
    strgrNotesList->installEventFilter(this);
    strgrNotesList->viewport()->installEventFilter(this);

    // The design's panel widths were measured for a narrower face than the one drawn here:
    // widen them just enough for their longest texts.
    const QFontMetrics metrics(StatusBarPanel1->font());
    StatusBarPanel1->setFixedWidth(std::max(35, metrics.horizontalAdvance("CAPS") + 10));
    StatusBarPanel2->setFixedWidth(std::max(50, metrics.horizontalAdvance("Chars: 1000") + 10));

    QPalette listStatus = ListStatusBar->palette();
    listStatus.setColor(QPalette::WindowText, Qt::red);
    ListStatusBar->setPalette(listStatus);

    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    Splitter->setCollapsible(0, true);
    Splitter->setCollapsible(1, false);
    Splitter->setSizes(
        {layout::kDefaultListWidth, width() - Splitter->handleWidth() - layout::kDefaultListWidth});
    connect(Splitter, &QSplitter::splitterMoved, this, &TfrMain::SplitterMoved);

    edtSubject->installEventFilter(this);
    memoNote->installEventFilter(this);
    connect(edtSubject, &QLineEdit::textChanged, this, &TfrMain::edtSubjectChange);
    connect(memoNote, &QPlainTextEdit::textChanged, this, &TfrMain::memoNoteChange);

    // Built-in button pictures.
    const auto buttons = NavButtons();
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (auto pixmap = LoadBitmap(kBuiltInImages[i]))
            buttons[i]->setIcon(QIcon(*pixmap));
    }

    connect(sbtnFirst, &QToolButton::clicked, this, &TfrMain::FirstNote);
    connect(sbtnPrevious, &QToolButton::clicked, this, &TfrMain::PreviousNote);
    connect(sbtnNext, &QToolButton::clicked, this, &TfrMain::NextNote);
    connect(sbtnLast, &QToolButton::clicked, this, &TfrMain::LastNote);
    connect(sbtnNew, &QToolButton::clicked, this, &TfrMain::AddNote);
    connect(sbtnRemove, &QToolButton::clicked, this, &TfrMain::RemoveNote);

    connect(mnuOptions, &QAction::triggered, this, &TfrMain::mnuOptionsClick);
    connect(mnuClose, &QAction::triggered, this, &TfrMain::mnuCloseClick);
    connect(mnuExit, &QAction::triggered, this, &TfrMain::mnuExitClick);
    connect(mnuShowList, &QAction::triggered, this, &TfrMain::mnuShowListClick);
    connect(mnuShowNavBar, &QAction::triggered, this, &TfrMain::mnuShowNavBarClick);
    connect(mnuShowSubject, &QAction::triggered, this, &TfrMain::mnuShowSubjectClick);
    connect(mnuShowStatusBar, &QAction::triggered, this, &TfrMain::mnuShowStatusBarClick);
    connect(mnuWordWrap, &QAction::triggered, this, &TfrMain::mnuWordWrapClick);
    connect(mnuFirstNote, &QAction::triggered, this, &TfrMain::FirstNote);
    connect(mnuPreviousNote, &QAction::triggered, this, &TfrMain::PreviousNote);
    connect(mnuNextNote, &QAction::triggered, this, &TfrMain::NextNote);
    connect(mnuLastNote, &QAction::triggered, this, &TfrMain::LastNote);
    connect(mnuAddNote, &QAction::triggered, this, &TfrMain::AddNote);
    connect(mnuRemoveNote, &QAction::triggered, this, &TfrMain::RemoveNote);
    connect(mnuLocalDoc, &QAction::triggered, this, &TfrMain::mnuLocalDocClick);
    connect(mnuVisitWeb, &QAction::triggered, this, &TfrMain::mnuVisitWebClick);
    connect(mnuAbout, &QAction::triggered, this, &TfrMain::mnuAboutClick);
    connect(mnuitemAddNote, &QAction::triggered, this, &TfrMain::AddNote);
    connect(mnuitemRemoveNote, &QAction::triggered, this, &TfrMain::RemoveNote);
    connect(pmnuShowWindow, &QAction::triggered, this, &TfrMain::pmnuShowWindowClick);
    connect(pmnuFindWindow, &QAction::triggered, this, &TfrMain::pmnuFindWindowClick);
    connect(pmnuCloseWindow, &QAction::triggered, this, &TfrMain::mnuCloseClick);
    connect(pmnuExit, &QAction::triggered, this, &TfrMain::pmnuExitClick);

    // Nothing is editable until a note is shown.
    edtSubject->setReadOnly(true);
    memoNote->setReadOnly(true);
}

TfrMain::~TfrMain() {
    // After the loop has ended nobody can be shown a box: a failing exit save is only logged.
    try {
        SaveAndExit();
    } catch (const std::exception& e) {
        std::cerr << "Quillet: the window settings were not saved: " << e.what() << '\n';
    }
}

std::array<QToolButton*, 6> TfrMain::NavButtons() const {
    return {sbtnFirst, sbtnPrevious, sbtnNext, sbtnLast, sbtnNew, sbtnRemove};
}

void TfrMain::LoadTexts() {
    sbtnFirst->setStatusTip(LoadStr(120));
    sbtnPrevious->setStatusTip(LoadStr(124));
    sbtnNext->setStatusTip(LoadStr(128));
    sbtnLast->setStatusTip(LoadStr(132));
    sbtnNew->setStatusTip(LoadStr(136));
    sbtnRemove->setStatusTip(LoadStr(140));
    const struct {
        QAction* action;
        int caption, hint;
    } items[] = {
        {mnuMenu->menuAction(), 144, 148},
        {mnuOptions, 152, 156},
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
}

// ---------------------------------------------------------------------------------------------
// Start-up and exit

void TfrMain::StartUp() {
    if (FStartUpDone)
        return;
    FStartUpDone = true;

    setWindowTitle(kCaption);

    FExePath = QCoreApplication::applicationFilePath();
    FExeDir = FExePath.left(FExePath.lastIndexOf('/') + 1);

    LoadTexts();
    FListReady = true;
    FIdGenerator.Seed(static_cast<std::uint32_t>(std::time(nullptr)));

    FNotes.FLastIndex = -1;

    store::Registry reg = NewRegistry();
    bool makerKeyExists = false;
    try {
        makerKeyExists = reg.KeyExists(layout::kMakerKey);
    } catch (const std::exception& e) {
        // A settings file that cannot be read is never written over: say which and why.
        ShowMessage(QString::fromUtf8(e.what()));
        EndProgram();
        return;
    }
    try {
        if (!makerKeyExists && !reg.OpenKey(layout::kMakerKey, true))
            throw store::StoreError("maker key");
        reg.CloseKey();
    } catch (const std::exception&) {
        ShowMessage("Unable to create a new key in the registry. Try restarting Windows. / Je "
                    "suis incapable de créer de nouvelles clefs dans la base de registre. "
                    "Redémarrez Windows et réessayez.");
        EndProgram();
        return;
    }
    try {
        if (!reg.KeyExists(layout::kSettingsKey)) {
            if (!reg.OpenKey(layout::kSettingsKey, true))
                throw store::StoreError("settings key");
            reg.WriteFloat(layout::kVersion, layout::kVersionValue);
            reg.WriteBool(layout::kLoadAtStartup, true);
        }
        reg.CloseKey();
    } catch (const std::exception&) {
        reg.CloseKey();
        ShowMessage("An error occured while trying to apply changes to the registry. Please try "
                    "restarting Windows. / Un problème est survenu en tentant de modifier la base "
                    "de registres. Redémarrez Windows et réessayez.");
        EndProgram();
        return;
    }

    UpdateAutorun();

    try {
        reg.OpenKey(layout::kSettingsKey, false);
        FProfileName = FromStd(reg.ReadString(layout::kSingleUser));
    } catch (const std::exception&) {
        FProfileName.clear();
    }
    reg.CloseKey();

    if (FProfileName.isEmpty()) {
        const int result = dlgUsers ? dlgUsers->exec() : mrCancel;
        if (result != mrOk || FProfileName.isEmpty() || QuilletApplication::Terminated()) {
            EndProgram();
            return;
        }
    }

    setWindowTitle(QString(kCaption) + " - " + FProfileName);

    if (!LoadProfile())
        return;

    if (FStartNote)
        ShowNote(*FStartNote);
    else
        ShowNoNote();
    AddTrayIcon();

    if (FLoadReport.leftOut > 0)
        ShowMessage(QString("The notes file \"%1\" lists %2 more notes than the %3 that Quillet "
                            "holds; they were left out and will be dropped from the list at the "
                            "next addition or removal.")
                        .arg(FNotesFile)
                        .arg(FLoadReport.leftOut)
                        .arg(store::NOTES_CAPACITY));
    if (FLoadReport.duplicates > 0)
        ShowMessage(QString("The notes file \"%1\" lists %2 note(s) twice; each is shown once.")
                        .arg(FNotesFile)
                        .arg(FLoadReport.duplicates));
}

void TfrMain::UpdateAutorun() {
    store::Registry reg = NewRegistry();
    bool loadAtStartup = false;
    try {
        reg.OpenKey(layout::kSettingsKey, false);
        loadAtStartup = reg.ReadBool(layout::kLoadAtStartup);
    } catch (const std::exception&) {
        // Unreadable: written back as true, the Run entry left alone until the next start.
        try {
            reg.WriteBool(layout::kLoadAtStartup, true);
        } catch (const std::exception&) {
        }
        reg.CloseKey();
        return;
    }
    reg.CloseKey();
    if (loadAtStartup) {
        try {
            if (!reg.OpenKey(layout::kRunKey, false))
                throw store::StoreError("Run key");
            reg.WriteString(layout::kRunValue, ("\"" + FExePath + "\"").toStdString());
        } catch (const std::exception&) {
            ShowMessage("An error occured while writing to the registry: Quillet won't start with "
                        "Winblows");
        }
    } else {
        try {
            if (reg.OpenKey(layout::kRunKey, false))
                reg.DeleteValue(layout::kRunValue);
        } catch (const std::exception&) {
        }
    }
    reg.CloseKey();
}

bool TfrMain::LoadProfile() {
    store::Registry reg = NewRegistry();
    try {
        reg.OpenKey(layout::ProfileKey(FProfileName.toStdString()), false);
        FNotesFile = FromStd(reg.ReadString(layout::kPath2Ini));
        if (FNotesFile.isEmpty()) {
            reg.CloseKey();
            ShowMessage("Internal error, closing!");
            EndProgram();
            return false;
        }
        store::RemoveLeftoverTemporaries(NotesFile(FNotesFile).Path());

        FLoadReport = store::LoadNoteIds(NotesFile(FNotesFile), FNotes);
        FillNotesList();

        const store::Geometry g = store::ReadGeometry(reg);
        // The size first: setting it asks again for a position of the client, not the frame.
        resize(g.width, g.height);
        MoveFrame(QPoint(g.left, g.top));
        SetListPaneWidth(g.listWidth);
        FListWidth = g.listWidth > 0 ? g.listWidth : layout::kDefaultListWidth;

        const store::ViewOptions v = store::ReadViewOptions(reg);
        ApplyViewOptions(v.showList, v.wordWrap, v.showStatusBar, v.showNavBar, v.showSubject);

        const auto buttons = NavButtons();
        for (size_t i = 0; i < buttons.size(); ++i) {
            try {
                LoadNavBarImage(static_cast<int>(i),
                                FromStd(reg.ReadString(layout::kNavBarImages[i])));
            } catch (const std::exception&) {
            }
        }

        try {
            tmrSave->setInterval(reg.ReadInteger(layout::kSaveDelai));
        } catch (const std::exception&) {
            tmrSave->setInterval(layout::kDefaultSaveDelai);
        }
        try {
            FDontPromptRemoval = reg.ReadBool(layout::kDontPromptRemoval);
        } catch (const std::exception&) {
            FDontPromptRemoval = layout::kDefaultDontPromptRemoval;
        }

        RestoreFont(reg, layout::kNoteFont, memoNote);
        RestoreFont(reg, layout::kSubjectFont, edtSubject);
        if (RestoreFont(reg, layout::kListFont, strgrNotesList))
            UpdateListRowHeight();

        FStartNote = store::ChooseStartNote(reg, FNotes);
        reg.CloseKey();
    } catch (const std::exception&) {
        reg.CloseKey();
        ShowMessage("Unknow error: Closing");
        EndProgram();
        return false;
    }
    return true;
}

bool TfrMain::RestoreFont(const store::Registry& reg, std::string_view prefix, QWidget* control) {
    const QColor color = FontColorOf(control);
    const store::FontValues base = ValuesOfFont(control->font(), color);
    int applied = 0;
    const store::FontValues values = store::ReadFontValues(reg, prefix, base, applied);
    control->setFont(FontWithValues(control->font(), values, applied));
    if (applied >= 2)
        SetFontColor(control, ColorFromNumber(values.color, palette().color(QPalette::WindowText)));
    return applied == 7;
}

void TfrMain::SaveAndExit() {
    // A failed save has told the user; the exit goes on, and the destructor's run does not ask
    // again since nothing is pending any more.
    SaveCurrentNote(true);

    // Without an active profile there is no profile key to write to, and the settings key
    // itself must never take its place.
    if (!FProfileName.isEmpty()) {
        store::Registry reg = NewRegistry();
        if (!reg.OpenKey(layout::ProfileKey(FProfileName.toStdString()), false))
            throw store::StoreError("The profile key of \"" + FProfileName.toStdString() +
                                    "\" does not exist: the window settings were not saved.");
        const QPoint frame = FramePosition();
        reg.WriteString(layout::kLast, std::to_string(FCurrentNote));
        reg.WriteInteger(layout::kTop, frame.y());
        reg.WriteInteger(layout::kBottom, frame.y() + height());
        reg.WriteInteger(layout::kLeft, frame.x());
        reg.WriteInteger(layout::kRight, frame.x() + width());
        reg.WriteInteger(layout::kListWidth, FListWidth);
        reg.WriteBool(layout::kShowList, mnuShowList->isChecked());
        reg.WriteBool(layout::kWordWrap, mnuWordWrap->isChecked());
        reg.WriteBool(layout::kShowStatusBar, mnuShowStatusBar->isChecked());
        reg.WriteBool(layout::kShowNavBar, mnuShowNavBar->isChecked());
        reg.WriteBool(layout::kShowSubject, mnuShowSubject->isChecked());
        reg.CloseKey();
    }

    if (QuilletApplication::Terminated())
        return;

    RemoveTrayIcon();
    FAppIcon = QIcon();
    EndProgram();
}

void TfrMain::EndProgram() {
    QuilletApplication::Terminate();
    QCoreApplication::quit();
}

void TfrMain::MoveFrame(const QPoint& topLeft) {
    // move() on a shown window takes the frame extents that it knows; so early after the first
    // show the window manager has not told them yet, and the frame would land above the place.
    // Asking for the frame's position lets the window manager place the frame itself.
    if (QWindow* window = windowHandle())
        window->setFramePosition(topLeft);
    else
        move(topLeft);
}

QPoint TfrMain::FramePosition() const {
    // Once hidden, pos() may give the client's place instead of the frame's: keep the last one
    // seen while shown.
    return isVisible() ? pos() : FLastFramePos;
}

// ---------------------------------------------------------------------------------------------
// Notes list and navigation

void TfrMain::FillNotesList() {
    FListReady = false;
    strgrNotesList->setRowCount(FNotes.Count());
    FListReady = true;
    strgrNotesList->setHorizontalHeaderLabels({LoadStr(332), LoadStr(336)});

    const store::NoteHeadings headings = store::ReadNoteHeadings(NotesFile(FNotesFile), FNotes);
    const QSignalBlocker block(strgrNotesList);
    for (int row = 0; row < headings.Count(); ++row) {
        strgrNotesList->setItem(row, 0, new QTableWidgetItem(FromStd(headings.Subject(row))));
        strgrNotesList->setItem(row, 1, new QTableWidgetItem(FromStd(headings.Date(row))));
    }
    UpdateNotesCount();
}

void TfrMain::UpdateNotesCount() {
    ListStatusBar->setText(QString::number(FNotes.Count()) + " notes");
}

void TfrMain::ShowNote(std::int32_t id) {
    const store::NoteText note = store::ReadNote(NotesFile(FNotesFile), id);

    edtSubject->setReadOnly(false);
    memoNote->setReadOnly(false);
    FLoadingNote = true;
    const QString subject = FromStd(note.subject);
    // The limit is for typing: a longer subject written by another program is shown whole, or
    // its end would be cut off and saved so.
    edtSubject->setMaxLength(std::max<int>(store::kSubjectMaxLength, subject.size()));
    if (edtSubject->text() != subject)
        edtSubject->setText(subject);
    lblDate->setText(FromStd(note.date));
    const QString body = FromCrLf(FromStd(note.body));
    // setPlainText raises the change event even for the same text.
    if (memoNote->toPlainText() != body)
        memoNote->setPlainText(body);
    FLoadingNote = false;
    FLastBody = memoNote->toPlainText();

    FCurrentNote = id;
    SelectRowOfCurrentNote();
}

void TfrMain::ShowNoNote() {
    // A notes file with an empty list: nothing to show, nothing to edit, nothing written.
    FLoadingNote = true;
    edtSubject->clear();
    memoNote->clear();
    FLoadingNote = false;
    edtSubject->setReadOnly(true);
    memoNote->setReadOnly(true);
    FCurrentNote = -1;
    tmrSave->stop();
}

void TfrMain::SelectRowOfCurrentNote() {
    const int slot = FNotes.SlotOf(FCurrentNote);
    if (slot < 0)
        return;
    const QSignalBlocker blockTable(strgrNotesList);
    const QSignalBlocker blockSelection(strgrNotesList->selectionModel());
    strgrNotesList->setCurrentCell(slot, 0);
    strgrNotesList->selectRow(slot);
    strgrNotesList->scrollToItem(strgrNotesList->item(slot, 0));
    strgrNotesList->viewport()->update();
}

void TfrMain::strgrNotesListSelectCell(int row) {
    if (!FListReady || row < 0 || row > FNotes.FLastIndex)
        return;
    if (!SaveCurrentNote()) {
        SelectRowOfCurrentNote();
        return;
    }
    ShowNote(FNotes.FNoteIds[static_cast<size_t>(row)]);
}

void TfrMain::FirstNote() {
    if (!SaveCurrentNote() || FNotes.Count() == 0)
        return;
    ShowNote(FNotes.FNoteIds[0]);
}

void TfrMain::LastNote() {
    if (!SaveCurrentNote() || FNotes.Count() == 0)
        return;
    ShowNote(FNotes.FNoteIds[static_cast<size_t>(FNotes.FLastIndex)]);
}

void TfrMain::NextNote() {
    if (!SaveCurrentNote())
        return;
    const int slot = FNotes.SlotOf(FCurrentNote);
    if (slot < 0)
        return;
    ShowNote(FNotes.FNoteIds[static_cast<size_t>(slot < FNotes.FLastIndex ? slot + 1 : 0)]);
}

void TfrMain::PreviousNote() {
    if (!SaveCurrentNote())
        return;
    const int slot = FNotes.SlotOf(FCurrentNote);
    if (slot < 0)
        return;
    ShowNote(FNotes.FNoteIds[static_cast<size_t>(slot > 0 ? slot - 1 : FNotes.FLastIndex)]);
}

// ---------------------------------------------------------------------------------------------
// Editing and saving

void TfrMain::edtSubjectChange() {
    if (!FLoadingNote) {
        const QString text = edtSubject->text();
        bool dropped = false;
        QString kept = KeepAnsi(text, &dropped);
        kept.remove('\r');
        kept.remove('\n');
        if (kept != text) {
            const int cursor =
                edtSubject->cursorPosition() - static_cast<int>(text.size() - kept.size());
            const QSignalBlocker block(edtSubject);
            edtSubject->setText(kept);
            edtSubject->setCursorPosition(std::max(0, cursor));
            if (dropped)
                TellLeftOut();
        }
    }
    NoteChange();
}

void TfrMain::memoNoteChange() {
    if (FFilteringBody)
        return;
    if (!FLoadingNote)
        KeepBodyWithinLimits();
    FLastBody = memoNote->toPlainText();
    NoteChange();
}

void TfrMain::KeepBodyWithinLimits() {
    const QString text = memoNote->toPlainText();
    if (IsAnsiText(text) && BodyLength(text) <= store::kBodyMaxLength)
        return;

    // The inserted stretch lies between what the old and the new text share at both ends.
    const QString& old = FLastBody;
    qsizetype prefix = 0;
    while (prefix < text.size() && prefix < old.size() && text[prefix] == old[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < text.size() - prefix && suffix < old.size() - prefix &&
           text[text.size() - 1 - suffix] == old[old.size() - 1 - suffix])
        ++suffix;
    const QString inserted = text.mid(prefix, text.size() - prefix - suffix);

    bool dropped = false;
    QString kept = KeepAnsi(inserted, &dropped);
    const int room =
        store::kBodyMaxLength - BodyLength(text.left(prefix)) - BodyLength(text.right(suffix));
    while (!kept.isEmpty() && BodyLength(kept) > room)
        kept.chop(1);
    if (kept == inserted)
        return;

    FFilteringBody = true;
    QTextCursor cursor(memoNote->document());
    cursor.setPosition(static_cast<int>(prefix));
    cursor.setPosition(static_cast<int>(prefix + inserted.size()), QTextCursor::KeepAnchor);
    cursor.insertText(kept);
    memoNote->setTextCursor(cursor);
    FFilteringBody = false;
    if (dropped)
        TellLeftOut();
}

void TfrMain::TellLeftOut() {
    StatusBarPanel0->setText("Characters that the notes file cannot hold were left out");
}

void TfrMain::NoteChange() {
    tmrSave->stop();
    tmrSave->start();
    StatusBarPanel2->setText("Chars: " + QString::number(BodyLength(memoNote->toPlainText())));
}

bool TfrMain::SaveCurrentNote(bool ending) {
    if (!tmrSave->isActive())
        return true;
    tmrSave->stop();
    try {
        store::IniFile file = NotesFile(FNotesFile);
        store::WriteNoteText(file, FCurrentNote, edtSubject->text().toStdString(),
                             ToCrLf(memoNote->toPlainText()).toStdString());
    } catch (const std::exception& e) {
        const QString failure = QString("The note could not be saved to \"%1\": %2")
                                    .arg(FNotesFile, QString::fromLocal8Bit(e.what()));
        if (ending) {
            ShowMessage(failure + "\nQuillet is ending: the last changes of this note are lost.");
            return false;
        }
        // Nothing is lost: the text stays, and the save stays pending for the next save point.
        ShowMessage(failure + "\nIt stays in the editor and will be saved at the next try.");
        tmrSave->start();
        return false;
    }
    const int slot = FNotes.SlotOf(FCurrentNote);
    if (slot >= 0) {
        if (QTableWidgetItem* item = strgrNotesList->item(slot, 0))
            item->setText(edtSubject->text());
    }
    return true;
}

void TfrMain::tmrSaveTimer() {
    SaveCurrentNote();
}

void TfrMain::tmrCapsIndicatorTimer() {
    const QString text = CapsLockOn() ? LoadStr(116) : QString();
    if (StatusBarPanel1->text() != text)
        StatusBarPanel1->setText(text);
}

// ---------------------------------------------------------------------------------------------
// Adding and removing

void TfrMain::AddNote() {
    if (FNotes.FLastIndex >= store::NOTES_CAPACITY - 1) {
        ShowMessage("Impossible d'ajouter plus de " + QString::number(store::NOTES_CAPACITY) +
                    " notes");
        return;
    }
    if (!SaveCurrentNote())
        return;
    tmrSave->stop();

    store::IniFile file = NotesFile(FNotesFile);
    // A section that the list does not name still holds a note's text (one left out beyond the
    // capacity, or taken off the list by hand): a new note must not write over it.
    std::int32_t id = store::DrawNewNoteId(FNotes, FIdGenerator);
    for (int draw = 0; draw < 1 << 16 && file.SectionExists(store::NoteSection(id)); ++draw)
        id = store::DrawNewNoteId(FNotes, FIdGenerator);
    const store::NoteList before = FNotes;
    ++FNotes.FLastIndex;
    FNotes.FNoteIds[static_cast<size_t>(FNotes.FLastIndex)] = id;

    const std::time_t now = std::time(nullptr);
    try {
        store::SaveNoteIds(file, FNotes);
        store::WriteNewNote(file, id, now);
    } catch (...) {
        // The list on screen never got the row: memory and file go back to match it.
        FNotes = before;
        try {
            store::SaveNoteIds(file, FNotes);
        } catch (const std::exception&) {
        }
        throw;
    }

    FListReady = false;
    const int row = FNotes.FLastIndex;
    strgrNotesList->setRowCount(FNotes.Count());
    FListReady = true;
    strgrNotesList->setItem(row, 0, new QTableWidgetItem(QString()));
    // The text the file got, which differs from the locale's own where that holds characters
    // the notes file cannot store.
    strgrNotesList->setItem(
        row, 1, new QTableWidgetItem(FromStd(store::Cp1252ToUtf8(store::DateTimeToCp1252(now)))));

    ShowNote(id);
    edtSubject->setFocus();
    UpdateNotesCount();
}

void TfrMain::RemoveNote() {
    if (FNotes.FLastIndex <= 0) {
        ShowMessage("Impossible d'effacer la dernière note");
        return;
    }
    if (!FDontPromptRemoval) {
        const int answer = dlgConfirmRemoval ? dlgConfirmRemoval->exec() : mrNo;
        if (answer != mrYes || QuilletApplication::Terminated())
            return;
    }

    const std::int32_t removed = FCurrentNote;
    const int slot = FNotes.SlotOf(removed);
    if (slot < 0)
        return;
    const store::NoteList before = FNotes;
    const std::int32_t next =
        FNotes.FNoteIds[static_cast<size_t>(slot < FNotes.FLastIndex ? slot + 1 : slot - 1)];
    for (int i = slot; i < FNotes.FLastIndex; ++i)
        FNotes.FNoteIds[static_cast<size_t>(i)] = FNotes.FNoteIds[static_cast<size_t>(i + 1)];
    --FNotes.FLastIndex;

    store::IniFile file = NotesFile(FNotesFile);
    try {
        store::SaveNoteIds(file, FNotes);
    } catch (...) {
        FNotes = before;
        throw;
    }
    // The list no longer names the note: the window follows the list even when its section
    // could not be erased, and the failure is told afterwards.
    std::exception_ptr eraseFailure;
    try {
        file.EraseSection(store::NoteSection(removed));
    } catch (...) {
        eraseFailure = std::current_exception();
    }
    FillNotesList();
    ShowNote(next);
    if (eraseFailure)
        std::rethrow_exception(eraseFailure);
}

// ---------------------------------------------------------------------------------------------
// Layout and view options

void TfrMain::SetListPaneWidth(int width) {
    const int total = std::max(0, Splitter->width() - Splitter->handleWidth());
    Splitter->setSizes({width, std::max(1, total - width)});
}

int TfrMain::ListPaneWidth() const {
    return Splitter->sizes().value(0);
}

void TfrMain::ApplyViewOptions(bool showList, bool wordWrap, bool showStatusBar, bool showNavBar,
                               bool showSubject) {
    mnuShowList->setChecked(showList);
    SetListPaneWidth(showList ? FListWidth : 0);
    mnuWordWrap->setChecked(wordWrap);
    SetWordWrap(wordWrap);
    mnuShowStatusBar->setChecked(showStatusBar);
    StatusBar->setVisible(showStatusBar);
    mnuShowNavBar->setChecked(showNavBar);
    pnlBtns->setVisible(showNavBar);
    mnuShowSubject->setChecked(showSubject);
    pnlSubject->setVisible(showSubject);
    UpdateTopPanelHeight();
}

void TfrMain::SetWordWrap(bool on) {
    memoNote->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    memoNote->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    memoNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TfrMain::UpdateTopPanelHeight() {
    const int height = (pnlBtns->isHidden() ? 0 : kNavBarHeight) +
                       (pnlSubject->isHidden() ? 0 : kSubjectBarHeight);
    pnlTop->setFixedHeight(height);
    pnlTop->setVisible(height > 0);
}

void TfrMain::UpdateListRowHeight() {
    const int height = store::RowHeightForFontHeight(FontHeight(strgrNotesList->font()));
    strgrNotesList->verticalHeader()->setMinimumSectionSize(std::min(height, kDesignRowHeight));
    strgrNotesList->verticalHeader()->setDefaultSectionSize(height);
}

bool TfrMain::LoadNavBarImage(int index, const QString& path) {
    if (index < 0 || index >= 6 || path.isEmpty())
        return false;
    const auto pixmap = LoadBitmap(path);
    if (!pixmap)
        return false;
    NavButtons()[static_cast<size_t>(index)]->setIcon(QIcon(*pixmap));
    return true;
}

void TfrMain::mnuShowListClick() {
    // The action has already flipped its tick.
    SetListPaneWidth(mnuShowList->isChecked() ? FListWidth : 0);
}

void TfrMain::SplitterMoved(int, int) {
    const int width = ListPaneWidth();
    if (width != 0) {
        FListWidth = width;
        mnuShowList->setChecked(true);
    } else {
        mnuShowList->setChecked(false);
    }
}

void TfrMain::mnuShowNavBarClick() {
    pnlBtns->setVisible(mnuShowNavBar->isChecked());
    UpdateTopPanelHeight();
}

void TfrMain::mnuShowSubjectClick() {
    pnlSubject->setVisible(mnuShowSubject->isChecked());
    UpdateTopPanelHeight();
}

void TfrMain::mnuShowStatusBarClick() {
    StatusBar->setVisible(mnuShowStatusBar->isChecked());
}

void TfrMain::mnuWordWrapClick() {
    SetWordWrap(mnuWordWrap->isChecked());
}

void TfrMain::mnuLocalDocClick() {
    ShellOpen(QUrl::fromLocalFile(FExeDir + "Help/index.html"));
}

void TfrMain::mnuVisitWebClick() {
    ShellOpen(QUrl(maker::kWebSite));
}

void TfrMain::mnuOptionsClick() {
    if (dlgConfig)
        dlgConfig->exec();
}

void TfrMain::mnuAboutClick() {
    if (dlgAbout)
        dlgAbout->exec();
}

// ---------------------------------------------------------------------------------------------
// Tray and window visibility

void TfrMain::AddTrayIcon() {
    // On X11 the icon is made even while no tray is there: it docks by itself once a tray host
    // starts, as a panel may do after the program at log-in.
    if (FTrayIcon || (!TrayAvailable() && QGuiApplication::platformName() != "xcb"))
        return;
    FTrayIcon = new QSystemTrayIcon(FAppIcon, this);
    FTrayIcon->setToolTip("Quillet");
    // The right button opens the tray menu at the mouse, and a click elsewhere closes it.
    FTrayIcon->setContextMenu(pmnuTrayIcon);
    connect(FTrayIcon, &QSystemTrayIcon::activated, this, &TfrMain::WMTrayIcon);
    FTrayIcon->show();
    FTrayBehindModal =
        std::make_unique<TrayBehindModal>([this] { pmnuTrayIcon->popup(QCursor::pos()); },
                                          [this] { WMTrayIcon(QSystemTrayIcon::DoubleClick); });
    QCoreApplication::instance()->installNativeEventFilter(FTrayBehindModal.get());
}

void TfrMain::RemoveTrayIcon() {
    if (FTrayBehindModal) {
        QCoreApplication::instance()->removeNativeEventFilter(FTrayBehindModal.get());
        FTrayBehindModal.reset();
    }
    if (!FTrayIcon)
        return;
    FTrayIcon->hide();
    delete FTrayIcon;
    FTrayIcon = nullptr;
}

void TfrMain::WMTrayIcon(QSystemTrayIcon::ActivationReason reason) {
    // Single clicks and the right button (the menu opens by itself) do nothing here.
    if (reason == QSystemTrayIcon::DoubleClick)
        pmnuShowWindowClick();
}

void TfrMain::ShowWindow() {
    // Restoring keeps a maximised window maximised; a hidden window comes back with its
    // taskbar entry, where it was.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    if (!isVisible())
        show();
    raise();
    activateWindow();
}

void TfrMain::pmnuShowWindowClick() {
    ShowWindow();
}

void TfrMain::pmnuFindWindowClick() {
    move(10, 10);
}

void TfrMain::pmnuExitClick() {
    SaveAndExit();
}

void TfrMain::mnuExitClick() {
    SaveAndExit();
}

void TfrMain::mnuCloseClick() {
    close();
}

void TfrMain::pmnuTrayIconPopup() {
    pmnuFindWindow->setEnabled(isVisible());
    pmnuCloseWindow->setEnabled(isVisible());
}

void TfrMain::closeEvent(QCloseEvent* e) {
    FormClose(e);
}

void TfrMain::FormClose(QCloseEvent* e) {
    SaveCurrentNote();
    if (QuilletApplication::Terminated()) {
        e->accept();
        return;
    }
    e->ignore();
    if (FTrayIcon && TrayAvailable()) {
        FLastFramePos = pos();
        hide();
    } else {
        // Without a tray a hidden window could never be reached again.
        showMinimized();
    }
}

// ---------------------------------------------------------------------------------------------
// Events

bool TfrMain::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::StatusTip:
        StatusBarPanel0->setText(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    case QEvent::Show:
        // Start-up runs once, from the running loop, after the window is visible.
        if (!FStartUpDone)
            QMetaObject::invokeMethod(this, &TfrMain::StartUp, Qt::QueuedConnection);
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (isVisible())
            FLastFramePos = pos();
        break;
    default:
        break;
    }
    return QMainWindow::event(e);
}

bool TfrMain::IsMenuShortcut(const QKeyEvent* key) const {
    const QKeySequence pressed(key->keyCombination());
    for (const QAction* action : findChildren<QAction*>()) {
        if (!action->shortcut().isEmpty() && action->shortcut() == pressed)
            return true;
    }
    return false;
}

bool TfrMain::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride && (watched == edtSubject || watched == memoNote)) {
        // The edits claim some of the menu's keys (Ctrl+Insert copies); the menu wins, as it
        // does in the class library.
        if (IsMenuShortcut(static_cast<QKeyEvent*>(e)))
            return true;
    }
    if (watched == edtSubject && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            memoNote->setFocus();
            return true;
        }
    }
    if (watched == strgrNotesList && e->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(e)->key()) {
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
    if (watched == strgrNotesList->viewport()) {
        const bool press =
            e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
        // Only the left button selects a row: the list's menu acts on the current note.
        if (press && static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton)
            return true;
        if (e->type() == QEvent::MouseButtonPress)
            FPressedRowBefore = strgrNotesList->currentRow();
        else if (e->type() == QEvent::MouseButtonDblClick)
            memoNote->setFocus();
    }
    return QMainWindow::eventFilter(watched, e);
}
