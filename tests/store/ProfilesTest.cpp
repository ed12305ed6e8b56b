#include "store/Profiles.h"

#include <gtest/gtest.h>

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

TEST(Profiles, RemovesTheFirstWholeEntryWithItsSeparator) {
    struct Case {
        const char *users, *name, *after;
    };
    const Case cases[] = {
        {"Anne;Bob;", "Anne", "Bob;"},
        {"Anne;Bob;", "Bob", "Anne;"},
        {"Bobby;Bob;", "Bob", "Bobby;"}, // Bob within Bobby is left alone
        {"Bob;Anne;Bob;", "Bob", "Anne;Bob;"},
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
