#pragma once
// Small pieces shared by the reading and the writing halves of store/FileIo.h; not for use
// outside them.

#include "store/FileIo.h"
#include "store/StoreError.h"
#include "store/SysCalls.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace store::fileio {

inline std::string Quoted(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
}

inline std::string ErrnoText(int error) {
    return std::strerror(error);
}

// The words for a file of the wrong kind: a folder is named as one, anything else as what it
// is not.
inline std::string KindProblem(mode_t mode) {
    return S_ISDIR(mode) ? "it is a folder" : "it is not a regular file";
}

inline std::filesystem::path FolderOf(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

inline FileStamp StampFrom(const struct stat& st) {
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::int64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                         st.st_mtim.tv_nsec};
}

// Closes on every path out, so that an exception never leaks a descriptor.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) {
            Sys().close(fd_);
        }
    }
    int Get() const { return fd_; }
    // Hands the descriptor over to the caller, who closes it.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now and reports the outcome: on some file systems close is where a write fails.
    int Close() {
        const int result = Sys().close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

[[noreturn]] void RaiseWrite(const std::filesystem::path& path, const std::string& why);

// Creates `folder` and the missing folders above it with mode 0700; 0, or the error (ENOTDIR for
// a file in the way) with the folder it concerns in `failed`.
int MakeFolders(const std::filesystem::path& folder, std::filesystem::path& failed);

// Writes all of `bytes` at the descriptor's offset; false with errno set.
bool WriteAll(int fd, std::string_view bytes);

// 0 when the folder reached the disk, else the error.
int SyncFolder(const std::filesystem::path& folder);

// The mkstemp pattern of a temporary file for a file named `fileName` in `folder`.
std::string TemporaryPattern(const std::filesystem::path& folder, std::string_view fileName);

// Writes `bytes` over the existing regular file `target` (`path` after its links) where it is,
// so that it keeps its inode, owner, group and mode, with a copy first in the recovery folder
// (store/FileIo.h). `why` says, for the notice and the messages, why the file could not be
// replaced by a rename.
WriteResult WriteInPlace(const std::filesystem::path& path, const std::filesystem::path& target,
                         std::string_view bytes, const std::string& why);

} // namespace store::fileio
