#include "store/NoteSession.h"

#include "store/Cp1252.h"
#include "store/DateText.h"
#include "store/IniText.h"
#include "store/Utf8.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <system_error>
#include <utility>

namespace store {
namespace {

constexpr auto kRetryInterval = std::chrono::seconds(1);

std::size_t HashOf(std::string_view bytes) {
    return std::hash<std::string_view>{}(bytes);
}

std::string NotSavedMessage(const std::filesystem::path& path, const std::string& why) {
    return "The note could not be saved to \"" + path.string() + "\": " + why;
}

std::string MadeAnewMessage(const std::filesystem::path& path) {
    return "The notes file \"" + path.string() +
           "\" was missing. Quillet has made it anew with the notes it holds.";
}

std::string StoredOrRaise(std::int32_t id, NoteField field, std::string_view text,
                          NotesEncoding encoding) {
    auto bytes = field == NoteField::Body ? BodyToStoredBytes(text, encoding)
                                          : ToStoredBytes(text, encoding);
    if (!bytes) {
        throw StoreError(std::string(field == NoteField::Body ? "The text" : "The subject") +
                         " of note " + std::to_string(id) +
                         " holds a character that the notes file cannot store");
    }
    return std::move(*bytes);
}

// The session whose pending note the end of the process writes; the lock keeps it alive while
// a save from another thread uses it.
std::mutex guardLock;
NoteSession* guarded = nullptr;

void SaveGuardedAtExit() {
    const std::string failure = NoteSession::SaveAtProcessEnd();
    if (!failure.empty()) {
        std::fprintf(stderr, "Quillet: %s\n", failure.c_str());
    }
}

} // namespace

// The one decoding of a field's bytes into the text the editors show: of the file read, of a
// write taken in, and of another machine's version in a merge.
HeldField NoteSession::FieldOf(std::string_view bytes, bool isBody, NotesEncoding encoding) {
    HeldField field;
    field.bytes = bytes;
    field.text = isBody ? BodyFromStoredBytes(bytes, encoding) : FromStoredBytes(bytes, encoding);
    return field;
}

NoteSession::~NoteSession() {
    // A save from another thread that found this session finishes before it goes.
    const std::lock_guard lock(guardLock);
    if (guarded == this) {
        guarded = nullptr;
    }
}

LoadReport NoteSession::Open(std::filesystem::path path, NotesEncoding undecided) {
    const std::lock_guard lock(mutex_);
    path_ = std::move(path);
    encoding_ = undecided;
    byteOrderMark_ = false;
    list_ = NoteList{};
    notes_.clear();
    stamp_.reset();
    hash_ = HashOf({});
    current_ = -1;
    pending_ = false;
    history_.Clear();
    news_ = {};
    unsettled_.reset();
    shared_.reset();
    copiesScanned_ = false;
    FileStamp stamp;
    std::optional<std::string> bytes = ReadWholeFile(path_, &stamp);
    if (!bytes) {
        return {};
    }
    LoadReport report;
    std::vector<std::string> sections = {std::string(kNotesSection)};
    std::string listValue;
    ReadKeysOfSectionsInText(
        *bytes, sections, {kNotesKey},
        [&](std::size_t, std::size_t, std::string_view value) { listValue = value; });
    try {
        report = LoadNoteIds(listValue, list_);
    } catch (const ConversionError&) {
        Adopt(*bytes, stamp);
        throw;
    }
    Adopt(*bytes, stamp);
    // As the sync program last left it: what the other machines had too.
    shared_ = BaseOf(HeldVersion());
    return report;
}

void NoteSession::SeedIds(std::uint32_t seed) {
    const std::lock_guard lock(mutex_);
    ids_.Seed(seed);
}

NotesEncoding NoteSession::Encoding() const {
    const std::lock_guard lock(mutex_);
    return encoding_;
}

bool NoteSession::HasByteOrderMark() const {
    const std::lock_guard lock(mutex_);
    return byteOrderMark_;
}

bool NoteSession::Pending() const {
    const std::lock_guard lock(mutex_);
    return pending_;
}

std::vector<HeldNote> NoteSession::FieldsFrom(std::string_view bytes) const {
    std::vector<std::string> sections;
    sections.reserve(static_cast<std::size_t>(list_.Count()));
    for (int slot = 0; slot <= list_.FLastIndex; ++slot) {
        sections.push_back(NoteSection(list_.FNoteIds[static_cast<std::size_t>(slot)]));
    }
    std::vector<HeldNote> notes(sections.size());
    ReadKeysOfSectionsInText(
        bytes, sections, {kSubjectKey, kDateKey, kNoteKey},
        [&](std::size_t slot, std::size_t key, std::string_view value) {
            HeldNote& note = notes[slot];
            HeldField& field = key == 0 ? note.subject : key == 1 ? note.date : note.body;
            field = FieldOf(value, key == 2, encoding_);
        });
    return notes;
}

void NoteSession::Adopt(std::string_view bytes, const FileStamp& stamp) {
    // A file changed outside may have been converted; one that does not decide keeps what it
    // was, so that an ASCII-only file stays in the encoding its profile chose.
    if (const std::optional<NotesEncoding> decided = EncodingOfBytes(bytes)) {
        encoding_ = *decided;
    }
    byteOrderMark_ = bytes.starts_with(kUtf8ByteOrderMark);
    const std::vector<HeldNote> before = std::exchange(notes_, FieldsFrom(bytes));
    ++fieldReads_;
    KeepPreparedInStep(before);
    hash_ = HashOf(bytes);
    stamp_ = stamp;
    HoldInHistory();
}

template <typename Change>
void NoteSession::TakeInWrite(const IniFile::Written& written, bool asHeld, Change change) {
    // What the write left decides the encoding as a reading would; written in the encoding
    // held, it can only confirm it, but where it would not the whole file is read as written.
    const std::optional<NotesEncoding> decided = EncodingOfBytes(written.bytes);
    if (!asHeld || (decided && *decided != encoding_)) {
        Adopt(written.bytes, written.stamp);
        return;
    }
    byteOrderMark_ = written.bytes.starts_with(kUtf8ByteOrderMark);
    if (folded_) {
        const std::vector<HeldNote> before = notes_;
        change(notes_);
        KeepPreparedInStep(before);
    } else {
        change(notes_);
    }
    hash_ = HashOf(written.bytes);
    stamp_ = written.stamp;
    // What was just written is a version a later change from outside may have grown from.
    HoldInHistory();
}

bool NoteSession::Reload() {
    FileStamp stamp;
    std::optional<std::string> bytes = ReadWholeFile(path_, &stamp);
    if (!bytes) {
        return false;
    }
    Adopt(*bytes, stamp);
    return true;
}

bool NoteSession::FileVanished() const {
    // A file that was never there reads as empty, and its list is empty too: the writes make it.
    std::error_code error;
    return list_.Count() > 0 && !std::filesystem::exists(path_, error) && !error;
}

void NoteSession::MakeCurrent(std::int32_t id) {
    current_ = id;
    const int slot = list_.SlotOf(id);
    static const HeldNote kNone;
    const HeldNote& note = slot >= 0 ? notes_[static_cast<std::size_t>(slot)] : kNone;
    shownSubject_ = editedSubject_ = note.subject.text;
    shownBody_ = editedBody_ = note.body.text;
    subjectEdited_ = bodyEdited_ = false;
    pending_ = false;
    failing_ = failureTold_ = false;
}

NoteTexts NoteSession::Show(std::int32_t id) {
    const std::lock_guard lock(mutex_);
    const int slotBefore = list_.SlotOf(id);
    SyncQuietly(Clock::now());
    // Removed elsewhere the moment before: the note that took its row.
    if (slotBefore >= 0 && list_.SlotOf(id) < 0 && list_.Count() > 0) {
        id = list_.FNoteIds[static_cast<std::size_t>(std::min(slotBefore, list_.FLastIndex))];
    }
    MakeCurrent(id);
    const int slot = list_.SlotOf(id);
    NoteTexts texts;
    texts.subject = shownSubject_;
    texts.body = shownBody_;
    if (slot >= 0) {
        texts.date = notes_[static_cast<std::size_t>(slot)].date.text;
    }
    return texts;
}

bool NoteSession::Edit(NoteField field, std::string text) {
    const std::lock_guard lock(mutex_);
    if (current_ < 0) {
        return false;
    }
    if (field == NoteField::Subject) {
        editedSubject_ = std::move(text);
        subjectEdited_ = true;
    } else {
        editedBody_ = std::move(text);
        bodyEdited_ = true;
    }
    pending_ = true;
    return true;
}

Insertion NoteSession::FitInsertion(NoteField field, std::string_view inserted, int room) const {
    const std::lock_guard lock(mutex_);
    return field == NoteField::Subject ? FitIntoSubject(inserted, room, encoding_)
                                       : FitIntoBody(inserted, room, encoding_);
}

IniFile::Written NoteSession::MakeFileAnew(const NoteList& list, const Write& write) const {
    constexpr std::string_view kEol = "\r\n";
    IniFile::Written written;
    std::string& text = written.bytes;
    text = byteOrderMark_ ? std::string(kUtf8ByteOrderMark) : std::string();
    text += "[" + std::string(kNotesSection) + "]";
    text += kEol;
    text += std::string(kNotesKey) + "=" + NoteIdsValue(list);
    text += kEol;
    static const HeldNote kNone;
    for (int slot = 0; slot <= list.FLastIndex; ++slot) {
        const std::int32_t id = list.FNoteIds[static_cast<std::size_t>(slot)];
        const int held = list_.SlotOf(id);
        const HeldNote& note = held >= 0 ? notes_[static_cast<std::size_t>(held)] : kNone;
        // A held value came from one line of a file, so it stands on one line again.
        const auto line = [&](std::string_view key, const HeldField& field,
                              const std::optional<std::string>& replaced) {
            text += key;
            text += '=';
            text += id == write.id && replaced ? *replaced : field.bytes;
            text += kEol;
        };
        text += "[" + NoteSection(id) + "]";
        text += kEol;
        line(kSubjectKey, note.subject, write.subject);
        line(kDateKey, note.date, write.date);
        line(kNoteKey, note.body, write.body);
    }
    written.stamp = CreateFileAtomically(path_, text, WriteOptions{0600, true, false});
    return written;
}

IniFile::Written NoteSession::WriteOrMakeAnew(const NoteList& list, const Write& write,
                                              const std::vector<IniFile::Change>& changes,
                                              std::string& madeAnew, bool& asHeld) {
    if (FileVanished()) {
        BackUpBeforeRewriteLocked();
        try {
            IniFile::Written written = MakeFileAnew(list, write);
            madeAnew = MadeAnewMessage(path_);
            // Made of the held fields and the write alone.
            asHeld = true;
            return written;
        } catch (const FileExistsError&) {
            // The file came back in the meantime (a sync, the user): it is read, and the
            // changes go into it as into any file.
            Reload();
        }
    }
    IniFile::Written written = IniFile(path_).WriteChanges(changes);
    // The same stamp that lets a show skip reading the file again.
    asHeld = stamp_ && written.readStamp == *stamp_;
    return written;
}

std::optional<MergeNote> NoteSession::PendingNote(NotesEncoding encoding) const {
    const int slot = list_.SlotOf(current_);
    if (!pending_ || slot < 0) {
        return std::nullopt;
    }
    const HeldNote& held = notes_[static_cast<std::size_t>(slot)];
    MergeNote note{held.subject.bytes, held.date.bytes, held.body.bytes};
    // As a save stores it: only a field the user changed, and one typed back is no change.
    try {
        if (encoding != encoding_) {
            // The file was converted elsewhere: the fields left alone in its encoding too.
            note.subject = StoredOrRaise(current_, NoteField::Subject, held.subject.text, encoding);
            note.date = StoredOrRaise(current_, NoteField::Subject, held.date.text, encoding);
            note.body = StoredOrRaise(current_, NoteField::Body, held.body.text, encoding);
        }
        if (subjectEdited_ && editedSubject_ != shownSubject_) {
            note.subject = StoredOrRaise(current_, NoteField::Subject, editedSubject_, encoding);
        }
        if (bodyEdited_ && editedBody_ != shownBody_) {
            note.body = StoredOrRaise(current_, NoteField::Body, editedBody_, encoding);
        }
    } catch (const StoreError&) {
        return std::nullopt;
    }
    if (HasLineBreak(note.subject) || HasLineBreak(note.body)) {
        return std::nullopt;
    }
    return note;
}

SaveOutcome NoteSession::Save(SaveReason reason, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    return SaveLocked(reason, now);
}

SaveOutcome NoteSession::SaveLocked(SaveReason reason, Clock::time_point now) {
    SaveOutcome outcome;
    if (!pending_) {
        return outcome;
    }
    // A countdown that keeps failing (a short delay and a folder gone) tries again once a
    // second, not at every tick.
    if (reason == SaveReason::Timer && failing_ && now - lastFailedTry_ < kRetryInterval) {
        outcome.saved = false;
        outcome.pending = true;
        outcome.notSaved = true;
        return outcome;
    }
    // Prevent redundant writings: a field typed back to what was shown is not written either.
    const bool writeSubject = subjectEdited_ && editedSubject_ != shownSubject_;
    const bool writeBody = bodyEdited_ && editedBody_ != shownBody_;
    try {
        Write write;
        write.id = current_;
        if (writeSubject) {
            write.subject = StoredOrRaise(current_, NoteField::Subject, editedSubject_, encoding_);
        }
        if (writeBody) {
            write.body = StoredOrRaise(current_, NoteField::Body, editedBody_, encoding_);
        }
        if (write.subject || write.body) {
            // Changed outside since it was read: the edit goes in with the merge.
            if (SyncLocked(now, false, reason != SaveReason::Timer) == Synced::Retry) {
                outcome.saved = false;
                outcome.pending = true;
                return outcome;
            }
            if (!pending_) {
                const int slot = list_.SlotOf(current_);
                if (writeSubject && slot >= 0) {
                    outcome.changedRow = SaveOutcome::Row{slot, shownSubject_};
                }
                return outcome;
            }
            const std::string section = NoteSection(current_);
            std::vector<IniFile::Change> changes;
            if (write.subject) {
                changes.push_back({section, kSubjectKey, *write.subject});
            }
            if (write.body) {
                changes.push_back({section, kNoteKey, *write.body});
            }
            // At the process's end from another thread there is no time for the day's copy.
            if (!processEnding_) {
                BackUpBeforeWrite();
            }
            bool asHeld = false;
            IniFile::Written written =
                WriteOrMakeAnew(list_, write, changes, outcome.message, asHeld);
            outcome.notice = written.notice;
            // At the process's end from another thread, the window may still be reading the
            // held notes: they stay as they are for the moment that is left.
            const int slot = list_.SlotOf(current_);
            if (!processEnding_) {
                TakeInWrite(written, asHeld && slot >= 0, [&](std::vector<HeldNote>& notes) {
                    HeldNote& held = notes[static_cast<std::size_t>(slot)];
                    if (write.subject) {
                        held.subject = FieldOf(*write.subject, false, encoding_);
                    }
                    if (write.body) {
                        held.body = FieldOf(*write.body, true, encoding_);
                    }
                });
            }
        }
    } catch (const std::exception& e) {
        lastFailedTry_ = now;
        failing_ = true;
        // Nothing is lost: the text stays, and the save stays pending for the next try.
        outcome.saved = false;
        outcome.pending = reason != SaveReason::Ending;
        pending_ = outcome.pending;
        outcome.notSaved = true;
        const std::string failure = NotSavedMessage(path_, e.what());
        if (reason == SaveReason::Ending) {
            outcome.message =
                failure + "\nQuillet is ending: the last changes of this note are lost.";
        } else if (reason != SaveReason::Timer || !failureTold_) {
            // One box for a run of failed countdowns, so that a failing save cannot keep the
            // user from working (or from exiting); a save point the user asked for is always
            // answered.
            failureTold_ = true;
            outcome.message =
                failure + "\nIt stays in the editor and will be saved at the next try.";
        }
        return outcome;
    }
    if (writeSubject) {
        shownSubject_ = editedSubject_;
    }
    if (writeBody) {
        shownBody_ = editedBody_;
    }
    subjectEdited_ = bodyEdited_ = false;
    pending_ = false;
    failing_ = failureTold_ = false;
    const int slot = list_.SlotOf(current_);
    if (writeSubject && slot >= 0) {
        outcome.changedRow = SaveOutcome::Row{slot, shownSubject_};
    }
    return outcome;
}

MoveOutcome NoteSession::SwitchTo(std::optional<std::int32_t> target, Clock::time_point now) {
    MoveOutcome outcome;
    outcome.save = SaveLocked(SaveReason::SavePoint, now);
    if (outcome.save.saved) {
        outcome.show = target;
    }
    return outcome;
}

MoveOutcome NoteSession::Move(store::Move which, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    SyncQuietly(now);
    return SwitchTo(NoteAfterMove(list_, current_, which), now);
}

MoveOutcome NoteSession::Select(int slot, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    if (slot < 0 || slot > list_.FLastIndex) {
        return {};
    }
    // The row as the window showed it, even if a change from outside moves it.
    std::int32_t id = list_.FNoteIds[static_cast<std::size_t>(slot)];
    SyncQuietly(now);
    if (list_.SlotOf(id) < 0) {
        if (list_.Count() == 0) {
            return {};
        }
        id = list_.FNoteIds[static_cast<std::size_t>(std::min(slot, list_.FLastIndex))];
    }
    return SwitchTo(id, now);
}

AddOutcome NoteSession::Add(std::time_t created, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    SyncQuietly(now);
    AddOutcome outcome;
    const std::optional<int> slot = SlotOfAddition(list_);
    if (!slot) {
        outcome.kind = AddOutcome::Kind::Refused;
        outcome.message =
            "Impossible d'ajouter plus de " + std::to_string(NOTES_CAPACITY) + " notes";
        return outcome;
    }
    outcome.save = SaveLocked(SaveReason::SavePoint, now);
    if (!outcome.save.saved) {
        outcome.kind = AddOutcome::Kind::SaveFailed;
        return outcome;
    }
    try {
        IniFile file(path_);
        // A section that the list does not name still holds a note's text (one left out beyond
        // the capacity, or taken off the list by hand): a new note must not write over it.
        const std::int32_t id = DrawNewNoteId(list_, ids_, [&](std::int32_t drawn) {
            return file.SectionExists(NoteSection(drawn));
        });
        NoteList list = list_;
        AppendNote(list, id);
        Write write;
        write.id = id;
        write.subject = "";
        write.date = DateTimeToStored(created, encoding_);
        write.body = "";
        const std::string section = NoteSection(id);
        const std::string listValue = NoteIdsValue(list);
        BackUpBeforeWrite();
        bool asHeld = false;
        IniFile::Written written = WriteOrMakeAnew(list, write,
                                                   {{kNotesSection, kNotesKey, listValue},
                                                    {section, kSubjectKey, ""},
                                                    {section, kDateKey, *write.date},
                                                    {section, kNoteKey, ""}},
                                                   outcome.message, asHeld);
        list_ = list;
        // The drawn ID had no section: the file now holds the new one as written.
        TakeInWrite(written, asHeld, [&](std::vector<HeldNote>& notes) {
            HeldNote added;
            added.subject = FieldOf(*write.subject, false, encoding_);
            added.date = FieldOf(*write.date, false, encoding_);
            added.body = FieldOf(*write.body, true, encoding_);
            notes.push_back(std::move(added));
        });
        outcome.kind = AddOutcome::Kind::Added;
        outcome.slot = *slot;
        outcome.id = id;
        outcome.date = notes_.back().date.text;
    } catch (const std::exception& e) {
        outcome.kind = AddOutcome::Kind::Failed;
        outcome.message = e.what();
    }
    return outcome;
}

std::optional<std::string> NoteSession::RemovalRefusal() const {
    const std::lock_guard lock(mutex_);
    if (list_.FLastIndex <= 0) {
        return "Impossible d'effacer la dernière note";
    }
    return std::nullopt;
}

RemoveOutcome NoteSession::Remove(Removal how) {
    const std::lock_guard lock(mutex_);
    SyncQuietly(Clock::now());
    RemoveOutcome outcome;
    const int slot = list_.SlotOf(current_);
    const std::optional<std::int32_t> next = NoteAfterRemoval(list_, slot);
    if (!next) {
        return outcome;
    }
    // The trash first: only once the note is kept there may it leave the notes file.
    std::optional<RemovedNote> kept;
    if (how == Removal::ThroughTrash && trash_) {
        try {
            kept = PutIntoTrash(current_, WallNow());
        } catch (const std::exception& e) {
            outcome.trashFailure = e.what();
            return outcome;
        }
    }
    NoteList list = list_;
    RemoveSlot(list, slot);
    try {
        BackUpBeforeWrite();
        bool asHeld = false;
        IniFile::Written written = WriteOrMakeAnew(list, Write{},
                                                   {{kNotesSection, kNotesKey, NoteIdsValue(list)},
                                                    {NoteSection(current_), std::nullopt, {}}},
                                                   outcome.message, asHeld);
        list_ = list;
        TakeInWrite(written, asHeld,
                    [&](std::vector<HeldNote>& notes) { notes.erase(notes.begin() + slot); });
    } catch (const std::exception& e) {
        outcome.message = e.what();
        // The note is still in the notes file: a copy among the removed notes would come back
        // as a second one.
        if (kept) {
            try {
                trash_->Delete(*kept);
            } catch (const std::exception&) {
            }
        }
        return outcome;
    }
    outcome.inTrash = kept.has_value();
    outcome.removed = true;
    outcome.slot = slot;
    outcome.next = *next;
    MakeCurrent(*next);
    return outcome;
}

ConvertOutcome NoteSession::ConvertToUtf8(const std::function<void()>& backUp) {
    const std::lock_guard lock(mutex_);
    // What changed outside is merged first: the conversion takes in the list it finds.
    SyncQuietly(Clock::now());
    ConvertOutcome outcome;
    FileStamp stamp;
    const std::optional<std::string> bytes = ReadWholeFile(path_, &stamp);
    if (!bytes) {
        // Nothing to convert: the file made anew, or the next one written, is UTF-8.
        encoding_ = NotesEncoding::Utf8;
        return outcome;
    }
    if (EncodingOfBytes(*bytes) != NotesEncoding::Windows1252) {
        encoding_ = NotesEncoding::Utf8;
        Adopt(*bytes, stamp);
        return outcome;
    }
    backUp();
    // Every byte, names and lines that are no note's included, is one character: the whole file
    // converts as one text, its pilcrows with it.
    const std::string converted = Cp1252ToUtf8(*bytes);
    WriteResult result = WriteFileAtomically(path_, converted, WriteOptions{0600, true, false});
    encoding_ = NotesEncoding::Utf8;
    Adopt(converted, result.stamp);
    outcome.written = true;
    outcome.notice = std::move(result.notice);
    return outcome;
}

void NoteSession::GuardProcessEnd() {
    static const bool registered = std::atexit(SaveGuardedAtExit) == 0;
    (void)registered;
    const std::lock_guard lock(guardLock);
    guarded = this;
}

std::string NoteSession::SaveAtProcessEnd() {
    const std::lock_guard lock(guardLock);
    if (guarded == nullptr) {
        return {};
    }
    const std::lock_guard sessionLock(guarded->mutex_);
    guarded->processEnding_ = true;
    const SaveOutcome outcome = guarded->SaveLocked(SaveReason::Ending, Clock::now());
    return outcome.saved ? std::string() : outcome.message;
}

} // namespace store
