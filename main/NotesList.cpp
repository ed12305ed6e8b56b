// The notes list and the moves between notes.

#include "main/Main.h"

#include "main/MainShared.h"
#include "platform/StringTable.h"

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
        strgrNotesList->setItem(row, 0,
                                new QTableWidgetItem(ShownCellText(FromStd(note.subject.text))));
        strgrNotesList->setItem(row, 1,
                                new QTableWidgetItem(ShownCellText(FromStd(note.date.text))));
    }
    FitDateTexts();
    UpdateNotesCount();
}

void TfrMain::UpdateNotesCount() {
    ListStatusBar->setText(QString::number(FSession.List().Count()) + " notes");
}

void TfrMain::ShowNote(std::int32_t id) {
    const store::NoteTexts note = FSession.Show(id);

    const QString subject = FromStd(note.subject);
    const QString body = FromStd(store::ToLf(note.body));
    const bool subjectCut = subject.size() > kLongestShownText;
    const bool bodyCut = body.size() > kLongestShownText;
    FLoadingNote = true;
    // The limit is for typing: a longer subject written by another program is shown whole, or
    // its end would be cut off and saved so.
    const int shownLength =
        static_cast<int>(std::min<qsizetype>(subject.size(), kLongestShownText));
    edtSubject->setMaxLength(std::max(store::kSubjectMaxLength, shownLength));
    const QString shownSubject = subjectCut ? subject.left(kLongestShownText) : subject;
    if (edtSubject->text() != shownSubject)
        edtSubject->setText(shownSubject);
    lblDate->setText(ShownCellText(FromStd(note.date)));
    const QString shownBody = bodyCut ? body.left(kLongestShownText) : body;
    // setPlainText raises the change event even for the same text.
    if (BodyText() != shownBody)
        memoNote->setPlainText(shownBody);
    FLoadingNote = false;
    // A field shown in part cannot be edited: it stays as the file holds it.
    edtSubject->setReadOnly(subjectCut);
    memoNote->setReadOnly(bodyCut);
    FNoteCut = subjectCut || bodyCut;
    // As the editor counts it (a lone CR written by another program is a line break there);
    // a body shown in part counts whole.
    FBodyLength = store::BodyLength(bodyCut ? note.body : ToStd(BodyText()));
    StatusBarPanel2->setText("Chars: " + QString::number(FBodyLength));
    PlaceDateLabel();

    // The note shown has no edits of its own; a countdown left from a removed note's edits,
    // which went with it, ends here.
    tmrSave->stop();
    FNoteNotSaved = false;
    FEditNotice.clear();
    ShowLastingWord();

    SelectRowOfCurrentNote();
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
    if (slot < 0)
        return;
    const QSignalBlocker blockTable(strgrNotesList);
    const QSignalBlocker blockSelection(strgrNotesList->selectionModel());
    strgrNotesList->setCurrentCell(slot, 0);
    strgrNotesList->selectRow(slot);
    // A row just added may bring the scroll bars in: lay the list out first, so that the row
    // lands inside the viewport they leave and not under the horizontal bar.
    strgrNotesList->doItemsLayout();
    strgrNotesList->scrollToItem(strgrNotesList->item(slot, 0));
    strgrNotesList->viewport()->update();
}

void TfrMain::strgrNotesListSelectCell(int row) {
    if (!FListReady || row < 0 || row > FSession.List().FLastIndex)
        return;
    const store::MoveOutcome outcome = FSession.Select(row, store::NoteSession::Clock::now());
    ShowSaveOutcome(outcome.save);
    if (outcome.show)
        ShowNote(*outcome.show);
    else if (!outcome.save.saved)
        SelectRowOfCurrentNote(); // the note left could not be saved: it stays
}

void TfrMain::MoveTo(store::Move move) {
    // The note left is saved first; a save that failed keeps it on screen.
    const store::MoveOutcome outcome = FSession.Move(move, store::NoteSession::Clock::now());
    ShowSaveOutcome(outcome.save);
    if (outcome.show)
        ShowNote(*outcome.show);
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
