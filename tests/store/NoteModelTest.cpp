/*
 * Checks the rules for a list of notes: which note is shown after a move or a removal, where an
 * addition lands, and how the ID of a new note is drawn. The lists are built in memory and handed
 * to free functions of the store, so no notes file is involved. Functions that may have no answer
 * return an empty optional, and those that change the list return false when they refuse.
 */
#include "store/NoteModel.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>

namespace {

using store::Move;
using store::NoteList;

// Works from a fresh list, whose last index is -1: the index is raised before each write, so three
// IDs fill slots 0 to 2. Nothing checks the capacity here.
NoteList ListOf(std::initializer_list<std::int32_t> ids) {
    NoteList list;
    for (const std::int32_t id : ids) {
        list.FNoteIds[static_cast<std::size_t>(++list.FLastIndex)] = id;
    }
    return list;
}

struct MoveCase {
    const char* name;
    std::initializer_list<std::int32_t> ids;
    std::int32_t current;
    Move move;
    std::optional<std::int32_t> shown;
};

// Next and Previous start from the place of the current ID, so 99, which is not listed, leads
// nowhere. First and Last do not need that place and still answer.
TEST(NoteModelTest, MovesWrapAroundAtBothEnds) {
    const MoveCase cases[] = {
        {"next in the middle", {5, 12, 7}, 12, Move::Next, 7},
        {"next from the last wraps to the first", {5, 12, 7}, 7, Move::Next, 5},
        {"previous in the middle", {5, 12, 7}, 12, Move::Previous, 5},
        {"previous from the first wraps to the last", {5, 12, 7}, 5, Move::Previous, 7},
        {"first", {5, 12, 7}, 7, Move::First, 5},
        {"last", {5, 12, 7}, 5, Move::Last, 7},
        {"a single note is its own next", {9}, 9, Move::Next, 9},
        {"a single note is its own previous", {9}, 9, Move::Previous, 9},
        {"next from a note not listed", {5, 12}, 99, Move::Next, std::nullopt},
        {"first from a note not listed", {5, 12}, 99, Move::First, 5},
        {"an empty list", {}, -1, Move::Last, std::nullopt},
    };
    for (const MoveCase& c : cases) {
        EXPECT_EQ(store::NoteAfterMove(ListOf(c.ids), c.current, c.move), c.shown) << c.name;
    }
}

TEST(NoteModelTest, ARemovalShowsTheNextOrTheNewLast) {
    const struct {
        const char* name;
        int slot;
        std::optional<std::int32_t> shown;
    } cases[] = {
        {"third of five shows the fourth", 2, 4},
        {"last of five shows the new last", 4, 4},
        {"first of five shows the second", 0, 2},
        {"not a slot of the list", 5, std::nullopt},
        {"no slot", -1, std::nullopt},
    };
    for (const auto& c : cases) {
        // The list still holds the note being removed when this is asked: slot 2 holds 3, so 4 is
        // shown; slot 4 has no follower, so the note before it is.
        EXPECT_EQ(store::NoteAfterRemoval(ListOf({1, 2, 3, 4, 5}), c.slot), c.shown) << c.name;
    }
    EXPECT_EQ(store::NoteAfterRemoval(ListOf({1}), 0), std::nullopt);

    NoteList list = ListOf({1, 2, 3, 4, 5});
    EXPECT_TRUE(store::RemoveSlot(list, 2));
    EXPECT_EQ(list.Count(), 4);
    // The removal closes the gap, moving note 4 from slot 3 to slot 2. Slot 4 then lies past the
    // end and is refused.
    EXPECT_EQ(list.SlotOf(4), 2);
    EXPECT_EQ(list.SlotOf(3), -1);
    EXPECT_FALSE(store::RemoveSlot(list, 4));
    EXPECT_EQ(list.Count(), 4);
}

TEST(NoteModelTest, AnAdditionGoesLastUntilTheListIsFull) {
    NoteList list;
    EXPECT_EQ(store::SlotOfAddition(list), 0);
    for (int i = 0; i < store::NOTES_CAPACITY; ++i) {
        ASSERT_TRUE(store::AppendNote(list, 1000 + i));
    }
    EXPECT_EQ(list.FLastIndex, 249);
    EXPECT_EQ(list.FNoteIds[249], 1249);
    EXPECT_EQ(store::SlotOfAddition(list), std::nullopt);
    EXPECT_FALSE(store::AppendNote(list, 7));
    EXPECT_EQ(list.FLastIndex, 249);
}

TEST(NoteModelTest, TheIdDrawnIsFreeInTheListAndTheFile) {
    // The generator's first values for this seed, taken by the list and by the file in turn.
    store::NoteIdGenerator probe(42);
    const std::int32_t first = probe.Next(), second = probe.Next(), third = probe.Next();
    store::NoteIdGenerator generator(42);
    const NoteList list = ListOf({first});
    const std::set<std::int32_t> inFile = {second};
    // The first candidate is refused by the list and the second by the file, which leaves the
    // third.
    const std::int32_t id = store::DrawNewNoteId(
        list, generator, [&](std::int32_t candidate) { return inFile.count(candidate) > 0; });
    EXPECT_EQ(id, third);
    EXPECT_GE(id, 0);
    EXPECT_LE(id, 32767);

    // The same seed yields the listed IDs first: the draw must step past every one of them.
    NoteList full;
    store::NoteIdGenerator filler(99);
    for (int slot = 0; slot < store::NOTES_CAPACITY; ++slot) {
        full.FNoteIds[static_cast<std::size_t>(slot)] = filler.Next();
        full.FLastIndex = slot;
    }
    store::NoteIdGenerator same(99);
    const std::int32_t past = store::DrawNewNoteId(full, same);
    EXPECT_EQ(full.SlotOf(past), -1);
    EXPECT_GE(past, 0);
    EXPECT_LE(past, 32767);

    // A file that takes every ID still lets the addition go on.
    store::NoteIdGenerator any(7);
    // With each candidate reported as taken, the draw has to give up on the file's answer instead
    // of looping forever; just the range of the ID is promised.
    const std::int32_t drawn =
        store::DrawNewNoteId(ListOf({}), any, [](std::int32_t) { return true; });
    EXPECT_GE(drawn, 0);
    EXPECT_LE(drawn, 32767);
}

} // namespace
