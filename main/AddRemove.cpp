// Adding and removing notes: the note session decides and writes; the list on screen follows.

#include "main/Main.h"

#include "main/MainShared.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"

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
        ShowMessage(platform::FromStd(outcome.message));
        return;
    case store::AddOutcome::Kind::SaveFailed:
        ShowSaveOutcome(outcome.save);
        return;
    case store::AddOutcome::Kind::Added:
        break;
    }
    ShowSaveOutcome(outcome.save);

    // The new note must be seen: a search it does not match ends.
    const bool searchGoesOn = FSearch && FSession.KeepsSearchAfterAddition(*FSearch, outcome.id);
    if (FSearch && !searchGoesOn) {
        CloseFindBar();
    }

    FListReady = false;
    strgrNotesList->setRowCount(FSession.List().Count());
    FListReady = true;
    strgrNotesList->setItem(outcome.slot, 0, new QTableWidgetItem(QString()));
    strgrNotesList->setItem(outcome.slot, 1, new QTableWidgetItem(platform::FromStd(outcome.date)));
    FitDateTexts();
    if (searchGoesOn) {
        ShowFoundRows();
    }

    ShowNote(outcome.id);
    // What the user types next goes where it can be seen.
    if (mnuShowSubject->isChecked()) {
        edtSubject->setFocus();
    } else {
        memoNote->setFocus();
    }
    UpdateNotesCount();
    TellBackupFailure();
    if (!outcome.message.empty()) {
        ShowMessage(platform::FromStd(outcome.message));
    }
}

void TfrMain::RemoveNote() {
    // While nothing matches no note is shown, and none can be removed unseen.
    if (FShowingNoMatch) {
        return;
    }
    if (const std::optional<std::string> refusal = FSession.RemovalRefusal()) {
        ShowMessage(platform::FromStd(*refusal));
        return;
    }
    if (!FDontPromptRemoval) {
        if (!RunRemovalConfirmation || !RunRemovalConfirmation() || ProgramEnding()) {
            return;
        }
    }
    const std::int32_t removed = FSession.CurrentNote();
    store::RemoveOutcome outcome = FSession.Remove();
    if (!outcome.trashFailure.empty()) {
        // The note would be gone with no way back: only the user may decide that.
        const QString question = LoadStr(1720).arg(platform::FromStd(outcome.trashFailure));
        if (!AskRemoveForGood || !AskRemoveForGood(question) || ProgramEnding()) {
            return;
        }
        outcome = FSession.Remove(store::Removal::ForGood);
    }
    if (outcome.removed) {
        // During a search the next note found follows, not the next of the list.
        const std::optional<std::int32_t> next =
            FSearch ? store::RemoveRow(*FSearch, removed) : outcome.next;
        TakeOutRow(outcome.slot);
        if (next) {
            ShowNote(*next);
        } else {
            ShowNoMatch();
        }
        if (outcome.inTrash) {
            FRemovedWord = LoadStr(1719);
            ShowLastingWord();
        }
    }
    TellBackupFailure();
    ShowOutsideNews();
    if (!outcome.message.empty()) {
        ShowMessage(platform::FromStd(outcome.message));
    }
}
