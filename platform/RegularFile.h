#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace platform {
/// Whether opening a path follows a symbolic link in its last component.
enum class FinalLink { follow, refuse };

/// A regular file open for reading, refused when it is a FIFO, a device or a folder.
///
/// Opening never blocks (O_NONBLOCK, checked with fstat before any read, then cleared so
/// reads block normally) and never makes a terminal the controlling one. With
/// `FinalLink::refuse` a symbolic link at the path is refused too (O_NOFOLLOW). Failures
/// throw `FileError`.
class RegularFile {
public:
    explicit RegularFile(const std::filesystem::path& path, FinalLink finalLink = FinalLink::follow);
    ~RegularFile();
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&&) = delete;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    /// The open descriptor, owned by this object.
    [[nodiscard]] int descriptor() const { return m_descriptor; }

    /// The size fstat reported when the file was opened.
    [[nodiscard]] std::uint64_t size() const { return m_size; }
    /// Reads up to `buffer.size()` bytes, retrying on interruption; 0 at the end.
    [[nodiscard]] std::size_t read(std::span<std::uint8_t> buffer);

private:
    std::filesystem::path m_path;
    int m_descriptor = -1;
    std::uint64_t m_size = 0;
};
}  // namespace platform
