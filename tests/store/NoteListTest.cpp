#include "store/NoteList.h"

#include "TempDir.h"
#include "store/DateText.h"

#include <clocale>
#include <cstdlib>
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
        EXPECT_EQ(report.leftOut + report.duplicates, 0) << c.list;
    }
}

TEST_F(NoteListTest, AnItemThatIsNotANumberStopsTheLoadKeepingEarlierSlots) {
    struct Case {
        const char* list;
        std::vector<std::int32_t> kept;
    };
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
    EXPECT_EQ(report.leftOut, 50);
    EXPECT_EQ(report.duplicates, 0);

    NoteList twice;
    twice.FLastIndex = 0;
    twice.FNoteIds[0] = 9; // loading appends after what the list holds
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
    list.FNoteIds[++list.FLastIndex] = 27;
    SaveNoteIds(file, list);
    EXPECT_EQ(file.ReadString("Notes", "Notes", ""), "5;27;");
}

TEST_F(NoteListTest, AMissingOrFolderNotesFile) {
    NoteList list;
    EXPECT_EQ(LoadNoteIds(IniFile(dir_ / "missing.ini"), list).leftOut, 0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(ReadNote(IniFile(dir_ / "missing.ini"), 1).subject, "");
    std::filesystem::create_directory(dir_ / "folder.ini");
    EXPECT_THROW(LoadNoteIds(IniFile(dir_ / "folder.ini"), list), StoreError);
    EXPECT_THROW(ReadNote(IniFile(dir_ / "folder.ini"), 1), StoreError);
}

TEST(LineBreaks, BecomePilcrowPairsInPlaceAndBack) {
    const std::string P = "\xB6";
    struct Case {
        std::string typed, stored, readBack;
    };
    const Case cases[] = {
        {"Buy bread\r\nCall the garage", "Buy bread" + P + P + "Call the garage",
         "Buy bread\r\nCall the garage"},
        {"a\r\n\r\nb", "a" + P + P + P + P + "b", "a\r\n\r\nb"},
        {"\r\r\n\n", "\r" + P + P + "\n", "\r\r\n\n"},    // lone CR and LF stay as they are
        {"x" + P + P + "y", "x" + P + P + "y", "x\r\ny"}, // two typed pilcrows read as a break
        {P + P + P, P + P + P, "\r\n" + P},               // three: a break and a pilcrow
        {P, P, P},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeLineBreaks(c.typed), c.stored);
        EXPECT_EQ(DecodeLineBreaks(c.stored), c.readBack);
        EXPECT_EQ(c.stored.size(), c.typed.size());
    }
}

TEST_F(NoteListTest, ANoteIsStoredInWindows1252AsTheFileFormatShowsIt) {
    const auto path = dir_ / "notes.ini";
    std::filesystem::copy_file(TestData("note_of_two_lines.ini"), path);
    IniFile file(path);
    const NoteText note = ReadNote(file, 731);
    EXPECT_EQ(note.subject, "Errands");
    EXPECT_EQ(note.date, "03/03/2001 14:05:09");
    EXPECT_EQ(note.body, "Buy bread\r\nCall the garage");

    // Saving what was read changes no byte.
    WriteNoteText(file, 731, note.subject, note.body);
    EXPECT_EQ(ReadBytes(path), ReadBytes(TestData("note_of_two_lines.ini")));

    WriteNoteText(file, 731, "Caf\u00E9 \u20AC5", "\u00B6 one\r\ntwo \u0178");
    EXPECT_EQ(file.ReadString("731", "Subject", ""), "Caf\xE9 \x80"
                                                     "5");
    EXPECT_EQ(file.ReadString("731", "Note", ""), "\xB6 one\xB6\xB6two \x9F");
    const NoteText again = ReadNote(file, 731);
    EXPECT_EQ(again.subject, "Caf\u00E9 \u20AC5");
    EXPECT_EQ(again.body, "\u00B6 one\r\ntwo \u0178");
    EXPECT_EQ(again.date, "03/03/2001 14:05:09"); // a save never touches the date
}

TEST_F(NoteListTest, TextTheNotesFileCannotHoldIsRefusedAndNothingIsWritten) {
    const auto path = dir_ / "notes.ini";
    std::filesystem::copy_file(TestData("note_of_two_lines.ini"), path);
    IniFile file(path);
    const std::pair<const char*, const char*> refused[] = {
        {"Snow \u2603", "body"}, {"subject", "body \U0001F600"}, {"sub\r\nject", "body"},
        {"subject", "lone\nLF"}, {"subject", "bad \xC3 UTF-8"},
    };
    for (const auto& [subject, body] : refused) {
        EXPECT_THROW(WriteNoteText(file, 731, subject, body), StoreError) << subject << body;
    }
    EXPECT_EQ(ReadBytes(path), ReadBytes(TestData("note_of_two_lines.ini")));
}

TEST_F(NoteListTest, SavingANoteWithoutSectionWritesSubjectAndNoteOnly) {
    IniFile file = WithList("3;");
    WriteNoteText(file, 3, "s", "b");
    EXPECT_EQ(ReadBytes(file.Path()), "[Notes]\r\nNotes=3;\r\n[3]\r\nSubject=s\r\nNote=b\r\n");
}

TEST_F(NoteListTest, ANewNoteGetsSubjectDateAndNoteInThatOrder) {
    std::setlocale(LC_ALL, "C");
    setenv("TZ", "UTC", 1);
    tzset();
    IniFile file = WithList("0;");
    WriteNewNote(file, 905, 983628309);
    EXPECT_EQ(ReadBytes(file.Path()),
              "[Notes]\r\nNotes=0;\r\n[905]\r\nSubject=\r\nDate=03/03/01 14:05:09\r\nNote=\r\n");
}

TEST_F(NoteListTest, HeadingsOfAllNotesComeFromOneRead) {
    WriteBytes(dir_ / "notes.ini", "[Notes]\r\nNotes=1;2;3;\r\n[1]\r\nSubject=one\r\n"
                                   "[3]\r\nSubject=thr\xE9"
                                   "e\r\nDate=d3\r\n"
                                   "Subject=a later key of a name is never read\r\n");
    const IniFile file(dir_ / "notes.ini");
    NoteList list;
    list.FNoteIds = {{1, 2, 3, 1}}; // a list made by hand may name a note twice
    list.FLastIndex = 3;
    const NoteHeadings headings = ReadNoteHeadings(file, list);
    ASSERT_EQ(headings.Count(), 4);
    EXPECT_EQ(headings.Subject(0), "one");
    EXPECT_EQ(headings.Subject(1), ""); // a listed ID without a section
    EXPECT_EQ(headings.Date(1), "");
    EXPECT_EQ(headings.Subject(2), "thr\u00E9e");
    EXPECT_EQ(headings.Date(2), "d3");
    EXPECT_EQ(headings.Subject(3), "one");
}

TEST_F(NoteListTest, ASeveralMegabyteFileIsReadWhole) {
    std::string text = "[Notes]\r\nNotes=";
    for (int id = 0; id < 200000; ++id) {
        text += std::to_string(id) + ";";
    }
    text += "\r\n";
    const std::string body(900, 'b');
    for (int id = 0; id < 4000; ++id) {
        text += "[" + std::to_string(id) + "]\r\nSubject=s" + std::to_string(id) +
                "\r\nNote=" + body + "\r\n";
    }
    ASSERT_GT(text.size(), 4U << 20);
    WriteBytes(dir_ / "big.ini", text);
    IniFile file(dir_ / "big.ini");
    NoteList list;
    const LoadReport report = LoadNoteIds(file, list);
    EXPECT_EQ(list.Count(), NOTES_CAPACITY);
    EXPECT_EQ(report.leftOut, 200000 - NOTES_CAPACITY);
    EXPECT_EQ(ReadNote(file, 3999).subject, "s3999");
    EXPECT_EQ(ReadNoteHeadings(file, list).Subject(249), "s249");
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
    EXPECT_GT(seen.size(), 30000U);
    NoteIdGenerator a(7);
    NoteIdGenerator b(7);
    EXPECT_EQ(a.Next(), b.Next());
}

TEST(NoteIdGenerator, DrawsAnIdNoSlotHolds) {
    NoteList list;
    NoteIdGenerator filler(99);
    for (int slot = 0; slot < NOTES_CAPACITY; ++slot) {
        list.FNoteIds[static_cast<std::size_t>(slot)] = filler.Next();
        list.FLastIndex = slot;
    }
    // The same seed yields the listed IDs first: the draw must step past every one of them.
    NoteIdGenerator generator(99);
    const std::int32_t id = DrawNewNoteId(list, generator);
    EXPECT_EQ(list.SlotOf(id), -1);
    EXPECT_GE(id, 0);
    EXPECT_LE(id, 32767);
}
