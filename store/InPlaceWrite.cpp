// Writes done where the file is, for files that a rename could not give back as they were, and
// the copies that let the next start finish one that a kill cut short.
#include "store/FileIo.h"

#include "store/FileIoParts.h"
#include "store/Fnv1a.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace store {

using namespace fileio;

namespace {

std::filesystem::path& RecoveryFolderSetting() {
    static std::filesystem::path folder;
    return folder;
}

// What a write in place was doing: enough to tell, at the next start, a file it cut short from
// one that was whole, or changed by someone since.
struct Record {
    std::filesystem::path target;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string before;
    std::string after;
};

constexpr std::string_view kRecordHeader = "Quillet unfinished write 1\n";
constexpr std::string_view kRecordSuffix = ".unfinished";
// Past this a file is no copy of ours: the hive and the notes file are far smaller.
constexpr std::size_t kMaxRecordBytes = std::size_t{512} << 20;

std::string Hex(std::uint64_t value) {
    static constexpr std::string_view kDigits = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4) {
        text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    }
    return text;
}

// One copy per file: a later write of the same file replaces its copy.
std::string RecordName(const std::filesystem::path& target) {
    return Hex(Fnv1a(target.native())) + std::string(kRecordSuffix);
}

bool IsRecordName(std::string_view name) {
    return name.size() == 16 + kRecordSuffix.size() && name.ends_with(kRecordSuffix) &&
           std::all_of(name.begin(), name.begin() + 16,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Any temporary file of a write into the folder, whatever the file: the folder is the store's.
bool IsMarkedTemporary(std::string_view name) {
    constexpr std::size_t kTail = std::string_view(".quillet-tmp-XXXXXX").size();
    return name.size() > 1 + kTail && name.front() == '.' &&
           IsTemporaryNameOf(name, name.substr(1, name.size() - 1 - kTail));
}

void AppendField(std::string& out, std::string_view bytes) {
    out += std::to_string(bytes.size());
    out += '\n';
    out += bytes;
    out += '\n';
}

std::string Encode(const Record& record) {
    std::string out(kRecordHeader);
    out += std::to_string(record.device) + " " + std::to_string(record.inode) + "\n";
    AppendField(out, record.target.native());
    AppendField(out, record.before);
    AppendField(out, record.after);
    out += Hex(Fnv1a(out));
    out += '\n';
    return out;
}

class Decoder {
public:
    explicit Decoder(std::string_view text) : text_(text) {}

    bool Number(std::uint64_t& value, char end) {
        const char* first = text_.data() + pos_;
        const char* last = text_.data() + text_.size();
        const auto [stop, error] = std::from_chars(first, last, value);
        if (error != std::errc() || stop == first || stop == last || *stop != end) {
            return false;
        }
        pos_ = static_cast<std::size_t>(stop - text_.data()) + 1;
        return true;
    }
    bool Field(std::string& value) {
        std::uint64_t size = 0;
        if (!Number(size, '\n') || size >= text_.size() - pos_ || text_[pos_ + size] != '\n') {
            return false;
        }
        value.assign(text_.substr(pos_, size));
        pos_ += size + 1;
        return true;
    }
    std::size_t Position() const { return pos_; }
    void Skip(std::size_t count) { pos_ += count; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

std::optional<Record> Decode(std::string_view text) {
    if (!text.starts_with(kRecordHeader)) {
        return std::nullopt;
    }
    Decoder in(text);
    in.Skip(kRecordHeader.size());
    Record record;
    std::string target;
    if (!in.Number(record.device, ' ') || !in.Number(record.inode, '\n') || !in.Field(target) ||
        !in.Field(record.before) || !in.Field(record.after)) {
        return std::nullopt;
    }
    const std::size_t body = in.Position();
    if (text.substr(body) != Hex(Fnv1a(text.substr(0, body))) + "\n" || target.empty() ||
        target.front() != '/') {
        return std::nullopt;
    }
    record.target = target;
    return record;
}

// Why `folder` may not hold copies; empty when it may. A copy tells the next start what to
// write into which file, so a folder that anyone else could put one in is never used.
std::string Distrust(const std::filesystem::path& folder) {
    struct stat st {};
    if (Sys().lstat(folder.c_str(), &st) != 0) {
        return ErrnoText(errno);
    }
    if (S_ISLNK(st.st_mode)) {
        return "it is a symbolic link";
    }
    if (!S_ISDIR(st.st_mode)) {
        return "it is not a folder";
    }
    if (st.st_uid != ::geteuid()) {
        return "it belongs to another user";
    }
    if ((st.st_mode & 0022) != 0) {
        return "others may write it";
    }
    return {};
}

// Puts `bytes` into `folder` as `name`, atomically and flushed; 0 or the error.
int PutFile(const std::filesystem::path& folder, std::string_view name, std::string_view bytes) {
    std::string pattern = TemporaryPattern(folder, name);
    Fd fd(Sys().mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.Get() < 0) {
        return errno;
    }
    int error = 0;
    if (!WriteAll(fd.Get(), bytes) || Sys().fsync(fd.Get()) != 0 || fd.Close() != 0 ||
        Sys().rename(pattern.c_str(), (folder / name).c_str()) != 0) {
        error = errno;
        Sys().unlink(pattern.c_str());
        return error;
    }
    return SyncFolder(folder);
}

void Drop(const std::filesystem::path& file) {
    if (Sys().unlink(file.c_str()) == 0) {
        SyncFolder(FolderOf(file));
    }
}

// All of what `fd` holds from its start; nullopt with errno set on a failure, or (EFBIG) past
// `limit`.
std::optional<std::string> ReadAll(int fd, std::size_t limit) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = Sys().read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (got == 0) {
            return bytes;
        }
        if (bytes.size() + static_cast<std::size_t>(got) > limit) {
            errno = EFBIG;
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

// Takes the room that a longer text needs before any byte of the file changes, so that a full
// disk refuses the write rather than cutting it; 0 or the error. File systems that cannot say
// in advance are written all the same.
int Reserve(int fd, std::size_t size, std::size_t present) {
    if (size <= present ||
        Sys().fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) {
        return 0;
    }
    return errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL ? 0 : errno;
}

// Makes the file at `fd` hold exactly `bytes`, flushed; 0 or the error.
int Overwrite(int fd, std::string_view bytes) {
    off_t offset = 0;
    while (!bytes.empty()) {
        const ssize_t written = Sys().pwrite(fd, bytes.data(), bytes.size(), offset);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
    if (Sys().ftruncate(fd, offset) != 0 || Sys().fsync(fd) != 0) {
        return errno;
    }
    return 0;
}

// Whether `text` is what an overwrite of `before` by `after` can leave when cut short: each
// byte from one of the two at its place, its length between theirs, and zeros only where the
// file grew past its old end (room taken but not yet written when the power went).
bool IsCutBetween(std::string_view text, std::string_view before, std::string_view after) {
    if (text.size() < std::min(before.size(), after.size()) ||
        text.size() > std::max(before.size(), after.size())) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!((i < after.size() && c == after[i]) || (i < before.size() && c == before[i]) ||
              (i >= before.size() && c == '\0'))) {
            return false;
        }
    }
    return true;
}

} // namespace

void SetRecoveryFolder(const std::filesystem::path& folder) {
    RecoveryFolderSetting() = folder;
}

const std::filesystem::path& RecoveryFolder() {
    return RecoveryFolderSetting();
}

namespace fileio {

WriteResult WriteInPlace(const std::filesystem::path& path, const std::filesystem::path& target,
                         std::string_view bytes, const std::string& why) {
    const std::filesystem::path& folder = RecoveryFolder();
    const auto noCopy = [&](const std::string& problem) {
        throw StoreError("Cannot write the file " + Quoted(path) + ": " + why +
                         ", and no copy of it can be kept in " + Quoted(folder) + ": " + problem);
    };
    if (folder.empty()) {
        throw StoreError("Cannot write the file " + Quoted(path) + ": " + why +
                         ", and no folder is set for the copy that a write in place keeps");
    }
    // No link is followed: `target` is the file itself, and one put in its place since is not.
    Fd fd(Sys().open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0));
    if (fd.Get() < 0) {
        RaiseWrite(path, ErrnoText(errno));
    }
    struct stat st {};
    if (Sys().fstat(fd.Get(), &st) != 0) {
        RaiseWrite(path, ErrnoText(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        RaiseWrite(path, KindProblem(st.st_mode));
    }
    std::optional<std::string> before = ReadAll(fd.Get(), kMaxRecordBytes / 2);
    if (!before) {
        RaiseWrite(path, ErrnoText(errno));
    }

    std::filesystem::path failed;
    if (const int error = MakeFolders(folder, failed)) {
        noCopy(error == ENOTDIR ? "a file is in the way" : ErrnoText(error));
    }
    if (const std::string distrust = Distrust(folder); !distrust.empty()) {
        noCopy(distrust);
    }
    const std::filesystem::path record = folder / RecordName(target);
    const Record copy{target, static_cast<std::uint64_t>(st.st_dev),
                      static_cast<std::uint64_t>(st.st_ino), *before, std::string(bytes)};
    if (const int error = PutFile(folder, record.filename().native(), Encode(copy))) {
        noCopy(ErrnoText(error));
    }

    if (const int error = Reserve(fd.Get(), bytes.size(), before->size())) {
        Drop(record);
        RaiseWrite(path, ErrnoText(error));
    }
    int error = Overwrite(fd.Get(), bytes);
    if (error == 0 && Sys().fstat(fd.Get(), &st) != 0) {
        error = errno;
    }
    if (error != 0) {
        if (Overwrite(fd.Get(), *before) == 0) {
            Drop(record);
            RaiseWrite(path, ErrnoText(error));
        }
        RaiseWrite(path, ErrnoText(error) + "; the next start puts it right from the copy in " +
                             Quoted(folder));
    }
    // The bytes are on the disk: a failed close loses nothing, and the copy may go.
    fd.Close();
    Drop(record);
    return WriteResult{StampFrom(st), "The file " + Quoted(path) +
                                          " was written in place, so that it keeps its owner, "
                                          "group and rights: " +
                                          why + "."};
}

} // namespace fileio

namespace {

// Finishes, or lets go, the write that the copy at `file` stands for; adds to `told` what the
// user must hear.
void Repair(const std::filesystem::path& file, std::vector<std::string>& told) {
    const std::filesystem::path folder = FolderOf(file);
    const auto unusable = [&](const std::string& why) {
        told.push_back("The copy " + Quoted(file) + " of a save that was cut off cannot be used (" +
                       why + "); it was left there.");
    };
    std::optional<std::string> text;
    {
        const Fd fd(Sys().open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0));
        struct stat st {};
        if (fd.Get() < 0 || Sys().fstat(fd.Get(), &st) != 0) {
            return unusable(ErrnoText(errno));
        }
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            return unusable("it is not a file of yours");
        }
        text = ReadAll(fd.Get(), kMaxRecordBytes);
        if (!text) {
            return unusable(ErrnoText(errno));
        }
    }
    const std::optional<Record> record = Decode(*text);
    if (!record) {
        return unusable("it is damaged");
    }
    const auto notFinished = [&](const std::string& why) {
        told.push_back("The save of " + Quoted(record->target) +
                       " that was cut off cannot be finished (" + why + "); its copy stays in " +
                       Quoted(folder) + " for the next start.");
    };

    const auto open = [&](int access) {
        return Sys().open(record->target.c_str(),
                          access | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0);
    };
    // Whether `fd` is still the file the copy was made of; false when it was replaced since.
    const auto same = [&](int fd, bool& failed) {
        struct stat st {};
        failed = Sys().fstat(fd, &st) != 0;
        return !failed && S_ISREG(st.st_mode) &&
               static_cast<std::uint64_t>(st.st_dev) == record->device &&
               static_cast<std::uint64_t>(st.st_ino) == record->inode;
    };
    std::optional<std::string> now;
    {
        const Fd fd(open(O_RDONLY));
        bool failed = false;
        if (fd.Get() < 0) {
            const int error = errno;
            // Its folder on another file system, or none: a drive or share not there now.
            struct stat folderSt {};
            if (error == ENOENT &&
                (Sys().stat(FolderOf(record->target).c_str(), &folderSt) != 0 ||
                 static_cast<std::uint64_t>(folderSt.st_dev) != record->device)) {
                return notFinished("its folder is not there");
            }
            // Gone, or a link or a file where a folder was: not the file the copy was made of.
            if (error == ENOENT || error == ELOOP || error == ENOTDIR) {
                return Drop(file);
            }
            return notFinished(ErrnoText(error));
        }
        if (!same(fd.Get(), failed)) {
            return failed ? notFinished(ErrnoText(errno)) : Drop(file);
        }
        now = ReadAll(fd.Get(), kMaxRecordBytes / 2);
        if (!now) {
            return notFinished(ErrnoText(errno));
        }
    }
    if (*now == record->after || *now == record->before) {
        return Drop(file);
    }
    if (IsCutBetween(*now, record->before, record->after)) {
        const Fd fd(open(O_RDWR));
        bool failed = false;
        if (fd.Get() < 0 || !same(fd.Get(), failed)) {
            return notFinished(fd.Get() < 0 || failed ? ErrnoText(errno)
                                                      : "it was replaced while being looked at");
        }
        if (int error = Reserve(fd.Get(), record->after.size(), now->size());
            error != 0 || (error = Overwrite(fd.Get(), record->after)) != 0) {
            return notFinished(ErrnoText(error));
        }
        return Drop(file);
    }
    // Changed by someone since: theirs stays, and what the cut save was writing is kept.
    const std::string keptName =
        record->target.filename().native() + "." + Hex(Fnv1a(record->after)) + ".unsaved";
    if (const int error = PutFile(folder, keptName, record->after)) {
        return notFinished(ErrnoText(error));
    }
    Drop(file);
    told.push_back("The file " + Quoted(record->target) +
                   " was changed after a save of it was cut off, so it was left as it is; what "
                   "that save was writing is in " +
                   Quoted(folder / keptName) + ".");
}

} // namespace

std::vector<std::string> RepairInterruptedWrites() noexcept {
    std::vector<std::string> told;
    try {
        const std::filesystem::path& folder = RecoveryFolder();
        struct stat st {};
        if (folder.empty() || (Sys().lstat(folder.c_str(), &st) != 0 && errno == ENOENT)) {
            return told;
        }
        if (const std::string distrust = Distrust(folder); !distrust.empty()) {
            told.push_back(
                "The folder " + Quoted(folder) +
                " of the copies of saves that were cut off was not looked at: " + distrust + ".");
            return told;
        }
        std::vector<std::string> records, temporaries;
        if (DIR* dir = Sys().opendir(folder.c_str())) {
            while (const dirent* entry = Sys().readdir(dir)) {
                const std::string_view name = entry->d_name;
                if (IsRecordName(name)) {
                    records.emplace_back(name);
                } else if (IsMarkedTemporary(name)) {
                    temporaries.emplace_back(name);
                }
            }
            Sys().closedir(dir);
        }
        // A file of the folder never put in place: a copy whose write in place had not begun,
        // or the bytes of one kept aside.
        for (const std::string& name : temporaries) {
            if (Sys().lstat((folder / name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                Sys().unlink((folder / name).c_str());
            }
        }
        for (const std::string& name : records) {
            Repair(folder / name, told);
        }
    } catch (...) {
        // Out of memory at worst; what was not done is done at the next start.
    }
    return told;
}

} // namespace store
