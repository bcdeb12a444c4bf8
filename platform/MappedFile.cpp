#include "platform/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <new>
#include <system_error>
#include <utility>

namespace pendra::platform {

namespace {

std::string systemError(const std::string& path, int code) {
    return path + ": " + std::system_category().message(code);
}

// A descriptor closed on every path out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

// Opens path read-only when it names a regular file; fills info from the open descriptor.
// The type is checked before opening (opening a FIFO blocks, opening a device can act on it)
// and again on the descriptor, in case the path was replaced in between.
FileDescriptor openRegularFile(const std::string& path, struct stat& info, std::string& error) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        error = "invalid file path";
        return FileDescriptor(-1);
    }
    if (::stat(path.c_str(), &info) != 0) {
        error = systemError(path, errno);
        return FileDescriptor(-1);
    }
    if (!S_ISREG(info.st_mode)) {
        error = path + ": not a regular file";
        return FileDescriptor(-1);
    }
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        error = systemError(path, errno);
        return fd;
    }
    if (::fstat(fd.get(), &info) != 0) {
        error = systemError(path, errno);
        return FileDescriptor(-1);
    }
    if (!S_ISREG(info.st_mode)) {
        error = path + ": not a regular file";
        return FileDescriptor(-1);
    }
    return fd;
}

}  // namespace

MappedFile::MappedFile(const std::string& path) {
    struct stat info {};
    std::string error;
    FileDescriptor fd = openRegularFile(path, info, error);
    if (fd.get() < 0) {
        error_ = std::move(error);
        return;
    }
    if (info.st_size == 0) return;  // mmap refuses a length of 0
    if (static_cast<std::uintmax_t>(info.st_size) > std::numeric_limits<std::size_t>::max()) {
        error_ = path + ": file too large to map";
        return;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (mapping == MAP_FAILED) {
        error_ = systemError(path, errno);
        return;
    }
    // Readers go through the bytes once, front to back.
    ::posix_madvise(mapping, size, POSIX_MADV_SEQUENTIAL);
    data_ = static_cast<const std::uint8_t*>(mapping);
    size_ = size;
}

MappedFile::~MappedFile() { release(); }

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      error_(std::move(other.error_)) {
    other.error_ = "moved from";
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        error_ = std::move(other.error_);
        other.error_ = "moved from";
    }
    return *this;
}

void MappedFile::release() noexcept {
    if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
}

std::optional<std::vector<std::uint8_t>> readRegularFile(const std::string& path) {
    struct stat info {};
    std::string error;
    FileDescriptor fd = openRegularFile(path, info, error);
    if (fd.get() < 0) return std::nullopt;

    constexpr std::size_t kUnknownSizeChunk = 64 * 1024;
    if (static_cast<std::uintmax_t>(info.st_size) >= std::numeric_limits<std::size_t>::max()) {
        return std::nullopt;
    }
    try {
        // One byte beyond the stated size, so the end is seen by the next read without growing.
        std::vector<std::uint8_t> bytes(
            info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : kUnknownSizeChunk);
        std::size_t used = 0;
        while (true) {
            if (used == bytes.size()) bytes.resize(bytes.size() * 2);
            const ssize_t n = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::nullopt;
            }
            if (n == 0) break;
            used += static_cast<std::size_t>(n);
        }
        bytes.resize(used);
        return bytes;
    } catch (const std::bad_alloc&) {
        // A file too large to hold counts as unreadable rather than ending the app.
        return std::nullopt;
    }
}

}  // namespace pendra::platform
