#pragma once
// Fonts with colour and height in the class library's sense. Colours are Windows colour numbers
// 0x00BBGGRR; the window-text system colour 0xFF000008 reads as the palette's text colour.

#include "store/Settings.h"

#include <QColor>
#include <QFont>
#include <cstdint>

class QWidget;

// The class library's named colours, with their red, green and blue parts.
inline const QColor clRed{255, 0, 0};
inline const QColor clBlue{0, 0, 255};
inline const QColor clGreen{0, 128, 0};
inline const QColor clNavy{0, 0, 128};
inline const QColor clMaroon{128, 0, 0};
inline const QColor clBlack{0, 0, 0};

namespace platform {

// 0xFF000008 gives `windowText`; any other number its low three bytes as red, green, blue.
QColor ColorFromNumber(std::uint32_t number, const QColor& windowText);
// An invalid QColor stands for the window-text colour and gives 0xFF000008.
std::uint32_t NumberFromColor(const QColor& color);

// -round(points * dpi / 72), with the screen's logical dpi (96 in tests).
int FontHeight(const QFont& font);

// Applies the values read from the profile (face only when not empty, size, the styles only
// added) onto `font`; `applied` as read by store::ReadFontValues.
QFont FontWithValues(QFont font, const store::FontValues& values, int applied);
store::FontValues ValuesOfFont(const QFont& font, const QColor& color);

// The font colour of a control, through its palette: the colour of the role it draws its text
// with (Text for edits and lists, the foreground role for others). SetFontColor sets that role
// alone (active and inactive), so that the control's scroll bars and header keep theirs; an
// invalid colour brings back the application's own.
QColor FontColorOf(const QWidget* widget);
void SetFontColor(QWidget* widget, const QColor& color);

} // namespace platform
