#pragma once
// Colours that stay readable whatever palette the desktop gives: the design fixes a few text
// colours and draws its pictures for a light window, which a dark theme can make unreadable.

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace platform {

// The contrast that text needs against its background, and that a picture's shapes need
// against theirs (WCAG 2: 4.5:1 for normal text, 3:1 for graphical objects).
inline constexpr double kTextContrast = 4.5;
inline constexpr double kPictureContrast = 3.0;

// WCAG 2's relative luminance of an sRGB colour, 0 (black) to 1 (white); alpha is ignored.
double RelativeLuminance(const QColor& color);
// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
double ContrastRatio(const QColor& a, const QColor& b);

// `wanted` where it reaches kTextContrast against `background`; otherwise the least shade of
// it that does, darker on a light background and lighter on a dark one (black or white, at
// the end, reach it against any background).
QColor ReadableTextColor(const QColor& wanted, const QColor& background);

// `picture` as it is, when each of its opaque colours reaches kPictureContrast against
// `background`; otherwise with a one-pixel outline in `outline` around its shapes, drawn on
// its transparent pixels.
QPixmap ReadablePicture(const QPixmap& picture, const QColor& background, const QColor& outline);

// A built-in picture as an icon that draws ReadablePicture against the application palette's
// window colour, outlined in its window text colour, at each paint: it follows a theme that
// changes while the program runs. A picture the user chose is no built-in one and is shown as
// it is.
QIcon BuiltInPicture(const QPixmap& picture);

} // namespace platform
