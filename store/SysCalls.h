#pragma once
// Every system call that the store's file code makes goes through this one table, so that a
// test can make the Nth call fail and see that the failure reaches the caller and loses nothing.
// Production code uses the table as it starts: the plain system calls.

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace store {

struct SysCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* data, size_t size);
    ssize_t (*write)(int fd, const void* data, size_t size);
    ssize_t (*pwrite)(int fd, const void* data, size_t size, off_t offset);
    int (*ftruncate)(int fd, off_t size);
    int (*fallocate)(int fd, int mode, off_t offset, off_t size);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    // RENAME_NOREPLACE: fails with EEXIST rather than replace; EINVAL where the file system
    // cannot do it.
    int (*renameat2)(int fromFolder, const char* from, int toFolder, const char* to,
                     unsigned flags);
    int (*link)(const char* from, const char* to);
    int (*stat)(const char* path, struct stat* st);
    int (*lstat)(const char* path, struct stat* st);
    int (*fstat)(int fd, struct stat* st);
    ssize_t (*readlink)(const char* path, char* data, size_t size);
    // With `resolved` null, the result is the caller's to free.
    char* (*realpath)(const char* path, char* resolved);
    int (*mkostemp)(char* pattern, int flags);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t uid, gid_t gid);
    ssize_t (*getxattr)(const char* path, const char* name, void* value, size_t size);
    int (*access)(const char* path, int how); // with the effective ids, as open checks them
    int (*mkdir)(const char* path, mode_t mode);
    int (*unlink)(const char* path);
    DIR* (*opendir)(const char* path);
    dirent* (*readdir)(DIR* dir);
    int (*closedir)(DIR* dir);
};

// The table in use. Tests replace entries and put the plain calls back with
// `Sys() = PlainSysCalls()`; nothing else writes to it.
SysCalls& Sys();
SysCalls PlainSysCalls();

} // namespace store
