// The note session with the profile's data folder: a removal puts the note into the trash before
// the notes file loses it, a trash that cannot be written removes nothing, a removed note comes
// back through the session, and the notes file is copied at the first write of each day and
// before a rewrite of all of it, a failed copy never blocking the write and told once.

#include "store/NoteSession.h"

#include "TempDir.h"
#include "store/DataFolder.h"
#include "store/IniFile.h"
#include "store/SysCalls.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace store;

namespace {

constexpr std::time_t kDay = std::time_t{24} * 60 * 60;
// 2024-06-03, a Monday, at noon UTC: the same local day in every time zone the tests run in.
constexpr std::time_t kMonday = 1717416000;

const std::string P = "\xB6"; // a pilcrow in the file's bytes

const std::string kThree = "[Notes]\r\nNotes=1;2;3;\r\n"
                           "[1]\r\nSubject=One\r\nDate=d1\r\nNote=Body 1\r\n"
                           "[2]\r\nSubject=Two\r\nDate=d2\r\nNote=line" +
                           P + P + "two\r\n" + "[3]\r\nSubject=Three\r\nDate=d3\r\nNote=Body 3\r\n";

std::string Notes(int count) {
    std::string text = "[Notes]\r\nNotes=";
    for (int id = 1; id <= count; ++id) {
        text += std::to_string(id) + ";";
    }
    text += "\r\n";
    for (int id = 1; id <= count; ++id) {
        text += "[" + std::to_string(id) + "]\r\nSubject=Note " + std::to_string(id) +
                "\r\nDate=d\r\nNote=Body " + std::to_string(id) + "\r\n";
    }
    return text;
}

// The paths that renames put a written file at, in their order, while it lives; a rename onto
// `refused` fails with EIO.
class RenameLog {
public:
    explicit RenameLog(std::filesystem::path refused = {}) {
        log_.clear();
        refused_ = std::move(refused);
        Sys().rename = [](const char* from, const char* to) {
            log_.emplace_back(to);
            if (!refused_.empty() && refused_ == to) {
                errno = EIO;
                return -1;
            }
            return ::rename(from, to);
        };
    }
    ~RenameLog() { Sys() = PlainSysCalls(); }
    RenameLog(const RenameLog&) = delete;
    RenameLog& operator=(const RenameLog&) = delete;
    const std::vector<std::filesystem::path>& Log() const { return log_; }

private:
    static inline std::vector<std::filesystem::path> log_;
    static inline std::filesystem::path refused_;
};

class NoteSessionTrashTest : public ::testing::Test {
public:
    NoteSessionTrashTest() {
        session_.SetWallClock([this] { return now_; });
    }
    std::filesystem::path Path() const { return dir_ / "sync" / "notes.ini"; }
    std::filesystem::path Data() const { return dir_ / "data" / "Quillet" / "Anne"; }
    std::string Bytes() const { return ReadBytes(Path()); }
    std::string ListValue() const {
        return IniFile(Path()).ReadString(kNotesSection, kNotesKey, "<missing>");
    }
    std::string Value(std::int32_t id, std::string_view key) const {
        return IniFile(Path()).ReadString(NoteSection(id), key, "<missing>");
    }
    // Writes `bytes` as the notes file, opens it with the data folder and shows `id`.
    void OpenAndShow(const std::string& bytes, std::int32_t id = 1) {
        std::filesystem::create_directories(Path().parent_path());
        WriteBytes(Path(), bytes);
        session_.Open(Path(), store::NotesEncoding::Windows1252);
        session_.UseDataFolder(Data(), "Anne");
        session_.Show(id);
    }
    std::vector<std::string> Copies() const {
        std::vector<std::string> names;
        for (const BackupCopy& copy : session_.BackupCopies()) {
            names.push_back(copy.name);
        }
        return names;
    }
    // A file where a folder of the data folder should be: every write into it fails, as root
    // too.
    void Block(const char* folder) const {
        std::filesystem::create_directories(Data());
        std::filesystem::remove_all(Data() / folder);
        WriteBytes(Data() / folder, "in the way");
    }

    TempDir dir_;
    NoteSession session_;
    std::time_t now_ = kMonday;
};

TEST_F(NoteSessionTrashTest, ARemovalKeepsTheNoteInTheTrashBeforeTheFileLosesIt) {
    struct Case {
        const char* name;
        bool dataFolder;
        Removal how;
        bool vanished; // the notes file is gone: the note is taken as the session holds it
        bool inTrash;
    };
    const Case cases[] = {
        {"through the trash", true, Removal::ThroughTrash, false, true},
        {"for good", true, Removal::ForGood, false, false},
        {"without a data folder", false, Removal::ThroughTrash, false, false},
        {"from a vanished file", true, Removal::ThroughTrash, true, true},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(Data());
        NoteSession session;
        session.SetWallClock([this] { return now_; });
        std::filesystem::create_directories(Path().parent_path());
        WriteBytes(Path(), kThree);
        session.Open(Path(), store::NotesEncoding::Windows1252);
        if (c.dataFolder) {
            session.UseDataFolder(Data(), "Anne");
        }
        session.Show(2);
        session.Edit(NoteField::Body, "pending edits go with the note");
        if (c.vanished) {
            std::filesystem::remove(Path());
        }
        RemoveOutcome outcome;
        std::vector<std::filesystem::path> renames;
        {
            const RenameLog log;
            outcome = session.Remove(c.how);
            renames = log.Log();
        }
        ASSERT_TRUE(outcome.removed) << c.name << outcome.message;
        EXPECT_EQ(outcome.inTrash, c.inTrash) << c.name;
        EXPECT_EQ(outcome.trashFailure, "") << c.name;
        EXPECT_EQ(outcome.next, 3) << c.name;
        EXPECT_EQ(ListValue(), "1;3;") << c.name;
        EXPECT_FALSE(IniFile(Path()).SectionExists("2")) << c.name;

        const std::vector<RemovedNote> removed = Trash(Data()).List();
        ASSERT_EQ(removed.size(), c.inTrash ? 1U : 0U) << c.name;
        if (!c.inTrash) {
            continue;
        }
        const RemovedNote& note = removed.front();
        EXPECT_EQ(note.id, 2) << c.name;
        EXPECT_EQ(note.profile, "Anne") << c.name;
        EXPECT_EQ(note.removed, now_) << c.name;
        EXPECT_EQ(note.subject, "Two") << c.name;
        EXPECT_EQ(note.date, "d2") << c.name;
        EXPECT_EQ(note.note, "line" + P + P + "two") << c.name;
        // The entry is in place before the notes file is written.
        if (!c.vanished) {
            const auto at = [&](const std::filesystem::path& path) {
                return std::find(renames.begin(), renames.end(), path) - renames.begin();
            };
            EXPECT_LT(at(Trash(Data()).Folder() / note.key), at(Path())) << c.name;
            EXPECT_LT(at(Path()), static_cast<long>(renames.size())) << c.name;
        }
    }
}

TEST_F(NoteSessionTrashTest, ARemovalThatCannotReachTheTrashOrTheFileChangesNothing) {
    // The trash cannot be written: nothing is removed, and the reason is given for the question.
    Block("trash");
    OpenAndShow(kThree, 2);
    RemoveOutcome outcome = session_.Remove();
    EXPECT_FALSE(outcome.removed);
    EXPECT_NE(outcome.trashFailure.find("trash"), std::string::npos) << outcome.trashFailure;
    EXPECT_EQ(Bytes(), kThree);
    EXPECT_EQ(session_.List().Count(), 3);
    EXPECT_EQ(session_.CurrentNote(), 2);
    // The user agreed: it goes for good.
    outcome = session_.Remove(Removal::ForGood);
    EXPECT_TRUE(outcome.removed);
    EXPECT_FALSE(outcome.inTrash);
    EXPECT_EQ(ListValue(), "1;3;");

    // The notes file cannot be written after the trash took the note: the note stays where it
    // was, and not a second time among the removed notes.
    std::filesystem::remove_all(Data());
    OpenAndShow(kThree, 2);
    {
        const RenameLog log(Path());
        outcome = session_.Remove();
    }
    EXPECT_FALSE(outcome.removed);
    EXPECT_FALSE(outcome.message.empty());
    EXPECT_EQ(Bytes(), kThree);
    EXPECT_EQ(session_.List().Count(), 3);
    EXPECT_TRUE(session_.RemovedNotes().empty());
    EXPECT_EQ(TemporaryLeftovers(Trash(Data()).Folder()), 0);
}

TEST_F(NoteSessionTrashTest, ARemovedNoteComesBackAtTheEndOfTheList) {
    struct Case {
        const char* name;
        std::function<void(NoteSessionTrashTest&)> meanwhile; // between removal and restore
        bool ownId;
    };
    const Case cases[] = {
        {"with its own ID", [](NoteSessionTrashTest&) {}, true},
        {"with a new ID when its own is listed again",
         [](NoteSessionTrashTest& t) {
             // An addition drew the ID again.
             const std::string text =
                 "[Notes]\r\nNotes=1;3;2;\r\n[1]\r\nSubject=One\r\n[3]\r\nSubject=Three\r\n"
                 "[2]\r\nSubject=Another note\r\n";
             WriteBytes(t.Path(), text);
             t.session_.Open(t.Path(), store::NotesEncoding::Windows1252);
             t.session_.Show(1);
         },
         false},
        {"with a new ID when a section no list names holds it",
         [](NoteSessionTrashTest& t) {
             std::string text = t.Bytes() + "[2]\r\nSubject=Not listed\r\n";
             WriteBytes(t.Path(), text);
         },
         false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(Data());
        OpenAndShow(kThree, 2);
        ASSERT_TRUE(session_.Remove().inTrash) << c.name;
        c.meanwhile(*this);
        // The note shown keeps its pending edits through the restore.
        session_.Edit(NoteField::Subject, "typed meanwhile");
        const std::int32_t shown = session_.CurrentNote();
        const std::vector<RemovedNote> removed = session_.RemovedNotes();
        ASSERT_EQ(removed.size(), 1U) << c.name;
        const RestoredNote back = session_.RestoreRemoved(removed.front());
        EXPECT_EQ(back.entryStayed, "") << c.name;
        EXPECT_EQ(back.id == 2, c.ownId) << c.name << " got " << back.id;
        EXPECT_EQ(back.slot, session_.List().FLastIndex) << c.name;
        EXPECT_EQ(session_.List().FNoteIds[static_cast<std::size_t>(back.slot)], back.id) << c.name;
        EXPECT_EQ(ListValue().substr(ListValue().size() - std::to_string(back.id).size() - 1),
                  std::to_string(back.id) + ";")
            << c.name;
        EXPECT_EQ(Value(back.id, kSubjectKey), "Two") << c.name;
        EXPECT_EQ(Value(back.id, kNoteKey), "line" + P + P + "two") << c.name;
        EXPECT_EQ(session_.Held(back.slot).subject.text, "Two") << c.name;
        EXPECT_TRUE(session_.RemovedNotes().empty()) << c.name;
        EXPECT_EQ(session_.CurrentNote(), shown) << c.name;
        // A file changed outside meanwhile was merged first, the pending edit with it.
        EXPECT_TRUE(session_.Pending() || Value(shown, kSubjectKey) == "typed meanwhile") << c.name;
        EXPECT_TRUE(session_.Save(SaveReason::SavePoint, NoteSession::Clock::now()).saved);
        EXPECT_EQ(Value(shown, kSubjectKey), "typed meanwhile") << c.name;
    }
}

TEST_F(NoteSessionTrashTest, ARestoreIsRefusedAtTheCapacityAndMakesAVanishedFileAnew) {
    OpenAndShow(Notes(250), 7);
    ASSERT_TRUE(session_.Remove().inTrash);
    WriteBytes(Path(), Notes(250));
    session_.Open(Path(), store::NotesEncoding::Windows1252);
    const std::string full = Bytes();
    const std::vector<RemovedNote> removed = session_.RemovedNotes();
    ASSERT_EQ(removed.size(), 1U);
    try {
        session_.RestoreRemoved(removed.front());
        FAIL() << "a full list took the note";
    } catch (const NotesFullError& e) {
        EXPECT_STREQ(e.what(), "Impossible d'ajouter plus de 250 notes");
    }
    EXPECT_EQ(Bytes(), full);
    EXPECT_EQ(session_.List().Count(), 250);
    EXPECT_EQ(session_.RemovedNotes().size(), 1U);

    // A file that vanished is made anew with the notes held, then takes the note back.
    OpenAndShow(kThree, 1);
    std::filesystem::remove(Path());
    const RestoredNote back = session_.RestoreRemoved(removed.front());
    EXPECT_NE(back.message.find("was missing"), std::string::npos) << back.message;
    EXPECT_EQ(ListValue(), "1;2;3;7;");
    EXPECT_EQ(Value(3, kNoteKey), "Body 3");
    EXPECT_EQ(Value(7, kSubjectKey), "Note 7");
}

TEST_F(NoteSessionTrashTest, TheFileIsCopiedAtTheFirstWriteOfEachDayOnly) {
    OpenAndShow(kThree, 1);
    EXPECT_TRUE(Copies().empty()); // opening and showing write nothing
    session_.Edit(NoteField::Body, "monday");
    ASSERT_TRUE(session_.Save(SaveReason::Timer, NoteSession::Clock::now()).saved);
    ASSERT_EQ(Copies().size(), 1U);
    // The copy is the file as it was before the day's first save.
    EXPECT_EQ(ReadBytes(Data() / "backups" / Copies().front()), kThree);

    now_ += 3600;
    session_.Edit(NoteField::Body, "monday, later");
    session_.Save(SaveReason::Timer, NoteSession::Clock::now());
    session_.Add(now_, NoteSession::Clock::now());
    EXPECT_EQ(Copies().size(), 1U);

    // Each kind of write is the first of its day.
    const std::vector<std::pair<const char*, std::function<void()>>> writes = {
        {"a save",
         [this] {
             session_.Edit(NoteField::Body, "another day");
             session_.Save(SaveReason::SavePoint, NoteSession::Clock::now());
         }},
        {"an addition", [this] { session_.Add(now_, NoteSession::Clock::now()); }},
        {"a removal", [this] { session_.Remove(); }},
    };
    for (const auto& [name, write] : writes) {
        now_ += kDay;
        const std::string before = Bytes();
        const std::size_t copies = Copies().size();
        write();
        ASSERT_EQ(Copies().size(), copies + 1) << name;
        EXPECT_EQ(ReadBytes(Data() / "backups" / Copies().front()), before) << name;
    }
    EXPECT_EQ(session_.TakeBackupFailure(), "");
}

TEST_F(NoteSessionTrashTest, ARewriteIsCopiedFirstAndAVanishedFileMadeAnewLosesNoCopy) {
    OpenAndShow(kThree, 1);
    session_.Edit(NoteField::Body, "first save");
    session_.Save(SaveReason::SavePoint, NoteSession::Clock::now());
    ASSERT_EQ(Copies().size(), 1U);
    // What a merge or a conversion calls before it rewrites the file: a copy even on the same day.
    now_ += 60;
    const std::string before = Bytes();
    session_.BackUpBeforeRewrite();
    ASSERT_EQ(Copies().size(), 2U);
    EXPECT_EQ(ReadBytes(Data() / "backups" / Copies().front()), before);

    // The file vanished: there is nothing to copy, and the copies of it stay.
    std::filesystem::remove(Path());
    now_ += kDay;
    session_.Edit(NoteField::Body, "made anew");
    const SaveOutcome saved = session_.Save(SaveReason::SavePoint, NoteSession::Clock::now());
    EXPECT_TRUE(saved.saved);
    EXPECT_NE(saved.message.find("was missing"), std::string::npos);
    EXPECT_EQ(Copies().size(), 2U);
    EXPECT_EQ(session_.TakeBackupFailure(), "");
}

TEST_F(NoteSessionTrashTest, ABackupThatFailsNeverBlocksAWriteAndIsToldOnce) {
    Block("backups");
    OpenAndShow(kThree, 1);
    for (int day = 0; day < 3; ++day) {
        now_ += kDay;
        session_.Edit(NoteField::Body, "day " + std::to_string(day));
        const SaveOutcome saved = session_.Save(SaveReason::Timer, NoteSession::Clock::now());
        EXPECT_TRUE(saved.saved) << day;
        EXPECT_EQ(Value(1, kNoteKey), "day " + std::to_string(day));
        const std::string told = session_.TakeBackupFailure();
        if (day == 0) {
            EXPECT_NE(told.find("backups"), std::string::npos) << told;
        } else {
            EXPECT_EQ(told, "") << day;
        }
    }
}

// Rights are no obstacle to root: run unprivileged too.
TEST_F(NoteSessionTrashTest, AReadOnlyDataFolderAsksBeforeARemovalAndNeverBlocksASave) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into a read-only folder";
    }
    std::filesystem::create_directories(Data());
    std::filesystem::permissions(Data(), std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
    OpenAndShow(kThree, 2);
    const RemoveOutcome removal = session_.Remove();
    EXPECT_FALSE(removal.removed);
    EXPECT_NE(removal.trashFailure, "");
    EXPECT_EQ(Bytes(), kThree);
    session_.Edit(NoteField::Body, "saved all the same");
    EXPECT_TRUE(session_.Save(SaveReason::Timer, NoteSession::Clock::now()).saved);
    EXPECT_EQ(Value(2, kNoteKey), "saved all the same");
    EXPECT_NE(session_.TakeBackupFailure(), "");
    std::filesystem::permissions(Data(), std::filesystem::perms::owner_all);
}

TEST_F(NoteSessionTrashTest, ABackupPutBackIsReadAgainWithThePendingNoteSavedFirst) {
    OpenAndShow(kThree, 3);
    session_.Edit(NoteField::Body, "monday's text");
    session_.Save(SaveReason::SavePoint, NoteSession::Clock::now()); // Monday's copy: kThree
    const std::vector<BackupCopy> copies = session_.BackupCopies();
    ASSERT_EQ(copies.size(), 1U);
    EXPECT_EQ(copies.front().notes, 3);

    // Another program left one note of the three; the note on screen was being edited, and the
    // edit wins over that removal when the save merges it.
    now_ += kDay;
    WriteBytes(Path(), "[Notes]\r\nNotes=1;\r\n[1]\r\nSubject=One\r\n");
    session_.Edit(NoteField::Body, "typed before the restore");
    const std::int32_t show = session_.RestoreBackup(copies.front());
    EXPECT_EQ(show, 3); // still listed: it stays current
    EXPECT_EQ(Bytes(), kThree);
    EXPECT_EQ(session_.List().Count(), 3);
    EXPECT_EQ(session_.Held(1).body.text, "line\r\ntwo");
    EXPECT_FALSE(session_.Pending());
    // The file as the other program left it was copied before the merge rewrote it; then the
    // file as it was, the edit merged into it, was copied before it was replaced.
    const std::vector<BackupCopy> after = session_.BackupCopies();
    ASSERT_EQ(after.size(), 3U);
    EXPECT_EQ(after.front().notes, 2);
    EXPECT_EQ(after[1].notes, 1);
    EXPECT_NE(ReadBytes(Data() / "backups" / after.front().name).find("typed before the restore"),
              std::string::npos);

    // Back to the file the other program left: note 3 is not in it, so the first is shown.
    EXPECT_EQ(session_.RestoreBackup(after[1]), 1);
    EXPECT_EQ(session_.List().Count(), 1);
    EXPECT_EQ(session_.CurrentNote(), 1);
}

TEST_F(NoteSessionTrashTest, TheStartDeletesWhatWasRemovedMoreThanThirtyDaysAgo) {
    OpenAndShow(Notes(5), 1);
    const struct {
        std::int32_t id;
        std::time_t removedAgo;
        bool stays;
    } removals[] = {
        {1, 31 * kDay, false},
        {2, 30 * kDay + 60, false},
        {3, 30 * kDay - 60, true},
        {4, 0, true},
    };
    for (const auto& r : removals) {
        now_ = kMonday - r.removedAgo;
        session_.Show(r.id);
        ASSERT_TRUE(session_.Remove().inTrash) << r.id;
    }
    // Writes cut short left their temporary files: an entry's and a copy's.
    WriteBytes(Trash(Data()).Folder() / ".2024-06-03-120000-9.ini.quillet-tmp-Ab12Cd", "cut");
    WriteBytes(Data() / "backups" / ".notes-2024-06-03-120000.ini.quillet-tmp-Xy34Zw", "cut");
    now_ = kMonday;
    NoteSession next;
    next.SetWallClock([this] { return now_; });
    next.Open(Path(), store::NotesEncoding::Windows1252);
    next.UseDataFolder(Data(), "Anne");
    EXPECT_EQ(next.TidyDataFolder(), 2);
    std::vector<std::int32_t> left;
    for (const RemovedNote& note : next.RemovedNotes()) {
        left.push_back(note.id);
    }
    EXPECT_EQ(left, (std::vector<std::int32_t>{4, 3}));
    EXPECT_EQ(TemporaryLeftovers(Trash(Data()).Folder()), 0);
    EXPECT_EQ(TemporaryLeftovers(Data() / "backups"), 0);
}

} // namespace
