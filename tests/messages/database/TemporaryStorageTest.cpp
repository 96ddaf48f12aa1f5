#include "messages/database/TemporaryStorage.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Files.h"
#include "tests/messages/database/DatabaseFixtures.h"
#include "tests/support/ScopedEnvironment.h"

using namespace pelliton;
using pelliton::testing::modeOf;
using pelliton::testing::writeFile;
using tests::ScopedEnvironment;
namespace fs = std::filesystem;

namespace {
class TemporaryStorageTest : public pelliton::testing::PrivateFolderTest {
protected:
    [[nodiscard]] fs::path root() const { return folder() / TemporaryStorage::defaultRootName; }

    /// Whether `path` is a root made fresh in the test's folder for `name`: private, named by mkdtemp.
    [[nodiscard]] bool isFreshRoot(const fs::path& path, const std::string& name) const {
        const std::string fileName = path.filename().string();
        return path.parent_path() == folder() && fileName.size() == name.size() + 7 &&
               fileName.starts_with(name + ".") && platform::isPrivateFolder(path);
    }
};

/// A folder made for the test with exactly `mode`.
fs::path madeFolder(const fs::path& path, mode_t mode) {
    fs::create_directories(path);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
}

/// A child process that makes a work folder, reports it and holds its session until told to end.
class SessionChild {
public:
    SessionChild() {
        int report[2];
        int finish[2];
        EXPECT_EQ(::pipe(report), 0);
        EXPECT_EQ(::pipe(finish), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(report[0]);
            ::close(finish[1]);
            const std::string path = TemporaryStorage::makeDirectory("sqlite").string() + "\n";
            (void)!::write(report[1], path.data(), path.size());
            char byte;
            (void)!::read(finish[0], &byte, 1);
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(finish[0]);
        m_finish = finish[1];
        char byte;
        while (::read(report[0], &byte, 1) == 1 && byte != '\n') m_folder += byte;
        ::close(report[0]);
    }
    ~SessionChild() { end(); }
    SessionChild(const SessionChild&) = delete;
    SessionChild& operator=(const SessionChild&) = delete;

    [[nodiscard]] fs::path folder() const { return m_folder; }
    /// Ends the child as kill -9 would: nothing of its own clean-up runs.
    void kill() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        end();
    }
    void end() {
        if (m_pid <= 0) return;
        ::close(m_finish);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_finish = -1;
    std::string m_folder;
};
}  // namespace

TEST_F(TemporaryStorageTest, IgnoresRootNamesThatAreNoPlainName) {
    for (const std::string& name :
         std::vector<std::string>{"   ", "a/b", ".", "..", std::string("a\0b", 3), ""}) {
        TemporaryStorage::setRootName(name);
        EXPECT_EQ(TemporaryStorage::rootName(), TemporaryStorage::defaultRootName);
    }
    TemporaryStorage::setRootName("  Exhibits \n");
    EXPECT_EQ(TemporaryStorage::rootName(), "Exhibits");
    EXPECT_EQ(TemporaryStorage::rootDirectory(), folder() / "Exhibits");
}

TEST_F(TemporaryStorageTest, KeepsTheSessionForTheSameNameAndLeavesItForAnother) {
    const fs::path session = TemporaryStorage::sessionDirectory();
    TemporaryStorage::setRootName(TemporaryStorage::defaultRootName);
    EXPECT_EQ(TemporaryStorage::sessionDirectory(), session);
    TemporaryStorage::setRootName("Other");
    EXPECT_EQ(TemporaryStorage::sessionDirectory().parent_path(), folder() / "Other");
}

TEST_F(TemporaryStorageTest, MakesPrivateWorkFoldersInOneSession) {
    const fs::path first = TemporaryStorage::makeDirectory("sqlite");
    const fs::path second = TemporaryStorage::makeDirectory("sqlite");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), second.parent_path());
    const fs::path session = TemporaryStorage::sessionDirectory();
    EXPECT_EQ(first.parent_path(), session);
    EXPECT_EQ(session.parent_path(), root());
    EXPECT_TRUE(first.filename().string().starts_with("sqlite-"));
    EXPECT_EQ(first.filename().string().size(), std::string("sqlite-").size() + 36);
    EXPECT_TRUE(session.filename().string().starts_with(std::to_string(::getpid()) + "-"));
    for (const fs::path& path : {root(), session, first, second}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(modeOf(path), 0700u);
        EXPECT_TRUE(fs::is_empty(path) || path == session || path == root());
    }
    EXPECT_EQ(modeOf(session / ".session.lock"), 0600u);
}

TEST_F(TemporaryStorageTest, RestrictsAnExistingRootAndLeavesAPlantedOneAlone) {
    fs::create_directory(root());
    ASSERT_EQ(::chmod(root().c_str(), 0755), 0);
    (void)TemporaryStorage::sessionDirectory();
    EXPECT_EQ(modeOf(root()), 0700u);

    // A root that is a link or another account's is never used: the work goes to a fresh root
    // (issue 71; the planted root used to stop every read).
    TemporaryStorage::setRootName("Planted");
    fs::create_directory(folder() / "elsewhere");
    fs::create_symlink(folder() / "elsewhere", folder() / "Planted");
    EXPECT_TRUE(
        isFreshRoot(TemporaryStorage::makeDirectory("sqlite").parent_path().parent_path(), "Planted"));
    EXPECT_TRUE(fs::is_empty(folder() / "elsewhere"));
    // Nor does a clean-up empty the folder the planted root points at.
    writeFile(folder() / "elsewhere" / "keep", "x");
    EXPECT_EQ(TemporaryStorage::removeStaleSessions(), 0);
    EXPECT_TRUE(fs::exists(folder() / "elsewhere" / "keep"));

    if (::geteuid() != 0) GTEST_SKIP() << "only root can hand a folder to another user";
    TemporaryStorage::setRootName("Foreign");
    fs::create_directory(folder() / "Foreign");
    ASSERT_EQ(::chown((folder() / "Foreign").c_str(), 65534, 65534), 0);
    EXPECT_TRUE(
        isFreshRoot(TemporaryStorage::makeDirectory("sqlite").parent_path().parent_path(), "Foreign"));
    EXPECT_TRUE(fs::is_empty(folder() / "Foreign"));
}

TEST_F(TemporaryStorageTest, MakesANewSessionWhenTheOldOneWasDeleted) {
    const fs::path session = TemporaryStorage::sessionDirectory();
    fs::remove_all(session);
    const fs::path renewed = TemporaryStorage::sessionDirectory();
    EXPECT_NE(renewed, session);
    EXPECT_TRUE(fs::is_directory(renewed));
}

TEST_F(TemporaryStorageTest, RemovesASessionOnlyOnceItsProcessHasEnded) {
    SessionChild child;
    const fs::path held = child.folder();
    ASSERT_TRUE(fs::is_directory(held));
    EXPECT_EQ(TemporaryStorage::removeStaleSessions(), 0);
    EXPECT_TRUE(fs::is_directory(held));
    child.end();
    EXPECT_EQ(TemporaryStorage::removeStaleSessions(), 1);
    EXPECT_FALSE(fs::exists(held.parent_path()));
}

TEST_F(TemporaryStorageTest, RemovesStrayItemsButNeverTheOwnSession) {
    const fs::path own = TemporaryStorage::makeDirectory("sqlite").parent_path();
    fs::remove(own / ".session.lock");  // even without its lock file
    writeFile(root() / "stray", "x");
    fs::create_directory(root() / "123-ABCDEF01");  // a session without a lock file
    EXPECT_EQ(TemporaryStorage::removeStaleSessions(), 2);
    EXPECT_TRUE(fs::is_directory(own));
    EXPECT_FALSE(fs::exists(root() / "stray"));
    EXPECT_FALSE(fs::exists(root() / "123-ABCDEF01"));
}

TEST_F(TemporaryStorageTest, KeepsAnOlderBackupFolderWhileItsLockIsHeld) {
    // Regression (issue 29): another process's open backup must keep its decrypted files.
    const fs::path backup = folder() / "Pelliton-Backup-0A1B2C3D";
    const fs::path oldCopy = folder() / "pelliton-sqlite-1234";
    fs::create_directory(backup);
    fs::create_directory(oldCopy);
    writeFile(folder() / "unrelated", "x");
    const int lock = ::open((backup / ".session.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(TemporaryStorage::removeStaleSessions(), 1);
    EXPECT_TRUE(fs::is_directory(backup));
    EXPECT_FALSE(fs::exists(oldCopy));
    ::close(lock);

    TemporaryStorage::setRootName("Other");  // another root leaves the older items alone
    EXPECT_EQ(TemporaryStorage::removeStaleSessions(), 0);
    EXPECT_TRUE(fs::is_directory(backup));
    TemporaryStorage::setRootName(TemporaryStorage::defaultRootName);
    EXPECT_EQ(TemporaryStorage::removeStaleSessions(), 1);
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_TRUE(fs::exists(folder() / "unrelated"));
}

TEST_F(TemporaryStorageTest, EndingASessionDeletesIt) {
    const fs::path work = TemporaryStorage::makeDirectory("backup");
    const fs::path session = work.parent_path();
    TemporaryStorage::resetSession();
    EXPECT_TRUE(fs::is_directory(work));  // released, not deleted: stale from now on
    EXPECT_EQ(TemporaryStorage::removeStaleSessions(), 1);
    const fs::path next = TemporaryStorage::sessionDirectory();
    TemporaryStorage::endSession();
    EXPECT_FALSE(fs::exists(next));
    EXPECT_FALSE(fs::exists(session));
}

TEST_F(TemporaryStorageTest, StartingASessionRemovesWhatAKilledProcessLeft) {
    SessionChild child;
    const fs::path copy = child.folder() / "chat.db";
    writeFile(copy, "private copy");
    SessionChild alive;
    child.kill();
    ASSERT_TRUE(fs::exists(copy));

    const fs::path session = TemporaryStorage::sessionDirectory();
    EXPECT_FALSE(fs::exists(child.folder().parent_path()));
    EXPECT_TRUE(fs::is_directory(alive.folder()));  // a live process keeps its session
    EXPECT_TRUE(fs::is_directory(session));
}

// Issue 60: without $XDG_RUNTIME_DIR the root was a fixed name in the shared temporary
// directory, which another account could make first and so lock the user out for good.
TEST_F(TemporaryStorageTest, KeepsTheRootOutOfTheSharedTemporaryFolder) {
    const fs::path shared = folder() / "tmp";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const fs::path squatted = shared / ("Pelliton-" + std::to_string(::geteuid()));
    for (const fs::path& taken : {shared / "Pelliton", squatted}) {
        fs::create_directory(taken);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
        }
    }
    const fs::path cache = folder() / "cache";
    const ScopedEnvironment temporary("TMPDIR", shared.string());
    const ScopedEnvironment cacheHome("XDG_CACHE_HOME", cache.string());
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);

    EXPECT_EQ(TemporaryStorage::rootDirectory(), cache / "Pelliton");
    const fs::path work = TemporaryStorage::makeDirectory("sqlite");
    EXPECT_EQ(work.parent_path().parent_path(), cache / "Pelliton");
    EXPECT_EQ(modeOf(cache / "Pelliton"), 0700u);
    EXPECT_TRUE(fs::is_empty(squatted));
    TemporaryStorage::endSession();
}

// Issue 60: the clean-up emptied older items of other accounts whenever it was allowed to.
TEST_F(TemporaryStorageTest, RemovesOnlyOlderFoldersOfOurOwn) {
    const fs::path own = folder() / "pelliton-sqlite-own";
    fs::create_directory(own);
    const fs::path elsewhere = folder() / "elsewhere";
    fs::create_directory(elsewhere);
    writeFile(elsewhere / "keep", "x");
    fs::create_directory_symlink(elsewhere, folder() / "pelliton-sqlite-link");
    writeFile(folder() / "Pelliton-Backup-file", "not a folder the library made");
    std::optional<fs::path> foreign;
    if (::geteuid() == 0) {
        foreign = folder() / "Pelliton-Backup-foreign";
        fs::create_directory(*foreign);
        writeFile(*foreign / "theirs", "x");
        ASSERT_EQ(::chown(foreign->c_str(), 65534, 65534), 0);
    }

    EXPECT_EQ(TemporaryStorage::removeStaleSessions(), 1);
    EXPECT_FALSE(fs::exists(own));
    EXPECT_TRUE(fs::is_symlink(folder() / "pelliton-sqlite-link"));
    EXPECT_TRUE(fs::exists(elsewhere / "keep"));
    EXPECT_TRUE(fs::exists(folder() / "Pelliton-Backup-file"));
    if (foreign) {
        EXPECT_TRUE(fs::exists(*foreign / "theirs"));
    }
}

// Issue 71: without $XDG_RUNTIME_DIR a home reached through a link, a cache linked to another
// disk or a cache of mode 0775 stopped every read; the library's own folder in the user's cache
// is what has to be private.
TEST_F(TemporaryStorageTest, WorksInTheUsersOwnCacheWhereverItLives) {
    const fs::path realHome = madeFolder(folder() / "real-home", 0755);
    fs::create_directory_symlink(realHome, folder() / "home");
    const fs::path disk = madeFolder(folder() / "disk" / "cache", 0700);
    fs::create_directory_symlink(disk, realHome / ".cache");
    const fs::path grouped = madeFolder(folder() / "grouped", 0775);
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnvironment temporary("TMPDIR", folder().string());
    const ScopedEnvironment home("HOME", (folder() / "home").string());
    const std::tuple<std::string, std::optional<std::string>, fs::path> cases[] = {
        {"a linked home with a linked cache", std::nullopt, disk},
        {"a cache of mode 0775", grouped.string(), grouped},
    };
    for (const auto& [name, cache, expected] : cases) {
        SCOPED_TRACE(name);
        const ScopedEnvironment cacheHome("XDG_CACHE_HOME", cache);
        const fs::path session = TemporaryStorage::makeDirectory("sqlite").parent_path();
        EXPECT_EQ(session.parent_path(), expected / "Pelliton");
        EXPECT_EQ(modeOf(expected / "Pelliton"), 0700u);
        // Its stale sessions are found and removed there too.
        TemporaryStorage::resetSession();
        EXPECT_EQ(TemporaryStorage::removeStaleSessions(), 1);
        EXPECT_FALSE(fs::exists(session));
    }
    EXPECT_EQ(modeOf(grouped), 0775u);  // the user's folder is left as it is
}

// Issue 71: where no safe folder can be had in the cache, a private folder made fresh for the
// process takes the root's place, and nothing goes into the refused folder.
TEST_F(TemporaryStorageTest, FallsBackToAFreshPrivateFolderWhereTheCacheIsNotSafe) {
    fs::path foreign = "/";  // root's, so another account's unless we are root
    if (::geteuid() == 0) {
        foreign = madeFolder(folder() / "foreign", 0755);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    }
    const fs::path shared = madeFolder(folder() / "shared", 0777);
    writeFile(folder() / "file", "x");
    const fs::path planted = madeFolder(folder() / "planted-cache", 0700);
    fs::create_directory(folder() / "elsewhere");
    fs::create_directory_symlink(folder() / "elsewhere", planted / "Pelliton");
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnvironment temporary("TMPDIR", folder().string());
    const std::pair<std::string, fs::path> cases[] = {
        {"a cache owned by another account", foreign},
        {"a cache writable by all", shared},
        {"XDG_CACHE_HOME pointing at a file", folder() / "file"},
        {"a link in place of the library's folder", planted},
    };
    for (const auto& [name, cache] : cases) {
        SCOPED_TRACE(name);
        const ScopedEnvironment cacheHome("XDG_CACHE_HOME", cache.string());
        const fs::path fresh = TemporaryStorage::makeDirectory("sqlite").parent_path().parent_path();
        EXPECT_TRUE(isFreshRoot(fresh, "Pelliton"));
        EXPECT_EQ(TemporaryStorage::rootDirectory(), fresh);
        EXPECT_EQ(TemporaryStorage::makeDirectory("backup").parent_path().parent_path(), fresh);
        TemporaryStorage::endSession();
        EXPECT_FALSE(fs::exists(fresh));  // it served this process alone
    }
    EXPECT_TRUE(fs::is_empty(shared));
    EXPECT_TRUE(fs::is_empty(folder() / "elsewhere"));
    if (::geteuid() == 0) {
        EXPECT_TRUE(fs::is_empty(foreign));
    }
}

// Issue 71: when not even a fresh folder can be made, the user learns which folder was refused
// and why, instead of being asked to try again.
TEST_F(TemporaryStorageTest, SaysWhichFolderWasRefusedWhenNoneCanBeHad) {
    const fs::path shared = madeFolder(folder() / "shared", 0777);
    const fs::path open = madeFolder(folder() / "open-tmp", 0777);  // no sticky bit
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnvironment temporary("TMPDIR", open.string());
    const ScopedEnvironment cacheHome("XDG_CACHE_HOME", shared.string());
    const std::string expected = "Pelliton has no private folder to work in: " + shared.string() +
                                 " can be changed by every account, and " + open.string() +
                                 " is not a safe temporary folder. Make " + shared.string() +
                                 " a folder of your own that no other account can change, then try again.";
    try {
        (void)TemporaryStorage::makeDirectory("sqlite");
        ADD_FAILURE() << "made";
    } catch (const platform::FileError& error) {
        EXPECT_EQ(error.what(), expected);
        EXPECT_EQ(error.code(), 0);  // no permission error: the reason is shown, not hidden
    }
    EXPECT_TRUE(fs::is_empty(shared));
    EXPECT_TRUE(fs::is_empty(open));
}

// Issue 71: a fresh root is this process's alone; once its process has ended, the next session of
// another process removes it, while a live process keeps its own.
TEST_F(TemporaryStorageTest, RemovesTheFreshRootsOfEndedProcesses) {
    const fs::path shared = madeFolder(folder() / "shared", 0777);
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnvironment temporary("TMPDIR", folder().string());
    const ScopedEnvironment cacheHome("XDG_CACHE_HOME", shared.string());
    SessionChild killed;
    const fs::path left = killed.folder().parent_path().parent_path();
    writeFile(killed.folder() / "chat.db", "private copy");
    SessionChild alive;
    const fs::path kept = alive.folder().parent_path().parent_path();
    killed.kill();
    ASSERT_TRUE(isFreshRoot(left, "Pelliton"));
    ASSERT_TRUE(isFreshRoot(kept, "Pelliton"));

    const fs::path own = TemporaryStorage::sessionDirectory().parent_path();
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::is_directory(alive.folder()));
    alive.end();
    EXPECT_EQ(TemporaryStorage::removeStaleSessions(), 1);
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_TRUE(fs::is_directory(own));

    // Its own released sessions go; the fresh root stays this process's, lock and all.
    TemporaryStorage::resetSession();
    EXPECT_EQ(TemporaryStorage::removeStaleSessions(), 1);
    EXPECT_TRUE(fs::exists(own / ".session.lock"));
    EXPECT_EQ(TemporaryStorage::sessionDirectory().parent_path(), own);
    TemporaryStorage::endSession();
}
