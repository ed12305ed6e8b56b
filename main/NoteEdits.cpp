#include "main/NoteEdits.h"

#include "platform/Text.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// A key that types a character rather than gives a command: Ctrl+letter is a command, while
// Ctrl+Alt (AltGr on some keyboards) may type a character.
bool IsTyping(const QKeyEvent* e) {
    const Qt::KeyboardModifiers modifiers = e->modifiers();
    if ((modifiers & (Qt::ControlModifier | Qt::MetaModifier)) && !(modifiers & Qt::AltModifier)) {
        return false;
    }
    const QString text = e->text();
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

// The text as UTF-8 for the store. Half of a surrogate pair, which is no character, becomes
// its three-byte form, which is no well-formed UTF-8, so that the store leaves it out and says
// so, rather than the "?" that QString's own conversion makes of it (or a U+FFFD, which a UTF-8
// notes file would take for a character typed).
std::string InsertedText(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    qsizetype done = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (text[i].isSurrogate()) {
            out += platform::ToStd(text.mid(done, i - done));
            const char16_t unit = text[i].unicode();
            out += static_cast<char>(0xE0 | (unit >> 12));
            out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (unit & 0x3F));
            done = i + 1;
        }
    }
    out += platform::ToStd(text.mid(done));
    return out;
}

bool Changed(const store::Insertion& fit) {
    return fit.leftOut || fit.cut;
}

// The input method's event with its committed text as `fit` lets it in.
std::unique_ptr<QInputMethodEvent> WithCommit(const QInputMethodEvent* e, const QString& commit) {
    auto fitted = std::make_unique<QInputMethodEvent>(e->preeditString(), e->attributes());
    fitted->setCommitString(commit, e->replacementStart(), e->replacementLength());
    return fitted;
}

} // namespace

QTextCharFormat mainwindow::FoundFormat(bool current) {
    QTextCharFormat format;
    format.setBackground(current ? QColor(255, 150, 50) : QColor(255, 235, 0));
    format.setForeground(QColor(Qt::black));
    return format;
}

TSubjectEdit::TSubjectEdit(QWidget* parent) : QLineEdit(parent) {}

void TSubjectEdit::SetCharacterLimit(int characters) {
    FLimit = characters;
    setMaxLength(2 * characters);
}

void TSubjectEdit::SetHighlights(const QList<Highlight>& highlights) {
    if (highlights == highlights_) {
        return;
    }
    highlights_ = highlights;
    update();
}

void TSubjectEdit::paintEvent(QPaintEvent* e) {
    QLineEdit::paintEvent(e);
    if (highlights_.isEmpty() || composing_ || echoMode() != Normal) {
        return;
    }
    // The text laid out as the line edit lays it out: control characters drawn as blanks.
    QString shown = text();
    for (QChar& c : shown) {
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            c = QLatin1Char(' ');
        }
    }
    QTextLayout layout(shown, font());
    QTextOption option = layout.textOption();
    option.setTextDirection(layoutDirection());
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    // The line edit's own scrolling is told by its caret alone: Qt's line control puts the
    // caret's rectangle 5 pixels left of the caret, at the top of the line.
    const QRect caret = cursorRect();
    const QPointF origin(caret.x() + 5 - qRound(line.cursorToX(cursorPosition())), caret.y());
    const auto xOf = [&](int position) { return origin.x() + line.cursorToX(position); };

    QStyleOptionFrame frame;
    initStyleOption(&frame);
    const QRect area = style()
                           ->subElementRect(QStyle::SE_LineEditContents, &frame, this)
                           .marginsRemoved(textMargins());
    const int top = qRound(origin.y());
    const int height = qCeil(line.height());
    QRegion clip;
    QList<QTextLayout::FormatRange> formats;
    for (const Highlight& h : highlights_) {
        const int begin = std::clamp(h.begin, 0, static_cast<int>(shown.size()));
        const int end = std::clamp(h.end, begin, static_cast<int>(shown.size()));
        if (begin == end) {
            continue;
        }
        const qreal a = xOf(begin);
        const qreal b = xOf(end);
        clip += QRect(qFloor(std::min(a, b)), top, qCeil(std::abs(b - a)) + 1, height);
        formats.append({begin, end - begin, mainwindow::FoundFormat(h.current)});
    }
    // The user's own selection and caret stay as the line edit drew them.
    if (hasSelectedText()) {
        const qreal a = xOf(selectionStart());
        const qreal b = xOf(selectionEnd());
        clip -= QRect(qFloor(std::min(a, b)), top, qCeil(std::abs(b - a)) + 1, height);
    }
    if (hasFocus()) {
        clip -= QRect(qRound(xOf(cursorPosition())) - 1, top, 3, height);
    }
    clip &= area;
    if (clip.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setClipRegion(clip);
    layout.draw(&painter, origin, formats);
}

int TSubjectEdit::Room() const {
    return FLimit - (platform::CodePoints(text()) - platform::CodePoints(selectedText()));
}

void TSubjectEdit::InsertFitted(const QString& text) {
    const store::Insertion fit = FitText(InsertedText(text), Room());
    // Moving the cursor away and back ends the undo step of any typing before, so that Ctrl+Z
    // takes back this insertion alone.
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int length = hasSelectedText() ? static_cast<int>(selectedText().size()) : 0;
    if (!this->text().isEmpty()) {
        setCursorPosition(start == 0 ? 1 : 0);
        setSelection(start, length);
        if (length == 0) {
            setCursorPosition(start);
        }
    }
    insert(platform::FromStd(fit.text));
    if (Changed(fit)) {
        emit Fitted(fit);
    }
}

void TSubjectEdit::PasteFrom(QClipboard::Mode mode) {
    const QString clip = QGuiApplication::clipboard()->text(mode);
    if (!clip.isEmpty() || hasSelectedText()) {
        InsertFitted(clip);
    }
}

void TSubjectEdit::keyPressEvent(QKeyEvent* e) {
    if (!isReadOnly() && e->matches(QKeySequence::Paste)) {
        PasteFrom(QClipboard::Clipboard);
        e->accept();
        return;
    }
    if (!isReadOnly() && IsTyping(e)) {
        const store::Insertion fit = FitText(InsertedText(e->text()), Room());
        // Typing that goes in whole is the edit's own, so that its undo steps stay as they are.
        if (Changed(fit)) {
            if (!fit.text.empty()) {
                insert(platform::FromStd(fit.text));
            }
            emit Fitted(fit);
            e->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

void TSubjectEdit::mouseReleaseEvent(QMouseEvent* e) {
    if (!isReadOnly() && e->button() == Qt::MiddleButton &&
        QGuiApplication::clipboard()->supportsSelection()) {
        deselect();
        PasteFrom(QClipboard::Selection);
        e->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
}

void TSubjectEdit::dropEvent(QDropEvent* e) {
    // A move within the subject keeps its length; a copy within it does not.
    const bool moveWithin = e->source() == this && e->dropAction() == Qt::MoveAction;
    if (isReadOnly() || moveWithin || !e->mimeData()->hasText()) {
        QLineEdit::dropEvent(e);
        return;
    }
    deselect();
    setCursorPosition(cursorPositionAt(e->position().toPoint()));
    e->acceptProposedAction();
    InsertFitted(e->mimeData()->text());
}

void TSubjectEdit::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* menu = createStandardContextMenu();
    // The menu's Paste is the one action connected to QLineEdit::paste (by name in Qt 6.4).
    for (QAction* action : menu->actions()) {
        const bool paste = disconnect(action, SIGNAL(triggered()), this, SLOT(paste())) ||
                           disconnect(action, &QAction::triggered, this, &QLineEdit::paste);
        if (paste) {
            connect(action, &QAction::triggered, this,
                    [this] { PasteFrom(QClipboard::Clipboard); });
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

void TSubjectEdit::inputMethodEvent(QInputMethodEvent* e) {
    composing_ = !e->preeditString().isEmpty();
    if (isReadOnly() || e->commitString().isEmpty()) {
        QLineEdit::inputMethodEvent(e);
        return;
    }
    const store::Insertion fit = FitText(InsertedText(e->commitString()), Room());
    if (!Changed(fit)) {
        QLineEdit::inputMethodEvent(e);
        return;
    }
    QLineEdit::inputMethodEvent(WithCommit(e, platform::FromStd(fit.text)).get());
    emit Fitted(fit);
}

TNoteMemo::TNoteMemo(QWidget* parent) : QPlainTextEdit(parent) {}

QString TNoteMemo::Text() const {
    QString text = document()->toRawText();
    for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            c = QLatin1Char('\n');
        }
    }
    return text;
}

int TNoteMemo::Room() const {
    // In characters: each block break counts two, and the editor holds no other line break
    // (Shift+Enter makes a block too); a surrogate pair counts one.
    const QTextDocument* doc = document();
    const int length = platform::CodePoints(doc->toRawText()) + doc->blockCount() - 1;
    const QString selected = textCursor().selectedText();
    const int selectedLength = platform::CodePoints(selected) +
                               static_cast<int>(selected.count(QChar::ParagraphSeparator));
    return store::kBodyMaxLength - (length - selectedLength);
}

void TNoteMemo::InsertFitted(const QString& text) {
    const store::Insertion fit = FitText(InsertedText(text), Room());
    QTextCursor cursor = textCursor();
    // One edit block: Ctrl+Z takes back the insertion and what it replaced together, and
    // nothing typed before.
    cursor.beginEditBlock();
    cursor.insertText(platform::FromStd(fit.text));
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
    if (Changed(fit)) {
        emit Fitted(fit);
    }
}

void TNoteMemo::insertFromMimeData(const QMimeData* source) {
    if (isReadOnly() || !source || !source->hasText()) {
        return;
    }
    InsertFitted(source->text());
}

void TNoteMemo::keyPressEvent(QKeyEvent* e) {
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(e);
        return;
    }
    const bool lineBreak = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers =
        e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (lineBreak && modifiers == Qt::NoModifier) {
        const store::Insertion fit = FitText("\n", Room());
        if (fit.cut) {
            emit Fitted(fit);
        } else {
            // Shift+Enter too makes a plain line break: the notes file knows no other.
            textCursor().insertBlock();
            ensureCursorVisible();
        }
        e->accept();
        return;
    }
    if (!lineBreak && IsTyping(e)) {
        const store::Insertion fit = FitText(InsertedText(e->text()), Room());
        if (Changed(fit)) {
            if (!fit.text.empty()) {
                textCursor().insertText(platform::FromStd(fit.text));
            }
            emit Fitted(fit);
            e->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(e);
}

void TNoteMemo::inputMethodEvent(QInputMethodEvent* e) {
    if (isReadOnly() || e->commitString().isEmpty()) {
        QPlainTextEdit::inputMethodEvent(e);
        return;
    }
    const store::Insertion fit = FitText(InsertedText(e->commitString()), Room());
    if (!Changed(fit)) {
        QPlainTextEdit::inputMethodEvent(e);
        return;
    }
    QPlainTextEdit::inputMethodEvent(WithCommit(e, platform::FromStd(fit.text)).get());
    emit Fitted(fit);
}
