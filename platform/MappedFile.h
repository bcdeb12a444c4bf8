#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pendra::platform {

// A read-only memory mapping of a whole regular file, released with the object. Only regular
// files are opened: directories, devices, FIFOs and sockets are refused before opening, since
// opening them can block or have side effects. A failure leaves no mapping and an error text.
//
// The bytes are the file's own pages: a file truncated by another process while it is mapped
// faults on access, so map only files the app itself ships or owns.
class MappedFile {
public:
    explicit MappedFile(const std::string& path);
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // True when the file was opened; an empty file is open with size 0 and no data.
    [[nodiscard]] bool isOpen() const { return error_.empty(); }
    [[nodiscard]] const std::uint8_t* data() const { return data_; }
    [[nodiscard]] std::size_t size() const { return size_; }
    // Why the file could not be mapped; empty when it was.
    [[nodiscard]] const std::string& error() const { return error_; }

private:
    void release() noexcept;

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::string error_;
};

// The whole content of a regular file, read to its end (so files whose stated size is 0, such
// as those of /proc, are read in full), or none when it is not a readable regular file. The
// same refusals as for MappedFile apply.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> readRegularFile(const std::string& path);

}  // namespace pendra::platform
