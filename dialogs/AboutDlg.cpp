#include "dialogs/AboutDlg.h"

#include "platform/Desktop.h"
#include "platform/DialogForm.h"
#include "platform/Fonts.h"
#include "platform/ModalResult.h"
#include "platform/Palette.h"
#include "platform/StringTable.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QUrl>

TdlgAbout* dlgAbout = nullptr;

namespace {

void SetLabelColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    if (palette.color(QPalette::WindowText) == color) {
        return;
    }
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

TdlgAbout::TdlgAbout(QWidget* owner) : QDialog(owner) {
    setupUi(this);
    platform::MakeDialogForm(this);
    setFixedSize(336, 298);

    // The panels keep the design's silver in any theme: the two captions that take the theme's
    // text colour must still be read on it (a dark theme's white would not be).
    for (QLabel* caption : {lblVisitWeb, lblContact}) {
        const QPalette palette = caption->palette();
        SetLabelColor(caption, platform::ReadableTextColor(palette.color(QPalette::WindowText),
                                                           palette.color(QPalette::Window)));
    }
    SetFittedText(lblAppNameVersion, lblAppNameVersion->text());
    SetFittedText(lblCopyright, platform::maker::kCopyright);
    SetFittedText(lblUrl, platform::maker::kWebSite);
    SetFittedText(lblEmail, platform::maker::kMail);

    // Every control of the two panels takes its own mouse moves, so that moving over a label
    // without a rule, or over the logo, never reaches the panel's handler and resets nothing.
    for (QWidget* w : std::initializer_list<QWidget*>{pnlAppName, imgLogo, lblCmpName,
                                                      lblAppNameVersion, lblCopyright, pnlLinks,
                                                      lblVisitWeb, lblUrl, lblContact, lblEmail}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }

    // The two links are reached with Tab after Close and opened with Enter or Space, as a click
    // opens them; the one with the focus shows as the pointer over it shows it.
    for (QLabel* link : {lblUrl, lblEmail}) {
        link->setFocusPolicy(Qt::TabFocus);
    }
    setTabOrder(btnClose, lblUrl);
    setTabOrder(lblUrl, lblEmail);

    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrOk); });

    LoadTexts();
}

void TdlgAbout::LoadTexts() {
    setWindowTitle(LoadStr(516));
    SetFittedText(lblVisitWeb, LoadStr(520));
    SetFittedText(lblContact, LoadStr(524));
    btnClose->setText(LoadStr(528));
    imgLogo->setAccessibleName(LoadStr(1317));
    lblUrl->setAccessibleDescription(LoadStr(1318));
    lblEmail->setAccessibleDescription(LoadStr(1319));
}

void TdlgAbout::SetFittedText(QLabel* label, const QString& text) {
    // The design's sizes were measured in a narrower face than the one drawn here: a label grows
    // to show its whole text, from the design's place, up to its panel's inner edge. A text still
    // too long there is cut with an ellipsis and shown whole in the label's tooltip.
    const int room = label->parentWidget()->contentsRect().right() + 1 - label->x();
    const QFontMetrics metrics(label->font());
    const int needed = metrics.horizontalAdvance(text);
    const int height = std::max(label->height(), metrics.height());
    if (needed <= room) {
        label->setText(text);
        label->setToolTip(QString());
        label->resize(std::max(label->width(), needed), height);
    } else {
        label->setText(metrics.elidedText(text, Qt::ElideRight, room));
        label->setToolTip(text);
        label->resize(room, height);
    }
}

void TdlgAbout::lblUrlClick() {
    platform::ShellOpen(QUrl(platform::maker::kWebSite));
}

void TdlgAbout::lblEmailClick() {
    platform::ShellOpen(QUrl(QStringLiteral("mailto:") + platform::maker::kMail));
}

void TdlgAbout::lblUrlMouseMove() {
    SetLabelColor(lblUrl, clRed);
}

void TdlgAbout::lblEmailMouseMove() {
    SetLabelColor(lblEmail, clRed);
}

void TdlgAbout::pnlLinksMouseMove() {
    SetLabelColor(lblUrl, clBlue);
    SetLabelColor(lblEmail, clBlue);
}

void TdlgAbout::lblCmpNameMouseMove() {
    SetLabelColor(lblCmpName, clGreen);
}

void TdlgAbout::lblAppNameVersionMouseMove() {
    SetLabelColor(lblAppNameVersion, clGreen);
}

void TdlgAbout::lblCopyrightMouseMove() {
    SetLabelColor(lblCopyright, clGreen);
}

void TdlgAbout::pnlAppNameMouseMove() {
    SetLabelColor(lblCmpName, clNavy);
    SetLabelColor(lblAppNameVersion, clMaroon);
    SetLabelColor(lblCopyright, clBlack);
}

void TdlgAbout::reject() {
    done(mrCancel);
}

void TdlgAbout::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        btnClose->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TdlgAbout::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseMove:
        if (watched == lblUrl) {
            lblUrlMouseMove();
        } else if (watched == lblEmail) {
            lblEmailMouseMove();
        } else if (watched == pnlLinks) {
            pnlLinksMouseMove();
        } else if (watched == lblCmpName) {
            lblCmpNameMouseMove();
        } else if (watched == lblAppNameVersion) {
            lblAppNameVersionMouseMove();
        } else if (watched == lblCopyright) {
            lblCopyrightMouseMove();
        } else if (watched == pnlAppName) {
            pnlAppNameMouseMove();
        }
        e->accept();
        return true;
    case QEvent::FocusIn:
        if (watched == lblUrl) {
            lblUrlMouseMove();
        } else if (watched == lblEmail) {
            lblEmailMouseMove();
        }
        break;
    case QEvent::FocusOut:
        if (watched == lblUrl || watched == lblEmail) {
            SetLabelColor(static_cast<QLabel*>(watched), clBlue);
        }
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if ((watched == lblUrl || watched == lblEmail) &&
            (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
            if (watched == lblUrl) {
                lblUrlClick();
            } else {
                lblEmailClick();
            }
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton &&
            (watched == lblUrl || watched == lblEmail)) {
            FPressedLink = static_cast<QLabel*>(watched);
        }
        break;
    case QEvent::MouseButtonRelease: {
        // A click, as the class library counts one: pressed and released over the same label.
        const auto* mouse = static_cast<QMouseEvent*>(e);
        QLabel* pressed = FPressedLink;
        if (mouse->button() == Qt::LeftButton) {
            FPressedLink = nullptr;
        }
        if (mouse->button() != Qt::LeftButton || watched != pressed ||
            !pressed->rect().contains(mouse->position().toPoint())) {
            break;
        }
        if (pressed == lblUrl) {
            lblUrlClick();
        } else {
            lblEmailClick();
        }
        return true;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, e);
}
