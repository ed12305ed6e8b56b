#pragma once
// Whole-file and line-by-line reads and atomic whole-file writes, shared by the hive, the
// autostart entry and the INI layer. Every failure raises StoreError naming the file. Every
// system call goes through the table of store/SysCalls.h.

#include "store/Lines.h"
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
#include <vector>

namespace store {

// A text holding CR or LF cannot stand on one line of a file.
inline bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// What tells one version of a file from another. A write of the store mostly replaces the file
// by a rename, so that a new version has a new inode; a change made in place (by anyone else,
// or by a write of the store that could not rename) shows in the size or the modification time.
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
            const std::size_t lf =
                static_cast<std::size_t>(static_cast<const char*>(found) - data_);
            scanned_ = lf + 1;
            const std::size_t end = TextEnd(std::string_view(data_, filled_), begin_, lf);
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
    // An existing file keeps its own mode, owner and group.
    bool keepMode = true;
    // Missing folders above the file are created with mode 0700.
    bool createFolders = false;
};

// What a write did.
struct WriteResult {
    FileStamp stamp; // of the file as written
    // Empty, or one sentence for the user when the file had to be written in place (see
    // WriteFileAtomically); the caller shows it once, not at every save.
    std::string notice;
};

// Replaces `path` (after ResolveLinks) with `bytes` atomically: a temporary file named
// "." + the file's name + ".quillet-tmp-" + six letters or digits (the name cut to leave room
// within 255 bytes), in the same folder, is given the old file's owner and group, written,
// flushed with fsync, renamed over the old file, then the folder is flushed. Either the old or
// the new file is left, whatever happens, and no temporary file stays behind unless the process
// dies.
//
// With `keepMode`, a file that a rename could not give back as it was is written in place
// instead, keeping its inode, owner, group, mode, other names and access control list: another
// user's file (only root may keep its owner); a group the saver is not in (a member keeps it
// with fchown(-1, group)); a folder the saver may not write, where no temporary file can be
// made; a file with other names (hard links, which would keep the old text); a file with an
// access control list (the rights it gives others). First a copy of the old and the new bytes
// goes, flushed, into the recovery folder (SetRecoveryFolder); then the room for a longer text
// is taken, so that a full disk refuses the write before any byte changes; then the file is
// overwritten and flushed; then the copy goes. A failure on the way puts the old bytes back; a
// kill leaves the copy, from which RepairInterruptedWrites at the next start finishes the
// write. Such a write returns a notice saying so. Where no copy can be kept, it raises "Cannot
// write the file ...: <why it went in place>, and no copy of it can be kept in ...: <why>". A
// new file in a folder the saver may not write raises "Cannot write the file ...: its folder
// ... cannot be written by you (...)".
//
// An existing file that its user may not write (no write bit at all, as root too, or one that
// access refuses) is left alone and raises "Cannot write the file ...: it is read-only". A
// failed flush of the folder after the rename raises "The file ... was written but could not
// be flushed to disk"; any other failure raises "Cannot write the file ...".
WriteResult WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                const WriteOptions& options);

// The folder that holds the copies of writes done in place until they are done (the program's
// is $XDG_DATA_HOME/Quillet/.recovery), set once before the first write, by the program and by
// tests. It is created with mode 0700 when first needed, and only used while it is a folder of
// this user that no one else may write (a copy there tells the next start what to write where).
// Unset, no write in place can be done: such a write raises.
void SetRecoveryFolder(const std::filesystem::path& folder);
const std::filesystem::path& RecoveryFolder();

// Finishes the writes in place that a process left when it died, from their copies in the
// recovery folder. Call it once at start, while holding the single-instance lock. A file still
// cut between its old and new bytes gets the new ones; a file whole in either, or replaced
// since, is left as it is; in each case the copy goes. A file that was changed otherwise since
// is left as it is, and the bytes the cut write was writing are kept beside the copies, in a
// file named "<file name>.<16 hex digits>.unsaved", and the message says where. Returns one
// message for each such file and for each copy that could not be used or file that could not
// be put right (those copies stay for the next start); nothing when all went well. Never
// raises.
std::vector<std::string> RepairInterruptedWrites() noexcept;

// Creates `folder` and every missing folder above it, parents first, each with mode 0700 and
// flushed into its parent, so that a file written and flushed in it afterwards survives a power
// loss; an existing folder (or a link to one) is left as it is. A file or anything but a folder in
// the way, or a folder that cannot be made, raises StoreError "Cannot create the folder "..." ...",
// naming the one that failed.
void CreateFolders(const std::filesystem::path& folder);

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
// The name (or, for a long one, the start of the name) of the file that the temporary file
// `name` was made for; empty when `name` is no temporary name of WriteFileAtomically's.
std::string_view FileNameOfTemporary(std::string_view name);

} // namespace store
