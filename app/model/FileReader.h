#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace mirovan {
/// One file open for reading.
class ReadableFile {
public:
    virtual ~ReadableFile() = default;
    /// The size the file had when it was opened; it may change while it is read.
    [[nodiscard]] virtual std::uint64_t size() const = 0;
    /// Up to `buffer.size()` bytes; 0 at the end. Throws `platform::FileError`.
    [[nodiscard]] virtual std::size_t read(std::span<std::uint8_t> buffer) = 0;
};

/// Opens the statement files the model converts.
class FileReader {
public:
    virtual ~FileReader() = default;
    /// Throws `platform::FileError`; a FIFO, device, socket or folder is refused without blocking.
    [[nodiscard]] virtual std::unique_ptr<ReadableFile> open(const std::filesystem::path& path) const = 0;
};

/// The program's reader: regular files only.
class RegularFileReader final : public FileReader {
public:
    [[nodiscard]] std::unique_ptr<ReadableFile> open(const std::filesystem::path& path) const override;
};
}  // namespace mirovan
