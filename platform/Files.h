#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
/// A file operation that failed; `code()` is the errno value (0 when none applies).
class FileError : public std::runtime_error {
public:
    enum class Kind { notFound, notRegularFile, tooLarge, permissionDenied, ioError };
    FileError(Kind kind, int code, const std::string& message);
    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] int code() const noexcept { return m_code; }

private:
    Kind m_kind;
    int m_code;
};

/// Reads a regular file (open + fstat; FIFOs, devices and directories refused) into
/// memory, refusing one larger than `maxBytes`.
[[nodiscard]] std::vector<std::uint8_t> readFile(const std::filesystem::path& path, std::size_t maxBytes);

/// Writes `bytes` to a sibling temporary file, fsyncs it, renames it over `path` and
/// fsyncs the folder: the destination is either the old file or the whole new one.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

/// A new folder of mode 0700 under $XDG_RUNTIME_DIR (or the temporary directory), after
/// checking its parent's owner, mode and that no component is a symbolic link.
[[nodiscard]] std::filesystem::path createPrivateTemporaryFolder(std::string_view prefix);
}  // namespace platform
