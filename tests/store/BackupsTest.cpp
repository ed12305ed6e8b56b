/*
 * Exercises the dated copies kept of a notes file, on real files in a temporary folder, except for
 * the rotation rule, which is first checked on bare stamps. The time of every save and restore is
 * passed in, so forty days of use run in one loop without waiting for a clock. Tests write new
 * bytes to the notes file between calls and tell its versions apart by those bytes, newest copy
 * first in List(). BeforeSave and BeforeRewrite report trouble in their Outcome, while Restore
 * throws StoreError; the failure tests hold both to that, with obstacles on disk and with failing
 * system calls.
 */
#include "store/Backups.h"

#include "FaultInjection.h"
#include "TempDir.h"
#include "store/DataFolder.h"
#include "store/StoreError.h"
#include "store/SysCalls.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using store::BackupCopy;
using store::Backups;
using store::Stamp;

// Noon, local time, `days` days after Monday 1 January 2024: noon keeps the date whatever a
// change to or from summer time does to the hour.
std::time_t Day(int days, int hour = 12, int minute = 0, int second = 0) {
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 0;
    // May run past the end of January: mktime carries the excess over, so Day(39) asks for 40
    // January and gets 9 February.
    local.tm_mday = 1 + days;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value makes mktime work out itself whether summer time applies on that date; a
    // fixed 0 or 1 could shift the hour.
    local.tm_isdst = -1;
    return mktime(&local);
}

// The IDs run from 0 to notes - 1, so NotesText(3, "first") lists "0;1;2;" and has the sections
// [0], [1] and [2]. The count shows up in BackupCopy::notes, and the mark makes two versions with
// the same count differ in their bytes.
std::string NotesText(int notes, const std::string& mark) {
    std::string text = "[Notes]\r\nNotes=";
    for (int i = 0; i < notes; ++i) {
        text += std::to_string(i) + ";";
    }
    text += "\r\n";
    for (int i = 0; i < notes; ++i) {
        text += "[" + std::to_string(i) + "]\r\nSubject=" + mark + "\r\nNote=body\r\n";
    }
    return text;
}

std::vector<std::string> Names(const std::vector<BackupCopy>& copies) {
    std::vector<std::string> names;
    names.reserve(copies.size());
    for (const BackupCopy& c : copies) {
        names.push_back(c.name);
    }
    return names;
}

// The first ten characters of a stamp text are its date: "2024-02-09-180000" gives "2024-02-09".
std::string DateOf(const BackupCopy& copy) {
    return store::StampText(copy.made).substr(0, 10);
}

// Masks off the file type and keeps the permission bits with setuid, setgid and sticky. A path
// that cannot be read by stat gives 0, which fails a comparison with any mode expected here.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Members are initialised in the order they are declared, so dir has to stay first and profile
// before backups. The notes file and the profile's data lie in separate branches of dir, because
// copies are refused when they would land in the notes file's own folder.
class BackupsTest : public testing::Test {
protected:
    TempDir dir;
    std::filesystem::path notes = dir / "sync" / "notes.ini";
    std::filesystem::path profile = store::ProfileDataFolder(dir / "data" / "Quillet", "Anne");
    Backups backups{profile};

    void SetUp() override {
        std::filesystem::create_directories(notes.parent_path());
        WriteBytes(notes, NotesText(3, "first"));
    }
};

// Shows how the two rules overlap. The seven days are 9 back to 3 February; the four weeks count
// the current one, and their newest copies are of 9 and 4 February and 28 and 21 January. The
// first two are already kept as days, so only the January ones are added.
TEST(KeptByRotation, SevenDaysAndFourWeeks) {
    // Copies at noon on each of 40 days from Monday 1 January 2024 to Friday 9 February, and a
    // second one on 9 February.
    std::vector<Stamp> newestFirst = {{2024, 2, 9, 18, 0, 0}};
    for (int day = 39; day >= 0; --day) {
        newestFirst.push_back(store::LocalStamp(Day(day)));
    }
    const std::vector<bool> kept = store::KeptByRotation(newestFirst, {2024, 2, 9, 0, 0, 0});
    std::vector<std::string> keptDates;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i]) {
            keptDates.push_back(store::StampText(newestFirst[i]));
        }
    }
    EXPECT_EQ(keptDates, (std::vector<std::string>{
                             "2024-02-09-180000", "2024-02-09-120000", // today: every copy
                             "2024-02-08-120000", "2024-02-07-120000", "2024-02-06-120000",
                             "2024-02-05-120000", "2024-02-04-120000", // Sunday: a week's end
                             "2024-02-03-120000", "2024-01-28-120000", "2024-01-21-120000"}));
}

TEST(KeptByRotation, CountsDaysThatHoldCopiesSoALongPauseKeepsTheLastOnes) {
    // Five copies a month apart, then one today: none of the old ones is within four weeks.
    std::vector<Stamp> newestFirst = {{2024, 9, 1, 9, 0, 0}, {2024, 5, 1, 9, 0, 0},
                                      {2024, 4, 1, 9, 0, 0}, {2024, 3, 1, 9, 0, 0},
                                      {2024, 2, 1, 9, 0, 0}, {2024, 1, 1, 9, 0, 0}};
    // The six copies fall on six different days, which is fewer than seven, so the rule by days
    // alone keeps them all. Counting back seven calendar days instead would drop the older ones.
    EXPECT_EQ(store::KeptByRotation(newestFirst, {2024, 9, 1, 0, 0, 0}),
              (std::vector<bool>{true, true, true, true, true, true}));
    // Twelve days in a row, then the rule.
    newestFirst.clear();
    for (int day = 11; day >= 0; --day) {
        newestFirst.push_back(store::LocalStamp(Day(day))); // Fri 12 Jan back to Mon 1 Jan
    }
    // 12 .. 6 January by day; the newest of each week, 12 and 7 January, are among them.
    EXPECT_EQ(store::KeptByRotation(newestFirst, {2024, 1, 12, 0, 0, 0}),
              (std::vector<bool>{true, true, true, true, true, true, true, false, false, false,
                                 false, false}));
}

// How many copies the rotation leaves after the copy of day `day` (0 is a Monday), one copy a
// day: the last seven days, and the newest of each of the three weeks before this one unless
// the seven days hold it already.
std::size_t ExpectedCopies(int day) {
    // Day 13 is a Sunday in week 1: the seven days are 7 to 13, so day 6, the newest of week 0,
    // comes on top and gives 8. Day 39 is a Friday in week 5: the seven days still reach last
    // Sunday, day 34, and two earlier weeks add one copy each, which gives 9.
    const int week = day / 7;
    const int lastWeekBeyondTheDays = week >= 1 && day % 7 == 6 ? 1 : 0;
    const int earlierWeeks = std::min(std::max(week - 1, 0), 2);
    return static_cast<std::size_t>(std::min(day + 1, 7) + lastWeekBeyondTheDays + earlierWeeks);
}

// Forty days of use: each day's first save copies the file as the day before left it, the
// rotation keeps the last seven days and one a week for four weeks, and no day's copy is ever
// missing while it should be there.
TEST_F(BackupsTest, FortyDaysOfSavesRotateToSevenDailyAndFourWeeklyCopies) {
    for (int day = 0; day < 40; ++day) {
        // Nothing is carried over in memory from the day before, so the session has to go by the
        // copies it finds on disk.
        Backups session(profile); // a new run of the program every day
        const std::string before = ReadBytes(notes);
        const Backups::Outcome first = session.BeforeSave(notes, Day(day, 9));
        EXPECT_FALSE(first.failed) << first.tell;
        EXPECT_TRUE(first.made) << "day " << day;
        WriteBytes(notes, NotesText(3, "day " + std::to_string(day) + " morning"));
        // The file has changed since the morning, so it is the day's existing copy that holds this
        // one back, not equal bytes.
        const Backups::Outcome later = session.BeforeSave(notes, Day(day, 17));
        EXPECT_FALSE(later.made) << "one copy a day";
        WriteBytes(notes, NotesText(3, "day " + std::to_string(day)));

        const std::vector<BackupCopy> copies = session.List();
        ASSERT_FALSE(copies.empty());
        EXPECT_EQ(ReadBytes(session.Folder() / copies.front().name), before) << "day " << day;
        // Seven daily and four weekly copies with no overlap would be 11; the next check gives the
        // exact number for the day.
        EXPECT_LE(copies.size(), 11U) << "day " << day;
        EXPECT_EQ(copies.size(), ExpectedCopies(day)) << "day " << day;
    }
    // Read through the fixture's own object, which made none of these copies.
    std::vector<std::string> dates;
    for (const BackupCopy& copy : backups.List()) {
        dates.push_back(DateOf(copy));
    }
    EXPECT_EQ(dates, (std::vector<std::string>{"2024-02-09", "2024-02-08", "2024-02-07",
                                               "2024-02-06", "2024-02-05", "2024-02-04",
                                               "2024-02-03", "2024-01-28", "2024-01-21"}));
    EXPECT_EQ(ModeOf(backups.Folder()), 0700U);
    EXPECT_EQ(ModeOf(backups.Folder() / backups.List().front().name), 0600U);
    EXPECT_EQ(TemporaryLeftovers(backups.Folder()), 0);
    for (const auto& entry : std::filesystem::directory_iterator(notes.parent_path())) {
        EXPECT_EQ(entry.path(), notes) << "nothing goes beside the notes file";
    }
}

// The first part changes only the day and not the bytes, so a new day alone does not cause a copy.
// The second part makes two rewrites on one day, and both are copied: the limit of one a day is
// for saves.
TEST_F(BackupsTest, AnUnchangedFileIsNotCopiedAgainAndARewriteAlwaysCopies) {
    EXPECT_TRUE(backups.BeforeSave(notes, Day(0)).made);
    EXPECT_FALSE(Backups(profile).BeforeSave(notes, Day(1)).made)
        << "the same bytes as the last copy";
    EXPECT_EQ(backups.List().size(), 1U);

    WriteBytes(notes, NotesText(3, "changed"));
    EXPECT_TRUE(backups.BeforeRewrite(notes, Day(1)).made);
    WriteBytes(notes, NotesText(3, "changed again"));
    EXPECT_TRUE(backups.BeforeRewrite(notes, Day(1)).made) << "the same second: a name of its own";
    const std::vector<BackupCopy> copies = backups.List();
    ASSERT_EQ(copies.size(), 3U);
    // Both copies carry the same stamp, so the second gets the sequence number 2 in its name, and
    // the higher number sorts as the newer.
    EXPECT_EQ(copies[0].name, "notes-" + store::StampText(store::LocalStamp(Day(1))) + "-2.ini");
    EXPECT_EQ(ReadBytes(backups.Folder() / copies[0].name), NotesText(3, "changed again"));
    EXPECT_EQ(ReadBytes(backups.Folder() / copies[1].name), NotesText(3, "changed"));

    std::filesystem::remove(notes);
    const Backups::Outcome none = backups.BeforeRewrite(notes, Day(2));
    EXPECT_FALSE(none.made);
    EXPECT_FALSE(none.failed) << "a missing file has nothing to copy";
}

TEST_F(BackupsTest, RestoreBacksUpTheCurrentFileFirstThenPutsTheCopyBack) {
    backups.BeforeSave(notes, Day(0));
    WriteBytes(notes, NotesText(1, "emptied by a sync"));
    ASSERT_EQ(chmod(notes.c_str(), 0640), 0);
    const BackupCopy copy = backups.List().at(0);
    EXPECT_EQ(copy.notes, 3);

    // The restore falls on the same day as the copy made at noon, yet the current notes still get
    // a copy of their own. The return value is the number of notes put back, 3, not the 1 that was
    // replaced.
    EXPECT_EQ(backups.Restore(copy, notes, Day(0, 15)), 3);
    EXPECT_EQ(ReadBytes(notes), NotesText(3, "first"));
    EXPECT_EQ(ModeOf(notes), 0640U) << "the notes file keeps its mode";
    const std::vector<BackupCopy> copies = backups.List();
    ASSERT_EQ(copies.size(), 2U);
    EXPECT_EQ(ReadBytes(backups.Folder() / copies[0].name), NotesText(1, "emptied by a sync"));
    EXPECT_EQ(copies[0].notes, 1);
    // The restored copy stays in the list, so it can be restored again.
    EXPECT_EQ(copies[1].name, copy.name);
}

TEST_F(BackupsTest, RestoreWritesThroughALinkedNotesFile) {
    backups.BeforeSave(notes, Day(0));
    WriteBytes(notes, NotesText(2, "later"));
    const std::filesystem::path link = dir / "link.ini";
    std::filesystem::create_symlink(notes, link);
    backups.Restore(backups.List().at(0), link, Day(1));
    // A rename onto the link's own path would put a plain file in its place and leave the real
    // notes file as it was; both checks together rule that out.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(notes), NotesText(3, "first"));
}

TEST_F(BackupsTest, ACopyThatIsNoNotesFileIsRefusedAndChangesNothing) {
    std::filesystem::create_directories(backups.Folder());
    // All three names are well formed, so List() offers them and only their content can get them
    // refused: an item that is no number, a list with no notes, and bytes that are no INI text.
    // The last needs its length of 10 given, since it starts with a NUL that would otherwise end
    // the string at once.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"notes-2024-01-01-120000.ini", "[Notes]\r\nNotes=1;x;\r\n"},
        {"notes-2024-01-02-120000.ini", "[Notes]\r\nNotes=\r\n"},
        {"notes-2024-01-03-120000.ini", std::string("\0\xff\x10garbage", 10)},
    };
    for (const auto& [name, bytes] : bad) {
        WriteBytes(backups.Folder() / name, bytes);
    }
    for (const BackupCopy& copy : backups.List()) {
        EXPECT_THROW(backups.Restore(copy, notes, Day(5)), store::StoreError) << copy.name;
        EXPECT_EQ(ReadBytes(notes), NotesText(3, "first")) << copy.name;
    }
    // These two do not come from List(): one names a copy that does not exist, the other has a
    // path in place of a plain name. Restore has to refuse them itself.
    BackupCopy gone;
    gone.name = "notes-2024-01-09-120000.ini";
    EXPECT_THROW(backups.Restore(gone, notes, Day(5)), store::StoreError);
    BackupCopy outside;
    outside.name = "../../../sync/notes.ini";
    EXPECT_THROW(backups.Restore(outside, notes, Day(5)), store::StoreError);
    EXPECT_EQ(backups.List().size(), bad.size()) << "a refused restore backs up nothing";
}

TEST_F(BackupsTest, ListsOnlyCopiesAndTellsTheirNotes) {
    backups.BeforeSave(notes, Day(0));
    // Of what is added below, only two entries count as copies. The others fail by sequence 0,
    // month 13, a foreign name, an extra ending, or by being a folder or a link; reading /dev/zero
    // through that link would never come to an end.
    const std::filesystem::path f = backups.Folder();
    WriteBytes(f / "notes-2024-01-02-120000.ini", "[Notes]\r\nNotes=1;x;\r\n");
    WriteBytes(f / "notes-2024-01-03-120000-0.ini", NotesText(1, "bad sequence"));
    WriteBytes(f / "notes-2024-13-03-120000.ini", NotesText(1, "bad month"));
    WriteBytes(f / "other.ini", NotesText(1, "other"));
    WriteBytes(f / "notes-2024-01-04-120000.ini.txt", NotesText(1, "other"));
    std::filesystem::create_directory(f / "notes-2024-01-05-120000.ini");
    std::filesystem::create_symlink("/dev/zero", f / "notes-2024-01-06-120000.ini");
    WriteBytes(f / "notes-2024-01-07-120000-3.ini", NotesText(250, "full"));

    const std::vector<BackupCopy> copies = backups.List();
    EXPECT_EQ(Names(copies), (std::vector<std::string>{"notes-2024-01-07-120000-3.ini",
                                                       "notes-2024-01-02-120000.ini",
                                                       "notes-2024-01-01-120000.ini"}));
    EXPECT_EQ(copies[0].notes, 250);
    EXPECT_EQ(copies[0].sequence, 3);
    // A copy whose list does not parse is still listed, with -1 in place of a count, so it can be
    // told from one with no notes.
    EXPECT_EQ(copies[1].notes, -1) << "a list that cannot be read";
    EXPECT_EQ(copies[2].notes, 3);
    EXPECT_TRUE(Backups(dir / "nowhere").List().empty());
}

TEST_F(BackupsTest, CopiesNeverGoIntoTheNotesFilesOwnFolder) {
    // A data folder pointed at the synced folder itself: the backups folder is the notes file's.
    Backups inSync(dir.Path());
    // The fixture's notes path no longer exists after this rename; the file is now reached as
    // `there`, inside the folder that inSync would use for its copies.
    std::filesystem::rename(dir / "sync", dir / "backups");
    const std::filesystem::path there = dir / "backups" / "notes.ini";
    const Backups::Outcome outcome = inSync.BeforeSave(there, Day(0));
    EXPECT_TRUE(outcome.failed);
    EXPECT_NE(outcome.tell.find("own folder"), std::string::npos) << outcome.tell;
    // One entry, the notes file itself: neither a copy nor a temporary file was left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "backups"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(BackupsTest, AFailureNeverRaisesAndIsToldOnce) {
    // A plain file where the backups folder belongs keeps that folder from being created.
    std::filesystem::create_directories(profile);
    WriteBytes(profile / "backups", "in the way"); // stops root as well
    const Backups::Outcome first = backups.BeforeSave(notes, Day(0));
    EXPECT_TRUE(first.failed);
    EXPECT_FALSE(first.made);
    EXPECT_FALSE(first.tell.empty());
    const Backups::Outcome second = backups.BeforeSave(notes, Day(0, 13));
    EXPECT_TRUE(second.failed) << "tried again at the next save";
    EXPECT_TRUE(second.tell.empty()) << "but told once";
    // The silence also covers the other kind of copy made through the same object, not just
    // repeated saves.
    EXPECT_TRUE(backups.BeforeRewrite(notes, Day(0, 14)).tell.empty());
    EXPECT_EQ(ReadBytes(notes), NotesText(3, "first"));

    std::filesystem::remove(profile / "backups");
    EXPECT_TRUE(backups.BeforeSave(notes, Day(0, 15)).made) << "it works again once it can";

    // A restore, though, must not go on without its copy of the notes as they are.
    WriteBytes(notes, NotesText(2, "now"));
    const BackupCopy copy = backups.List().at(0);
    {
        const fault::Armed armed(fault::Mode::Eio, 0);
        // With no temporary file to be had, the copy of the current notes cannot be written.
        // Restore then has to throw before it touches the notes file, which keeps its two notes
        // instead of getting the three of the older copy.
        store::Sys().mkostemp = [](char*, int) {
            errno = ENOSPC;
            return -1;
        };
        EXPECT_THROW(backups.Restore(copy, notes, Day(0, 16)), store::StoreError);
    }
    EXPECT_EQ(ReadBytes(notes), NotesText(2, "now"));
}

TEST_F(BackupsTest, AHugeNotesFileIsNotCopiedAndSaysWhy) {
    // Sparse: 65 MiB that take no room.
    std::filesystem::resize_file(notes, std::uintmax_t{65} * 1024 * 1024);
    const Backups::Outcome outcome = backups.BeforeSave(notes, Day(0));
    EXPECT_TRUE(outcome.failed);
    EXPECT_NE(outcome.tell.find("too large"), std::string::npos) << outcome.tell;
    EXPECT_TRUE(backups.List().empty());
}

TEST_F(BackupsTest, AReadOnlyDataFolderFailsWithoutRaising) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders; run unprivileged";
    }
    std::filesystem::create_directories(profile);
    // Mode 0500 lets the owner list and enter the folder but create nothing in it, so the backups
    // folder cannot be made.
    ASSERT_EQ(chmod(profile.c_str(), 0500), 0);
    const Backups::Outcome outcome = backups.BeforeSave(notes, Day(0));
    chmod(profile.c_str(), 0700);
    EXPECT_TRUE(outcome.failed);
    EXPECT_FALSE(outcome.tell.empty());
}

// A full disk or an I/O error at any call of a copy or a restore: the copy never raises, the
// restore raises or is done, the notes file is one whole version, and nothing half written
// stays among the copies.
TEST_F(BackupsTest, EveryFailingCallLeavesWholeFilesOnly) {
    for (const fault::Mode mode :
         {fault::Mode::Eio, fault::Mode::Enospc, fault::Mode::ShortWrite}) {
        // Each round starts afresh and makes the n-th call fail, with n rising until a round ends
        // without the fault having fired. That way every call is reached without their number
        // being written down here, and the last round must restore without error.
        for (long n = 1;; ++n) {
            TempDir run;
            const std::filesystem::path file = run / "notes.ini";
            WriteBytes(file, NotesText(3, "before"));
            Backups b(run / "data");
            ASSERT_TRUE(b.BeforeSave(file, Day(0)).made);
            WriteBytes(file, NotesText(2, "now"));
            const BackupCopy older = b.List().at(0);
            bool fired = false;
            bool restored = false;
            {
                const fault::Armed armed(mode, n);
                // When the fault strikes here, this copy may be missing, and Restore below still
                // has to make sure that the current notes are kept.
                b.BeforeSave(file, Day(1)); // never raises
                try {
                    b.Restore(older, file, Day(1, 13));
                    restored = true;
                } catch (const store::StoreError&) {
                }
                fired = fault::Now().fired;
            }
            const std::string where =
                "mode " + std::to_string(static_cast<int>(mode)) + ", call " + std::to_string(n);
            const std::string now = ReadBytes(file);
            // Both versions are accepted after a throw, since a call can still fail once the new
            // file is in place; a mixture or a cut-off file is not.
            EXPECT_TRUE(now == NotesText(2, "now") || now == NotesText(3, "before")) << where;
            if (restored) {
                EXPECT_EQ(now, NotesText(3, "before")) << where;
            }
            EXPECT_EQ(TemporaryLeftovers(run.Path()), 0) << where;
            EXPECT_EQ(TemporaryLeftovers(b.Folder()), 0) << where;
            bool nowIsKept = false;
            for (const BackupCopy& copy : b.List()) {
                const std::string bytes = ReadBytes(b.Folder() / copy.name);
                EXPECT_TRUE(bytes == NotesText(2, "now") || bytes == NotesText(3, "before"))
                    << where;
                nowIsKept = nowIsKept || bytes == NotesText(2, "now");
            }
            // The notes on disk were replaced, whether or not Restore threw, so the version they
            // had before must be found among the copies.
            if (now != NotesText(2, "now")) {
                EXPECT_TRUE(nowIsKept) << where << ": the replaced notes have no copy";
            }
            if (!fired) {
                EXPECT_TRUE(restored) << where;
                break;
            }
        }
    }
}

// Only temporary files named after a copy are removed and counted. The second file has the same
// ending but another file's name in front, so it has to stay.
TEST_F(BackupsTest, LeftoversOfCutShortCopiesGoAtStart) {
    std::filesystem::create_directories(backups.Folder());
    WriteBytes(backups.Folder() / ".notes-2024-01-01-120000.ini.quillet-tmp-a1B2c3", "cut");
    WriteBytes(backups.Folder() / ".other.ini.quillet-tmp-a1B2c3", "not ours");
    EXPECT_EQ(backups.RemoveLeftovers(), 1);
    EXPECT_TRUE(std::filesystem::exists(backups.Folder() / ".other.ini.quillet-tmp-a1B2c3"));
}

} // namespace
