#pragma once
// Small pieces shared by the reading and the writing halves of store/FileIo.h; not for use
// outside them.

#include "store/FileIo.h"
#include "store/StoreError.h"
#include "store/SysCalls.h"

#include <cstring>
#include <filesystem>
#include <string>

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

} // namespace store::fileio
