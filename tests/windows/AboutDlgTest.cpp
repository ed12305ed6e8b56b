/*
 * Drives a real TdlgAbout through simulated mouse and keyboard input and checks its texts, sizes,
 * highlight colours, modal results and links. Each test function, and each data row, gets a fresh
 * box from init and loses it in cleanup, so no highlight carries over from one to the next. The
 * hover tests walk the pointer along a path of named spots with MoveTo and then compare the five
 * label colours read by Colors. The link tests put a ShellRecorder in place first, so that opened
 * addresses land in a list that can be compared.
 */
#include "TestEnv.h"

#include "dialogs/AboutDlg.h"
#include "platform/Desktop.h"
#include "platform/Fonts.h"
#include "platform/ModalResult.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

namespace {

// WindowText is the palette role a label draws its text in, so a highlight has to be set through
// the palette to be seen here.
QColor ColorOf(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

// Takes what the links hand to the shell, instead of starting a browser or a mail program.
class ShellRecorder : public QObject {
    Q_OBJECT
public:
    ShellRecorder() {
        // URL handlers are registered per scheme and for the whole process. Qt calls the
        // receiver's method by its name, so "open" has to stay a slot with exactly this name.
        for (const char* scheme : {"http", "https", "mailto"}) {
            QDesktopServices::setUrlHandler(scheme, this, "open");
        }
    }
    // Giving the schemes back here also covers a failed check, since QCOMPARE and QVERIFY return
    // from the test function and the recorder on its stack is then destroyed.
    ~ShellRecorder() override {
        for (const char* scheme : {"http", "https", "mailto"}) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }
    // Kept in the order of opening, so a test can compare the sequence and also notice an address
    // opened twice.
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

// Places in the box, named for what lies under the pointer there.
enum Spot {
    AppBare,     // pnlAppName, beside the logo and below the company name
    LogoTop,     // the logo above lblCmpName
    LogoGap,     // the logo in the one-pixel gap between lblCmpName and lblAppNameVersion
    LogoLow,     // the logo below lblCopyright
    CmpName,     // lblCmpName, beside the logo
    CmpOverLogo, // lblCmpName, over the logo
    AppName,     // lblAppNameVersion, over the logo
    Copyright,   // lblCopyright, over the logo
    LinksBare,   // pnlLinks, below its labels
    Url,
    Email,
    VisitWeb,
    Contact,
};

} // namespace

Q_DECLARE_METATYPE(QList<int>)

class AboutDlgTest : public QObject {
    Q_OBJECT

    TdlgAbout* box = nullptr;

    // A mouse move as the window system delivers it: to the topmost control under the pointer.
    void MoveTo(Spot spot) {
        // The positions are in the panel's own coordinates. The table is built on each call
        // because the box, and with it the panels, is new for each test.
        struct Place {
            QWidget* panel;
            QPoint pos;
        };
        const Place places[] = {
            {box->pnlAppName, {30, 120}}, {box->pnlAppName, {100, 4}},
            {box->pnlAppName, {100, 63}}, {box->pnlAppName, {100, 135}},
            {box->pnlAppName, {40, 30}},  {box->pnlAppName, {100, 50}},
            {box->pnlAppName, {100, 80}}, {box->pnlAppName, {100, 118}},
            {box->pnlLinks, {10, 62}},    {box->pnlLinks, {140, 20}},
            {box->pnlLinks, {140, 44}},   {box->pnlLinks, {25, 20}},
            {box->pnlLinks, {25, 44}},
        };
        // The spot is the index, so the table must keep the order of Spot: LogoGap, the third
        // enumerator, has value 2 and picks {100, 63}. A spot added in only one of the two places
        // shifts the later ones.
        const Place& p = places[spot];
        QTest::mouseMove(p.panel, p.pos);
    }

    // The colours of lblCmpName, lblAppNameVersion, lblCopyright, lblUrl and lblEmail.
    QList<QColor> Colors() const {
        // The order here is the one the "colors" column of hoverRules_data is written in.
        return {ColorOf(box->lblCmpName), ColorOf(box->lblAppNameVersion),
                ColorOf(box->lblCopyright), ColorOf(box->lblUrl), ColorOf(box->lblEmail)};
    }

private slots:
    void init() {
        box = new TdlgAbout;
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box));
    }
    void cleanup() {
        delete box;
        box = nullptr;
    }

    void showsTheDesignWithWholeTexts() {
        QCOMPARE(box->windowTitle(), QString("About Quillet"));
        QCOMPARE(box->lblVisitWeb->text(), QString("Visit website:"));
        QCOMPARE(box->lblContact->text(), QString("Contact author:"));
        QCOMPARE(box->btnClose->text(), QString("Close"));
        QCOMPARE(box->size(), QSize(336, 298));
        // Equal minimum and maximum sizes mean that the user cannot resize the box.
        QCOMPARE(box->minimumSize(), box->maximumSize());
        QVERIFY(box->btnClose->isDefault());
        QCOMPARE(box->imgLogo->pixmap().size(), QSize(109, 140));
        QCOMPARE(Colors(), (QList<QColor>{clNavy, clMaroon, clBlack, clBlue, clBlue}));

        // Every text can be read whole: on the label, or, where its panel is too narrow for
        // it, in the label's tooltip; and no label reaches past its panel's inner edge.
        const struct {
            QLabel* label;
            QString text;
        } texts[] = {
            {box->lblAppNameVersion, "Quillet 1.0"},
            {box->lblCmpName, "Velmarsh"},
            {box->lblCopyright, platform::maker::kCopyright},
            {box->lblUrl, platform::maker::kWebSite},
            {box->lblEmail, platform::maker::kMail},
            {box->lblVisitWeb, "Visit website:"},
            {box->lblContact, "Contact author:"},
        };
        for (const auto& t : texts) {
            const QString name = t.label->objectName();
            const QFontMetrics metrics(t.label->font());
            // A label may hold a shortened text, so this check alone would pass for a cut one; the
            // next check then demands the full text in the tooltip.
            QVERIFY2(metrics.horizontalAdvance(t.label->text()) <= t.label->width(),
                     qPrintable(name));
            QVERIFY2(t.label->text() == t.text || t.label->toolTip() == t.text, qPrintable(name));
            // Both edges are in the parent's coordinates, and right() names the last pixel inside
            // on both sides, so a label that ends exactly at the inner edge passes.
            QVERIFY2(t.label->geometry().right() <= t.label->parentWidget()->contentsRect().right(),
                     qPrintable(name));
        }
    }

    void hoverRules_data() {
        QTest::addColumn<QList<int>>("path");
        QTest::addColumn<QList<QColor>>("colors"); // CmpName, AppNameVersion, Copyright, Url, Email

        QTest::newRow("the company name lights up")
            << QList<int>{AppBare, CmpName}
            << QList<QColor>{clGreen, clMaroon, clBlack, clBlue, clBlue};
        QTest::newRow("the product name lights up")
            << QList<int>{AppName} << QList<QColor>{clNavy, clGreen, clBlack, clBlue, clBlue};
        QTest::newRow("the copyright lights up")
            << QList<int>{Copyright} << QList<QColor>{clNavy, clMaroon, clGreen, clBlue, clBlue};
        // CmpOverLogo lights the company name, the gap belongs to the logo and resets nothing, and
        // AppName lights the product name. Were the gap to count as bare panel, the company name
        // would be back to clNavy at the end.
        QTest::newRow("across the gap over the logo both stay lit")
            << QList<int>{CmpOverLogo, LogoGap, AppName}
            << QList<QColor>{clGreen, clGreen, clBlack, clBlue, clBlue};
        QTest::newRow("the bare logo resets nothing")
            << QList<int>{CmpName, AppName, Copyright, LogoTop, LogoLow, LogoGap}
            << QList<QColor>{clGreen, clGreen, clGreen, clBlue, clBlue};
        QTest::newRow("the bare panel resets its three labels")
            << QList<int>{CmpName, AppName, Copyright, LogoLow, AppBare}
            << QList<QColor>{clNavy, clMaroon, clBlack, clBlue, clBlue};
        QTest::newRow("the web address lights up")
            << QList<int>{LinksBare, Url}
            << QList<QColor>{clNavy, clMaroon, clBlack, clRed, clBlue};
        QTest::newRow("the mail address lights up")
            << QList<int>{Email} << QList<QColor>{clNavy, clMaroon, clBlack, clBlue, clRed};
        // The path also shows that leaving a link does not dim it: Url stays red while the pointer
        // goes over a caption, the other link and the second caption.
        QTest::newRow("the two captions change nothing")
            << QList<int>{Url, VisitWeb, Email, Contact}
            << QList<QColor>{clNavy, clMaroon, clBlack, clRed, clRed};
        QTest::newRow("the bare links panel resets both links")
            << QList<int>{Url, Email, LinksBare}
            << QList<QColor>{clNavy, clMaroon, clBlack, clBlue, clBlue};
        QTest::newRow("a panel resets only its own labels")
            << QList<int>{Url, CmpName, AppBare, Copyright, LinksBare}
            << QList<QColor>{clNavy, clMaroon, clGreen, clBlue, clBlue};
    }
    void hoverRules() {
        QFETCH(QList<int>, path);
        QFETCH(QList<QColor>, colors);
        // Only the colours after the last move are compared, so a row has to end where its rule
        // shows.
        for (int spot : path) {
            MoveTo(static_cast<Spot>(spot));
        }
        QCOMPARE(Colors(), colors);
    }

    void highlightOutlivesClosingAndOpening() {
        MoveTo(Url);
        MoveTo(CmpName);
        QTest::keyClick(box, Qt::Key_Escape);
        QVERIFY(box->isHidden());
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QCOMPARE(Colors(), (QList<QColor>{clGreen, clMaroon, clBlack, clRed, clBlue}));
        // The restored highlight still follows the rules: the bare links panel clears the red link
        // and leaves the green company name alone.
        MoveTo(LinksBare);
        QCOMPARE(Colors(), (QList<QColor>{clGreen, clMaroon, clBlack, clBlue, clBlue}));
    }

    void closesWithItsResult_data() {
        QTest::addColumn<int>("how"); // 0 Esc, 1 Enter, 2 the Close button, 3 the close box
        QTest::addColumn<int>("result");
        // Esc is expected to give mrOk like the button, not the rejection a Qt dialog gives by
        // default; only the close box yields mrCancel.
        QTest::newRow("Esc") << 0 << int(mrOk);
        QTest::newRow("Enter") << 1 << int(mrOk);
        QTest::newRow("Close") << 2 << int(mrOk);
        QTest::newRow("close box") << 3 << int(mrCancel);
    }
    void closesWithItsResult() {
        QFETCH(int, how);
        QFETCH(int, result);
        // init has already shown the box without exec, so it is hidden first and exec opens it
        // anew.
        box->hide();
        bool wasModal = false;
        // Has to be set up before exec, which does not return until the box is closed. The answer
        // closes it from within, in the way the row asks for.
        AnswerNextModal([&](QWidget* w) {
            wasModal = w == box;
            switch (how) {
            case 0:
                QTest::keyClick(w, Qt::Key_Escape);
                break;
            case 1:
                QTest::keyClick(w, Qt::Key_Return);
                break;
            case 2:
                QTest::mouseClick(box->btnClose, Qt::LeftButton);
                break;
            default:
                w->close();
                break;
            }
        });
        QCOMPARE(box->exec(), result);
        // Stays false when the answer was never run or was handed some other window.
        QVERIFY(wasModal);
    }

    void linksOpenTheShellAndTheBoxStays_data() {
        QTest::addColumn<bool>("web");
        QTest::addColumn<QUrl>("url");
        QTest::newRow("web site") << true << QUrl(platform::maker::kWebSite);
        QTest::newRow("mail") << false << QUrl(QString("mailto:") + platform::maker::kMail);
    }
    void linksOpenTheShellAndTheBoxStays() {
        QFETCH(bool, web);
        QFETCH(QUrl, url);
        ShellRecorder shell;
        QLabel* link = web ? box->lblUrl : box->lblEmail;
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(shell.opened, QList<QUrl>{url});
        QVERIFY(box->isVisible());
        // The box was opened by show, not exec, so this also requires it to be modal by itself.
        QCOMPARE(QApplication::activeModalWidget(), box); // no message of its own

        // Pressed on one link and released on the other is no click.
        QTest::mousePress(box->lblUrl, Qt::LeftButton);
        // The release goes to lblUrl, as the label that was pressed keeps the mouse until the
        // button is up. Its position is a point in lblEmail, taken to the box's coordinates and
        // from there to those of lblUrl, so it lies outside the pressed label.
        QTest::mouseRelease(box->lblUrl, Qt::LeftButton, {},
                            box->lblUrl->mapFrom(box, box->lblEmail->mapTo(box, QPoint(5, 5))));
        QCOMPARE(shell.opened.size(), 1);
    }

    void linksAreReachedAndOpenedFromTheKeyboard() {
        ShellRecorder shell;
        box->activateWindow();
        // Fixes the start of the tab order checked below: Close, web address, mail address, and
        // round to Close again.
        box->btnClose->setFocus();
        QTest::keyClick(box, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), box->lblUrl);
        QCOMPARE(ColorOf(box->lblUrl), QColor(Qt::red)); // shown as under the pointer
        QTest::keyClick(box->lblUrl, Qt::Key_Return);
        QTest::keyClick(box->lblUrl, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), box->lblEmail);
        // Losing the focus takes the highlight away at once, unlike the pointer, which can leave a
        // link and keep it lit.
        QCOMPARE(ColorOf(box->lblUrl), QColor(Qt::blue));
        QTest::keyClick(box->lblEmail, Qt::Key_Space);
        QCOMPARE(shell.opened, (QList<QUrl>{QUrl(platform::maker::kWebSite),
                                            QUrl(QString("mailto:") + platform::maker::kMail)}));
        // Close is the default button, so a Return that the link did not consume could have closed
        // the box.
        QVERIFY(box->isVisible());
        QTest::keyClick(box->lblEmail, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), box->btnClose);
    }
};

// The moc output is included after this because classes with Q_OBJECT are defined in this source
// file; ShellRecorder, in an unnamed namespace, could not be reached from a separately compiled
// one.
QTEST_MAIN(AboutDlgTest)
#include "AboutDlgTest.moc"
