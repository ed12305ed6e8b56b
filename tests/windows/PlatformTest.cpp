/*
 * Checks the platform layer against real files, folders, widgets and events: string table,
 * bitmaps, colours and fonts, settings and lock folders, escaped exceptions and Caps Lock. Qt Test
 * runs the private slots in the order of their declaration, and a slot ending in _data fills the
 * rows that the slot of the same name fetches one by one. They share one process, so environment
 * variables are put back through EnvGuard, files live in temporary folders, and the Caps Lock
 * state is switched off again by its own test. main creates the application object first, since
 * widgets and pixmaps need it.
 */
#include "TestEnv.h"

#include "platform/Application.h"
#include "platform/Bitmap.h"
#include "platform/Desktop.h"
#include "platform/Fonts.h"
#include "platform/MessageBox.h"
#include "platform/Session.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "platform/Xdg.h"

#include <QBitmap>
#include <QBuffer>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTest>

#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether the pixel at (x, y) of `pixmap` is drawn (not masked out).
bool Opaque(const QPixmap& pixmap, int x, int y) {
    // In a mask 1 means drawn. A pixmap without an alpha channel has no mask, so this answers
    // false for all of its pixels; it is meant for pictures that have a transparent part.
    return pixmap.mask().toImage().pixelIndex(x, y) == 1;
}

mode_t ModeOf(const QString& path) {
    // lstat looks at a link itself and not at its target. The structure starts zeroed, so a path
    // that cannot be read gives mode 0, which matches no expected mode.
    struct stat st {};
    lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

// Environment changes that the test takes back when it ends.
class EnvGuard {
public:
    // qgetenv returns an empty array both for an unset variable and for an empty one, so had_
    // remembers which it was. Only the pointer to the name is kept: pass a literal or something
    // that outlives the guard.
    explicit EnvGuard(const char* name)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {}
    // Runs on an early return from a failed check as well, so one failure does not spill into the
    // next test.
    ~EnvGuard() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

} // namespace

class PlatformTest : public QObject {
    Q_OBJECT

private slots:
    void stringTableHasEveryEntry();
    void stringTableTexts_data();
    void stringTableTexts();

    void builtInPicturesAreTransparentOnWhite();
    void bottomLeftColourIsMaskedEverywhere();
    void nonBitmapsAreRefused();
    void brokenBitmapsAreRefused_data();
    void brokenBitmapsAreRefused();

    void colourNumbers_data();
    void colourNumbers();
    void windowTextColour();
    void fontHeight_data();
    void fontHeight();
    void fontValuesApplyInOrderAndOnlyAddStyles();
    void valuesOfFontRoundTrip();
    void fontColourThroughPalette();

    void configHomeFollowsEnvironment();
    void dataHomeFollowsEnvironment();
    void lockFolderIsTheSettingsFolderWhateverTheRuntimeFolder();
    void lockFolderRefusesUnsafe();

    void escapedExceptionShowsMessageAndGoesOn();
    void capsLockFromKeyEvents();
};

void PlatformTest::stringTableHasEveryEntry() {
    int entries = 0;
    // The ids go up in steps of 4: (528 - 100) / 4 + 1 = 108 of them. Id 328 has no text, which
    // leaves 107.
    for (int id = 100; id <= 528; id += 4) {
        if (!LoadStr(id).isEmpty()) {
            ++entries;
        }
    }
    QCOMPARE(entries, 107);
}

void PlatformTest::stringTableTexts_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    QTest::newRow("first") << 100 << "OK";
    QTest::newRow("caption of word wrap") << 216 << "&Word-wrap note";
    QTest::newRow("hint of word wrap") << 220 << "&Word-wrap notes";
    QTest::newRow("typo kept") << 228 << "Navigate throught notes";
    QTest::newRow("long hint") << 164
                               << "Close window, you can then restore it using the icon in the "
                                  "system tray";
    QTest::newRow("last") << 528 << "Close";
    // An id without a text gives an empty string, whether it lies in a gap, between two entries or
    // outside the range.
    QTest::newRow("gap in the table") << 328 << "";
    QTest::newRow("between entries") << 101 << "";
    QTest::newRow("below the table") << 96 << "";
    QTest::newRow("above the table") << 532 << "";
}

void PlatformTest::stringTableTexts() {
    QFETCH(int, id);
    QFETCH(QString, text);
    QCOMPARE(LoadStr(id), text);
}

void PlatformTest::builtInPicturesAreTransparentOnWhite() {
    // Where each picture surely has paint: the bars, the triangles' middle row, the signs.
    const struct {
        const char* name;
        int x, y;
        QColor colour;
    } pictures[] = {
        {"first", 8, 15, QColor(0, 0, 255)}, {"previous", 10, 15, QColor(0, 0, 255)},
        {"next", 10, 15, QColor(0, 0, 255)}, {"last", 23, 15, QColor(0, 0, 255)},
        {"new", 15, 3, QColor(0, 128, 0)},   {"remove", 3, 15, QColor(255, 0, 0)},
    };
    for (const auto& p : pictures) {
        const QString path = QStringLiteral(":/images/%1.bmp").arg(QLatin1String(p.name));
        const std::optional<QPixmap> pixmap = platform::LoadBitmap(path);
        // Must stop here on failure: the lines below dereference the optional.
        QVERIFY2(pixmap, qPrintable(path));
        QCOMPARE(pixmap->size(), QSize(32, 32));
        QCOMPARE(QImage(path, "BMP").format(), QImage::Format_Indexed8); // 16 colours
        // Reads the file again without the loader, to show that the chosen point has the expected
        // paint before its mask is judged.
        QCOMPARE(QImage(path, "BMP").pixelColor(p.x, p.y), p.colour);
        QVERIFY(Opaque(*pixmap, p.x, p.y));
        // (0, 31) is the bottom left corner, whose colour becomes transparent; the opposite corner
        // (31, 0) must vanish too, as it has the same ground.
        QVERIFY(!Opaque(*pixmap, 0, 31));
        QVERIFY(!Opaque(*pixmap, 31, 0));
    }
    const QImage logo(QStringLiteral(":/images/logo.bmp"), "BMP");
    QCOMPARE(logo.size(), QSize(109, 140));
    QVERIFY(!QImage(QStringLiteral(":/images/quillet.png")).isNull());
}

void PlatformTest::bottomLeftColourIsMaskedEverywhere() {
    // Grey ground, a black square: the ground vanishes wherever it is, not only at the corner.
    QTemporaryDir dir;
    // The ground is grey and not white, so a loader that simply masked white would fail. The
    // bottom left pixel is (0, 5), and the square fills columns 2 to 4 of rows 1 and 2.
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    for (int y = 1; y <= 2; ++y) {
        for (int x = 2; x <= 4; ++x) {
            image.setPixelColor(x, y, Qt::black);
        }
    }
    const QString path = dir.filePath(QStringLiteral("square.bmp"));
    QVERIFY(image.save(path, "BMP"));

    const std::optional<QPixmap> pixmap = platform::LoadBitmap(path);
    QVERIFY(pixmap);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            QCOMPARE(Opaque(*pixmap, x, y), image.pixelColor(x, y) == Qt::black);
        }
    }
}

void PlatformTest::nonBitmapsAreRefused() {
    QTemporaryDir dir;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString pngNamedBmp = dir.filePath(QStringLiteral("disguised.bmp"));
    // The format argument decides what is written, whatever the name ends in. The loader has to
    // refuse the content although the suffix fits.
    QVERIFY(image.save(pngNamedBmp, "PNG"));
    QFile text(dir.filePath(QStringLiteral("notes.bmp")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    // Starts with the two letters that mark a bitmap, so a check of those alone would let it
    // through.
    text.write("BM but nothing after it");
    text.close();

    QVERIFY(!platform::LoadBitmap(pngNamedBmp));
    QVERIFY(!platform::LoadBitmap(text.fileName()));
    QVERIFY(!platform::LoadBitmap(dir.filePath(QStringLiteral("missing.bmp"))));
    // A path that exists but is a folder.
    QVERIFY(!platform::LoadBitmap(dir.path()));
}

namespace {

// A 16 by 16 bitmap of 24 bits on a white corner: a 54-byte header and 16 rows of 48 bytes.
QByteArray Bitmap16() {
    // Three bytes a pixel make rows of 16 * 3 = 48 bytes. That is a multiple of 4, so the rows
    // have no padding and the cuts made below fall exactly between rows.
    QImage image(16, 16, QImage::Format_RGB888);
    image.fill(QColor(10, 20, 30));
    image.setPixelColor(0, 15, Qt::white); // the transparent colour
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// Overwrites four bytes in place, lowest byte first, as bitmap headers store numbers: -16 becomes
// F0 FF FF FF. The array does not grow, so at + 3 must lie inside it.
void PutLe32(QByteArray& bytes, int at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

} // namespace

void PlatformTest::brokenBitmapsAreRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QPoint>("opaque"); // where a whole picture has paint
    const QByteArray whole = Bitmap16();
    // 822 bytes. The rows below count on this layout: the header holds the start of the pixels at
    // offset 10, the width at 18, the height at 22, the compression at 30 and the image size at
    // 34.
    QCOMPARE(whole.size(), 54 + 16 * 48);
    QTest::newRow("whole") << whole << true << QPoint(3, 3);
    // Read from the top, the white corner's row comes first.
    QByteArray topDown = whole;
    // A negative height means that the first stored row is the top one. The white pixel moves from
    // (0, 15) to (0, 0), the bottom left colour is now the dark ground, and so white is the only
    // paint left. Writing to the copy leaves the shared original as it was.
    PutLe32(topDown, 22, static_cast<std::uint32_t>(-16));
    QTest::newRow("whole, rows from the top") << topDown << true << QPoint(0, 0);
    QTest::newRow("header and one byte") << whole.left(55) << false << QPoint();
    // 54 + 384 = 438 bytes: a complete header and eight complete rows, with the other eight
    // absent.
    QTest::newRow("half the rows") << whole.left(54 + 8 * 48) << false << QPoint();
    QTest::newRow("one byte short") << whole.left(whole.size() - 1) << false << QPoint();
    QTest::newRow("header alone") << whole.left(54) << false << QPoint();
    QTest::newRow("empty file") << QByteArray() << false << QPoint();
    QByteArray wide = whole;
    // The largest signed 32-bit number; three bytes for each pixel of such a row no longer fit in
    // 32 bits.
    PutLe32(wide, 18, 0x7FFFFFFF);
    QTest::newRow("absurd width") << wide << false << QPoint();
    QByteArray high = whole;
    // 48 bytes a row times 2^30 rows is 3 * 2^34, which leaves 0 in 32 bits. A size worked out in
    // 32 bits would seem to fit the file.
    PutLe32(high, 22, 0x40000000);
    QTest::newRow("absurd height") << high << false << QPoint();
    QByteArray lowest = whole;
    // The lowest signed 32-bit number, which has no positive counterpart in 32 bits, so it cannot
    // simply be negated like the -16 above.
    PutLe32(lowest, 22, 0x80000000);
    QTest::newRow("lowest height") << lowest << false << QPoint();
    QByteArray farData = whole;
    // Added up in 32 bits, this start plus the 768 bytes of pixels wraps round to 752, which would
    // seem to lie inside the file.
    PutLe32(farData, 10, 0xFFFFFFF0);
    QTest::newRow("pixels beyond the file") << farData << false << QPoint();
    QByteArray runs = whole;
    PutLe32(runs, 30, 1); // run-length coded, with an image size the file does not hold
    PutLe32(runs, 34, 100000);
    QTest::newRow("runs beyond the file") << runs << false << QPoint();
}

void PlatformTest::brokenBitmapsAreRefused() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, loads);
    QFETCH(QPoint, opaque);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("picture.bmp")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing writes out what is buffered, so the loader sees the whole file.
    file.close();
    const std::optional<QPixmap> pixmap = platform::LoadBitmap(file.fileName());
    QCOMPARE(pixmap.has_value(), loads);
    if (loads) {
        QCOMPARE(pixmap->size(), QSize(16, 16));
        QVERIFY(Opaque(*pixmap, opaque.x(), opaque.y()));
    }
}

void PlatformTest::colourNumbers_data() {
    QTest::addColumn<uint>("number");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("black") << 0x00000000u << QColor(0, 0, 0);
    QTest::newRow("red is the low byte") << 0x000000FFu << QColor(255, 0, 0);
    QTest::newRow("green") << 0x00008000u << QColor(0, 128, 0);
    QTest::newRow("blue is the third byte") << 0x00FF0000u << QColor(0, 0, 255);
    // The bytes run the other way from a usual hex colour: 0x56 is red, 0x34 green and 0x12 blue.
    QTest::newRow("mixed") << 0x00123456u << QColor(0x56, 0x34, 0x12);
    QTest::newRow("white") << 0x00FFFFFFu << QColor(255, 255, 255);
}

void PlatformTest::colourNumbers() {
    QFETCH(uint, number);
    QFETCH(QColor, colour);
    // Magenta is in none of the rows, so it would show up if the fallback were taken for an
    // ordinary number.
    QCOMPARE(platform::ColorFromNumber(number, Qt::magenta), colour);
    QCOMPARE(platform::NumberFromColor(colour), number);
}

void PlatformTest::windowTextColour() {
    // This number holds no colour of its own: reading it yields the caller's fallback, and an
    // invalid QColor is written back as the same number.
    QCOMPARE(platform::ColorFromNumber(0xFF000008u, QColor(10, 20, 30)), QColor(10, 20, 30));
    QCOMPARE(platform::NumberFromColor(QColor()), 0xFF000008u);
}

void PlatformTest::fontHeight_data() {
    QTest::addColumn<double>("points");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("height");
    // The height is minus the size in pixels, rounded, at 96 dpi: 8 * 96 / 72 = 10.67 gives -11,
    // and 10 points make 13.33, so -13. Another screen resolution would change the rows given in
    // points.
    QTest::newRow("8 points") << 8.0 << 0 << -11;
    QTest::newRow("10 points") << 10.0 << 0 << -13;
    QTest::newRow("12 points") << 12.0 << 0 << -16;
    QTest::newRow("6 points") << 6.0 << 0 << -8;
    QTest::newRow("sized in pixels") << 0.0 << 20 << -20;
}

void PlatformTest::fontHeight() {
    QFETCH(double, points);
    QFETCH(int, pixels);
    QFETCH(int, height);
    QFont font(QStringLiteral("DejaVu Sans"));
    // A font is sized either in points or in pixels, and setting one drops the other. A pixels
    // value of 0 marks the rows given in points.
    if (pixels > 0) {
        font.setPixelSize(pixels);
    } else {
        font.setPointSizeF(points);
    }
    QCOMPARE(platform::FontHeight(font), height);
}

void PlatformTest::fontValuesApplyInOrderAndOnlyAddStyles() {
    QFont base(QStringLiteral("DejaVu Sans"));
    base.setPointSize(8);
    base.setBold(true);
    store::FontValues values;
    values.face = "DejaVu Serif";
    values.size = 14;
    values.italic = true;
    values.strikeout = true;

    // All seven read: face and size set, italic and strike-out added, bold kept although the
    // profile says false.
    QFont all = platform::FontWithValues(base, values, 7);
    // family() returns the name asked for, so this holds even where the font is not installed.
    QCOMPARE(all.family(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(all.pointSize(), 14);
    QVERIFY(all.bold());
    QVERIFY(all.italic());
    QVERIFY(!all.underline());
    QVERIFY(all.strikeOut());

    // Reading stopped after the colour: the size and styles stay as they were.
    QFont two = platform::FontWithValues(base, values, 2);
    QCOMPARE(two.family(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(two.pointSize(), 8);
    QVERIFY(!two.italic());

    // An empty face and an impossible size leave the font's own.
    values.face.clear();
    values.size = 0;
    QFont kept = platform::FontWithValues(base, values, 7);
    QCOMPARE(kept.family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(kept.pointSize(), 8);
}

void PlatformTest::valuesOfFontRoundTrip() {
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSize(11);
    font.setItalic(true);
    font.setUnderline(true);
    const store::FontValues values = platform::ValuesOfFont(font, QColor(0, 128, 0));
    QCOMPARE(QString::fromStdString(values.face), QStringLiteral("DejaVu Serif"));
    QCOMPARE(values.color, 0x00008000u);
    QCOMPARE(values.size, 11);
    QVERIFY(!values.bold && values.italic && values.underline && !values.strikeout);

    // The starting font must be without styles: they are only ever added, so a bold base would
    // stay bold and differ from the original.
    QFont again = platform::FontWithValues(QFont(QStringLiteral("DejaVu Sans")), values, 7);
    QCOMPARE(again, font);

    QFont pixels(QStringLiteral("DejaVu Sans"));
    pixels.setPixelSize(16); // 12 points at 96 dpi
    // 16 * 72 / 96 = 12: a font sized in pixels is stored in points all the same.
    QCOMPARE(platform::ValuesOfFont(pixels, QColor()).size, 12);
    QCOMPARE(platform::ValuesOfFont(pixels, QColor()).color, 0xFF000008u);
}

void PlatformTest::fontColourThroughPalette() {
    QLineEdit edit;
    QLabel label;
    // Read before anything is changed, to compare with after the reset.
    const QColor standardText = platform::FontColorOf(&edit);
    // The two draw their text with different palette roles, Text for the edit and WindowText for
    // the label, as the checks after the loop show.
    for (QWidget* widget : {static_cast<QWidget*>(&edit), static_cast<QWidget*>(&label)}) {
        platform::SetFontColor(widget, QColor(128, 0, 0));
        QCOMPARE(platform::FontColorOf(widget), QColor(128, 0, 0));
    }
    QCOMPARE(edit.palette().color(QPalette::Text), QColor(128, 0, 0));
    QCOMPARE(label.palette().color(QPalette::WindowText), QColor(128, 0, 0));
    // An invalid colour takes the setting back, so the edit shows its standard text colour again.
    platform::SetFontColor(&edit, QColor());
    QCOMPARE(platform::FontColorOf(&edit), standardText);

    // The text alone takes the colour: the scroll bars' arrows and the list's header, which
    // draw with the other text roles, keep theirs.
    QPlainTextEdit memo;
    QTableWidget list(2, 2);
    const QPalette standard = QApplication::palette(memo.verticalScrollBar());
    for (QAbstractScrollArea* control :
         {static_cast<QAbstractScrollArea*>(&memo), static_cast<QAbstractScrollArea*>(&list)}) {
        platform::SetFontColor(control, QColor(0, 0, 200));
        QCOMPARE(platform::FontColorOf(control), QColor(0, 0, 200));
        // Child widgets inherit the roles set on their parent, so a colour put into these roles
        // would reach the scroll bars and the header as well.
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText}) {
            QCOMPARE(control->verticalScrollBar()->palette().color(role), standard.color(role));
            QCOMPARE(control->palette().color(role), standard.color(role));
        }
    }
    QCOMPARE(list.horizontalHeader()->palette().color(QPalette::ButtonText),
             standard.color(QPalette::ButtonText));
}

void PlatformTest::configHomeFollowsEnvironment() {
    EnvGuard config("XDG_CONFIG_HOME"), home("HOME");
    qputenv("HOME", "/home/anne");
    qputenv("XDG_CONFIG_HOME", "/tmp/elsewhere");
    QCOMPARE(platform::xdg::ConfigHome(), QStringLiteral("/tmp/elsewhere"));
    const store::HiveLocation hive = platform::xdg::HiveFiles();
    QCOMPARE(hive.hiveFile.string(), std::string("/tmp/elsewhere/Quillet/registry.reg"));
    QCOMPARE(hive.autostartFile.string(), std::string("/tmp/elsewhere/autostart/Quillet.desktop"));

    // An empty or relative value counts as unset, and the path is then built from HOME.
    for (const char* fallback : {"", "relative/config"}) {
        qputenv("XDG_CONFIG_HOME", fallback);
        QCOMPARE(platform::xdg::ConfigHome(), QStringLiteral("/home/anne/.config"));
    }
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(platform::xdg::ConfigHome(), QStringLiteral("/home/anne/.config"));
}

void PlatformTest::dataHomeFollowsEnvironment() {
    EnvGuard data("XDG_DATA_HOME"), home("HOME");
    qputenv("HOME", "/home/anne");
    qputenv("XDG_DATA_HOME", "/tmp/elsewhere");
    QCOMPARE(platform::xdg::DataHome(), QStringLiteral("/tmp/elsewhere"));
    QCOMPARE(platform::xdg::RecoveryFolder().string(),
             std::string("/tmp/elsewhere/Quillet/.recovery"));
    // The same rule as for the settings: only an absolute path is taken.
    for (const char* fallback : {"", "relative/data"}) {
        qputenv("XDG_DATA_HOME", fallback);
        QCOMPARE(platform::xdg::DataHome(), QStringLiteral("/home/anne/.local/share"));
    }
    qunsetenv("XDG_DATA_HOME");
    QCOMPARE(platform::xdg::RecoveryFolder().string(),
             std::string("/home/anne/.local/share/Quillet/.recovery"));
}

void PlatformTest::lockFolderIsTheSettingsFolderWhateverTheRuntimeFolder() {
    EnvGuard runtime("XDG_RUNTIME_DIR"), config("XDG_CONFIG_HOME");
    QTemporaryDir dir;
    // This folder does not exist yet. The first call has to create it and the Quillet folder
    // inside it, both with mode 0700; the later rounds find them already there.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    const QString settings = dir.filePath(QStringLiteral("config/Quillet"));
    const QString open = dir.filePath(QStringLiteral("open"));
    const QString good = dir.filePath(QStringLiteral("good"));
    QVERIFY(QDir().mkpath(open));
    QVERIFY(QDir().mkpath(good));
    // mkpath leaves the mode to the umask, so this folder is set to 0700 explicitly, while the
    // other one keeps whatever the umask grants to group and others.
    QVERIFY(QFile::setPermissions(good, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::link(good, dir.filePath(QStringLiteral("link"))));

    // The runtime folder: unset, relative, open to others, a link, missing, a good one. Only the
    // good one holds the earlier releases' lock too.
    const struct {
        QString value;
        bool usable;
    } runtimes[] = {{QString(), false},
                    {QStringLiteral("relative"), false},
                    {open, false},
                    {dir.filePath(QStringLiteral("link")), false},
                    {dir.filePath(QStringLiteral("missing")), false},
                    {good, true}};
    for (const auto& value : runtimes) {
        // A null string stands for an unset variable, which an empty string could not express.
        if (value.value.isNull()) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(value.value));
        }
        const platform::xdg::LockPlace place = platform::xdg::LockFolder();
        // The settings folder is the answer in each round; only RuntimeLockFolder depends on the
        // variable.
        QCOMPARE(place.folder, settings);
        QVERIFY2(place.fd >= 0, qPrintable(place.problem));
        QCOMPARE(ModeOf(settings), mode_t(0700));
        QCOMPARE(ModeOf(dir.filePath(QStringLiteral("config"))), mode_t(0700));
        QCOMPARE(platform::xdg::RuntimeLockFolder().fd >= 0, value.usable);
    }
}

void PlatformTest::lockFolderRefusesUnsafe() {
    EnvGuard runtime("XDG_RUNTIME_DIR"), config("XDG_CONFIG_HOME");
    // Leaves the settings folder as the only thing that varies.
    qunsetenv("XDG_RUNTIME_DIR");
    // Each makes the settings folder into something that others could steer or hold, and the
    // refusal says what is wrong with it by the rule that it breaks.
    struct Case {
        const char* name;
        // Puts the unsuitable thing at the given path and returns whether that worked. The second
        // argument is a spare folder, which the link uses as its target.
        std::function<bool(const QByteArray&, const QTemporaryDir&)> make;
        QString words;
    };
    const Case cases[] = {
        {"a link",
         [](const QByteArray& path, const QTemporaryDir& other) {
             // The target is a proper folder of the same user, so the link itself is the only
             // reason to refuse.
             return symlink(QFile::encodeName(other.path()).constData(), path.constData()) == 0;
         },
         "it is a symbolic link"},
        {"mode 0777",
         [](const QByteArray& path, const QTemporaryDir&) {
             // mkdir's mode is cut down by the umask, so under 022 asking for 0777 would give
             // 0755; chmod sets it exactly.
             return mkdir(path.constData(), 0700) == 0 && chmod(path.constData(), 0777) == 0;
         },
         "its mode is 0777, which lets others write in it"},
        {"mode 0720",
         [](const QByteArray& path, const QTemporaryDir&) {
             // Write permission for the group alone is enough for a refusal.
             return mkdir(path.constData(), 0700) == 0 && chmod(path.constData(), 0720) == 0;
         },
         "its mode is 0720, which lets others write in it"},
        {"a file",
         [](const QByteArray& path, const QTemporaryDir&) {
             QFile file(QFile::decodeName(path));
             return file.open(QIODevice::WriteOnly);
         },
         "it is not a folder"},
        {"another user's",
         [](const QByteArray& path, const QTemporaryDir&) {
             // Only root may give a folder away, hence the check for it in the loop below.
             return mkdir(path.constData(), 0700) == 0 &&
                    chown(path.constData(), 65534, 65534) == 0;
         },
         "it belongs to another user"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir, other;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
        const QString settings = dir.filePath(QStringLiteral("Quillet"));
        // Passes over this one case. QSKIP would leave the function and drop the checks after the
        // loop too.
        if (geteuid() != 0 && c.words.contains("another user")) {
            qInfo("not root: a folder of another owner cannot be made here");
            continue;
        }
        QVERIFY2(c.make(QFile::encodeName(settings), other), c.name);
        const platform::xdg::LockPlace place = platform::xdg::LockFolder();
        QCOMPARE(place.fd, -1);
        // Compares the whole sentence, so a folder refused for the wrong reason fails as well.
        QCOMPARE(place.problem,
                 "The folder \"" + settings + "\" cannot hold the lock: " + c.words + ".");
    }

    // What no one else may write is fine, whoever may read it.
    for (const mode_t mode : {0700, 0750, 0755}) {
        QTemporaryDir dir;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
        const QByteArray settings = QFile::encodeName(dir.filePath(QStringLiteral("Quillet")));
        QVERIFY(mkdir(settings.constData(), 0700) == 0 && chmod(settings.constData(), mode) == 0);
        QVERIFY(platform::xdg::LockFolder().fd >= 0);
    }
}

void PlatformTest::escapedExceptionShowsMessageAndGoesOn() {
    QPushButton failing(QStringLiteral("fail"));
    QPushButton working(QStringLiteral("work"));
    int worked = 0;
    connect(&failing, &QPushButton::clicked, [] { throw std::runtime_error("Disk full"); });
    connect(&working, &QPushButton::clicked, [&worked] { ++worked; });
    failing.show();
    working.show();

    QString title, text;
    int buttons = 0;
    // Has to be arranged before the click: the message box runs inside mouseClick and holds it up
    // until someone answers.
    AnswerNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // A failed check in here ends only the lambda and not the test, so the values are carried
        // out and compared afterwards.
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        buttons = static_cast<int>(box->buttons().size());
        QTest::keyClick(box, Qt::Key_Return);
    });
    QTest::mouseClick(&failing, Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("Quillet"));
    QCOMPARE(text, QStringLiteral("Disk full"));
    QCOMPARE(buttons, 1);

    // Shows that events are still delivered after the exception: the second button's slot runs.
    QTest::mouseClick(&working, Qt::LeftButton);
    QCOMPARE(worked, 1);
}

void PlatformTest::capsLockFromKeyEvents() {
    // Under Wayland the key events carry xkb's modifiers; Lock is Caps Lock, held or locked.
    QLineEdit edit;
    // Sends one key event straight to the edit and returns the state read just after it. In the
    // native modifiers 0x2 is Lock and 0x1 is Shift.
    const auto send = [&edit](QEvent::Type type, quint32 nativeModifiers) {
        QKeyEvent key(type, Qt::Key_A, Qt::NoModifier, 38, 0x61, nativeModifiers, "a");
        QApplication::sendEvent(&edit, &key);
        return platform::CapsLockFromKeyEvents();
    };
    // The state belongs to the whole process, so this holds only if no earlier test sent a key
    // with Lock set.
    QVERIFY(!platform::CapsLockFromKeyEvents());
    // A change is told as it happens (the indicator follows it without polling), once.
    int told = 0;
    platform::SetCapsLockFromKeyEventsHook([&told] { ++told; });
    QVERIFY(send(QEvent::KeyPress, 0x2));
    QCOMPARE(told, 1);
    // 0x3 still has the Lock bit, so the state stays on and the hook is not called a second time.
    QVERIFY(send(QEvent::KeyRelease, 0x2 | 0x1)); // Shift held as well
    QCOMPARE(told, 1);
    QVERIFY(!send(QEvent::KeyPress, 0x1));
    QCOMPARE(told, 2);
    // The hook refers to a local variable, so it must be removed before this function returns.
    platform::SetCapsLockFromKeyEventsHook({});
    // The Caps Lock key's own release already tells the new state.
    QVERIFY(send(QEvent::KeyRelease, 0x2));
    QVERIFY(!send(QEvent::KeyRelease, 0));
    // Other events say nothing about it.
    send(QEvent::KeyPress, 0x2);
    QFocusEvent focus(QEvent::FocusOut);
    QApplication::sendEvent(&edit, &focus);
    QVERIFY(platform::CapsLockFromKeyEvents());
    // Off the Wayland platform the indicator never reads it from keys.
    if (!platform::NativeWayland()) {
        // The key events have just left their state on, so a false answer here comes from
        // somewhere else.
        QVERIFY(!platform::CapsLockOn());
    }
    // Leaves the shared state off for whatever runs next.
    send(QEvent::KeyPress, 0);
}

int main(int argc, char** argv) {
    // The tests run under the program's own application class in place of the plain one that
    // QTEST_MAIN would create. It is declared before the test object, so it also outlives it.
    platform::QuilletApplication app(argc, argv);
    PlatformTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PlatformTest.moc"
