#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/RegularFile.h"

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
/// memory, refusing one larger than `maxBytes`; `FinalLink::refuse` refuses a symbolic link too.
[[nodiscard]] std::vector<std::uint8_t> readFile(const std::filesystem::path& path, std::size_t maxBytes,
                                                 FinalLink finalLink = FinalLink::follow);

/// Writes `bytes` to a sibling temporary file, fsyncs it, renames it over `path` and
/// fsyncs the folder: the destination is either the old file or the whole new one.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);
/// The streaming form: `produce` writes the new contents to the descriptor of a new sibling
/// temporary file, which is then fsynced, renamed over `path`, and the folder fsynced. When
/// `produce` throws, only the temporary file is removed and the error passes on unchanged. A
/// replaced file keeps its mode; a new one gets `newFileMode` (less the umask).
void writeFileAtomically(const std::filesystem::path& path,
                         const std::function<void(int descriptor)>& produce, unsigned newFileMode = 0666);

/// Removes a file or folder tree, ignoring failures: for clean-up on paths that are ours.
void removeQuietly(const std::filesystem::path& path) noexcept;

/// The path with "." dropped and ".." resolved lexically, without a trailing "/" (the root stays "/"):
/// the text under which one folder, however it was written, is known once.
[[nodiscard]] std::string standardizedPath(const std::filesystem::path& path);

/// The user's home folder: $HOME when it is an absolute path, else the password database's
/// entry for this user, else "/".
[[nodiscard]] std::filesystem::path homeFolder();

/// The base of private temporary folders: $XDG_RUNTIME_DIR when it is set and private,
/// else the temporary directory once its owner and mode are checked; throws `FileError`
/// (permissionDenied) when neither is safe.
[[nodiscard]] std::filesystem::path privateTemporaryBase();

/// The user's cache folder as configured: $XDG_CACHE_HOME when it is an absolute path, else
/// ~/.cache. Nothing is made or checked.
[[nodiscard]] std::filesystem::path cacheFolder();

/// The base of private folders that keep a fixed name from run to run: $XDG_RUNTIME_DIR when it is
/// set and private, else the `cacheFolder` (made with mode 0700 when missing) with its symbolic
/// links resolved, where unlike the shared temporary directory no other account can take a name
/// first. The cache folder must be ours and not writable by every account; its group may write to
/// it, so what is kept there needs a folder of its own, checked on its own. Throws `FileError`
/// (permissionDenied, code 0) whose text names the cache folder and says why it was refused.
[[nodiscard]] std::filesystem::path privateStorageBase();

/// Whether `folder` is absolute, has no symbolic link in any component, is owned by us and
/// has mode 0700.
[[nodiscard]] bool isPrivateFolder(const std::filesystem::path& folder);

/// A new folder of mode 0700 under $XDG_RUNTIME_DIR (or the temporary directory), after
/// checking its parent's owner, mode and that no component is a symbolic link.
[[nodiscard]] std::filesystem::path createPrivateTemporaryFolder(std::string_view prefix);
}  // namespace platform
