// The note session and a notes file changed outside Quillet: how a change is noticed, what a
// merge writes and tells, files being written by a sync program, more than 250 notes, the
// conflict copies of sync programs, and two machines that merge the same conflict.

#include "store/NoteSession.h"

#include "TempDir.h"
#include "store/Cp1252.h"
#include "store/IniFile.h"
#include "store/SysCalls.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

using namespace store;
using namespace std::chrono_literals;
using namespace std::string_view_literals;

namespace {

// Notes 1 to `count`, the subject and body of each naming it.
std::string NotesFile(int count, const std::function<std::string(int)>& body = {}) {
    std::string text = "[Notes]\r\nNotes=";
    for (int id = 1; id <= count; ++id) {
        text += std::to_string(id) + ";";
    }
    text += "\r\n";
    for (int id = 1; id <= count; ++id) {
        text += "[" + std::to_string(id) + "]\r\nSubject=S" + std::to_string(id) + "\r\nDate=d" +
                std::to_string(id) + "\r\nNote=" + (body ? body(id) : "B" + std::to_string(id)) +
                "\r\n";
    }
    return text;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// As a sync program writes: a temporary file renamed over the notes file (a new inode), its
// modification time kept.
void RenameOver(const std::filesystem::path& path, const std::string& bytes) {
    struct stat before {};
    const bool existed = ::stat(path.c_str(), &before) == 0;
    const std::filesystem::path temporary =
        path.parent_path() / (".syncthing." + path.filename().string() + ".tmp");
    WriteBytes(temporary, bytes);
    if (existed) {
        const timespec times[2] = {before.st_atim, before.st_mtim};
        utimensat(AT_FDCWD, temporary.c_str(), times, 0);
    }
    std::filesystem::rename(temporary, path);
}

// Counts the stats and opens of the store's file code while it lives.
class CallCounter {
public:
    CallCounter() {
        stats_ = opens_ = 0;
        Sys().stat = [](const char* path, struct stat* st) {
            ++stats_;
            return ::stat(path, st);
        };
        Sys().open = [](const char* path, int flags, mode_t mode) {
            ++opens_;
            return ::open(path, flags, mode);
        };
    }
    ~CallCounter() { Sys() = PlainSysCalls(); }
    CallCounter(const CallCounter&) = delete;
    CallCounter& operator=(const CallCounter&) = delete;
    int Stats() const { return stats_; }
    int Opens() const { return opens_; }

private:
    static inline int stats_ = 0;
    static inline int opens_ = 0;
};

class SyncTest : public ::testing::Test {
public:
    SyncTest() {
        std::filesystem::create_directories(Folder());
        session_.UseDataFolder(dir_ / "data", "Default");
    }
    std::filesystem::path Folder() const { return dir_ / "sync"; }
    std::filesystem::path Path() const { return Folder() / "notes.ini"; }
    std::string Bytes() const { return ReadBytes(Path()); }
    std::string Value(std::int32_t id, std::string_view key) const {
        return IniFile(Path()).ReadString(NoteSection(id), key, "<missing>");
    }
    std::string ListValue() const {
        return IniFile(Path()).ReadString(kNotesSection, kNotesKey, "<missing>");
    }
    void OpenAndShow(const std::string& bytes, std::int32_t id = 1) {
        WriteBytes(Path(), bytes);
        session_.Open(Path(), store::NotesEncoding::Windows1252);
        session_.Show(id);
        session_.TakeOutsideNews();
    }
    OutsideNews Check(bool copies = false, std::chrono::milliseconds after = 0ms) {
        now_ += after;
        session_.CheckOutside(now_, copies);
        return session_.TakeOutsideNews();
    }
    std::vector<std::string> Subjects() const {
        std::vector<std::string> subjects;
        for (int slot = 0; slot <= session_.List().FLastIndex; ++slot) {
            subjects.push_back(session_.Held(slot).subject.text);
        }
        return subjects;
    }

    TempDir dir_;
    NoteSession session_;
    NoteSession::Clock::time_point now_ = NoteSession::Clock::now();
};

TEST_F(SyncTest, NothingChangedCostsOneStatAndNoRead) {
    OpenAndShow(NotesFile(250));
    session_.Edit(NoteField::Body, "typed");
    {
        const CallCounter calls;
        Check();
        EXPECT_EQ(calls.Stats(), 1);
        EXPECT_EQ(calls.Opens(), 0);
    }
    // A save with nothing changed outside looks once, then writes as it always did.
    EXPECT_TRUE(session_.Save(SaveReason::Timer, now_).saved);
    EXPECT_EQ(Value(1, kNoteKey), "typed");
}

// A sync program renames a new file over the notes file and keeps its modification time (and
// here its size): the inode tells, the bytes decide.
TEST_F(SyncTest, ARenameOverIsNoticedWhateverItsTimeAndSize) {
    const std::string file = NotesFile(3);
    OpenAndShow(file, 2);
    RenameOver(Path(), file); // the same bytes again
    OutsideNews news = Check();
    EXPECT_FALSE(news.listChanged);
    EXPECT_EQ(session_.Stamp(), StampOf(Path()));

    RenameOver(Path(), Replaced(file, "Note=B2", "Note=X2"));
    news = Check();
    EXPECT_TRUE(news.listChanged);
    EXPECT_EQ(news.changed, 1);
    ASSERT_TRUE(news.current.has_value()); // the note shown, with no edit of its own
    EXPECT_EQ(news.current->body, "X2");
    EXPECT_EQ(session_.Held(1).body.text, "X2");
    EXPECT_EQ(Bytes(), Replaced(file, "Note=B2", "Note=X2")); // nothing to write back
}

// The rules of a merge as the session applies them, the note shown and its pending edit
// included: what the file holds afterwards, what is told, what the editors show.
TEST_F(SyncTest, AMergeKeepsEverySidesChangesAndTellsWhatBothChanged) {
    const std::string file = NotesFile(3);
    struct Case {
        const char* name;
        std::optional<std::string> subject, body; // the pending edits of note 1
        std::function<std::string(std::string)> outside;
        std::vector<std::string> subjects; // the list afterwards
        std::vector<std::pair<std::int32_t, std::string>> bodies;
        int twice, overRemoval;
        std::optional<std::string> shownBody; // the editor's body comes in
        std::optional<std::int32_t> showInstead;
    };
    const Case cases[] = {
        {"another note changed outside",
         {},
         "typed",
         [](std::string f) { return Replaced(std::move(f), "Note=B2", "Note=X2"); },
         {"S1", "S2", "S3"},
         {{1, "typed"}, {2, "X2"}},
         0,
         0,
         std::nullopt,
         std::nullopt},
        {"the subject edited here, the body changed outside",
         "T1",
         {},
         [](std::string f) { return Replaced(std::move(f), "Note=B1", "Note=X1"); },
         {"T1", "S2", "S3"},
         {{1, "X1"}},
         0,
         0,
         "X1",
         std::nullopt},
        {"the body edited here and outside",
         {},
         "typed",
         [](std::string f) { return Replaced(std::move(f), "Note=B1", "Note=X1"); },
         {"S1", "S1 (other version)", "S2", "S3"},
         {{1, "typed"}},
         1,
         0,
         std::nullopt,
         std::nullopt},
        {"removed outside, edited here",
         {},
         "typed",
         [](std::string f) { return Replaced(std::move(f), "Notes=1;2;3;", "Notes=2;3;"); },
         {"S2", "S3", "S1"},
         {{1, "typed"}},
         0,
         1,
         std::nullopt,
         std::nullopt},
        {"removed outside, shown and not edited",
         {},
         {},
         [](std::string f) { return Replaced(std::move(f), "Notes=1;2;3;", "Notes=2;3;"); },
         {"S2", "S3"},
         {},
         0,
         0,
         std::nullopt,
         2},
        {"added outside",
         {},
         {},
         [](std::string f) {
             return Replaced(std::move(f), "Notes=1;2;3;", "Notes=1;9;2;3;") +
                    "[9]\r\nSubject=S9\r\n";
         },
         {"S1", "S9", "S2", "S3"},
         {},
         0,
         0,
         std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        OpenAndShow(file);
        if (c.subject) {
            session_.Edit(NoteField::Subject, *c.subject);
        }
        if (c.body) {
            session_.Edit(NoteField::Body, *c.body);
        }
        RenameOver(Path(), c.outside(file));
        const OutsideNews news = Check();
        EXPECT_EQ(Subjects(), c.subjects) << c.name;
        for (const auto& [id, body] : c.bodies) {
            EXPECT_EQ(Value(id, kNoteKey), body) << c.name;
        }
        EXPECT_EQ(static_cast<int>(news.keptTwice.size()), c.twice) << c.name;
        if (c.twice > 0) {
            EXPECT_EQ(news.keptTwice[0].subject, "S1") << c.name;
            EXPECT_EQ(news.keptTwice[0].other, "S1 (other version)") << c.name;
            EXPECT_EQ(Value(session_.List().FNoteIds[1], kNoteKey), "X1") << c.name;
        }
        EXPECT_EQ(static_cast<int>(news.keptOverRemoval.size()), c.overRemoval) << c.name;
        // The edit is in the file: nothing is pending, and nothing more is told next time.
        EXPECT_FALSE(session_.Pending()) << c.name;
        EXPECT_EQ(news.current ? std::optional(news.current->body) : std::nullopt, c.shownBody)
            << c.name;
        EXPECT_EQ(news.showInstead, c.showInstead) << c.name;
        EXPECT_TRUE(Check().keptTwice.empty()) << c.name;
        EXPECT_EQ(ListValue(), [&] {
            std::string list;
            for (int slot = 0; slot <= session_.List().FLastIndex; ++slot) {
                list +=
                    std::to_string(session_.List().FNoteIds[static_cast<std::size_t>(slot)]) + ";";
            }
            return list;
        }()) << c.name;
    }
}

// Notes added or removed by another program kept their place, and the list on screen its
// subjects, until the next addition wrote the list from memory: it is the merged list now.
TEST_F(SyncTest, AnAdditionWritesTheListAsTheFileHasItNow) {
    OpenAndShow(NotesFile(3));
    WriteBytes(Path(), Replaced(Replaced(NotesFile(3), "Notes=1;2;3;", "Notes=1;2;9;"),
                                "Subject=S2", "Subject=new subject") +
                           "[9]\r\nSubject=S9\r\nDate=d9\r\nNote=B9\r\n");
    const AddOutcome added = session_.Add(0, now_);
    ASSERT_EQ(added.kind, AddOutcome::Kind::Added) << added.message;
    EXPECT_EQ(ListValue(), "1;2;9;" + std::to_string(added.id) + ";");
    EXPECT_EQ(Value(3, kSubjectKey), "S3"); // left as the other program left it, not listed
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"S1", "new subject", "S9", ""}));
    EXPECT_TRUE(session_.TakeOutsideNews().listChanged);
}

// A file being written by a sync program or another editor: read again a second later, and
// never taken as notes removed.
TEST_F(SyncTest, AFileThatLooksHalfWrittenIsReadAgainNotTakenAsRemovals) {
    const std::string file = NotesFile(3);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut in the list", "[Notes]\r\nNotes=1;2"},
        {"cut before the list", "[No"},
        {"empty", ""},
        {"a list item cut to junk", "[Notes]\r\nNotes=1;2;3x;\r\n"},
        {"cut before a listed note's section", file.substr(0, file.find("[3]"))},
    };
    for (const Case& c : cases) {
        OpenAndShow(file);
        session_.Edit(NoteField::Body, "typed");
        WriteBytes(Path(), c.bytes);
        OutsideNews news = Check();
        EXPECT_TRUE(news.retry) << c.name;
        EXPECT_EQ(Bytes(), c.bytes) << c.name;
        EXPECT_EQ(session_.List().Count(), 3) << c.name;
        // The countdown does not write into it either; the edit waits.
        const SaveOutcome save = session_.Save(SaveReason::Timer, now_);
        EXPECT_FALSE(save.saved) << c.name;
        EXPECT_TRUE(save.message.empty()) << c.name;
        EXPECT_TRUE(session_.Pending()) << c.name;
        EXPECT_TRUE(session_.TakeOutsideNews().retry) << c.name;
        // Still so a second later: taken as it is, keeping every note and the edit.
        news = Check(false, 1100ms);
        EXPECT_FALSE(news.retry) << c.name;
        EXPECT_EQ(session_.List().Count(), 3) << c.name;
        EXPECT_EQ(ListValue(), "1;2;3;") << c.name;
        EXPECT_EQ(Value(1, kNoteKey), "typed") << c.name;
        EXPECT_EQ(Value(3, kNoteKey), "B3") << c.name;
        EXPECT_FALSE(session_.Pending()) << c.name;
    }

    // Written whole within the second: merged as any change.
    OpenAndShow(file);
    WriteBytes(Path(), file.substr(0, 30));
    EXPECT_TRUE(Check().retry);
    WriteBytes(Path(), Replaced(file, "Note=B3", "Note=X3"));
    EXPECT_FALSE(Check(false, 300ms).retry);
    EXPECT_EQ(session_.Held(2).body.text, "X3");
    EXPECT_EQ(Bytes(), Replaced(file, "Note=B3", "Note=X3"));

    // A move waits that second out itself, rather than refuse or write into it.
    OpenAndShow(file);
    session_.Edit(NoteField::Body, "typed");
    WriteBytes(Path(), "[Notes]\r\nNotes=1;");
    const MoveOutcome moved = session_.Move(Move::Next, NoteSession::Clock::now());
    EXPECT_TRUE(moved.save.saved);
    EXPECT_EQ(moved.show, std::optional<std::int32_t>(2));
    EXPECT_EQ(ListValue(), "1;2;3;");
    EXPECT_EQ(Value(1, kNoteKey), "typed");
}

// A file of megabytes (a list of 200,000 items, 4,000 sections) changed outside is merged in a
// moment: what is beyond the capacity and holds text waits beside, and nothing else is kept.
TEST_F(SyncTest, AHugeFileChangedOutsideIsMergedWithoutHanging) {
    std::string text = "[Notes]\r\nNotes=";
    for (int id = 0; id < 200000; ++id) {
        text += std::to_string(id) + ";";
    }
    text += "\r\n";
    for (int id = 0; id < 4000; ++id) {
        text += "[" + std::to_string(id) + "]\r\nSubject=s" + std::to_string(id) +
                "\r\nNote=" + std::string(900, 'b') + "\r\n";
    }
    OpenAndShow(text, 0);
    session_.Edit(NoteField::Body, "typed");
    RenameOver(Path(), Replaced(text, "Subject=s1\r\n", "Subject=changed\r\n"));
    const OutsideNews news = Check();
    EXPECT_EQ(news.surplus, 4000 - NOTES_CAPACITY);
    EXPECT_EQ(session_.List().Count(), NOTES_CAPACITY);
    EXPECT_EQ(session_.Held(1).subject.text, "changed");
    EXPECT_EQ(Value(0, kNoteKey), "typed");
    const NoteVersion beside =
        ReadNoteVersion(ReadBytes(Folder() / "notes (beyond 250 notes).ini"));
    EXPECT_EQ(beside.list.size(), static_cast<std::size_t>(4000 - NOTES_CAPACITY));
    EXPECT_EQ(beside.Note(3999).subject, "s3999");
    EXPECT_EQ(ReadNoteVersion(Bytes()).list.size(), static_cast<std::size_t>(NOTES_CAPACITY));
}

TEST_F(SyncTest, AMergeIsWrittenAfterABackupOfTheFileAsItWas) {
    OpenAndShow(NotesFile(3));
    session_.Edit(NoteField::Body, "typed");
    const std::string outside = Replaced(NotesFile(3), "Note=B2", "Note=X2");
    RenameOver(Path(), outside);
    Check();
    const std::vector<BackupCopy> copies = Backups(dir_ / "data").List();
    ASSERT_EQ(copies.size(), 1U);
    EXPECT_EQ(ReadBytes(dir_ / "data" / "backups" / copies[0].name), outside);
    EXPECT_EQ(Value(1, kNoteKey), "typed");

    // A merge that cannot be written changes nothing, keeps the edit, and is told once.
    session_.Edit(NoteField::Body, "typed again");
    const std::string again = Replaced(Bytes(), "Note=B3", "Note=X3");
    RenameOver(Path(), again);
    Sys().rename = [](const char*, const char*) {
        errno = EIO;
        return -1;
    };
    EXPECT_NE(Check().failure.find("could not be merged"), std::string::npos);
    EXPECT_TRUE(Check(false, 2s).failure.empty());
    Sys() = PlainSysCalls();
    EXPECT_TRUE(session_.Pending());
    EXPECT_EQ(Bytes(), again);
    Check();
    EXPECT_EQ(Value(1, kNoteKey), "typed again");
    EXPECT_EQ(Value(3, kNoteKey), "X3");
    EXPECT_EQ(TemporaryLeftovers(Folder()), 0);
}

// A save takes in what it wrote without reading the file back; that is the version the session
// knows from then on: the next look is one stat, and an edit made elsewhere on top of the save
// grew from it, so it is taken and not kept twice.
TEST_F(SyncTest, AfterASaveTheFileWrittenIsTheVersionKnown) {
    OpenAndShow(NotesFile(3));
    session_.Edit(NoteField::Body, "typed");
    ASSERT_TRUE(session_.Save(SaveReason::Timer, now_).saved);
    {
        const CallCounter calls;
        EXPECT_FALSE(Check().listChanged);
        EXPECT_EQ(calls.Stats(), 1);
        EXPECT_EQ(calls.Opens(), 0);
    }
    RenameOver(Path(), Replaced(Bytes(), "Note=typed", "Note=typed, then more elsewhere"));
    const OutsideNews news = Check();
    EXPECT_TRUE(news.keptTwice.empty());
    EXPECT_EQ(session_.List().Count(), 3);
    ASSERT_TRUE(news.current.has_value());
    EXPECT_EQ(news.current->body, "typed, then more elsewhere");
    EXPECT_EQ(Value(1, kNoteKey), "typed, then more elsewhere");
}

// Find works on the texts held: a merge that changes, adds or removes notes keeps their folded
// forms in step, so that a search after it finds the new texts and never the old.
TEST_F(SyncTest, FindSeesWhatAMergeBrought) {
    OpenAndShow(NotesFile(3));
    ASSERT_EQ(session_.FindNotes(SearchQuery("B2")).rows, (std::vector<std::int32_t>{2}));
    ASSERT_EQ(session_.FindNotes(SearchQuery("B3")).rows, (std::vector<std::int32_t>{3}));
    std::string outside = Replaced(NotesFile(3), "Note=B2", "Note=garage door");
    outside = Replaced(outside, "Notes=1;2;3;", "Notes=1;2;4;");
    outside = Replaced(outside, "[3]\r\nSubject=S3\r\nDate=d3\r\nNote=B3\r\n", "");
    outside += "[4]\r\nSubject=S4\r\nDate=d4\r\nNote=the garage key\r\n";
    RenameOver(Path(), outside);
    Check();
    EXPECT_EQ(session_.FindNotes(SearchQuery("garage")).rows, (std::vector<std::int32_t>{2, 4}));
    EXPECT_TRUE(session_.FindNotes(SearchQuery("B2")).rows.empty());
    EXPECT_TRUE(session_.FindNotes(SearchQuery("B3")).rows.empty());
    // The pending edit merged goes on being found as typed.
    session_.Edit(NoteField::Body, "typed bicycle");
    RenameOver(Path(), Replaced(Bytes(), "Note=B1", "Note=B1") + "\r\n");
    Check();
    EXPECT_EQ(session_.FindNotes(SearchQuery("bicycle")).rows, (std::vector<std::int32_t>{1}));
}

// A merge writes into the file in its own encoding: only the values that changed, every other
// byte (a byte-order mark, Windows-1252 letters) as it was; and a file converted to UTF-8 on
// another machine takes the edit here in UTF-8, its other notes as they came.
TEST_F(SyncTest, AMergeKeepsTheFilesEncodingAndItsOtherBytes) {
    struct Case {
        const char* name;
        std::string head;       // before the file's text
        std::string e;          // "é" as the file holds it
        NotesEncoding encoding; // the file's
    };
    const std::string bom = "\xEF\xBB\xBF";
    const Case cases[] = {
        {"UTF-8", "", "\xC3\xA9", NotesEncoding::Utf8},
        {"UTF-8 with a byte-order mark", bom, "\xC3\xA9", NotesEncoding::Utf8},
        {"Windows-1252", "", "\xE9", NotesEncoding::Windows1252},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = c.head + Replaced(NotesFile(3), "Subject=S2", "Subject=S" + c.e);
        OpenAndShow(file);
        session_.Edit(NoteField::Body, "caf\xC3\xA9 typed");
        const std::string outside = Replaced(file, "Note=B3", "Note=B3 " + c.e + " elsewhere");
        RenameOver(Path(), outside);
        Check();
        EXPECT_EQ(Bytes(), Replaced(outside, "Note=B1", "Note=caf" + c.e + " typed"));
        EXPECT_EQ(session_.Encoding(), c.encoding);
        EXPECT_EQ(session_.HasByteOrderMark(), !c.head.empty());
        EXPECT_EQ(session_.Held(1).subject.text, "S\xC3\xA9");
        EXPECT_EQ(session_.Held(2).body.text, "B3 \xC3\xA9 elsewhere");
    }

    // Converted elsewhere while a note was being edited here.
    const std::string file = Replaced(NotesFile(3), "Subject=S1", "Subject=S\xE9");
    OpenAndShow(file);
    ASSERT_EQ(session_.Encoding(), NotesEncoding::Windows1252);
    session_.Edit(NoteField::Body, "caf\xC3\xA9 typed");
    const std::string converted = Replaced(Cp1252ToUtf8(file), "Note=B2", "Note=B2 elsewhere");
    RenameOver(Path(), converted);
    const OutsideNews news = Check();
    EXPECT_TRUE(news.keptTwice.empty());
    EXPECT_EQ(Bytes(), Replaced(converted, "Note=B1", "Note=caf\xC3\xA9 typed"));
    EXPECT_EQ(session_.Encoding(), NotesEncoding::Utf8);
    EXPECT_FALSE(session_.Pending());
    EXPECT_EQ(session_.Held(0).subject.text, "S\xC3\xA9");
}

// A conflict copy whose machine kept the file in another encoding is merged in the file's own;
// one with characters the file cannot store is left where it is, and named.
TEST_F(SyncTest, AConflictCopyInAnotherEncodingIsMergedInTheFilesOwn) {
    const std::string file = Replaced(NotesFile(2), "Subject=S1", "Subject=S\xE9");
    OpenAndShow(file);
    Check(true); // the copies found at start have no base: this one is found later
    const std::string fromUtf8 = "notes.sync-conflict-20240601-140509-UTF8AAA.ini";
    const std::string fromCjk = "notes.sync-conflict-20240601-140510-CJKAAAA.ini";
    WriteBytes(Folder() / fromUtf8, Replaced(Cp1252ToUtf8(file), "Notes=1;2;", "Notes=1;2;5;") +
                                        "[5]\r\nSubject=Caf\xC3\xA9\r\nDate=d5\r\nNote=x\r\n");
    WriteBytes(Folder() / fromCjk, Replaced(Cp1252ToUtf8(file), "Notes=1;2;", "Notes=1;2;6;") +
                                       "[6]\r\nSubject=\xE6\x97\xA5\r\nDate=d6\r\nNote=y\r\n");
    const OutsideNews news = Check(true);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"S\xC3\xA9", "S2", "Caf\xC3\xA9"}));
    EXPECT_EQ(session_.Encoding(), NotesEncoding::Windows1252);
    EXPECT_EQ(Value(5, kSubjectKey), "Caf\xE9");
    EXPECT_EQ(Value(1, kSubjectKey), "S\xE9");
    ASSERT_EQ(news.copiesMerged.size(), 1U);
    ASSERT_EQ(news.copiesLeft.size(), 1U);
    EXPECT_NE(news.copiesLeft[0].find("CJKAAAA"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(Folder() / fromCjk));
}

// Removals through the trash meet changes made elsewhere. A note removed here while it was
// changed outside goes into the trash as changed; one removed here that another machine changed
// comes back, changed (an edit wins over a removal), its copy in the trash staying; one removed
// on both sides stays gone, and stays in the trash.
TEST_F(SyncTest, RemovalsMeetChangesMadeElsewhere) {
    OpenAndShow(NotesFile(4), 2);
    const std::string before = Bytes();
    RenameOver(Path(), Replaced(before, "Note=B2", "Note=X2"));
    RemoveOutcome removed = session_.Remove();
    ASSERT_TRUE(removed.removed);
    ASSERT_TRUE(removed.inTrash);
    std::vector<RemovedNote> trash = session_.RemovedNotes();
    ASSERT_EQ(trash.size(), 1U);
    EXPECT_EQ(trash[0].note, "X2");
    EXPECT_EQ(ListValue(), "1;3;4;");
    EXPECT_EQ(Value(2, kNoteKey), "<missing>");

    // The other machine had not seen the removal, and changed the note again.
    RenameOver(Path(), Replaced(before, "Note=B2", "Note=Y2"));
    Check();
    EXPECT_EQ(ListValue(), "1;2;3;4;");
    EXPECT_EQ(Value(2, kNoteKey), "Y2");
    EXPECT_EQ(session_.RemovedNotes().size(), 1U);

    // Removed here and there: gone from both, kept in the trash.
    session_.Show(3);
    const std::string beforeThree = Bytes();
    ASSERT_TRUE(session_.Remove().inTrash);
    std::string outside = Replaced(beforeThree, "Notes=1;2;3;4;", "Notes=1;2;4;");
    outside = Replaced(outside, "[3]\r\nSubject=S3\r\nDate=d3\r\nNote=B3\r\n", "");
    RenameOver(Path(), Replaced(outside, "Note=B4", "Note=X4"));
    Check();
    EXPECT_EQ(ListValue(), "1;2;4;");
    EXPECT_EQ(Value(3, kNoteKey), "<missing>");
    EXPECT_EQ(Value(4, kNoteKey), "X4");
    EXPECT_EQ(session_.RemovedNotes().size(), 2U);
}

// Another program puts something that is no notes file where the notes file was: binary bytes,
// or a link to a file of its own. Quillet never merges its notes into that file nor takes it
// as every note removed: the notes stay as held, the file stays as it is, and the user hears.
TEST_F(SyncTest, SomethingThatIsNoNotesFileInItsPlaceIsLeftAlone) {
    struct Case {
        const char* name;
        std::function<void(SyncTest&)> replace;
        std::filesystem::path untouched; // what must keep its bytes
        std::string bytes;
    };
    // Literals of their own type, since the bytes hold NULs.
    const std::string binary = std::string("\x7F"
                                           "ELF\x02\x01\x00\x00\xFF\xFE"sv);
    const std::string profile = "export PATH=/usr/bin\n";
    const std::string garbage = std::string("\x00\x01\xFF\xFE garbage"sv);
    std::vector<Case> cases = {
        {"binary bytes renamed over it", [&](SyncTest& t) { RenameOver(t.Path(), binary); }, Path(),
         binary},
        {"binary bytes written into it", [&](SyncTest& t) { WriteBytes(t.Path(), garbage); },
         Path(), garbage},
        {"a link to another file",
         [&](SyncTest& t) {
             WriteBytes(t.dir_ / "profile.sh", profile);
             std::filesystem::remove(t.Path());
             std::filesystem::create_symlink(t.dir_ / "profile.sh", t.Path());
         },
         dir_ / "profile.sh", profile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Path());
        OpenAndShow(NotesFile(3));
        session_.Edit(NoteField::Body, "typed");
        c.replace(*this);
        OutsideNews news = Check();
        news = Check(false, 2s);
        const SaveOutcome saved = session_.Save(SaveReason::SavePoint, now_);
        news = Check(false, 2s);
        EXPECT_EQ(ReadBytes(c.untouched), c.bytes);
        EXPECT_EQ(session_.List().Count(), 3);
        EXPECT_EQ(Subjects(), (std::vector<std::string>{"S1", "S2", "S3"}));
        EXPECT_FALSE(saved.saved);
        EXPECT_NE(saved.message.find("holds no notes any more"), std::string::npos);
        EXPECT_TRUE(session_.Pending());
        // Once that file is moved away, the next save makes the notes file anew.
        std::filesystem::remove(Path());
        EXPECT_TRUE(session_.Save(SaveReason::SavePoint, now_).saved);
        EXPECT_EQ(ListValue(), "1;2;3;");
        EXPECT_EQ(Value(1, kNoteKey), "typed");
        if (c.untouched != Path()) {
            EXPECT_EQ(ReadBytes(c.untouched), c.bytes);
        }
    }
}

// More than 250 notes after a merge: none dropped. The last wait in a file beside the notes
// file, named so, and come back as removals make room.
TEST_F(SyncTest, NotesBeyondTheCapacityWaitBesideAndComeBack) {
    OpenAndShow(NotesFile(249), 249);
    session_.Edit(NoteField::Body, "typed");
    std::string outside = NotesFile(252);
    RenameOver(Path(), outside);
    OutsideNews news = Check();
    const std::filesystem::path beside = Folder() / "notes (beyond 250 notes).ini";
    EXPECT_EQ(news.surplus, 2);
    EXPECT_EQ(news.surplusFile, beside.string());
    EXPECT_EQ(session_.List().Count(), NOTES_CAPACITY);
    EXPECT_EQ(Value(249, kNoteKey), "typed");
    EXPECT_EQ(IniFile(beside).ReadString(kNotesSection, kNotesKey, ""), "251;252;");
    EXPECT_EQ(IniFile(beside).ReadString("252", kSubjectKey, ""), "S252");
    EXPECT_FALSE(IniFile(Path()).SectionExists("252"));

    // Nothing comes back while there is no room.
    EXPECT_EQ(Check(true).surplusBack, 0);
    session_.Show(1);
    ASSERT_TRUE(session_.Remove().removed);
    news = Check(true);
    EXPECT_EQ(news.surplusBack, 1);
    EXPECT_EQ(IniFile(beside).ReadString(kNotesSection, kNotesKey, ""), "252;");
    EXPECT_EQ(Value(251, kSubjectKey), "S251");
    session_.Show(2);
    ASSERT_TRUE(session_.Remove().removed);
    EXPECT_EQ(Check(true).surplusBack, 1);
    EXPECT_EQ(Value(252, kSubjectKey), "S252");
    EXPECT_EQ(session_.List().Count(), NOTES_CAPACITY);
    // Emptied, it leaves the synced folder for the data folder.
    EXPECT_FALSE(std::filesystem::exists(beside));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "data" / "conflicts" / beside.filename()));
}

// What another machine may put in the synced folder under the names Quillet uses is never
// written through, and a copy that cannot leave the folder is merged once.
TEST_F(SyncTest, NamesInTheSyncedFolderAreNotTrustedBlindly) {
    OpenAndShow(NotesFile(NOTES_CAPACITY));
    Check(true);
    WriteBytes(dir_ / "elsewhere", "not to be written");
    std::filesystem::create_symlink(dir_ / "elsewhere", Folder() / "notes (beyond 250 notes).ini");
    RenameOver(Path(), Replaced(NotesFile(NOTES_CAPACITY), "250;\r\n", "250;251;\r\n") +
                           "[251]\r\nSubject=S251\r\n");
    const OutsideNews news = Check(true);
    EXPECT_NE(news.failure.find("it is not a file"), std::string::npos) << news.failure;
    EXPECT_NE(news.copiesLeft.size(), 0U);
    EXPECT_EQ(ReadBytes(dir_ / "elsewhere"), "not to be written");
    EXPECT_NE(Bytes().find("[251]"), std::string::npos); // nothing dropped
    std::filesystem::remove(Folder() / "notes (beyond 250 notes).ini");

    // A copy that cannot be taken out of the folder is told once and not merged again.
    OpenAndShow(NotesFile(3));
    Check(true);
    const std::string copy = "notes.sync-conflict-20240601-140509-ABCDEF7.ini";
    WriteBytes(Folder() / copy, Replaced(NotesFile(3), "Note=B2", "Note=X2"));
    Sys().unlink = [](const char*) {
        errno = EACCES;
        return -1;
    };
    OutsideNews kept = Check(true);
    ASSERT_EQ(kept.copiesMerged.size(), 1U);
    EXPECT_EQ(kept.copiesMerged[0].movedTo, "");
    EXPECT_NE(kept.copiesMerged[0].why, "");
    kept = Check(true);
    Sys() = PlainSysCalls();
    EXPECT_TRUE(kept.copiesMerged.empty());
    EXPECT_EQ(session_.List().Count(), 3);
    EXPECT_EQ(Value(2, kNoteKey), "X2");
}

// The conflict copies of the three sync programs, found at start with no base: each merged
// (only adding), told, and moved into the profile's data folder; a copy that is no notes file
// left where it is, and named once.
TEST_F(SyncTest, ConflictCopiesAreMergedAndMovedOutOfTheSyncedFolder) {
    const std::string file = NotesFile(3);
    WriteBytes(Path(), file);
    const std::string syncthing = "notes.sync-conflict-20240601-140509-ABCDEF7.ini";
    const std::string nextcloud = "notes (conflicted copy 2024-06-01 140509).ini";
    const std::string dropbox = "notes (laptop's conflicted copy 2024-06-01).ini";
    WriteBytes(Folder() / syncthing, Replaced(file, "Note=B2", "Note=X2"));
    WriteBytes(Folder() / nextcloud,
               Replaced(file, "Notes=1;2;3;", "Notes=1;2;3;7;") + "[7]\r\nSubject=S7\r\n");
    WriteBytes(Folder() / dropbox, file); // nothing new
    WriteBytes(Folder() / "notes (conflicted copy 2024-06-02 101010).ini",
               std::string("\x7F"
                           "ELF\x02\x01",
                           6));
    std::filesystem::create_symlink(dir_ / "elsewhere.ini",
                                    Folder() / "notes.sync-conflict-20240601-140509-LINK000.ini");
    WriteBytes(dir_ / "elsewhere.ini", file);
    session_.Open(Path(), store::NotesEncoding::Windows1252);
    session_.Show(1);

    OutsideNews news = Check(true);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"S1", "S2", "S2 (other version)", "S3", "S7"}));
    ASSERT_EQ(news.copiesMerged.size(), 3U);
    for (const OutsideNews::Copy& copy : news.copiesMerged) {
        EXPECT_EQ(copy.movedTo, (dir_ / "data" / "conflicts" / copy.name).string()) << copy.name;
        EXPECT_FALSE(std::filesystem::exists(Folder() / copy.name)) << copy.name;
        EXPECT_TRUE(std::filesystem::exists(copy.movedTo)) << copy.name;
    }
    // In the order of their names.
    EXPECT_EQ(news.copiesMerged[0].name, nextcloud);
    EXPECT_EQ(news.copiesMerged[0].added, 1);
    EXPECT_EQ(news.copiesMerged[1].name, dropbox);
    EXPECT_EQ(news.copiesMerged[1].added + news.copiesMerged[1].twice, 0);
    EXPECT_EQ(news.copiesMerged[2].name, syncthing);
    EXPECT_EQ(news.copiesMerged[2].twice, 1);
    ASSERT_EQ(news.copiesLeft.size(), 2U);
    EXPECT_NE(news.copiesLeft[0].find("2024-06-02 101010"), std::string::npos);
    EXPECT_NE(news.copiesLeft[1].find("LINK000"), std::string::npos);
    EXPECT_TRUE(
        std::filesystem::is_symlink(Folder() / "notes.sync-conflict-20240601-140509-LINK000.ini"));
    EXPECT_EQ(ReadBytes(dir_ / "elsewhere.ini"), file);
    // Told once; merged again nothing more.
    news = Check(true);
    EXPECT_TRUE(news.copiesLeft.empty());
    EXPECT_TRUE(news.copiesMerged.empty());
    EXPECT_FALSE(news.listChanged);
}

// A file named like a conflict copy but far larger than any notes file is left where it is and
// named once, without being read at each look at the folder.
TEST_F(SyncTest, AHugeConflictCopyIsLeftUnread) {
    OpenAndShow(NotesFile(3));
    const std::filesystem::path huge = Folder() / "notes.sync-conflict-20240601-140509-HUGEAAA.ini";
    WriteBytes(huge, NotesFile(3));
    std::filesystem::resize_file(huge, 64U << 20U); // sparse: no disk taken
    {
        const CallCounter calls;
        const OutsideNews news = Check(true);
        ASSERT_EQ(news.copiesLeft.size(), 1U);
        EXPECT_NE(news.copiesLeft[0].find("too large"), std::string::npos);
        EXPECT_LE(calls.Opens(), 1); // the notes file alone
    }
    EXPECT_TRUE(Check(true).copiesLeft.empty());
    EXPECT_EQ(std::filesystem::file_size(huge), 64U << 20U);
    EXPECT_EQ(Bytes(), NotesFile(3));
}

// Two machines keep one notes file in step through a sync program. Connected, each one's edit
// and addition reach the other; apart, both edit one note, and one removes another after its
// edit; when they meet the program keeps one side's file and the other's as a conflict copy on
// both machines. Each Quillet merges what it finds, and both come to the same bytes: every
// edit, the note changed on both sides twice, the removal.
TEST(TwoMachines, MergeTheSameConflictToTheSameFile) {
    for (const bool aWins : {false, true}) {
        SCOPED_TRACE(aWins ? "a's file wins" : "b's file wins");
        TempDir dir;
        struct Machine {
            std::filesystem::path folder, notes;
            NoteSession session;
        };
        Machine a, b;
        const auto now = NoteSession::Clock::now();
        for (auto [m, name] : {std::pair{&a, "a"}, std::pair{&b, "b"}}) {
            m->folder = dir / name;
            std::filesystem::create_directories(m->folder);
            m->notes = m->folder / "notes.ini";
            WriteBytes(m->notes, NotesFile(5));
            m->session.UseDataFolder(dir / (std::string(name) + "-data"), "Default");
            m->session.Open(m->notes, store::NotesEncoding::Windows1252);
            m->session.SeedIds(m == &a ? 1 : 2);
            // As the window does at start.
            m->session.CheckOutside(now, true);
        }
        const auto edit = [&](Machine& m, std::int32_t id, const std::string& body) {
            m.session.Show(id);
            m.session.Edit(NoteField::Body, body);
            ASSERT_TRUE(m.session.Save(SaveReason::Timer, now).saved);
        };
        // The program brings one side's file to the other, which looks at it.
        const auto carry = [&](const Machine& from, Machine& to) {
            RenameOver(to.notes, ReadBytes(from.notes));
            to.session.CheckOutside(now, true);
            to.session.TakeOutsideNews();
        };
        edit(a, 1, "a edits 1");
        carry(a, b);
        edit(b, 2, "b edits 2");
        carry(b, a);
        ASSERT_EQ(a.session.Add(0, now).kind, AddOutcome::Kind::Added);
        carry(a, b);
        ASSERT_EQ(b.session.Add(0, now).kind, AddOutcome::Kind::Added);
        carry(b, a);

        edit(a, 3, "a edits 3");
        edit(b, 3, "b edits 3");
        b.session.Show(4);
        ASSERT_TRUE(b.session.Remove().removed);

        const Machine& winner = aWins ? a : b;
        const Machine& loser = aWins ? b : a;
        const std::string won = ReadBytes(winner.notes);
        const std::string lost = ReadBytes(loser.notes);
        const std::string copy = "notes.sync-conflict-20240601-140509-ABCDEF7.ini";
        for (const Machine* m : {&a, &b}) {
            WriteBytes(m->folder / copy, lost);
            RenameOver(m->notes, won);
        }
        for (Machine* m : {&a, &b}) {
            m->session.CheckOutside(now, true);
            m->session.TakeOutsideNews();
        }
        const std::string merged = ReadBytes(a.notes);
        EXPECT_EQ(ReadBytes(b.notes), merged);
        for (const char* text :
             {"a edits 1", "b edits 2", "a edits 3", "b edits 3", "S3 (other version)"}) {
            EXPECT_NE(merged.find(text), std::string::npos) << text;
        }
        EXPECT_EQ(merged.find("[4]"), std::string::npos);
        const NoteVersion version = ReadNoteVersion(merged);
        EXPECT_EQ(version.list.size(), 7U); // 1, 2, 3 twice, 5 and the two additions
        for (const Machine* m : {&a, &b}) {
            EXPECT_FALSE(std::filesystem::exists(m->folder / copy));
            EXPECT_EQ(m->session.List().Count(), 7);
        }
        // The program brings the two in step: nothing changes any more.
        RenameOver(a.notes, merged);
        a.session.CheckOutside(now, true);
        EXPECT_FALSE(a.session.TakeOutsideNews().listChanged);
        EXPECT_EQ(ReadBytes(a.notes), merged);
    }
}

// Two copies of Quillet on one machine (two users of one shared notes file, or a second
// profile on the same file) follow the same rules: each one's changes reach the other.
TEST(TwoCopies, OnOneFileKeepEachOthersChanges) {
    TempDir dir;
    const std::filesystem::path notes = dir / "notes.ini";
    WriteBytes(notes, NotesFile(3));
    NoteSession one, two;
    one.Open(notes, store::NotesEncoding::Windows1252);
    two.Open(notes, store::NotesEncoding::Windows1252);
    const auto now = NoteSession::Clock::now();
    one.Show(1);
    one.Edit(NoteField::Body, "one's edit");
    two.Show(2);
    two.Edit(NoteField::Subject, "two's subject");
    ASSERT_TRUE(two.Save(SaveReason::Timer, now).saved);
    const AddOutcome added = two.Add(0, now);
    ASSERT_EQ(added.kind, AddOutcome::Kind::Added);
    ASSERT_TRUE(one.Save(SaveReason::Timer, now).saved);
    two.CheckOutside(now, false);
    for (const NoteSession* s : {&one, &two}) {
        EXPECT_EQ(s->List().Count(), 4);
        EXPECT_EQ(s->Held(0).body.text, "one's edit");
        EXPECT_EQ(s->Held(1).subject.text, "two's subject");
    }
    EXPECT_EQ(IniFile(notes).ReadString(kNotesSection, kNotesKey, ""),
              "1;2;3;" + std::to_string(added.id) + ";");
}

} // namespace
