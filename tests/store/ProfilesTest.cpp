/*
 * Checks how the stored profile list, a string in which a semicolon ends each name, is split,
 * searched and edited, and how a new profile is made. The plain tests pass literal strings and
 * touch no files. The fixture tests work in a temporary folder: SetUp stores a list naming Anne,
 * CreateProfile writes a notes file and registry values, and the helpers read the outcome back
 * through new Registry objects or as raw bytes. The objects share no memory set up here; they meet
 * in the hive file that Where names.
 */
#include "store/Profiles.h"

#include "TempDir.h"
#include "store/DateText.h"
#include "store/HiveKey.h"
#include "store/HiveLayout.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

using namespace store;

using Items = std::vector<std::string>;

TEST(Profiles, SplitsTheListAtEachSeparator) {
    // It is the separators that make items: "Anne;;Bob;" has three and yields three items, the
    // middle one empty, while an empty string has none and yields none. Spaces belong to the name,
    // and duplicates are matched with regard to case.
    const std::pair<const char*, Items> cases[] = {
        {"Anne;Bob;", {"Anne", "Bob"}},
        {"Anne;Bob", {"Anne"}}, // a name without its separator is no item
        {"Anne;;Bob;", {"Anne", "", "Bob"}},
        {";", {""}},
        {"", {}},
        {" Anne ;", {" Anne "}},
        // A list made by hand may name one twice: it is one item, where it first stands.
        {"Anne;Bob;Anne;", {"Anne", "Bob"}},
        {"Bob;;Anne;;Bob;", {"Bob", "", "Anne"}},
        {"Anne;anne;", {"Anne", "anne"}},
    };
    for (const auto& [users, items] : cases) {
        // The input is added to the message because a failure inside the loop reports the same
        // source line for all cases.
        EXPECT_EQ(SplitProfileList(users), items) << users;
    }
}

TEST(Profiles, PreselectsTheLastItemEqualToLastUser) {
    // The result is a zero-based index. Anne stands at 0 and 2, and the later match wins.
    EXPECT_EQ(PreselectIndex({"Anne", "Bob", "Anne"}, "Anne"), 2);
    EXPECT_EQ(PreselectIndex({"Anne", "Bob"}, "Bob"), 1);
    EXPECT_EQ(PreselectIndex({"Anne", "Bob"}, "bob"), 0); // case-sensitive
    // With no match the first item is chosen, so 0 can mean either a match or the fallback. An
    // empty name does match an empty item, which gives 1 on the next line.
    EXPECT_EQ(PreselectIndex({"Anne", "Bob"}, ""), 0);
    EXPECT_EQ(PreselectIndex({"Anne", ""}, ""), 1);
    // An empty list has no valid index, not even the fallback 0, hence -1.
    EXPECT_EQ(PreselectIndex({}, "Anne"), -1);
}

TEST(Profiles, RemovesEveryWholeEntryWithItsSeparator) {
    struct Case {
        const char *users, *name, *after;
    };
    // The edited list comes back as text, so whatever is not removed keeps its place and spelling.
    // Removing the empty name from "Anne;;Bob;" takes out one bare semicolon. Names are matched by
    // case here, unlike in EntrySharingKey.
    const Case cases[] = {
        {"Anne;Bob;", "Anne", "Bob;"},
        {"Anne;Bob;", "Bob", "Anne;"},
        {"Bobby;Bob;", "Bob", "Bobby;"},   // Bob within Bobby is left alone
        {"Bob;Anne;Bob;", "Bob", "Anne;"}, // a name listed twice does not come back
        {"Bob;Bob;", "Bob", ""},
        {"Anne;Bob;", "bob", "Anne;Bob;"},
        {"Anne;;Bob;", "", "Anne;Bob;"},
        {"Anne;Bob", "Bob", "Anne;Bob"}, // trailing text is no entry
        {"", "Anne", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemoveProfileEntry(c.users, c.name), c.after) << c.users << " - " << c.name;
    }
}

// A backslash separates levels in a key path, so a name that holds one can lead to a key outside
// its own, and an empty name adds no level at all. A single space is an ordinary name.
TEST(Profiles, NeverDeletesAKeyThatAnotherNameWouldAddress) {
    EXPECT_TRUE(ProfileKeyMayBeDeleted("Anne"));
    EXPECT_TRUE(ProfileKeyMayBeDeleted(" "));
    EXPECT_FALSE(ProfileKeyMayBeDeleted(""));
    EXPECT_FALSE(ProfileKeyMayBeDeleted("..\\Velmarsh"));
    EXPECT_FALSE(ProfileKeyMayBeDeleted("Anne\\"));
}

TEST(Profiles, FindsTheEntryWhoseKeyANameWouldShare) {
    struct Case {
        const char *users, *name;
        std::optional<std::string> entry;
    };
    // The entry is returned as the list spells it, not as the caller did: "bOB" gives "Bob". The
    // third case holds a capital and a small e with acute as UTF-8 bytes, so folding case for
    // ASCII alone would not pass.
    const Case cases[] = {
        {"Anne;Bob;", "Bob", "Bob"},
        {"Anne;Bob;", "bOB", "Bob"}, // key names compare without regard to case
        {"\xc3\x89mile;", "\xc3\xa9MILE", "\xc3\x89mile"},
        {"Anne;Bob;", "Bo", std::nullopt},
        {"Anne;Bobby;", "Bob", std::nullopt},
        {"Anne;Bob", "Bob", std::nullopt}, // trailing text is no entry
        {"", "Anne", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EntrySharingKey(c.users, c.name), c.entry) << c.users << " - " << c.name;
    }
}

TEST(Profiles, ChecksNewNames) {
    // The refused characters are those with a meaning in storage: a semicolon would split the list
    // entry, a backslash would add a key level, and the hive accepts no line break in a value. A
    // lone carriage return counts as a line break, even at the end.
    EXPECT_EQ(CheckNewProfileName("Anne Marie"), ProfileNameProblem::None);
    EXPECT_EQ(CheckNewProfileName("  "), ProfileNameProblem::None);
    EXPECT_EQ(CheckNewProfileName("Anne;Bob"), ProfileNameProblem::Separator);
    EXPECT_EQ(CheckNewProfileName("Anne\\Bob"), ProfileNameProblem::Backslash);
    EXPECT_EQ(CheckNewProfileName("Anne\nBob"), ProfileNameProblem::LineBreak);
    EXPECT_EQ(CheckNewProfileName("Anne\r"), ProfileNameProblem::LineBreak);
}

TEST(Profiles, WelcomeNoteNamesTheProfileAndTheFile) {
    // A newly made notes file carries this sentence after "Note=", so a change of wording also
    // breaks the byte comparison in the encoding test below.
    EXPECT_EQ(WelcomeNoteText("Anne", "/home/anne/My notes.ini"),
              "User Anne was successfully created and configured. A new file was created to "
              "save notes named \"/home/anne/My notes.ini\".");
}

namespace {

class CreateProfileTest : public ::testing::Test {
protected:
    // Starting from a list that already holds a name lets the tests see that a new one goes behind
    // it and that the old one survives.
    void SetUp() override {
        Registry reg(Where());
        const HiveKey settings(reg, store::hivelayout::kSettingsKey, true);
        settings->WriteString(store::hivelayout::kUsers, "Anne;");
    }
    // The "Quillet" folder is not made here, so the first write in SetUp has to create it along
    // with the hive.
    HiveLocation Where() const {
        return {dir_ / "Quillet" / "registry.reg", dir_ / "autostart" / "Quillet.desktop"};
    }
    // A new Registry is built for the read, so the answer comes from what was stored and not from
    // the object the test wrote with.
    std::string Setting(std::string_view name) const {
        Registry reg(Where());
        const HiveKey settings(reg, store::hivelayout::kSettingsKey);
        return settings->ReadString(name);
    }
    std::string Path2Ini(std::string_view profile) const {
        return ProfileValue(profile, store::hivelayout::kPath2Ini);
    }
    std::string ProfileValue(std::string_view profile, std::string_view name) const {
        Registry reg(Where());
        const HiveKey key(reg, store::hivelayout::ProfileKey(profile));
        // ReadString gives "" for an absent value, so a missing key needs an answer of its own to
        // be told apart from a key without that value.
        return key.Opened() ? key->ReadString(name) : "<no key>";
    }

    // GoogleTest builds a new fixture object for each test, so no test sees the hive or notes
    // files of another.
    TempDir dir_;
};

} // namespace

// In the encoding chosen for it: a UTF-8 file holds a path and a name in any script, a
// Windows-1252 one shows what it cannot hold as "?".
TEST_F(CreateProfileTest, ANewFileGetsTheWelcomeNoteInTheChosenEncoding) {
    const std::filesystem::path home = dir_ / "\u65E5\u672C \u30C7\u30A4\u30D6"; // a Japanese home
    std::filesystem::create_directory(home);
    // 3 March 2001, 14:05:09 in the test's own time zone.
    std::tm when{};
    // In std::tm years count from 1900 and months from 0, so 101 and 2 mean March 2001. The -1
    // leaves it to mktime to find out whether daylight saving time applies.
    when.tm_year = 101, when.tm_mon = 2, when.tm_mday = 3, when.tm_hour = 14, when.tm_min = 5,
    when.tm_sec = 9, when.tm_isdst = -1;
    const std::time_t now = std::mktime(&when);
    // Windows-1252 has the euro sign as byte 0x80 but lacks the second character, so the name is
    // stored there as "Bob \x80?": one question mark for a character, not for each of its three
    // UTF-8 bytes.
    const std::string name = "Bob \u20AC\u4E00";
    struct Case {
        NotesEncoding chosen;
        std::string file, storedName, storedPath, value;
    };
    const Case cases[] = {
        {NotesEncoding::Utf8, "utf8.ini", name, (home / "utf8.ini").string(), "UTF-8"},
        {NotesEncoding::Windows1252, "ansi.ini", "Bob \x80?",
         (dir_ / "?? ???" / "ansi.ini").string(), "Windows-1252"},
    };
    for (const Case& c : cases) {
        Registry reg(Where());
        // The file name makes the profile names differ. With the same name twice, the second round
        // would be refused as already listed.
        const std::string profile = name + " " + c.file;
        const std::filesystem::path notes = home / c.file;
        const ProfileCreation made = CreateProfile(reg, profile, notes.string(), now, c.chosen);
        EXPECT_TRUE(made.created);
        EXPECT_EQ(made.encoding, c.chosen);
        // The chosen encoding governs the notes file alone: the registry returns the full path
        // even where the file shows question marks.
        EXPECT_EQ(Path2Ini(profile), notes.string());
        EXPECT_EQ(ProfileValue(profile, store::hivelayout::kNotesEncoding), c.value);
        const std::string storedProfile =
            c.chosen == NotesEncoding::Utf8 ? profile : c.storedName + " " + c.file;
        // Comparing the whole file fixes the order of the sections and the CRLF line ends. The
        // expected date comes from DateTimeToStored itself, so its format is not tested here.
        EXPECT_EQ(ReadBytes(notes),
                  "[0]\r\nSubject=User successfully created\r\nDate=" +
                      DateTimeToStored(now, c.chosen) + "\r\nNote=User " + storedProfile +
                      " was successfully created and configured. A new file was created to save "
                      "notes named \"" +
                      c.storedPath + "\".\r\n[Notes]\r\nNotes=0;\r\n")
            << c.value;
    }
    EXPECT_EQ(Setting(store::hivelayout::kUsers),
              "Anne;" + name + " utf8.ini;" + name + " ansi.ini;");
}

// The encoding is the file's: an existing file whose bytes decide it keeps it, whatever the
// choice, and the profile records it.
TEST_F(CreateProfileTest, AnExistingFileKeepsItsOwnEncoding) {
    Registry reg(Where());
    const std::filesystem::path ansi = dir_ / "ansi.ini";
    // The bytes FC DF are not valid UTF-8, so they settle the encoding. The literal is split
    // because the "e" would otherwise be read as a further digit of the \xDF escape.
    WriteBytes(ansi, "[Mine]\r\nGreeting=Gr\xFC\xDF"
                     "e\r\n");
    const ProfileCreation made = CreateProfile(reg, "Carl", ansi.string(), 0, NotesEncoding::Utf8);
    EXPECT_EQ(made.encoding, NotesEncoding::Windows1252);
    EXPECT_EQ(ProfileValue("Carl", store::hivelayout::kNotesEncoding), "Windows-1252");
    EXPECT_NE(ReadBytes(ansi).find("Note=User Carl was"), std::string::npos);

    const std::filesystem::path utf8 = dir_ / "utf8.ini";
    // These Cyrillic letters are valid multi-byte UTF-8, which outweighs the Windows-1252 passed
    // below. As the file already has a note list, it must also stay the same to the byte.
    const std::string listed =
        "[Notes]\nNotes=5;\n[5]\nSubject=\u041F\u0440\u0438\u0432\u0435\u0442\n";
    WriteBytes(utf8, listed);
    EXPECT_EQ(CreateProfile(reg, "Dora", utf8.string(), 0, NotesEncoding::Windows1252).encoding,
              NotesEncoding::Utf8);
    EXPECT_EQ(ProfileValue("Dora", store::hivelayout::kNotesEncoding), "UTF-8");
    EXPECT_EQ(ReadBytes(utf8), listed);
}

TEST_F(CreateProfileTest, AFileWithANoteListIsLeftAlone) {
    const std::filesystem::path notes = dir_ / "notes.ini";
    const std::string bytes = "[Notes]\nNotes=5;\n[5]\nSubject=Kept\n";
    WriteBytes(notes, bytes);
    Registry reg(Where());
    EXPECT_TRUE(CreateProfile(reg, "Bob", notes.string(), 0, NotesEncoding::Utf8).created);
    EXPECT_EQ(ReadBytes(notes), bytes);
    EXPECT_EQ(Setting(store::hivelayout::kUsers), "Anne;Bob;");

    const std::filesystem::path other = dir_ / "other.ini";
    // This file has a section but no note list, so the welcome note and a list are appended behind
    // what it holds.
    WriteBytes(other, "[Mine]\r\nkey=value\r\n");
    CreateProfile(reg, "Carl", other.string(), 0, NotesEncoding::Utf8);
    const std::string made = ReadBytes(other);
    // Searching backwards from position 0 can match at the start alone, so this is a test for a
    // prefix.
    EXPECT_EQ(made.rfind("[Mine]\r\nkey=value\r\n[0]\r\n", 0), 0U) << made;
    EXPECT_NE(made.find("\r\n[Notes]\r\nNotes=0;\r\n"), std::string::npos);
}

// A name whose profile key the list names already would make two entries of one profile.
TEST_F(CreateProfileTest, ANameListedAlreadyIsRefusedAndNothingChanges) {
    {
        // SetUp lists Anne without giving her a key. With a path stored here, a refused creation
        // that still overwrote it would show in the hive's bytes.
        Registry reg(Where());
        const HiveKey key(reg, store::hivelayout::ProfileKey("Anne"), true);
        key->WriteString(store::hivelayout::kPath2Ini, "/notes/anne.ini");
    }
    const std::filesystem::path hive = Where().hiveFile;
    const std::string before = ReadBytes(hive);
    const std::filesystem::path notes = dir_ / "anne2.ini";
    for (const char* name : {"Anne", "ANNE"}) {
        Registry reg(Where());
        const ProfileCreation made =
            CreateProfile(reg, name, notes.string(), 0, NotesEncoding::Utf8);
        EXPECT_FALSE(made.created) << name;
        EXPECT_EQ(made.listedAs, "Anne") << name;
    }
    EXPECT_EQ(ReadBytes(hive), before);
    // The refusal has to come before the notes file is made, or a stray file would be left behind.
    EXPECT_FALSE(std::filesystem::exists(notes));
}

// A stored list may end with a name that lacks its separator, which lists nothing: the new name
// is listed on its own.
TEST_F(CreateProfileTest, ANewNameIsListedOnItsOwnAfterAListCutShort) {
    // Plain appending would turn "Anne;Bob" into "Anne;BobCarl;", a single wrong name. The
    // unfinished "Bob" is dropped first, which gives "Anne;Carl;".
    for (const auto& [stored, expected] :
         {std::pair{"Anne;Bob", "Anne;Carl;"}, std::pair{"Bob", "Carl;"}, std::pair{"", "Carl;"}}) {
        {
            Registry reg(Where());
            const HiveKey settings(reg, store::hivelayout::kSettingsKey, true);
            settings->WriteString(store::hivelayout::kUsers, stored);
        }
        Registry reg(Where());
        const std::filesystem::path notes = dir_ / "carl.ini";
        std::filesystem::remove(notes);
        // From the second round on, Carl's key is still in the hive while the list no longer names
        // him. Creation succeeds because the list decides, not the key.
        EXPECT_TRUE(CreateProfile(reg, "Carl", notes.string(), 0, NotesEncoding::Utf8).created);
        EXPECT_EQ(Setting(store::hivelayout::kUsers), expected) << stored;
    }
}

// The notes file comes first: one that cannot be made leaves the hive as it was, and the same
// profile made afterwards is listed once.
TEST_F(CreateProfileTest, ANotesFileThatCannotBeMadeRegistersNothing) {
    const std::filesystem::path hive = Where().hiveFile;
    const std::string before = ReadBytes(hive);
    // A path below a regular file cannot be created by any user, so the failure does not depend on
    // permissions and also occurs for root.
    WriteBytes(dir_ / "plain", "a file, not a folder\n");
    Registry reg(Where());
    EXPECT_THROW(
        CreateProfile(reg, "Bob", (dir_ / "plain" / "bob.ini").string(), 0, NotesEncoding::Utf8),
        StoreError);
    EXPECT_EQ(ReadBytes(hive), before);
    EXPECT_EQ(Path2Ini("Bob"), "<no key>");

    const std::filesystem::path good = dir_ / "bob.ini";
    // The same Registry object is used again on purpose: the exception must leave it fit for work.
    EXPECT_TRUE(CreateProfile(reg, "Bob", good.string(), 0, NotesEncoding::Utf8).created);
    EXPECT_EQ(Setting(store::hivelayout::kUsers), "Anne;Bob;");
    EXPECT_EQ(Path2Ini("Bob"), good.string());
}
