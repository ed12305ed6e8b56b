#include "store/FileIo.h"

#include "FaultInjection.h"
#include "TempDir.h"
#include "store/IniFile.h"
#include "store/Layout.h"
#include "store/Registry.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace store;

namespace {

struct SaveCase {
    const char* name;
    // Lays out the folder; gives the file whose bytes the save replaces (its target after links).
    std::function<std::filesystem::path(const TempDir&)> prepare;
    // The save, on the same objects for the first try and the retry.
    std::function<void(const TempDir&)> save;
    std::string_view after; // the whole new file
};

constexpr std::string_view kNotes =
    "[Notes]\r\nNotes=1;\r\n[1]\r\nSubject=old\r\nNote=old body\r\n";
constexpr std::string_view kNotesAfter =
    "[Notes]\r\nNotes=1;\r\n[1]\r\nSubject=new\r\nNote=new body\r\n";
constexpr std::string_view kNewNotes = "[1]\r\nSubject=new\r\nNote=new body\r\n";
constexpr std::string_view kHive = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n\n"
                                   "[HKEY_CURRENT_USER\\Software\\Velmarsh]\n\n"
                                   "[HKEY_CURRENT_USER\\Software\\Velmarsh\\Quillet]\n"
                                   "\"Users\"=\"Anne;\"\n\n";

void SaveNote(const std::filesystem::path& path) {
    IniFile(path).WriteStrings("1", {{"Subject", "new"}, {"Note", "new body"}});
}

std::optional<std::string> BytesIfAny(const std::filesystem::path& path) {
    if (!std::filesystem::exists(std::filesystem::symlink_status(path))) {
        return std::nullopt;
    }
    return ReadBytes(path);
}

const std::vector<SaveCase>& SaveCases() {
    static const std::vector<SaveCase> cases = {
        {"a notes save",
         [](const TempDir& dir) {
             WriteBytes(dir / "notes.ini", kNotes);
             return dir / "notes.ini";
         },
         [](const TempDir& dir) { SaveNote(dir / "notes.ini"); }, kNotesAfter},
        {"a new notes file", [](const TempDir& dir) { return dir / "notes.ini"; },
         [](const TempDir& dir) { SaveNote(dir / "notes.ini"); }, kNewNotes},
        {"a hive write",
         [](const TempDir& dir) {
             std::filesystem::create_directories(dir / "Quillet");
             WriteBytes(dir / "Quillet" / "registry.reg", kHive);
             return dir / "Quillet" / "registry.reg";
         },
         [](const TempDir& dir) {
             Registry reg({dir / "Quillet" / "registry.reg", dir / "autostart" / "Q.desktop"});
             reg.OpenKey(layout::kSettingsKey, false);
             reg.WriteString(layout::kUsers, "Anne;Bob;");
         },
         "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n\n[HKEY_CURRENT_USER\\Software\\Velmarsh]\n\n"
         "[HKEY_CURRENT_USER\\Software\\Velmarsh\\Quillet]\n\"Users\"=\"Anne;Bob;\"\n\n"},
        {"a write through a symbolic link",
         [](const TempDir& dir) {
             std::filesystem::create_directories(dir / "real");
             WriteBytes(dir / "real" / "notes.ini", kNotes);
             std::filesystem::create_symlink("real/notes.ini", dir / "notes.ini");
             return dir / "real" / "notes.ini";
         },
         [](const TempDir& dir) { SaveNote(dir / "notes.ini"); }, kNotesAfter},
    };
    return cases;
}

int LeftoversBelow(const std::filesystem::path& folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        count += entry.path().filename().string().front() == '.' ? 1 : 0;
    }
    return count;
}

// The words a failed save may say: what failed, and the error that was injected.
::testing::AssertionResult RightWords(const std::string& message, fault::Mode mode, bool written) {
    const char* why = mode == fault::Mode::Eio ? "Input/output error" : "No space left on device";
    const bool known =
        message.starts_with("Cannot write the file \"") ||
        message.starts_with("Cannot read the file \"") ||
        message.starts_with("Cannot follow the link \"") ||
        (message.find("\" was written but could not be flushed to disk: ") != std::string::npos);
    if (!known || message.find(why) == std::string::npos) {
        return ::testing::AssertionFailure() << "unexpected words: " << message;
    }
    if (written != (message.find("was written") != std::string::npos)) {
        return ::testing::AssertionFailure() << "the words do not match the file: " << message;
    }
    return ::testing::AssertionSuccess();
}

} // namespace

// The Nth system call of a save fails, for every N until the save goes through untouched: the
// file is the old one byte for byte or the new one whole, the error says what happened, no
// temporary file stays, and the same save tried again works.
TEST(FaultInjection, EveryFailedCallOfASaveReachesTheCallerAndLosesNothing) {
    int casesRun = 0;
    for (const SaveCase& c : SaveCases()) {
        for (const fault::Mode mode :
             {fault::Mode::Eio, fault::Mode::Enospc, fault::Mode::ShortWrite}) {
            for (long n = 1;; ++n) {
                TempDir dir;
                const std::filesystem::path target = c.prepare(dir);
                const std::optional<std::string> before = BytesIfAny(target);
                std::optional<std::string> error;
                bool fired = false;
                {
                    const fault::Armed armed(mode, n);
                    try {
                        c.save(dir);
                    } catch (const StoreError& e) {
                        error = e.what();
                    }
                    fired = fault::Now().fired;
                }
                const std::string where = std::string(c.name) + ", mode " +
                                          std::to_string(static_cast<int>(mode)) + ", call " +
                                          std::to_string(n);
                const std::optional<std::string> now = BytesIfAny(target);
                if (error) {
                    const bool written = now == std::optional<std::string>(c.after);
                    EXPECT_TRUE(now == before || written) << where;
                    EXPECT_TRUE(RightWords(*error, mode, written && now != before)) << where;
                } else {
                    EXPECT_EQ(now, std::optional<std::string>(c.after)) << where;
                }
                EXPECT_EQ(LeftoversBelow(dir.Path()), 0) << where;
                EXPECT_NO_THROW(c.save(dir)) << where;
                EXPECT_EQ(BytesIfAny(target), std::optional<std::string>(c.after)) << where;
                if (c.name == std::string_view("a write through a symbolic link")) {
                    EXPECT_TRUE(std::filesystem::is_symlink(dir / "notes.ini")) << where;
                }
                ++casesRun;
                if (!fired) {
                    EXPECT_FALSE(error.has_value()) << where << ": " << *error;
                    break;
                }
            }
        }
    }
    std::printf("fault cases run: %d\n", casesRun);
}

TEST(FaultInjection, AFailedLookAtALinkIsNeverTakenForAFile) {
    TempDir dir;
    std::filesystem::create_directories(dir / "real");
    WriteBytes(dir / "real" / "notes.ini", kNotes);
    std::filesystem::create_symlink("real/notes.ini", dir / "notes.ini");
    {
        const fault::Armed armed(fault::Mode::Eio, 0);
        store::Sys().lstat = [](const char*, struct stat*) {
            errno = EACCES;
            return -1;
        };
        EXPECT_THROW(SaveNote(dir / "notes.ini"), StoreError);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "notes.ini"));
    EXPECT_EQ(ReadBytes(dir / "real" / "notes.ini"), kNotes);
}

TEST(FileIo, AFileItsUserMayNotWriteIsNeverReplaced) {
    TempDir dir;
    for (const mode_t mode : {0444, 0400, 0555}) {
        WriteBytes(dir / "notes.ini", kNotes);
        ASSERT_EQ(chmod((dir / "notes.ini").c_str(), mode), 0);
        std::filesystem::create_directories(dir / "Quillet");
        WriteBytes(dir / "Quillet" / "registry.reg", kHive);
        ASSERT_EQ(chmod((dir / "Quillet" / "registry.reg").c_str(), mode), 0);
        Registry reg({dir / "Quillet" / "registry.reg", dir / "autostart" / "Q.desktop"});
        ASSERT_TRUE(reg.OpenKey(layout::kSettingsKey, false));

        const std::function<void()> saves[] = {
            [&] { SaveNote(dir / "notes.ini"); },
            [&] { reg.WriteString(layout::kUsers, "Bob;"); },
        };
        for (const auto& save : saves) {
            try {
                save();
                ADD_FAILURE() << "mode " << mode << ": written";
            } catch (const StoreError& e) {
                EXPECT_NE(std::string(e.what()).find("\": it is read-only"), std::string::npos)
                    << e.what();
            }
        }
        EXPECT_EQ(ReadBytes(dir / "notes.ini"), kNotes);
        EXPECT_EQ(ReadBytes(dir / "Quillet" / "registry.reg"), kHive);
        EXPECT_EQ(reg.ReadString(layout::kUsers), "Anne;");
        std::filesystem::remove(dir / "notes.ini");
        std::filesystem::remove(dir / "Quillet" / "registry.reg");
    }
}

TEST(FileIo, RemovesOnlyTheLeftoversOfItsOwnFile) {
    TempDir dir;
    std::filesystem::create_directories(dir / "real");
    WriteBytes(dir / "real" / "notes.ini", kNotes);
    std::filesystem::create_symlink("real/notes.ini", dir / "notes.ini");
    const char* leftovers[] = {".notes.ini.Ab3xY9", ".notes.ini.000000", ".notes.ini.zzZZ99"};
    const char* others[] = {".notes.ini.Ab3xY",  ".notes.ini.Ab3xY99", ".notes.ini.Ab-xY9",
                            "notes.ini.Ab3xY9",  ".notes.ini",         ".notes.ini.Ab3xY9.1",
                            ".other.ini.Ab3xY9", "..notes.ini.Ab3xY9"};
    for (const char* name : leftovers) {
        WriteBytes(dir / "real" / name, "old");
    }
    for (const char* name : others) {
        WriteBytes(dir / "real" / name, "keep");
    }
    WriteBytes(dir / "target", "keep");
    std::filesystem::create_symlink("../target", dir / "real" / ".notes.ini.LnK123");
    std::filesystem::create_directory(dir / "real" / ".notes.ini.Dir123");
    WriteBytes(dir / ".notes.ini.Ab3xY9", "beside the link, not the file");

    EXPECT_EQ(RemoveLeftoverTemporaries(dir / "notes.ini"), 3);
    for (const char* name : leftovers) {
        EXPECT_FALSE(std::filesystem::exists(dir / "real" / name)) << name;
    }
    for (const char* name : others) {
        EXPECT_EQ(ReadBytes(dir / "real" / name), "keep") << name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "real" / ".notes.ini.LnK123"));
    EXPECT_EQ(ReadBytes(dir / "target"), "keep");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "real" / ".notes.ini.Dir123"));
    EXPECT_TRUE(std::filesystem::exists(dir / ".notes.ini.Ab3xY9"));
    EXPECT_EQ(ReadBytes(dir / "real" / "notes.ini"), kNotes);
    // A missing folder or file is no error.
    EXPECT_EQ(RemoveLeftoverTemporaries(dir / "missing" / "notes.ini"), 0);
}

TEST(FileIo, ALeftoverOfAnotherUserStays) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can make a file of another user";
    }
    TempDir dir;
    WriteBytes(dir / ".notes.ini.Ab3xY9", "theirs");
    ASSERT_EQ(chown((dir / ".notes.ini.Ab3xY9").c_str(), 65534, 65534), 0);
    EXPECT_EQ(RemoveLeftoverTemporaries(dir / "notes.ini"), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / ".notes.ini.Ab3xY9"));
}
