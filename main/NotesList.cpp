// The notes list and the moves between notes.

#include "main/Main.h"

#include "main/MainShared.h"
#include "platform/StringTable.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTimer>

using namespace mainwindow;

void TfrMain::FillNotesList() {
    const store::NoteList& list = FSession.List();
    FListReady = false;
    strgrNotesList->setRowCount(list.Count());
    FListReady = true;
    strgrNotesList->setHorizontalHeaderLabels({LoadStr(332), LoadStr(336)});

    // The headings come from the session, which holds every listed note: no file is read.
    const QSignalBlocker block(strgrNotesList);
    for (int row = 0; row < list.Count(); ++row) {
        const store::HeldNote& note = FSession.Held(row);
        strgrNotesList->setItem(
            row, 0, new QTableWidgetItem(ShownCellText(platform::FromStd(note.subject.text))));
        strgrNotesList->setItem(
            row, 1, new QTableWidgetItem(ShownCellText(platform::FromStd(note.date.text))));
    }
    FListReads = FSession.FieldReads();
    FitDateTexts();
    // Rebuilt rows show only what a search found, of the notes still listed.
    if (FSearch) {
        store::KeepListedRows(*FSearch, list);
    }
    ShowFoundRows();
}

void TfrMain::TakeOutRow(int slot) {
    // Another program changed the file since the list was filled: every row shows anew.
    if (FSession.FieldReads() != FListReads) {
        FillNotesList();
        return;
    }
    // The other rows show what they showed: only the removed one goes.
    {
        const QSignalBlocker blockTable(strgrNotesList);
        strgrNotesList->removeRow(slot);
    }
    FitDateTexts();
    if (FSearch) {
        store::KeepListedRows(*FSearch, FSession.List());
    }
    ShowFoundRows();
}

void TfrMain::UpdateNotesCount() {
    const int count = FSession.List().Count();
    if (FSearch) {
        ListStatusBar->setText(LoadStr(1602).arg(FSearch->rows.size()).arg(count));
    } else {
        ListStatusBar->setText(QString::number(count) + " notes");
    }
}

void TfrMain::ShowNote(std::int32_t id) {
    const store::NoteTexts note = FSession.Show(id);

    const QString subject = platform::FromStd(note.subject);
    const QString body = platform::FromStd(store::ToLf(note.body));
    const bool subjectCut = subject.size() > kLongestShownText;
    const bool bodyCut = body.size() > kLongestShownText;
    FLoadingNote = true;
    const QString shownSubject =
        subjectCut ? platform::LeftWhole(subject, kLongestShownText) : subject;
    // The limit is for typing: a longer subject written by another program is shown whole, or
    // its end would be cut off and saved so.
    edtSubject->SetCharacterLimit(
        std::max(store::kSubjectMaxLength, platform::CodePoints(shownSubject)));
    if (edtSubject->text() != shownSubject) {
        edtSubject->setText(shownSubject);
    }
    lblDate->setText(ShownCellText(platform::FromStd(note.date)));
    const QString shownBody = bodyCut ? platform::LeftWhole(body, kLongestShownText) : body;
    // setPlainText raises the change event even for the same text.
    if (BodyText() != shownBody) {
        memoNote->setPlainText(shownBody);
    }
    FLoadingNote = false;
    // A field shown in part cannot be edited: it stays as the file holds it.
    edtSubject->setReadOnly(subjectCut);
    memoNote->setReadOnly(bodyCut);
    FNoteCut = subjectCut || bodyCut;
    // As the editor counts it (a lone CR written by another program is a line break there);
    // a body shown in part counts whole.
    FBodyLength = store::BodyLength(bodyCut ? note.body : platform::ToStd(BodyText()));
    StatusBarPanel2->setText("Chars: " + QString::number(FBodyLength));
    PlaceDateLabel();

    // The note shown has no edits of its own; a countdown left from a removed note's edits,
    // which went with it, ends here.
    tmrSave->stop();
    FNoteNotSaved = false;
    FEditNotice.clear();
    FRemovedWord.clear();
    ShowLastingWord();

    SelectRowOfCurrentNote();
    if (FSearch) {
        NoteShownDuringSearch();
    }
    ShowOutsideNews();
}

void TfrMain::ShowNoNote() {
    // A notes file with an empty list: nothing to show, nothing to edit, nothing written.
    FLoadingNote = true;
    edtSubject->clear();
    memoNote->clear();
    FLoadingNote = false;
    edtSubject->setReadOnly(true);
    memoNote->setReadOnly(true);
    tmrSave->stop();
}

void TfrMain::SelectRowOfCurrentNote() {
    const int slot = FSession.List().SlotOf(FSession.CurrentNote());
    if (slot < 0) {
        return;
    }
    // The table's own signals are what a user's selection raises; the selection model's must
    // reach the view, which repaints from them the rows the selection leaves and takes, and
    // no more.
    const QSignalBlocker blockTable(strgrNotesList);
    strgrNotesList->setCurrentCell(slot, 0);
    strgrNotesList->selectRow(slot);
    // A row just added, or a wider column, may bring the scroll bars in: lay the list out
    // first, so that the row lands inside the viewport they leave and not under the horizontal
    // bar. A move alone changes neither, and lays out and repaints nothing more.
    const QSize extent(strgrNotesList->horizontalHeader()->length(),
                       strgrNotesList->verticalHeader()->length());
    if (extent != FListExtent) {
        FListExtent = extent;
        strgrNotesList->doItemsLayout();
    }
    strgrNotesList->scrollToItem(strgrNotesList->item(slot, 0));
}

void TfrMain::strgrNotesListSelectCell(int row) {
    if (!FListReady || row < 0 || row > FSession.List().FLastIndex) {
        return;
    }
    const store::MoveOutcome outcome = FSession.Select(row, store::NoteSession::Clock::now());
    ShowSaveOutcome(outcome.save);
    if (outcome.show) {
        ShowNote(*outcome.show);
    } else if (!outcome.save.saved) {
        SelectRowOfCurrentNote(); // the note left could not be saved: it stays
    }
}

void TfrMain::MoveTo(store::Move move) {
    // During a search the moves go among the notes found; with none found there is nowhere
    // to go.
    if (FSearch && FSearch->rows.empty()) {
        return;
    }
    // The note left is saved first; a save that failed keeps it on screen.
    const auto now = store::NoteSession::Clock::now();
    const store::MoveOutcome outcome =
        FSearch ? FSession.MoveAmongFound(*FSearch, move, now) : FSession.Move(move, now);
    ShowSaveOutcome(outcome.save);
    if (outcome.show) {
        ShowNote(*outcome.show);
    }
}

void TfrMain::FirstNote() {
    MoveTo(store::Move::First);
}

void TfrMain::PreviousNote() {
    MoveTo(store::Move::Previous);
}

void TfrMain::NextNote() {
    MoveTo(store::Move::Next);
}

void TfrMain::LastNote() {
    MoveTo(store::Move::Last);
}
