#include "platform/FontDialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A face asked for by name may have no font of its own (the design's "MS Sans Serif"):
// fontconfig then draws a substitute, and that is the face the dialog must start from.
QFont ExistingFont(QFont font) {
    if (!QFontDatabase::families().contains(font.family(), Qt::CaseInsensitive)) {
        font.setFamily(QFontInfo(font).family());
    }
    // Qt's dialog looks the style up by its name ("Normal", "Bold Italic") and takes the first
    // of the list when the face names it otherwise (DejaVu's "Book", "Oblique"): a plain font
    // would come back italic. The name of the style really drawn is one the face has.
    const QStringList styles = QFontDatabase::styles(font.family());
    if (!styles.contains(QFontDatabase::styleString(font))) {
        const QString drawn = QFontInfo(font).styleName();
        if (styles.contains(drawn)) {
            font.setStyleName(drawn);
        }
    }
    return font;
}

QIcon Swatch(const QColor& color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(Qt::gray);
    painter.drawRect(0, 0, 15, 15);
    return QIcon(pixmap);
}

} // namespace

FontDialog::FontDialog(const QFont& font, const QColor& color, QWidget* parent)
    : QDialog(parent), FColor(color) {
    setWindowTitle(tr("Font"));

    FFontPart = new QFontDialog(this);
    FFontPart->setObjectName("FontPart");
    FFontPart->setWindowFlags(Qt::Widget);
    FFontPart->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    FFontPart->setCurrentFont(ExistingFont(font));
    FFontPart->installEventFilter(this);
    // Qt's dialog ends itself on Return in its lists and on Esc; those end this one instead.
    connect(FFontPart, &QDialog::finished, this, [this](int result) {
        done(result == QDialog::Accepted ? QDialog::Accepted : QDialog::Rejected);
    });

    auto* colorLabel = new QLabel(tr("&Color:"), this);
    FColorButton = new QPushButton(tr("Choose..."), this);
    FColorButton->setObjectName("ColorButton");
    FColorButton->setAutoDefault(false);
    colorLabel->setBuddy(FColorButton);
    connect(FColorButton, &QPushButton::clicked, this, &FontDialog::ChooseColor);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("Buttons");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(colorLabel);
    colorRow->addWidget(FColorButton);
    colorRow->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FFontPart);
    layout->addLayout(colorRow);
    layout->addWidget(buttons);

    SetColor(color);
    FFontPart->setVisible(true);
}

QFont FontDialog::SelectedFont() const {
    return FFontPart->currentFont();
}

void FontDialog::SetColor(const QColor& color) {
    FColor = color;
    FColorButton->setIcon(Swatch(color));
    // The sample line of Qt's dialog shows the colour too.
    for (QGroupBox* group : FFontPart->findChildren<QGroupBox*>()) {
        if (auto* sample = group->findChild<QLineEdit*>()) {
            QPalette palette = sample->palette();
            palette.setColor(QPalette::Text, color);
            sample->setPalette(palette);
        }
    }
}

void FontDialog::ChooseColor() {
    const QColor chosen =
        QColorDialog::getColor(FColor, this, tr("Color"), QColorDialog::DontUseNativeDialog);
    if (chosen.isValid()) {
        SetColor(chosen);
    }
}

bool FontDialog::eventFilter(QObject* watched, QEvent* e) {
    // Return in the size field reaches Qt's dialog, which has no button to press with it.
    if (watched == FFontPart && e->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(e);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

bool FontDialog::Choose(QFont& font, QColor& color, QWidget* parent) {
    FontDialog dialog(font, color, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    font = dialog.SelectedFont();
    color = dialog.SelectedColor();
    return true;
}
