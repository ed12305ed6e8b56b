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
    // A failure may leave a temporary file that no longer serves (a second name of the file in
    // place, or one made before the write had to go in place), which the next start removes.
    bool startRemovesLeftover = false;
    // Written in place: the next start's repair runs before the file is looked at.
    bool inPlace = false;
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

// The session's "made anew": a file that is back in the meantime is read rather than replaced.
void MakeAnew(const std::filesystem::path& path) {
    try {
        CreateFileAtomically(path, kNewNotes, WriteOptions{});
    } catch (const FileExistsError&) {
        ASSERT_TRUE(std::filesystem::exists(path));
    }
}

// A file system without RENAME_NOREPLACE, for as long as it lives.
class NoRenameNoReplace {
public:
    NoRenameNoReplace() : plain_(Sys().renameat2) {
        Sys().renameat2 = [](int, const char*, int, const char*, unsigned) {
            errno = EINVAL;
            return -1;
        };
    }
    ~NoRenameNoReplace() { Sys().renameat2 = plain_; }
    NoRenameNoReplace(const NoRenameNoReplace&) = delete;
    NoRenameNoReplace& operator=(const NoRenameNoReplace&) = delete;

private:
    decltype(SysCalls::renameat2) plain_;
};

// The recovery folder of the store, for as long as it lives; none again after.
class RecoveryAt {
public:
    explicit RecoveryAt(const std::filesystem::path& folder) { SetRecoveryFolder(folder); }
    ~RecoveryAt() { SetRecoveryFolder({}); }
    RecoveryAt(const RecoveryAt&) = delete;
    RecoveryAt& operator=(const RecoveryAt&) = delete;
};

// A folder whose user may not make files in it, as the kernel would refuse them (EACCES), for
// as long as it lives: root, whom no folder refuses, meets it too.
class FolderRefusesNewFiles {
public:
    explicit FolderRefusesNewFiles(const std::filesystem::path& folder) {
        plain_ = Sys().mkostemp;
        folder_ = (folder / "").string();
        Sys().mkostemp = [](char* pattern, int flags) {
            if (std::string_view(pattern).starts_with(folder_)) {
                errno = EACCES;
                return -1;
            }
            return plain_(pattern, flags);
        };
    }
    ~FolderRefusesNewFiles() { Sys().mkostemp = plain_; }
    FolderRefusesNewFiles(const FolderRefusesNewFiles&) = delete;
    FolderRefusesNewFiles& operator=(const FolderRefusesNewFiles&) = delete;

private:
    static inline decltype(SysCalls::mkostemp) plain_ = nullptr;
    static inline std::string folder_;
};

// No group can be given away, as for a saver outside the file's group, for as long as it lives.
class NoGroupGivenAway {
public:
    NoGroupGivenAway() : plain_(Sys().fchown) {
        Sys().fchown = [](int, uid_t, gid_t) {
            errno = EPERM;
            return -1;
        };
    }
    ~NoGroupGivenAway() { Sys().fchown = plain_; }
    NoGroupGivenAway(const NoGroupGivenAway&) = delete;
    NoGroupGivenAway& operator=(const NoGroupGivenAway&) = delete;

private:
    decltype(SysCalls::fchown) plain_;
};

mode_t ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool IsEmptyFolder(const std::filesystem::path& folder) {
    return !std::filesystem::exists(folder) || std::filesystem::is_empty(folder);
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
        {"an in-place save in a folder its user may not write",
         [](const TempDir& dir) {
             std::filesystem::create_directories(dir / "shared");
             WriteBytes(dir / "shared" / "notes.ini", kNotes);
             return dir / "shared" / "notes.ini";
         },
         [](const TempDir& dir) {
             const FolderRefusesNewFiles refuses(dir / "shared");
             SaveNote(dir / "shared" / "notes.ini");
         },
         kNotesAfter, false, true},
        {"an in-place save of a file whose group cannot be kept",
         [](const TempDir& dir) {
             WriteBytes(dir / "notes.ini", kNotes);
             // Root's own file in another group; others keep a file of their own group, and
             // the save is an ordinary one.
             [[maybe_unused]] const int ignored = chown((dir / "notes.ini").c_str(), -1, 65534);
             return dir / "notes.ini";
         },
         [](const TempDir& dir) {
             const NoGroupGivenAway noGroup;
             SaveNote(dir / "notes.ini");
         },
         kNotesAfter, true, true},
        {"a save keeping the file's group",
         [](const TempDir& dir) {
             WriteBytes(dir / "notes.ini", kNotes);
             [[maybe_unused]] const int ignored = chown((dir / "notes.ini").c_str(), -1, 65534);
             return dir / "notes.ini";
         },
         [](const TempDir& dir) { SaveNote(dir / "notes.ini"); }, kNotesAfter},
        {"a file made anew", [](const TempDir& dir) { return dir / "notes.ini"; },
         [](const TempDir& dir) { MakeAnew(dir / "notes.ini"); }, kNewNotes},
        {"a file made anew by a hard link", [](const TempDir& dir) { return dir / "notes.ini"; },
         [](const TempDir& dir) {
             const NoRenameNoReplace noReplace;
             MakeAnew(dir / "notes.ini");
         },
         kNewNotes, true},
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
                const RecoveryAt recovery(dir / "recovery");
                const std::filesystem::path target = c.prepare(dir);
                const std::optional<std::string> before = BytesIfAny(target);
                const std::optional<FileStamp> stampBefore = StampOf(target);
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
                std::optional<std::string> now = BytesIfAny(target);
                bool torn = false;
                if (c.inPlace) {
                    // Only a disk that stays full, and so refuses the old bytes back too, leaves
                    // the file cut until the next start.
                    torn = error && now != before && now != std::optional<std::string>(c.after);
                    EXPECT_TRUE(!torn || mode == fault::Mode::ShortWrite) << where;
                    const std::vector<std::string> told = RepairInterruptedWrites();
                    EXPECT_TRUE(told.empty()) << where << ": " << told.front();
                    EXPECT_TRUE(IsEmptyFolder(dir / "recovery")) << where;
                    now = BytesIfAny(target);
                }
                if (error) {
                    const bool written = now == std::optional<std::string>(c.after);
                    EXPECT_TRUE(now == before || written) << where;
                    EXPECT_TRUE(RightWords(*error, mode, !torn && written && now != before))
                        << where;
                } else {
                    EXPECT_EQ(now, std::optional<std::string>(c.after)) << where;
                    if (c.inPlace) {
                        EXPECT_EQ(StampOf(target)->inode, stampBefore->inode) << where;
                    }
                }
                if (c.startRemovesLeftover) {
                    RemoveLeftoverTemporaries(target);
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

TEST(FileIo, CreateFileAtomicallyMakesANewFileAndNeverReplacesOne) {
    for (const bool byLink : {false, true}) {
        SCOPED_TRACE(byLink ? "by a hard link" : "by RENAME_NOREPLACE");
        std::optional<NoRenameNoReplace> noReplace;
        if (byLink) {
            noReplace.emplace();
        }
        TempDir dir;
        const FileStamp stamp = CreateFileAtomically(dir / "made.ini", "new", WriteOptions{0640});
        EXPECT_EQ(ReadBytes(dir / "made.ini"), "new");
        EXPECT_EQ(StampOf(dir / "made.ini"), stamp);
        struct stat st {};
        ASSERT_EQ(stat((dir / "made.ini").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640U);
        EXPECT_EQ(st.st_nlink, 1U);

        // Whatever is there stays: a file, one its user may not write, a folder.
        WriteBytes(dir / "read-only.ini", "theirs");
        ASSERT_EQ(chmod((dir / "read-only.ini").c_str(), 0444), 0);
        std::filesystem::create_directory(dir / "folder.ini");
        for (const char* name : {"made.ini", "read-only.ini", "folder.ini"}) {
            const bool folder = std::filesystem::is_directory(dir / name);
            const std::string before = folder ? "" : ReadBytes(dir / name);
            EXPECT_THROW(CreateFileAtomically(dir / name, "other", WriteOptions{}), FileExistsError)
                << name;
            EXPECT_EQ(folder ? "" : ReadBytes(dir / name), before) << name;
        }
        EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.ini"));
        // Through a dangling link: the link's target is made, and the link stays.
        std::filesystem::create_symlink("target.ini", dir / "link.ini");
        CreateFileAtomically(dir / "link.ini", "through", WriteOptions{});
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
        EXPECT_EQ(ReadBytes(dir / "target.ini"), "through");
        EXPECT_EQ(TemporaryLeftovers(dir.Path()), 0);
    }
}

// The file comes back between the look and the rename (a sync program, the user): it is kept
// byte for byte, the caller hears FileExistsError, and no temporary file stays.
TEST(FileIo, AFileThatAppearsWhileOneIsMadeAnewIsKept) {
    for (const bool byLink : {false, true}) {
        SCOPED_TRACE(byLink ? "by a hard link" : "by RENAME_NOREPLACE");
        TempDir dir;
        static std::filesystem::path target;
        target = dir / "notes.ini";
        std::optional<NoRenameNoReplace> noReplace;
        if (byLink) {
            noReplace.emplace();
        }
        static decltype(SysCalls::renameat2) renameat2;
        static decltype(SysCalls::link) link;
        renameat2 = Sys().renameat2;
        link = Sys().link;
        Sys().renameat2 = [](int a, const char* from, int b, const char* to, unsigned flags) {
            WriteBytes(target, kNotes);
            return renameat2(a, from, b, to, flags);
        };
        Sys().link = [](const char* from, const char* to) {
            WriteBytes(target, kNotes);
            return link(from, to);
        };
        EXPECT_THROW(CreateFileAtomically(target, kNewNotes, WriteOptions{}), FileExistsError);
        Sys().renameat2 = renameat2;
        Sys().link = link;
        EXPECT_EQ(ReadBytes(target), kNotes);
        EXPECT_EQ(TemporaryLeftovers(dir.Path()), 0);
    }
}

// home/link -> data/deep/folder, and in it notes.ini -> ../x.ini: the kernel reads
// data/deep/x.ini through home/link/notes.ini, so every write must reach that file too, and
// home/x.ini (where "home/link/../x.ini" points as text) must stay as it is.
TEST(FileIo, AWriteThroughARelativeLinkInALinkedFolderReachesTheFileReadsShow) {
    TempDir dir;
    std::filesystem::create_directories(dir / "home");
    std::filesystem::create_directories(dir / "data" / "deep" / "folder");
    std::filesystem::create_symlink("../data/deep/folder", dir / "home" / "link");
    std::filesystem::create_symlink("../x.ini", dir / "data" / "deep" / "folder" / "notes.ini");
    WriteBytes(dir / "home" / "x.ini", "unrelated");
    const std::filesystem::path through = dir / "home" / "link" / "notes.ini";
    const std::filesystem::path real = dir / "data" / "deep" / "x.ini";

    MakeAnew(through);
    EXPECT_EQ(ReadBytes(real), kNewNotes);
    WriteBytes(real, kNotes);
    SaveNote(through);
    EXPECT_EQ(ReadBytes(real), kNotesAfter);
    EXPECT_EQ(IniFile(through).ReadString("1", "Subject", ""), "new");
    WriteFileAtomically(through, "whole", WriteOptions{});
    EXPECT_EQ(ReadBytes(through), "whole");
    EXPECT_EQ(ReadBytes(real), "whole");

    EXPECT_EQ(ReadBytes(dir / "home" / "x.ini"), "unrelated");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "data" / "deep" / "folder" / "notes.ini"));
    EXPECT_EQ(ResolveLinks(through), std::filesystem::canonical(real));
}

// Links that the kernel cannot follow, though their text tidies into a plain path: every write
// raises and no file appears anywhere.
TEST(FileIo, ALinkTheKernelCannotFollowIsAnErrorNeverANewFile) {
    struct Case {
        const char* name;
        const char* target;
    };
    const Case cases[] = {
        {"a loop on the way", "loop/../x.ini"},
        {"a file where a folder should be", "file.txt/../x.ini"},
        {"a loop of links", "other.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::filesystem::create_symlink("loop", dir / "loop");
        WriteBytes(dir / "file.txt", "text");
        std::filesystem::create_symlink("notes.ini", dir / "other.ini");
        std::filesystem::create_symlink(c.target, dir / "notes.ini");
        const auto before = std::distance(std::filesystem::directory_iterator(dir.Path()),
                                          std::filesystem::directory_iterator());
        const std::function<void()> writes[] = {
            [&] { SaveNote(dir / "notes.ini"); },
            [&] { WriteFileAtomically(dir / "notes.ini", "x", WriteOptions{}); },
            [&] { CreateFileAtomically(dir / "notes.ini", "x", WriteOptions{}); },
        };
        for (const auto& write : writes) {
            try {
                write();
                ADD_FAILURE() << "written";
            } catch (const StoreError& e) {
                const std::string message = e.what();
                EXPECT_TRUE(message.starts_with("Cannot follow the link \"") ||
                            message.starts_with("Cannot read the file \""))
                    << message;
            }
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                                std::filesystem::directory_iterator()),
                  before);
        EXPECT_EQ(ReadBytes(dir / "file.txt"), "text");
    }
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
    const char* leftovers[] = {".notes.ini.quillet-tmp-Ab3xY9", ".notes.ini.quillet-tmp-000000",
                               ".notes.ini.quillet-tmp-zzZZ99"};
    // The user's own files, the unmarked names of older versions, and near misses.
    const char* others[] = {".notes.ini.backup",
                            ".notes.ini.old001",
                            ".notes.ini.2024v1",
                            ".registry.reg.backup",
                            ".notes.ini.Ab3xY9",
                            ".notes.ini.quillet-tmp-Ab3xY",
                            ".notes.ini.quillet-tmp-Ab3xY99",
                            ".notes.ini.quillet-tmp-Ab-xY9",
                            ".notes.ini.quillet-tmp.Ab3xY9",
                            "notes.ini.quillet-tmp-Ab3xY9",
                            ".notes.ini",
                            ".notes.ini.quillet-tmp-Ab3xY9.1",
                            ".other.ini.quillet-tmp-Ab3xY9",
                            "..notes.ini.quillet-tmp-Ab3xY9"};
    for (const char* name : leftovers) {
        WriteBytes(dir / "real" / name, "old");
    }
    for (const char* name : others) {
        WriteBytes(dir / "real" / name, "keep");
    }
    WriteBytes(dir / "target", "keep");
    std::filesystem::create_symlink("../target", dir / "real" / ".notes.ini.quillet-tmp-LnK123");
    std::filesystem::create_directory(dir / "real" / ".notes.ini.quillet-tmp-Dir123");
    WriteBytes(dir / ".notes.ini.quillet-tmp-Ab3xY9", "beside the link, not the file");

    EXPECT_EQ(RemoveLeftoverTemporaries(dir / "notes.ini"), 3);
    EXPECT_EQ(RemoveLeftoverTemporaries(dir / "real" / "registry.reg"), 0);
    for (const char* name : leftovers) {
        EXPECT_FALSE(std::filesystem::exists(dir / "real" / name)) << name;
    }
    for (const char* name : others) {
        EXPECT_EQ(ReadBytes(dir / "real" / name), "keep") << name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "real" / ".notes.ini.quillet-tmp-LnK123"));
    EXPECT_EQ(ReadBytes(dir / "target"), "keep");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "real" / ".notes.ini.quillet-tmp-Dir123"));
    EXPECT_TRUE(std::filesystem::exists(dir / ".notes.ini.quillet-tmp-Ab3xY9"));
    EXPECT_EQ(ReadBytes(dir / "real" / "notes.ini"), kNotes);
    // A missing folder or file is no error.
    EXPECT_EQ(RemoveLeftoverTemporaries(dir / "missing" / "notes.ini"), 0);
}

TEST(FileIo, ALeftoverOfAnotherUserStays) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can make a file of another user";
    }
    TempDir dir;
    WriteBytes(dir / ".notes.ini.quillet-tmp-Ab3xY9", "theirs");
    ASSERT_EQ(chown((dir / ".notes.ini.quillet-tmp-Ab3xY9").c_str(), 65534, 65534), 0);
    EXPECT_EQ(RemoveLeftoverTemporaries(dir / "notes.ini"), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / ".notes.ini.quillet-tmp-Ab3xY9"));
}

// A writable file in a folder its user may not write: written in place, keeping its inode,
// owner, group and mode, with the copy gone once done, and a notice to show; where no copy can
// be kept, the message names the folders and why, never blaming the file.
TEST(InPlaceWrite, AFileInAFolderItsUserMayNotWriteIsWrittenWhereItIs) {
    TempDir dir;
    std::filesystem::create_directories(dir / "shared");
    const std::filesystem::path notes = dir / "shared" / "notes.ini";
    WriteBytes(notes, kNotes);
    ASSERT_EQ(chmod(notes.c_str(), 0664), 0);
    struct stat before {};
    ASSERT_EQ(stat(notes.c_str(), &before), 0);
    const FolderRefusesNewFiles refuses(dir / "shared");

    const auto expectRefusal = [&](const std::string& words) {
        try {
            SaveNote(notes);
            ADD_FAILURE() << "written";
        } catch (const StoreError& e) {
            EXPECT_EQ(std::string(e.what()), words);
        }
        EXPECT_EQ(ReadBytes(notes), kNotes);
    };
    const std::string why = "Cannot write the file \"" + notes.string() + "\": its folder \"" +
                            (dir / "shared").string() +
                            "\" cannot be written by you (Permission denied)";
    expectRefusal(why + ", and no folder is set for the copy that a write in place keeps");
    {
        WriteBytes(dir / "in-the-way", "");
        const RecoveryAt recovery(dir / "in-the-way" / "recovery");
        expectRefusal(why + ", and no copy of it can be kept in \"" +
                      (dir / "in-the-way" / "recovery").string() + "\": a file is in the way");
    }
    {
        std::filesystem::create_directory(dir / "open");
        ASSERT_EQ(chmod((dir / "open").c_str(), 0777), 0);
        const RecoveryAt recovery(dir / "open");
        expectRefusal(why + ", and no copy of it can be kept in \"" + (dir / "open").string() +
                      "\": others may write it");
    }

    const RecoveryAt recovery(dir / "data" / "recovery");
    const WriteResult result =
        IniFile(notes).WriteStrings("1", {{"Subject", "new"}, {"Note", "new body"}});
    EXPECT_EQ(ReadBytes(notes), kNotesAfter);
    EXPECT_EQ(result.notice, "The file \"" + notes.string() +
                                 "\" was written in place, so that it keeps its owner, group and "
                                 "rights: its folder \"" +
                                 (dir / "shared").string() +
                                 "\" cannot be written by you (Permission denied).");
    EXPECT_EQ(result.stamp, StampOf(notes));
    struct stat after {};
    ASSERT_EQ(stat(notes.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    ASSERT_TRUE(std::filesystem::is_directory(dir / "data" / "recovery"));
    EXPECT_EQ(ModeOf(dir / "data" / "recovery"), 0700U);
    EXPECT_TRUE(IsEmptyFolder(dir / "data" / "recovery"));
    // A shorter text leaves nothing of the longer one behind it.
    WriteFileAtomically(notes, "short", WriteOptions{});
    EXPECT_EQ(ReadBytes(notes), "short");

    // A new file cannot be made there at all: the folder is named.
    try {
        SaveNote(dir / "shared" / "new.ini");
        ADD_FAILURE() << "written";
    } catch (const StoreError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write the file \"" +
                                             (dir / "shared" / "new.ini").string() +
                                             "\": its folder \"" + (dir / "shared").string() +
                                             "\" cannot be written by you (Permission denied)");
    }
    EXPECT_EQ(TemporaryLeftovers(dir / "shared"), 0);
}

namespace {

// A write in place cut by a disk that fills and stays full, so that not even the old bytes go
// back: the file is left cut, and the copy stays for the next start.
void CutWriteInPlace(const std::filesystem::path& notes, const std::filesystem::path& folder) {
    // The first write is the copy's; the second, the file's own, stops halfway.
    const fault::Armed armed(fault::Mode::ShortWrite, 2);
    const FolderRefusesNewFiles refuses(folder);
    EXPECT_THROW(WriteFileAtomically(notes, kNewNotes, WriteOptions{}), StoreError);
}

int FilesIn(const std::filesystem::path& folder) {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(folder),
                                          std::filesystem::directory_iterator()));
}

} // namespace

// What the next start finds in the place of a file whose write in place was cut, and does.
TEST(InPlaceWrite, TheNextStartFinishesACutWriteAndLeavesEveryOtherFileAlone) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& notes)> meanwhile;
        std::optional<std::string_view> after; // the file after the start; nullopt: gone
        bool told;                             // a message, and the new bytes kept
    };
    constexpr std::string_view kTheirs = "[Other]\r\nWritten=by someone else\r\n";
    const Case cases[] = {
        {"left as cut", [](const std::filesystem::path&) {}, kNewNotes, false},
        {"put back whole", [](const std::filesystem::path& n) { WriteBytes(n, kNotes); }, kNotes,
         false},
        {"replaced by a rename",
         [&](const std::filesystem::path& n) {
             WriteBytes(n.string() + ".new", kTheirs);
             std::filesystem::rename(n.string() + ".new", n);
         },
         kTheirs, false},
        {"changed in place by someone",
         [&](const std::filesystem::path& n) { WriteBytes(n, kTheirs); }, kTheirs, true},
        {"removed", [](const std::filesystem::path& n) { std::filesystem::remove(n); },
         std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const RecoveryAt recovery(dir / "recovery");
        std::filesystem::create_directories(dir / "shared");
        const std::filesystem::path notes = dir / "shared" / "notes.ini";
        WriteBytes(notes, kNotes);
        CutWriteInPlace(notes, dir / "shared");
        const std::string cut = ReadBytes(notes);
        ASSERT_NE(cut, kNotes);
        ASSERT_NE(cut, kNewNotes);
        ASSERT_EQ(FilesIn(dir / "recovery"), 1);
        c.meanwhile(notes);

        const std::vector<std::string> told = RepairInterruptedWrites();
        EXPECT_EQ(BytesIfAny(notes), c.after ? std::optional<std::string>(*c.after) : std::nullopt);
        if (c.told) {
            ASSERT_EQ(told.size(), 1U);
            ASSERT_EQ(FilesIn(dir / "recovery"), 1);
            const auto kept = std::filesystem::directory_iterator(dir / "recovery")->path();
            EXPECT_TRUE(kept.filename().string().starts_with("notes.ini.")) << kept;
            EXPECT_TRUE(kept.filename().string().ends_with(".unsaved")) << kept;
            EXPECT_EQ(ReadBytes(kept), kNewNotes);
            EXPECT_NE(told[0].find(kept.string()), std::string::npos) << told[0];
        } else {
            EXPECT_TRUE(told.empty()) << told.front();
            EXPECT_TRUE(IsEmptyFolder(dir / "recovery"));
        }
        EXPECT_TRUE(RepairInterruptedWrites().empty());
        EXPECT_EQ(TemporaryLeftovers(dir / "shared"), 0);
    }
}

// A copy that cannot be trusted or read is never acted on, and the user hears of it.
TEST(InPlaceWrite, ACopyThatCannotBeTrustedIsNeverActedOn) {
    for (const bool damaged : {true, false}) {
        SCOPED_TRACE(damaged ? "a damaged copy" : "a folder others may write");
        TempDir dir;
        const RecoveryAt recovery(dir / "recovery");
        std::filesystem::create_directories(dir / "shared");
        const std::filesystem::path notes = dir / "shared" / "notes.ini";
        WriteBytes(notes, kNotes);
        CutWriteInPlace(notes, dir / "shared");
        const std::string cut = ReadBytes(notes);
        const auto copy = std::filesystem::directory_iterator(dir / "recovery")->path();
        // A leftover of a copy never put in place goes in any case.
        const auto temporary =
            dir / "recovery" / ("." + copy.filename().string() + ".quillet-tmp-Ab3xY9");
        WriteBytes(temporary, "half a copy");
        if (damaged) {
            std::string bytes = ReadBytes(copy);
            bytes[bytes.size() / 2] ^= 1;
            WriteBytes(copy, bytes);
        } else {
            ASSERT_EQ(chmod((dir / "recovery").c_str(), 0777), 0);
        }
        const std::vector<std::string> told = RepairInterruptedWrites();
        ASSERT_EQ(told.size(), 1U);
        EXPECT_NE(told[0].find((damaged ? copy : dir / "recovery").string()), std::string::npos)
            << told[0];
        EXPECT_EQ(ReadBytes(notes), cut);
        EXPECT_TRUE(std::filesystem::exists(copy));
        EXPECT_EQ(std::filesystem::exists(temporary), !damaged);
    }
}

// Whether each byte of `text` is that of `one` or of `other` at its place.
bool MixOf(std::string_view text, std::string_view one, std::string_view other) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((i >= one.size() || text[i] != one[i]) && (i >= other.size() || text[i] != other[i])) {
            return false;
        }
    }
    return text.size() <= std::max(one.size(), other.size());
}

// The Nth system call of the repair fails, for every N until it goes through untouched: the file
// is still cut between its old and new bytes, or finished, never anything else, and the start
// after that finishes it.
TEST(FaultInjection, EveryFailedCallOfARepairLeavesItToTheNextStart) {
    int casesRun = 0;
    for (const fault::Mode mode : {fault::Mode::Eio, fault::Mode::Enospc}) {
        for (long n = 1;; ++n) {
            TempDir dir;
            const RecoveryAt recovery(dir / "recovery");
            std::filesystem::create_directories(dir / "shared");
            const std::filesystem::path notes = dir / "shared" / "notes.ini";
            WriteBytes(notes, kNotes);
            CutWriteInPlace(notes, dir / "shared");
            const std::string cut = ReadBytes(notes);
            bool fired = false;
            {
                const fault::Armed armed(mode, n);
                RepairInterruptedWrites();
                fired = fault::Now().fired;
            }
            const std::string where =
                "mode " + std::to_string(static_cast<int>(mode)) + ", call " + std::to_string(n);
            const std::string now = ReadBytes(notes);
            EXPECT_TRUE(now == cut || MixOf(now, kNotes, kNewNotes)) << where;
            EXPECT_TRUE(RepairInterruptedWrites().empty()) << where;
            EXPECT_EQ(ReadBytes(notes), kNewNotes) << where;
            EXPECT_TRUE(IsEmptyFolder(dir / "recovery")) << where;
            ++casesRun;
            if (!fired) {
                break;
            }
        }
    }
    std::printf("repair fault cases run: %d\n", casesRun);
}
