#include "platform/Fonts.h"

#include "platform/Text.h"
#include "store/HiveLayout.h"

#include <QApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace platform {

namespace {

double LogicalDpiY() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

// A font sized in pixels reports no point size of its own.
double PointsOf(const QFont& font) {
    return font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF();
}

// Edits and lists draw their text with the Text role, whatever their foreground role is; labels
// with their foreground role.
QPalette::ColorRole TextRoleOf(const QWidget* widget) {
    if (widget->inherits("QAbstractScrollArea") || widget->inherits("QLineEdit")) {
        return QPalette::Text;
    }
    return widget->foregroundRole();
}

} // namespace

QColor ColorFromNumber(std::uint32_t number, const QColor& windowText) {
    if (number == store::hivelayout::kWindowTextColor) {
        return windowText;
    }
    return QColor(static_cast<int>(number & 0xFF), static_cast<int>((number >> 8) & 0xFF),
                  static_cast<int>((number >> 16) & 0xFF));
}

std::uint32_t NumberFromColor(const QColor& color) {
    if (!color.isValid()) {
        return store::hivelayout::kWindowTextColor;
    }
    return static_cast<std::uint32_t>(color.red()) |
           (static_cast<std::uint32_t>(color.green()) << 8) |
           (static_cast<std::uint32_t>(color.blue()) << 16);
}

int FontHeight(const QFont& font) {
    if (font.pixelSize() > 0) {
        return -font.pixelSize();
    }
    return store::FontHeightForPoints(PointsOf(font), LogicalDpiY());
}

QFont FontWithValues(QFont font, const store::FontValues& values, int applied) {
    if (applied >= 1 && !values.face.empty()) {
        font.setFamily(FromStd(values.face));
    }
    // A size of 0 or less cannot be a font; such a stored value leaves the size as it was.
    if (applied >= 3 && values.size > 0) {
        font.setPointSize(values.size);
    }
    if (applied >= 4 && values.bold) {
        font.setBold(true);
    }
    if (applied >= 5 && values.italic) {
        font.setItalic(true);
    }
    if (applied >= 6 && values.underline) {
        font.setUnderline(true);
    }
    if (applied >= 7 && values.strikeout) {
        font.setStrikeOut(true);
    }
    return font;
}

store::FontValues ValuesOfFont(const QFont& font, const QColor& color) {
    store::FontValues values;
    values.face = ToStd(font.family());
    values.color = NumberFromColor(color);
    values.size = qRound(PointsOf(font));
    values.bold = font.bold();
    values.italic = font.italic();
    values.underline = font.underline();
    values.strikeout = font.strikeOut();
    return values;
}

QColor FontColorOf(const QWidget* widget) {
    return widget->palette().color(TextRoleOf(widget));
}

void SetFontColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    const QPalette standard = QApplication::palette(widget);
    // Only the role the control draws its text with: the palette reaches the control's scroll
    // bars and header too, whose arrows and captions draw with the other text roles. The
    // disabled group keeps its greyed colour.
    const QPalette::ColorRole role = TextRoleOf(widget);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, role, color.isValid() ? color : standard.color(group, role));
    }
    widget->setPalette(palette);
}

} // namespace platform
