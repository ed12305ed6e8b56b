#pragma once
// The main window: the notes list and navigation, editing and automatic saving, adding and
// removing notes, layout and view options, the tray, the start-up sequence and the exit save.

#include "store/NoteList.h"
#include "store/Registry.h"
#include "ui_Main.h"

#include <QIcon>
#include <QMainWindow>
#include <QString>
#include <QSystemTrayIcon>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

class TrayBehindModal;
class QKeyEvent;
class QMenu;
class QTimer;
class QToolButton;

class TfrMain : public QMainWindow, public Ui::TfrMain {
    Q_OBJECT

public:
    explicit TfrMain(QWidget* owner = nullptr);
    ~TfrMain() override;

    // Published state that the dialogs read and write.
    QIcon FAppIcon;
    QString FProfileName;
    QString FNotesFile;
    QString FExePath;
    QString FExeDir;
    int FListWidth = 0;
    store::NoteList FNotes; // FNotes.FNoteIds, FNotes.FLastIndex
    std::int32_t FCurrentNote = -1;
    bool FDontPromptRemoval = false;
    bool FListReady = false;

    QTimer* tmrSave = nullptr;
    QTimer* tmrCapsIndicator = nullptr;
    QMenu* pmnuList = nullptr;
    QMenu* pmnuTrayIcon = nullptr;
    QAction* mnuitemAddNote = nullptr;
    QAction* mnuitemRemoveNote = nullptr;
    QAction* pmnuShowWindow = nullptr;
    QAction* pmnuFindWindow = nullptr;
    QAction* pmnuCloseWindow = nullptr;
    QAction* pmnuExit = nullptr;

    // The six navigation buttons in the order First, Previous, Next, Last, New, Remove.
    std::array<QToolButton*, 6> NavButtons() const;

    void StartUp();
    void SaveAndExit();
    void LoadTexts();

    void FillNotesList();
    void UpdateNotesCount();
    void ShowNote(std::int32_t id);
    void FirstNote();
    void PreviousNote();
    void NextNote();
    void LastNote();

    void NoteChange();
    // Writes the pending note. False when the write failed: the user has been told, the text
    // stays in the editor and the save stays pending; a move that needed it must not happen.
    // While the program is `ending` a failure only tells the user.
    bool SaveCurrentNote(bool ending = false);

    void AddNote();
    void RemoveNote();

    void UpdateTopPanelHeight();
    // Sets the list's row height from its font (the class library's height rule).
    void UpdateListRowHeight();
    // Loads a bitmap file onto navigation button `index`; false (and nothing changes) when the
    // file is no readable bitmap.
    bool LoadNavBarImage(int index, const QString& path);

    void AddTrayIcon();
    void RemoveTrayIcon();
    void ShowWindow();
    // The tray icon, from the end of start-up to the exit save; null outside that time.
    QSystemTrayIcon* TrayIcon() const { return FTrayIcon; }

    // Whether start-up has run (it runs once, at the first activation).
    bool StartedUp() const { return FStartUpDone; }

public slots:
    void mnuOptionsClick();
    void mnuCloseClick();
    void mnuExitClick();
    void mnuShowListClick();
    void mnuShowNavBarClick();
    void mnuShowSubjectClick();
    void mnuShowStatusBarClick();
    void mnuWordWrapClick();
    void mnuLocalDocClick();
    void mnuVisitWebClick();
    void mnuAboutClick();
    void SplitterMoved(int pos, int index);
    void tmrSaveTimer();
    void tmrCapsIndicatorTimer();
    void pmnuShowWindowClick();
    void pmnuFindWindowClick();
    void pmnuExitClick();
    void pmnuTrayIconPopup();
    void WMTrayIcon(QSystemTrayIcon::ActivationReason reason);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override; // FormClose

private:
    void FormClose(QCloseEvent* e);
    void UpdateAutorun();
    bool LoadProfile();
    // Restores one font group; true when all seven values could be read.
    bool RestoreFont(const store::Registry& reg, std::string_view prefix, QWidget* control);
    void ApplyViewOptions(bool showList, bool wordWrap, bool showStatusBar, bool showNavBar,
                          bool showSubject);
    void SetListPaneWidth(int width);
    int ListPaneWidth() const;
    void SetWordWrap(bool on);
    void EndProgram();
    QPoint FramePosition() const;
    void MoveFrame(const QPoint& topLeft);
    void ShowNoNote();
    void SelectRowOfCurrentNote();
    void strgrNotesListSelectCell(int row);
    void edtSubjectChange();
    void memoNoteChange();
    void KeepBodyWithinLimits();
    void TellLeftOut();
    bool IsMenuShortcut(const QKeyEvent* key) const;

    bool FStartUpDone = false;
    bool FLoadingNote = false;
    bool FFilteringBody = false;
    int FPressedRowBefore = -1;
    QString FLastBody;
    QPoint FLastFramePos;
    store::NoteIdGenerator FIdGenerator;
    store::LoadReport FLoadReport;
    std::optional<std::int32_t> FStartNote;
    QSystemTrayIcon* FTrayIcon = nullptr;
    // Lets the tray answer while a modal dialog is open.
    std::unique_ptr<TrayBehindModal> FTrayBehindModal;
};

extern TfrMain* frMain;
