#include "messages/database/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileDescriptor.h"
#include "platform/Files.h"

namespace pelliton {
namespace {
std::string reason(int code) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in the buffer.
    return ::strerror_r(code, buffer, sizeof buffer);
}

std::string describe(SafeFileError::Case kind, const std::string& name, int code) {
    switch (kind) {
        case SafeFileError::Case::notARegularFile: return name + " is not a regular file";
        case SafeFileError::Case::cannotCreate: return "cannot create " + name;
        case SafeFileError::Case::cannotOpen: return "cannot open " + name + " (" + reason(code) + ")";
        case SafeFileError::Case::readFailed: return "read failed (" + reason(code) + ")";
        case SafeFileError::Case::writeFailed: return "cannot write " + name + " (" + reason(code) + ")";
    }
    return {};
}

std::string nameOf(const std::filesystem::path& path) { return path.filename().string(); }

}  // namespace

SafeFileError::SafeFileError(Case kind, std::string name, int code)
    : std::runtime_error(describe(kind, name, code)), m_kind(kind), m_name(std::move(name)), m_code(code) {}

namespace SafeFile {
Kind kind(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISREG(status.st_mode)) return Kind::regularFile;
        if (S_ISDIR(status.st_mode)) return Kind::directory;
        return Kind::other;
    }
    switch (errno) {
        case EPERM:
        case EACCES: return Kind::notPermitted;
        case ENOENT:
        case ENOTDIR:
            // A link whose target is missing still names something.
            return ::lstat(path.c_str(), &status) == 0 ? Kind::other : Kind::missing;
        default: return Kind::other;
    }
}

bool isRegularFileNoFollow(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool isInsideFolder(const std::filesystem::path& file, const std::filesystem::path& folder) {
    if (!isRegularFileNoFollow(file)) return false;
    char resolved[PATH_MAX];
    if (::realpath(folder.c_str(), resolved) == nullptr) return false;
    std::string folderPath = resolved;
    if (::realpath(file.parent_path().c_str(), resolved) == nullptr) return false;
    const std::string parentPath = resolved;
    if (parentPath == folderPath) return true;
    if (!folderPath.ends_with('/')) folderPath += '/';
    return parentPath.starts_with(folderPath);
}

platform::RegularFile openForReading(const std::filesystem::path& path) {
    try {
        return platform::RegularFile(path);
    } catch (const platform::FileError& error) {
        if (error.code() == 0) throw SafeFileError(SafeFileError::Case::notARegularFile, nameOf(path));
        throw SafeFileError(SafeFileError::Case::cannotOpen, nameOf(path), error.code());
    }
}

platform::RegularFile openNoFollow(const std::filesystem::path& path) {
    try {
        return platform::RegularFile(path, platform::FinalLink::refuse);
    } catch (const platform::FileError& error) {
        // A link, or something that is no file: refused as such. Any other failure says what it was
        // (a file the account may not read is no less a regular file).
        if (error.code() == 0 || error.code() == ELOOP)
            throw SafeFileError(SafeFileError::Case::notARegularFile, nameOf(path));
        throw SafeFileError(SafeFileError::Case::cannotOpen, nameOf(path), error.code());
    }
}

void readChunks(int descriptor, std::size_t chunkSize,
                const std::function<void(std::span<const std::uint8_t>)>& body) {
    std::vector<std::uint8_t> buffer(std::max<std::size_t>(chunkSize, 4096));
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            throw SafeFileError(SafeFileError::Case::readFailed, {}, errno);
        }
        if (count == 0) return;
        body(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(count)));
    }
}

std::size_t readFully(int descriptor, std::span<std::uint8_t> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t count = ::read(descriptor, buffer.data() + filled, buffer.size() - filled);
        if (count < 0) {
            if (errno == EINTR) continue;
            throw SafeFileError(SafeFileError::Case::readFailed, {}, errno);
        }
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    return filled;
}

void writeAll(int descriptor, std::span<const std::uint8_t> bytes, const std::string& name) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw SafeFileError(SafeFileError::Case::writeFailed, name, errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

std::optional<int> posixCode(const std::exception& error) {
    if (const auto* file = dynamic_cast<const platform::FileError*>(&error); file && file->code() != 0) {
        return file->code();
    }
    if (const auto* safe = dynamic_cast<const SafeFileError*>(&error); safe && safe->code() != 0) {
        return safe->code();
    }
    // On Linux both categories hold errno values (std::filesystem reports the system one).
    if (const auto* system = dynamic_cast<const std::system_error*>(&error);
        system && (system->code().category() == std::generic_category() ||
                   system->code().category() == std::system_category())) {
        return system->code().value();
    }
    return std::nullopt;
}

void copy(const std::filesystem::path& source, const std::filesystem::path& destination,
          std::size_t chunkSize) {
    const platform::RegularFile input = openNoFollow(source);
    const std::string name = nameOf(destination);
    // Whatever file sits at the destination (a planted link included) is replaced, never
    // followed or reused with its old mode; anything left makes the exclusive create fail.
    (void)::unlink(destination.c_str());
    int created;
    do created = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (created < 0 && errno == EINTR);
    const platform::FileDescriptor output(created);
    if (output.get() < 0) throw SafeFileError(SafeFileError::Case::cannotCreate, name);
    // The umask can only take bits away, but a group or world bit must never stay.
    (void)::fchmod(output.get(), 0600);
    // The kernel copies (or shares) the blocks itself; where it cannot, or fails part-way,
    // the plain loop goes on from where it stopped and reports as it always did.
    for (;;) {
        const ssize_t copied =
            ::copy_file_range(input.descriptor(), nullptr, output.get(), nullptr, chunkSize, 0);
        if (copied == 0) return;
        if (copied < 0) {
            if (errno == EINTR) continue;
            break;
        }
    }
    readChunks(input.descriptor(), chunkSize, [&](std::span<const std::uint8_t> chunk) {
        writeAll(output.get(), chunk, name);
    });
}
}  // namespace SafeFile
}  // namespace pelliton
