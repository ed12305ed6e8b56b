#pragma once
// The main window's start-up sequence and exit save, decided without the windows: they run over
// the small view below, which the main window implements and tests record.

#include "store/NoteSession.h"
#include "store/Registry.h"
#include "store/Settings.h"

#include <cstdint>
#include <optional>
#include <string>

namespace store {

// The three fonts that start-up restores, in the order it restores them.
enum class FontTarget { Note, Subject, List };

// What start-up and the exit save need of the main window. Texts are UTF-8.
class MainView {
public:
    virtual ~MainView() = default;

    virtual void SetCaption(const std::string& caption) = 0;
    // The window's texts are loaded and its list is ready to take selections.
    virtual void PrepareWindow() = 0;
    // The plain message box.
    virtual void Tell(const std::string& text) = 0;
    // Asks the program to end: no later step of start-up runs.
    virtual void EndProgram() = 0;
    // The program is ending (its exit save has begun, or a fatal path was taken).
    virtual bool ProgramEnding() const = 0;

    // The active profile (FProfileName) and its notes file (FNotesFile).
    virtual std::string ProfileName() const = 0;
    virtual void SetProfileName(const std::string& name) = 0;
    virtual void SetNotesFile(const std::string& path) = 0;
    // Shows the profile dialog; true when it closed with OK, having set the profile name. The
    // dialog reads and writes the hive through `reg`, start-up's own, as a part of start-up:
    // what start-up read is not read again, and what the dialog writes start-up reads on.
    virtual bool AskProfile(Registry& reg) = 0;

    // The notes in memory and the one being edited, and the notes list on screen rebuilt from
    // them.
    virtual NoteSession& Notes() = 0;
    virtual void FillNotesList() = 0;

    // The window's place and size and the list pane's width; then what the pane really got.
    virtual void ApplyGeometry(const Geometry& geometry) = 0;
    virtual int ListPaneWidth() const = 0;
    // FListWidth: the width the list is shown at again, and saved as ListWidth.
    virtual void SetListWidth(int width) = 0;
    virtual void ApplyViewOptions(const ViewOptions& options) = 0;
    // Loads the bitmap file at `path` onto navigation button `index` (0..5, First to Remove);
    // false, and nothing changes, when it is no readable bitmap.
    virtual bool LoadNavBarImage(int index, const std::string& path) = 0;
    virtual void SetSaveDelay(int milliseconds) = 0;
    virtual void SetDontPromptRemoval(bool dontPrompt) = 0;
    // The font of `target` as it is now, and the stored values of which the first `applied`
    // could be read applied onto it (the face only when not empty; styles only added).
    virtual FontValues FontOf(FontTarget target) const = 0;
    virtual void ApplyStoredFont(FontTarget target, const FontValues& values, int applied) = 0;
    // The list's row height from its font.
    virtual void UpdateListRowHeight() = 0;

    // Start-up has restored the profile's values: only then may the exit save write them back.
    virtual void SetProfileRestored() = 0;
    virtual bool ProfileRestored() const = 0;

    virtual void ShowNote(std::int32_t id) = 0;
    // An empty list: nothing shown, nothing editable.
    virtual void ShowNoNote() = 0;
    virtual void AddTrayIcon() = 0;

    // The exit save's side: the pending note saved (false when that failed; the user has been
    // told), what the exit save writes, and the tray icon taken away.
    virtual bool SaveCurrentNoteAtExit() = 0;
    virtual ExitValues CurrentExitValues() const = 0;
    virtual void RemoveTrayIcon() = 0;
};

// The caption while start-up runs; the active profile's name follows it after " - ".
inline constexpr std::string_view kCaption = "Quillet 1.0";

// The start-up sequence, in its order, with its messages and fallbacks: the caption and texts,
// the maker and settings keys on a first run, the autostart entry in line with LoadAtStartup,
// the profile from SingleUser or the profile dialog, its notes file, the note list, geometry,
// view options, button pictures, save delay, removal prompt, the three fonts and the note shown,
// and the tray icon. A fatal path shows its message (if any) and ends the program; no later
// step runs. `reg` serves the whole sequence, which is one operation.
void RunStartUp(MainView& view, Registry& reg, const std::string& exePath);

// Creates the maker key and the settings key (with Version 1.0 and LoadAtStartup true) where
// they are missing. Which step failed, if any.
enum class FirstRunKeys { Ready, MakerKeyFailed, SettingsKeyFailed };
FirstRunKeys CreateFirstRunKeys(Registry& reg);

// The exit save: the pending note, then Last, the geometry and the view options into the profile
// key (only after a start-up that restored them, and never creating the key: a missing key
// raises), then, unless the program is ending already, the tray icon taken away and the end
// asked for. Raises what the profile key's writes raise.
void RunExitSave(MainView& view, Registry& reg);

} // namespace store
