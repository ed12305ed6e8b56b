#include "store/FileIo.h"

#include "store/FileIoParts.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>

namespace store {

using namespace fileio;

namespace {

[[noreturn]] void RaiseRead(const std::filesystem::path& path, const std::string& why) {
    throw StoreError("Cannot read the file " + Quoted(path) + ": " + why);
}

// Opens `path` for reading; -1 when it does not exist. Anything but a regular file raises.
int OpenForReading(const std::filesystem::path& path, off_t& size, FileStamp* stamp) {
    // O_NONBLOCK keeps a pipe put in the file's place from hanging the open.
    const int fd = Sys().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
    if (fd < 0) {
        if (errno == ENOENT) {
            return -1;
        }
        RaiseRead(path, ErrnoText(errno));
    }
    Fd owned(fd);
    struct stat st {};
    if (Sys().fstat(fd, &st) != 0) {
        RaiseRead(path, ErrnoText(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        RaiseRead(path, KindProblem(st.st_mode));
    }
    size = st.st_size;
    if (stamp != nullptr) {
        *stamp = StampFrom(st);
    }
    return owned.Release();
}

// Reads what is left of `fd` into [data, data + room); 0 at the end of the file.
std::size_t ReadSome(int fd, char* data, std::size_t room, const std::filesystem::path& path) {
    for (;;) {
        const ssize_t got = Sys().read(fd, data, room);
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

std::optional<FileStamp> StampOf(const std::filesystem::path& path) {
    struct stat st {};
    if (Sys().stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return StampFrom(st);
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, FileStamp* stamp) {
    off_t size = 0;
    const Fd fd(OpenForReading(path, size, stamp));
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
    fd_ = OpenForReading(path_, size, nullptr);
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
        Sys().close(fd_);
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
            // A CR that ends the file is a CR LF cut short: the line's break, not its text.
            const std::size_t end = TextEnd(std::string_view(data_, filled_), begin_, filled_);
            line = std::string_view(data_ + begin_, end - begin_);
            begin_ = filled_;
            return true;
        }
        return false;
    }
    return Next(line);
}

} // namespace store
