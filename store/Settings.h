#pragma once
// Start-up's and the options dialog's decisions on profile values that need no window.

#include "store/NoteList.h"
#include "store/NoteText.h"
#include "store/Registry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

struct Geometry {
    int top, left, width, height, listWidth;
};
// The geometry group of the open profile key: height = Bottom - Top, width = Right - Left. If
// any of the five cannot be read, all take the defaults (10, 10, 697, 461, 277).
Geometry ReadGeometry(const Registry& reg);

struct ViewOptions {
    bool showList = true, wordWrap = true, showStatusBar = true, showNavBar = true,
         showSubject = true;
};
// The five view booleans; if any cannot be read, all are true.
ViewOptions ReadViewOptions(const Registry& reg);

// A font as stored: face, colour number 0x00BBGGRR, size in points and the four styles.
struct FontValues {
    std::string face;
    std::uint32_t color = 0;
    int size = 0;
    bool bold = false, italic = false, underline = false, strikeout = false;
};
// Reads the seven values of the font with `prefix` in their order, stopping silently at the
// first that cannot be read. `applied` tells how many were read (0..7); the fields after them
// keep what `base` held.
FontValues ReadFontValues(const Registry& reg, std::string_view prefix, const FontValues& base,
                          int& applied);
// Writes the seven values in their order; raises at the first failing write.
void WriteFontValues(Registry& reg, std::string_view prefix, const FontValues& font);

// The list's row height from a font height in the class library's sense: a positive height is
// the row height; otherwise the height times -1.5, truncated toward zero (-11 gives 16).
int RowHeightForFontHeight(int fontHeight);
// -round(points * dpi / 72): 8 points at 96 dpi give -11.
int FontHeightForPoints(double points, double dpi);

// The note to show at start: the ID in `Last` (a string holding a decimal integer) when the
// list holds it, else slot 0. nullopt when the list is empty.
std::optional<std::int32_t> ChooseStartNote(const Registry& reg, const NoteList& list);

// What the exit save writes: the current note's ID, the window's frame corner and client size,
// the list's remembered width and the five view ticks.
struct ExitValues {
    std::int32_t last = -1;
    int left = 0, top = 0, width = 0, height = 0;
    int listWidth = 0;
    ViewOptions view;
};
// Writes them into the open profile key, in their order: Last (as decimal text), Top, Bottom
// (top plus height), Left, Right (left plus width), ListWidth, ShowList, WordWrap, ShowStatusBar,
// ShowNavBar, ShowSubject. Raises at the first failing write.
void WriteExitValues(Registry& reg, const ExitValues& values);

// A window's frame corner and client size.
struct WindowRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const WindowRect&) const = default;
};
// The place and size the exit save writes: what start-up found stored while the window still has
// the place and size start-up applied (it may have shrunk a window too large for the screen; a
// pixel of slack, as a display scale of 2 puts a window half a pixel from where it was asked
// for), else the window's own.
WindowRect RectToSave(const WindowRect& stored, const WindowRect& applied, const WindowRect& now);

// The place and size that a window wanting `wanted` gets in the screen's free `area`, its frame
// `frameWidth` wider and `frameHeight` higher than its client: one whose frame is larger than
// the area is shrunk to fit it and moved in as far as needed; any other keeps its place and
// size. An empty area changes nothing.
WindowRect FitToArea(const WindowRect& wanted, const WindowRect& area, int frameWidth,
                     int frameHeight);

// The place and size that a window wanting `wanted` gets among the screens' free `areas`, its
// frame `frameWidth` wider and `frameHeight` higher than its client. The window belongs to the
// area that holds most of its frame, or where none holds any of it, the nearest one. A frame
// larger than that area is fitted to it as by FitToArea; one that lies mostly off every area
// (less than half of it on them, as a place stored on a larger screen) is moved onto its area as
// far as needed; any other keeps its place and size. No areas change nothing.
WindowRect FitToScreens(const WindowRect& wanted, const std::vector<WindowRect>& areas,
                        int frameWidth, int frameHeight);

// Brings the autostart entry in line with `on`: the Run value "Quillet" = `exePath` in double
// quotes, or the value deleted (a missing one is no error). Raises when the Run key cannot be
// written.
void SetAutorun(Registry& reg, std::string_view exePath, bool on);

// The NotesEncoding value of the open profile key: UTF-8 or Windows-1252; missing, unreadable
// or any other text gives Windows-1252, as before there was a choice.
NotesEncoding ReadNotesEncoding(const Registry& reg);
// Writes it; raises when the write fails.
void WriteNotesEncoding(Registry& reg, NotesEncoding encoding);

// Validation of the options dialog's delay text.
enum class DelayCheck { Ok, NotANumber, OutOfRange };
DelayCheck CheckSaveDelay(std::string_view text);

} // namespace store
