#pragma once
// Makes the Nth system call of the store's file code fail, through the store's own table of
// system calls: with EIO, with ENOSPC, or as a short write after which the disk is full.

#include "store/SysCalls.h"

#include <cerrno>
#include <type_traits>
#include <unistd.h>

namespace fault {

enum class Mode { Eio, Enospc, ShortWrite };

struct State {
    Mode mode = Mode::Eio;
    long failAt = 0; // 1-based; in ShortWrite mode counted over writes only
    long calls = 0;
    bool fired = false;
    bool diskFull = false;
};

inline State& Now() {
    static State state;
    return state;
}

// Whether this call is the one to fail; sets errno for it.
inline bool Fails() {
    State& s = Now();
    if (s.mode == Mode::ShortWrite || ++s.calls != s.failAt) {
        return false;
    }
    s.fired = true;
    errno = s.mode == Mode::Eio ? EIO : ENOSPC;
    return true;
}

template <auto Member, typename... Args> auto Wrapped(Args... args) {
    static const auto plain = store::PlainSysCalls().*Member;
    using Result = decltype(plain(args...));
    if (Fails()) {
        if constexpr (std::is_pointer_v<Result>) {
            return static_cast<Result>(nullptr);
        } else {
            return static_cast<Result>(-1);
        }
    }
    return plain(args...);
}

// Linux frees the descriptor even when close fails.
inline int Close(int fd) {
    const bool fails = Fails();
    const int result = ::close(fd);
    return fails ? (errno = Now().mode == Mode::Eio ? EIO : ENOSPC, -1) : result;
}

inline int CloseDir(DIR* dir) {
    const bool fails = Fails();
    const int result = ::closedir(dir);
    return fails ? (errno = Now().mode == Mode::Eio ? EIO : ENOSPC, -1) : result;
}

inline ssize_t Write(int fd, const void* data, size_t size) {
    State& s = Now();
    if (s.mode != Mode::ShortWrite) {
        return Wrapped<&store::SysCalls::write>(fd, data, size);
    }
    if (s.diskFull) {
        errno = ENOSPC;
        return -1;
    }
    if (++s.calls == s.failAt) {
        s.fired = true;
        s.diskFull = true;
        return ::write(fd, data, size / 2);
    }
    return ::write(fd, data, size);
}

// A write at an offset counts as a write, and meets the same full disk.
inline ssize_t PWrite(int fd, const void* data, size_t size, off_t offset) {
    State& s = Now();
    if (s.mode != Mode::ShortWrite) {
        return Wrapped<&store::SysCalls::pwrite>(fd, data, size, offset);
    }
    if (s.diskFull) {
        errno = ENOSPC;
        return -1;
    }
    if (++s.calls == s.failAt) {
        s.fired = true;
        s.diskFull = true;
        return ::pwrite(fd, data, size / 2, offset);
    }
    return ::pwrite(fd, data, size, offset);
}

// Fails the call numbered `failAt` from now on, in `mode`.
inline void Arm(Mode mode, long failAt) {
    Now() = State{mode, failAt, 0, false, false};
    using S = store::SysCalls;
    store::Sys() = store::SysCalls{Wrapped<&S::open>,
                                   Wrapped<&S::read>,
                                   Write,
                                   PWrite,
                                   Wrapped<&S::ftruncate>,
                                   Wrapped<&S::fallocate>,
                                   Wrapped<&S::fsync>,
                                   Close,
                                   Wrapped<&S::rename>,
                                   Wrapped<&S::renameat2>,
                                   Wrapped<&S::link>,
                                   Wrapped<&S::stat>,
                                   Wrapped<&S::lstat>,
                                   Wrapped<&S::fstat>,
                                   Wrapped<&S::readlink>,
                                   Wrapped<&S::realpath>,
                                   Wrapped<&S::mkostemp>,
                                   Wrapped<&S::fchmod>,
                                   Wrapped<&S::fchown>,
                                   Wrapped<&S::getxattr>,
                                   Wrapped<&S::access>,
                                   Wrapped<&S::mkdir>,
                                   Wrapped<&S::unlink>,
                                   Wrapped<&S::opendir>,
                                   Wrapped<&S::readdir>,
                                   CloseDir};
}

inline void Disarm() {
    store::Sys() = store::PlainSysCalls();
}

// Disarms on every way out of a scope.
struct Armed {
    Armed(Mode mode, long failAt) { Arm(mode, failAt); }
    ~Armed() { Disarm(); }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

} // namespace fault
