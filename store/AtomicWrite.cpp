#include "store/FileIo.h"

#include "store/FileIoParts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace store {

using namespace fileio;

namespace fileio {

void RaiseWrite(const std::filesystem::path& path, const std::string& why) {
    throw StoreError("Cannot write the file " + Quoted(path) + ": " + why);
}

int MakeFolders(const std::filesystem::path& folder, std::filesystem::path& failed) {
    if (folder.empty()) {
        return 0;
    }
    struct stat st {};
    if (Sys().stat(folder.c_str(), &st) == 0) {
        failed = folder;
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    }
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        if (const int error = MakeFolders(folder.parent_path(), failed)) {
            return error;
        }
    }
    failed = folder;
    if (Sys().mkdir(folder.c_str(), 0700) == 0) {
        // Flushed into its parent, so that a file written and flushed in it later survives a
        // power loss with the folder around it.
        const std::filesystem::path parent = folder.has_parent_path() ? folder.parent_path() : ".";
        return SyncFolder(parent);
    }
    if (errno != EEXIST) {
        return errno;
    }
    // Made by someone else in the meantime: it must be a folder all the same.
    return Sys().stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = Sys().write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

int SyncFolder(const std::filesystem::path& folder) {
    const Fd dir(Sys().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (dir.Get() < 0 || Sys().fsync(dir.Get()) != 0) {
        return errno;
    }
    return 0;
}

namespace {

// A temporary file's name: "." + the file's name + this marker + six letters or digits. The
// marker keeps the start-up cleanup away from the user's own hidden files (".notes.ini.backup",
// ".notes.ini.old001"): no one names a file so.
constexpr std::string_view kTemporaryMarker = ".quillet-tmp-";
constexpr std::size_t kRandomLetters = 6;
// As much of the file's name as leaves the temporary name within NAME_MAX.
constexpr std::size_t kStemLength = 255 - 1 - kTemporaryMarker.size() - kRandomLetters;

std::string_view StemOf(std::string_view fileName) {
    return fileName.substr(0, std::min(fileName.size(), kStemLength));
}

} // namespace

std::string TemporaryPattern(const std::filesystem::path& folder, std::string_view fileName) {
    std::string name = ".";
    name += StemOf(fileName);
    name += kTemporaryMarker;
    name.append(kRandomLetters, 'X');
    return (folder / name).string();
}

} // namespace fileio

void CreateFolders(const std::filesystem::path& folder) {
    std::filesystem::path failed;
    if (const int error = MakeFolders(folder, failed)) {
        throw StoreError(
            "Cannot create the folder " + Quoted(failed) + ": " +
            (error == ENOTDIR ? "a file of that name is in the way" : ErrnoText(error)));
    }
}

namespace {

struct Existing {
    mode_t mode;
    uid_t uid;
    gid_t gid;
    // Why a new file in its place would be less than it: what a rename would lose. Empty when
    // nothing.
    std::string lost;
};

// What a file made anew would not have of `target`, for a message; empty when nothing.
std::string LostByRename(const std::filesystem::path& path, const std::filesystem::path& target,
                         const struct stat& st) {
    if (st.st_nlink > 1) {
        // The other names would keep the old text.
        return "it has other names (hard links), which a new file would not have";
    }
    // Its entries give others rights that the mode alone does not show.
    if (Sys().getxattr(target.c_str(), "system.posix_acl_access", nullptr, 0) >= 0) {
        return "it carries an access control list, which a new file would not";
    }
    if (errno != ENODATA && errno != ENOTSUP) {
        RaiseWrite(path, ErrnoText(errno));
    }
    return {};
}

// The file that a write would replace; nullopt when there is none. A file of another kind, or
// one that its user may not write, raises: the rename would go around the file's own rights.
std::optional<Existing> LookAtTarget(const std::filesystem::path& path,
                                     const std::filesystem::path& target) {
    struct stat st {};
    if (Sys().stat(target.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        RaiseWrite(path, ErrnoText(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        RaiseWrite(path, KindProblem(st.st_mode));
    }
    // Root passes every access check, so the owner's mark of a file without any write bit is
    // looked at first: it holds for root as well.
    if ((st.st_mode & 0222) == 0) {
        RaiseWrite(path, "it is read-only");
    }
    if (Sys().access(target.c_str(), W_OK) != 0) {
        RaiseWrite(path, errno == EACCES || errno == EPERM ? "it is read-only" : ErrnoText(errno));
    }
    return Existing{st.st_mode & 07777, st.st_uid, st.st_gid, LostByRename(path, target, st)};
}

// Gives the temporary file the owner and group of the file it replaces; false when the saver
// may not (only root may give a file away, and a group only to its members). A failure of
// another kind raises.
bool TakeOwnerAndGroup(const Fd& fd, const Existing& existing, const std::filesystem::path& path) {
    const uid_t uid = ::geteuid();
    if (existing.uid == uid && existing.gid == ::getegid()) {
        return true;
    }
    // -1 leaves the owner alone: the saver's own file in a shared group stays the saver's.
    const uid_t owner = existing.uid == uid ? static_cast<uid_t>(-1) : existing.uid;
    if (Sys().fchown(fd.Get(), owner, existing.gid) == 0) {
        return true;
    }
    if (errno != EPERM) {
        RaiseWrite(path, ErrnoText(errno));
    }
    return false;
}

// Fills and flushes the temporary file, after its owner and group are set (a change of owner
// drops the set-ID bits that the mode then puts back); returns the stamp it will have once
// renamed.
FileStamp FillTemporary(Fd& fd, std::string_view bytes, mode_t mode,
                        const std::filesystem::path& path) {
    if (Sys().fchmod(fd.Get(), mode) != 0 || !WriteAll(fd.Get(), bytes)) {
        RaiseWrite(path, ErrnoText(errno));
    }
    if (Sys().fsync(fd.Get()) != 0) {
        RaiseWrite(path, "it could not be flushed: " + ErrnoText(errno));
    }
    struct stat st {};
    if (Sys().fstat(fd.Get(), &st) != 0) {
        RaiseWrite(path, ErrnoText(errno));
    }
    if (fd.Close() != 0) {
        RaiseWrite(path, ErrnoText(errno));
    }
    return StampFrom(st);
}

// Why the saver cannot make a file in `folder`, for a message.
std::string FolderRefusal(const std::filesystem::path& folder, int error) {
    return "its folder " + Quoted(folder) + " cannot be written by you (" + ErrnoText(error) + ")";
}

bool RefusedByRights(int error) {
    return error == EACCES || error == EPERM;
}

} // namespace

namespace {

[[noreturn]] void RaiseLink(const std::filesystem::path& path, int error) {
    throw StoreError("Cannot follow the link " + Quoted(path) + ": " + ErrnoText(error));
}

// The folder as the kernel reaches it, every link in it followed from where that link lies; the
// folder as given when it does not exist (yet).
std::filesystem::path RealFolder(const std::filesystem::path& folder,
                                 const std::filesystem::path& path) {
    char* real = Sys().realpath(folder.c_str(), nullptr);
    if (real == nullptr) {
        if (errno == ENOENT) {
            return folder;
        }
        RaiseLink(path, errno);
    }
    std::filesystem::path result(real);
    std::free(real);
    return result;
}

} // namespace

std::filesystem::path ResolveLinks(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int hops = 0; hops < 40; ++hops) {
        // A target such as "../x.ini" is taken from the link's real folder, never joined to
        // the path and tidied as text: "link/.." is where the kernel goes, not "link"'s parent.
        std::filesystem::path candidate = RealFolder(FolderOf(current), path) / current.filename();
        struct stat st {};
        if (Sys().lstat(candidate.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                return candidate;
            }
            RaiseLink(path, errno);
        }
        if (!S_ISLNK(st.st_mode)) {
            return candidate;
        }
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t length = Sys().readlink(candidate.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            RaiseLink(path, errno);
        }
        const std::filesystem::path target(
            std::string(buffer.data(), static_cast<std::size_t>(length)));
        current = target.is_absolute() ? target : FolderOf(candidate) / target;
    }
    RaiseLink(path, ELOOP);
}

WriteResult WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                const WriteOptions& options) {
    const std::filesystem::path target = ResolveLinks(path);
    const std::filesystem::path folder = FolderOf(target);
    if (options.createFolders) {
        CreateFolders(folder);
    }
    const std::optional<Existing> existing = LookAtTarget(path, target);
    const bool keep = options.keepMode && existing;
    const mode_t mode = keep ? existing->mode : options.mode;
    // A file that would become the saver's by the rename is written where it is instead.
    if (keep && existing->uid != ::geteuid() && ::geteuid() != 0) {
        return WriteInPlace(path, target, bytes, "it belongs to another user");
    }
    if (keep && !existing->lost.empty()) {
        return WriteInPlace(path, target, bytes, existing->lost);
    }

    std::string pattern = TemporaryPattern(folder, target.filename().native());
    Fd fd(Sys().mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.Get() < 0) {
        const int error = errno;
        if (RefusedByRights(error) && existing) {
            return WriteInPlace(path, target, bytes, FolderRefusal(folder, error));
        }
        RaiseWrite(path, RefusedByRights(error) ? FolderRefusal(folder, error) : ErrnoText(error));
    }
    FileStamp stamp;
    try {
        if (keep && !TakeOwnerAndGroup(fd, *existing, path)) {
            fd.Close();
            if (Sys().unlink(pattern.c_str()) != 0) {
                // Left for the start-up cleanup; better no write than a second failure.
                RaiseWrite(path, ErrnoText(errno));
            }
            pattern.clear();
        } else {
            stamp = FillTemporary(fd, bytes, mode, path);
            if (Sys().rename(pattern.c_str(), target.c_str()) != 0) {
                RaiseWrite(path, ErrnoText(errno));
            }
        }
    } catch (...) {
        Sys().unlink(pattern.c_str());
        throw;
    }
    if (pattern.empty()) {
        return WriteInPlace(path, target, bytes,
                            existing->uid != ::geteuid() ? "its owner cannot be kept"
                                                         : "its group is one you are not in");
    }
    if (const int error = SyncFolder(folder)) {
        throw StoreError("The file " + Quoted(path) +
                         " was written but could not be flushed to disk: " + ErrnoText(error));
    }
    return WriteResult{stamp, {}};
}

namespace {

[[noreturn]] void RaiseExists(const std::filesystem::path& path) {
    throw FileExistsError("Cannot make the file " + Quoted(path) +
                          ": a file of that name is there already");
}

// Puts the finished temporary file in place unless a file of the name is there; false when one
// is. A file system without RENAME_NOREPLACE gets a new name by link, which never replaces
// either, and the temporary name is dropped.
bool PlaceWithoutReplacing(const std::string& temporary, const std::filesystem::path& target,
                           const std::filesystem::path& path) {
    if (Sys().renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) ==
        0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        RaiseWrite(path, ErrnoText(errno));
    }
    if (Sys().link(temporary.c_str(), target.c_str()) != 0) {
        if (errno == EEXIST) {
            return false;
        }
        RaiseWrite(path, ErrnoText(errno));
    }
    // The file is in place under its own name; a temporary name left by a failure here is a
    // second name of the same file, which the next start removes.
    Sys().unlink(temporary.c_str());
    return true;
}

} // namespace

FileStamp CreateFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                               const WriteOptions& options) {
    const std::filesystem::path target = ResolveLinks(path);
    const std::filesystem::path folder = FolderOf(target);
    if (options.createFolders) {
        CreateFolders(folder);
    }
    struct stat st {};
    if (Sys().stat(target.c_str(), &st) == 0) {
        RaiseExists(path);
    }
    if (errno != ENOENT) {
        RaiseWrite(path, ErrnoText(errno));
    }
    std::string pattern = TemporaryPattern(folder, target.filename().native());
    Fd fd(Sys().mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.Get() < 0) {
        const int error = errno;
        RaiseWrite(path, RefusedByRights(error) ? FolderRefusal(folder, error) : ErrnoText(error));
    }
    FileStamp stamp;
    try {
        stamp = FillTemporary(fd, bytes, options.mode, path);
        if (!PlaceWithoutReplacing(pattern, target, path)) {
            Sys().unlink(pattern.c_str());
            RaiseExists(path);
        }
    } catch (const FileExistsError&) {
        throw;
    } catch (...) {
        Sys().unlink(pattern.c_str());
        throw;
    }
    if (const int error = SyncFolder(folder)) {
        throw StoreError("The file " + Quoted(path) +
                         " was written but could not be flushed to disk: " + ErrnoText(error));
    }
    return stamp;
}

bool RemoveFileDurably(const std::filesystem::path& path) {
    if (Sys().unlink(path.c_str()) != 0) {
        if (errno == ENOENT) {
            return false;
        }
        throw StoreError("Cannot remove the file " + Quoted(path) + ": " + ErrnoText(errno));
    }
    if (const int error = SyncFolder(FolderOf(path))) {
        throw StoreError(
            "The file " + Quoted(path) +
            " was removed but its folder could not be flushed to disk: " + ErrnoText(error));
    }
    return true;
}

std::string_view FileNameOfTemporary(std::string_view name) {
    const std::size_t marker = name.rfind(fileio::kTemporaryMarker);
    if (marker == std::string_view::npos || marker < 2 || name.front() != '.') {
        return {};
    }
    const std::string_view fileName = name.substr(1, marker - 1);
    return IsTemporaryNameOf(name, fileName) ? fileName : std::string_view();
}

bool IsTemporaryNameOf(std::string_view name, std::string_view fileName) {
    const std::string_view stem = fileio::StemOf(fileName);
    if (stem.empty() ||
        name.size() != 1 + stem.size() + fileio::kTemporaryMarker.size() + fileio::kRandomLetters ||
        name[0] != '.' || name.substr(1, stem.size()) != stem ||
        name.substr(1 + stem.size(), fileio::kTemporaryMarker.size()) != fileio::kTemporaryMarker) {
        return false;
    }
    // mkstemp's own alphabet: ASCII letters and digits.
    for (const char c : name.substr(name.size() - fileio::kRandomLetters)) {
        const bool letterOrDigit =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit) {
            return false;
        }
    }
    return true;
}

namespace {

std::vector<std::string> TemporaryNamesIn(const std::filesystem::path& folder,
                                          std::string_view fileName) {
    std::vector<std::string> names;
    DIR* dir = Sys().opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = Sys().readdir(dir)) {
        if (IsTemporaryNameOf(entry->d_name, fileName)) {
            names.emplace_back(entry->d_name);
        }
    }
    Sys().closedir(dir);
    return names;
}

} // namespace

int RemoveLeftoverTemporaries(const std::filesystem::path& file) noexcept {
    try {
        const std::filesystem::path target = ResolveLinks(file);
        const std::filesystem::path folder = FolderOf(target);
        int removed = 0;
        for (const std::string& name : TemporaryNamesIn(folder, target.filename().string())) {
            const std::filesystem::path leftover = folder / name;
            struct stat st {};
            // lstat: a link of that name is not ours to follow, nor to remove.
            if (Sys().lstat(leftover.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                st.st_uid == ::geteuid() && Sys().unlink(leftover.c_str()) == 0) {
                ++removed;
            }
        }
        if (removed > 0) {
            SyncFolder(folder);
        }
        return removed;
    } catch (...) {
        return 0;
    }
}

} // namespace store
