/*
 * Measures the contrast between colours and, where it is too low, changes the text colour or the
 * picture until it can be read against a given background. Everything rests on one path: channel
 * values are made linear through a table, weighted into a luminance, and two luminances are
 * divided into a ratio. ReadableTextColor walks a colour towards black or white until that ratio
 * is enough, while ReadablePicture keeps a picture's own colours and draws an edge around its
 * shapes. The icon engine behind BuiltInPicture calls ReadablePicture whenever it finds that the
 * application palette's colours have changed, and scales or greys the kept result for each
 * request.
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

namespace platform {

namespace {

// The sRGB channel values 0..255 made linear: v / 12.92 up to 0.04045, else
// ((v + 0.055) / 1.055) ^ 2.4, for v = channel / 255, as the C library's pow gives them. Held
// as numbers, so that a start need not page in the library's power tables for the few colours
// it measures.
constexpr double kLinear[256] = {
    0.0,
    0.0003035269835488375,
    0.000607053967097675,
    0.0009105809506465125,
    0.00121410793419535,
    0.0015176349177441874,
    0.001821161901293025,
    0.0021246888848418626,
    0.0024282158683907,
    0.0027317428519395373,
    0.003035269835488375,
    0.003346535763899161,
    0.003676507324047436,
    0.004024717018496307,
    0.004391442037410293,
    0.004776953480693729,
    0.005181516702338386,
    0.005605391624202723,
    0.006048833022857054,
    0.006512090792594475,
    0.006995410187265387,
    0.007499032043226175,
    0.008023192985384994,
    0.008568125618069307,
    0.009134058702220787,
    0.00972121732023785,
    0.010329823029626936,
    0.010960094006488246,
    0.011612245179743885,
    0.012286488356915872,
    0.012983032342173012,
    0.013702083047289686,
    0.014443843596092545,
    0.01520851442291271,
    0.01599629336550963,
    0.016807375752887384,
    0.017641954488384078,
    0.018500220128379697,
    0.019382360956935723,
    0.0202885630566524,
    0.021219010376003555,
    0.02217388479338738,
    0.02315336617811041,
    0.024157632448504756,
    0.02518685962736163,
    0.026241221894849898,
    0.027320891639074894,
    0.028426039504420793,
    0.0295568344378088,
    0.030713443732993635,
    0.03189603307301153,
    0.033104766570885055,
    0.03433980680868217,
    0.03560131487502034,
    0.03688945040110004,
    0.0382043715953465,
    0.03954623527673284,
    0.04091519690685319,
    0.042311410620809675,
    0.043735029256973465,
    0.04518620438567554,
    0.046665086336880095,
    0.04817182422688942,
    0.04970656598412723,
    0.05126945837404324,
    0.052860647023180246,
    0.05448027644244237,
    0.05612849004960009,
    0.05780543019106723,
    0.0595112381629812,
    0.06124605423161761,
    0.06301001765316767,
    0.06480326669290577,
    0.06662593864377289,
    0.06847816984440017,
    0.07036009569659588,
    0.07227185068231748,
    0.07421356838014963,
    0.07618538148130785,
    0.07818742180518633,
    0.08021982031446832,
    0.0822827071298148,
    0.08437621154414882,
    0.08650046203654976,
    0.08865558628577294,
    0.09084171118340768,
    0.09305896284668745,
    0.0953074666309647,
    0.09758734714186246,
    0.09989872824711389,
    0.10224173308810132,
    0.10461648409110419,
    0.10702310297826761,
    0.10946171077829933,
    0.1119324278369056,
    0.11443537382697373,
    0.11697066775851084,
    0.11953842798834562,
    0.12213877222960187,
    0.12477181756095049,
    0.12743768043564743,
    0.1301364766903643,
    0.13286832155381798,
    0.13563332965520566,
    0.13843161503245183,
    0.14126329114027164,
    0.14412847085805777,
    0.14702726649759498,
    0.14995978981060856,
    0.15292615199615017,
    0.1559264637078274,
    0.1589608350608804,
    0.162029375639111,
    0.1651321945016676,
    0.16826940018969075,
    0.1714411007328226,
    0.17464740365558504,
    0.17788841598362912,
    0.18116424424986022,
    0.184474994500441,
    0.18782077230067787,
    0.19120168274079138,
    0.1946178304415758,
    0.19806931955994886,
    0.20155625379439707,
    0.20507873639031693,
    0.20863687014525575,
    0.21223075741405523,
    0.21586050011389926,
    0.2195261997292692,
    0.2232279573168085,
    0.22696587351009836,
    0.23074004852434915,
    0.23455058216100522,
    0.238397573812271,
    0.24228112246555486,
    0.24620132670783548,
    0.25015828472995344,
    0.25415209433082675,
    0.2581828529215958,
    0.26225065752969623,
    0.26635560480286247,
    0.2704977910130658,
    0.27467731206038465,
    0.2788942634768104,
    0.2831487404299921,
    0.2874408377269175,
    0.29177064981753587,
    0.2961382707983211,
    0.3005437944157765,
    0.3049873140698863,
    0.30946892281750854,
    0.31398871337571754,
    0.31854677812509186,
    0.32314320911295075,
    0.3277780980565422,
    0.33245153634617935,
    0.33716361504833037,
    0.3419144249086609,
    0.3467040563550296,
    0.35153259950043936,
    0.3564001441459435,
    0.3613067797835095,
    0.3662525955988395,
    0.3712376804741491,
    0.3762621229909065,
    0.38132601143253014,
    0.386429433787049,
    0.39157247774972326,
    0.39675523072562685,
    0.4019777798321958,
    0.4072402119017367,
    0.41254261348390375,
    0.4178850708481375,
    0.4232676699860717,
    0.4286904966139066,
    0.43415363617474895,
    0.4396571738409188,
    0.44520119451622786,
    0.45078578283822346,
    0.45641102318040466,
    0.4620769996544071,
    0.467783796112159,
    0.47353149614800955,
    0.4793201831008268,
    0.4851499400560704,
    0.4910208498478356,
    0.4969329950608704,
    0.5028864580325687,
    0.5088813208549338,
    0.5149176653765214,
    0.5209955732043543,
    0.5271151257058131,
    0.5332764040105052,
    0.5394794890121072,
    0.5457244613701866,
    0.5520114015120001,
    0.5583403896342679,
    0.5647115057049292,
    0.5711248294648731,
    0.5775804404296506,
    0.5840784178911641,
    0.5906188409193369,
    0.5972017883637634,
    0.6038273388553378,
    0.6104955708078648,
    0.6172065624196511,
    0.6239603916750761,
    0.6307571363461468,
    0.6375968739940326,
    0.6444796819705821,
    0.6514056374198242,
    0.6583748172794485,
    0.665387298282272,
    0.6724431569576875,
    0.6795424696330938,
    0.6866853124353135,
    0.6938717612919899,
    0.7011018919329731,
    0.7083757798916868,
    0.7156935005064807,
    0.7230551289219693,
    0.7304607400903537,
    0.7379104087727308,
    0.7454042095403874,
    0.7529422167760779,
    0.7605245046752924,
    0.768151147247507,
    0.7758222183174236,
    0.7835377915261935,
    0.7912979403326302,
    0.799102738014409,
    0.8069522576692516,
    0.8148465722161012,
    0.8227857543962835,
    0.8307698767746546,
    0.83879901174074,
    0.846873231509858,
    0.8549926081242338,
    0.8631572134541023,
    0.8713671191987972,
    0.8796223968878317,
    0.8879231178819663,
    0.8962693533742664,
    0.9046611743911496,
    0.9130986517934192,
    0.9215818562772946,
    0.9301108583754237,
    0.938685728457888,
    0.9473065367331999,
    0.9559733532492861,
    0.9646862478944651,
    0.9734452903984125,
    0.9822505503331171,
    0.9911020971138298,
    1.0,
};

double Linear(int channel) {
    // The clamp keeps the index inside the 256 entries whatever number comes in; a channel of 255
    // reads the last one, 1.0.
    return kLinear[std::clamp(channel, 0, 255)];
}

// Rounded half away from zero, as lround does, for a value of 0 and more.
int RoundUp(double value) {
    // The cast cuts towards zero, which is the floor only for values of 0 and more. So 251.016
    // stays 251, and 2.5 becomes 3.
    const auto whole = static_cast<long long>(value);
    return static_cast<int>(value - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole);
}

// Blends each channel on its own: `t` = 0 gives `from`, `t` = 1 gives `to`. Between those limits a
// value never leaves the range of its two ends, so RoundUp gets nothing negative. Alpha is not
// carried over: the result is opaque.
QColor Mix(const QColor& from, const QColor& to, double t) {
    const auto at = [t](int a, int b) { return RoundUp(a + (b - a) * t); };
    return QColor(at(from.red(), to.red()), at(from.green(), to.green()),
                  at(from.blue(), to.blue()));
}

// Tells whether at least one colour in the image is too close to `background`, and stops at the
// first. The image must be in Format_ARGB32: the rows are read directly as QRgb, and a
// premultiplied format would make half-transparent pixels look darker than they are.
bool NeedsOutline(const QImage& image, const QColor& background) {
    // Each distinct pixel value is measured once, since a picture repeats its colours over many
    // pixels.
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            // Pixels less than half opaque do not count as part of a shape. ReadablePicture draws
            // the line at the same 128, so what is measured here is also what gets the outline
            // there.
            if (qAlpha(pixel) < 128 || seen.contains(pixel)) {
                continue;
            }
            seen.insert(pixel);
            // The pixel is measured as if fully opaque. Black on a window of (64, 64, 64),
            // luminance about 0.051, gives 0.101 / 0.05 = 2.03, below 3, so an outline is needed;
            // on white it gives 21 and is fine.
            if (ContrastRatio(QColor::fromRgb(pixel), background) < kPictureContrast) {
                return true;
            }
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
        // Only ever shrinks: a picture smaller than the asked size comes back at its own size, and
        // paint() centres it.
        if (shown.width() > size.width() || shown.height() > size.height()) {
            shown = shown.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        // The greyed and selected looks are made from the scaled copy on each request, so the kept
        // picture stays the normal one at full size and serves every size and mode.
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
        // Half of the spare room goes to the left and top; the division drops the remainder, so 5
        // spare pixels leave 2 before the picture and 3 after.
        const QPoint at = rect.topLeft() + QPoint((rect.width() - shown.width()) / 2,
                                                  (rect.height() - shown.height()) / 2);
        painter->drawPixmap(at, shown);
    }

    // Follows the size rule of pixmap() without drawing anything; the outline does not count, as
    // it adds no pixels to the picture's size. A 32x16 picture asked for at 16x16 gives 16x8.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const QSize own = picture_.size();
        return own.width() > size.width() || own.height() > size.height()
                   ? own.scaled(size, Qt::KeepAspectRatio)
                   : own;
    }

    // Only the source picture is handed on; the copy makes its own outlined form when it is first
    // drawn. The caller owns the new engine.
    QIconEngine* clone() const override { return new BuiltInPictureEngine(picture_); }
    QString key() const override { return QStringLiteral("QuilletBuiltInPicture"); }

private:
    // The palette is read anew on each call, so a change of theme needs no signal: the next paint
    // sees other colours and rebuilds.
    QPixmap Current() {
        const QPalette palette = QApplication::palette();
        const QColor window = palette.color(QPalette::Window);
        const QColor outline = palette.color(QPalette::WindowText);
        // `made_` is null before the first call, which forces a build whatever the colours are.
        // Both colours are compared because the window colour decides whether an outline is needed
        // and the other one is what it is drawn in.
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

// The three weights add up to 1, so white gives 1; pure red gives 0.2126.
double RelativeLuminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * Linear(rgb.red()) + 0.7152 * Linear(rgb.green()) + 0.0722 * Linear(rgb.blue());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableTextColor(const QColor& wanted, const QColor& background) {
    if (ContrastRatio(wanted, background) >= kTextContrast) {
        return wanted;
    }
    // Away from the background: towards black on a light one, towards white on a dark one.
    const QColor end = ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background)
                           ? QColor(Qt::black)
                           : QColor(Qt::white);
    // Steps of 1/64 of the way to `end`. Red (255, 0, 0) on white has 1.05 / 0.2626 = 4.0, too
    // little; step 4 gives (239, 0, 0) with 4.497, still short, and step 5 gives (235, 0, 0) with
    // 4.63, which is taken.
    constexpr int kSteps = 64;
    QColor shade = end;
    for (int step = 1; step < kSteps; ++step) {
        shade = Mix(wanted.toRgb(), end, static_cast<double>(step) / kSteps);
        if (ContrastRatio(shade, background) >= kTextContrast) {
            break;
        }
    }
    // The loop also ends when its steps run out, so the last shade is checked again before it is
    // used. `end` is enough by itself: the contrasts of black and of white with one background
    // multiply to 21, so the larger is at least 4.58, above kTextContrast.
    return ContrastRatio(shade, background) >= kTextContrast ? shade : end;
}

QPixmap ReadablePicture(const QPixmap& picture, const QColor& background, const QColor& outline) {
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    // A null or wholly transparent picture has no pixel that counts, so it takes this way out too.
    if (!NeedsOutline(image, background)) {
        return picture;
    }
    QImage outlined = image;
    const QRgb edge = outline.rgb() | 0xFF000000u;
    // Reads `image`, never `outlined`: if pixels already drawn as outline counted as opaque, the
    // edge would spread further with each one visited. Places outside the picture count as not
    // opaque, so the neighbour search needs no bounds checks of its own.
    const auto opaque = [&image](int x, int y) {
        return x >= 0 && y >= 0 && x < image.width() && y < image.height() &&
               qAlpha(image.pixel(x, y)) >= 128;
    };
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (opaque(x, y)) {
                continue;
            }
            bool touches = false;
            // Looks at all eight neighbours, so the outline closes around corners as well; both
            // loops stop at the first opaque one.
            for (int dy = -1; dy <= 1 && !touches; ++dy) {
                for (int dx = -1; dx <= 1 && !touches; ++dx) {
                    touches = (dx || dy) && opaque(x + dx, y + dy);
                }
            }
            if (touches) {
                outlined.setPixel(x, y, edge);
            }
        }
    }
    QPixmap result = QPixmap::fromImage(outlined);
    // Keeps the source's pixel ratio, so that the outlined picture takes up the same room on a
    // high-density screen as the plain one.
    result.setDevicePixelRatio(picture.devicePixelRatio());
    return result;
}

QIcon BuiltInPicture(const QPixmap& picture) {
    // The QIcon takes ownership of the engine and deletes it.
    return QIcon(new BuiltInPictureEngine(picture));
}

} // namespace platform
