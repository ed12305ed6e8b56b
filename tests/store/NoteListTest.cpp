/*
 * Checks the list of note ids on its way between a text value in the notes file and the slots of a
 * NoteList, and the seeded number generator. The list tests put the text into a file, load it, and
 * compare the used slots and the report's counts. Loading appends to the list passed in, so each
 * case in a table starts from a fresh one.
 */
#include "store/NoteList.h"

#include "TempDir.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

using namespace store;

namespace {

std::vector<std::int32_t> Ids(const NoteList& list) {
    return {list.FNoteIds.begin(), list.FNoteIds.begin() + list.Count()};
}

class NoteListTest : public ::testing::Test {
protected:
    IniFile WithList(std::string_view listValue) {
        IniFile file(dir_ / "notes.ini");
        file.WriteString(kNotesSection, kNotesKey, listValue);
        return file;
    }
    TempDir dir_;
};

} // namespace

TEST_F(NoteListTest, LoadsEachItemEndedBySeparator) {
    struct Case {
        const char* list;
        std::vector<std::int32_t> ids;
    };
    const Case cases[] = {
        {"5;12;", {5, 12}},
        {"5;12", {5}}, // what follows the last separator is dropped
        {"", {}},
        {"0;731;905;", {0, 731, 905}},
        {"-3;+4;", {-3, 4}},
    };
    for (const auto& c : cases) {
        NoteList list;
        const LoadReport report = LoadNoteIds(WithList(c.list), list);
        EXPECT_EQ(Ids(list), c.ids) << c.list;
        EXPECT_EQ(list.FLastIndex, static_cast<int>(c.ids.size()) - 1) << c.list;
        // The unfinished `12` of `5;12` is dropped without being counted in the report.
        EXPECT_EQ(report.leftOut + report.duplicates, 0) << c.list;
    }
}

TEST_F(NoteListTest, AnItemThatIsNotANumberStopsTheLoadKeepingEarlierSlots) {
    struct Case {
        const char* list;
        std::vector<std::int32_t> kept;
    };
    // Ids before the bad item stay loaded and nothing after it is stored. An empty item, a space
    // before a digit and a number beyond 32 bits all count as bad.
    const Case cases[] = {
        {";5;", {}}, {"5;;7;", {5}}, {"5;x;7;", {5}}, {"5; 7;", {5}}, {"1;2;99999999999;", {1, 2}},
    };
    for (const auto& c : cases) {
        NoteList list;
        EXPECT_THROW(LoadNoteIds(WithList(c.list), list), ConversionError) << c.list;
        EXPECT_EQ(Ids(list), c.kept) << c.list;
    }
}

TEST_F(NoteListTest, StoresNothingBeyondTheLastSlotNorAnIdTwice) {
    std::string listValue;
    for (int id = 0; id < 300; ++id) {
        listValue += std::to_string(id) + ";";
    }
    NoteList full;
    LoadReport report = LoadNoteIds(WithList(listValue), full);
    EXPECT_EQ(full.Count(), NOTES_CAPACITY);
    EXPECT_EQ(full.FNoteIds[249], 249);
    // 300 ids were offered for 250 slots, so 50 find no place.
    EXPECT_EQ(report.leftOut, 50);
    EXPECT_EQ(report.duplicates, 0);

    NoteList twice;
    twice.FLastIndex = 0;
    twice.FNoteIds[0] = 9; // loading appends after what the list holds
    // 5 and 7 are stored, while 9 matches the slot already held and the second 5 the one just
    // loaded.
    report = LoadNoteIds(WithList("5;9;5;7;"), twice);
    EXPECT_EQ(Ids(twice), (std::vector<std::int32_t>{9, 5, 7}));
    EXPECT_EQ(report.duplicates, 2);
}

TEST_F(NoteListTest, AListWithoutItsLastSeparatorGainsItAtTheNextSave) {
    const auto path = dir_ / "notes.ini";
    std::filesystem::copy_file(TestData("list_without_last_separator.ini"), path);
    IniFile file(path);
    NoteList list;
    LoadNoteIds(file, list);
    ASSERT_EQ(Ids(list), std::vector<std::int32_t>{5});
    // FLastIndex is -1 for an empty list, so it is raised before the slot is filled.
    list.FNoteIds[++list.FLastIndex] = 27;
    SaveNoteIds(file, list);
    EXPECT_EQ(file.ReadString("Notes", "Notes", ""), "5;27;");
}

TEST_F(NoteListTest, AMissingOrFolderNotesFile) {
    NoteList list;
    EXPECT_EQ(LoadNoteIds(IniFile(dir_ / "missing.ini"), list).leftOut, 0);
    EXPECT_EQ(list.Count(), 0);
    std::filesystem::create_directory(dir_ / "folder.ini");
    EXPECT_THROW(LoadNoteIds(IniFile(dir_ / "folder.ini"), list), StoreError);
}

TEST(NoteIdGenerator, IsTheClassicGeneratorInTheRange0To32767) {
    NoteIdGenerator generator(1);
    EXPECT_EQ(generator.Next(), 16838); // the first value of the textbook rand() for seed 1
    EXPECT_EQ(generator.Next(), 5758);
    std::set<int> seen;
    generator.Seed(12345);
    for (int i = 0; i < 100000; ++i) {
        const int id = generator.Next();
        ASSERT_GE(id, 0);
        ASSERT_LE(id, 32767);
        seen.insert(id);
    }
    // Independent draws would miss about 5% of the 32768 values and leave some 31200 seen.
    EXPECT_GT(seen.size(), 30000U);
    NoteIdGenerator a(7);
    NoteIdGenerator b(7);
    // With state shared between generators, the second call would get the next number of the
    // sequence instead.
    EXPECT_EQ(a.Next(), b.Next());
}
