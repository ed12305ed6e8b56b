#include "store/Profiles.h"

#include "TempDir.h"
#include "store/DateText.h"
#include "store/HiveKey.h"
#include "store/Layout.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

using namespace store;

using Items = std::vector<std::string>;

TEST(Profiles, SplitsTheListAtEachSeparator) {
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
        EXPECT_EQ(SplitProfileList(users), items) << users;
    }
}

TEST(Profiles, PreselectsTheLastItemEqualToLastUser) {
    EXPECT_EQ(PreselectIndex({"Anne", "Bob", "Anne"}, "Anne"), 2);
    EXPECT_EQ(PreselectIndex({"Anne", "Bob"}, "Bob"), 1);
    EXPECT_EQ(PreselectIndex({"Anne", "Bob"}, "bob"), 0); // case-sensitive
    EXPECT_EQ(PreselectIndex({"Anne", "Bob"}, ""), 0);
    EXPECT_EQ(PreselectIndex({"Anne", ""}, ""), 1);
    EXPECT_EQ(PreselectIndex({}, "Anne"), -1);
}

TEST(Profiles, RemovesEveryWholeEntryWithItsSeparator) {
    struct Case {
        const char *users, *name, *after;
    };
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
    EXPECT_EQ(CheckNewProfileName("Anne Marie"), ProfileNameProblem::None);
    EXPECT_EQ(CheckNewProfileName("  "), ProfileNameProblem::None);
    EXPECT_EQ(CheckNewProfileName("Anne;Bob"), ProfileNameProblem::Separator);
    EXPECT_EQ(CheckNewProfileName("Anne\\Bob"), ProfileNameProblem::Backslash);
    EXPECT_EQ(CheckNewProfileName("Anne\nBob"), ProfileNameProblem::LineBreak);
    EXPECT_EQ(CheckNewProfileName("Anne\r"), ProfileNameProblem::LineBreak);
}

TEST(Profiles, WelcomeNoteNamesTheProfileAndTheFile) {
    EXPECT_EQ(WelcomeNoteText("Anne", "/home/anne/My notes.ini"),
              "User Anne was successfully created and configured. A new file was created to "
              "save notes named \"/home/anne/My notes.ini\".");
}

namespace {

class CreateProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        Registry reg(Where());
        const HiveKey settings(reg, layout::kSettingsKey, true);
        settings->WriteString(layout::kUsers, "Anne;");
    }
    HiveLocation Where() const {
        return {dir_ / "Quillet" / "registry.reg", dir_ / "autostart" / "Quillet.desktop"};
    }
    std::string Setting(std::string_view name) const {
        Registry reg(Where());
        const HiveKey settings(reg, layout::kSettingsKey);
        return settings->ReadString(name);
    }
    std::string Path2Ini(std::string_view profile) const {
        Registry reg(Where());
        const HiveKey key(reg, layout::ProfileKey(profile));
        return key.Opened() ? key->ReadString(layout::kPath2Ini) : "<no key>";
    }

    TempDir dir_;
};

} // namespace

TEST_F(CreateProfileTest, ANewFileGetsTheWelcomeNote) {
    const std::filesystem::path notes = dir_ / "bob.ini";
    Registry reg(Where());
    // 3 March 2001, 14:05:09 in the test's own time zone.
    std::tm when{};
    when.tm_year = 101, when.tm_mon = 2, when.tm_mday = 3, when.tm_hour = 14, when.tm_min = 5,
    when.tm_sec = 9, when.tm_isdst = -1;
    EXPECT_TRUE(CreateProfile(reg, "Bob \u20AC\u4E00", notes.string(), std::mktime(&when)).created);
    EXPECT_EQ(Setting(layout::kUsers), "Anne;Bob \u20AC\u4E00;");
    EXPECT_EQ(Path2Ini("Bob \u20AC\u4E00"), notes.string());
    const std::string date = DateTimeToCp1252(std::mktime(&when));
    // The welcome text in Windows-1252: the euro sign stays, a character it cannot hold is "?".
    EXPECT_EQ(ReadBytes(notes), "[0]\r\nSubject=User successfully created\r\nDate=" + date +
                                    "\r\nNote=User Bob \x80? was successfully created and "
                                    "configured. A new file was created to save notes named \"" +
                                    notes.string() + "\".\r\n[Notes]\r\nNotes=0;\r\n");
}

TEST_F(CreateProfileTest, AFileWithANoteListIsLeftAlone) {
    const std::filesystem::path notes = dir_ / "notes.ini";
    const std::string bytes = "[Notes]\nNotes=5;\n[5]\nSubject=Kept\n";
    WriteBytes(notes, bytes);
    Registry reg(Where());
    EXPECT_TRUE(CreateProfile(reg, "Bob", notes.string(), 0).created);
    EXPECT_EQ(ReadBytes(notes), bytes);
    EXPECT_EQ(Setting(layout::kUsers), "Anne;Bob;");

    const std::filesystem::path other = dir_ / "other.ini";
    WriteBytes(other, "[Mine]\r\nkey=value\r\n");
    CreateProfile(reg, "Carl", other.string(), 0);
    const std::string made = ReadBytes(other);
    EXPECT_EQ(made.rfind("[Mine]\r\nkey=value\r\n[0]\r\n", 0), 0U) << made;
    EXPECT_NE(made.find("\r\n[Notes]\r\nNotes=0;\r\n"), std::string::npos);
}

// A name whose profile key the list names already would make two entries of one profile.
TEST_F(CreateProfileTest, ANameListedAlreadyIsRefusedAndNothingChanges) {
    {
        Registry reg(Where());
        const HiveKey key(reg, layout::ProfileKey("Anne"), true);
        key->WriteString(layout::kPath2Ini, "/notes/anne.ini");
    }
    const std::filesystem::path hive = Where().hiveFile;
    const std::string before = ReadBytes(hive);
    const std::filesystem::path notes = dir_ / "anne2.ini";
    for (const char* name : {"Anne", "ANNE"}) {
        Registry reg(Where());
        const ProfileCreation made = CreateProfile(reg, name, notes.string(), 0);
        EXPECT_FALSE(made.created) << name;
        EXPECT_EQ(made.listedAs, "Anne") << name;
    }
    EXPECT_EQ(ReadBytes(hive), before);
    EXPECT_FALSE(std::filesystem::exists(notes));
}

// The notes file comes first: one that cannot be made leaves the hive as it was, and the same
// profile made afterwards is listed once.
TEST_F(CreateProfileTest, ANotesFileThatCannotBeMadeRegistersNothing) {
    const std::filesystem::path hive = Where().hiveFile;
    const std::string before = ReadBytes(hive);
    WriteBytes(dir_ / "plain", "a file, not a folder\n");
    Registry reg(Where());
    EXPECT_THROW(CreateProfile(reg, "Bob", (dir_ / "plain" / "bob.ini").string(), 0), StoreError);
    EXPECT_EQ(ReadBytes(hive), before);
    EXPECT_EQ(Path2Ini("Bob"), "<no key>");

    const std::filesystem::path good = dir_ / "bob.ini";
    EXPECT_TRUE(CreateProfile(reg, "Bob", good.string(), 0).created);
    EXPECT_EQ(Setting(layout::kUsers), "Anne;Bob;");
    EXPECT_EQ(Path2Ini("Bob"), good.string());
}
