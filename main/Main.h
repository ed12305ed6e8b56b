#pragma once
// The main window: the notes list and the moves, editing and automatic saving, adding and
// removing notes, the layout and view options, the tray. Start-up and the exit save are decided
// in store/StartUp; the window plays their view. Its units: Main.cpp (building the window,
// texts, events), StartUpExit.cpp, NotesList.cpp, Editing.cpp, AddRemove.cpp, Layout.cpp,
// Tray.cpp, DialogsView.cpp (the window as the dialogs see it), TrashBackups.cpp,
// OutsideChanges.cpp.

#include "main/NoteEdits.h"
#include "platform/DialogsView.h"
#include "store/NoteSession.h"
#include "store/StartUp.h"
#include "ui_Main.h"

#include <QFont>
#include <QHash>
#include <QIcon>
#include <QMainWindow>
#include <QSize>
#include <QString>
#include <QSystemTrayIcon>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class TrayBehindModal;
} // namespace platform
class QFileSystemWatcher;
class QKeyEvent;
class QMenu;
class QTimer;
class QToolButton;

class TfrMain : public QMainWindow,
                public Ui::TfrMain,
                private store::MainView,
                private platform::DialogsView {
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
    bool FDontPromptRemoval = false;
    bool FListReady = false;

    QTimer* tmrSave = nullptr;
    QTimer* tmrCapsIndicator = nullptr;
    QMenu* pmnuList = nullptr;
    QMenu* pmnuTrayIcon = nullptr;
    QAction* mnuitemAddNote = nullptr;
    QAction* mnuitemRemoveNote = nullptr;
    QAction* mnuitemFind = nullptr;
    QTimer* tmrFind = nullptr;
    QAction* pmnuShowWindow = nullptr;
    QAction* pmnuFindWindow = nullptr;
    QAction* pmnuCloseWindow = nullptr;
    QAction* pmnuExit = nullptr;

    // The dialogs the window opens, wired where the seven windows are made: the profile dialog
    // (true when it closed with OK, having set FProfileName), the note removal confirmation
    // (true for Yes), the options dialog and the about box.
    std::function<bool()> RunProfileDialog;
    std::function<bool()> RunRemovalConfirmation;
    std::function<void()> RunOptionsDialog;
    std::function<void()> RunAboutBox;
    // The removed notes and the copies of the notes file, and the question whether a note that
    // cannot be kept among the removed notes goes for good (true for Yes).
    std::function<void()> RunRemovedNotesDialog;
    std::function<void()> RunRestoreBackupDialog;
    std::function<bool(const QString& question)> AskRemoveForGood;

    // The six navigation buttons in the order First, Previous, Next, Last, New, Remove.
    std::array<QToolButton*, 6> NavButtons() const;

    void StartUp();
    void SaveAndExit();
    void LoadTexts();

    // The notes in memory (FNoteIds, FLastIndex) and the note being edited (FCurrentNote).
    const store::NoteSession& Session() const { return FSession; }

    void FillNotesList() override;
    // Takes the row of a removed note out of the list, and shows what the list shows now.
    void TakeOutRow(int slot);
    void UpdateNotesCount();
    void ShowNote(std::int32_t id) override;
    void FirstNote();
    void PreviousNote();
    void NextNote();
    void LastNote();

    // Restarts the countdown when an edit made a save pending, and shows the body's length.
    void NoteChange(bool pending);

    // Writes the pending note (the session decides what and when) and shows the outcome. False
    // when the write failed: the text stays in the editor and the save stays pending; a move
    // that needed it must not happen.
    bool SaveCurrentNote(store::SaveReason reason = store::SaveReason::SavePoint);
    // The body as the editor holds it, every character kept, lines separated by LF.
    QString BodyText() const { return memoNote->Text(); }

    void AddNote();
    void RemoveNote();

    // Find across all notes (Find.cpp). Ctrl+F and "Find..." open the find bar above the list
    // (showing the list) with its text selected; typing searches after a short pause, Enter at
    // once. While a search is active the list shows only the notes found, the moves go among
    // them, and the note shown has its matches highlighted.
    void OpenFindBar();
    // quillet --find TEXT: the bar opened with `text`, searched at once.
    void FindText(const QString& text);
    // Escape: the search ends, every row is shown again with the current note kept, and the
    // bar closes.
    void CloseFindBar();
    // F3 and Shift+F3: the next or the previous match, across the notes found, wrapping.
    void FindNext();
    void FindPrevious();
    // The active search; null while there is none.
    const store::Search* ActiveSearch() const { return FSearch ? &*FSearch : nullptr; }

    // What the options dialog changes. The save delay in milliseconds: a pending save stays
    // pending and comes due one full new delay from now; an idle countdown stays idle.
    int SaveDelay() const override;
    void SetSaveDelay(int milliseconds) override;
    // The font and colour (invalid: the window text's) of the list, the subject or the body;
    // applying one to the list also sets its row height.
    QFont CurrentFont(store::FontTarget target, QColor* color) const override;
    void ApplyFont(store::FontTarget target, const QFont& font, const QColor& color) override;
    // Loads a bitmap file onto navigation button `index`; false (and nothing changes) when the
    // file is no readable bitmap. NavBarImage is the button's picture now.
    bool SetNavBarImage(int index, const QString& path) override;
    QIcon NavBarImage(int index) const override;
    // The notes file's encoding and its conversion to UTF-8 (DialogsView.cpp).
    store::NotesEncoding NotesFileEncoding() const override;
    bool NotesFileHasByteOrderMark() const override;
    store::ConvertOutcome ConvertNotesFileToUtf8() override;

    void UpdateTopPanelHeight();
    // Sets the list's row height from its font (the class library's height rule).
    void UpdateListRowHeight() override;

    void AddTrayIcon() override;
    void RemoveTrayIcon() override;
    void ShowWindow();
    // The tray icon, from the end of start-up to the exit save; null outside that time.
    QSystemTrayIcon* TrayIcon() const { return FTrayIcon; }

    // Whether start-up has run (it runs once, at the first activation).
    bool StartedUp() const { return FStartUpDone; }

    // What the dialogs may read and change of the window, for app/Forms to hand them; they
    // change it through the save delay, fonts and pictures above and the removal prompt
    // (DialogsView.cpp).
    platform::DialogsView& ForDialogs() { return *this; }

private:
    QString ActiveProfileName() const override;
    void SetActiveProfileName(const QString& name) override;
    QString ActiveNotesFile() const override;
    QString ExePath() const override;
    store::Registry Hive() const override;
    bool DontPromptRemoval() const override;
    // The removed notes and the backups (TrashBackups.cpp).
    std::vector<store::RemovedNote> RemovedNotes() const override;
    void RestoreRemovedNote(const store::RemovedNote& removed) override;
    void DeleteRemovedNote(const store::RemovedNote& removed) override;
    std::vector<store::BackupCopy> BackupCopies() const override;
    void RestoreBackup(const store::BackupCopy& copy) override;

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
    void mnuRemovedNotesClick();
    void mnuRestoreBackupClick();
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
    // Building the window, step by step (Main.cpp).
    void MakeTimers();
    void MakePopupMenus();
    void SetUpNotesList();
    void SetUpPanes();
    void SetUpEditors();
    void ConnectCommands();
    bool IsMenuShortcut(const QKeyEvent* key) const;
    bool FilterListEvent(QObject* watched, QEvent* e);

    // The view of start-up and the exit save (StartUpExit.cpp).
    void SetCaption(const std::string& caption) override;
    void PrepareWindow() override;
    void Tell(const std::string& text) override;
    void EndProgram() override;
    bool ProgramEnding() const override;
    std::string ProfileName() const override;
    void SetProfileName(const std::string& name) override;
    void SetNotesFile(const std::string& path) override;
    bool AskProfile(store::Registry& reg) override;
    store::NoteSession& Notes() override;
    void ApplyGeometry(const store::Geometry& geometry) override;
    int ListPaneWidth() const override;
    void SetListWidth(int width) override;
    void ApplyViewOptions(const store::ViewOptions& options) override;
    bool LoadNavBarImage(int index, const std::string& path) override;
    void SetDontPromptRemoval(bool dontPrompt) override;
    store::FontValues FontOf(store::FontTarget target) const override;
    void ApplyStoredFont(store::FontTarget target, const store::FontValues& values,
                         int applied) override;
    void SetProfileRestored() override;
    bool ProfileRestored() const override;
    void ShowNoNote() override;
    bool SaveCurrentNoteAtExit() override;
    store::ExitValues CurrentExitValues() const override;
    // The window's place and size: asked for as the frame's, fitted to the screen.
    void FitWindowToScreen(bool again = false);
    void MoveFrame(const QPoint& topLeft);
    QPoint FramePosition() const;

    // The notes list (NotesList.cpp).
    void SelectRowOfCurrentNote();
    void strgrNotesListSelectCell(int row);
    void MoveTo(store::Move move);

    // Editing and saving (Editing.cpp).
    void edtSubjectChange();
    void memoNoteChange();
    // Shows a save's outcome: the countdown, the status word, the list's subject, the message.
    void ShowSaveOutcome(const store::SaveOutcome& outcome);
    // An insertion left something out or was cut: the word stays until the next edit.
    void TellFitted(store::NoteField field, const store::Insertion& fit);
    void EndEditNotice(store::NoteField field, const std::string& text);
    // The lasting word of the status bar's first panel: the note not saved, what an insertion
    // left out, a note too long to edit, a failed backup, or how to get a removed note back;
    // none clears it.
    void ShowLastingWord();
    store::Insertion FitText(store::NoteField field, std::string_view text, int room) const;

    // Find across all notes (Find.cpp).
    void SetUpFindBar();
    bool FilterFindEvent(QObject* watched, QEvent* e);
    // Searches for what the field holds, unless it is the search already shown.
    void RunFind();
    // The first note found shown, or with none, the editors emptied.
    void ShowFirstFound();
    // Shows note `id` of the rows, the note left saved first; false when that save failed.
    bool SwitchToFound(std::int32_t id);
    void ShowNoMatch();
    // Ends the search; the bar stays as it is.
    void EndSearch();
    // Only the rows of the notes found shown, or every row while no search is active.
    void ShowFoundRows();
    // The matches of the note shown, as its editors hold it.
    std::vector<store::MatchRange> MatchesOfShownNote() const;
    void ShowHighlights(const std::vector<store::MatchRange>& ranges);
    // Makes `range` of the note shown the match that F3 stands on, the caret of its field at it.
    void MakeMatchCurrent(const store::MatchRange& range);
    // The note shown got its texts: its first match is the current one.
    void NoteShownDuringSearch();
    void EditedDuringSearch();
    // Where F3 starts: the current match, unless the user moved the caret of an editor since.
    store::MatchPlace FindPlace() const;
    void FindStep(bool forward);
    // Enter in the field: the caret in the body at its first match.
    void GoToFoundMatch();

    // Layout and view options (Layout.cpp).
    void SetListPaneWidth(int width);
    void SetWordWrap(bool on);
    QWidget* FontControl(store::FontTarget target) const;
    // The date column and the date label fit the widest date text of the list.
    void FitDateTexts();
    void PlaceDateLabel();

    // Removed notes and backups (TrashBackups.cpp): the profile's data folder taken into use
    // at start, and the words of the status bar after a removal and a failed backup.
    void OpenDataFolder();
    void TellBackupFailure();

    // The tray and the window's visibility (Tray.cpp).
    void FormClose(QCloseEvent* e);

    // Changes made to the notes file outside Quillet (OutsideChanges.cpp): the file and its
    // folder watched from the end of start-up, the session asked to look about a second after
    // they change and when the window is activated, and what it found shown.
    void WatchNotesFile();
    void OutsideChanged();
    void CheckOutsideChanges(bool copies);
    // The rows, the count and the note shown follow the session; what both sides changed, the
    // conflict copies merged and the notes beyond the capacity are told. Call after every
    // operation of the session.
    void ShowOutsideNews();

    bool FStartUpDone = false;
    // Start-up's hive while the profile dialog it shows is open.
    store::Registry* FStartUpHive = nullptr;
    bool FProfileRestored = false;
    bool FLoadingNote = false;
    int FPressedRowBefore = -1;
    QPoint FLastFramePos;
    store::NoteSession FSession;
    // The body's length as last shown or edited, so that a change of the subject need not read
    // the body again.
    int FBodyLength = 0;
    // What the status bar's first panel says until it no longer holds.
    bool FNoteNotSaved = false;
    bool FNoteCut = false;
    QString FEditNotice;
    // The word is about characters the notes file's encoding cannot hold.
    bool FNoticeNotStorable = false;
    // The field and text the insertion told about left.
    store::NoteField FNoticeField = store::NoteField::Body;
    std::string FNoticeText;
    QString FLastingWord;
    // What the status bar says after a removal, until the next edit or the next note shown;
    // and after a failed backup, until the next edit.
    QString FRemovedWord;
    QString FBackupWord;
    // The widest date text of the list, in the date label's font.
    int FDateTextWidth = 0;

    // The date texts as measured in the list's font and in the date label's: each distinct
    // text is measured once while the font stays, and no date gets more room than the widest
    // real date text of the locale needs, so that a damaged one cannot reshape the window.
    struct DateMeasures {
        QFont font;
        QHash<QString, int> widths;
        QChar widestDigit;
        int shapesWidth = -1; // the widest real date text; -1 until it is needed
    };
    DateMeasures FListDates, FLabelDates;
    static int DateTextWidth(DateMeasures& measures, const QFontMetrics& metrics,
                             const QString& text);
    static int DateRoom(DateMeasures& measures, const QFontMetrics& metrics, int width);
    // A window left mostly off the screens, as by a screen made smaller, goes back onto the
    // nearest one; what the profile stored stays until the user moves the window.
    void FollowScreens();
    void ScreensChanged();
    bool FFollowingScreens = false;
    // The session's reads of the notes' fields when the list was last filled from them.
    std::uint64_t FListReads = 0;
    // The notes list's extent at its last layout: a selection lays the list out again only
    // when rows or columns have changed since.
    QSize FListExtent;
    // The geometry as stored in the profile and as applied after fitting it to the screen.
    store::WindowRect FStoredGeometry;
    store::WindowRect FAppliedGeometry;
    QSystemTrayIcon* FTrayIcon = nullptr;
    // The active search, and what the window shows of it: no note while nothing matches, the
    // match F3 stands on with where the caret was put for it, and whether the bar showed the
    // list, which it hides again when it closes.
    std::optional<store::Search> FSearch;
    bool FShowingNoMatch = false;
    std::optional<store::MatchRange> FCurrentMatch;
    int FMatchCaret = -1;
    bool FListShownForFind = false;
    // Lets the tray answer while a modal dialog is open.
    std::unique_ptr<platform::TrayBehindModal> FTrayBehindModal;
    QFileSystemWatcher* FNotesWatcher = nullptr;
    // A look at the notes file about a second after it or its folder changed.
    QTimer* tmrOutside = nullptr;
    bool FShowingNews = false;
};

extern TfrMain* frMain;
