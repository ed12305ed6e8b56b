// The layout and the view options: the panes, the splitter, the fonts and pictures of the
// controls, and the commands of the Help menu and the options.

#include "main/Main.h"

#include "main/MainShared.h"
#include "platform/Bitmap.h"
#include "platform/Desktop.h"
#include "platform/Fonts.h"
#include "store/Settings.h"

#include <QHeaderView>
#include <QStyle>
#include <QToolButton>
#include <QUrl>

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
    const int height = store::RowHeightForFontHeight(FontHeight(strgrNotesList->font()));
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
    if (color)
        *color = FontColorOf(control);
    return control->font();
}

void TfrMain::ApplyFont(store::FontTarget target, const QFont& font, const QColor& color) {
    QWidget* control = FontControl(target);
    control->setFont(font);
    SetFontColor(control, color);
    if (target == store::FontTarget::List) {
        UpdateListRowHeight();
        FitDateTexts();
    }
}

bool TfrMain::SetNavBarImage(int index, const QString& path) {
    if (index < 0 || index >= 6 || path.isEmpty())
        return false;
    const auto pixmap = LoadBitmap(path);
    if (!pixmap)
        return false;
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

void TfrMain::FitDateTexts() {
    // The design's widths were measured for a narrower face than the one drawn here: the dates
    // get the room their text takes in the font really drawn, where 119 and 304 are too little.
    const QFontMetrics listMetrics(strgrNotesList->font());
    const QFontMetrics labelMetrics(lblDate->font());
    int listWidth = 0;
    FDateTextWidth = 0;
    for (int row = 0; row < strgrNotesList->rowCount(); ++row) {
        if (const QTableWidgetItem* item = strgrNotesList->item(row, 1)) {
            listWidth = std::max(listWidth, listMetrics.horizontalAdvance(item->text()));
            FDateTextWidth = std::max(FDateTextWidth, labelMetrics.horizontalAdvance(item->text()));
        }
    }
    // The cell keeps a margin on both sides of its text.
    const int margin = strgrNotesList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr,
                                                            strgrNotesList) +
                       1;
    const int needed = listWidth + 2 * margin + 1;
    // Only ever widened: a column the user made wider stays so.
    if (strgrNotesList->columnWidth(1) < needed)
        strgrNotesList->setColumnWidth(1, needed);
    PlaceDateLabel();
}

void TfrMain::PlaceDateLabel() {
    constexpr int kMargin = 8;
    constexpr int kDesignLeft = 304;
    constexpr int kGap = 7; // between the subject's right edge (8 + 289) and the date
    constexpr int kSmallestSubject = 120;
    const int text =
        std::max(FDateTextWidth, lblDate->fontMetrics().horizontalAdvance(lblDate->text()));
    const int room = pnlSubject->width() - kMargin;
    int left = kDesignLeft;
    if (left + text > room)
        left = std::max(kMargin + kSmallestSubject + kGap, room - text);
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
    ShellOpen(QUrl::fromLocalFile(FExeDir + "Help/index.html"));
}

void TfrMain::mnuVisitWebClick() {
    ShellOpen(QUrl(maker::kWebSite));
}

void TfrMain::mnuOptionsClick() {
    if (RunOptionsDialog)
        RunOptionsDialog();
}

void TfrMain::mnuAboutClick() {
    if (RunAboutBox)
        RunAboutBox();
}
