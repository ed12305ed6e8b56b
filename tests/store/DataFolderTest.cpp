/*
 * Checks how a profile name becomes a single folder name below the data folder, and how stamps
 * turn into text and back. The kNames table drives both the rules for each name and the test that
 * its entries never collide, and a random run then puts thousands of names through the same rules.
 * Ordinary names pass unchanged, awkward bytes become % and two hex digits, and overlong names are
 * cut and closed with ~ and sixteen more characters.
 */
#include "store/DataFolder.h"

#include "FaultInjection.h"
#include "TempDir.h"
#include "store/StoreError.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>

namespace {

struct NameCase {
    std::string profile;
    std::string folder; // empty: only the general rules are checked
};

class ProfileFolderNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(ProfileFolderNameTest, StaysOneComponentInsideTheDataFolder) {
    const NameCase& c = GetParam();
    const std::string folder = store::ProfileFolderName(c.profile);
    if (!c.folder.empty()) {
        EXPECT_EQ(folder, c.folder);
    }
    EXPECT_FALSE(folder.empty());
    // A leading dot would hide the folder, or as ".." lead out of the root.
    EXPECT_NE(folder.front(), '.');
    EXPECT_EQ(folder.find('/'), std::string::npos);
    EXPECT_EQ(folder.find('\0'), std::string::npos);
    EXPECT_LE(folder.size(), 255U);
    const std::filesystem::path root = "/data/Quillet";
    // Normalising folds dots away: a folder named ".." would give the parent /data instead of
    // /data/Quillet.
    EXPECT_EQ(store::ProfileDataFolder(root, c.profile).lexically_normal().parent_path(), root);
    EXPECT_EQ(store::ProfileFolderName(c.profile), folder) << "the same name, the same folder";
}

// Only a leading dot is escaped, so "../../etc" keeps its later dots. The empty name becomes a
// lone %, which stays unique because a real % turns into %25.
const NameCase kNames[] = {
    {"Anne", "Anne"},
    {"Anne Marie-Claire_2.0", "Anne Marie-Claire_2.0"},
    {"anne", "anne"},
    {"Élodie", "Élodie"},
    {"a/b", "a%2Fb"},
    {"../../etc", "%2E.%2F..%2Fetc"},
    {"..", "%2E."},
    {".", "%2E"},
    {".hidden", "%2Ehidden"},
    {"", "%"},
    {"%", "%25"},
    {"100%2F", "100%252F"},
    {"~", "%7E"},
    {"tab\there", "tab%09here"},
    {std::string("nul\0in", 6), "nul%00in"},
    {"\xff\xfe", "%FF%FE"},
    {"\xc3", "%C3"},        // a character cut short
    {"\xc2\x85", "%C2%85"}, // a C1 control, well formed
    {"a\\b:c*d?", "a%5Cb%3Ac%2Ad%3F"},
    {std::string(300, 'a'), ""},
    {std::string(299, 'a') + "b", ""},
    {std::string(70, '/'), ""},
    {[] {
         std::string s;
         // 150 two-byte characters make 300 bytes, past the 255 allowed.
         for (int i = 0; i < 150; ++i) {
             s += "é";
         }
         return s;
     }(),
     ""},
};
INSTANTIATE_TEST_SUITE_P(Names, ProfileFolderNameTest, testing::ValuesIn(kNames));

TEST(ProfileFolderName, NoTwoNamesShareAFolder) {
    std::set<std::string> folders;
    for (const NameCase& c : kNames) {
        EXPECT_TRUE(folders.insert(store::ProfileFolderName(c.profile)).second) << c.profile;
    }
    // A name that looks like another's escape or hash stays apart from it.
    EXPECT_NE(store::ProfileFolderName("%2F"), store::ProfileFolderName("/"));
    const std::string longName(300, 'a');
    const std::string cut = store::ProfileFolderName(longName);
    // Were this equal, a profile named like the cut form would share the long name's folder.
    EXPECT_NE(store::ProfileFolderName(cut), cut);
}

// Names made of the bytes that matter most, at every length up to well past the cut.
TEST(ProfileFolderName, RandomNamesKeepTheRulesAndStayApart) {
    // The fixed seed makes a failing name come up again on the next run.
    std::mt19937 random(2024);
    // Mixing whole UTF-8 sequences with stray bytes yields both valid and broken characters.
    std::string alphabet = "./%~-_ aZ9\xc3\xa9\xe2\x82\xac\xff\x80\n";
    // NUL is appended separately because the literal would end there.
    alphabet += '\0';
    std::map<std::string, std::string> nameOf;
    for (int round = 0; round < 20000; ++round) {
        std::string name(random() % 260, ' ');
        for (char& c : name) {
            c = alphabet[random() % alphabet.size()];
        }
        const std::string folder = store::ProfileFolderName(name);
        ASSERT_FALSE(folder.empty());
        ASSERT_NE(folder.front(), '.') << name;
        ASSERT_EQ(folder.find('/'), std::string::npos) << name;
        ASSERT_EQ(folder.find('\0'), std::string::npos) << name;
        ASSERT_LE(folder.size(), 255U) << name;
        // emplace keeps an earlier entry, so a name drawn twice passes and only a different name
        // with the same folder fails.
        const auto [at, added] = nameOf.emplace(folder, name);
        ASSERT_TRUE(added || at->second == name)
            << "\"" << name << "\" and \"" << at->second << "\" share " << folder;
    }
}

TEST(ProfileFolderName, LongNamesAreCutBetweenCharacters) {
    std::string accents;
    for (int i = 0; i < 150; ++i) {
        accents += "é";
    }
    const std::string folder = store::ProfileFolderName(accents);
    const std::size_t tilde = folder.rfind('~');
    ASSERT_NE(tilde, std::string::npos);
    EXPECT_EQ(folder.size() - tilde, 17U);
    // Each é stays as two bytes, so a cut between characters leaves ~ at an even offset.
    EXPECT_EQ(tilde % 2, 0U) << "a two-byte character was split";
    EXPECT_LE(tilde, 180U);

    const std::string slashes = store::ProfileFolderName(std::string(70, '/'));
    // Each slash becomes the three bytes %2F, so a clean cut falls on a multiple of three.
    EXPECT_EQ(slashes.find('~') % 3, 0U) << "an escape was split";
}

TEST(Stamps, RoundTripAndRefuseWhatIsNotOne) {
    const store::Stamp s{2024, 2, 29, 7, 5, 9};
    EXPECT_EQ(store::StampText(s), "2024-02-29-070509");
    store::Stamp parsed;
    ASSERT_TRUE(store::ParseStampText("2024-02-29-070509", parsed));
    EXPECT_EQ(parsed, s);
    // Each text breaks one rule, such as length, a field's range, a separator or a non-digit;
    // "-024" keeps the right length, so the sign itself must be refused.
    for (const char* bad : {"2024-02-29-07050", "2024-13-01-000000", "2024-00-01-000000",
                            "2024-01-32-000000", "2024-01-01-240000", "2024-01-01-006000",
                            "2024/01/01-000000", "2024-01-01-00000x", "-024-01-01-000000"}) {
        EXPECT_FALSE(store::ParseStampText(bad, parsed)) << bad;
    }
}

} // namespace
