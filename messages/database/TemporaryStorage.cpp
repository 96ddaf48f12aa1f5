#include "messages/database/TemporaryStorage.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Fatal.h"
#include "platform/Files.h"
#include "platform/UUID.h"
#include "platform/Unicode.h"

namespace pelliton::TemporaryStorage {
namespace {
namespace fs = std::filesystem;

struct SessionState {
    std::mutex lock;
    std::optional<fs::path> url;
    int lockFD = -1;
    std::string name{defaultRootName};
};

SessionState& sharedState() {
    static SessionState* state = new SessionState;  // never freed: the lock lives as long as the process
    return *state;
}

[[noreturn]] void throwErrno(const fs::path& path, int code) {
    const auto kind = code == EACCES || code == EPERM ? platform::FileError::Kind::permissionDenied
                                                      : platform::FileError::Kind::ioError;
    throw platform::FileError(kind, code, path.string() + ": " + std::generic_category().message(code));
}

[[noreturn]] void throwNotPrivate(const fs::path& path) {
    throw platform::FileError(
        platform::FileError::Kind::permissionDenied, 0, path.string() + ": not a private folder");
}

/// Makes `folder` (one level) if needed and makes sure it is ours, no link and mode 0700:
/// the root holds decrypted data, so a planted or shared folder is refused.
void makePrivateFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) throwErrno(folder, errno);
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) throwNotPrivate(folder);
    struct stat status {};
    const bool ours =
        ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
    const bool restricted = ours && ::fchmod(descriptor, 0700) == 0;
    ::close(descriptor);
    if (!restricted || !platform::isPrivateFolder(folder)) throwNotPrivate(folder);
}

/// Whether another open file description holds the entry's session lock. An entry without
/// a lock file that opens (no folder, no file, a link) is held by nobody.
bool isHeld(const fs::path& entry) {
    const fs::path lockFile = entry / lockFileName;
    const int descriptor = ::open(lockFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool held = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0;
    if (!held) ::flock(descriptor, LOCK_UN);
    ::close(descriptor);
    return held;
}

bool removeEntry(const fs::path& entry) {
    std::error_code error;
    fs::remove_all(entry, error);
    return !error;
}

/// The folder's entries, listed before any is removed; empty when it cannot be listed.
std::vector<fs::path> entriesOf(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator iterator(folder, error), end; !error && iterator != end;
         iterator.increment(error)) {
        entries.push_back(iterator->path());
    }
    return entries;
}

void releaseLockFile(SessionState& state) {
    if (state.lockFD >= 0) {
        ::flock(state.lockFD, LOCK_UN);
        ::close(state.lockFD);
    }
    state.lockFD = -1;
}

bool isAcceptableName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

/// Whether an item of an older release is a folder of ours: the base may hold items of that name
/// that the library did not make, and those are never emptied.
bool isOwnFolder(const fs::path& entry) {
    struct stat status {};
    return ::lstat(entry.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
}

/// Held while a session is made and while stale ones are swept, so that a sweep never finds a
/// session folder whose lock has not been taken yet. Released when it goes out of scope.
class RootLock {
public:
    explicit RootLock(const fs::path& root)
        : m_descriptor(
              ::open((root / rootLockName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
        if (m_descriptor < 0) return;  // unlocked, as a session without its lock file works unlocked
        while (::flock(m_descriptor, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~RootLock() {
        if (m_descriptor >= 0) ::close(m_descriptor);
    }
    RootLock(const RootLock&) = delete;
    RootLock& operator=(const RootLock&) = delete;

    static constexpr std::string_view rootLockName = ".root.lock";

private:
    int m_descriptor;
};

/// Removes the root's entries that no live process holds (never `current`), and, under the
/// default name, the older temporary items beside the root; the count removed.
int sweep(const fs::path& base, const std::string& name, const std::optional<fs::path>& current) {
    int removed = 0;
    const fs::path root = base / name;
    // Only a root that is ours: one planted by someone else (or a link) is never emptied.
    if (platform::isPrivateFolder(root)) {
        const RootLock locked(root);
        for (const fs::path& entry : entriesOf(root)) {
            if (entry.filename() == RootLock::rootLockName) continue;
            if (current && entry.lexically_normal() == *current) continue;
            if (!isHeld(entry) && removeEntry(entry)) ++removed;
        }
    }

    // Items of older releases beside the root go only when stale by the same lock test, so
    // another process's open backup keeps its files.
    if (name != defaultRootName) return removed;
    for (const fs::path& entry : entriesOf(base)) {
        const std::string entryName = entry.filename().string();
        if (!entryName.starts_with("Pelliton-Backup-") && !entryName.starts_with("pelliton-sqlite-"))
            continue;
        if (isOwnFolder(entry) && !isHeld(entry) && removeEntry(entry)) ++removed;
    }
    return removed;
}
}  // namespace

std::string rootName() {
    auto& state = sharedState();
    const std::scoped_lock guard(state.lock);
    return state.name;
}

void setRootName(std::string_view name) {
    const std::string_view trimmed = platform::Unicode::trimWhiteSpace(name);
    if (!isAcceptableName(trimmed)) return;
    auto& state = sharedState();
    {
        const std::scoped_lock guard(state.lock);
        if (state.name == trimmed) return;
        state.name = std::string(trimmed);
    }
    resetSession();
}

fs::path rootDirectory() { return platform::privateStorageBase() / rootName(); }

fs::path sessionDirectory() {
    auto& state = sharedState();
    const std::scoped_lock guard(state.lock);
    struct stat status {};
    if (state.url && ::lstat(state.url->c_str(), &status) == 0) return *state.url;

    // 1. The root, private to us, in a base no other account can write: under a fixed name in the
    //    shared temporary directory another account could take the root first and lock us out.
    const fs::path base = platform::privateStorageBase();
    const fs::path root = base / state.name;
    makePrivateFolder(root);

    // 2. What processes that ended without cleaning up left behind (a killed run's private
    //    database copies and decrypted backup files) goes before a new session starts.
    (void)sweep(base, state.name, std::nullopt);

    // 3. A session folder no other process can have made, with its lock held for as long as the
    //    session lives; without a lock file the session still works and another process's
    //    clean-up takes it for stale.
    const RootLock locked(root);
    const fs::path session = root / (std::to_string(::getpid()) + "-" + platform::randomUUID().substr(0, 8));
    if (::mkdir(session.c_str(), 0700) != 0) throwErrno(session, errno);
    (void)::chmod(session.c_str(), 0700);
    releaseLockFile(state);
    const fs::path lockFile = session / lockFileName;
    const int descriptor = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor >= 0) (void)::flock(descriptor, LOCK_EX | LOCK_NB);
    state.lockFD = descriptor;
    state.url = session;
    return session;
}

fs::path makeDirectory(std::string_view prefix) {
    if (!isAcceptableName(prefix)) platform::fatal("temporary storage: work folder prefix is not a name");
    const fs::path folder = sessionDirectory() / (std::string(prefix) + "-" + platform::randomUUID());
    if (::mkdir(folder.c_str(), 0700) != 0) throwErrno(folder, errno);
    (void)::chmod(folder.c_str(), 0700);
    return folder;
}

void resetSession() {
    auto& state = sharedState();
    const std::scoped_lock guard(state.lock);
    releaseLockFile(state);
    state.url.reset();
}

void endSession() {
    auto& state = sharedState();
    const std::scoped_lock guard(state.lock);
    if (state.url) removeEntry(*state.url);
    releaseLockFile(state);
    state.url.reset();
}

int removeStaleSessions() {
    auto& state = sharedState();
    std::optional<fs::path> current;
    std::string name;
    {
        const std::scoped_lock guard(state.lock);
        if (state.url) current = state.url->lexically_normal();
        name = state.name;
    }
    try {
        return sweep(platform::privateStorageBase(), name, current);
    } catch (const platform::FileError&) {
        return 0;
    }
}
}  // namespace pelliton::TemporaryStorage
