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

    // Restarts the countdown for the user's own edit; `userEdit` false (a note being shown) only
    // refreshes the character count: showing a note never makes it pending.
    void NoteChange(bool userEdit = true);

    // Why a save is asked for: the countdown, a save point of the user's (a move, an addition,
    // closing the window), or the program's end.
    enum class SaveReason { Timer, SavePoint, Ending };
    // Writes the pending note. False when the write failed: the text stays in the editor and the
    // save stays pending; a move that needed it must not happen. The user is told once for a run
    // of failed countdowns (the status bar keeps saying that the note is not saved), and at each
    // save point that fails. While the program is ending a failure only tells the user.
    bool SaveCurrentNote(SaveReason reason = SaveReason::SavePoint);
    // The body as the editor holds it, every character kept, lines separated by LF.
    QString BodyText() const;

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
    // Before a write to the notes file: a file that vanished while its list was held in memory
    // is made anew from what the window still holds, and the user is told. Raises when that
    // fails.
    void RecreateNotesFileIfMissing();
    void TellSaveFailure(const QString& failure, SaveReason reason);
    void ShowSaveState();
    // The date column and the date label fit the widest date text of the list.
    void FitDateTexts();
    void PlaceDateLabel();
    // Applies the stored geometry; a window larger than the screen's free area is shrunk (and
    // moved) to fit it. `again`: once the frame is known, only a fit that changes anything.
    void FitWindowToScreen(bool again = false);
    // Whether the window still has the place and size that start-up gave it.
    bool KeptFromStartUp() const;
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
    // Start-up restored the profile's values: only then may the exit save write them back.
    bool FProfileRestored = false;
    // The note's fields as read and as first shown: a field the user did not edit is written
    // back as it was read, so that every byte of it survives.
    std::string FReadSubject, FReadBody;
    QString FShownSubject, FShownBody;
    // A run of failed saves: whether the user has been told, the reason, and when the countdown
    // last tried, so that a failing save neither repeats its box nor spins.
    bool FSaveFailing = false;
    bool FSaveFailureTold = false;
    QString FSaveFailure;
    qint64 FLastFailedTry = 0;
    // The widest date text of the list, in the list's font.
    int FDateTextWidth = 0;
    // The geometry as stored in the profile and as applied after fitting it to the screen: the
    // exit save writes the stored values back for what the user did not change.
    QRect FStoredGeometry;
    QPoint FAppliedFramePos;
    QSize FAppliedSize;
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
