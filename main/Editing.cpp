// Editing the note and saving it: the limits and characters of the fields, the countdown,
// failed saves, and the indicators of the status bar.

#include "main/Main.h"

#include "main/MainShared.h"
#include "platform/Desktop.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "store/NoteList.h"

#include <QDateTime>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTimer>

#include <filesystem>
#include <optional>

using namespace mainwindow;

void TfrMain::edtSubjectChange() {
    if (!FLoadingNote) {
        const QString text = edtSubject->text();
        bool dropped = false;
        QString kept = KeepAnsi(text, &dropped);
        kept.remove('\r');
        kept.remove('\n');
        if (kept != text) {
            const int cursor =
                edtSubject->cursorPosition() - static_cast<int>(text.size() - kept.size());
            const QSignalBlocker block(edtSubject);
            edtSubject->setText(kept);
            edtSubject->setCursorPosition(std::max(0, cursor));
            if (dropped)
                TellLeftOut();
        }
    }
    NoteChange(!FLoadingNote);
}

void TfrMain::memoNoteChange() {
    if (FFilteringBody)
        return;
    if (!FLoadingNote)
        KeepBodyWithinLimits();
    FLastBody = BodyText();
    NoteChange(!FLoadingNote);
}

void TfrMain::KeepBodyWithinLimits() {
    const QString text = BodyText();
    if (IsAnsiText(text) && BodyLength(text) <= store::kBodyMaxLength)
        return;

    // The inserted stretch lies between what the old and the new text share at both ends.
    const QString& old = FLastBody;
    qsizetype prefix = 0;
    while (prefix < text.size() && prefix < old.size() && text[prefix] == old[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < text.size() - prefix && suffix < old.size() - prefix &&
           text[text.size() - 1 - suffix] == old[old.size() - 1 - suffix])
        ++suffix;
    const QString inserted = text.mid(prefix, text.size() - prefix - suffix);

    bool dropped = false;
    QString kept = KeepAnsi(inserted, &dropped);
    const int room =
        store::kBodyMaxLength - BodyLength(text.left(prefix)) - BodyLength(text.right(suffix));
    while (!kept.isEmpty() && BodyLength(kept) > room)
        kept.chop(1);
    if (kept == inserted)
        return;

    FFilteringBody = true;
    QTextCursor cursor(memoNote->document());
    cursor.setPosition(static_cast<int>(prefix));
    cursor.setPosition(static_cast<int>(prefix + inserted.size()), QTextCursor::KeepAnchor);
    cursor.insertText(kept);
    memoNote->setTextCursor(cursor);
    FFilteringBody = false;
    if (dropped)
        TellLeftOut();
}

void TfrMain::TellLeftOut() {
    StatusBarPanel0->setText("Characters that the notes file cannot hold were left out");
}

void TfrMain::NoteChange(bool userEdit) {
    if (userEdit) {
        tmrSave->stop();
        tmrSave->start();
    }
    StatusBarPanel2->setText("Chars: " + QString::number(BodyLength(BodyText())));
}

bool TfrMain::SaveCurrentNote(SaveReason reason) {
    if (!tmrSave->isActive())
        return true;
    // A countdown that keeps failing (a short delay and a folder gone) tries again once a
    // second, not at every tick.
    constexpr qint64 kRetryMs = 1000;
    if (reason == SaveReason::Timer && FSaveFailing &&
        QDateTime::currentMSecsSinceEpoch() - FLastFailedTry < kRetryMs)
        return false;
    tmrSave->stop();

    const QString subjectNow = edtSubject->text();
    const QString bodyNow = BodyText();
    const bool subjectEdited = subjectNow != FShownSubject;
    const bool bodyEdited = bodyNow != FShownBody;
    const std::string subjectText = ToStd(subjectNow);
    const std::string bodyText = ToStd(ToCrLf(bodyNow));
    try {
        RecreateNotesFileIfMissing();
        store::IniFile file = NotesFile(FNotesFile);
        store::WriteNoteFields(file, FCurrentNote,
                               store::FieldToWrite(subjectEdited, subjectText, FReadSubject, false),
                               store::FieldToWrite(bodyEdited, bodyText, FReadBody, true));
    } catch (const std::exception& e) {
        FLastFailedTry = QDateTime::currentMSecsSinceEpoch();
        // Nothing is lost: the text stays, and the save stays pending for the next try.
        if (reason != SaveReason::Ending)
            tmrSave->start();
        TellSaveFailure(QString("The note could not be saved to \"%1\": %2")
                            .arg(FNotesFile, QString::fromLocal8Bit(e.what())),
                        reason);
        return false;
    }
    // What the file now holds is what the editors show.
    if (subjectEdited) {
        FReadSubject = subjectText;
        FShownSubject = subjectNow;
    }
    if (bodyEdited) {
        FReadBody = bodyText;
        FShownBody = bodyNow;
    }
    FSaveFailing = false;
    FSaveFailureTold = false;
    ShowSaveState();
    if (QTableWidgetItem* item = strgrNotesList->item(FNotes.SlotOf(FCurrentNote), 0))
        item->setText(subjectNow);
    return true;
}

void TfrMain::TellSaveFailure(const QString& failure, SaveReason reason) {
    FSaveFailing = true;
    ShowSaveState();
    if (reason == SaveReason::Ending) {
        ShowMessage(failure + "\nQuillet is ending: the last changes of this note are lost.");
        return;
    }
    // One box for a run of failed countdowns, so that a failing save cannot keep the user
    // from working (or from exiting); a save point the user asked for is always answered.
    if (reason == SaveReason::Timer && FSaveFailureTold)
        return;
    FSaveFailureTold = true;
    ShowMessage(failure + "\nIt stays in the editor and will be saved at the next try.");
}

void TfrMain::ShowSaveState() {
    if (FSaveFailing)
        StatusBarPanel0->setText(kNotSaved);
    else if (StatusBarPanel0->text() == kNotSaved)
        StatusBarPanel0->clear();
}

void TfrMain::RecreateNotesFileIfMissing() {
    // A file that was never there reads as empty, and its list is empty too: the writes create
    // it. A file that disappeared while its notes were listed would come back without the list.
    std::error_code error;
    if (FNotes.Count() == 0 || std::filesystem::exists(ToStd(FNotesFile), error) || error)
        return;
    std::vector<store::NoteHeading> headings;
    for (int row = 0; row < FNotes.Count(); ++row) {
        const QTableWidgetItem* subject = strgrNotesList->item(row, 0);
        const QTableWidgetItem* date = strgrNotesList->item(row, 1);
        headings.push_back({subject ? ToStd(subject->text()) : std::string(),
                            date ? ToStd(date->text()) : std::string()});
    }
    store::WriteNotesFileAnew(NotesFile(FNotesFile), FNotes, headings);
    ShowMessage(QString("The notes file \"%1\" was missing. Quillet has made it anew with the "
                        "list of notes, their subjects and dates, and the note being edited; the "
                        "texts of the other notes were in the missing file.")
                    .arg(FNotesFile));
}

void TfrMain::tmrSaveTimer() {
    SaveCurrentNote(SaveReason::Timer);
}

void TfrMain::tmrCapsIndicatorTimer() {
    const QString text = CapsLockOn() ? LoadStr(116) : QString();
    if (StatusBarPanel1->text() != text)
        StatusBarPanel1->setText(text);
}

QString TfrMain::BodyText() const {
    return TextOfDocument(memoNote->document()->toRawText());
}

int TfrMain::SaveDelay() const {
    return tmrSave->interval();
}

void TfrMain::SetSaveDelay(int milliseconds) {
    // QTimer restarts an active timer when its interval changes, as the class library's timer
    // does: a pending save stays pending and comes due one new delay from now. An idle timer
    // stays idle.
    const bool pending = tmrSave->isActive();
    tmrSave->setInterval(milliseconds);
    if (pending && !tmrSave->isActive())
        tmrSave->start();
    else if (!pending && tmrSave->isActive())
        tmrSave->stop();
}
