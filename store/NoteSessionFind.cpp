// Find across all notes, over the texts the session holds: each note folded once beside its
// fields, at the first search, so that a key stroke in the find field scans memory and never
// reads the file.

#include "store/NoteSession.h"

#include <algorithm>
#include <utility>

namespace store {

void NoteSession::FoldLocked() const {
    // Folded texts that lag behind the fields (another file opened, or none) are folded anew
    // rather than found in another note's texts.
    if (folded_ && prepared_.size() == notes_.size() && preparedIds_.size() == notes_.size()) {
        return;
    }
    prepared_.clear();
    prepared_.reserve(notes_.size());
    preparedIds_.assign(list_.FNoteIds.begin(), list_.FNoteIds.begin() + notes_.size());
    for (const HeldNote& note : notes_) {
        prepared_.emplace_back(note.subject.text, note.body.text);
    }
    folded_ = true;
}

const PreparedNote* NoteSession::PreparedLocked(std::int32_t id, int* hint) const {
    FoldLocked();
    int slot = -1;
    if (hint != nullptr && *hint >= 0 && *hint <= list_.FLastIndex &&
        list_.FNoteIds[static_cast<std::size_t>(*hint)] == id) {
        slot = *hint;
    } else {
        slot = list_.SlotOf(id);
    }
    if (slot < 0) {
        return nullptr;
    }
    if (hint != nullptr) {
        *hint = slot + 1;
    }
    // The note being edited is found as the user sees it, pending edits and all.
    if (id == current_ && (subjectEdited_ || bodyEdited_)) {
        if (!editedPrepared_ || editedPrepared_->subject != editedSubject_ ||
            editedPrepared_->body != editedBody_) {
            editedPrepared_ = EditedPrepared{editedSubject_, editedBody_,
                                             PreparedNote(editedSubject_, editedBody_)};
        }
        return &editedPrepared_->note;
    }
    return &prepared_[static_cast<std::size_t>(slot)];
}

void NoteSession::KeepPreparedInStep(const std::vector<HeldNote>& before) {
    if (!folded_) {
        return; // no search yet: nothing to keep
    }
    const bool inStep = before.size() == prepared_.size() && preparedIds_.size() == before.size();
    std::vector<PreparedNote> prepared(notes_.size());
    std::vector<std::int32_t> ids(notes_.size());
    for (std::size_t slot = 0; slot < notes_.size(); ++slot) {
        const std::int32_t id = list_.FNoteIds[slot];
        const HeldNote& note = notes_[slot];
        ids[slot] = id;
        // An addition or a removal shifts the slots by one at most, from where it happened.
        std::size_t old = before.size();
        if (inStep) {
            for (const std::size_t at : {slot, slot + 1, slot - 1}) {
                if (at < before.size() && preparedIds_[at] == id) {
                    old = at;
                    break;
                }
            }
            if (old == before.size()) {
                const auto found = std::find(preparedIds_.begin(), preparedIds_.end(), id);
                old = static_cast<std::size_t>(found - preparedIds_.begin());
            }
        }
        const bool same = old < before.size() && before[old].subject.text == note.subject.text &&
                          before[old].body.text == note.body.text;
        prepared[slot] =
            same ? std::move(prepared_[old]) : PreparedNote(note.subject.text, note.body.text);
    }
    prepared_ = std::move(prepared);
    preparedIds_ = std::move(ids);
}

Search NoteSession::FindNotes(SearchQuery query) const {
    const std::lock_guard lock(mutex_);
    int hint = 0;
    return RunSearch(std::move(query), list_,
                     [&](std::int32_t id) { return PreparedLocked(id, &hint); });
}

std::vector<MatchRange> NoteSession::MatchesOf(const SearchQuery& query, std::int32_t id) const {
    const std::lock_guard lock(mutex_);
    const PreparedNote* note = PreparedLocked(id);
    return note != nullptr ? MatchRanges(query, *note) : std::vector<MatchRange>{};
}

std::optional<MatchStep> NoteSession::StepAmongFound(const Search& search, const MatchPlace& from,
                                                     bool forward) const {
    const std::lock_guard lock(mutex_);
    return StepToMatch(
        search, [&](std::int32_t id) { return PreparedLocked(id); }, from, forward);
}

MoveOutcome NoteSession::MoveAmongFound(const Search& search, store::Move which,
                                        Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    return SwitchTo(FoundNoteAfterMove(search, list_, current_, which), now);
}

bool NoteSession::KeepsSearchAfterAddition(Search& search, std::int32_t added) const {
    const std::lock_guard lock(mutex_);
    const PreparedNote* note = PreparedLocked(added);
    return note != nullptr && SearchGoesOnAfterAddition(search, added, *note);
}

std::size_t NoteSession::PreparedBytes() const {
    const std::lock_guard lock(mutex_);
    std::size_t bytes = 0;
    for (const PreparedNote& note : prepared_) {
        bytes += note.Bytes();
    }
    if (editedPrepared_) {
        bytes += editedPrepared_->note.Bytes();
    }
    return bytes;
}

} // namespace store
