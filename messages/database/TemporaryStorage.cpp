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
#include "platform/Filled.h"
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
    /// The root made fresh for this process where no root could be had under the private base,
    /// and the descriptor of its held lock file (-1 when there is none).
    std::optional<fs::path> freshRoot;
    int freshRootLockFD = -1;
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

/// A root refused: the text names the folder and says why, as part of a sentence.
[[noreturn]] void refuseRoot(const fs::path& folder, std::string_view reason) {
    throw platform::FileError(
        platform::FileError::Kind::permissionDenied, 0, folder.string() + " " + std::string(reason));
}

/// Makes `folder` (one level) if needed and makes sure it is ours, no link and mode 0700:
/// the root holds decrypted data, so a planted or shared folder is refused.
void makePrivateFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        refuseRoot(folder, "could not be made (" + std::generic_category().message(errno) + ")");
    }
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    if (descriptor < 0) {
        const int code = errno;
        const bool found = ::lstat(folder.c_str(), &status) == 0;
        if (found && S_ISLNK(status.st_mode)) refuseRoot(folder, "is a symbolic link");
        if (found && !S_ISDIR(status.st_mode)) refuseRoot(folder, "is not a folder");
        refuseRoot(folder, "could not be opened (" + std::generic_category().message(code) + ")");
    }
    const bool ours =
        ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
    const bool restricted = ours && ::fchmod(descriptor, 0700) == 0;
    ::close(descriptor);
    if (!ours) refuseRoot(folder, "belongs to another account");
    if (!restricted || !platform::isPrivateFolder(folder)) refuseRoot(folder, "could not be made private");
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

/// Removes the root's entries that no live process holds (never `current`); the count removed.
int sweepRoot(const fs::path& root, const std::optional<fs::path>& current) {
    // Only a root that is ours: one planted by someone else (or a link) is never emptied.
    if (!platform::isPrivateFolder(root)) return 0;
    int removed = 0;
    const RootLock locked(root);
    for (const fs::path& entry : entriesOf(root)) {
        // A fresh root keeps its own lock file beside the sessions.
        if (entry.filename() == RootLock::rootLockName || entry.filename() == lockFileName) continue;
        if (current && entry.lexically_normal() == *current) continue;
        if (!isHeld(entry) && removeEntry(entry)) ++removed;
    }
    return removed;
}

/// Removes the items of older releases in `base`, only under the default name and only when stale
/// by the same lock test, so another process's open backup keeps its files; the count removed.
int sweepOlderItems(const fs::path& base, const std::string& name) {
    if (name != defaultRootName) return 0;
    int removed = 0;
    for (const fs::path& entry : entriesOf(base)) {
        const std::string entryName = entry.filename().string();
        if (!entryName.starts_with("Pelliton-Backup-") && !entryName.starts_with("pelliton-sqlite-"))
            continue;
        if (isOwnFolder(entry) && !isHeld(entry) && removeEntry(entry)) ++removed;
    }
    return removed;
}

/// Whether `entry` is named as the fresh roots of `name` are: the name, "." and the six characters
/// mkdtemp chose.
bool isFreshRootOf(const fs::path& entry, std::string_view name) {
    const std::string entryName = entry.filename().string();
    return entryName.size() == name.size() + 7 && entryName.starts_with(name) &&
           entryName[name.size()] == '.';
}

/// Whether a fresh root's lock file is there and free: the process that made the root has ended or
/// let it go. One without its lock file may be being made, and stays.
bool isAbandoned(const fs::path& freshRoot) {
    const int descriptor = ::open((freshRoot / lockFileName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool free = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    if (free) ::flock(descriptor, LOCK_UN);
    ::close(descriptor);
    return free;
}

/// Removes the fresh roots of `name` that other processes of ours made and left (never `own`); the
/// count removed.
int sweepFreshRoots(std::string_view name, const std::optional<fs::path>& own) {
    fs::path base;
    try {
        base = platform::privateTemporaryBase();
    } catch (const platform::FileError&) {
        return 0;  // nothing of ours can be there
    }
    int removed = 0;
    for (const fs::path& entry : entriesOf(base)) {
        if (!isFreshRootOf(entry, name) || entry == own || !platform::isPrivateFolder(entry)) continue;
        if (isAbandoned(entry) && removeEntry(entry)) ++removed;
    }
    return removed;
}

/// Everything stale that is ours: sessions no live process holds in the root under the private
/// base and in this process's fresh root (never `current`), older items beside the root, and the
/// fresh roots ended processes left. Never fails.
int sweepStale(const std::string& name, const std::optional<fs::path>& current,
               const std::optional<fs::path>& freshRoot) {
    int removed = 0;
    try {
        const fs::path base = platform::privateStorageBase();
        removed += sweepRoot(base / name, current) + sweepOlderItems(base, name);
    } catch (const platform::FileError&) {
        // No root there to sweep.
    }
    if (freshRoot) removed += sweepRoot(*freshRoot, current);
    return removed + sweepFreshRoots(name, freshRoot);
}

/// Lets this process's fresh root go: its lock is released, so a later clean-up removes it.
void releaseFreshRoot(SessionState& state) {
    if (state.freshRootLockFD >= 0) ::close(state.freshRootLockFD);
    state.freshRootLockFD = -1;
    state.freshRoot.reset();
}

/// A root made fresh for this process (mkdtemp, mode 0700) in the private temporary base, holding
/// its lock for as long as the process uses it. `refusal` says why the usual root could not be had
/// and `refused` is the folder to mend; when no fresh root can be made either, the `FileError`
/// thrown says both in a sentence for the user.
fs::path makeFreshRoot(SessionState& state, std::string_view refusal, const fs::path& refused) {
    fs::path root;
    try {
        root = platform::createPrivateTemporaryFolder(state.name);
    } catch (const platform::FileError& failure) {
        throw NoPrivateFolderError(
            platform::FileError::Kind::permissionDenied,
            0,
            platform::filled(noPrivateFolder, {refusal, failure.what(), refused.string()}));
    }
    const int descriptor =
        ::open((root / lockFileName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor >= 0) (void)::flock(descriptor, LOCK_EX | LOCK_NB);
    state.freshRoot = root;
    state.freshRootLockFD = descriptor;
    return root;
}

/// The root to make a session in: this process's fresh root once it has one, else the root under
/// the private base, made ours; where that base or the root in it is refused, a fresh root.
fs::path rootInUse(SessionState& state) {
    if (state.freshRoot) {
        if (platform::isPrivateFolder(*state.freshRoot)) return *state.freshRoot;
        releaseFreshRoot(state);  // removed by someone else
    }
    std::optional<fs::path> base;
    try {
        base = platform::privateStorageBase();
        makePrivateFolder(*base / state.name);
        return *base / state.name;
    } catch (const platform::FileError& refusal) {
        return makeFreshRoot(state, refusal.what(), base ? *base / state.name : platform::cacheFolder());
    }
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
        releaseFreshRoot(state);
    }
    resetSession();
}

fs::path rootDirectory() {
    auto& state = sharedState();
    std::string name;
    {
        const std::scoped_lock guard(state.lock);
        if (state.freshRoot) return *state.freshRoot;
        name = state.name;
    }
    return platform::privateStorageBase() / name;
}

fs::path sessionDirectory() {
    auto& state = sharedState();
    const std::scoped_lock guard(state.lock);
    struct stat status {};
    if (state.url && ::lstat(state.url->c_str(), &status) == 0) return *state.url;

    // 1. The root, private to us, in a base no other account can write: under a fixed name in the
    //    shared temporary directory another account could take the root first and lock us out.
    //    Where no such root can be had, one made fresh for this process alone.
    const fs::path root = rootInUse(state);

    // 2. What processes that ended without cleaning up left behind (a killed run's private
    //    database copies and decrypted backup files) goes before a new session starts.
    (void)sweepStale(state.name, std::nullopt, state.freshRoot);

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
    // A fresh root served this process alone.
    if (state.freshRoot) removeEntry(*state.freshRoot);
    releaseFreshRoot(state);
}

int removeStaleSessions() {
    auto& state = sharedState();
    std::optional<fs::path> current;
    std::optional<fs::path> freshRoot;
    std::string name;
    {
        const std::scoped_lock guard(state.lock);
        if (state.url) current = state.url->lexically_normal();
        freshRoot = state.freshRoot;
        name = state.name;
    }
    return sweepStale(name, current, freshRoot);
}
}  // namespace pelliton::TemporaryStorage
