// Adding and removing notes: the list in memory, the notes file and the list on screen kept in
// step.

#include "main/Main.h"

#include "main/MainShared.h"
#include "platform/MessageBox.h"
#include "store/Cp1252.h"
#include "store/DateText.h"
#include "store/NoteModel.h"

#include <QTimer>

#include <ctime>
#include <exception>

using namespace mainwindow;

void TfrMain::AddNote() {
    if (!store::SlotOfAddition(FNotes)) {
        ShowMessage("Impossible d'ajouter plus de " + QString::number(store::NOTES_CAPACITY) +
                    " notes");
        return;
    }
    if (!SaveCurrentNote())
        return;
    tmrSave->stop();
    RecreateNotesFileIfMissing();

    store::IniFile file = NotesFile(FNotesFile);
    // A section that the list does not name still holds a note's text (one left out beyond the
    // capacity, or taken off the list by hand): a new note must not write over it.
    const std::int32_t id = store::DrawNewNoteId(FNotes, FIdGenerator, [&](std::int32_t drawn) {
        return file.SectionExists(store::NoteSection(drawn));
    });
    const store::NoteList before = FNotes;
    store::AppendNote(FNotes, id);

    const std::time_t now = std::time(nullptr);
    try {
        store::SaveNoteIds(file, FNotes);
        store::WriteNewNote(file, id, now);
    } catch (...) {
        // The list on screen never got the row: memory and file go back to match it.
        FNotes = before;
        try {
            store::SaveNoteIds(file, FNotes);
        } catch (const std::exception&) {
            // The first failure is the one told; a list that could not go back names a note
            // without a section, which shows as an empty note.
        }
        throw;
    }

    FListReady = false;
    const int row = FNotes.FLastIndex;
    strgrNotesList->setRowCount(FNotes.Count());
    FListReady = true;
    strgrNotesList->setItem(row, 0, new QTableWidgetItem(QString()));
    // The text the file got, which differs from the locale's own where that holds characters
    // the notes file cannot store.
    strgrNotesList->setItem(
        row, 1, new QTableWidgetItem(FromStd(store::Cp1252ToUtf8(store::DateTimeToCp1252(now)))));
    FitDateTexts();

    ShowNote(id);
    edtSubject->setFocus();
    UpdateNotesCount();
}

void TfrMain::RemoveNote() {
    if (FNotes.FLastIndex <= 0) {
        ShowMessage("Impossible d'effacer la dernière note");
        return;
    }
    if (!FDontPromptRemoval) {
        if (!RunRemovalConfirmation || !RunRemovalConfirmation() || ProgramEnding())
            return;
    }

    const std::int32_t removed = FCurrentNote;
    const int slot = FNotes.SlotOf(removed);
    const std::optional<std::int32_t> next = store::NoteAfterRemoval(FNotes, slot);
    if (!next)
        return;
    // Made anew while the list on screen still matches the list in memory.
    RecreateNotesFileIfMissing();
    const store::NoteList before = FNotes;
    store::RemoveSlot(FNotes, slot);

    store::IniFile file = NotesFile(FNotesFile);
    try {
        store::SaveNoteIds(file, FNotes);
    } catch (...) {
        FNotes = before;
        throw;
    }
    // The list no longer names the note: the window follows the list even when its section
    // could not be erased, and the failure is told afterwards.
    std::exception_ptr eraseFailure;
    try {
        file.EraseSection(store::NoteSection(removed));
    } catch (...) {
        eraseFailure = std::current_exception();
    }
    FillNotesList();
    ShowNote(*next);
    if (eraseFailure)
        std::rethrow_exception(eraseFailure);
}
