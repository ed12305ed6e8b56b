#include "store/FileIo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace store {
namespace {

std::string Quoted(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
}

[[noreturn]] void RaiseRead(const std::filesystem::path& path, const std::string& why) {
    throw StoreError("Cannot read the file " + Quoted(path) + ": " + why);
}

[[noreturn]] void RaiseWrite(const std::filesystem::path& path, const std::string& why) {
    throw StoreError("Cannot write the file " + Quoted(path) + ": " + why);
}

std::string ErrnoText(int error) {
    return std::strerror(error);
}

std::string KindProblem(mode_t mode) {
    return S_ISDIR(mode) ? "it is a folder" : "it is not a regular file";
}

// Closes on every path out, so that an exception never leaks a descriptor.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int Get() const { return fd_; }
    // Closes now and reports the outcome: on some file systems close is where a write fails.
    int Close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

void CreateFolders(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            throw StoreError("Cannot create the folder " + Quoted(folder) +
                             ": a file of that name is in the way");
        }
        return;
    }
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        CreateFolders(folder.parent_path());
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw StoreError("Cannot create the folder " + Quoted(folder) + ": " + ErrnoText(errno));
    }
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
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

void SyncFolder(const std::filesystem::path& folder, const std::filesystem::path& file) {
    const Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0 || ::fsync(dir.Get()) != 0) {
        RaiseWrite(file, "its folder could not be flushed: " + ErrnoText(errno));
    }
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

} // namespace

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    // O_NONBLOCK keeps a pipe put in the file's place from hanging the open.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.Get() < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        RaiseRead(path, ErrnoText(errno));
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        RaiseRead(path, ErrnoText(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        RaiseRead(path, KindProblem(st.st_mode));
    }
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t got = ::read(fd.Get(), bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            RaiseRead(path, ErrnoText(errno));
        }
        if (got == 0) {
            break;
        }
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    return bytes;
}

std::filesystem::path ResolveLinks(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return current;
        }
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t length = ::readlink(current.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            throw StoreError("Cannot follow the link " + Quoted(current) + ": " + ErrnoText(errno));
        }
        const std::filesystem::path target(
            std::string(buffer.data(), static_cast<std::size_t>(length)));
        current = target.is_absolute() ? target : (FolderOf(current) / target).lexically_normal();
    }
    throw StoreError("Cannot follow the link " + Quoted(path) + ": too many levels of links");
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         const WriteOptions& options) {
    const std::filesystem::path target = ResolveLinks(path);
    const std::filesystem::path folder = FolderOf(target);
    if (options.createFolders) {
        CreateFolders(folder);
    }

    mode_t mode = options.mode;
    std::optional<std::pair<uid_t, gid_t>> owner;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            RaiseWrite(path, KindProblem(st.st_mode));
        }
        if (options.keepMode) {
            mode = st.st_mode & 07777;
            owner.emplace(st.st_uid, st.st_gid);
        }
    } else if (errno != ENOENT) {
        RaiseWrite(path, ErrnoText(errno));
    }

    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    Fd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.Get() < 0) {
        RaiseWrite(path, ErrnoText(errno));
    }
    const std::filesystem::path temporary(pattern);
    try {
        if (!WriteAll(fd.Get(), bytes) || ::fchmod(fd.Get(), mode) != 0) {
            RaiseWrite(path, ErrnoText(errno));
        }
        if (owner && (owner->first != ::geteuid() || owner->second != ::getegid())) {
            // Only root may hand the file back to its owner; anyone else keeps the file as theirs.
            [[maybe_unused]] const int ignored = ::fchown(fd.Get(), owner->first, owner->second);
        }
        if (::fsync(fd.Get()) != 0) {
            RaiseWrite(path, "it could not be flushed: " + ErrnoText(errno));
        }
        if (fd.Close() != 0) {
            RaiseWrite(path, ErrnoText(errno));
        }
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            RaiseWrite(path, ErrnoText(errno));
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    SyncFolder(folder, path);
}

bool RemoveFileDurably(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0) {
        if (errno == ENOENT) {
            return false;
        }
        throw StoreError("Cannot remove the file " + Quoted(path) + ": " + ErrnoText(errno));
    }
    SyncFolder(FolderOf(path), path);
    return true;
}

} // namespace store
