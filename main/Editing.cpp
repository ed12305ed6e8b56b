// Editing the note and saving it: the edits and the countdown relayed to the note session, its
// outcomes shown, and the indicators of the status bar.

#include "main/Main.h"

#include "main/MainShared.h"
#include "platform/Desktop.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"

#include <QTimer>

using namespace mainwindow;

namespace {

store::NoteSession::Clock::time_point Now() {
    return store::NoteSession::Clock::now();
}

} // namespace

void TfrMain::edtSubjectChange() {
    if (FLoadingNote) {
        return;
    }
    std::string subject = platform::ToStd(edtSubject->text());
    EndEditNotice(store::NoteField::Subject, subject);
    NoteChange(FSession.Edit(store::NoteField::Subject, std::move(subject)));
}

void TfrMain::memoNoteChange() {
    if (FLoadingNote) {
        return;
    }
    // The one read of the body for this change.
    std::string body = store::ToCrLf(platform::ToStd(memoNote->Text()));
    FBodyLength = store::BodyLength(body);
    EndEditNotice(store::NoteField::Body, body);
    NoteChange(FSession.Edit(store::NoteField::Body, std::move(body)));
}

void TfrMain::NoteChange(bool pending) {
    if (pending) {
        tmrSave->stop();
        tmrSave->start();
        if (!FRemovedWord.isEmpty() || !FBackupWord.isEmpty()) {
            FRemovedWord.clear();
            FBackupWord.clear();
            ShowLastingWord();
        }
    }
    StatusBarPanel2->setText("Chars: " + QString::number(FBodyLength));
    if (FSearch) {
        EditedDuringSearch();
    }
}

void TfrMain::EndEditNotice(store::NoteField field, const std::string& text) {
    // The word about an insertion holds until the next edit; the change that the insertion
    // itself made (told after it when it came in a drop) is no such edit.
    if (FEditNotice.isEmpty() || (field == FNoticeField && text == FNoticeText)) {
        return;
    }
    FEditNotice.clear();
    ShowLastingWord();
}

store::Insertion TfrMain::FitText(store::NoteField field, std::string_view text, int room) const {
    return FSession.FitInsertion(field, text, room);
}

void TfrMain::TellFitted(store::NoteField field, const store::Insertion& fit) {
    const int limit =
        field == store::NoteField::Subject ? edtSubject->CharacterLimit() : store::kBodyMaxLength;
    FNoticeField = field;
    FNoticeText = field == store::NoteField::Subject
                      ? platform::ToStd(edtSubject->text())
                      : store::ToCrLf(platform::ToStd(memoNote->Text()));
    // Where a Windows-1252 file kept characters out, the word says where it converts, and its
    // tip says it whole.
    FNoticeNotStorable = fit.notStorable;
    if (fit.leftOut && fit.cut) {
        FEditNotice = LoadStr(fit.notStorable ? 1901 : 1502);
    } else if (fit.leftOut) {
        FEditNotice = LoadStr(fit.notStorable ? 1900 : 1500);
    } else {
        FEditNotice = LoadStr(1501).arg(limit);
    }
    ShowLastingWord();
}

bool TfrMain::SaveCurrentNote(store::SaveReason reason) {
    const store::SaveOutcome outcome = FSession.Save(reason, Now());
    ShowSaveOutcome(outcome);
    return outcome.saved;
}

void TfrMain::ShowSaveOutcome(const store::SaveOutcome& outcome) {
    // A save looks at the file first, and may have merged what changed outside.
    ShowOutsideNews();
    // A save is pending exactly while the countdown runs.
    if (outcome.pending) {
        tmrSave->start();
    } else {
        tmrSave->stop();
    }
    FNoteNotSaved = outcome.notSaved;
    ShowLastingWord();
    if (outcome.changedRow) {
        if (QTableWidgetItem* item = strgrNotesList->item(outcome.changedRow->slot, 0)) {
            item->setText(ShownCellText(platform::FromStd(outcome.changedRow->subject)));
        }
    }
    if (!outcome.notice.empty()) {
        StatusBarPanel0->setText(platform::FromStd(outcome.notice));
    }
    TellBackupFailure();
    // Told after the write, so that nothing waits for the user's answer.
    if (!outcome.message.empty()) {
        ShowMessage(platform::FromStd(outcome.message));
    }
}

void TfrMain::ShowLastingWord() {
    QString word;
    if (FNoteNotSaved) {
        word = platform::FromStd(store::kNotSavedYet);
    } else if (!FEditNotice.isEmpty()) {
        word = FEditNotice;
    } else if (FNoteCut) {
        word = LoadStr(1503);
    } else if (FShowingNoMatch) {
        word = LoadStr(1603);
    } else if (!FBackupWord.isEmpty()) {
        word = FBackupWord;
    } else {
        word = FRemovedWord;
    }
    const bool aboutEncoding = !word.isEmpty() && word == FEditNotice && FNoticeNotStorable;
    StatusBarPanel0->setToolTip(aboutEncoding ? LoadStr(1916) : QString());
    if (!word.isEmpty()) {
        StatusBarPanel0->setText(word);
        // A word that no longer holds goes; a hint shown over it stays.
    } else if (!FLastingWord.isEmpty() && StatusBarPanel0->text() == FLastingWord) {
        StatusBarPanel0->clear();
    }
    FLastingWord = word;
}

void TfrMain::tmrSaveTimer() {
    SaveCurrentNote(store::SaveReason::Timer);
}

void TfrMain::tmrCapsIndicatorTimer() {
    const QString text = platform::CapsLockOn() ? LoadStr(116) : QString();
    if (StatusBarPanel1->text() != text) {
        StatusBarPanel1->setText(text);
    }
}

int TfrMain::SaveDelay() const {
    return tmrSave->interval();
}

void TfrMain::SetSaveDelay(int milliseconds) {
    // QTimer restarts an active timer when its interval changes, as the class library's timer
    // does: a pending save stays pending and comes due one full new delay from now. An idle
    // timer stays idle.
    const bool pending = tmrSave->isActive();
    tmrSave->setInterval(milliseconds);
    if (pending && !tmrSave->isActive()) {
        tmrSave->start();
    } else if (!pending && tmrSave->isActive()) {
        tmrSave->stop();
    }
}
