/*
 * Wraps POSIX writes and syncs so that they either complete or throw platform::FileError. The
 * write loops carry on after partial writes and signals, and other failures go through
 * throwFileError(), which reads errno and so must be called right after the failing call.
 */
#include "workbook/detail/FileOperations.h"

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include "platform/Fatal.h"
#include "platform/FileDescriptor.h"
#include "platform/Files.h"

namespace workbook::detail {
namespace {
platform::FileError::Kind kindOf(int code) {
    switch (code) {
        case ENOENT: return platform::FileError::Kind::notFound;
        case EACCES:
        case EPERM:
        case EROFS: return platform::FileError::Kind::permissionDenied;
        case EISDIR: return platform::FileError::Kind::notRegularFile;
        case EFBIG: return platform::FileError::Kind::tooLarge;
        default: return platform::FileError::Kind::ioError;
    }
}
}  // namespace

void throwFileError(const std::string& operation, const std::filesystem::path& path) {
    // Saved first, because building the message below could change errno.
    const int code = errno;
    throw platform::FileError(
        kindOf(code), code, path.string() + ": " + operation + " failed: " + std::strerror(code));
}

void writeAll(int descriptor, std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            // A signal arrived before anything was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            throwFileError("write", path);
        }
        // Drops what was accepted: after 4 of 10 bytes, the next round offers the remaining 6.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

void writeAllAt(int descriptor, std::span<const std::uint8_t> bytes, std::uint64_t offset,
                const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(descriptor, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            throwFileError("write", path);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        // pwrite does not move the file position, so the offset has to advance along with the
        // span.
        offset += static_cast<std::uint64_t>(written);
    }
}

void syncFolder(const std::filesystem::path& folder) {
    const platform::FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.get() < 0) throwFileError("open", folder);
    // EINVAL is tolerated because fsync reports it for descriptors that do not support syncing.
    if (::fsync(descriptor.get()) != 0 && errno != EINVAL) throwFileError("fsync", folder);
}

}  // namespace workbook::detail
