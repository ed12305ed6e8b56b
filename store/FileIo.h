#pragma once
// Whole-file reads and atomic whole-file writes, shared by the hive, the autostart entry and the
// INI layer. Every failure raises StoreError naming the file.

#include "store/StoreError.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace store {

// The bytes of `path`; nullopt when it does not exist (a dangling symbolic link included).
// Anything but a regular file (a directory, a pipe, a device) or a file that cannot be read
// raises. Never blocks on a pipe.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Follows symbolic links from `path` to the file they end at (which need not exist), so that a
// write replaces the target rather than the link. A loop of links raises.
std::filesystem::path ResolveLinks(const std::filesystem::path& path);

struct WriteOptions {
    // The mode of a new file, or of every file when `keepMode` is false.
    mode_t mode = 0600;
    // An existing file keeps its own mode and, where the rights allow, its owner.
    bool keepMode = true;
    // Missing folders above the file are created with mode 0700.
    bool createFolders = false;
};

// Replaces `path` (after ResolveLinks) with `bytes` atomically: a temporary file in the same
// folder is written, flushed with fsync, renamed over the old file, then the folder is flushed.
// Either the old or the new file is left, whatever happens; a failed flush is a failed write.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         const WriteOptions& options);

// Removes `path` and flushes its folder. False when it did not exist.
bool RemoveFileDurably(const std::filesystem::path& path);

} // namespace store
