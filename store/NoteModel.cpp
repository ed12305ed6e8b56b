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
    // The bound keeps a file whose sections hold nearly every ID from stalling the addition.
    std::int32_t id = DrawNewNoteId(list, generator);
    for (int draw = 0; draw < 1 << 16 && taken(id); ++draw) {
        id = DrawNewNoteId(list, generator);
    }
    return id;
}

} // namespace store
