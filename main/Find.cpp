// Find across all notes: the find bar above the notes list, the rows of an active search, the
// highlights of the note shown, and F3 and Shift+F3 from match to match. What matches, which
// rows, which note a move or a step shows, are the session's (store/NoteSearch); the window
// shows them. The rows that do not match are hidden, so that row i still shows slot i and every
// binding of the list to the slots holds as it does without a search.

#include "main/Main.h"

#include "main/MainShared.h"
#include "platform/StringTable.h"
#include "store/HiveLayout.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTimer>

#include <unordered_set>

using namespace mainwindow;

namespace {

// A search starts once the typing pauses for this long; Enter starts it at once.
constexpr int kFindPause = 150;

// The editor's caret or selection, in editor positions.
std::pair<int, int> SelectionOf(const TNoteMemo* memo) {
    const QTextCursor cursor = memo->textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd()};
}

std::pair<int, int> SelectionOf(const TSubjectEdit* subject) {
    if (!subject->hasSelectedText()) {
        return {subject->cursorPosition(), subject->cursorPosition()};
    }
    return {subject->selectionStart(), subject->selectionEnd()};
}

} // namespace

void TfrMain::SetUpFindBar() {
    edtFind->hide();
    // Every word is looked for in every note: a page pasted in must not hold the window up. A
    // note's whole body still fits.
    edtFind->setMaxLength(store::kBodyMaxLength);
    edtFind->installEventFilter(this);
    tmrFind = new QTimer(this);
    tmrFind->setObjectName("tmrFind");
    tmrFind->setSingleShot(true);
    tmrFind->setInterval(kFindPause);
    connect(tmrFind, &QTimer::timeout, this, &TfrMain::RunFind);
    connect(edtFind, &QLineEdit::textChanged, this, [this] { tmrFind->start(); });

    const auto key = [this](QKeyCombination keys, void (TfrMain::*handler)()) {
        auto* shortcut = new QShortcut(QKeySequence(keys), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, handler);
    };
    key(QKeyCombination(Qt::Key_F3), &TfrMain::FindNext);
    key(QKeyCombination(Qt::ShiftModifier, Qt::Key_F3), &TfrMain::FindPrevious);
}

void TfrMain::OpenFindBar() {
    // The bar is part of the list's pane: a hidden list comes out with it, and goes back when
    // the bar closes, unless the user shows or hides the list meanwhile.
    if (ListPaneWidth() == 0) {
        FListShownForFind = true;
        mnuShowList->setChecked(true);
        SetListPaneWidth(FListWidth > 0 ? FListWidth : store::hivelayout::kDefaultListWidth);
    }
    if (!edtFind->isClearButtonEnabled()) {
        // Made at the first opening, not with the window: finding its icon in the icon theme
        // costs a fifth of a start.
        edtFind->setClearButtonEnabled(true);
        // Read out by its action's text.
        for (QAction* clear : edtFind->findChildren<QAction*>()) {
            clear->setText(LoadStr(1608));
        }
    }
    edtFind->show();
    edtFind->setFocus(Qt::ShortcutFocusReason);
    edtFind->selectAll();
}

void TfrMain::FindText(const QString& text) {
    OpenFindBar();
    edtFind->setText(text);
    RunFind();
    edtFind->selectAll();
}

void TfrMain::CloseFindBar() {
    const bool hadFocus = edtFind->hasFocus();
    EndSearch();
    {
        const QSignalBlocker block(edtFind);
        edtFind->clear();
    }
    if (FListShownForFind) {
        FListShownForFind = false;
        mnuShowList->setChecked(false);
        SetListPaneWidth(0);
    }
    if (hadFocus) {
        if (ListPaneWidth() > 0) {
            strgrNotesList->setFocus(Qt::OtherFocusReason);
        } else {
            memoNote->setFocus(Qt::OtherFocusReason);
        }
    }
    edtFind->hide();
}

void TfrMain::RunFind() {
    tmrFind->stop();
    store::SearchQuery query(platform::ToStd(edtFind->text()));
    if (query.IsEmpty()) {
        EndSearch();
        return;
    }
    // The same words show the same rows: a note edited so that it no longer matches keeps its
    // row until the words change.
    if (FSearch && FSearch->query == query) {
        return;
    }
    FSearch = FSession.FindNotes(std::move(query));
    ShowFoundRows();
    ShowFirstFound();
}

void TfrMain::ShowFirstFound() {
    const std::optional<std::int32_t> first = FSearch->FirstRow();
    if (!first) {
        ShowNoMatch();
        return;
    }
    if (*first == FSession.CurrentNote() && !FShowingNoMatch) {
        // Already shown, edits and all: only its matches change.
        NoteShownDuringSearch();
        SelectRowOfCurrentNote();
        return;
    }
    SwitchToFound(*first);
}

bool TfrMain::SwitchToFound(std::int32_t id) {
    const int slot = FSession.List().SlotOf(id);
    if (slot < 0) {
        return false;
    }
    const store::MoveOutcome outcome = FSession.Select(slot, store::NoteSession::Clock::now());
    ShowSaveOutcome(outcome.save);
    if (!outcome.show) {
        // The note left could not be saved: it stays, with whatever it holds of the words.
        ShowHighlights(MatchesOfShownNote());
        return false;
    }
    FShowingNoMatch = false;
    ShowNote(*outcome.show);
    return true;
}

void TfrMain::ShowNoMatch() {
    if (!FShowingNoMatch && !SaveCurrentNote()) {
        // Not saved: the note stays on screen rather than its edits going out of sight.
        ShowHighlights(MatchesOfShownNote());
        return;
    }
    FShowingNoMatch = true;
    FCurrentMatch.reset();
    ShowHighlights({});
    // Nothing to show and nothing to edit: the current note stays current, out of sight, and
    // comes back when the search ends.
    FLoadingNote = true;
    edtSubject->clear();
    memoNote->clear();
    FLoadingNote = false;
    lblDate->clear();
    edtSubject->setReadOnly(true);
    memoNote->setReadOnly(true);
    tmrSave->stop();
    FBodyLength = 0;
    StatusBarPanel2->setText("Chars: 0");
    {
        const QSignalBlocker blockTable(strgrNotesList);
        const QSignalBlocker blockSelection(strgrNotesList->selectionModel());
        strgrNotesList->clearSelection();
        strgrNotesList->setCurrentCell(-1, -1);
    }
    ShowLastingWord();
}

void TfrMain::EndSearch() {
    tmrFind->stop();
    if (!FSearch) {
        return;
    }
    FSearch.reset();
    FCurrentMatch.reset();
    ShowHighlights({});
    ShowFoundRows();
    if (FShowingNoMatch) {
        FShowingNoMatch = false;
        if (FSession.CurrentNote() >= 0) {
            ShowNote(FSession.CurrentNote());
        } else {
            ShowNoNote();
        }
        ShowLastingWord();
    } else {
        SelectRowOfCurrentNote();
    }
}

void TfrMain::ShowFoundRows() {
    const store::NoteList& list = FSession.List();
    std::unordered_set<std::int32_t> found;
    if (FSearch) {
        found.insert(FSearch->rows.begin(), FSearch->rows.end());
    }
    // Hiding the current row must not count as a selection of another one.
    const bool ready = FListReady;
    FListReady = false;
    {
        const QSignalBlocker blockTable(strgrNotesList);
        const QSignalBlocker blockSelection(strgrNotesList->selectionModel());
        for (int slot = 0; slot < list.Count(); ++slot) {
            const bool hidden =
                FSearch && !found.contains(list.FNoteIds[static_cast<std::size_t>(slot)]);
            if (strgrNotesList->isRowHidden(slot) != hidden) {
                strgrNotesList->setRowHidden(slot, hidden);
            }
        }
    }
    FListReady = ready;
    UpdateNotesCount();
}

std::vector<store::MatchRange> TfrMain::MatchesOfShownNote() const {
    if (!FSearch || FShowingNoMatch || FSession.CurrentNote() < 0) {
        return {};
    }
    return FSession.MatchesOf(FSearch->query, FSession.CurrentNote());
}

void TfrMain::ShowHighlights(const std::vector<store::MatchRange>& ranges) {
    // The editors may show less than the session holds (a huge text shown in part).
    QTextDocument* document = memoNote->document();
    const int bodyEnd = document->characterCount() - 1;
    const int subjectEnd = static_cast<int>(edtSubject->text().size());
    QList<QTextEdit::ExtraSelection> body;
    QList<TSubjectEdit::Highlight> subject;
    for (const store::MatchRange& range : ranges) {
        const bool current = FCurrentMatch == range;
        const int begin = static_cast<int>(range.begin);
        const int end = static_cast<int>(range.end);
        if (range.field == store::NoteField::Body) {
            if (begin >= bodyEnd) {
                continue;
            }
            QTextCursor cursor(document);
            cursor.setPosition(begin);
            cursor.setPosition(std::min(end, bodyEnd), QTextCursor::KeepAnchor);
            body.append({cursor, mainwindow::FoundFormat(current)});
        } else if (begin < subjectEnd) {
            subject.append({begin, std::min(end, subjectEnd), current});
        }
    }
    memoNote->setExtraSelections(body);
    edtSubject->SetHighlights(subject);
}

void TfrMain::MakeMatchCurrent(const store::MatchRange& range) {
    FCurrentMatch = range;
    // The caret goes to the match, which brings it into view; neither text nor undo changes.
    if (range.field == store::NoteField::Body) {
        QTextCursor cursor(memoNote->document());
        cursor.setPosition(
            std::min(static_cast<int>(range.begin), memoNote->document()->characterCount() - 1));
        memoNote->setTextCursor(cursor);
        memoNote->ensureCursorVisible();
        FMatchCaret = cursor.position();
    } else {
        edtSubject->setCursorPosition(static_cast<int>(range.begin));
        FMatchCaret = edtSubject->cursorPosition();
    }
    ShowHighlights(MatchesOfShownNote());
}

void TfrMain::NoteShownDuringSearch() {
    FCurrentMatch.reset();
    const std::vector<store::MatchRange> ranges = MatchesOfShownNote();
    if (ranges.empty()) {
        ShowHighlights(ranges);
    } else {
        MakeMatchCurrent(ranges.front());
    }
}

void TfrMain::EditedDuringSearch() {
    // The matches move with the text; F3 goes on from the caret.
    FCurrentMatch.reset();
    ShowHighlights(MatchesOfShownNote());
}

store::MatchPlace TfrMain::FindPlace() const {
    const std::int32_t id = FSession.CurrentNote();
    const QWidget* focus = QApplication::focusWidget();
    std::optional<store::NoteField> field;
    std::pair<int, int> caret;
    if (focus == memoNote) {
        field = store::NoteField::Body;
        caret = SelectionOf(memoNote);
    } else if (focus == edtSubject) {
        field = store::NoteField::Subject;
        caret = SelectionOf(edtSubject);
    }
    const auto place = [id](store::NoteField in, int begin, int end) {
        return store::MatchPlace{id, in, static_cast<std::uint32_t>(std::max(0, begin)),
                                 static_cast<std::uint32_t>(std::max(0, end))};
    };
    if (FCurrentMatch && (!field || (*field == FCurrentMatch->field && caret.first == FMatchCaret &&
                                     caret.second == FMatchCaret))) {
        return {id, FCurrentMatch->field, FCurrentMatch->begin, FCurrentMatch->end};
    }
    if (field) {
        return place(*field, caret.first, caret.second);
    }
    // From the top of the note shown.
    return place(store::NoteField::Subject, 0, 0);
}

void TfrMain::FindStep(bool forward) {
    if (tmrFind->isActive()) {
        // Words typed but not searched yet: searching them shows their first match.
        RunFind();
        return;
    }
    if (!FSearch) {
        OpenFindBar();
        return;
    }
    const std::optional<store::MatchStep> step =
        FSession.StepAmongFound(*FSearch, FindPlace(), forward);
    if (!step) {
        StatusBarPanel0->setText(LoadStr(1603));
        return;
    }
    const QWidget* focus = QApplication::focusWidget();
    const bool inEditor = focus == memoNote || focus == edtSubject;
    if ((step->id != FSession.CurrentNote() || FShowingNoMatch) && !SwitchToFound(step->id)) {
        return;
    }
    MakeMatchCurrent(step->range);
    // Typing goes on where the match is, when it went into an editor before.
    if (inEditor) {
        if (step->range.field == store::NoteField::Subject && !pnlSubject->isHidden()) {
            edtSubject->setFocus(Qt::OtherFocusReason);
        } else if (step->range.field == store::NoteField::Body) {
            memoNote->setFocus(Qt::OtherFocusReason);
        }
    }
    if (step->wrapped) {
        StatusBarPanel0->setText(LoadStr(forward ? 1604 : 1605));
    }
}

void TfrMain::FindNext() {
    FindStep(true);
}

void TfrMain::FindPrevious() {
    FindStep(false);
}

void TfrMain::GoToFoundMatch() {
    RunFind();
    if (!FSearch || FShowingNoMatch) {
        return;
    }
    const std::vector<store::MatchRange> ranges = MatchesOfShownNote();
    const auto inBody = std::find_if(ranges.begin(), ranges.end(), [](const auto& range) {
        return range.field == store::NoteField::Body;
    });
    if (inBody != ranges.end()) {
        MakeMatchCurrent(*inBody);
        memoNote->setFocus(Qt::OtherFocusReason);
    } else if (!ranges.empty() && !pnlSubject->isHidden()) {
        // The words are in the subject alone: the caret goes there.
        MakeMatchCurrent(ranges.front());
        edtSubject->setFocus(Qt::OtherFocusReason);
    } else {
        memoNote->setFocus(Qt::OtherFocusReason);
    }
}

bool TfrMain::FilterFindEvent(QObject* watched, QEvent* e) {
    if (watched != edtFind || e->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(e);
    if (key->modifiers() & ~Qt::KeypadModifier) {
        return false;
    }
    switch (key->key()) {
    case Qt::Key_Escape:
        CloseFindBar();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        GoToFoundMatch();
        return true;
    case Qt::Key_Down:
        RunFind();
        if (ListPaneWidth() > 0) {
            strgrNotesList->setFocus(Qt::OtherFocusReason);
        }
        return true;
    default:
        return false;
    }
}
