/*
 * Supplies the table that starts with the plain system calls and the one shared, replaceable copy
 * of it.
 */
#include "store/SysCalls.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace store {
namespace {

// The C library's open is variadic, so its address does not fit the table's three-argument
// pointer; mode counts only when flags can create a file.
int Open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

int Stat(const char* path, struct stat* st) {
    return ::stat(path, st);
}

int Lstat(const char* path, struct stat* st) {
    return ::lstat(path, st);
}

int Fstat(int fd, struct stat* st) {
    return ::fstat(fd, st);
}

int Renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    return ::renameat2(fromFolder, from, toFolder, to, flags);
}

int Access(const char* path, int how) {
    return ::faccessat(AT_FDCWD, path, how, AT_EACCESS);
}

} // namespace

SysCalls PlainSysCalls() {
    // Filled by position, so the order must match the fields of SysCalls: swapping rename and
    // link, which share a signature, would still compile.
    return SysCalls{Open,      ::read,     ::write,    ::pwrite,   ::ftruncate, ::fallocate,
                    ::fsync,   ::close,    ::rename,   Renameat2,  ::link,      Stat,
                    Lstat,     Fstat,      ::readlink, ::realpath, ::mkostemp,  ::fchmod,
                    ::fchown,  ::getxattr, Access,     ::mkdir,    ::unlink,    ::opendir,
                    ::readdir, ::closedir};
}

SysCalls& Sys() {
    // Built on the first call, so it is ready even during other files' static initialisation.
    static SysCalls table = PlainSysCalls();
    return table;
}

} // namespace store
