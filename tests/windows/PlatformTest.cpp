#include "TestEnv.h"

#include "platform/Application.h"
#include "platform/Bitmap.h"
#include "platform/Desktop.h"
#include "platform/Fonts.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "platform/Xdg.h"

#include <QBitmap>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>

#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether the pixel at (x, y) of `pixmap` is drawn (not masked out).
bool Opaque(const QPixmap& pixmap, int x, int y) {
    return pixmap.mask().toImage().pixelIndex(x, y) == 1;
}

mode_t ModeOf(const QString& path) {
    struct stat st {};
    lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

// Environment changes that the test takes back when it ends.
class EnvGuard {
public:
    explicit EnvGuard(const char* name)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {}
    ~EnvGuard() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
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

    void colourNumbers_data();
    void colourNumbers();
    void windowTextColour();
    void fontHeight_data();
    void fontHeight();
    void fontValuesApplyInOrderAndOnlyAddStyles();
    void valuesOfFontRoundTrip();
    void fontColourThroughPalette();

    void keepAnsi_data();
    void keepAnsi();
    void lineBreaks_data();
    void lineBreaks();

    void configHomeFollowsEnvironment();
    void lockFolderPrefersRuntimeDir();
    void lockFolderFallsBackToThePrivateSettingsFolder();
    void lockFolderRefusesUnsafe();

    void escapedExceptionShowsMessageAndGoesOn();
    void trayOverride();
    void capsLockOffWithoutX11();
    void terminatedFlag();
};

void PlatformTest::stringTableHasEveryEntry() {
    int entries = 0;
    for (int id = 100; id <= 528; id += 4)
        if (!LoadStr(id).isEmpty())
            ++entries;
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
        const std::optional<QPixmap> pixmap = LoadBitmap(path);
        QVERIFY2(pixmap, qPrintable(path));
        QCOMPARE(pixmap->size(), QSize(32, 32));
        QCOMPARE(QImage(path, "BMP").format(), QImage::Format_Indexed8); // 16 colours
        QCOMPARE(QImage(path, "BMP").pixelColor(p.x, p.y), p.colour);
        QVERIFY(Opaque(*pixmap, p.x, p.y));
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
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    for (int y = 1; y <= 2; ++y)
        for (int x = 2; x <= 4; ++x)
            image.setPixelColor(x, y, Qt::black);
    const QString path = dir.filePath(QStringLiteral("square.bmp"));
    QVERIFY(image.save(path, "BMP"));

    const std::optional<QPixmap> pixmap = LoadBitmap(path);
    QVERIFY(pixmap);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            QCOMPARE(Opaque(*pixmap, x, y), image.pixelColor(x, y) == Qt::black);
}

void PlatformTest::nonBitmapsAreRefused() {
    QTemporaryDir dir;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString pngNamedBmp = dir.filePath(QStringLiteral("disguised.bmp"));
    QVERIFY(image.save(pngNamedBmp, "PNG"));
    QFile text(dir.filePath(QStringLiteral("notes.bmp")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("BM but nothing after it");
    text.close();

    QVERIFY(!LoadBitmap(pngNamedBmp));
    QVERIFY(!LoadBitmap(text.fileName()));
    QVERIFY(!LoadBitmap(dir.filePath(QStringLiteral("missing.bmp"))));
    QVERIFY(!LoadBitmap(dir.path()));
}

void PlatformTest::colourNumbers_data() {
    QTest::addColumn<uint>("number");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("black") << 0x00000000u << QColor(0, 0, 0);
    QTest::newRow("red is the low byte") << 0x000000FFu << QColor(255, 0, 0);
    QTest::newRow("green") << 0x00008000u << QColor(0, 128, 0);
    QTest::newRow("blue is the third byte") << 0x00FF0000u << QColor(0, 0, 255);
    QTest::newRow("mixed") << 0x00123456u << QColor(0x56, 0x34, 0x12);
    QTest::newRow("white") << 0x00FFFFFFu << QColor(255, 255, 255);
}

void PlatformTest::colourNumbers() {
    QFETCH(uint, number);
    QFETCH(QColor, colour);
    QCOMPARE(ColorFromNumber(number, Qt::magenta), colour);
    QCOMPARE(NumberFromColor(colour), number);
}

void PlatformTest::windowTextColour() {
    QCOMPARE(ColorFromNumber(0xFF000008u, QColor(10, 20, 30)), QColor(10, 20, 30));
    QCOMPARE(NumberFromColor(QColor()), 0xFF000008u);
}

void PlatformTest::fontHeight_data() {
    QTest::addColumn<double>("points");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("height");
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
    if (pixels > 0)
        font.setPixelSize(pixels);
    else
        font.setPointSizeF(points);
    QCOMPARE(FontHeight(font), height);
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
    QFont all = FontWithValues(base, values, 7);
    QCOMPARE(all.family(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(all.pointSize(), 14);
    QVERIFY(all.bold());
    QVERIFY(all.italic());
    QVERIFY(!all.underline());
    QVERIFY(all.strikeOut());

    // Reading stopped after the colour: the size and styles stay as they were.
    QFont two = FontWithValues(base, values, 2);
    QCOMPARE(two.family(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(two.pointSize(), 8);
    QVERIFY(!two.italic());

    // An empty face and an impossible size leave the font's own.
    values.face.clear();
    values.size = 0;
    QFont kept = FontWithValues(base, values, 7);
    QCOMPARE(kept.family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(kept.pointSize(), 8);
}

void PlatformTest::valuesOfFontRoundTrip() {
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSize(11);
    font.setItalic(true);
    font.setUnderline(true);
    const store::FontValues values = ValuesOfFont(font, QColor(0, 128, 0));
    QCOMPARE(QString::fromStdString(values.face), QStringLiteral("DejaVu Serif"));
    QCOMPARE(values.color, 0x00008000u);
    QCOMPARE(values.size, 11);
    QVERIFY(!values.bold && values.italic && values.underline && !values.strikeout);

    QFont again = FontWithValues(QFont(QStringLiteral("DejaVu Sans")), values, 7);
    QCOMPARE(again, font);

    QFont pixels(QStringLiteral("DejaVu Sans"));
    pixels.setPixelSize(16); // 12 points at 96 dpi
    QCOMPARE(ValuesOfFont(pixels, QColor()).size, 12);
    QCOMPARE(ValuesOfFont(pixels, QColor()).color, 0xFF000008u);
}

void PlatformTest::fontColourThroughPalette() {
    QLineEdit edit;
    QLabel label;
    const QColor standardText = FontColorOf(&edit);
    for (QWidget* widget : {static_cast<QWidget*>(&edit), static_cast<QWidget*>(&label)}) {
        SetFontColor(widget, QColor(128, 0, 0));
        QCOMPARE(FontColorOf(widget), QColor(128, 0, 0));
    }
    QCOMPARE(edit.palette().color(QPalette::Text), QColor(128, 0, 0));
    QCOMPARE(label.palette().color(QPalette::WindowText), QColor(128, 0, 0));
    SetFontColor(&edit, QColor());
    QCOMPARE(FontColorOf(&edit), standardText);
}

void PlatformTest::keepAnsi_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");
    QTest::newRow("plain") << "Shopping: milk"
                           << "Shopping: milk";
    QTest::newRow("euro and accents stay") << "12 € à Noël"
                                           << "12 € à Noël";
    QTest::newRow("line breaks stay") << "a\r\nb\nc"
                                      << "a\r\nb\nc";
    QTest::newRow("Chinese dropped") << "tea 茶 time"
                                     << "tea  time";
    QTest::newRow("pair dropped whole") << "ok 😀!"
                                        << "ok !";
    QTest::newRow("lone surrogate dropped")
        << QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b") << "ab";
}

void PlatformTest::keepAnsi() {
    QFETCH(QString, text);
    QFETCH(QString, kept);
    bool dropped = false;
    QCOMPARE(KeepAnsi(text, &dropped), kept);
    QCOMPARE(dropped, kept != text);
    QCOMPARE(IsAnsiText(text), kept == text);
}

void PlatformTest::lineBreaks_data() {
    QTest::addColumn<QString>("lf");
    QTest::addColumn<QString>("crlf");
    QTest::addColumn<int>("length");
    QTest::newRow("empty") << ""
                           << "" << 0;
    QTest::newRow("one line") << "abc"
                              << "abc" << 3;
    QTest::newRow("two lines") << "ab\ncd"
                               << "ab\r\ncd" << 6;
    QTest::newRow("breaks at both ends") << "\nx\n"
                                         << "\r\nx\r\n"
                                         << 5;
    QTest::newRow("blank lines") << "\n\n"
                                 << "\r\n\r\n"
                                 << 4;
}

void PlatformTest::lineBreaks() {
    QFETCH(QString, lf);
    QFETCH(QString, crlf);
    QFETCH(int, length);
    QCOMPARE(ToCrLf(lf), crlf);
    QCOMPARE(FromCrLf(crlf), lf);
    QCOMPARE(BodyLength(lf), length);
    // A break that already is CR LF is not doubled.
    QCOMPARE(ToCrLf(crlf), crlf);
}

void PlatformTest::configHomeFollowsEnvironment() {
    EnvGuard config("XDG_CONFIG_HOME"), home("HOME");
    qputenv("HOME", "/home/anne");
    qputenv("XDG_CONFIG_HOME", "/tmp/elsewhere");
    QCOMPARE(xdg::ConfigHome(), QStringLiteral("/tmp/elsewhere"));
    const store::HiveLocation hive = xdg::Hive();
    QCOMPARE(hive.hiveFile.string(), std::string("/tmp/elsewhere/Quillet/registry.reg"));
    QCOMPARE(hive.autostartFile.string(), std::string("/tmp/elsewhere/autostart/Quillet.desktop"));

    for (const char* fallback : {"", "relative/config"}) {
        qputenv("XDG_CONFIG_HOME", fallback);
        QCOMPARE(xdg::ConfigHome(), QStringLiteral("/home/anne/.config"));
    }
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(xdg::ConfigHome(), QStringLiteral("/home/anne/.config"));
}

void PlatformTest::lockFolderPrefersRuntimeDir() {
    TestEnv env;
    QCOMPARE(xdg::LockFolder().folder, env.RuntimeDir());
}

void PlatformTest::lockFolderFallsBackToThePrivateSettingsFolder() {
    EnvGuard runtime("XDG_RUNTIME_DIR"), config("XDG_CONFIG_HOME");
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    const QString settings = dir.filePath(QStringLiteral("config/Quillet"));
    const QString open = dir.filePath(QStringLiteral("open"));
    QVERIFY(QDir().mkpath(open));
    QVERIFY(QFile::link(open, dir.filePath(QStringLiteral("link"))));

    // Unset, relative, open to others, a link, not a folder: none is a runtime folder to trust.
    const QString runtimes[] = {QString(), QStringLiteral("relative"), open,
                                dir.filePath(QStringLiteral("link")),
                                dir.filePath(QStringLiteral("missing"))};
    for (const QString& value : runtimes) {
        if (value.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(value));
        const xdg::LockPlace place = xdg::LockFolder();
        QCOMPARE(place.folder, settings);
        QCOMPARE(ModeOf(settings), mode_t(0700));
        QCOMPARE(ModeOf(dir.filePath(QStringLiteral("config"))), mode_t(0700));
    }
}

void PlatformTest::lockFolderRefusesUnsafe() {
    EnvGuard runtime("XDG_RUNTIME_DIR"), config("XDG_CONFIG_HOME");
    qunsetenv("XDG_RUNTIME_DIR");
    // Each makes the settings folder into something that others could steer or hold.
    const std::function<bool(const QByteArray&, const QTemporaryDir&)> unsafe[] = {
        [](const QByteArray& path, const QTemporaryDir& other) {
            return symlink(QFile::encodeName(other.path()).constData(), path.constData()) == 0;
        },
        [](const QByteArray& path, const QTemporaryDir&) {
            return mkdir(path.constData(), 0700) == 0 && chmod(path.constData(), 0777) == 0;
        },
        [](const QByteArray& path, const QTemporaryDir&) {
            QFile file(QFile::decodeName(path));
            return file.open(QIODevice::WriteOnly);
        },
        [](const QByteArray& path, const QTemporaryDir&) {
            return mkdir(path.constData(), 0700) == 0 && chown(path.constData(), 65534, 65534) == 0;
        },
    };
    for (const auto& make : unsafe) {
        QTemporaryDir dir, other;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
        const QString settings = dir.filePath(QStringLiteral("Quillet"));
        if (geteuid() != 0 && &make == &unsafe[3]) {
            qInfo("not root: a folder of another owner cannot be made here");
            continue;
        }
        QVERIFY(make(QFile::encodeName(settings), other));
        const xdg::LockPlace place = xdg::LockFolder();
        QCOMPARE(place.folder, QString());
        QVERIFY2(place.problem.contains(settings), qPrintable(place.problem));
        QVERIFY2(place.problem.contains(QStringLiteral("XDG_RUNTIME_DIR")),
                 qPrintable(place.problem));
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
    AnswerNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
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

    QTest::mouseClick(&working, Qt::LeftButton);
    QCOMPARE(worked, 1);
}

void PlatformTest::trayOverride() {
    OverrideTrayAvailable(1);
    QVERIFY(TrayAvailable());
    OverrideTrayAvailable(0);
    QVERIFY(!TrayAvailable());
    OverrideTrayAvailable(-1);
    QCOMPARE(TrayAvailable(), QSystemTrayIcon::isSystemTrayAvailable());
}

void PlatformTest::capsLockOffWithoutX11() {
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("only meaningful without an X display");
    QVERIFY(!CapsLockOn());
}

void PlatformTest::terminatedFlag() {
    QVERIFY(!QuilletApplication::Terminated());
    QuilletApplication::Terminate();
    QVERIFY(QuilletApplication::Terminated());
}

int main(int argc, char** argv) {
    QuilletApplication app(argc, argv);
    PlatformTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PlatformTest.moc"
