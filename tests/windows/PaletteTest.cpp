// Colours and pictures that stay readable in any palette.

#include "TestEnv.h"

#include "platform/Palette.h"

#include <QApplication>
#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QTest>

#include <cmath>

namespace {

// The two window colours bracket the cases below: pure blue reads well on the light one but
// reaches only about 1.89 to 1 on the dark one.
const QColor kLightWindow(0xef, 0xef, 0xef); // Qt's own palette
const QColor kDarkWindow(0x22, 0x20, 0x20);  // qt6ct's "darker" scheme

// A blue square on a white ground, the white drawn transparent, as the built-in pictures are.
QPixmap BluePicture() {
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The square covers pixels 8 to 23 both ways, so an outline one pixel wide falls on 7 and 24.
    // The painter is a temporary that ends with this statement, before the image is converted.
    QPainter(&image).fillRect(8, 8, 16, 16, QColor(0, 0, 255));
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setMask(pixmap.createMaskFromColor(Qt::white, Qt::MaskInColor));
    return pixmap;
}

QImage Argb(const QPixmap& pixmap) {
    // QImage's comparison also looks at the format, so both sides are brought to one that keeps
    // alpha.
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class PaletteTest : public QObject {
    Q_OBJECT

private slots:
    void contrastRatio_data() {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        // The ratio is (lighter + 0.05) / (darker + 0.05) in luminance: 1.05 / 0.05 = 21 here, and
        // pure red on white gives 1.05 / 0.2626, about 4.0.
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("equal colours") << QColor(Qt::red) << QColor(Qt::red) << 1.0;
        QTest::newRow("either order") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("the lightest grey for text on white")
            << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
        QTest::newRow("red on white") << QColor(Qt::red) << QColor(Qt::white) << 4.0;
        QTest::newRow("red on the light window") << QColor(Qt::red) << kLightWindow << 3.47;
        QTest::newRow("blue on the dark window") << QColor(0, 0, 255) << kDarkWindow << 1.89;
    }
    void contrastRatio() {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        // The expected figures are rounded to two decimals, hence the tolerance.
        QVERIFY2(qAbs(platform::ContrastRatio(a, b) - ratio) < 0.01,
                 qPrintable(QString::number(platform::ContrastRatio(a, b))));
    }

    // Every channel value weighs as the sRGB curve says, to the last bit.
    void everyChannelValueIsMadeLinear() {
        for (int value = 0; value <= 255; ++value) {
            const double v = value / 255.0;
            // The straight part of the curve ends between 10 (0.0392) and 11 (0.0431). The
            // comparisons below are exact, so this must use the same operations in the same order
            // as the tested code; another grouping could differ in the last bit.
            const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            QVERIFY2(platform::RelativeLuminance(QColor(value, 0, 0)) == 0.2126 * linear,
                     qPrintable(QString::number(value)));
            QVERIFY2(platform::RelativeLuminance(QColor(0, value, 0)) == 0.7152 * linear,
                     qPrintable(QString::number(value)));
            QVERIFY2(platform::RelativeLuminance(QColor(0, 0, value)) == 0.0722 * linear,
                     qPrintable(QString::number(value)));
        }
    }

    void readableTextColor_data() {
        QTest::addColumn<QColor>("wanted");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<bool>("kept");
        QTest::newRow("maroon on white is kept") << QColor(128, 0, 0) << QColor(Qt::white) << true;
        QTest::newRow("red on the light window") << QColor(Qt::red) << kLightWindow << false;
        QTest::newRow("red on the dark window") << QColor(Qt::red) << kDarkWindow << false;
        // Red reaches 5.25 on black and stays, but only about 4.05 on the dark window and is
        // changed, so these two rows close in on kTextContrast from both sides.
        QTest::newRow("red on black is kept") << QColor(Qt::red) << QColor(Qt::black) << true;
        QTest::newRow("blue on a mid grey")
            << QColor(0, 0, 255) << QColor(0x80, 0x80, 0x80) << false;
        QTest::newRow("black on black") << QColor(Qt::black) << QColor(Qt::black) << false;
    }
    void readableTextColor() {
        QFETCH(QColor, wanted);
        QFETCH(QColor, background);
        QFETCH(bool, kept);
        const QColor shown = platform::ReadableTextColor(wanted, background);
        QVERIFY2(platform::ContrastRatio(shown, background) >= platform::kTextContrast,
                 qPrintable(shown.name() + " reaches " +
                            QString::number(platform::ContrastRatio(shown, background))));
        QCOMPARE(shown == wanted, kept);
        if (!kept) {
            // A shade of the same colour, not the palette's black or white, wherever one reads.
            const bool darker =
                platform::RelativeLuminance(shown) < platform::RelativeLuminance(background);
            // Black on black has no hue to keep, so only the contrast is checked there.
            if (wanted != background) {
                QCOMPARE(shown.hue(), wanted.hue());
                QVERIFY(shown != QColor(darker ? Qt::black : Qt::white));
            }
        }
    }

    void aPictureGetsAnOutlineWhereItWouldNotBeSeen() {
        const QPixmap picture = BluePicture();
        // Blue on the light window has a ratio of about 7.5, so the picture must come back pixel
        // for pixel, without a trace of the black passed as outline colour.
        QCOMPARE(Argb(platform::ReadablePicture(picture, kLightWindow, Qt::black)), Argb(picture));

        const QImage outlined = Argb(platform::ReadablePicture(picture, kDarkWindow, Qt::white));
        QCOMPARE(outlined.pixelColor(16, 16), QColor(0, 0, 255));
        // One pixel around the shape, the corners too, and nothing further out.
        for (const QPoint at : {QPoint(7, 16), QPoint(24, 16), QPoint(16, 7), QPoint(7, 7)}) {
            QCOMPARE(outlined.pixelColor(at), QColor(Qt::white));
        }
        // (6, 16) lies two pixels left of the square and (25, 25) just past the outline's corner
        // at (24, 24).
        for (const QPoint at : {QPoint(6, 16), QPoint(0, 0), QPoint(25, 25)}) {
            QCOMPARE(qAlpha(outlined.pixel(at)), 0);
        }
    }

    void aBuiltInPictureFollowsTheApplicationPalette() {
        const QPalette before = QApplication::palette();
        // The icon is made once, before the palette changes, so what follows shows that it picks
        // its picture when asked for a pixmap.
        const QIcon icon = platform::BuiltInPicture(BluePicture());
        QCOMPARE(Argb(icon.pixmap(32, 32)), Argb(BluePicture()));

        QPalette dark = before;
        dark.setColor(QPalette::Window, kDarkWindow);
        dark.setColor(QPalette::WindowText, Qt::white);
        QApplication::setPalette(dark);
        const QImage shown = Argb(icon.pixmap(32, 32));
        // The palette belongs to the whole application. It goes back before the checks, because a
        // failing QCOMPARE returns at once and would leave later tests in the dark palette.
        QApplication::setPalette(before);
        QCOMPARE(shown.pixelColor(7, 16), QColor(Qt::white));
        // Asking again after the switch back shows that the outlined picture is not kept for good.
        QCOMPARE(Argb(icon.pixmap(32, 32)), Argb(BluePicture()));
    }
};

QTEST_MAIN(PaletteTest)
#include "PaletteTest.moc"
