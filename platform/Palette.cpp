/*
 * Derives contrast ratios from colours and uses them to shift a text colour until it can be read,
 * or to ring a picture's shapes with an outline. The icon engine looks up the application palette
 * each time a pixmap is asked of it, so a theme change shows at the next paint. It keeps the last
 * picture it made and rebuilds it only when the window or outline colour differs.
 */
#include "platform/Palette.h"

#include <QApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSet>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace {

// Undoes the sRGB transfer curve, as luminance adds up only in linear light. Channels up to 10
// take the straight part (10 / 255 is about 0.039), 11 and above the power curve.
double Linear(int channel) {
    const double v = channel / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

QColor Mix(const QColor& from, const QColor& to, double t) {
    const auto at = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(at(from.red(), to.red()), at(from.green(), to.green()),
                  at(from.blue(), to.blue()));
}

// Stops at the first colour that fails. The image must hold 32-bit pixels with straight alpha,
// since the scan lines are read as QRgb. Each distinct value is measured once, and pixels with
// alpha below 128 count as transparent.
bool NeedsOutline(const QImage& image, const QColor& background) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            if (qAlpha(pixel) < 128 || seen.contains(pixel))
                continue;
            seen.insert(pixel);
            if (ContrastRatio(QColor::fromRgb(pixel), background) < kPictureContrast)
                return true;
        }
    }
    return false;
}

// Draws the picture for the palette of the moment; the outlined form is made once per pair of
// window and outline colours.
class BuiltInPictureEngine : public QIconEngine {
public:
    explicit BuiltInPictureEngine(const QPixmap& picture) : picture_(picture) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        QPixmap shown = Current();
        // Only shrinks: a smaller picture keeps its size and paint() centres it. The outline is
        // already drawn by now, so it is scaled along with the shapes.
        if (shown.width() > size.width() || shown.height() > size.height())
            shown = shown.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (mode == QIcon::Disabled || mode == QIcon::Selected) {
            QStyleOption option;
            option.palette = QApplication::palette();
            shown = QApplication::style()->generatedIconPixmap(mode, shown, &option);
        }
        return shown;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const QPixmap shown = pixmap(rect.size(), mode, state);
        const QPoint at = rect.topLeft() + QPoint((rect.width() - shown.width()) / 2,
                                                  (rect.height() - shown.height()) / 2);
        painter->drawPixmap(at, shown);
    }

    // Has to follow the same rule as pixmap(): 32x16 asked to fit 16x16 gives 16x8. The original
    // picture serves here, as the outline does not change the size.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const QSize own = picture_.size();
        return own.width() > size.width() || own.height() > size.height()
                   ? own.scaled(size, Qt::KeepAspectRatio)
                   : own;
    }

    QIconEngine* clone() const override { return new BuiltInPictureEngine(picture_); }
    QString key() const override { return QStringLiteral("QuilletBuiltInPicture"); }

private:
    QPixmap Current() {
        const QPalette palette = QApplication::palette();
        const QColor window = palette.color(QPalette::Window);
        const QColor outline = palette.color(QPalette::WindowText);
        if (window != madeFor_ || outline != outlineColor_ || made_.isNull()) {
            made_ = ReadablePicture(picture_, window, outline);
            madeFor_ = window;
            outlineColor_ = outline;
        }
        return made_;
    }

    QPixmap picture_;
    QPixmap made_;
    QColor madeFor_, outlineColor_;
};

} // namespace

double RelativeLuminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * Linear(rgb.red()) + 0.7152 * Linear(rgb.green()) + 0.0722 * Linear(rgb.blue());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableTextColor(const QColor& wanted, const QColor& background) {
    if (ContrastRatio(wanted, background) >= kTextContrast)
        return wanted;
    // Away from the background: towards black on a light one, towards white on a dark one.
    const QColor end = ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background)
                           ? QColor(Qt::black)
                           : QColor(Qt::white);
    constexpr int kSteps = 64;
    QColor shade = end;
    for (int step = 1; step < kSteps; ++step) {
        shade = Mix(wanted.toRgb(), end, static_cast<double>(step) / kSteps);
        if (ContrastRatio(shade, background) >= kTextContrast)
            break;
    }
    // The loop can run out at step 63 without a hit, which leaves `end` itself. The contrasts of
    // black and white against one background multiply to 21, so the better of the two is at least
    // about 4.58.
    return ContrastRatio(shade, background) >= kTextContrast ? shade : end;
}

QPixmap ReadablePicture(const QPixmap& picture, const QColor& background, const QColor& outline) {
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    if (!NeedsOutline(image, background))
        return picture;
    // The neighbour test reads `image` while the outline goes into this copy; in a single image,
    // new outline pixels would count as shape and the outline would spread.
    QImage outlined = image;
    const QRgb edge = outline.rgb() | 0xFF000000u;
    // Places outside the image count as transparent, so border pixels need no special case.
    const auto opaque = [&image](int x, int y) {
        return x >= 0 && y >= 0 && x < image.width() && y < image.height() &&
               qAlpha(image.pixel(x, y)) >= 128;
    };
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (opaque(x, y))
                continue;
            bool touches = false;
            for (int dy = -1; dy <= 1 && !touches; ++dy)
                for (int dx = -1; dx <= 1 && !touches; ++dx)
                    touches = (dx || dy) && opaque(x + dx, y + dy);
            if (touches)
                outlined.setPixel(x, y, edge);
        }
    }
    QPixmap result = QPixmap::fromImage(outlined);
    result.setDevicePixelRatio(picture.devicePixelRatio());
    return result;
}

QIcon BuiltInPicture(const QPixmap& picture) {
    return QIcon(new BuiltInPictureEngine(picture));
}
