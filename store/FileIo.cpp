#include "store/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

namespace {

// Opens `path` for reading; -1 when it does not exist. Anything but a regular file raises.
int OpenForReading(const std::filesystem::path& path, off_t& size) {
    // O_NONBLOCK keeps a pipe put in the file's place from hanging the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) {
            return -1;
        }
        RaiseRead(path, ErrnoText(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const std::string why = S_ISREG(st.st_mode) ? ErrnoText(errno) : KindProblem(st.st_mode);
        ::close(fd);
        RaiseRead(path, why);
    }
    size = st.st_size;
    return fd;
}

// Reads what is left of `fd` into [data, data + room); 0 at the end of the file.
std::size_t ReadSome(int fd, char* data, std::size_t room, const std::filesystem::path& path) {
    for (;;) {
        const ssize_t got = ::read(fd, data, room);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            RaiseRead(path, ErrnoText(errno));
        }
    }
}

} // namespace

// Where a read lands matters on some processors (AMD's among them): the kernel's copy from the
// page cache slows down several times when the destination lies a few bytes after the source's
// place in its page (4K aliasing). Reads therefore land at the same place in a page as the file
// offset they come from, or well apart from it.
constexpr std::size_t kPage = 4096;
constexpr std::size_t kFirstRead = std::size_t{16} * 1024;

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    off_t size = 0;
    const Fd fd(OpenForReading(path, size));
    if (fd.Get() < 0) {
        return std::nullopt;
    }
    // A lead of up to 64 bytes moves the destination off the slow distances; one byte more than
    // the size lets a file that grew since be read to its end too.
    std::string bytes(static_cast<std::size_t>(size) + 64 + 1, '\0');
    const auto distance = reinterpret_cast<std::uintptr_t>(bytes.data()) % kPage;
    const std::size_t lead = (distance > 0 && distance < 64) ? 64 - distance : 0;
    std::size_t used = lead;
    for (;;) {
        if (used == bytes.size()) {
            bytes.resize(bytes.size() * 2);
        }
        const std::size_t got = ReadSome(fd.Get(), bytes.data() + used, bytes.size() - used, path);
        if (got == 0) {
            break;
        }
        used += got;
    }
    bytes.resize(used);
    bytes.erase(0, lead);
    return std::optional<std::string>(std::move(bytes));
}

namespace {

char* PageAligned(char* address) {
    const auto misalignment = reinterpret_cast<std::uintptr_t>(address) % kPage;
    return misalignment == 0 ? address : address + (kPage - misalignment);
}

} // namespace

LineReader::LineReader(const std::filesystem::path& path) : path_(path) {
    off_t size = 0;
    fd_ = OpenForReading(path_, size);
    // A piece small enough to stay in the cache while its lines are looked at, and for the
    // allocator to hand out again without mapping fresh pages; a longer line makes it grow. Its
    // start is page-aligned, so that `filled_`, kept equal to the file offset modulo the page
    // size, puts each read at the file offset's place in a page.
    capacity_ = std::size_t{60} * 1024;
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity_ + kPage);
    data_ = PageAligned(buffer_.get());
}

LineReader::~LineReader() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool LineReader::Refill() {
    if (filled_ == capacity_) {
        // Move the unfinished line to the front, at the same place in its page.
        const std::size_t to = begin_ % kPage;
        if (to != begin_) {
            std::memmove(data_ + to, data_ + begin_, filled_ - begin_);
            filled_ -= begin_ - to;
            scanned_ -= begin_ - to;
            begin_ = to;
        }
        if (filled_ == capacity_) {
            auto larger = std::make_unique_for_overwrite<char[]>(2 * capacity_ + kPage);
            char* moved = PageAligned(larger.get());
            std::memcpy(moved, data_, filled_);
            buffer_ = std::move(larger);
            data_ = moved;
            capacity_ *= 2;
        }
    }
    // The first read is short: many readers stop at the first section.
    const std::size_t room = std::min(capacity_ - filled_, filled_ == 0 ? kFirstRead : capacity_);
    const std::size_t got = ReadSome(fd_, data_ + filled_, room, path_);
    filled_ += got;
    return got > 0;
}

bool LineReader::NextAfterRefill(std::string_view& line) {
    if (fd_ < 0 || atEnd_) {
        return false;
    }
    scanned_ = filled_;
    if (!Refill()) {
        atEnd_ = true;
        if (filled_ > begin_) {
            line = std::string_view(data_ + begin_, filled_ - begin_);
            begin_ = filled_;
            return true;
        }
        return false;
    }
    return Next(line);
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

    std::string name = ".";
    name += target.filename().string();
    name += ".XXXXXX";
    std::string pattern = (folder / name).string();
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
