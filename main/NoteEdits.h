#pragma once
// The subject and body editors of the main window. What the user puts in (typed, pasted with
// Ctrl+V, Shift+Insert, the context menu or the middle button, dropped, or composed by an input
// method) goes in as the notes file can hold it and within the field's limit, as one step that
// Ctrl+Z takes back whole. The window says what goes in (FitText) and hears what was changed
// (Fitted). Limits count characters as the store does (code points), not UTF-16 units.

#include "store/NoteText.h"

#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCharFormat>

#include <functional>
#include <string_view>

// What of `text` goes in, with `room` characters left.
namespace mainwindow {
using FitTextFn = std::function<store::Insertion(std::string_view text, int room)>;

// How a match of find across notes is shown in both editors: `current` is the one that F3
// stands on. Dark text on a light colour whatever the theme, so that it reads everywhere.
QTextCharFormat FoundFormat(bool current);
} // namespace mainwindow

class TSubjectEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TSubjectEdit(QWidget* parent = nullptr);
    mainwindow::FitTextFn FitText;

    // The most characters the subject takes. QLineEdit's own maxLength counts UTF-16 units, in
    // which an emoji is two: it is kept at twice the limit, so that only this one counts.
    void SetCharacterLimit(int characters);
    int CharacterLimit() const { return FLimit; }

    // Puts `text` in place of the selection (or at the cursor) as FitText lets it, in one undo
    // step.
    void InsertFitted(const QString& text);

    // Matches of find to show over the text: [begin, end) in editor positions. A line edit
    // has no extra selections: they are drawn over what it draws, and change neither its text
    // nor its undo steps.
    struct Highlight {
        int begin = 0;
        int end = 0;
        bool current = false;
        bool operator==(const Highlight&) const = default;
    };
    void SetHighlights(const QList<Highlight>& highlights);
    const QList<Highlight>& Highlights() const { return highlights_; }

signals:
    // Something of what the user put in was left out or cut.
    void Fitted(const store::Insertion& fit);

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;

private:
    void PasteFrom(QClipboard::Mode mode);
    // The room left for what replaces the selection.
    int Room() const;

    int FLimit = store::kSubjectMaxLength;
    QList<Highlight> highlights_;
    // An input method's text being composed shifts what is drawn: no highlight meanwhile.
    bool composing_ = false;
};

class TNoteMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TNoteMemo(QWidget* parent = nullptr);
    mainwindow::FitTextFn FitText;

    // The body as the editor holds it, every character kept, lines separated by LF. Unlike
    // toPlainText(), which turns every no-break space into a plain one, it keeps every
    // character: only the paragraph and line separators become LF.
    QString Text() const;

    // Puts `text` in place of the selection (or at the cursor) as FitText lets it, in one undo
    // step.
    void InsertFitted(const QString& text);

signals:
    void Fitted(const store::Insertion& fit);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    int Room() const;
};
