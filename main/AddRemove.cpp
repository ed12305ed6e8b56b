// Adding and removing notes: the note session decides and writes; the list on screen follows.

#include "main/Main.h"

#include "main/MainShared.h"
#include "platform/MessageBox.h"

#include <QTimer>

#include <ctime>

using namespace mainwindow;

void TfrMain::AddNote() {
    const store::AddOutcome outcome =
        FSession.Add(std::time(nullptr), store::NoteSession::Clock::now());
    switch (outcome.kind) {
    case store::AddOutcome::Kind::Refused:
    case store::AddOutcome::Kind::Failed:
        // Nothing changed; pending edits stay pending.
        ShowOutsideNews();
        ShowMessage(FromStd(outcome.message));
        return;
    case store::AddOutcome::Kind::SaveFailed:
        ShowSaveOutcome(outcome.save);
        return;
    case store::AddOutcome::Kind::Added:
        break;
    }
    ShowSaveOutcome(outcome.save);

    FListReady = false;
    strgrNotesList->setRowCount(FSession.List().Count());
    FListReady = true;
    strgrNotesList->setItem(outcome.slot, 0, new QTableWidgetItem(QString()));
    strgrNotesList->setItem(outcome.slot, 1, new QTableWidgetItem(FromStd(outcome.date)));
    FitDateTexts();

    ShowNote(outcome.id);
    // What the user types next goes where it can be seen.
    if (mnuShowSubject->isChecked())
        edtSubject->setFocus();
    else
        memoNote->setFocus();
    UpdateNotesCount();
    if (!outcome.message.empty())
        ShowMessage(FromStd(outcome.message));
}

void TfrMain::RemoveNote() {
    if (const std::optional<std::string> refusal = FSession.RemovalRefusal()) {
        ShowMessage(FromStd(*refusal));
        return;
    }
    if (!FDontPromptRemoval) {
        if (!RunRemovalConfirmation || !RunRemovalConfirmation() || ProgramEnding())
            return;
    }
    const store::RemoveOutcome outcome = FSession.Remove();
    if (outcome.removed) {
        FillNotesList();
        ShowNote(outcome.next);
    }
    ShowOutsideNews();
    if (!outcome.message.empty())
        ShowMessage(FromStd(outcome.message));
}
