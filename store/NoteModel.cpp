/*
 * Works out slots and IDs over a NoteList, whose listed notes fill slots 0 to FLastIndex without
 * gaps. The first two functions only read the list and answer with an ID; RemoveSlot and
 * AppendNote change it. NoteAfterRemoval needs the list as it stands before RemoveSlot, which
 * overwrites the slot it starts from.
 */
#include "store/NoteModel.h"

namespace store {
namespace {

std::int32_t IdAt(const NoteList& list, int slot) {
    return list.FNoteIds[static_cast<std::size_t>(slot)];
}

} // namespace

std::optional<std::int32_t> NoteAfterMove(const NoteList& list, std::int32_t current, Move move) {
    if (list.Count() == 0) {
        return std::nullopt;
    }
    switch (move) {
    case Move::First:
        return IdAt(list, 0);
    case Move::Last:
        return IdAt(list, list.FLastIndex);
    case Move::Next:
    case Move::Previous:
        break;
    }
    const int slot = list.SlotOf(current);
    if (slot < 0) {
        return std::nullopt;
    }
    if (move == Move::Next) {
        // With three notes, Next from slot 2 gives slot 0, and Previous from slot 0 gives slot 2.
        return IdAt(list, slot < list.FLastIndex ? slot + 1 : 0);
    }
    return IdAt(list, slot > 0 ? slot - 1 : list.FLastIndex);
}

std::optional<std::int32_t> NoteAfterRemoval(const NoteList& list, int slot) {
    if (slot < 0 || slot > list.FLastIndex || list.Count() < 2) {
        return std::nullopt;
    }
    return IdAt(list, slot < list.FLastIndex ? slot + 1 : slot - 1);
}

bool RemoveSlot(NoteList& list, int slot) {
    if (slot < 0 || slot > list.FLastIndex) {
        return false;
    }
    // Goes upwards so that each ID is read before it is overwritten: removing slot 0 of 5, 7, 9
    // leaves 7, 9, with the old last 9 still stored beyond FLastIndex.
    for (int i = slot; i < list.FLastIndex; ++i) {
        list.FNoteIds[static_cast<std::size_t>(i)] = IdAt(list, i + 1);
    }
    --list.FLastIndex;
    return true;
}

std::optional<int> SlotOfAddition(const NoteList& list) {
    if (list.FLastIndex >= NOTES_CAPACITY - 1) {
        return std::nullopt;
    }
    return list.FLastIndex + 1;
}

bool AppendNote(NoteList& list, std::int32_t id) {
    const std::optional<int> slot = SlotOfAddition(list);
    if (!slot) {
        return false;
    }
    list.FLastIndex = *slot;
    list.FNoteIds[static_cast<std::size_t>(*slot)] = id;
    return true;
}

std::int32_t DrawNewNoteId(const NoteList& list, NoteIdGenerator& generator,
                           const std::function<bool(std::int32_t)>& taken) {
    // The list holds at most 250 of the 32768 values and the generator visits all of them, so a
    // free one soon comes; the bound only guards against a list that was filled by hand.
    int refused = 0;
    for (int draw = 0; draw < 1 << 20; ++draw) {
        const std::int32_t id = generator.Next();
        if (list.SlotOf(id) >= 0) {
            continue;
        }
        // Only a refusal by `taken` raises the count, so an ID let through by the bound is still
        // in no slot.
        if (!taken || !taken(id) || ++refused > 1 << 16) {
            return id;
        }
    }
    // Reached when no draw was accepted: the lowest unlisted ID, without asking `taken`.
    for (std::int32_t id = 0; id <= 0x7FFF; ++id) {
        if (list.SlotOf(id) < 0) {
            return id;
        }
    }
    throw StoreError("No free note ID is left");
}

} // namespace store
