#pragma once
// Whole-file and line-by-line reads and atomic whole-file writes, shared by the hive, the
// autostart entry and the INI layer. Every failure raises StoreError naming the file. Every
// system call goes through the table of store/SysCalls.h.

#include "store/StoreError.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace store {

// A text holding CR or LF cannot stand on one line of a file.
inline bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// What tells one version of a file from another. Every write of the store replaces the file by
// a rename, so a new version has at least a new inode; a change made in place by anyone else
// shows in the size or the modification time.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0; // ns
    bool operator==(const FileStamp&) const = default;
};

// The stamp of `path` as it is now (links followed); nullopt when it does not exist or cannot
// be looked at (a read then tells why).
std::optional<FileStamp> StampOf(const std::filesystem::path& path);

// The bytes of `path`; nullopt when it does not exist (a dangling symbolic link included).
// Anything but a regular file (a directory, a pipe, a device) or a file that cannot be read
// raises. Never blocks on a pipe. With `stamp`, it receives the stamp of the file that was read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path,
                                         FileStamp* stamp = nullptr);

// The lines of a file one after the other, read in pieces rather than whole. Each line comes
// without its line break (store/Lines.h: LF, CR LF, or a CR that ends the file) and lives until
// the next call of Next.
class LineReader {
public:
    // A missing file gives no lines; anything but a readable regular file raises as
    // ReadWholeFile.
    explicit LineReader(const std::filesystem::path& path);
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;
    ~LineReader();

    // The next line into `line`; false at the end of the file.
    bool Next(std::string_view& line) {
        // Inline: it runs once a line, and mostly finds the line in the buffer.
        if (const void* found = std::memchr(data_ + scanned_, '\n', filled_ - scanned_)) {
            std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - data_);
            scanned_ = end + 1;
            if (end > begin_ && data_[end - 1] == '\r') {
                --end;
            }
            line = std::string_view(data_ + begin_, end - begin_);
            begin_ = scanned_;
            return true;
        }
        return NextAfterRefill(line);
    }

private:
    bool NextAfterRefill(std::string_view& line);
    bool Refill();

    std::filesystem::path path_;
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    char* data_ = nullptr;     // the page-aligned start of buffer_
    std::size_t capacity_ = 0; // usable bytes from data_
    std::size_t begin_ = 0;    // the start of the line not yet given out
    std::size_t filled_ = 0;   // bytes in the buffer
    std::size_t scanned_ = 0;  // of them, those known to hold no LF
    bool atEnd_ = false;
};

// Calls `line(text)` for each line of `path` until it returns false; a missing file has none.
template <typename Visit> void ForEachLineOfFile(const std::filesystem::path& path, Visit line) {
    LineReader reader(path);
    std::string_view text;
    while (reader.Next(text)) {
        if (!line(text)) {
            break;
        }
    }
}

// Follows symbolic links from `path` to the file they end at (which need not exist), as the
// kernel does, so that a write replaces the very file that a read of `path` opens, rather than
// the link. The result is absolute once the folder exists. A link that the kernel cannot follow
// (a loop, a file where a folder should be: ELOOP, ENOTDIR) or one that cannot be looked at or
// read raises "Cannot follow the link ...", never names a file to make.
std::filesystem::path ResolveLinks(const std::filesystem::path& path);

struct WriteOptions {
    // The mode of a new file, or of every file when `keepMode` is false.
    mode_t mode = 0600;
    // An existing file keeps its own mode and, where the rights allow, its owner.
    bool keepMode = true;
    // Missing folders above the file are created with mode 0700.
    bool createFolders = false;
};

// Replaces `path` (after ResolveLinks) with `bytes` atomically: a temporary file named
// "." + the file's name + ".quillet-tmp-" + six letters or digits (the name cut to leave room
// within 255 bytes), in the same folder, is written, flushed
// with fsync, renamed over the old file, then the folder is flushed. Either the old or the new
// file is left, whatever happens, and no temporary file stays behind unless the process dies.
// An existing file that its user may not write (no write bit at all, as root too, or one that
// access refuses) is left alone and raises "Cannot write the file ...: it is read-only". A
// failed flush of the folder after the rename raises "The file ... was written but could not
// be flushed to disk"; any other failure raises "Cannot write the file ...". Returns the stamp
// of the new file.
FileStamp WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                              const WriteOptions& options);

// Makes `path` (after ResolveLinks) a new file holding `bytes`, and never replaces one: as
// WriteFileAtomically, but the temporary file is put in place by a rename that refuses to
// replace (RENAME_NOREPLACE, or a hard link where the file system has no such rename), with
// `options.mode`. A file that is there already, or that appears while this one is written,
// raises FileExistsError and is left untouched: read it instead. Other failures raise
// StoreError as WriteFileAtomically does. Returns the stamp of the new file.
FileStamp CreateFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                               const WriteOptions& options);

// Removes `path` and flushes its folder. False when it did not exist.
bool RemoveFileDurably(const std::filesystem::path& path);

// Removes, from the folder of `file` (after ResolveLinks), the temporary files that a write of
// `file` left when its process died: regular files of this user whose name is exactly one that
// WriteFileAtomically makes for `file`. No link is followed. The user's own hidden files
// (".notes.ini.backup") never match, nor do the unmarked names that older versions gave their
// temporary files (".notes.ini.Ab3xY9"): a file of that shape may be the user's. Only call it
// while holding the single-instance lock, so that no write of this user is under way. Best
// effort: a leftover that cannot be removed stays, since it never stands in for the file.
// Returns how many went.
int RemoveLeftoverTemporaries(const std::filesystem::path& file) noexcept;

// Whether `name` is one that WriteFileAtomically gives a temporary file of a file named
// `fileName`.
bool IsTemporaryNameOf(std::string_view name, std::string_view fileName);

} // namespace store
