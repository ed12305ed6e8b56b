#pragma once
// The note model's decisions: which note a move shows, which note follows a removal, where an
// addition goes and which ID it gets. Slots are those of NoteList (slot 0 is the first note).

#include "store/NoteList.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace store {

enum class Move { First, Previous, Next, Last };

// The ID that `move` shows from the note `current`: the first or the last note, or the one after
// or before it, wrapping around at both ends. nullopt for an empty list, and for a next or
// previous move from a note that is not listed.
std::optional<std::int32_t> NoteAfterMove(const NoteList& list, std::int32_t current, Move move);

// The ID shown once the note in `slot` is removed: the one after it, or for the last note the
// one before it. nullopt when `slot` is not a slot of the list or the list has one note only.
std::optional<std::int32_t> NoteAfterRemoval(const NoteList& list, int slot);

// Takes the note in `slot` out of the list, closing the gap; false when `slot` is not listed.
bool RemoveSlot(NoteList& list, int slot);

// The slot a new note takes: the one after the last; nullopt when the list is full.
std::optional<int> SlotOfAddition(const NoteList& list);

// Appends `id` after the last slot; false when the list is full.
bool AppendNote(NoteList& list, std::int32_t id);

// A new note's ID: drawn until it is in no slot and `taken` (when given: for example, a section
// of the notes file that the list does not name) says it is free. After 65,536 draws that
// `taken` refused, the last one drawn is given, so that a file holding nearly every ID cannot
// stall an addition. Raises StoreError when the list holds every ID.
std::int32_t DrawNewNoteId(const NoteList& list, NoteIdGenerator& generator,
                           const std::function<bool(std::int32_t)>& taken = {});

} // namespace store
