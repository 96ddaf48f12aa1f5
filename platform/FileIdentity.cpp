/*
 * Asks the system for a file's status, by path or by open descriptor, and reduces both answers
 * through one helper, so the two results can be compared directly. A failed call gives no value.
 */
#include "platform/FileIdentity.h"

#include <sys/stat.h>

namespace platform {
namespace {
FileIdentity identity(const struct stat& status) {
    return FileIdentity{.device = static_cast<std::uint64_t>(status.st_dev),
                        .inode = static_cast<std::uint64_t>(status.st_ino),
                        .size = static_cast<std::int64_t>(status.st_size),
                        .modifiedSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec),
                        .modifiedNanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}
}  // namespace

std::optional<FileIdentity> identityOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return identity(status);
}

// Follows the open file itself, so the answer stays with it even after its path is renamed or
// replaced.
std::optional<FileIdentity> identityOf(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return std::nullopt;
    return identity(status);
}
}  // namespace platform
