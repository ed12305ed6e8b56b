// The note session on real notes files: what it reads, what a save writes (and what it leaves
// alone), when a failure is told and tried again, what an addition and a removal write and
// undo, how a vanished file is made anew, and the save at the process's end.

#include "store/NoteSession.h"

#include "FaultInjection.h"
#include "TempDir.h"
#include "store/DateText.h"
#include "store/IniFile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace store;
using namespace std::chrono_literals;

namespace {

const std::string P = "\xB6"; // a pilcrow in the file's bytes

// Three notes, the second with two lines.
const std::string kThree = "[Notes]\r\nNotes=1;2;3;\r\n"
                           "[1]\r\nSubject=One\r\nDate=d1\r\nNote=Body 1\r\n"
                           "[2]\r\nSubject=Two\r\nDate=d2\r\nNote=line" +
                           P + P + "two\r\n" + "[3]\r\nSubject=Three\r\nDate=d3\r\nNote=Body 3\r\n";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Counts the renames that put a written file in place while it lives: one a write.
class WriteCounter {
public:
    WriteCounter() {
        count_ = 0;
        store::Sys().rename = [](const char* from, const char* to) {
            ++count_;
            return ::rename(from, to);
        };
    }
    ~WriteCounter() { store::Sys() = store::PlainSysCalls(); }
    WriteCounter(const WriteCounter&) = delete;
    WriteCounter& operator=(const WriteCounter&) = delete;
    int Count() const { return count_; }

private:
    static inline int count_ = 0;
};

class NoteSessionTest : public ::testing::Test {
public:
    std::filesystem::path Path() const { return dir_ / "notes.ini"; }
    void Write(const std::string& bytes) const { WriteBytes(Path(), bytes); }
    std::string Bytes() const { return ReadBytes(Path()); }
    std::string Value(std::int32_t id, std::string_view key) const {
        return IniFile(Path()).ReadString(NoteSection(id), key, "<missing>");
    }
    std::string ListValue() const {
        return IniFile(Path()).ReadString(kNotesSection, kNotesKey, "<missing>");
    }
    // Writes `bytes`, opens them and shows `id`.
    void OpenAndShow(const std::string& bytes, std::int32_t id = 1) {
        Write(bytes);
        session_.Open(Path(), store::NotesEncoding::Windows1252);
        session_.Show(id);
    }
    // A notes file with a folder in its place: every write fails, as root too.
    void BlockTheFile() const {
        std::filesystem::remove(Path());
        std::filesystem::create_directory(Path());
    }
    void UnblockTheFile(const std::string& bytes) const {
        std::filesystem::remove(Path());
        Write(bytes);
    }
    // Moves on the clock that the countdown's retries are measured by.
    NoteSession::Clock::time_point Later(std::chrono::milliseconds step) {
        now_ += step;
        return now_;
    }

    TempDir dir_;
    NoteSession session_;
    NoteSession::Clock::time_point now_ = NoteSession::Clock::now();
};

TEST_F(NoteSessionTest, OpenReadsTheListAndEveryListedNoteAtOnce) {
    Write("[Notes]\r\nNotes=1;2;3;1;\r\n[1]\r\nSubject=one\r\nNote=a" + P + P + "b\r\n" +
          "[3]\r\nSubject=thr\xE9"
          "e\r\nDate=d3\r\nSubject=a later key of a name is never read\r\n"
          "[3]\r\nSubject=nor a later section\r\n");
    const LoadReport report = session_.Open(Path(), store::NotesEncoding::Windows1252);
    EXPECT_EQ(report.duplicates, 1);
    ASSERT_EQ(session_.List().Count(), 3);
    EXPECT_EQ(session_.Held(0).subject.text, "one");
    EXPECT_EQ(session_.Held(0).body.text, "a\r\nb");
    EXPECT_EQ(session_.Held(0).body.bytes, "a" + P + P + "b");
    EXPECT_EQ(session_.Held(1).subject.text, ""); // a listed ID without a section
    EXPECT_EQ(session_.Held(2).subject.text, "thr\u00E9e");
    EXPECT_EQ(session_.Held(2).subject.bytes, "thr\xE9"
                                              "e");
    EXPECT_EQ(session_.Held(2).date.text, "d3");
    EXPECT_EQ(session_.CurrentNote(), -1);
    EXPECT_FALSE(session_.Pending());
    EXPECT_EQ(session_.Stamp(), StampOf(Path()));

    NoteSession missing;
    EXPECT_EQ(missing.Open(dir_ / "missing.ini", store::NotesEncoding::Windows1252).leftOut, 0);
    EXPECT_EQ(missing.List().Count(), 0);
    EXPECT_FALSE(missing.Stamp().has_value());

    std::filesystem::create_directory(dir_ / "folder.ini");
    EXPECT_THROW(missing.Open(dir_ / "folder.ini", store::NotesEncoding::Windows1252), StoreError);
    Write("[Notes]\r\nNotes=5;x;\r\n[5]\r\nSubject=kept\r\n");
    EXPECT_THROW(session_.Open(Path(), store::NotesEncoding::Windows1252), ConversionError);
    ASSERT_EQ(session_.List().Count(), 1); // the slots before the bad item stay, with their text
    EXPECT_EQ(session_.Held(0).subject.text, "kept");
}

TEST_F(NoteSessionTest, ASeveralMegabyteFileIsReadWhole) {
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
    Write(text);
    const LoadReport report = session_.Open(Path(), store::NotesEncoding::Windows1252);
    EXPECT_EQ(session_.List().Count(), NOTES_CAPACITY);
    EXPECT_EQ(report.leftOut, 200000 - NOTES_CAPACITY);
    EXPECT_EQ(session_.Held(249).subject.text, "s249");
    EXPECT_EQ(session_.Show(249).body, body);
}

TEST_F(NoteSessionTest, AShowReadsAgainOnlyAFileThatChanged) {
    OpenAndShow(kThree);
    EXPECT_EQ(session_.Show(2).body, "line\r\ntwo");
    EXPECT_EQ(session_.Show(2).date, "d2");
    // Another program changes a note and takes another off the list: both come in, and the
    // list follows the file.
    Write(Replaced(Replaced(kThree, "Note=Body 3", "Note=changed outside"), "1;2;3;", "1;3;"));
    const NoteTexts three = session_.Show(3);
    EXPECT_EQ(three.body, "changed outside");
    EXPECT_EQ(session_.Held(1).body.text, "changed outside");
    EXPECT_EQ(session_.List().Count(), 2);
    EXPECT_EQ(session_.Stamp(), StampOf(Path()));
    // A file gone keeps what was held.
    std::filesystem::remove(Path());
    EXPECT_EQ(session_.Show(3).body, "changed outside");
    // Showing is no edit.
    EXPECT_FALSE(session_.Pending());
    EXPECT_TRUE(session_.Save(SaveReason::Timer, now_).saved);
    EXPECT_FALSE(std::filesystem::exists(Path()));
}

// What a save writes: the fields the user changed, each as the file stores it, and nothing of a
// field left alone, whatever another program did to it meanwhile.
TEST_F(NoteSessionTest, ASaveWritesOnlyWhatTheUserChanged) {
    struct Case {
        const char* name;
        std::string file;
        std::function<std::string(std::string)> outside; // applied after the show
        std::optional<std::string> subject, body;        // the user's edits
        std::string expected;
        bool rowChanged; // the list's row shows a new subject
    };
    const std::string odd = "[Notes]\r\nNotes=1;\r\n[1]\r\nSubject=S\xA0"
                            "1\r\nDate=d\r\nNote=a\rb\xA0"
                            "c\x81\r\n";
    // Every byte but the line ends in a body, and files cut short or with other line ends.
    std::string binary;
    for (int byte = 0; byte < 256; ++byte) {
        if (byte != '\n' && byte != '\r') {
            binary += static_cast<char>(byte);
        }
    }
    const std::string withBinary = "[Notes]\r\nNotes=1;\r\n[1]\r\nSubject=S\r\nNote=" + binary +
                                   "\r\nJunk without a key\x01\r\n";
    const std::string cutShort = "[Notes]\nNotes=1;2;\n[1]\nSubject=S\nNote=ab\r";
    const Case cases[] = {
        {"the subject alone",
         kThree,
         {},
         "One!",
         {},
         Replaced(kThree, "Subject=One", "Subject=One!"),
         true},
        {"the subject, while another program changed the body",
         kThree,
         [](std::string f) { return Replaced(std::move(f), "Note=Body 1", "Note=from outside"); },
         "One!",
         {},
         Replaced(Replaced(kThree, "Note=Body 1", "Note=from outside"), "Subject=One",
                  "Subject=One!"),
         true},
        {"the body, while another program changed the subject",
         kThree,
         [](std::string f) {
             return Replaced(std::move(f), "Subject=One", "Subject=from outside");
         },
         {},
         "new\r\nbody",
         Replaced(Replaced(kThree, "Subject=One", "Subject=from outside"), "Note=Body 1",
                  "Note=new" + P + P + "body"),
         false},
        {"both, in Windows-1252",
         kThree,
         {},
         "Caf\u00E9 \u20AC5",
         "\u00B6 one\r\ntwo \u0178",
         Replaced(Replaced(kThree, "Subject=One",
                           "Subject=Caf\xE9 \x80"
                           "5"),
                  "Note=Body 1", "Note=" + P + " one" + P + P + "two \x9F"),
         true},
        {"edits typed back to what was shown", kThree, {}, "One", "Body 1", kThree, false},
        {"the subject beside a body no write could store again",
         odd,
         {},
         "T",
         {},
         Replaced(odd,
                  "Subject=S\xA0"
                  "1",
                  "Subject=T"),
         true},
        {"the subject beside every byte a body can hold",
         withBinary,
         {},
         "T",
         {},
         Replaced(withBinary, "Subject=S\r", "Subject=T\r"),
         true},
        {"the body of a file cut short, with LF line ends",
         cutShort,
         {},
         {},
         "x",
         "[Notes]\nNotes=1;2;\n[1]\nSubject=S\nNote=x\r", // the cut CR LF stays a line end
         false},
        {"a note without a section gets the edited key only",
         "[Notes]\r\nNotes=1;\r\n",
         {},
         "s",
         {},
         "[Notes]\r\nNotes=1;\r\n[1]\r\nSubject=s\r\n",
         true},
    };
    for (const Case& c : cases) {
        OpenAndShow(c.file);
        if (c.outside) {
            Write(c.outside(Bytes()));
        }
        if (c.subject) {
            EXPECT_TRUE(session_.Edit(NoteField::Subject, *c.subject)) << c.name;
        }
        if (c.body) {
            EXPECT_TRUE(session_.Edit(NoteField::Body, *c.body)) << c.name;
        }
        EXPECT_TRUE(session_.Pending()) << c.name;
        const SaveOutcome outcome = session_.Save(SaveReason::Timer, now_);
        EXPECT_TRUE(outcome.saved) << c.name;
        EXPECT_FALSE(outcome.pending) << c.name;
        EXPECT_TRUE(outcome.message.empty()) << c.name;
        EXPECT_FALSE(session_.Pending()) << c.name;
        EXPECT_EQ(Bytes(), c.expected) << c.name;
        // The list's row follows a subject that was written.
        EXPECT_EQ(outcome.changedRow.has_value(), c.rowChanged) << c.name;
        // What the session holds is what the file holds now, so the next show reads nothing.
        EXPECT_EQ(session_.Stamp(), StampOf(Path())) << c.name;
        EXPECT_EQ(session_.Held(0).subject.bytes,
                  IniFile(Path()).ReadString(NoteSection(1), kSubjectKey, ""))
            << c.name;
    }
}

TEST_F(NoteSessionTest, WhatTheFileCannotHoldIsRefusedAndKeptPending) {
    for (const auto& [subject, body] :
         std::vector<std::pair<std::string, std::string>>{{"Snow \u2603", "body"},
                                                          {"subject", "body \U0001F600"},
                                                          {"sub\r\nject", "body"},
                                                          {"subject", "lone\nLF"},
                                                          {"subject", "bad \xC3 UTF-8"}}) {
        OpenAndShow(kThree);
        session_.Edit(NoteField::Subject, subject);
        session_.Edit(NoteField::Body, body);
        const SaveOutcome outcome = session_.Save(SaveReason::SavePoint, now_);
        EXPECT_FALSE(outcome.saved) << subject << body;
        EXPECT_TRUE(outcome.pending) << subject << body;
        EXPECT_NE(outcome.message.find(Path().string()), std::string::npos) << outcome.message;
        EXPECT_EQ(Bytes(), kThree) << subject << body;
    }
}

// When a failure is told and when the save is tried again, step by step over one run.
TEST_F(NoteSessionTest, AFailingSaveIsToldOnceForTheCountdownAndAtEverySavePoint) {
    struct Step {
        const char* name;
        SaveReason reason;
        std::chrono::milliseconds after;
        bool told;
        bool pending;
    };
    const Step steps[] = {
        {"the first countdown tells", SaveReason::Timer, 0ms, true, true},
        {"a tick within the second is not tried", SaveReason::Timer, 100ms, false, true},
        {"a later tick tries, and tells nothing new", SaveReason::Timer, 1100ms, false, true},
        {"a move the user asked for is answered", SaveReason::SavePoint, 10ms, true, true},
        {"and so is the next", SaveReason::SavePoint, 10ms, true, true},
        {"the countdown stays quiet", SaveReason::Timer, 2000ms, false, true},
        {"the end tells that the changes are lost", SaveReason::Ending, 10ms, true, false},
    };
    OpenAndShow(kThree);
    session_.Edit(NoteField::Body, "kept");
    BlockTheFile();
    for (const Step& step : steps) {
        const SaveOutcome outcome = session_.Save(step.reason, Later(step.after));
        EXPECT_FALSE(outcome.saved) << step.name;
        EXPECT_TRUE(outcome.notSaved) << step.name;
        EXPECT_EQ(!outcome.message.empty(), step.told) << step.name;
        EXPECT_EQ(outcome.pending, step.pending) << step.name;
        EXPECT_EQ(session_.Pending(), step.pending) << step.name;
        if (step.reason == SaveReason::Ending) {
            EXPECT_NE(outcome.message.find("Quillet is ending"), std::string::npos);
        } else if (step.told) {
            EXPECT_NE(outcome.message.find("will be saved at the next try"), std::string::npos);
        }
    }

    // Once the file can be written again the text is there, nothing lost.
    UnblockTheFile(kThree);
    OpenAndShow(kThree);
    session_.Edit(NoteField::Body, "kept");
    BlockTheFile();
    EXPECT_FALSE(session_.Save(SaveReason::Timer, Later(0ms)).saved);
    UnblockTheFile(kThree);
    EXPECT_FALSE(session_.Save(SaveReason::Timer, Later(500ms)).saved); // not tried yet
    const SaveOutcome outcome = session_.Save(SaveReason::Timer, Later(600ms));
    EXPECT_TRUE(outcome.saved);
    EXPECT_FALSE(outcome.notSaved);
    EXPECT_EQ(Value(1, kNoteKey), "kept");
    // The next failure is told again.
    session_.Edit(NoteField::Body, "again");
    BlockTheFile();
    EXPECT_FALSE(session_.Save(SaveReason::Timer, Later(10ms)).message.empty());
}

TEST_F(NoteSessionTest, MovesSaveTheNoteLeftFirstAndStayWhenThatFails) {
    OpenAndShow(kThree);
    session_.Edit(NoteField::Subject, "One edited");
    MoveOutcome moved = session_.Move(Move::Next, now_);
    EXPECT_TRUE(moved.save.saved);
    EXPECT_EQ(moved.show, std::optional<std::int32_t>(2));
    EXPECT_EQ(Value(1, kSubjectKey), "One edited");
    EXPECT_EQ(moved.save.changedRow->slot, 0);
    EXPECT_EQ(moved.save.changedRow->subject, "One edited");

    session_.Show(3);
    session_.Edit(NoteField::Body, "kept");
    BlockTheFile();
    moved = session_.Select(0, now_);
    EXPECT_FALSE(moved.save.saved);
    EXPECT_FALSE(moved.show.has_value());
    EXPECT_TRUE(session_.Pending());
    EXPECT_EQ(session_.CurrentNote(), 3);
    EXPECT_FALSE(session_.Select(7, now_).show.has_value()); // no such row
}

TEST_F(NoteSessionTest, AnAdditionWritesTheListAndTheSectionInOneWrite) {
    std::setlocale(LC_ALL, "C");
    setenv("TZ", "UTC", 1);
    tzset();
    // An unlisted section with a note's text in it, and a generator whose first draw is its ID.
    NoteIdGenerator probe(42);
    const std::int32_t unlisted = probe.Next();
    const std::string file = kThree + "[" + std::to_string(unlisted) + "]\r\nSubject=Kept\r\n";
    OpenAndShow(file);
    session_.SeedIds(42);
    session_.Edit(NoteField::Body, "saved first");

    AddOutcome added;
    {
        const WriteCounter writes;
        added = session_.Add(983628309, now_);
        EXPECT_EQ(writes.Count(), 2); // the note left, then the addition
    }
    ASSERT_EQ(added.kind, AddOutcome::Kind::Added) << added.message;
    EXPECT_EQ(added.slot, 3);
    EXPECT_NE(added.id, unlisted);
    EXPECT_EQ(added.date, "03/03/01 14:05:09");
    EXPECT_EQ(ListValue(), "1;2;3;" + std::to_string(added.id) + ";");
    EXPECT_EQ(Value(1, kNoteKey), "saved first");
    EXPECT_EQ(Value(unlisted, kSubjectKey), "Kept");
    EXPECT_NE(Bytes().find("[" + std::to_string(added.id) +
                           "]\r\nSubject=\r\nDate=03/03/01 14:05:09\r\nNote=\r\n"),
              std::string::npos);
    EXPECT_EQ(session_.List().Count(), 4);
    EXPECT_EQ(session_.Held(3).date.text, "03/03/01 14:05:09");
    EXPECT_FALSE(session_.Pending());
    EXPECT_EQ(session_.Show(added.id).subject, "");
}

TEST_F(NoteSessionTest, AnAdditionThatCannotBeMadeChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(NoteSessionTest&)> prepare;
        AddOutcome::Kind kind;
        const char* message; // a part of it
    };
    std::string full = "[Notes]\r\nNotes=";
    for (int id = 1; id <= NOTES_CAPACITY; ++id) {
        full += std::to_string(id) + ";";
    }
    full += "\r\n[1]\r\nSubject=One\r\n";
    const Case cases[] = {
        {"at the capacity",
         [&](NoteSessionTest& t) {
             t.OpenAndShow(full);
             t.session_.Edit(NoteField::Body, "typed");
         },
         AddOutcome::Kind::Refused, "Impossible d'ajouter plus de 250 notes"},
        {"the note left cannot be saved",
         [](NoteSessionTest& t) {
             t.OpenAndShow(kThree);
             t.session_.Edit(NoteField::Body, "typed");
             t.BlockTheFile();
         },
         AddOutcome::Kind::SaveFailed, ""},
        {"the write fails",
         [](NoteSessionTest& t) {
             t.OpenAndShow(kThree);
             t.BlockTheFile();
         },
         AddOutcome::Kind::Failed, "notes.ini"},
    };
    for (const Case& c : cases) {
        c.prepare(*this);
        const std::string before = std::filesystem::is_directory(Path()) ? "" : Bytes();
        const bool pending = session_.Pending();
        const AddOutcome outcome = session_.Add(0, now_);
        EXPECT_EQ(outcome.kind, c.kind) << c.name;
        EXPECT_NE(outcome.message.find(c.message), std::string::npos) << c.name << outcome.message;
        if (c.kind == AddOutcome::Kind::SaveFailed) {
            EXPECT_FALSE(outcome.save.saved) << c.name;
            EXPECT_FALSE(outcome.save.message.empty()) << c.name;
        }
        if (!std::filesystem::is_directory(Path())) {
            EXPECT_EQ(Bytes(), before) << c.name;
        }
        EXPECT_EQ(session_.List().Count(), c.kind == AddOutcome::Kind::Refused ? 250 : 3) << c.name;
        EXPECT_EQ(session_.Pending(), pending) << c.name;
        EXPECT_EQ(session_.CurrentNote(), 1) << c.name;
        if (std::filesystem::is_directory(Path())) {
            std::filesystem::remove(Path());
        }
    }
}

TEST_F(NoteSessionTest, ARemovalWritesOnceAndShowsTheNextOrTheNewLast) {
    struct Case {
        const char* name;
        std::int32_t removed;
        std::int32_t next;
        const char* list;
    };
    const Case cases[] = {
        {"the first shows the second", 1, 2, "2;3;"},
        {"the middle one shows the one after", 2, 3, "1;3;"},
        {"the last shows the new last", 3, 2, "1;2;"},
    };
    for (const Case& c : cases) {
        OpenAndShow(kThree, c.removed);
        session_.Edit(NoteField::Body, "dropped with the note");
        ASSERT_FALSE(session_.RemovalRefusal().has_value());
        RemoveOutcome outcome;
        {
            const WriteCounter writes;
            outcome = session_.Remove();
            EXPECT_EQ(writes.Count(), 1) << c.name;
        }
        ASSERT_TRUE(outcome.removed) << c.name << outcome.message;
        EXPECT_EQ(outcome.next, c.next) << c.name;
        EXPECT_EQ(session_.CurrentNote(), c.next) << c.name;
        EXPECT_FALSE(session_.Pending()) << c.name;
        EXPECT_EQ(ListValue(), c.list) << c.name;
        EXPECT_FALSE(IniFile(Path()).SectionExists(NoteSection(c.removed))) << c.name;
        EXPECT_EQ(Bytes().find("dropped"), std::string::npos) << c.name;
        EXPECT_EQ(session_.List().Count(), 2) << c.name;
        EXPECT_EQ(session_.List().SlotOf(c.removed), -1) << c.name;
    }
    // The last note stays, told before anything is asked.
    OpenAndShow("[Notes]\r\nNotes=1;\r\n[1]\r\nSubject=One\r\n");
    EXPECT_EQ(session_.RemovalRefusal(), "Impossible d'effacer la dernière note");
    // A write that fails removes nothing.
    OpenAndShow(kThree, 2);
    fault::Armed armed(fault::Mode::Enospc, 4);
    const RemoveOutcome failed = session_.Remove();
    EXPECT_TRUE(fault::Now().fired);
    EXPECT_FALSE(failed.removed);
    EXPECT_FALSE(failed.message.empty());
    EXPECT_EQ(Bytes(), kThree);
    EXPECT_EQ(session_.List().Count(), 3);
    EXPECT_EQ(session_.CurrentNote(), 2);
}

// After every write the session holds exactly what the file now holds, as a session that read
// it anew would: the fields it wrote taken in without reading them back, and the whole file read
// again when another program changed it before the write.
TEST_F(NoteSessionTest, AfterAWriteTheHeldNotesAreTheFilesOwn) {
    struct Case {
        const char* name;
        std::function<void(NoteSession&)> act;
    };
    const auto edited = [](NoteField field, const std::string& text) {
        return [field, text](NoteSession& s) {
            s.Edit(field, text);
            ASSERT_TRUE(s.Save(SaveReason::SavePoint, NoteSession::Clock::now()).saved);
        };
    };
    const Case cases[] = {
        {"a saved subject", edited(NoteField::Subject, "Caf\u00E9")},
        {"a saved body", edited(NoteField::Body, "two\r\nlines")},
        {"an addition",
         [](NoteSession& s) {
             ASSERT_EQ(s.Add(0, NoteSession::Clock::now()).kind, AddOutcome::Kind::Added);
         }},
        {"a removal", [](NoteSession& s) { ASSERT_TRUE(s.Remove().removed); }},
    };
    // Another program's change to a note the write leaves alone, and to the one it writes.
    const std::string outside = Replaced(Replaced(kThree, "Subject=Three", "Subject=3 outside"),
                                         "Date=d2", "Date=d2 outside");
    // An ASCII file in the encoding its profile chose, which the write's "é" decides.
    for (const NotesEncoding chosen : {NotesEncoding::Windows1252, NotesEncoding::Utf8}) {
        for (const bool changedOutside : {false, true}) {
            for (const Case& c : cases) {
                const std::string name = std::string(c.name) + (changedOutside ? ", outside" : "") +
                                         (chosen == NotesEncoding::Utf8 ? ", UTF-8" : "");
                Write(kThree);
                session_.Open(Path(), chosen);
                session_.Show(2);
                if (changedOutside) {
                    // Another size, so that the stamp shows it whatever the clock's grain.
                    Write(outside);
                }
                c.act(session_);
                NoteSession fresh;
                fresh.Open(Path(), chosen);
                ASSERT_EQ(session_.List().Count(), fresh.List().Count()) << name;
                for (int slot = 0; slot < fresh.List().Count(); ++slot) {
                    const HeldNote& held = session_.Held(slot);
                    const HeldNote& read = fresh.Held(slot);
                    for (const auto& [mine, theirs] :
                         {std::pair{&held.subject, &read.subject},
                          std::pair{&held.date, &read.date}, std::pair{&held.body, &read.body}}) {
                        EXPECT_EQ(mine->bytes, theirs->bytes) << name << ", slot " << slot;
                        EXPECT_EQ(mine->text, theirs->text) << name << ", slot " << slot;
                    }
                }
                EXPECT_EQ(session_.Stamp(), StampOf(Path())) << name;
                EXPECT_EQ(session_.BytesHash(), fresh.BytesHash()) << name;
            }
        }
    }
    // Whether the fields were read anew shows, for a list on screen to show them.
    OpenAndShow(kThree, 1);
    const std::uint64_t reads = session_.FieldReads();
    ASSERT_TRUE(session_.Remove().removed);
    EXPECT_EQ(session_.FieldReads(), reads);
    Write(outside);
    ASSERT_TRUE(session_.Remove().removed);
    EXPECT_EQ(session_.FieldReads(), reads + 1);
}

// A notes file that vanished while its notes were listed is made anew from what the session
// holds, whole texts included, with the change that found it missing; the user is told after.
TEST_F(NoteSessionTest, AVanishedFileIsMadeAnewWithTheNotesHeld) {
    struct Case {
        const char* name;
        std::function<std::string(NoteSession&)> act; // the message it gives
        std::string expected;
    };
    const Case cases[] = {
        {"a save",
         [](NoteSession& s) {
             s.Edit(NoteField::Body, "edited");
             return s.Save(SaveReason::Timer, NoteSession::Clock::now()).message;
         },
         Replaced(kThree, "Note=Body 1", "Note=edited")},
        {"a removal", [](NoteSession& s) { return s.Remove().message; },
         "[Notes]\r\nNotes=2;3;\r\n"
         "[2]\r\nSubject=Two\r\nDate=d2\r\nNote=line" +
             P + P + "two\r\n" + "[3]\r\nSubject=Three\r\nDate=d3\r\nNote=Body 3\r\n"},
    };
    for (const Case& c : cases) {
        OpenAndShow(kThree);
        std::filesystem::remove(Path());
        const std::string message = c.act(session_);
        EXPECT_NE(message.find("was missing"), std::string::npos) << c.name << message;
        EXPECT_NE(message.find(Path().string()), std::string::npos) << c.name;
        EXPECT_EQ(Bytes(), c.expected) << c.name;
        EXPECT_EQ(std::filesystem::status(Path()).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_EQ(TemporaryLeftovers(dir_.Path()), 0) << c.name;
    }

    OpenAndShow(kThree);
    std::filesystem::remove(Path());
    const AddOutcome added = session_.Add(0, now_);
    ASSERT_EQ(added.kind, AddOutcome::Kind::Added);
    EXPECT_NE(added.message.find("was missing"), std::string::npos);
    EXPECT_EQ(ListValue(), "1;2;3;" + std::to_string(added.id) + ";");
    EXPECT_EQ(Value(2, kNoteKey), "line" + P + P + "two");
    EXPECT_EQ(Value(added.id, kNoteKey), "");

    // Bytes no write could store again are made anew as the file held them.
    OpenAndShow("[Notes]\r\nNotes=1;2;\r\n[1]\r\nSubject=S\r\nNote=a\rb\r\r\n[2]\r\nSubject=T\r\n");
    std::filesystem::remove(Path());
    session_.Show(2);
    session_.Edit(NoteField::Subject, "T!");
    session_.Save(SaveReason::SavePoint, now_);
    EXPECT_EQ(Value(1, kNoteKey), "a\rb\r");
    EXPECT_EQ(Value(2, kSubjectKey), "T!");
}

// The file comes back between the check and the new file's rename: it is read, never replaced,
// and the save goes into it.
TEST_F(NoteSessionTest, AFileThatCameBackIsReadNotReplaced) {
    OpenAndShow(kThree);
    std::filesystem::remove(Path());
    session_.Edit(NoteField::Subject, "One edited");
    static std::string comeBack;
    static std::filesystem::path where;
    comeBack = Replaced(kThree, "Note=Body 3", "Note=kept by the sync");
    where = Path();
    store::Sys().renameat2 = [](int fromFolder, const char* from, int toFolder, const char* to,
                                unsigned flags) {
        WriteBytes(where, comeBack);
        return store::PlainSysCalls().renameat2(fromFolder, from, toFolder, to, flags);
    };
    const SaveOutcome outcome = session_.Save(SaveReason::Timer, now_);
    store::Sys() = store::PlainSysCalls();
    EXPECT_TRUE(outcome.saved) << outcome.message;
    EXPECT_EQ(outcome.message, "");
    EXPECT_EQ(Bytes(), Replaced(comeBack, "Subject=One", "Subject=One edited"));
    EXPECT_EQ(session_.Held(2).body.text, "kept by the sync");
    EXPECT_EQ(TemporaryLeftovers(dir_.Path()), 0);
}

TEST_F(NoteSessionTest, TheProcessEndWritesThePendingNoteOfTheGuardedSession) {
    OpenAndShow(kThree);
    session_.GuardProcessEnd();
    EXPECT_EQ(NoteSession::SaveAtProcessEnd(), ""); // nothing pending
    session_.Edit(NoteField::Body, "typed just before the end");
    // From another thread, as a display connection's reader ends the program.
    std::string failure = "<not run>";
    std::thread([&] { failure = NoteSession::SaveAtProcessEnd(); }).join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(Value(1, kNoteKey), "typed just before the end");
    EXPECT_FALSE(session_.Pending());

    // A failure is given back to be logged; a session gone is no longer guarded.
    {
        NoteSession other;
        other.Open(Path(), store::NotesEncoding::Windows1252);
        other.Show(2);
        other.GuardProcessEnd();
        other.Edit(NoteField::Body, "lost");
        BlockTheFile();
        EXPECT_NE(NoteSession::SaveAtProcessEnd().find("Quillet is ending"), std::string::npos);
    }
    EXPECT_EQ(NoteSession::SaveAtProcessEnd(), "");
}

constexpr NotesEncoding kAnsi = NotesEncoding::Windows1252;
constexpr NotesEncoding kUtf8 = NotesEncoding::Utf8;

// Each fixture as the session reads it and as a save leaves it: the encoding its bytes decide
// (the profile's for an ASCII file), its byte-order mark, and every byte that the save did not
// touch. The save adds to note 2's subject; read again, the file is what its bytes now say.
TEST_F(NoteSessionTest, AFileKeepsItsEncodingAndEveryByteNotEdited) {
    struct Case {
        const char* file;
        NotesEncoding profile; // for a file whose bytes do not decide
        NotesEncoding encoding;
        bool mark;
        std::string typed, stored;
    };
    const Case cases[] = {
        {"notes_cp1252_every_byte.ini", kUtf8, kAnsi, false, " \u00E9\u20AC", " \xE9\x80"},
        {"notes_utf8.ini", kAnsi, kUtf8, false, " \u00E9\U0001F600", " \xC3\xA9\xF0\x9F\x98\x80"},
        {"notes_utf8_byte_order_mark.ini", kAnsi, kUtf8, true, " \u65E5", " \xE6\x97\xA5"},
        {"notes_utf8_invalid_bytes.ini", kAnsi, kUtf8, true, " \u0645", " \xD9\x85"},
        {"notes_ascii.ini", kAnsi, kAnsi, false, " \u00E9", " \xE9"},
        {"notes_ascii.ini", kUtf8, kUtf8, false, " \u00E9", " \xC3\xA9"},
    };
    for (const Case& c : cases) {
        const std::string original = ReadBytes(TestData(c.file));
        Write(original);
        session_.Open(Path(), c.profile);
        EXPECT_EQ(session_.Encoding(), c.encoding) << c.file;
        EXPECT_EQ(session_.HasByteOrderMark(), c.mark) << c.file;
        for (int slot = 0; slot <= session_.List().FLastIndex; ++slot) {
            session_.Show(session_.List().FNoteIds[static_cast<std::size_t>(slot)]);
        }
        const std::string subject = session_.Show(2).subject;
        const std::string subjectBytes = session_.Held(1).subject.bytes;
        session_.Edit(NoteField::Subject, subject + c.typed);
        ASSERT_TRUE(session_.Save(SaveReason::SavePoint, now_).saved) << c.file;
        EXPECT_EQ(Bytes(), Replaced(original, "Subject=" + subjectBytes,
                                    "Subject=" + subjectBytes + c.stored))
            << c.file;
        NoteSession again;
        again.Open(Path(), c.profile == kAnsi ? kUtf8 : kAnsi);
        EXPECT_EQ(again.Encoding(), c.encoding) << c.file;
        EXPECT_EQ(again.Show(2).subject, subject + c.typed) << c.file;
    }
}

TEST_F(NoteSessionTest, TheTextsOfEachEncodingAsTheEditorsShowThem) {
    const std::string R = "\uFFFD";
    struct Case {
        const char* file;
        std::int32_t id;
        NoteTexts shown;
    };
    const Case cases[] = {
        {"notes_cp1252_every_byte.ini",
         1,
         {"Gr\u00FC\u00DFe aus K\u00F6ln \u20AC \u0081\u008D\u008F\u0090\u009D",
          "03.03.2001 14:05:09", ""}},
        {"notes_utf8.ini",
         1,
         {"\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440", "03.03.2001 14:05:09",
          "\u041A\u0443\u043F\u0438\u0442\u044C \u0445\u043B\u0435\u0431\r\n"
          "\u041F\u043E\u0437\u0432\u043E\u043D\u0438\u0442\u044C \u0432 "
          "\u0433\u0430\u0440\u0430\u0436"}},
        {"notes_utf8.ini",
         2,
         {"\u65E5\u672C\u8A9E\u306E\u30E1\u30E2",
          "2001\u5E7403\u670803\u65E5 14\u664205\u520609\u79D2",
          "\u6771\u4EAC\u3067\u8CB7\u3044\u7269\r\n\u4EAC\u90FD\u3078\u884C\u304F"}},
        {"notes_utf8.ini",
         4,
         {"Gr\u00FC\u00DFe aus K\u00F6ln \U0001F600", "03/03/2001",
          "Party \U0001F389 am Samstag\r\ne\u0301 \u00B6 one pilcrow"}},
        {"notes_utf8_byte_order_mark.ini",
         1,
         {"\u0417\u0430\u043C\u0435\u0442\u043A\u0430", "d1",
          "\u0421\u0442\u0440\u043E\u043A\u0430\r\n\u0438 \u0435\u0449\u0451"}},
        // Bytes of no UTF-8, the pilcrows of Windows-1252 among them, show as replacements.
        {"notes_utf8_invalid_bytes.ini",
         1,
         {"caf" + R + " " + R + R, "d1", R + R + " and " + R + R}},
    };
    for (const Case& c : cases) {
        Write(ReadBytes(TestData(c.file)));
        session_.Open(Path(), kAnsi);
        const NoteTexts texts = session_.Show(c.id);
        EXPECT_EQ(texts.subject, c.shown.subject) << c.file << " " << c.id;
        EXPECT_EQ(texts.date, c.shown.date) << c.file << " " << c.id;
        if (c.id != 1 || std::string_view(c.file) != "notes_cp1252_every_byte.ini") {
            EXPECT_EQ(texts.body, c.shown.body) << c.file << " " << c.id;
        }
    }
}

// A value of a UTF-8 file that holds bytes of no UTF-8 keeps them while it is not edited; an
// edit of it writes what the editor shows.
TEST_F(NoteSessionTest, BytesOfNoUtf8StayUntilTheirValueIsEdited) {
    const std::string original = ReadBytes(TestData("notes_utf8_invalid_bytes.ini"));
    OpenAndShow(original, 1);
    session_.Edit(NoteField::Body, "written \u00B6");
    ASSERT_TRUE(session_.Save(SaveReason::SavePoint, now_).saved);
    EXPECT_EQ(Value(1, kSubjectKey), "caf\xE9 \xE6\x97");
    EXPECT_EQ(Value(1, kNoteKey), "written \xC2\xB6");
    session_.Edit(NoteField::Subject, session_.Show(1).subject + "!");
    ASSERT_TRUE(session_.Save(SaveReason::SavePoint, now_).saved);
    EXPECT_EQ(Value(1, kSubjectKey), "caf\uFFFD \uFFFD\uFFFD!");
    EXPECT_TRUE(Bytes().starts_with("\xEF\xBB\xBF[Notes]"));
}

TEST_F(NoteSessionTest, AUtf8FileTakesEveryScriptAndStoresItsLineBreaksAsPilcrows) {
    const std::string text = "\u041F\u0440\u0438\u0432\u0435\u0442\r\n\u65E5\u672C "
                             "\U0001F600 \u0645\u0631\u062D\u0628\u0627";
    for (const NotesEncoding profile : {kUtf8, kAnsi}) {
        Write(ReadBytes(TestData("notes_ascii.ini")));
        session_.Open(Path(), profile);
        session_.Show(1);
        const Insertion fit = session_.FitInsertion(NoteField::Body, ToLf(text), 1000);
        if (profile == kAnsi) {
            EXPECT_TRUE(fit.notStorable);
            EXPECT_EQ(fit.text, "\n  ");
            continue;
        }
        EXPECT_FALSE(fit.leftOut);
        session_.Edit(NoteField::Body, text);
        ASSERT_TRUE(session_.Save(SaveReason::SavePoint, now_).saved);
        EXPECT_EQ(Value(1, kNoteKey), "\u041F\u0440\u0438\u0432\u0435\u0442\xC2\xB6\xC2\xB6\u65E5"
                                      "\u672C \U0001F600 \u0645\u0631\u062D\u0628\u0627");
        NoteSession again;
        again.Open(Path(), kAnsi);
        EXPECT_EQ(again.Show(1).body, text);
    }
}

// A read of a file whose bytes do not decide keeps what the session had; a file converted or
// spoilt outside is what its bytes say.
TEST_F(NoteSessionTest, ARereadThatDoesNotDecideKeepsTheEncoding) {
    OpenAndShow(ReadBytes(TestData("notes_ascii.ini")));
    session_.Open(Path(), kUtf8);
    Write(Replaced(Bytes(), "Errands", "Changed outside"));
    EXPECT_EQ(session_.Show(1).subject, "Changed outside");
    EXPECT_EQ(session_.Encoding(), kUtf8);
    Write(Replaced(Bytes(), "Changed outside", "Caf\xE9"));
    EXPECT_EQ(session_.Show(1).subject, "Caf\u00E9");
    EXPECT_EQ(session_.Encoding(), kAnsi);
}

TEST_F(NoteSessionTest, AFileMadeAnewKeepsItsEncodingAndByteOrderMark) {
    OpenAndShow(ReadBytes(TestData("notes_utf8_byte_order_mark.ini")), 2);
    session_.Edit(NoteField::Body, "\u65E5\u672C\r\n");
    std::filesystem::remove(Path());
    const SaveOutcome outcome = session_.Save(SaveReason::SavePoint, now_);
    ASSERT_TRUE(outcome.saved);
    EXPECT_FALSE(outcome.message.empty());
    const std::string made = Bytes();
    EXPECT_TRUE(made.starts_with("\xEF\xBB\xBF[Notes]\r\nNotes=1;2;\r\n")) << made;
    EXPECT_NE(made.find("Subject=\u0417\u0430\u043C\u0435\u0442\u043A\u0430\r\n"),
              std::string::npos);
    EXPECT_NE(made.find("Note=\u65E5\u672C\xC2\xB6\xC2\xB6\r\n"), std::string::npos);
}

// The whole file converts at once, names and lines that are no note's included, as another
// implementation of Windows-1252 (Python's) converts it; a copy comes first, and edits still
// pending are saved in UTF-8 afterwards.
TEST_F(NoteSessionTest, AWindows1252FileConvertsToUtf8AfterACopy) {
    const std::string original = ReadBytes(TestData("notes_cp1252_every_byte.ini"));
    OpenAndShow(original, 2);
    const std::vector<HeldNote> before = {session_.Held(0), session_.Held(1)};
    session_.Edit(NoteField::Body, "pending \u041F");
    int copies = 0;
    const ConvertOutcome outcome = session_.ConvertToUtf8([&] {
        ++copies;
        EXPECT_EQ(Bytes(), original); // the copy is of the file as it was
    });
    EXPECT_TRUE(outcome.written);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(Bytes(), ReadBytes(TestData("notes_cp1252_every_byte_as_utf8.ini")));
    EXPECT_EQ(session_.Encoding(), kUtf8);
    EXPECT_EQ(session_.Stamp(), StampOf(Path()));
    for (int slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(session_.Held(slot).subject.text,
                  before[static_cast<std::size_t>(slot)].subject.text);
        EXPECT_EQ(session_.Held(slot).body.text, before[static_cast<std::size_t>(slot)].body.text);
    }
    EXPECT_TRUE(session_.Pending());
    ASSERT_TRUE(session_.Save(SaveReason::SavePoint, now_).saved);
    EXPECT_EQ(Value(2, kNoteKey), "pending \xD0\x9F");
    EXPECT_EQ(TemporaryLeftovers(dir_.Path()), 0);
}

// A notes file reached through a symbolic link is converted where it is; the link stays.
TEST_F(NoteSessionTest, ALinkedFileIsConvertedWhereItIs) {
    const std::string original = ReadBytes(TestData("notes_cp1252_every_byte.ini"));
    WriteBytes(dir_ / "real.ini", original);
    std::filesystem::create_symlink("real.ini", Path());
    session_.Open(Path(), kAnsi);
    EXPECT_TRUE(session_.ConvertToUtf8([] {}).written);
    EXPECT_TRUE(std::filesystem::is_symlink(Path()));
    EXPECT_EQ(ReadBytes(dir_ / "real.ini"),
              ReadBytes(TestData("notes_cp1252_every_byte_as_utf8.ini")));
}

TEST_F(NoteSessionTest, AConversionThatCannotBeDoneChangesNothing) {
    const std::string original = ReadBytes(TestData("notes_cp1252_every_byte.ini"));
    // No copy, no conversion.
    OpenAndShow(original);
    EXPECT_THROW(session_.ConvertToUtf8([] { throw StoreError("the disk is full"); }), StoreError);
    EXPECT_EQ(Bytes(), original);
    EXPECT_EQ(session_.Encoding(), kAnsi);
    // A file without a write bit is refused, as root too.
    std::filesystem::permissions(Path(), std::filesystem::perms::owner_read);
    EXPECT_THROW(session_.ConvertToUtf8([] {}), StoreError);
    std::filesystem::permissions(Path(), std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_write);
    EXPECT_EQ(Bytes(), original);
    EXPECT_EQ(session_.Encoding(), kAnsi);
    EXPECT_EQ(TemporaryLeftovers(dir_.Path()), 0);
}

// Bytes that read the same either way are not rewritten, nor copied: only what is written next
// is UTF-8.
TEST_F(NoteSessionTest, AFileThatNeedsNoNewBytesIsNotRewritten) {
    for (const char* file : {"notes_ascii.ini", "notes_utf8.ini"}) {
        OpenAndShow(ReadBytes(TestData(file)));
        const std::optional<FileStamp> stamp = StampOf(Path());
        bool copied = false;
        EXPECT_FALSE(session_.ConvertToUtf8([&] { copied = true; }).written) << file;
        EXPECT_FALSE(copied) << file;
        EXPECT_EQ(StampOf(Path()), stamp) << file;
        EXPECT_EQ(session_.Encoding(), kUtf8) << file;
    }
    NoteSession missing;
    missing.Open(dir_ / "missing.ini", kAnsi);
    EXPECT_FALSE(missing.ConvertToUtf8([] { FAIL() << "nothing to copy"; }).written);
    EXPECT_EQ(missing.Encoding(), kUtf8);
}

} // namespace
