#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/RegularFile.h"

namespace pelliton {
/// A guarded file operation that failed; what() is its text, naming the file by its last
/// path component.
class SafeFileError : public std::runtime_error {
public:
    enum class Case { notARegularFile, cannotCreate, cannotOpen, readFailed, writeFailed };
    SafeFileError(Case kind, std::string name, int code = 0);
    [[nodiscard]] Case kind() const noexcept { return m_kind; }
    [[nodiscard]] const std::string& name() const noexcept { return m_name; }
    /// The errno value of `cannotOpen`, `readFailed` and `writeFailed`; 0 otherwise.
    [[nodiscard]] int code() const noexcept { return m_code; }
    [[nodiscard]] std::string description() const { return what(); }

private:
    Case m_kind;
    std::string m_name;
    int m_code;
};

/// Stateless operations on files the library did not create: only plain regular files are
/// accepted, and no open ever blocks on a special file.
namespace SafeFile {
/// What a path names, by `stat` (links followed).
enum class Kind { missing, regularFile, directory, other, notPermitted };

[[nodiscard]] Kind kind(const std::filesystem::path& path);
/// True when `lstat` succeeds and reports a regular file (a symbolic link is not one).
[[nodiscard]] bool isRegularFileNoFollow(const std::filesystem::path& path);
/// True when `file` is a regular file (no final link) anywhere below `folder`, both taken
/// with their links resolved.
[[nodiscard]] bool isInsideFolder(const std::filesystem::path& file, const std::filesystem::path& folder);

/// Opens a regular file for (blocking) reading; throws `cannotOpen` or `notARegularFile`.
[[nodiscard]] platform::RegularFile openForReading(const std::filesystem::path& path);
/// As `openForReading`, refusing a symbolic link: a link or what is no regular file is
/// `notARegularFile`, any other failure `cannotOpen` with its errno.
[[nodiscard]] platform::RegularFile openNoFollow(const std::filesystem::path& path);

/// Reads the descriptor to its end in chunks of at least 4096 bytes through one buffer;
/// throws `readFailed` or what `body` throws.
void readChunks(int descriptor, std::size_t chunkSize,
                const std::function<void(std::span<const std::uint8_t>)>& body);
/// Reads into `buffer` until it is full or the file ends, retrying after interruptions; the
/// count read. Throws `readFailed`.
[[nodiscard]] std::size_t readFully(int descriptor, std::span<std::uint8_t> buffer);
/// Writes every byte, retrying after interruptions; throws `writeFailed` naming `name`.
void writeAll(int descriptor, std::span<const std::uint8_t> bytes, const std::string& name);
/// The errno value a file error carries: of `platform::FileError`, `SafeFileError` or a
/// `std::system_error` of the generic or system category; none for any other error or code 0.
[[nodiscard]] std::optional<int> posixCode(const std::exception& error);

/// Copies a regular file (no final link) to a new file of mode 0600 at `destination`,
/// replacing whatever entry was there without following it. A copy that fails part-way
/// leaves the partial destination for the caller to remove.
void copy(const std::filesystem::path& source, const std::filesystem::path& destination,
          std::size_t chunkSize);
}  // namespace SafeFile
}  // namespace pelliton
