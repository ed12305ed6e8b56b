// The notes list and the moves between notes.

#include "main/Main.h"

#include "main/MainShared.h"
#include "platform/StringTable.h"
#include "store/NoteModel.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTimer>

using namespace mainwindow;

void TfrMain::FillNotesList() {
    FListReady = false;
    strgrNotesList->setRowCount(FNotes.Count());
    FListReady = true;
    strgrNotesList->setHorizontalHeaderLabels({LoadStr(332), LoadStr(336)});

    const store::NoteHeadings headings = store::ReadNoteHeadings(NotesFile(FNotesFile), FNotes);
    const QSignalBlocker block(strgrNotesList);
    for (int row = 0; row < headings.Count(); ++row) {
        strgrNotesList->setItem(row, 0, new QTableWidgetItem(FromStd(headings.Subject(row))));
        strgrNotesList->setItem(row, 1, new QTableWidgetItem(FromStd(headings.Date(row))));
    }
    FitDateTexts();
    UpdateNotesCount();
}

void TfrMain::UpdateNotesCount() {
    ListStatusBar->setText(QString::number(FNotes.Count()) + " notes");
}

void TfrMain::ShowNote(std::int32_t id) {
    const store::NoteText note = store::ReadNote(NotesFile(FNotesFile), id);

    edtSubject->setReadOnly(false);
    memoNote->setReadOnly(false);
    FLoadingNote = true;
    const QString subject = FromStd(note.subject);
    // The limit is for typing: a longer subject written by another program is shown whole, or
    // its end would be cut off and saved so.
    edtSubject->setMaxLength(std::max<int>(store::kSubjectMaxLength, subject.size()));
    if (edtSubject->text() != subject)
        edtSubject->setText(subject);
    lblDate->setText(FromStd(note.date));
    const QString body = FromCrLf(FromStd(note.body));
    // setPlainText raises the change event even for the same text.
    if (BodyText() != body)
        memoNote->setPlainText(body);
    FLoadingNote = false;
    FLastBody = BodyText();
    FReadSubject = note.subject;
    FReadBody = note.body;
    FShownSubject = edtSubject->text();
    FShownBody = FLastBody;
    PlaceDateLabel();

    // The note shown has no edits of its own; a countdown left from a removed note's edits,
    // which went with it, ends here.
    tmrSave->stop();
    FSaveFailing = false;
    FSaveFailureTold = false;
    ShowSaveState();

    FCurrentNote = id;
    SelectRowOfCurrentNote();
}

void TfrMain::ShowNoNote() {
    // A notes file with an empty list: nothing to show, nothing to edit, nothing written.
    FLoadingNote = true;
    edtSubject->clear();
    memoNote->clear();
    FLoadingNote = false;
    edtSubject->setReadOnly(true);
    memoNote->setReadOnly(true);
    FCurrentNote = -1;
    tmrSave->stop();
}

void TfrMain::SelectRowOfCurrentNote() {
    const int slot = FNotes.SlotOf(FCurrentNote);
    if (slot < 0)
        return;
    const QSignalBlocker blockTable(strgrNotesList);
    const QSignalBlocker blockSelection(strgrNotesList->selectionModel());
    // The selection repaints the rows it leaves and the row it takes, and no more.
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
    if (!FListReady || row < 0 || row > FNotes.FLastIndex)
        return;
    if (!SaveCurrentNote()) {
        SelectRowOfCurrentNote();
        return;
    }
    ShowNote(FNotes.FNoteIds[static_cast<size_t>(row)]);
}

void TfrMain::MoveTo(store::Move move) {
    // The note left is saved first; a save that failed keeps it on screen.
    if (!SaveCurrentNote())
        return;
    if (const std::optional<std::int32_t> id = store::NoteAfterMove(FNotes, FCurrentNote, move))
        ShowNote(*id);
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
