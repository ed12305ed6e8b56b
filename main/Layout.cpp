// The layout and the view options: the panes, the splitter, the fonts and pictures of the
// controls, and the commands of the Help menu and the options.

#include "main/Main.h"

#include "main/MainShared.h"
#include "platform/Bitmap.h"
#include "platform/Desktop.h"
#include "platform/Fonts.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "store/DateText.h"
#include "store/Settings.h"

#include <QHeaderView>
#include <QStyle>
#include <QToolButton>
#include <QUrl>

#include <limits>

using namespace mainwindow;

void TfrMain::ApplyViewOptions(const store::ViewOptions& options) {
    mnuShowList->setChecked(options.showList);
    SetListPaneWidth(options.showList ? FListWidth : 0);
    mnuWordWrap->setChecked(options.wordWrap);
    SetWordWrap(options.wordWrap);
    mnuShowStatusBar->setChecked(options.showStatusBar);
    StatusBar->setVisible(options.showStatusBar);
    mnuShowNavBar->setChecked(options.showNavBar);
    pnlBtns->setVisible(options.showNavBar);
    mnuShowSubject->setChecked(options.showSubject);
    pnlSubject->setVisible(options.showSubject);
    UpdateTopPanelHeight();
}

void TfrMain::UpdateListRowHeight() {
    const int height = store::RowHeightForFontHeight(platform::FontHeight(strgrNotesList->font()));
    strgrNotesList->verticalHeader()->setMinimumSectionSize(std::min(height, kDesignRowHeight));
    strgrNotesList->verticalHeader()->setDefaultSectionSize(height);
}

QWidget* TfrMain::FontControl(store::FontTarget target) const {
    switch (target) {
    case store::FontTarget::Note:
        return memoNote;
    case store::FontTarget::Subject:
        return edtSubject;
    case store::FontTarget::List:
        break;
    }
    return strgrNotesList;
}

QFont TfrMain::CurrentFont(store::FontTarget target, QColor* color) const {
    const QWidget* control = FontControl(target);
    if (color) {
        *color = platform::FontColorOf(control);
    }
    return control->font();
}

void TfrMain::ApplyFont(store::FontTarget target, const QFont& font, const QColor& color) {
    QWidget* control = FontControl(target);
    control->setFont(font);
    platform::SetFontColor(control, color);
    if (target == store::FontTarget::List) {
        UpdateListRowHeight();
        FitDateTexts();
    }
}

bool TfrMain::SetNavBarImage(int index, const QString& path) {
    if (index < 0 || index >= 6 || path.isEmpty()) {
        return false;
    }
    const auto pixmap = platform::LoadBitmap(path);
    if (!pixmap) {
        return false;
    }
    NavButtons()[static_cast<size_t>(index)]->setIcon(QIcon(*pixmap));
    return true;
}

QIcon TfrMain::NavBarImage(int index) const {
    return index >= 0 && index < 6 ? NavButtons()[static_cast<size_t>(index)]->icon() : QIcon();
}

void TfrMain::SetListPaneWidth(int width) {
    const int total = std::max(0, Splitter->width() - Splitter->handleWidth());
    Splitter->setSizes({width, std::max(1, total - width)});
}

int TfrMain::ListPaneWidth() const {
    return Splitter->sizes().value(0);
}

void TfrMain::SetWordWrap(bool on) {
    memoNote->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    memoNote->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    memoNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TfrMain::UpdateTopPanelHeight() {
    const int height = (pnlBtns->isHidden() ? 0 : kNavBarHeight) +
                       (pnlSubject->isHidden() ? 0 : kSubjectBarHeight);
    pnlTop->setFixedHeight(height);
    pnlTop->setVisible(height > 0);
}

namespace {

// The width of `shape` with the font's widest digit for each '0' in it.
int ShapeWidth(const QFontMetrics& metrics, QChar widestDigit, const std::string& shape) {
    return metrics.horizontalAdvance(
        platform::FromStd(shape).replace(QLatin1Char('0'), widestDigit));
}

// The numeric form that stands in where the locale's text cannot be stored: as wide as most
// real date texts, measured first so that the locale's shapes are only drawn up when a text is
// wider than it.
constexpr const char* kNumericDateShape = "0000-00-00 00:00:00";

} // namespace

int TfrMain::DateTextWidth(DateMeasures& measures, const QFontMetrics& metrics,
                           const QString& text) {
    // Far longer than any real date: it gets the most room a real one may have (DateRoom), and
    // a damaged Date of a megabyte is not laid out to learn that.
    constexpr qsizetype kLongestDate = 160;
    if (text.size() > kLongestDate) {
        return std::numeric_limits<int>::max();
    }
    auto known = measures.widths.constFind(text);
    if (known == measures.widths.cend()) {
        known = measures.widths.insert(text, metrics.horizontalAdvance(text));
    }
    return *known;
}

int TfrMain::DateRoom(DateMeasures& measures, const QFontMetrics& metrics, int width) {
    if (measures.widestDigit.isNull()) {
        int widest = -1;
        for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
            if (const int w = metrics.horizontalAdvance(QChar(digit)); w > widest) {
                widest = w;
                measures.widestDigit = QChar(digit);
            }
        }
    }
    if (measures.shapesWidth < 0 &&
        width > ShapeWidth(metrics, measures.widestDigit, kNumericDateShape)) {
        measures.shapesWidth = 0;
        for (const std::string& shape : store::DateTextShapes()) {
            measures.shapesWidth =
                std::max(measures.shapesWidth, ShapeWidth(metrics, measures.widestDigit, shape));
        }
    }
    return measures.shapesWidth < 0 ? width : std::min(width, measures.shapesWidth);
}

void TfrMain::FitDateTexts() {
    // The design's widths were measured for a narrower face than the one drawn here: the dates
    // get the room their text takes in the font really drawn, where 119 and 304 are too little.
    const QFontMetrics listMetrics = strgrNotesList->fontMetrics();
    const QFontMetrics labelMetrics = lblDate->fontMetrics();
    for (auto [measures, font] : {std::pair{&FListDates, strgrNotesList->font()},
                                  std::pair{&FLabelDates, lblDate->font()}}) {
        if (measures->font != font) {
            *measures = DateMeasures{font, {}, {}, -1};
        }
    }
    int listWidth = 0;
    int labelWidth = 0;
    for (int row = 0; row < strgrNotesList->rowCount(); ++row) {
        if (const QTableWidgetItem* item = strgrNotesList->item(row, 1)) {
            listWidth = std::max(listWidth, DateTextWidth(FListDates, listMetrics, item->text()));
            labelWidth =
                std::max(labelWidth, DateTextWidth(FLabelDates, labelMetrics, item->text()));
        }
    }
    FDateTextWidth = DateRoom(FLabelDates, labelMetrics, labelWidth);
    // The cell keeps a margin on both sides of its text.
    const int margin = strgrNotesList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr,
                                                            strgrNotesList) +
                       1;
    const int needed = DateRoom(FListDates, listMetrics, listWidth) + 2 * margin + 1;
    // Only ever widened: a column the user made wider stays so.
    if (strgrNotesList->columnWidth(1) < needed) {
        strgrNotesList->setColumnWidth(1, needed);
    }
    PlaceDateLabel();
}

void TfrMain::PlaceDateLabel() {
    constexpr int kMargin = 8;
    constexpr int kDesignLeft = 304;
    constexpr int kGap = 7; // between the subject's right edge (8 + 289) and the date
    constexpr int kSmallestSubject = 120;
    const QFontMetrics metrics = lblDate->fontMetrics();
    if (FLabelDates.font != lblDate->font()) {
        FLabelDates = DateMeasures{lblDate->font(), {}, {}, -1};
    }
    const int text =
        std::max(FDateTextWidth, DateRoom(FLabelDates, metrics,
                                          DateTextWidth(FLabelDates, metrics, lblDate->text())));
    const int room = pnlSubject->width() - kMargin;
    int left = kDesignLeft;
    if (left + text > room) {
        left = std::max(kMargin + kSmallestSubject + kGap, room - text);
    }
    edtSubject->resize(left - kGap - kMargin, edtSubject->height());
    lblDate->setGeometry(left, lblDate->y(), std::max(text, pnlSubject->width() - left),
                         lblDate->height());
}

void TfrMain::mnuShowListClick() {
    // The action has already flipped its tick. The user's own choice stays when the find bar
    // closes.
    FListShownForFind = false;
    SetListPaneWidth(mnuShowList->isChecked() ? FListWidth : 0);
}

void TfrMain::SplitterMoved(int, int) {
    FListShownForFind = false;
    const int width = ListPaneWidth();
    if (width != 0) {
        FListWidth = width;
        mnuShowList->setChecked(true);
    } else {
        mnuShowList->setChecked(false);
    }
}

void TfrMain::mnuShowNavBarClick() {
    pnlBtns->setVisible(mnuShowNavBar->isChecked());
    UpdateTopPanelHeight();
}

void TfrMain::mnuShowSubjectClick() {
    pnlSubject->setVisible(mnuShowSubject->isChecked());
    UpdateTopPanelHeight();
}

void TfrMain::mnuShowStatusBarClick() {
    StatusBar->setVisible(mnuShowStatusBar->isChecked());
}

void TfrMain::mnuWordWrapClick() {
    SetWordWrap(mnuWordWrap->isChecked());
}

void TfrMain::mnuLocalDocClick() {
    const QString guide = FExeDir + "Help/index.html";
    // Without a browser the opener fails where nobody sees it: the user is told where the guide
    // is, to open it some other way.
    platform::ShellOpenOrTell(QUrl::fromLocalFile(guide), this,
                              [this, guide] { ShowMessage(LoadStr(1100).arg(guide), this); });
}

void TfrMain::mnuVisitWebClick() {
    platform::ShellOpen(QUrl(platform::maker::kWebSite));
}

void TfrMain::mnuOptionsClick() {
    if (RunOptionsDialog) {
        RunOptionsDialog();
    }
}

void TfrMain::mnuAboutClick() {
    if (RunAboutBox) {
        RunAboutBox();
    }
}
