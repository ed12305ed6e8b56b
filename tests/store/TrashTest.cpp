/*
 * Checks how removed notes are kept as one file each in a profile's trash folder, and how they are
 * listed, restored, deleted and pruned. A removal takes two steps: Put copies the note into the
 * trash and leaves the notes file alone, then RemoveFromNotesFile plays the part of the caller
 * that takes it out. Restore goes the other way: it writes the section and the list back, updates
 * the NoteList passed in and drops the entry. Most checks compare whole files byte for byte, so
 * that a refused or failed operation is seen to have changed nothing.
 */
#include "store/Trash.h"

#include "FaultInjection.h"
#include "TempDir.h"
#include "store/DataFolder.h"
#include "store/NoteModel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using store::IniFile;
using store::NoteList;
using store::RemovedNote;
using store::Trash;

constexpr std::time_t kNow = 1717243509; // 2024-06-01
constexpr std::time_t kDay = std::time_t{24} * 60 * 60;

// A body is stored on one line, and this pair of Windows-1252 pilcrows stands where the line
// breaks; in a UTF-8 file the same pair is C2 B6 C2 B6.
const std::string kPilcrows = "\xB6\xB6";

// A notes file of the notes `ids`, each with its subject, date and a two-line body; note 731's
// subject holds a Windows-1252 "é".
std::string NotesText(const std::vector<std::int32_t>& ids) {
    std::string text = "[Notes]\r\nNotes=";
    for (const std::int32_t id : ids) {
        text += std::to_string(id) + ";";
    }
    text += "\r\n";
    for (const std::int32_t id : ids) {
        const std::string n = std::to_string(id);
        text += "[" + n + "]\r\nSubject=" + (id == 731 ? "Caf\xE9 " : "Note ") + n +
                "\r\nDate=03/03/2001 14:05:09\r\nNote=Line one of " + n + kPilcrows +
                "Line two\r\n";
    }
    return text;
}

NoteList ListOf(const IniFile& notes) {
    NoteList list;
    store::LoadNoteIds(notes, list);
    return list;
}

// Takes note `id` out of the notes file as a removal does once the trash holds it.
void RemoveFromNotesFile(IniFile& notes, std::int32_t id) {
    // The list is loaded from the file first, so the slot belongs to what the file holds now. It
    // is saved without the note before the section goes: a stop in between leaves an unlisted
    // section, not a listed note without one.
    NoteList list = ListOf(notes);
    store::RemoveSlot(list, list.SlotOf(id));
    store::SaveNoteIds(notes, list);
    notes.EraseSection(store::NoteSection(id));
}

std::vector<std::string> Keys(const std::vector<RemovedNote>& notes) {
    std::vector<std::string> keys;
    keys.reserve(notes.size());
    for (const RemovedNote& n : notes) {
        keys.push_back(n.key);
    }
    return keys;
}

// Keeps the permission bits and drops the file type. A path that cannot be examined gives 0, which
// fails a comparison with 0700 or 0600.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The members build on one another in the order they are declared: dir, then the paths under it,
// then the trash and the notes file. They are destroyed in reverse, so the folder goes last.
class TrashTest : public testing::Test {
protected:
    TempDir dir;
    std::filesystem::path data = dir / "data" / "Quillet";
    std::filesystem::path profile = store::ProfileDataFolder(data, "Anne");
    Trash trash{profile};
    IniFile notes{dir / "notes.ini"};
    store::NoteIdGenerator generator{7};

    // Tests overwrite this file later while `notes` is in use, and expect `notes` to work from the
    // bytes then on disk.
    void SetUp() override { WriteBytes(notes.Path(), NotesText({5, 731, 12})); }
};

TEST_F(TrashTest, ARemovedNoteIsInTheTrashBeforeItLeavesTheFileAndComesBackWhole) {
    // The exact bytes NotesText writes for note 731; the restored section is searched for in this
    // form.
    const std::string sectionBefore = "[731]\r\nSubject=Caf\xE9 731\r\nDate=03/03/2001 14:05:09\r\n"
                                      "Note=Line one of 731" +
                                      kPilcrows + "Line two\r\n";
    const RemovedNote put = trash.Put(notes, 731, "Anne", kNow);
    EXPECT_EQ(ReadBytes(notes.Path()), NotesText({5, 731, 12})) << "the trash reads only";
    EXPECT_EQ(ModeOf(trash.Folder()), 0700U);
    EXPECT_EQ(ModeOf(trash.Folder() / put.key), 0600U);
    EXPECT_EQ(TemporaryLeftovers(trash.Folder()), 0);

    RemoveFromNotesFile(notes, 731);
    const std::vector<RemovedNote> listed = trash.List();
    ASSERT_EQ(listed.size(), 1U);
    const RemovedNote& note = listed[0];
    EXPECT_EQ(note.key, put.key);
    EXPECT_EQ(note.id, 731);
    EXPECT_EQ(note.profile, "Anne");
    EXPECT_EQ(note.removed, kNow);
    // The fields of an entry keep the bytes of the notes file, here E9 for "é"; SubjectOf and
    // BodyOpeningOf below turn them into UTF-8 for display.
    EXPECT_EQ(note.subject, "Caf\xE9 731");
    EXPECT_EQ(note.date, "03/03/2001 14:05:09");
    EXPECT_EQ(note.note, "Line one of 731" + kPilcrows + "Line two");
    EXPECT_EQ(store::SubjectOf(note), "Café 731");
    EXPECT_EQ(store::BodyOpeningOf(note, 100), "Line one of 731 Line two");

    // Loaded after the removal, so it holds 5 and 12. The restore appends 731 at index 2, although
    // the note stood between them before.
    NoteList list = ListOf(notes);
    const Trash::Restored restored = trash.Restore(note, notes, list, generator);
    EXPECT_EQ(restored.id, 731);
    EXPECT_TRUE(restored.entryStayed.empty());
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.FNoteIds[2], 731) << "a restored note goes at the end";
    EXPECT_EQ(notes.ReadString("Notes", "Notes", ""), "5;12;731;");
    EXPECT_NE(ReadBytes(notes.Path()).find(sectionBefore), std::string::npos)
        << "the section comes back byte for byte";
    EXPECT_TRUE(trash.List().empty());
    EXPECT_EQ(TemporaryLeftovers(trash.Folder()), 0);

    // The same entry, listed before it came back, does not bring a second copy.
    const std::string after = ReadBytes(notes.Path());
    EXPECT_THROW(trash.Restore(note, notes, list, generator), store::StoreError);
    EXPECT_EQ(ReadBytes(notes.Path()), after);
    EXPECT_EQ(list.Count(), 3);
}

TEST_F(TrashTest, KeysTheSectionLackedStayAbsentOnTheWayBack) {
    WriteBytes(notes.Path(), "[Notes]\r\nNotes=5;9;\r\n[5]\r\nSubject=Five\r\n[9]\r\nNote=x\r\n");
    const RemovedNote put = trash.Put(notes, 5, "Anne", kNow);
    // A missing key is nullopt rather than an empty string. Were the two mixed up, the restore
    // would add empty "Date=" and "Note=" lines that the section did not have.
    EXPECT_EQ(put.date, std::nullopt);
    EXPECT_EQ(put.note, std::nullopt);
    RemoveFromNotesFile(notes, 5);
    NoteList list = ListOf(notes);
    trash.Restore(trash.List().at(0), notes, list, generator);
    EXPECT_EQ(ReadBytes(notes.Path()),
              "[Notes]\r\nNotes=9;5;\r\n[9]\r\nNote=x\r\n[5]\r\nSubject=Five\r\n");
}

// Another program may leave a lone CR inside a subject or a body: the note comes back with it.
TEST_F(TrashTest, ALoneCarriageReturnComesBackAsItWas) {
    WriteBytes(notes.Path(), "[Notes]\r\nNotes=5;\r\n[5]\r\nSubject=a\rb\r\nNote=c\rd\r\n");
    trash.Put(notes, 5, "Anne", kNow);
    RemoveFromNotesFile(notes, 5);
    NoteList list = ListOf(notes);
    trash.Restore(trash.List().at(0), notes, list, generator);
    EXPECT_EQ(notes.ReadString("5", "Subject", ""), "a\rb");
    EXPECT_EQ(notes.ReadString("5", "Note", ""), "c\rd");
    EXPECT_TRUE(trash.List().empty());
}

// A note of a UTF-8 notes file goes to the trash with its encoding, shows as it did, and comes
// back into the file in the encoding the file has then: converted since, or turned back to
// Windows-1252 by another program (refused when the note holds what that cannot).
TEST_F(TrashTest, ANoteKeepsItsEncodingAndComesBackInTheFiles) {
    // Cyrillic letters have no place in Windows-1252, so this note can go back into a UTF-8 file
    // but not into a Windows-1252 one. Note 6, with "é" and pilcrows, fits both.
    const std::string russian = "\u041F\u0440\u0438\u0432\u0435\u0442";
    WriteBytes(notes.Path(), "[Notes]\r\nNotes=5;6;\r\n[5]\r\nSubject=" + russian +
                                 "\r\nNote=a\xC2\xB6\xC2\xB6" + russian +
                                 "\r\n[6]\r\nSubject=Caf\u00E9\r\nNote=x\xC2\xB6\xC2\xB6y\r\n");
    const RemovedNote cyrillic = trash.Put(notes, 5, "Anne", kNow);
    const RemovedNote latin = trash.Put(notes, 6, "Anne", kNow + 1);
    EXPECT_EQ(cyrillic.encoding, store::NotesEncoding::Utf8);
    EXPECT_NE(ReadBytes(trash.Folder() / cyrillic.key).find("\r\nEncoding=UTF-8\r\n"),
              std::string::npos);
    // Newest first: note 6 was put one second later, so it is listed[0] and the Cyrillic note 5 is
    // listed[1].
    const std::vector<RemovedNote> listed = trash.List();
    ASSERT_EQ(listed.size(), 2U);
    EXPECT_EQ(store::SubjectOf(listed[1]), russian);
    EXPECT_EQ(store::BodyOpeningOf(listed[1], 100), "a " + russian);
    // The notes file is Windows-1252 when they come back.
    WriteBytes(notes.Path(), "[Notes]\r\nNotes=7;\r\n[7]\r\nSubject=Gr\xFC\xDF"
                             "e\r\n");
    NoteList list = ListOf(notes);
    trash.Restore(listed[0], notes, list, generator);
    // Converted on the way back: C3 A9 becomes E9, and each C2 B6 of the body becomes a single B6.
    EXPECT_EQ(notes.ReadString("6", "Subject", ""), "Caf\xE9");
    EXPECT_EQ(notes.ReadString("6", "Note", ""), "x" + kPilcrows + "y");
    const std::string before = ReadBytes(notes.Path());
    // The refusal must come before the first write, since the file is compared whole with its
    // bytes from before the call.
    EXPECT_THROW(trash.Restore(listed[1], notes, list, generator), store::StoreError);
    EXPECT_EQ(ReadBytes(notes.Path()), before);
    EXPECT_EQ(trash.List().size(), 1U) << "the note refused stays in the trash";
    // A Windows-1252 note back into a file converted to UTF-8 since.
    const RemovedNote put = trash.Put(notes, 7, "Anne", kNow + 2);
    EXPECT_EQ(ReadBytes(trash.Folder() / put.key).find("Encoding="), std::string::npos)
        << "entries of Windows-1252 files stay as they were";
    WriteBytes(notes.Path(), "[Notes]\r\nNotes=5;\r\n[5]\r\nSubject=" + russian + "\r\n");
    list = ListOf(notes);
    trash.Restore(put, notes, list, generator);
    EXPECT_EQ(notes.ReadString("7", "Subject", ""), "Gr\u00FC\u00DFe");
}

// One state of the notes file at the moment note 731 comes back, and whether the note may keep its
// ID there.
struct IdCase {
    const char* name;
    std::string notesFile; // the notes file when the note comes back; its list holds 5 and 12
    bool keepsOwnId;
};

class RestoreIdTest : public TrashTest, public testing::WithParamInterface<IdCase> {};

TEST_P(RestoreIdTest, ANoteComesBackWithItsOwnIdUnlessTheFileUsesIt) {
    // The entry is made from the file SetUp wrote; only then is the file replaced by that of the
    // case. The trash therefore holds the same note 731 in each case.
    const RemovedNote put = trash.Put(notes, 731, "Anne", kNow);
    WriteBytes(notes.Path(), GetParam().notesFile);
    const std::string before = ReadBytes(notes.Path());
    NoteList list = ListOf(notes);
    // Restore changes `list`, so the IDs in use before it are kept here to show that a drawn ID
    // was free.
    const NoteList old = list;

    const std::int32_t id = trash.Restore(put, notes, list, generator).id;
    if (GetParam().keepsOwnId) {
        EXPECT_EQ(id, 731);
    } else {
        EXPECT_NE(id, 731);
        EXPECT_GE(id, 0);
        EXPECT_LE(id, 32767);
        // SlotOf gives a negative number for an ID the list does not hold.
        EXPECT_LT(old.SlotOf(id), 0);
        EXPECT_EQ(before.find("[" + std::to_string(id) + "]"), std::string::npos)
            << "a new ID never lands on a section of the file";
        EXPECT_NE(ReadBytes(notes.Path()).find("[731]"), std::string::npos)
            << "what held the ID stays as it was";
    }
    EXPECT_EQ(list.FNoteIds[static_cast<std::size_t>(list.FLastIndex)], id);
    // Counts from the file again, so that the list on disk and the one in memory are both seen to
    // have grown by one.
    EXPECT_EQ(ListOf(notes).Count(), old.Count() + 1);
    EXPECT_EQ(notes.ReadString(std::to_string(id), "Subject", ""), "Caf\xE9 731");
    EXPECT_TRUE(trash.List().empty());
}

// Must stay equal, byte for byte, to the section NotesText writes for 731: that equality is how a
// restore cut short is told from another note that happens to use the ID.
const std::string kNoteOf731 = "[731]\r\nSubject=Caf\xE9 731\r\nDate=03/03/2001 14:05:09\r\n"
                               "Note=Line one of 731\xB6\xB6Line two\r\n";

// An ID counts as used when the list names it or when a section has it, listed or not. The
// exception is a section equal to the note itself: the restore then finishes the job under 731
// instead of making a second copy. The case names become part of the test names, where GoogleTest
// accepts letters, digits and underscores and wants each name once.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreIdTest,
    testing::Values(
        IdCase{"own_id_free", "[Notes]\r\nNotes=5;12;\r\n[5]\r\n[12]\r\n", true},
        IdCase{"own_id_listed",
               "[Notes]\r\nNotes=5;12;731;\r\n[5]\r\n[12]\r\n[731]\r\nSubject=New\r\n", false},
        IdCase{"own_id_a_section_no_list_names",
               "[Notes]\r\nNotes=5;12;\r\n[5]\r\n[12]\r\n[731]\r\nSubject=Other\r\n", false},
        // What a restore cut short between its two writes leaves: the section is its own.
        IdCase{"own_id_the_section_of_a_cut_restore", "[Notes]\r\nNotes=5;12;\r\n" + kNoteOf731,
               true}),
    [](const testing::TestParamInfo<IdCase>& info) { return std::string(info.param.name); });

// The callback answers whether an ID is taken outside the list, as by an unlisted section. With 0
// to 248 listed, 400 is free and kept, 17 is listed and gives way to a drawn ID, and 400 gives way
// too once the callback claims it. The 250th note fills the list, and then even a free ID gives
// nullopt.
TEST(IdOfRestoredNote, IsTheOwnIdOrANewOneAndNothingWhenFull) {
    store::NoteIdGenerator generator(3);
    NoteList list;
    for (int i = 0; i < 249; ++i) {
        store::AppendNote(list, i);
    }
    const auto never = [](std::int32_t) { return false; };
    EXPECT_EQ(store::IdOfRestoredNote(list, 400, generator, never), 400);
    const std::optional<std::int32_t> drawn = store::IdOfRestoredNote(list, 17, generator, never);
    ASSERT_TRUE(drawn);
    EXPECT_LT(list.SlotOf(*drawn), 0);
    const auto taken400 = [](std::int32_t id) { return id == 400; };
    EXPECT_NE(store::IdOfRestoredNote(list, 400, generator, taken400), 400);
    store::AppendNote(list, 249);
    EXPECT_EQ(store::IdOfRestoredNote(list, 400, generator, never), std::nullopt);
}

TEST_F(TrashTest, AFullListRefusesTheNoteWithTheAdditionsMessageAndKeepsIt) {
    const RemovedNote put = trash.Put(notes, 731, "Anne", kNow);
    std::vector<std::int32_t> ids;
    ids.reserve(store::NOTES_CAPACITY);
    for (int i = 0; i < store::NOTES_CAPACITY; ++i) {
        // IDs 1000 to 1249 leave 731 free, so the full list is the sole reason for the refusal.
        ids.push_back(1000 + i);
    }
    WriteBytes(notes.Path(), NotesText(ids));
    NoteList list = ListOf(notes);
    ASSERT_EQ(list.Count(), 250);
    // Caught by hand because the text is checked as well as the type; FAIL covers the case where
    // nothing is thrown.
    try {
        trash.Restore(put, notes, list, generator);
        FAIL();
    } catch (const store::NotesFullError& e) {
        EXPECT_STREQ(e.what(), "Impossible d'ajouter plus de 250 notes");
    }
    EXPECT_EQ(ReadBytes(notes.Path()), NotesText(ids));
    EXPECT_EQ(list.Count(), 250);
    EXPECT_EQ(Keys(trash.List()), std::vector<std::string>{put.key});

    // At 249 it goes in.
    ids.pop_back();
    WriteBytes(notes.Path(), NotesText(ids));
    list = ListOf(notes);
    // The refused restore left the entry in place, so the same `put` works once there is room.
    EXPECT_EQ(trash.Restore(put, notes, list, generator).id, 731);
    EXPECT_EQ(list.Count(), 250);
}

TEST_F(TrashTest, ListsNewestFirstAndTheSameNoteTwiceInOneSecond) {
    const RemovedNote a = trash.Put(notes, 5, "Anne", kNow - 60);
    const RemovedNote b = trash.Put(notes, 12, "Anne", kNow);
    const RemovedNote c = trash.Put(notes, 731, "Anne", kNow - 3600);
    // Put does not take the note out of the notes file, so note 12 can go in twice. Both entries
    // have the same time and must differ in key; the later one is listed first.
    const RemovedNote again = trash.Put(notes, 12, "Anne", kNow);
    EXPECT_NE(again.key, b.key);
    EXPECT_EQ(Keys(trash.List()), (std::vector<std::string>{again.key, b.key, a.key, c.key}));
    EXPECT_TRUE(trash.Delete(b));
    // The entry is already gone, which is reported as false and not as an error.
    EXPECT_FALSE(trash.Delete(b));
    EXPECT_EQ(Keys(trash.List()), (std::vector<std::string>{again.key, a.key, c.key}));
}

TEST_F(TrashTest, DamagedOrForeignFilesArePassedOverAndLeftAlone) {
    const RemovedNote good = trash.Put(notes, 5, "Anne", kNow);
    const std::filesystem::path f = trash.Folder();
    // Each file breaks one thing an entry needs: an ID, a time, numbers that parse, the section
    // name, whole text, a sensible size or the .ini ending. huge.ini has valid fields and a time
    // old enough to prune, so its size alone must keep it out. The binary one is given a length
    // because it holds NUL bytes, at the first of which a plain C string would end.
    const std::vector<std::pair<std::string, std::string>> junk = {
        {"no-id.ini", "[Removed note]\r\nRemoved=1717243509\r\nSubject=x\r\n"},
        {"no-time.ini", "[Removed note]\r\nID=5\r\n"},
        {"word-id.ini", "[Removed note]\r\nID=five\r\nRemoved=1717243509\r\n"},
        {"bad-time.ini", "[Removed note]\r\nID=5\r\nRemoved=yesterday\r\n"},
        {"other-section.ini", "[5]\r\nID=5\r\nRemoved=1717243509\r\n"},
        {"truncated.ini", "[Removed no"},
        {"binary.ini", std::string("\0\xff\x01[Removed note]\0ID=\xff", 20)},
        {"huge.ini", "[Removed note]\r\nID=5\r\nRemoved=1\r\nNote=" + std::string(70000, 'x')},
        {"notes.txt", "[Removed note]\r\nID=5\r\nRemoved=1717243509\r\n"},
    };
    for (const auto& [name, bytes] : junk) {
        WriteBytes(f / name, bytes);
    }
    std::filesystem::create_directory(f / "folder.ini");
    // Reading /dev/zero does not end, so following this link would hang the listing. The next link
    // points at the good entry, which would be listed twice if links were followed.
    std::filesystem::create_symlink("/dev/zero", f / "zero.ini");
    std::filesystem::create_symlink(f / good.key, f / "link.ini");

    EXPECT_EQ(Keys(trash.List()), std::vector<std::string>{good.key});
    // After a year the good entry is past its time. Foreign files must be neither counted nor
    // removed, so the result is 1.
    EXPECT_EQ(trash.Prune(kNow + 365 * kDay), 1) << "only the good entry is old enough to go";
    for (const auto& [name, bytes] : junk) {
        EXPECT_EQ(ReadBytes(f / name), bytes) << name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(f / "zero.ini"));
}

TEST_F(TrashTest, PrunesWhatWasRemovedMoreThanThirtyDaysAgoAndCutShortWrites) {
    struct Age {
        std::time_t removed;
        bool goes;
    };
    // The limit is 30 days of 86400 seconds, 2592000 in all, and an entry exactly that old stays:
    // one second more and it goes. A time in the future counts as new.
    const std::vector<Age> ages = {
        {kNow - 365 * kDay, true},
        {kNow - 31 * kDay, true},
        {kNow - 30 * kDay - 1, true},
        {kNow - 30 * kDay, false},
        {kNow - 29 * kDay, false},
        {kNow - 1, false},
        {kNow, false},
        {kNow + 2 * kDay, false}, // a clock put back
    };
    std::vector<std::string> staying;
    for (const Age& age : ages) {
        const RemovedNote put = trash.Put(notes, 5, "Anne", age.removed);
        if (!age.goes) {
            staying.push_back(put.key);
        }
    }
    // Times at the ends of the range, as a hand-edited entry may hold them.
    WriteBytes(trash.Folder() / "far-past.ini",
               "[Removed note]\r\nID=5\r\nRemoved=-9223372036854775808\r\n");
    // The ends of the 64-bit range catch arithmetic that overflows: now minus the far-past time is
    // larger than the type can hold, while now minus thirty days is not.
    WriteBytes(trash.Folder() / "far-future.ini",
               "[Removed note]\r\nID=5\r\nRemoved=9223372036854775807\r\n");
    staying.push_back("far-future.ini");
    WriteBytes(trash.Folder() / ".2024-06-01-140509-5.ini.quillet-tmp-Ab12Cd", "cut short");
    // A leading dot is not enough to be cleaned up: the name must also have the form of the
    // store's own temporary files, as the one above does.
    WriteBytes(trash.Folder() / ".keep.AB12cd", "not ours");

    // Three of the ages and the far-past entry. The temporary file is removed as well but not
    // counted.
    EXPECT_EQ(trash.Prune(kNow), 4);
    std::vector<std::string> left = Keys(trash.List());
    // The listing is newest first and `staying` is in the order of writing, so both are sorted
    // before they are compared.
    std::sort(left.begin(), left.end());
    std::sort(staying.begin(), staying.end());
    EXPECT_EQ(left, staying);
    EXPECT_FALSE(
        std::filesystem::exists(trash.Folder() / ".2024-06-01-140509-5.ini.quillet-tmp-Ab12Cd"));
    EXPECT_TRUE(std::filesystem::exists(trash.Folder() / ".keep.AB12cd"));
    // A trash folder that does not exist has nothing to prune and raises nothing.
    EXPECT_EQ(Trash(dir / "nowhere").Prune(kNow), 0);
}

TEST_F(TrashTest, AProfileMadeAgainWithTheSameNameFindsItsRemovedNotes) {
    const RemovedNote put = trash.Put(notes, 5, "Anne", kNow);
    EXPECT_EQ(Keys(Trash(store::ProfileDataFolder(data, "Anne")).List()),
              std::vector<std::string>{put.key});
    // Names that differ only in case are different profiles and do not share a trash.
    EXPECT_TRUE(Trash(store::ProfileDataFolder(data, "anne")).List().empty());
    EXPECT_TRUE(Trash(store::ProfileDataFolder(data, "Bob")).List().empty());
}

TEST_F(TrashTest, AHostileProfileNameStaysInsideTheDataFolder) {
    // Joined as it stands to dir/data/Quillet, the name would lead to dir/escape, and from one
    // folder deeper to dir/data/escape; both are checked below. The entry itself still records the
    // name unchanged.
    const Trash hostile(store::ProfileDataFolder(data, "../../escape"));
    hostile.List();
    Trash(store::ProfileDataFolder(data, "../../escape")).Put(notes, 5, "../../escape", kNow);
    EXPECT_FALSE(std::filesystem::exists(dir / "escape"));
    EXPECT_FALSE(std::filesystem::exists(dir / "data" / "escape"));
    EXPECT_EQ(Trash(store::ProfileDataFolder(data, "../../escape")).List().at(0).profile,
              "../../escape");
}

TEST_F(TrashTest, ADataFolderThatCannotBeWrittenRaisesAndTheNoteStays) {
    // A file where the folder should be stops root as well.
    std::filesystem::create_directories(data);
    // The profile's folder would have to be created at this path, where a plain file now stands.
    WriteBytes(profile, "in the way");
    EXPECT_THROW(trash.Put(notes, 731, "Anne", kNow), store::StoreError);
    EXPECT_EQ(ReadBytes(profile), "in the way");
    EXPECT_EQ(ReadBytes(notes.Path()), NotesText({5, 731, 12}));
}

TEST_F(TrashTest, AReadOnlyDataFolderRaises) {
    // Permission bits do not hold root back, so the write would succeed and the test would fail
    // for no good reason.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders; run unprivileged";
    }
    std::filesystem::create_directories(trash.Folder());
    ASSERT_EQ(chmod(trash.Folder().c_str(), 0500), 0);
    EXPECT_THROW(trash.Put(notes, 731, "Anne", kNow), store::StoreError);
    // Write permission is given back so that the folder can be emptied when the test ends.
    chmod(trash.Folder().c_str(), 0700);
    EXPECT_TRUE(trash.List().empty());
}

// A full disk or an I/O error at any call of a removal's trash write: it raises, or the entry
// is there whole; nothing half written or temporary stays, and the entries before it are kept.
TEST_F(TrashTest, EveryFailingCallOfAPutRaisesOrWritesTheWholeEntry) {
    // Ten seconds older than the entries of the loop, so it is last in each listing and shows that
    // failed writes leave earlier entries alone.
    const RemovedNote first = trash.Put(notes, 5, "Anne", kNow - 10);
    for (const fault::Mode mode :
         {fault::Mode::Eio, fault::Mode::Enospc, fault::Mode::ShortWrite}) {
        // Makes the first call fail, then the second, and so on. The loop ends when a Put finishes
        // without reaching call n, which means every call it makes has had its turn.
        for (long n = 1;; ++n) {
            bool raised = false;
            bool fired = false;
            {
                // The fault is armed for the inner block only, so the listing and deleting below
                // run undisturbed; `fired` is read before the block ends.
                const fault::Armed armed(mode, n);
                try {
                    trash.Put(notes, 731, "Anne", kNow);
                } catch (const store::StoreError&) {
                    raised = true;
                }
                fired = fault::Now().fired;
            }
            const std::vector<RemovedNote> listed = trash.List();
            const std::string where =
                "mode " + std::to_string(static_cast<int>(mode)) + ", call " + std::to_string(n);
            EXPECT_EQ(TemporaryLeftovers(trash.Folder()), 0) << where;
            ASSERT_FALSE(listed.empty()) << where;
            EXPECT_EQ(listed.back().key, first.key) << where;
            // A fault may fire without Put raising, as when a short write is carried on. The entry
            // must then be complete, body included.
            if (!raised) {
                ASSERT_EQ(listed.size(), 2U) << where;
                EXPECT_EQ(listed[0].note, "Line one of 731" + kPilcrows + "Line two") << where;
            }
            // Clears this round's entry, so that the next round again starts with `first` alone.
            for (const RemovedNote& n731 : listed) {
                if (n731.id == 731) {
                    trash.Delete(n731);
                }
            }
            if (!fired) {
                break;
            }
        }
    }
}

TEST(BodyOpening, OneLineCutBetweenCharacters) {
    RemovedNote note;
    note.note = "Buy bread" + kPilcrows + "Call the garage\tnow";
    EXPECT_EQ(store::BodyOpeningOf(note, 100), "Buy bread Call the garage now");
    // "Buy bread" is nine characters, so a limit of 9 cuts before the space that stands for the
    // line break, and 10 keeps it. The dots come on top of the limit.
    EXPECT_EQ(store::BodyOpeningOf(note, 9), "Buy bread...");
    EXPECT_EQ(store::BodyOpeningOf(note, 10), "Buy bread ...");
    note.note = "\xE9\xE9\xE9\x80"; // é é é €
    // The limit counts characters, not the bytes of the UTF-8 result, where each "é" takes two. At
    // 4 the whole text fits and no dots are added.
    EXPECT_EQ(store::BodyOpeningOf(note, 2), "éé...");
    EXPECT_EQ(store::BodyOpeningOf(note, 4), "ééé€");
    note.note = std::nullopt;
    EXPECT_EQ(store::BodyOpeningOf(note, 4), "");
}

} // namespace
