#pragma once
// Start-up's and the options dialog's decisions on profile values that need no window.

#include "store/NoteList.h"
#include "store/Registry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// Validation of the options dialog's delay text.
enum class DelayCheck { Ok, NotANumber, OutOfRange };
DelayCheck CheckSaveDelay(std::string_view text);

} // namespace store
