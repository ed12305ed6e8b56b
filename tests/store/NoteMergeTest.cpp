// Merging versions of the notes: each rule on a small fixture (base, ours, theirs, expected),
// reading a version from a file, the history that tells the base, the names of conflict copies
// and the subject of the other version.

#include "store/NoteMerge.h"

#include "TempDir.h"
#include "store/NoteList.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <random>
#include <string>

using namespace store;

namespace {

std::filesystem::path Case(std::string_view name) {
    return TestData("merge") / name;
}

// The fixtures of tests/data/merge/<case>: the base (none for a merge without one), ours (the
// session's version with its edit), theirs (the notes file as it is now), and what the notes file
// must hold after the merge.
struct Fixture {
    std::optional<BaseVersion> base;
    NoteVersion ours, theirs;
    std::string theirsBytes, expected;
};

Fixture Load(std::string_view name) {
    Fixture f;
    const std::filesystem::path dir = Case(name);
    if (std::filesystem::exists(dir / "base.ini")) {
        f.base = BaseOf(ReadNoteVersion(ReadBytes(dir / "base.ini")));
    }
    f.ours = ReadNoteVersion(ReadBytes(dir / "ours.ini"));
    f.theirsBytes = ReadBytes(dir / "theirs.ini");
    f.theirs = ReadNoteVersion(f.theirsBytes);
    f.expected = ReadBytes(dir / "expected.ini");
    return f;
}

TEST(NoteMergeTest, EachRuleOnItsFixture) {
    struct Row {
        const char* name;
        std::int32_t keeps; // the note being edited here
        int twice, overRemoval;
    };
    const Row rows[] = {
        {"changed_outside", -1, 0, 0},          // taken
        {"changed_here", -1, 0, 0},             // kept
        {"changed_apart", -1, 0, 0},            // the subject here, the body outside: both
        {"changed_both", -1, 1, 0},             // the file's in the note, ours beside it
        {"changed_both_while_edited", 2, 1, 0}, // the edit in the note, the file's beside it
        {"added_outside", -1, 0, 0},            // in the file's order
        {"added_both", -1, 0, 0},
        {"added_both_one_id", -1, 1, 0}, // ours under a new ID
        {"removed_outside", -1, 0, 0},
        {"removed_outside_edited_here", -1, 0, 1}, // an edit wins over a removal
        {"removed_here_changed_outside", -1, 0, 1},
        {"other_bytes_kept", -1, 0, 0}, // the file's order, comments, junk, unlisted sections
        {"no_base", -1, 1, 0},          // only adds; a note that differs is kept twice
    };
    for (const Row& row : rows) {
        const Fixture f = Load(row.name);
        const BaseVersion* base = f.base ? &*f.base : nullptr;
        const MergeResult result = MergeNotes(base, f.theirs, f.ours, row.keeps);
        const IniFile ini(Case(row.name) / "theirs.ini");
        EXPECT_EQ(MergedBytes(ini, f.theirsBytes, f.theirs, result.merged), f.expected) << row.name;
        EXPECT_EQ(static_cast<int>(result.report.keptTwice.size()), row.twice) << row.name;
        EXPECT_EQ(static_cast<int>(result.report.keptOverRemoval.size()), row.overRemoval)
            << row.name;
        // The same merge again adds nothing: a merge cut short and done again, or done on both
        // machines, gives the same file.
        const NoteVersion once = ReadNoteVersion(f.expected);
        const MergeResult again = MergeNotes(base, once, f.ours, row.keeps);
        EXPECT_EQ(MergedBytes(ini, f.expected, once, again.merged), f.expected) << row.name;
    }
}

// Many changes at once take the INI layer's quick way (one pass for the erasures, new sections
// appended without a search each); the bytes must be those that the same changes made one by
// one leave, on files of every shape.
TEST(NoteMergeTest, ManyChangesAtOnceLeaveTheBytesOfChangesOneByOne) {
    std::mt19937 random(19);
    const std::vector<std::string> names = {"1", "2", "3", " 2 ", "Notes", "x"};
    const std::vector<std::string> keys = {"Subject", "Note", " note", "Date"};
    const IniFile ini("/nowhere/notes.ini");
    for (int round = 0; round < 400; ++round) {
        std::string text = round % 3 == 0 ? "\xEF\xBB\xBF" : "";
        const std::string eol = round % 2 == 0 ? "\r\n" : "\n";
        for (int line = 0, lines = static_cast<int>(random() % 12); line < lines; ++line) {
            switch (random() % 4) {
            case 0:
                text += "[" + names[random() % names.size()] + "]";
                break;
            case 1:
                text += keys[random() % keys.size()] + "=v" + std::to_string(line);
                break;
            case 2:
                text += "; a comment";
                break;
            default:
                break;
            }
            text += eol;
        }
        if (round % 5 == 0 && !text.empty()) {
            text.pop_back(); // cut short
        }
        std::deque<std::string> owned; // what the changes point into
        std::vector<IniFile::Change> changes;
        // In half the rounds the sections erased are never written, which the quick way takes.
        const bool apart = round % 2 == 1;
        for (int n = 8 + static_cast<int>(random() % 20); n > 0; --n) {
            const bool erase = random() % 4 == 0;
            const std::size_t pick =
                apart ? (erase ? random() % 4 : 4 + random() % 2) : random() % names.size();
            owned.push_back(names[pick] + (!erase && random() % 3 == 0 ? "new" : ""));
            const std::string& section = owned.back();
            if (erase) {
                changes.push_back({section, std::nullopt, {}});
            } else {
                owned.push_back("w" + std::to_string(n));
                changes.push_back({section, keys[random() % keys.size()], owned.back()});
            }
        }
        std::string inTurn = text;
        for (const IniFile::Change& change : changes) {
            inTurn = ini.ChangedBytes(inTurn, {change});
        }
        ASSERT_EQ(ini.ChangedBytes(text, changes), inTurn) << "round " << round << ": " << text;
    }
}

TEST(NoteMergeTest, TheOtherVersionsSubjectStaysWithinFiftyCharacters) {
    EXPECT_EQ(OtherVersionSubject("Errands"), "Errands (other version)");
    EXPECT_EQ(OtherVersionSubject(""), " (other version)");
    const std::string fifty(50, 'x');
    EXPECT_EQ(OtherVersionSubject(fifty), std::string(34, 'x') + " (other version)");
    // Windows-1252 bytes count one a character; a UTF-8 character is never cut in two.
    EXPECT_EQ(OtherVersionSubject(std::string(40, '\xE9')),
              std::string(34, '\xE9') + " (other version)");
    std::string utf8;
    for (int i = 0; i < 40; ++i) {
        utf8 += "\xC3\xA9";
    }
    EXPECT_EQ(OtherVersionSubject(utf8), utf8.substr(0, 68) + " (other version)");
}

TEST(NoteMergeTest, AVersionIsReadWholeWhateverTheFileHolds) {
    std::string text = "\xEF\xBB\xBF[Notes]\r\nNotes=";
    for (int id = 1; id <= 300; ++id) {
        text += std::to_string(id) + ";";
    }
    text += "2;\r\n[1]\r\nSubject=one\r\nNote=a\xB6\xB6"
            "b\r\n[+5]\r\n[007]\r\n[400]\r\nSubject=unlisted\r\n";
    VersionFlaws flaws;
    const NoteVersion v = ReadNoteVersion(text, &flaws);
    EXPECT_EQ(v.list.size(), 300U); // beyond the capacity, the repeated 2 once
    EXPECT_FALSE(flaws.badList);
    EXPECT_FALSE(flaws.noList);
    EXPECT_EQ(v.Note(1), (MergeNote{"one", "",
                                    "a\xB6\xB6"
                                    "b"}));
    EXPECT_EQ(v.withoutSection.size(), 299U);
    EXPECT_EQ(v.unlisted, (std::unordered_set<std::int32_t>{400}));

    ReadNoteVersion("[Notes]\r\nNotes=5;x;6;\r\n", &flaws);
    EXPECT_TRUE(flaws.badList);
    EXPECT_EQ(ReadNoteVersion("[Notes]\r\nNotes=5;x;6;\r\n").list, (std::vector<std::int32_t>{5}));
    ReadNoteVersion("[1]\r\nSubject=no list\r\n", &flaws);
    EXPECT_TRUE(flaws.noList);
}

// Which earlier version another one grew from, as the history tells it.
TEST(NoteMergeTest, TheHistoryTellsTheVersionAnotherGrewFrom) {
    const auto version = [](const std::vector<std::pair<std::int32_t, std::string>>& notes) {
        NoteVersion v;
        for (auto& [id, body] : notes) {
            v.list.push_back(id);
            v.notes[id] = MergeNote{"s", "d", body};
        }
        return v;
    };
    const NoteVersion v0 = version({{1, "a"}, {2, "b"}, {3, "c"}});
    const NoteVersion v1 = version({{1, "a here"}, {2, "b"}, {3, "c"}});
    const NoteVersion v2 = version({{1, "a here"}, {2, "b"}, {3, "c"}, {4, "added here"}});
    NoteHistory history;
    EXPECT_FALSE(history.BaseFor(v0).has_value());
    for (const NoteVersion* v : {&v0, &v1, &v2}) {
        history.Hold(*v);
    }
    struct Row {
        const char* name;
        NoteVersion other;
        std::optional<NoteVersion> base; // none: nothing tells
        bool newest;
    };
    const Row rows[] = {
        {"grew from the version held now",
         version({{1, "a here"}, {2, "b out"}, {3, "c"}, {4, "added here"}}), v2, true},
        {"grew from before both edits here (a sibling)",
         version({{1, "a"}, {2, "b out"}, {3, "c"}}), v0, false},
        {"lacks the note added here", version({{1, "a here"}, {2, "b out"}, {3, "c"}}), v1, false},
        {"removed a note: that tells nothing",
         version({{1, "a here"}, {2, "b"}, {4, "added here"}}), v2, true},
        {"shares nothing", version({{7, "x"}, {1, "other"}}), std::nullopt, false},
    };
    for (const Row& row : rows) {
        const std::optional<NoteHistory::Base> base = history.BaseFor(row.other);
        ASSERT_EQ(base.has_value(), row.base.has_value()) << row.name;
        if (base) {
            EXPECT_EQ(base->notes, BaseOf(*row.base)) << row.name;
            EXPECT_EQ(base->newest, row.newest) << row.name;
        }
    }
}

TEST(NoteMergeTest, SurplusNotesAreTheLastButTheOneKept) {
    NoteVersion v;
    for (std::int32_t id = 1; id <= 6; ++id) {
        v.list.push_back(id);
        v.notes[id] = MergeNote{"s" + std::to_string(id), "", ""};
    }
    const NoteVersion surplus = TakeSurplus(v, 3, 5);
    EXPECT_EQ(v.list, (std::vector<std::int32_t>{1, 2, 5}));
    EXPECT_EQ(surplus.list, (std::vector<std::int32_t>{3, 4, 6}));
    EXPECT_EQ(surplus.Note(4).subject, "s4");
    EXPECT_FALSE(v.Lists(4));
    EXPECT_EQ(
        NotesFileText(surplus),
        "[Notes]\r\nNotes=3;4;6;\r\n[3]\r\nSubject=s3\r\nDate=\r\nNote=\r\n[4]\r\nSubject=s4\r\n"
        "Date=\r\nNote=\r\n[6]\r\nSubject=s6\r\nDate=\r\nNote=\r\n");
}

TEST(NoteMergeTest, ConflictCopiesAreKnownByTheirSyncProgramsNames) {
    using Kind = ConflictCopyName::Kind;
    struct Row {
        const char* name;
        std::optional<Kind> kind;
        const char* from;
    };
    const Row rows[] = {
        {"notes.sync-conflict-20240601-140509-ABCDEF7.ini", Kind::Syncthing, "ABCDEF7"},
        {"notes (conflicted copy 2024-06-01 140509).ini", Kind::Nextcloud, ""},
        {"notes (laptop's conflicted copy 2024-06-01).ini", Kind::Dropbox, "laptop"},
        {"notes (Anne's PC's conflicted copy 2024-06-01).ini", Kind::Dropbox, "Anne's PC"},
        {"notes (beyond 250 notes).ini", Kind::Surplus, ""},
        // The sync programs' temporary files, Quillet's own, and look-alikes.
        {"notes.ini", std::nullopt, ""},
        {".syncthing.notes.ini.tmp", std::nullopt, ""},
        {".notes.ini.~1a2b", std::nullopt, ""},
        {".notes.ini.quillet-tmp-Ab3xY9", std::nullopt, ""},
        {"notes.sync-conflict-20240601-140509-abcdef7.ini", std::nullopt, ""},
        {"notes.sync-conflict-2024-06-01-140509-ABCDEF7.ini", std::nullopt, ""},
        {"notes.sync-conflict-20240601-140509-ABCDEF7.txt", std::nullopt, ""},
        {"other.sync-conflict-20240601-140509-ABCDEF7.ini", std::nullopt, ""},
        {"notes (conflicted copy 2024-06-01).ini", std::nullopt, ""},
        {"notes ('s conflicted copy 2024-06-01).ini", std::nullopt, ""},
        {"notes (copy).ini", std::nullopt, ""},
    };
    for (const Row& row : rows) {
        const std::optional<ConflictCopyName> found = ConflictCopyOf(row.name, "notes.ini");
        ASSERT_EQ(found.has_value(), row.kind.has_value()) << row.name;
        if (found) {
            EXPECT_EQ(found->kind, *row.kind) << row.name;
            EXPECT_EQ(found->from, row.from) << row.name;
        }
    }
    EXPECT_EQ(ConflictCopyOf("Notes.sync-conflict-20240601-140509-ABCDEF7", "Notes")->kind,
              Kind::Syncthing);
    EXPECT_EQ(SurplusFileName("notes.ini"), "notes (beyond 250 notes).ini");
}

} // namespace
