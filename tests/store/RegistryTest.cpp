/*
 * Checks a Registry class that keeps keys and typed values in a text file laid out like a registry
 * export, while the value that starts the program at login lives in a desktop entry. A test opens
 * a key, which becomes the object's current key, and then reads or writes values in it. Writes
 * reach the disk at once, so the results are compared as raw bytes or through a second Registry on
 * the same location. A missing key is reported by the result of the call, whereas a file or value
 * that cannot be handled raises StoreError and leaves the file as it was. The last test covers the
 * two functions that translate between the run value and the entry's Exec line.
 */
#include "store/Registry.h"

#include "TempDir.h"
#include "store/HiveLayout.h"
#include "store/HiveText.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace store;

namespace {

// No hive exists when a test begins, and several tests rely on that: a missing file counts as an
// empty store, not as an error.
class RegistryTest : public ::testing::Test {
protected:
    HiveLocation Where() const {
        return {dir_ / "config" / "Quillet" / "registry.reg",
                dir_ / "config" / "autostart" / "Quillet.desktop"};
    }
    std::filesystem::path Hive() const { return Where().hiveFile; }
    std::filesystem::path Entry() const { return Where().autostartFile; }
    // copy_file fails when its target exists, so a test that uses a second fixture must remove the
    // hive first.
    void UseFixture(std::string_view name) {
        std::filesystem::create_directories(Hive().parent_path());
        std::filesystem::copy_file(TestData(name), Hive());
    }
    // The returned object still has the key open, so callers can read at once. EXPECT_TRUE is used
    // because the ASSERT macros return without a value and would not compile in a function that
    // returns one.
    Registry OpenAt(std::string_view key) {
        Registry reg(Where());
        EXPECT_TRUE(reg.OpenKey(key, false)) << key;
        return reg;
    }

    TempDir dir_;
};

// The mask strips the file type and leaves the permission bits. A path that cannot be examined
// gives 0, which fails any comparison with a real mode.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

TEST_F(RegistryTest, WritesTheHiveAsARegistryExport) {
    Registry reg(Where());
    ASSERT_TRUE(reg.OpenKey(store::hivelayout::kSettingsKey, true));
    reg.WriteFloat(store::hivelayout::kVersion, store::hivelayout::kVersionValue);
    reg.WriteBool(store::hivelayout::kLoadAtStartup, true);
    reg.WriteString(store::hivelayout::kUsers, "Anne;Bob;");
    // Closing is optional before another key is opened: Anne's key below is replaced by Bob's
    // without it.
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey(store::hivelayout::ProfileKey("Anne"), true));
    reg.WriteString(store::hivelayout::kPath2Ini, "C:\\notes \"Anne\".ini");
    reg.WriteInteger(store::hivelayout::kTop, -1);
    ASSERT_TRUE(reg.OpenKey(store::hivelayout::ProfileKey("Bob"), true));

    // The parent keys get headers although the test never opened them, and Bob's empty key is kept
    // as a bare header. The double 1.0 is 3FF0000000000000, written lowest byte first, and -1
    // becomes its 32-bit pattern ffffffff. Backslashes and quotes in text are escaped with a
    // backslash.
    EXPECT_EQ(ReadBytes(Hive()), "REGEDIT4\n"
                                 "\n"
                                 "[HKEY_CURRENT_USER\\Software]\n"
                                 "\n"
                                 "[HKEY_CURRENT_USER\\Software\\Velmarsh]\n"
                                 "\n"
                                 "[HKEY_CURRENT_USER\\Software\\Velmarsh\\Quillet]\n"
                                 "\"Version\"=hex:00,00,00,00,00,00,f0,3f\n"
                                 "\"LoadAtStartup\"=dword:00000001\n"
                                 "\"Users\"=\"Anne;Bob;\"\n"
                                 "\n"
                                 "[HKEY_CURRENT_USER\\Software\\Velmarsh\\Quillet\\Anne]\n"
                                 "\"Path2Ini\"=\"C:\\\\notes \\\"Anne\\\".ini\"\n"
                                 "\"Top\"=dword:ffffffff\n"
                                 "\n"
                                 "[HKEY_CURRENT_USER\\Software\\Velmarsh\\Quillet\\Bob]\n"
                                 "\n");
    // The settings are for the owner alone, both the file and the folder made for it. The last
    // check shows that no temporary file of the write stays behind.
    EXPECT_EQ(ModeOf(Hive()), 0600U);
    EXPECT_EQ(ModeOf(Hive().parent_path()), 0700U);
    EXPECT_EQ(TemporaryLeftovers(Hive().parent_path()), 0);
}

TEST_F(RegistryTest, ReadsEachKindByTheRules) {
    UseFixture("hive_reading_rules.reg");
    const Registry reg = OpenAt("\\Software\\Velmarsh\\Quillet\\Anne");
    EXPECT_EQ(reg.ReadString("Path2Ini"), "/home/anne/notes.ini");
    EXPECT_EQ(reg.ReadString("Text"), "say \"hi\" to C:\\temp");
    EXPECT_EQ(reg.ReadString("Empty"), "");
    EXPECT_EQ(reg.ReadString("Absent"), ""); // an absent string reads empty, without error
    // An empty name addresses the key's default value, which an export writes as "@".
    EXPECT_EQ(reg.ReadString(""), "default");
    EXPECT_TRUE(reg.ReadBool("Five")); // any non-zero DWORD is true
    EXPECT_FALSE(reg.ReadBool("Zero"));
    EXPECT_EQ(reg.ReadInteger("Minus"), -1);
    EXPECT_EQ(reg.ReadInteger("Last"), 731);
    EXPECT_EQ(reg.ReadFloat("Version"), 1.0);
    EXPECT_TRUE(reg.ValueExists("Empty"));
    EXPECT_FALSE(reg.ValueExists("Absent"));

    // The read methods differ in return type, so the helper takes the reader as auto and the
    // lambdas below wrap one method each.
    const auto raises = [&](auto read, const char* name) {
        EXPECT_THROW(read(name), StoreError) << name;
    };
    const auto readString = [&](const char* n) { return reg.ReadString(n); };
    const auto readInteger = [&](const char* n) { return reg.ReadInteger(n); };
    const auto readBool = [&](const char* n) { return reg.ReadBool(n); };
    const auto readFloat = [&](const char* n) { return reg.ReadFloat(n); };
    raises(readString, "Five"); // a string of another kind
    raises(readString, "Version");
    raises(readString, "Expand");
    raises(readInteger, "Absent");    // an absent integer
    raises(readInteger, "SaveDelai"); // an integer stored as a string
    raises(readInteger, "Version");
    raises(readBool, "Absent");
    raises(readBool, "Path2Ini");
    raises(readFloat, "Absent");
    raises(readFloat, "Short"); // not the eight bytes of a double
    raises(readFloat, "Five");
}

TEST_F(RegistryTest, KindsRoundTripAndNamesKeepTheCaseTheyWereCreatedWith) {
    Registry reg(Where());
    ASSERT_TRUE(reg.OpenKey("\\Software\\Velmarsh\\Quillet\\\u00C9mile", true));
    // EXPECT_EQ compares doubles exactly, so a detour through rounded decimal text would fail on
    // 0.1. Writing "F" and reading "f" shows that value names ignore case.
    for (const double value : {0.0, -0.0, 0.1, 1e300, -2.5}) {
        reg.WriteFloat("F", value);
        EXPECT_EQ(reg.ReadFloat("f"), value);
    }
    // The lowest value is written as a subtraction because 2147483648 does not fit an int; the
    // plain literal would have a wider type than its neighbours and the list would not compile.
    for (const std::int32_t value : {0, 1, -1, 2147483647, -2147483647 - 1}) {
        reg.WriteInteger("I", value);
        EXPECT_EQ(reg.ReadInteger("i"), value);
    }
    // The NUL is appended as a character because building the string from a literal stops at the
    // first NUL and would lose it.
    const std::string text = std::string("\\\"quoted\\\" \u00E9\u20AC \t and a NUL:") + '\0';
    reg.WriteString("Mixed", text);
    // This replaces the value just written instead of adding a second one, and the file goes on
    // spelling the name "Mixed".
    reg.WriteString("MIXED", text + "!");

    Registry other(Where());
    // The path differs from the created one in the case of each named level, the accented letter
    // included, so key lookup must fold more than ASCII.
    ASSERT_TRUE(other.OpenKey("\\SOFTWARE\\velmarsh\\QUILLET\\\u00E9MILE", false));
    EXPECT_EQ(other.ReadString("mixed"), text + "!");
    const std::string file = ReadBytes(Hive());
    EXPECT_NE(file.find("[HKEY_CURRENT_USER\\Software\\Velmarsh\\Quillet\\\u00C9mile]"),
              std::string::npos);
    EXPECT_NE(file.find("\"Mixed\"="), std::string::npos);
    EXPECT_EQ(file.find("MIXED"), std::string::npos);
}

TEST_F(RegistryTest, OpeningAMissingKeyFailsByItsResult) {
    Registry reg(Where());
    EXPECT_FALSE(reg.OpenKey(store::hivelayout::kSettingsKey, false));
    EXPECT_FALSE(reg.HasCurrentKey());
    // Without a current key the reads behave as if the value were absent: a string is empty, a
    // bool raises. Writes have no place to go and raise too.
    EXPECT_EQ(reg.ReadString(store::hivelayout::kUsers), "");
    EXPECT_THROW(reg.ReadBool(store::hivelayout::kLoadAtStartup), StoreError);
    EXPECT_FALSE(reg.ValueExists(store::hivelayout::kUsers));
    EXPECT_FALSE(reg.DeleteValue(store::hivelayout::kUsers));
    EXPECT_THROW(reg.WriteString(store::hivelayout::kUsers, "x"), StoreError);
    EXPECT_THROW(reg.WriteInteger(store::hivelayout::kTop, 1), StoreError);
    // None of the failed calls above may create the hive as a side effect.
    EXPECT_FALSE(std::filesystem::exists(Hive()));

    // A failed open also closes the key that was open.
    ASSERT_TRUE(reg.OpenKey(store::hivelayout::kSettingsKey, true));
    EXPECT_FALSE(reg.OpenKey(store::hivelayout::ProfileKey("Nobody"), false));
    EXPECT_THROW(reg.WriteString(store::hivelayout::kUsers, "x"), StoreError);
}

TEST_F(RegistryTest, RootSoftwareAndTheRunKeyAlwaysExist) {
    Registry reg(Where());
    // These keys are there without any hive file, and DeleteKey refuses them by returning false.
    for (const char* path : {"\\", "\\Software", "\\software\\microsoft\\windows",
                             "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"}) {
        EXPECT_TRUE(reg.KeyExists(path)) << path;
        EXPECT_TRUE(reg.OpenKey(path, false)) << path;
        EXPECT_FALSE(reg.DeleteKey(path)) << path;
    }
    // The built-in keys end here: the program's own parent key exists only once something has
    // created it.
    EXPECT_FALSE(reg.KeyExists(store::hivelayout::kMakerKey));
    EXPECT_FALSE(std::filesystem::exists(Hive()));
}

TEST_F(RegistryTest, DeletingAKeyTakesItsValuesAndSubKeysOnly) {
    Registry reg(Where());
    // "Annex" begins with "Anne" without lying below it, so it catches a deletion that compares
    // path prefixes without regard to the backslash. "Anne\Sub" does lie below and must go.
    for (const char* name : {"Anne", "Anne\\Sub", "Annex", "Bob"}) {
        ASSERT_TRUE(reg.OpenKey(store::hivelayout::ProfileKey(name), true));
        reg.WriteString(store::hivelayout::kPath2Ini, name);
    }
    // The settings key stays current during the deletions, so the reads further down also show
    // that deleting another key does not close it.
    ASSERT_TRUE(reg.OpenKey(store::hivelayout::kSettingsKey, false));
    reg.WriteString(store::hivelayout::kSingleUser, "Anne");
    reg.WriteString(store::hivelayout::kLastUser, "Anne");

    EXPECT_TRUE(reg.DeleteKey(store::hivelayout::ProfileKey("ANNE")));
    // The key went with the call before, whatever its case, so a second deletion finds nothing and
    // says so.
    EXPECT_FALSE(reg.DeleteKey(store::hivelayout::ProfileKey("Anne")));
    EXPECT_FALSE(reg.KeyExists(store::hivelayout::ProfileKey("Anne")));
    EXPECT_FALSE(reg.KeyExists(store::hivelayout::ProfileKey("Anne\\Sub")));
    EXPECT_TRUE(reg.KeyExists(store::hivelayout::ProfileKey("Annex")));
    EXPECT_TRUE(reg.KeyExists(store::hivelayout::ProfileKey("Bob")));
    EXPECT_EQ(reg.ReadString(store::hivelayout::kSingleUser), "Anne");
    EXPECT_EQ(reg.ReadString(store::hivelayout::kLastUser), "Anne");
    // The closing bracket is part of the search so that the header of "Annex" does not match.
    EXPECT_EQ(ReadBytes(Hive()).find("\\Anne]"), std::string::npos);

    // A key deleted while open is no place to write.
    ASSERT_TRUE(reg.OpenKey(store::hivelayout::ProfileKey("Bob"), false));
    Registry(Where()).DeleteKey(store::hivelayout::ProfileKey("Bob"));
    EXPECT_THROW(reg.WriteString(store::hivelayout::kPath2Ini, "x"), StoreError);
    // Reading from the vanished key is gentler than writing to it: the string counts as absent and
    // reads empty.
    EXPECT_EQ(reg.ReadString(store::hivelayout::kPath2Ini), "");
}

TEST_F(RegistryTest, DeletingAMissingValueIsNoError) {
    Registry reg(Where());
    ASSERT_TRUE(reg.OpenKey(store::hivelayout::kSettingsKey, true));
    reg.WriteString(store::hivelayout::kSingleUser, "Anne");
    // The name is matched without regard to case, so the deletion with the usual spelling on the
    // next line has nothing left to remove.
    EXPECT_TRUE(reg.DeleteValue("singleuser"));
    EXPECT_FALSE(reg.DeleteValue(store::hivelayout::kSingleUser));
    EXPECT_FALSE(reg.ValueExists(store::hivelayout::kSingleUser));
}

TEST_F(RegistryTest, AnEditOfTheFileBetweenTwoCallsIsSeen) {
    Registry reg(Where());
    ASSERT_TRUE(reg.OpenKey(store::hivelayout::kSettingsKey, true));
    reg.WriteString(store::hivelayout::kUsers, "Anne;");
    std::string text = ReadBytes(Hive());
    // The new text is one byte shorter, so this edit also changes the size of the file. The next
    // test takes that clue away.
    text.replace(text.find("Anne;"), 5, "Bob;");
    WriteBytes(Hive(), text);
    EXPECT_EQ(reg.ReadString(store::hivelayout::kUsers), "Bob;");
}

TEST_F(RegistryTest, AChangeByAnotherProcessIsSeenWhateverItsSize) {
    Registry reg(Where());
    ASSERT_TRUE(reg.OpenKey(store::hivelayout::kSettingsKey, true));
    reg.WriteString(store::hivelayout::kUsers, "Anne;");
    EXPECT_EQ(reg.ReadString(store::hivelayout::kUsers), "Anne;");
    // Replaced by a rename, as every writer does, with the same size and modification time.
    std::string text = ReadBytes(Hive());
    // Both texts have five characters, which keeps the size of the file equal.
    text.replace(text.find("Anne;"), 5, "Bobo;");
    struct stat st {};
    ASSERT_EQ(stat(Hive().c_str(), &st), 0);
    WriteBytes(dir_ / "replacement", text);
    // The times are copied to the nanosecond. With size and modification time equal, the
    // replacement can be recognised by its identity as another file, but not by a comparison of
    // those two.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / "replacement").c_str(), times, 0), 0);
    std::filesystem::rename(dir_ / "replacement", Hive());
    EXPECT_EQ(reg.ReadString(store::hivelayout::kUsers), "Bobo;");
    // A copy of the object shares what it read, and sees its writes.
    Registry copy = reg;
    copy.WriteString(store::hivelayout::kLastUser, "Bob");
    EXPECT_EQ(reg.ReadString(store::hivelayout::kLastUser), "Bob");
    EXPECT_EQ(Registry(Where()).OpenKey(store::hivelayout::kSettingsKey, false), true);
}

// As in the Windows registry: 512 levels and names of 255 characters at most, whatever their
// bytes in UTF-8.
TEST_F(RegistryTest, KeysNestDownTo512LevelsWithNamesOf255Characters) {
    std::string deep;
    for (int level = 0; level < 512; ++level) {
        deep += "\\k";
    }
    // The accented letter takes two bytes in UTF-8, so this name has 255 characters in 510 bytes.
    // A limit counted in bytes would refuse it.
    std::string longName = "\\Software\\";
    for (int c = 0; c < 255; ++c) {
        longName += "\u00e9";
    }
    Registry reg(Where());
    for (const std::string& path : {deep, longName}) {
        EXPECT_TRUE(reg.OpenKey(path, true));
        reg.WriteInteger("v", 1);
        EXPECT_EQ(Registry(Where()).KeyExists(path), true);
    }
    // One step past each limit: a 513th level and a 256th character. Creating such a key raises,
    // while merely looking for it returns false, since it cannot exist.
    for (const std::string& path : {deep + "\\k", longName + "e"}) {
        EXPECT_THROW(reg.OpenKey(path, true), StoreError);
        EXPECT_FALSE(reg.OpenKey(path, false));
    }
}

// Two keys 512 deep with names of 255 characters: 262 KB that read well, but each of their 1024
// keys is written with its whole path, 67 MB in all, which the next start would refuse. The
// write is refused instead, and the file and what the object reads stay as they were.
TEST_F(RegistryTest, AWriteThatWouldGrowPastTheReadLimitIsRefused) {
    const std::string name(255, 'k');
    std::string text = "REGEDIT4\n\n";
    std::string deepest;
    for (const char first : {'a', 'b'}) {
        // The first letter differs, so the paths part at the top level and share no key: 2 times
        // 512 levels make 1024 keys.
        std::string path = "\\" + std::string(1, first) + name.substr(1);
        for (int level = 1; level < 512; ++level) {
            path += "\\" + name;
        }
        // Naming the deepest key is enough, as its parents are implied when the file is read. This
        // keeps the input small.
        text += "[HKEY_CURRENT_USER" + path + "]\n\n";
        deepest = path;
    }
    std::filesystem::create_directories(Hive().parent_path());
    WriteBytes(Hive(), text);
    ASSERT_LT(text.size(), 300U * 1000);

    // Level n has a path of 256 * n bytes, and the sum over 512 levels is 33,619,968. Two branches
    // make 67,239,936 bytes before any brackets or root names, just above the 67,108,864 bytes of
    // 64 MiB.
    Registry reg = OpenAt(deepest);
    try {
        reg.WriteInteger("v", 1);
        ADD_FAILURE() << "written";
    } catch (const StoreError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write the settings file \"" + Hive().string() +
                                             "\": it would grow larger than 64 MiB, which no "
                                             "start could read");
    }
    EXPECT_TRUE(ReadBytes(Hive()) == text); // not printed: 67 MB when it fails
    // The value must not linger in memory after the refusal, or the object would report something
    // the file does not hold.
    EXPECT_FALSE(reg.ValueExists("v"));
    EXPECT_TRUE(Registry(Where()).KeyExists(deepest));
    EXPECT_THROW(Registry(Where()).OpenKey(deepest + "\\new", true), StoreError);
    EXPECT_TRUE(ReadBytes(Hive()) == text); // not printed: 67 MB when it fails
}

// The size found without the text is the text's, for every form a hive can take.
TEST_F(RegistryTest, TheSizeOfTheTextIsKnownBeforeItIsMade) {
    // The hand-made text adds forms with an effect on length: the default value, kind numbers of
    // one, two and three digits, an escaped quote and backslash in a name, and values without
    // data.
    const std::string typed = "REGEDIT4\n\n[HKEY_CURRENT_USER]\n@=hex(0):\n\"a\"=hex(1b):01\n"
                              "\"b\"=hex(100):01,02\n\"\\\"q\\\\\"=\"\\\\\"\n"
                              "[HKEY_CURRENT_USER\\x]\n\"e\"=hex:\n";
    for (const char* fixture : {"hive_reading_rules.reg", "hive_crlf_wrapped_export.reg",
                                "hive_hex3_binary.reg", "hive_cr_in_key_name.reg", ""}) {
        // The empty name at the end of the list selects the hand-made text instead of a fixture
        // file.
        const std::string bytes = *fixture ? ReadBytes(TestData(fixture)) : typed;
        const store::Hive hive = ParseHive(bytes, fixture);
        // The two functions have to be changed together: a new or altered form in SerializeHive
        // needs the same count in SerializedSize, or the limit would be judged by a wrong size.
        EXPECT_EQ(SerializedSize(hive), SerializeHive(hive).size()) << fixture;
    }
}

TEST_F(RegistryTest, ReadsAHandEditedExportWithCrLfCommentsAndWrappedHex) {
    UseFixture("hive_crlf_wrapped_export.reg");
    Registry reg = OpenAt(store::hivelayout::kSettingsKey);
    EXPECT_EQ(reg.ReadString(store::hivelayout::kUsers), "Anne;Bob;");
    EXPECT_EQ(reg.ReadFloat(store::hivelayout::kVersion), 1.0);
    EXPECT_TRUE(reg.KeyExists(store::hivelayout::kMakerKey)); // a parent the file does not name
    EXPECT_TRUE(reg.KeyExists(store::hivelayout::ProfileKey("Bob")));
    // Reading does not touch the file, so this write is what brings about the rewrite examined
    // below.
    reg.WriteString(store::hivelayout::kLastUser, "Bob");
    // The rewrite names the parents and keeps the empty key as its header line.
    const std::string file = ReadBytes(Hive());
    // Searching for the bracket followed directly by LF also shows that the rewritten headers no
    // longer end in CRLF.
    EXPECT_NE(file.find("[HKEY_CURRENT_USER\\Software\\Velmarsh]\n"), std::string::npos);
    EXPECT_NE(file.find("[HKEY_CURRENT_USER\\Software\\Velmarsh\\Quillet\\Bob]\n"),
              std::string::npos);
}

TEST_F(RegistryTest, AHiveThatCannotBeParsedIsReportedWithItsLineAndNeverOverwritten) {
    const std::pair<const char*, int> cases[] = {
        {"hive_malformed_line.reg", 5},   {"hive_unknown_kind.reg", 5},
        {"hive_truncated_hex.reg", 4},    {"hive_hex_cut_at_end.reg", 4},
        {"hive_bad_escape.reg", 4},       {"hive_unclosed_text.reg", 4},
        {"hive_short_dword.reg", 4},      {"hive_no_header.reg", 1},
        {"hive_value_before_key.reg", 3}, {"hive_other_root.reg", 3},
        {"hive_unclosed_key.reg", 3},     {"hive_too_deep.reg", 3},
        {"hive_long_key_name.reg", 5},
    };
    for (const auto& [fixture, line] : cases) {
        std::filesystem::remove(Hive());
        UseFixture(fixture);
        Registry reg(Where());
        try {
            // Asking for creation is the demanding case: treating the damaged file as empty would
            // let this call succeed and replace it.
            reg.OpenKey(store::hivelayout::kSettingsKey, true);
            ADD_FAILURE() << fixture << ": no error";
        } catch (const StoreError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(Hive().string()), std::string::npos) << message;
            EXPECT_NE(message.find("line " + std::to_string(line) + ":"), std::string::npos)
                << message;
        }
        // The object must go on raising after its first failure and not settle for an empty store
        // in memory.
        EXPECT_THROW(reg.KeyExists(store::hivelayout::kSettingsKey), StoreError) << fixture;
        EXPECT_THROW(reg.DeleteKey(store::hivelayout::kSettingsKey), StoreError) << fixture;
        EXPECT_EQ(ReadBytes(Hive()), ReadBytes(TestData(fixture))) << fixture;
    }
}

TEST_F(RegistryTest, AFolderInTheHivesPlaceRaisesNamingIt) {
    // A folder in the file's place must not pass for a missing hive, for which opening without
    // creation would simply return false.
    std::filesystem::create_directories(Hive());
    Registry reg(Where());
    try {
        reg.OpenKey(store::hivelayout::kSettingsKey, false);
        ADD_FAILURE() << "no error";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find(Hive().string()), std::string::npos) << e.what();
    }
    EXPECT_THROW(reg.OpenKey(store::hivelayout::kSettingsKey, true), StoreError);
    EXPECT_TRUE(std::filesystem::is_directory(Hive()));
}

TEST_F(RegistryTest, AnUnreadableHiveRaises) {
    // Permission checks do not hold root back, so the chmod below would have no effect for it.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    ASSERT_TRUE(Registry(Where()).OpenKey(store::hivelayout::kSettingsKey, true));
    ASSERT_EQ(chmod(Hive().c_str(), 0), 0);
    // The next action's object reads the file again.
    Registry reg(Where());
    // Returning false here would claim that the key does not exist, when the truth is that nobody
    // could look.
    EXPECT_THROW(reg.OpenKey(store::hivelayout::kSettingsKey, false), StoreError);
    EXPECT_THROW(reg.KeyExists(store::hivelayout::kSettingsKey), StoreError);
}

TEST_F(RegistryTest, ALineBreakCannotBeWritten) {
    Registry reg(Where());
    ASSERT_TRUE(reg.OpenKey(store::hivelayout::kSettingsKey, true));
    reg.WriteString(store::hivelayout::kUsers, "Anne;");
    const std::string before = ReadBytes(Hive());
    // LF and a lone CR are refused in values alike, and the lines below extend the rule to value
    // names and key names. Looking up such a key without creating it returns false instead of
    // raising.
    EXPECT_THROW(reg.WriteString(store::hivelayout::kUsers, "Anne;\nBob;"), StoreError);
    EXPECT_THROW(reg.WriteString(store::hivelayout::kUsers, "Anne;\r"), StoreError);
    EXPECT_THROW(reg.WriteInteger("Two\nLines", 1), StoreError);
    EXPECT_THROW(reg.OpenKey(store::hivelayout::ProfileKey("Two\nLines"), true), StoreError);
    EXPECT_FALSE(reg.OpenKey(store::hivelayout::ProfileKey("Two\nLines"), false));
    EXPECT_EQ(ReadBytes(Hive()), before);
}

// Forms that Quillet never writes itself but other programs may: a key name with a lone CR, and
// a binary value spelt hex(3). Both read, and a rewrite keeps them.
TEST_F(RegistryTest, FormsWrittenElsewhereReadAndSurviveARewrite) {
    UseFixture("hive_cr_in_key_name.reg");
    Registry reg(Where());
    ASSERT_TRUE(reg.OpenKey(store::hivelayout::ProfileKey("An\rne"), false));
    EXPECT_EQ(reg.ReadString(store::hivelayout::kPath2Ini), "/home/anne/notes.ini");
    // A carriage return in a name is accepted from a file but not from a caller, so such a key can
    // be opened yet not created.
    EXPECT_THROW(reg.OpenKey(store::hivelayout::ProfileKey("Bo\rb"), true), StoreError);

    std::filesystem::remove(Hive());
    UseFixture("hive_hex3_binary.reg");
    Registry other(Where());
    ASSERT_TRUE(other.OpenKey(store::hivelayout::kSettingsKey, false));
    EXPECT_EQ(other.ReadFloat(store::hivelayout::kVersion), 1.0);
    other.WriteInteger("Written", 1);
    // A copy keeps the current key, so it can read without opening the key again.
    EXPECT_EQ(Registry(other).ReadFloat(store::hivelayout::kVersion), 1.0);
    const std::string file = ReadBytes(Hive());
    // The data survives but the spelling does not: hex(3) is written back as plain hex. The kind
    // in "Expand" has no shorter form and keeps its number.
    EXPECT_NE(file.find("\"Version\"=hex:00,00,00,00,00,00,f0,3f\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\"Expand\"=hex(2):25,00,00,00\n"), std::string::npos) << file;
}

TEST_F(RegistryTest, TheRunValueIsTheAutostartEntry) {
    // The outer quotes wrap the path, while the quote, backslash and dollar sign inside stand as
    // they are. Escaping is left to the Exec line.
    const std::string runValue = "\"/opt/we ird\"q\\b$d/quillet\"";
    Registry reg(Where());
    ASSERT_TRUE(reg.OpenKey(store::hivelayout::kRunKey, false));
    EXPECT_FALSE(reg.ValueExists(store::hivelayout::kRunValue));
    EXPECT_EQ(reg.ReadString(store::hivelayout::kRunValue), "");
    EXPECT_FALSE(reg.DeleteValue(store::hivelayout::kRunValue));

    reg.WriteString(store::hivelayout::kRunValue, runValue);
    EXPECT_EQ(ReadBytes(Entry()), "[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Quillet\n"
                                  "Exec=\"/opt/we ird\\\\\"q\\\\\\\\b\\\\$d/quillet\"\n"
                                  "Terminal=false\n"
                                  "X-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(ModeOf(Entry()), 0600U);
    EXPECT_TRUE(reg.ValueExists("quillet"));
    EXPECT_EQ(Registry(Where()).OpenKey(store::hivelayout::kRunKey, false), true);
    EXPECT_EQ(reg.ReadString(store::hivelayout::kRunValue), runValue);
    EXPECT_THROW(reg.ReadInteger(store::hivelayout::kRunValue), StoreError);
    // The entry can hold a command and no other kind, so writes of the other kinds are refused
    // instead of landing in the hive.
    EXPECT_THROW(reg.WriteInteger(store::hivelayout::kRunValue, 1), StoreError);
    EXPECT_THROW(reg.WriteBool(store::hivelayout::kRunValue, true), StoreError);
    EXPECT_THROW(reg.WriteFloat(store::hivelayout::kRunValue, 1.0), StoreError);
    EXPECT_FALSE(std::filesystem::exists(Hive())); // the value lives in the entry only

    EXPECT_TRUE(reg.DeleteValue(store::hivelayout::kRunValue));
    // Deleting the value removes the whole file, not just its Exec line.
    EXPECT_FALSE(std::filesystem::exists(Entry()));
    EXPECT_FALSE(reg.ValueExists(store::hivelayout::kRunValue));
}

TEST_F(RegistryTest, AnAutostartEntryQuilletDidNotWriteIsReported) {
    std::filesystem::create_directories(Entry().parent_path());
    WriteBytes(Entry(), "[Desktop Entry]\nType=Application\nExec=quillet %U\n");
    Registry reg = OpenAt(store::hivelayout::kRunKey);
    // The value counts as present because an entry is there, even though its command cannot be
    // turned back into a run value. A caller that sees true must still expect the read to raise.
    EXPECT_TRUE(reg.ValueExists(store::hivelayout::kRunValue));
    EXPECT_THROW(reg.ReadString(store::hivelayout::kRunValue), StoreError);
    // Writing is refused as well, so the entry keeps its content until someone removes it.
    EXPECT_THROW(reg.WriteString(store::hivelayout::kRunValue, "/usr/bin/quillet"), StoreError);
    EXPECT_EQ(ReadBytes(Entry()), "[Desktop Entry]\nType=Application\nExec=quillet %U\n");
}

TEST_F(RegistryTest, TheAutostartEntryStartsThatVeryFile) {
    if (std::system("command -v gio >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "gio (GLib's desktop-entry launcher) is not installed";
    }
    // GLib looks for the program before it expands "%%", so a "%" is left out here.
    const auto folder = dir_ / "we ird\"q\\b$d `x`";
    std::filesystem::create_directories(folder);
    const auto program = folder / "quillet";
    const auto marker = dir_ / "started";
    // The script writes the path it was started by into the marker, which lets the test compare
    // the launched program with the one in the run value.
    WriteBytes(program, "#!/bin/sh\nprintf '%s' \"$0\" > '" + marker.string() + "'\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    Registry reg = OpenAt(store::hivelayout::kRunKey);
    reg.WriteString(store::hivelayout::kRunValue, "\"" + program.string() + "\"");

    // The path stands in single quotes for the shell, as the marker does in the script, so the
    // temporary folder must not have a single quote in its name.
    const std::string launch = "gio launch '" + Entry().string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(launch.c_str()), 0);
    // The launcher may return before the program has run, so the marker is awaited for up to 100
    // times 50 ms, five seconds in all.
    for (int wait = 0; wait < 100 && !std::filesystem::exists(marker); ++wait) {
        usleep(50000);
    }
    // The shell creates the marker when it sets up the redirection, before printf fills it, so the
    // file can exist while still empty.
    usleep(50000);
    EXPECT_EQ(ReadBytes(marker), program.string());
}

TEST(ExecLine, QuotesThePathAtBothLevelsAndReadsItBack) {
    struct Case {
        const char* runValue;
        const char* execLine;
    };
    // A percent sign is doubled because it starts a field code in an Exec line. A tab needs the
    // string layer alone and gets one backslash, whereas a backtick goes through both and gets
    // two. Non-ASCII letters and "=;#" pass unchanged.
    const Case cases[] = {
        {"\"/usr/bin/quillet\"", "\"/usr/bin/quillet\""},
        {"\"/opt/we ird\"q\\b$d/quillet\"", "\"/opt/we ird\\\\\"q\\\\\\\\b\\\\$d/quillet\""},
        {"\"/home/a b/`x`/100%/q\"", "\"/home/a b/\\\\`x\\\\`/100%%/q\""},
        {"\"/tmp/tab\there\"", "\"/tmp/tab\\there\""},
        {"\"/tmp/\u00E9t\u00E9/q=1;#x\"", "\"/tmp/\u00E9t\u00E9/q=1;#x\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExecLineFromRunValue(c.runValue), c.execLine);
        EXPECT_EQ(RunValueFromExecLine(c.execLine), c.runValue);
    }
    // The run value must begin and end with a quote and have something in between. An inner quote
    // is allowed as part of the path, so "a"b fails for its missing last quote, and a line break
    // is refused wherever it stands.
    for (const char* notQuoted : {"/usr/bin/quillet", "\"\"", "\"", "\"a\"b", "\"a\nb\""}) {
        EXPECT_THROW(ExecLineFromRunValue(notQuoted), StoreError) << notQuoted;
    }
    // The reverse direction accepts just what the forward one can produce: arguments, a bare
    // dollar or percent sign, an escape of an ordinary letter and an open quote are all foreign.
    // The answer is an empty optional, not an exception; it is Registry that raises for such an
    // entry.
    for (const char* foreign : {"quillet %U", "\"/a\" --tray", "\"/a$b\"", "\"/a%b\"", "\"/a\\q\"",
                                "\"/a\\\\q\"", "\"/a", "", "\\"}) {
        EXPECT_FALSE(RunValueFromExecLine(foreign).has_value()) << foreign;
    }
}
