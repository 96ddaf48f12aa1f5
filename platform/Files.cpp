#include "platform/Files.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Fatal.h"
#include "platform/FileDescriptor.h"
#include "platform/RegularFile.h"

namespace platform {
namespace {
FileError::Kind kindOf(int code) {
    switch (code) {
        case ENOENT:
        case ENOTDIR: return FileError::Kind::notFound;
        case EACCES:
        case EPERM: return FileError::Kind::permissionDenied;
        case EISDIR:
        case ELOOP: return FileError::Kind::notRegularFile;
        default: return FileError::Kind::ioError;
    }
}

[[noreturn]] void throwErrno(const std::filesystem::path& path, int code) {
    throw FileError(kindOf(code), code, path.string() + ": " + std::generic_category().message(code));
}

int openRetrying(const char* path, int flags, mode_t mode = 0) {
    int descriptor;
    do descriptor = ::open(path, flags, mode);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

std::string randomSuffix() {
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::string suffix(12, '0');
    for (char& c : suffix) c = digits[generator() % 36];
    return suffix;
}

/// Writes everything or returns the errno value.
int writeAll(int descriptor, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return 0;
}

int syncFolder(const std::filesystem::path& folder) {
    const FileDescriptor descriptor(openRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.get() < 0) return errno;
    // Some file systems cannot sync a folder; there is nothing more to make durable then.
    if (::fsync(descriptor.get()) != 0 && errno != EINVAL) return errno;
    return 0;
}

/// Whether no prefix of the absolute `path` is a symbolic link.
bool hasNoSymbolicLink(const std::filesystem::path& path) {
    std::filesystem::path prefix;
    for (const auto& component : path) {
        prefix /= component;
        struct stat status {};
        if (::lstat(prefix.c_str(), &status) != 0 || S_ISLNK(status.st_mode)) return false;
    }
    return true;
}

/// A folder only its owner can change: owned by us or root, and not writable by others
/// unless the sticky bit keeps them from removing our entries.
bool isSafeParent(const std::filesystem::path& folder) {
    if (!folder.is_absolute() || !hasNoSymbolicLink(folder)) return false;
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    if (status.st_uid != ::geteuid() && status.st_uid != 0) return false;
    return (status.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (status.st_mode & S_ISVTX) != 0;
}

/// A folder refused as a private base: the text names it and says why.
[[noreturn]] void refuseFolder(const std::filesystem::path& folder, std::string_view reason) {
    throw FileError(FileError::Kind::permissionDenied, 0, folder.string() + " " + std::string(reason));
}

/// $XDG_RUNTIME_DIR, used only as the XDG base-directory rules describe it: ours, mode 0700.
std::optional<std::filesystem::path> privateRuntimeFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && isPrivateFolder(runtime))
        return runtime;
    return std::nullopt;
}
}  // namespace

bool isPrivateFolder(const std::filesystem::path& folder) {
    if (!folder.is_absolute() || !hasNoSymbolicLink(folder)) return false;
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    return status.st_uid == ::geteuid() && (status.st_mode & 07777) == 0700;
}

void removeQuietly(const std::filesystem::path& path) noexcept {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string standardizedPath(const std::filesystem::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        return found->pw_dir;
    }
    return "/";
}

std::filesystem::path privateTemporaryBase() {
    if (auto runtime = privateRuntimeFolder()) return std::move(*runtime);
    const char* temporary = std::getenv("TMPDIR");
    std::filesystem::path base = temporary && *temporary ? temporary : "/tmp";
    if (!base.is_absolute()) base = "/tmp";
    if (!isSafeParent(base)) {
        throw FileError(
            FileError::Kind::permissionDenied, 0, base.string() + " is not a safe temporary folder");
    }
    return base;
}

std::filesystem::path cacheFolder() {
    // The XDG base-directory rules ignore a relative $XDG_CACHE_HOME.
    const char* configured = std::getenv("XDG_CACHE_HOME");
    return configured && *configured == '/' ? std::filesystem::path(configured) : homeFolder() / ".cache";
}

std::filesystem::path privateStorageBase() {
    if (auto runtime = privateRuntimeFolder()) return std::move(*runtime);
    const std::filesystem::path cache = cacheFolder();
    if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) {
        refuseFolder(cache, "could not be made (" + std::generic_category().message(errno) + ")");
    }
    // A home or cache reached through a link (a linked /home, a cache on another disk) is the
    // user's all the same: the folder the links lead to is the one checked and used. Ours and
    // closed to every other account is enough; a cache its group may write to (umask 002 with
    // a group per user) is common, and what is kept in it goes into a folder checked on its own.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(cache.c_str(), nullptr), &std::free);
    if (!resolved)
        refuseFolder(cache, "could not be opened (" + std::generic_category().message(errno) + ")");
    struct stat status {};
    if (::stat(resolved.get(), &status) != 0 || !S_ISDIR(status.st_mode))
        refuseFolder(cache, "is not a folder");
    if (status.st_uid != ::geteuid()) refuseFolder(cache, "belongs to another account");
    if ((status.st_mode & S_IWOTH) != 0) refuseFolder(cache, "can be changed by every account");
    return resolved.get();
}

FileError::FileError(Kind kind, int code, const std::string& message)
    : std::runtime_error(message), m_kind(kind), m_code(code) {}

RegularFile::RegularFile(const std::filesystem::path& path, FinalLink finalLink) : m_path(path) {
    const int noFollow = finalLink == FinalLink::refuse ? O_NOFOLLOW : 0;
    m_descriptor = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | noFollow);
    if (m_descriptor < 0) throwErrno(path, errno);
    struct stat status {};
    if (::fstat(m_descriptor, &status) != 0) {
        const int code = errno;
        ::close(m_descriptor);
        throwErrno(path, code);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(m_descriptor);
        throw FileError(FileError::Kind::notRegularFile, 0, path.string() + ": not a regular file");
    }
    m_size = static_cast<std::uint64_t>(status.st_size);
    // Non-blocking was only for the open; a failure to clear it changes nothing for a regular file.
    if (const int flags = ::fcntl(m_descriptor, F_GETFL); flags >= 0) {
        (void)::fcntl(m_descriptor, F_SETFL, flags & ~O_NONBLOCK);
    }
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_descriptor(std::exchange(other.m_descriptor, -1)),
      m_size(other.m_size) {}

RegularFile::~RegularFile() {
    if (m_descriptor >= 0) ::close(m_descriptor);
}

std::size_t RegularFile::read(std::span<std::uint8_t> buffer) {
    for (;;) {
        const ssize_t count = ::read(m_descriptor, buffer.data(), buffer.size());
        if (count >= 0) return static_cast<std::size_t>(count);
        if (errno != EINTR) throwErrno(m_path, errno);
    }
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path, std::size_t maxBytes,
                                   FinalLink finalLink) {
    RegularFile file(path, finalLink);
    const auto tooLarge = [&] {
        return FileError(FileError::Kind::tooLarge,
                         0,
                         path.string() + ": larger than " + std::to_string(maxBytes) + " bytes");
    };
    if (file.size() > maxBytes) throw tooLarge();
    // The file may grow after fstat, so the bound is checked again while reading.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) bytes.resize(std::max<std::size_t>(bytes.size() * 2, 65536));
        const std::size_t count = file.read(std::span(bytes).subspan(filled));
        if (count == 0) break;
        filled += count;
        if (filled > maxBytes) throw tooLarge();
    }
    bytes.resize(filled);
    return bytes;
}

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    writeFileAtomically(path, [&](int descriptor) {
        if (const int code = writeAll(descriptor, bytes)) throwErrno(path, code);
    });
}

void writeFileAtomically(const std::filesystem::path& path,
                         const std::function<void(int descriptor)>& produce, unsigned newFileMode) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") {
        throw FileError(FileError::Kind::notRegularFile, EISDIR, path.string() + ": not a file name");
    }

    // 1. A new sibling file with a name nobody else uses; a replaced file keeps its mode.
    struct stat existing {};
    const bool replacing = ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    std::string temporaryName = ".";
    temporaryName.append(name, 0, 200).append(".tmp-");
    const std::size_t suffixStart = temporaryName.size();
    std::filesystem::path temporary;
    int descriptorValue = -1;
    for (int attempt = 0; attempt < 100 && descriptorValue < 0; ++attempt) {
        temporaryName.resize(suffixStart);
        temporaryName.append(randomSuffix());
        temporary = folder / temporaryName;
        descriptorValue = openRetrying(temporary.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                       static_cast<mode_t>(newFileMode & 0777));
        if (descriptorValue < 0 && errno != EEXIST) throwErrno(path, errno);
    }
    if (descriptorValue < 0) throwErrno(path, EEXIST);
    FileDescriptor descriptor(descriptorValue);

    const auto fail = [&](int code) {
        ::unlink(temporary.c_str());
        throwErrno(path, code);
    };
    if (replacing && ::fchmod(descriptor.get(), existing.st_mode & 0777) != 0) fail(errno);

    // 2. The contents, flushed to the disk before the name points at them.
    try {
        produce(descriptor.get());
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    if (::fsync(descriptor.get()) != 0) fail(errno);
    if (const int code = descriptor.close()) fail(code);

    // 3. One rename replaces the old file, never a moment without one.
    if (::rename(temporary.c_str(), path.c_str()) != 0) fail(errno);

    // 4. The rename itself made durable.
    if (const int code = syncFolder(folder)) throwErrno(folder, code);
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    writeFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::filesystem::path createPrivateTemporaryFolder(std::string_view prefix) {
    if (prefix.find('/') != std::string_view::npos || prefix.find('\0') != std::string_view::npos) {
        fatal("private temporary folder: prefix with a slash or a null byte");
    }
    const std::filesystem::path base = privateTemporaryBase();
    std::string pattern = (base / (std::string(prefix) + ".XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        const int code = errno;
        throw FileError(kindOf(code),
                        code,
                        "no folder could be made in " + base.string() + " (" +
                            std::generic_category().message(code) + ")");
    }
    const std::filesystem::path folder = pattern;
    // mkdtemp asks for 0700 but the umask may take bits away.
    if (::chmod(folder.c_str(), 0700) != 0) {
        const int code = errno;
        ::rmdir(folder.c_str());
        throwErrno(folder, code);
    }
    return folder;
}
}  // namespace platform
