#include "store/FileIo.h"

#include "FaultInjection.h"
#include "TempDir.h"
#include "store/HiveLayout.h"
#include "store/IniFile.h"
#include "store/Registry.h"

#include <cstring>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <tuple>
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
    // Written in place: the next start's repair runs before the file is looked at, and the file
    // keeps its inode. Only root can give a file another group, so as anyone else the case of
    // a group that cannot be kept is an ordinary save.
    enum class InPlace { No, Always, AsRoot } inPlace = InPlace::No;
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
             reg.OpenKey(store::hivelayout::kSettingsKey, false);
             reg.WriteString(store::hivelayout::kUsers, "Anne;Bob;");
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
         kNotesAfter, false, SaveCase::InPlace::Always},
        {"an in-place save that makes the file longer",
         [](const TempDir& dir) {
             std::filesystem::create_directories(dir / "shared");
             WriteBytes(dir / "shared" / "notes.ini", kNotes);
             return dir / "shared" / "notes.ini";
         },
         [](const TempDir& dir) {
             const FolderRefusesNewFiles refuses(dir / "shared");
             IniFile(dir / "shared" / "notes.ini").WriteString("1", "Note", "a longer new body");
         },
         "[Notes]\r\nNotes=1;\r\n[1]\r\nSubject=old\r\nNote=a longer new body\r\n", false,
         SaveCase::InPlace::Always},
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
         kNotesAfter, true, SaveCase::InPlace::AsRoot},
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
                if (c.inPlace != SaveCase::InPlace::No) {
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
                    if (c.inPlace == SaveCase::InPlace::Always ||
                        (c.inPlace == SaveCase::InPlace::AsRoot && geteuid() == 0)) {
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

TEST(FileIo, CreateFoldersMakesTheMissingFoldersPrivateAndStopsAtAFile) {
    TempDir dir;
    std::filesystem::create_directory(dir / "kept");
    ASSERT_EQ(chmod((dir / "kept").c_str(), 0755), 0);
    std::filesystem::create_directory_symlink("kept", dir / "link");
    CreateFolders(dir / "link" / "a" / "b");
    EXPECT_EQ(ModeOf(dir / "kept"), 0755U);
    EXPECT_EQ(ModeOf(dir / "kept" / "a"), 0700U);
    EXPECT_EQ(ModeOf(dir / "kept" / "a" / "b"), 0700U);
    EXPECT_NO_THROW(CreateFolders(dir / "kept" / "a" / "b"));

    WriteBytes(dir / "kept" / "file", "text");
    for (const auto& folder : {dir / "kept" / "file", dir / "kept" / "file" / "below"}) {
        try {
            CreateFolders(folder);
            ADD_FAILURE() << folder;
        } catch (const StoreError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create the folder \"" +
                                                 (dir / "kept" / "file").string() +
                                                 "\": a file of that name is in the way");
        }
    }
    EXPECT_EQ(ReadBytes(dir / "kept" / "file"), "text");
}

TEST(CreateFolders, MakesEachMissingFolderPrivate) {
    TempDir dir;
    const auto deep = dir / "data/Quillet/Anne/trash";
    CreateFolders(deep);
    for (const auto& folder :
         {dir / "data", dir / "data/Quillet", dir / "data/Quillet/Anne", deep}) {
        struct stat st {};
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700U) << folder;
    }
    CreateFolders(deep); // there already: nothing to do
}

TEST(CreateFolders, RefusesAFileInTheWay) {
    TempDir dir;
    WriteBytes(dir / "data", "not a folder");
    try {
        CreateFolders(dir / "data/Quillet");
        FAIL();
    } catch (const store::StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("in the way"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadBytes(dir / "data"), "not a folder");
}

TEST(CreateFolders, EveryFailingCallRaises) {
    for (long failAt = 1;; ++failAt) {
        TempDir dir;
        bool raised = false;
        {
            fault::Armed armed(fault::Mode::Eio, failAt);
            try {
                CreateFolders(dir / "a/b");
            } catch (const store::StoreError&) {
                raised = true;
            }
        }
        const bool fired = fault::Now().fired;
        // A failure that does not matter (closing a folder read for its flush) may pass
        // unseen, but never one that leaves the folders missing.
        if (!raised) {
            EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b")) << "call " << failAt;
        }
        EXPECT_NO_THROW(CreateFolders(dir / "a/b")) << "call " << failAt;
        if (!fired) {
            EXPECT_FALSE(raised);
            break;
        }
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
        ASSERT_TRUE(reg.OpenKey(store::hivelayout::kSettingsKey, false));

        const std::function<void()> saves[] = {
            [&] { SaveNote(dir / "notes.ini"); },
            [&] { reg.WriteString(store::hivelayout::kUsers, "Bob;"); },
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
        EXPECT_EQ(reg.ReadString(store::hivelayout::kUsers), "Anne;");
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

// A copy that cannot be trusted or read, or whose file's folder is not there (a drive or share
// not mounted now), is never acted on, and stays; the user hears of it.
TEST(InPlaceWrite, ACopyThatCannotBeUsedNowIsNeverActedOnAndStays) {
    enum class Why { Damaged, OpenFolder, FolderGone };
    for (const Why why : {Why::Damaged, Why::OpenFolder, Why::FolderGone}) {
        SCOPED_TRACE(static_cast<int>(why));
        TempDir dir;
        const RecoveryAt recovery(dir / "recovery");
        std::filesystem::create_directories(dir / "shared");
        const std::filesystem::path notes = dir / "shared" / "notes.ini";
        WriteBytes(notes, kNotes);
        CutWriteInPlace(notes, dir / "shared");
        const std::string cut = ReadBytes(notes);
        const auto copy = std::filesystem::directory_iterator(dir / "recovery")->path();
        // A leftover of a copy never put in place goes, where the folder is looked at.
        const auto temporary =
            dir / "recovery" / ("." + copy.filename().string() + ".quillet-tmp-Ab3xY9");
        WriteBytes(temporary, "half a copy");
        std::filesystem::path named = copy;
        if (why == Why::Damaged) {
            std::string bytes = ReadBytes(copy);
            bytes[bytes.size() / 2] ^= 1;
            WriteBytes(copy, bytes);
        } else if (why == Why::OpenFolder) {
            ASSERT_EQ(chmod((dir / "recovery").c_str(), 0777), 0);
            named = dir / "recovery";
        } else {
            std::filesystem::rename(dir / "shared", dir / "away");
            named = notes;
        }
        const std::vector<std::string> told = RepairInterruptedWrites();
        ASSERT_EQ(told.size(), 1U);
        EXPECT_NE(told[0].find(named.string()), std::string::npos) << told[0];
        EXPECT_TRUE(std::filesystem::exists(copy));
        EXPECT_EQ(std::filesystem::exists(temporary), why == Why::OpenFolder);
        if (why == Why::FolderGone) {
            // Back again: the cut write is finished.
            std::filesystem::rename(dir / "away", dir / "shared");
            EXPECT_TRUE(RepairInterruptedWrites().empty());
            EXPECT_EQ(ReadBytes(notes), kNewNotes);
            EXPECT_FALSE(std::filesystem::exists(copy));
        } else {
            EXPECT_EQ(ReadBytes(notes), cut);
        }
    }
}

namespace {

// Whether each byte of `text` is that of `one` or of `other` at its place.
bool MixOf(std::string_view text, std::string_view one, std::string_view other) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((i >= one.size() || text[i] != one[i]) && (i >= other.size() || text[i] != other[i])) {
            return false;
        }
    }
    return text.size() <= std::max(one.size(), other.size());
}

} // namespace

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

namespace {

// Real accounts for one test: a group, and users each with a group of their own and the shared
// one besides; all removed at the end (and taken over when a killed run left them).
class Accounts {
public:
    Accounts(std::string group, std::vector<std::string> users)
        : group_(std::move(group)), users_(std::move(users)) {
        Must("groupadd -f " + group_);
        for (const std::string& user : users_) {
            // 9: there already.
            const int status = std::system(
                ("useradd -M -U -s /usr/sbin/nologin -G " + group_ + " " + user + " 2>/dev/null")
                    .c_str());
            if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 9)) {
                ADD_FAILURE() << "useradd " << user << ": " << status;
            }
        }
    }
    ~Accounts() {
        for (const std::string& user : users_) {
            Must("userdel -f " + user + " 2>/dev/null");
        }
        Must("groupdel " + group_);
    }
    Accounts(const Accounts&) = delete;
    Accounts& operator=(const Accounts&) = delete;

    static uid_t Uid(const std::string& user) {
        const passwd* entry = getpwnam(user.c_str());
        EXPECT_NE(entry, nullptr) << user;
        return entry != nullptr ? entry->pw_uid : 0;
    }
    static gid_t Gid(const std::string& name) {
        const struct group* entry = getgrnam(name.c_str());
        EXPECT_NE(entry, nullptr) << name;
        return entry != nullptr ? entry->gr_gid : 0;
    }

private:
    static void Must(const std::string& command) {
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << command;
        }
    }
    std::string group_;
    std::vector<std::string> users_;
};

// One save of note 1's subject by `user` through the saving side of the kill rounds, with its
// own recovery folder: its exit status and what it printed (the notice, or the error).
std::pair<int, std::string> SaveAs(const std::string& user, const std::filesystem::path& saver,
                                   const std::filesystem::path& notes, const std::string& subject,
                                   const std::filesystem::path& recovery) {
    const std::string command = "setpriv --reuid=" + user + " --regid=" + user +
                                " --init-groups env -i RECOVERY='" + recovery.string() + "' '" +
                                saver.string() + "' note '" + notes.string() + "' '" + subject +
                                "' 2>&1";
    FILE* out = popen(command.c_str(), "r");
    std::string text;
    char buffer[512];
    while (out != nullptr && std::fgets(buffer, sizeof buffer, out) != nullptr) {
        text += buffer;
    }
    const int status = out == nullptr ? -1 : pclose(out);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

struct Owner {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    bool operator==(const Owner&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Owner& o) {
        return out << o.uid << ":" << o.gid << " " << std::oct << o.mode << std::dec;
    }
};

Owner OwnerOf(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return Owner{st.st_uid, st.st_gid, st.st_mode & 07777};
}

// A test folder that the users can go through, with a copy of the saving side in it that they
// may run wherever the build tree is.
std::filesystem::path OpenToUsers(const TempDir& dir) {
    EXPECT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    std::filesystem::path saver = dir / "save_loop";
    std::filesystem::copy_file(QUILLET_SAVE_LOOP, saver);
    EXPECT_EQ(chmod(saver.c_str(), 0755), 0);
    return saver;
}

std::filesystem::path PrivateFolderOf(const TempDir& dir, const std::string& user) {
    const std::filesystem::path folder = dir / ("data-" + user);
    std::filesystem::create_directory(folder);
    EXPECT_EQ(chown(folder.c_str(), Accounts::Uid(user), Accounts::Gid(user)), 0);
    EXPECT_EQ(chmod(folder.c_str(), 0700), 0);
    return folder / "recovery";
}

} // namespace

// alice's notes file alice:share 0664 in their group folder (0775, no setgid): whoever of the
// two saves, and in whatever order, the file stays alice:share 0664, so that the other can
// save next; bob's saves go in place, and say so.
TEST(SharedFiles, AGroupFileStaysOpenToEveryMemberWhoeverSaves) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "makes two users with useradd, which only root may: run as root to try "
                        "saves by two real users";
    }
    const std::string alice = "quillet-t2-alice", bob = "quillet-t2-bob";
    const Accounts accounts("quillet-t2-share", {alice, bob});
    TempDir dir;
    const std::filesystem::path saver = OpenToUsers(dir);
    const gid_t share = Accounts::Gid("quillet-t2-share");
    const std::filesystem::path folder = dir / "share";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(chown(folder.c_str(), Accounts::Uid(alice), share), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0775), 0);
    const std::filesystem::path notes = folder / "notes.ini";
    WriteBytes(notes, kNotes);
    ASSERT_EQ(chown(notes.c_str(), Accounts::Uid(alice), share), 0);
    ASSERT_EQ(chmod(notes.c_str(), 0664), 0);
    const Owner shared{Accounts::Uid(alice), share, 0664};

    for (const std::string& user : {bob, alice, bob, alice, std::string("root")}) {
        SCOPED_TRACE(user);
        const std::filesystem::path recovery =
            user == "root" ? dir / "data-root" / "recovery" : PrivateFolderOf(dir, user);
        const std::string subject = "by " + user;
        const auto [status, said] = SaveAs(user, saver, notes, subject, recovery);
        ASSERT_EQ(status, 0) << said;
        EXPECT_EQ(IniFile(notes).ReadString("1", "Subject", ""), subject);
        EXPECT_EQ(IniFile(notes).ReadString("1", "Note", ""), "old body");
        EXPECT_EQ(OwnerOf(notes), shared);
        if (user == bob) {
            EXPECT_EQ(said, "The file \"" + notes.string() +
                                "\" was written in place, so that it keeps its owner, group and "
                                "rights: it belongs to another user.");
        } else {
            EXPECT_EQ(said, "");
        }
        EXPECT_EQ(TemporaryLeftovers(folder), 0);
        EXPECT_TRUE(IsEmptyFolder(recovery));
    }
}

// bob's own notes file in alice's folder, which only alice may write: bob's save goes in place
// and keeps the file as it was; where bob cannot keep the copy, or for a new file there, the
// message names the folder and why, and nothing changes.
TEST(SharedFiles, AWritableFileInAFolderItsUserMayNotWriteIsSaved) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "makes two users with useradd, which only root may: run as root to try "
                        "saves by two real users";
    }
    const std::string alice = "quillet-t3-alice", bob = "quillet-t3-bob";
    const Accounts accounts("quillet-t3-share", {alice, bob});
    TempDir dir;
    const std::filesystem::path saver = OpenToUsers(dir);
    const std::filesystem::path folder = dir / "alices";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(chown(folder.c_str(), Accounts::Uid(alice), Accounts::Gid(alice)), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    const std::filesystem::path notes = folder / "notes.ini";
    WriteBytes(notes, kNotes);
    ASSERT_EQ(chown(notes.c_str(), Accounts::Uid(bob), Accounts::Gid(bob)), 0);
    ASSERT_EQ(chmod(notes.c_str(), 0640), 0);
    const Owner bobs = OwnerOf(notes);
    const std::string why =
        "its folder \"" + folder.string() + "\" cannot be written by you (Permission denied)";

    const std::filesystem::path recovery = PrivateFolderOf(dir, bob);
    auto [status, said] = SaveAs(bob, saver, notes, "saved", recovery);
    ASSERT_EQ(status, 0) << said;
    EXPECT_EQ(said, "The file \"" + notes.string() +
                        "\" was written in place, so that it keeps its owner, group and rights: " +
                        why + ".");
    EXPECT_EQ(IniFile(notes).ReadString("1", "Subject", ""), "saved");
    EXPECT_EQ(OwnerOf(notes), bobs);
    EXPECT_TRUE(IsEmptyFolder(recovery));

    const std::string before = ReadBytes(notes);
    std::tie(status, said) = SaveAs(bob, saver, notes, "again", folder / "recovery");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, "Cannot write the file \"" + notes.string() + "\": " + why +
                        ", and no copy of it can be kept in \"" + (folder / "recovery").string() +
                        "\": Permission denied\n");
    EXPECT_EQ(ReadBytes(notes), before);

    std::tie(status, said) = SaveAs(bob, saver, folder / "new.ini", "new", recovery);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said,
              "Cannot write the file \"" + (folder / "new.ini").string() + "\": " + why + "\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "new.ini"));
}

namespace {

// An access control list that lets the user 65534 write the file, in the kernel's own form.
std::string AclForNobody() {
    std::string acl;
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i, value >>= 8) {
            acl += static_cast<char>(value & 0xFF);
        }
    };
    put(2, 4); // version
    const std::uint32_t none = 0xFFFFFFFF;
    for (const auto& [tag, perm, id] :
         {std::tuple{1u, 6u, none}, std::tuple{2u, 6u, 65534u}, std::tuple{4u, 4u, none},
          std::tuple{0x10u, 6u, none}, std::tuple{0x20u, 4u, none}}) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    }
    return acl;
}

std::string AclOf(const std::filesystem::path& path) {
    std::string value(256, '\0');
    const ssize_t size =
        getxattr(path.c_str(), "system.posix_acl_access", value.data(), value.size());
    value.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    return value;
}

} // namespace

// A file that a new one in its place would make less: other names (hard links) that would keep
// the old text, an access control list that lets others write it. Written where it is, both
// stay.
TEST(InPlaceWrite, AFileThatARenameWouldMakeLessIsWrittenWhereItIs) {
    TempDir dir;
    const RecoveryAt recovery(dir / "recovery");
    const std::filesystem::path notes = dir / "notes.ini";

    WriteBytes(notes, kNotes);
    std::filesystem::create_hard_link(notes, dir / "other name.ini");
    WriteResult result =
        IniFile(notes).WriteStrings("1", {{"Subject", "new"}, {"Note", "new body"}});
    EXPECT_EQ(ReadBytes(dir / "other name.ini"), kNotesAfter);
    EXPECT_NE(result.notice.find("hard links"), std::string::npos) << result.notice;
    std::filesystem::remove(dir / "other name.ini");

    WriteBytes(notes, kNotes);
    const std::string acl = AclForNobody();
    if (setxattr(notes.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
        GTEST_SKIP() << "the temporary folder's file system keeps no access control lists: "
                     << std::strerror(errno);
    }
    result = IniFile(notes).WriteStrings("1", {{"Subject", "new"}, {"Note", "new body"}});
    EXPECT_EQ(ReadBytes(notes), kNotesAfter);
    EXPECT_EQ(AclOf(notes), acl);
    EXPECT_NE(result.notice.find("access control list"), std::string::npos) << result.notice;
    EXPECT_TRUE(IsEmptyFolder(dir / "recovery"));
}
