/*
 * Runs the file helpers against a real folder made anew for each test, because the rules checked
 * here depend on modes, links and renames. Reads are bounded and refuse anything but regular
 * files, while atomic writes leave either the old contents or the new. The later tests steer the
 * choice of a private folder through environment variables and expect unsuitable candidates to be
 * passed over or refused. Refusals are mostly compared by the kind of FileError.
 */
#include "platform/Files.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/ScopedEnvironment.h"

using namespace platform;
using tests::ScopedEnvironment;
namespace fs = std::filesystem;

namespace {
/// A fresh folder for one test, removed afterwards.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "mirovan-files-test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Set only once the folder exists. After a failed mkdtemp it stays empty, and remove_all
        // in TearDown then finds nothing to remove.
        m_folder = pattern;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    [[nodiscard]] const fs::path& folder() const { return m_folder; }

    // Reads without the code under test. A file that cannot be opened gives an empty string, the
    // same as an empty file.
    static std::string contents(const fs::path& path) {
        std::ifstream stream(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stream), {});
    }

    static void write(const fs::path& path, std::string_view bytes) {
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement and the next line can read it.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    /// A new folder in the test's folder, with exactly `mode`.
    [[nodiscard]] fs::path madeFolder(const std::string& name, mode_t mode) const {
        const fs::path made = m_folder / name;
        fs::create_directory(made);
        // create_directory is subject to the umask and cannot be told a mode, so chmod sets the
        // exact bits, including the sticky bit of 01777.
        EXPECT_EQ(::chmod(made.c_str(), mode), 0);
        return made;
    }

    // Counts direct entries only, hidden ones included, so a temporary file left beside the target
    // shows up whatever its name.
    [[nodiscard]] std::size_t entryCount() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()));
    }

private:
    fs::path m_folder;
};

// Returns the kind of the FileError the call throws. Another type of exception passes through and
// fails the test; no exception at all is recorded as a failure, and ioError is then just a value
// to return.
template <typename Function>
FileError::Kind errorKind(Function function) {
    try {
        function();
    } catch (const FileError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no FileError";
    return FileError::Kind::ioError;
}

mode_t modeOf(const fs::path& path) {
    struct stat status {};
    // lstat describes a link itself rather than its target. The mask drops the file type but keeps
    // the sticky and set-ID bits along with the permissions.
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}
}  // namespace

TEST_F(FilesTest, ReadsARegularFile) {
    const fs::path path = folder() / "statement.csv";
    // The length is given because the text holds a zero byte, where a plain literal would end. All
    // six bytes must come back, and a limit equal to the size is still enough.
    write(path, std::string("a,b\n\0\xFF", 6));
    const auto bytes = readFile(path, 6);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("a,b\n\0\xFF", 6));
    write(path, "");
    EXPECT_TRUE(readFile(path, 0).empty());
}

TEST_F(FilesTest, RefusesWhatIsNoRegularFileOrTooLarge) {
    const fs::path fifo = folder() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path large = folder() / "large";
    write(large, "12345");
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so the
    // refusal must come without such a wait or the test would hang.
    EXPECT_EQ(errorKind([&] { (void)readFile(fifo, 100); }), FileError::Kind::notRegularFile);
    EXPECT_EQ(errorKind([&] { (void)readFile(folder(), 100); }), FileError::Kind::notRegularFile);
    EXPECT_EQ(errorKind([] { (void)readFile("/dev/null", 100); }), FileError::Kind::notRegularFile);
    EXPECT_EQ(errorKind([&] { (void)readFile(large, 4); }), FileError::Kind::tooLarge);
    EXPECT_EQ(errorKind([&] { (void)readFile(folder() / "missing", 100); }), FileError::Kind::notFound);
    // Here a parent is a regular file, which the system reports differently from a missing name;
    // callers see notFound for both.
    EXPECT_EQ(errorKind([&] { (void)readFile(large / "below", 100); }), FileError::Kind::notFound);
}

TEST_F(FilesTest, RefusesAFinalSymbolicLinkWhenAsked) {
    const fs::path path = folder() / "chat.db";
    write(path, "rows");
    fs::create_symlink(path, folder() / "link");
    // Links are followed by default; only FinalLink::refuse turns this same path away.
    EXPECT_EQ(readFile(folder() / "link", 100).size(), 4u);
    EXPECT_EQ(errorKind([&] { (void)readFile(folder() / "link", 100, FinalLink::refuse); }),
              FileError::Kind::notRegularFile);
    EXPECT_EQ(readFile(path, 100, FinalLink::refuse).size(), 4u);
}

TEST_F(FilesTest, TellsAPrivateFolderFromAnOpenOne) {
    const fs::path open = folder() / "open";
    fs::create_directory(open);
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    // The link leads to the very folder that passes below, so its refusal shows that the link
    // itself is examined.
    fs::create_symlink(folder(), folder() / "link");
    ASSERT_EQ(::chmod(folder().c_str(), 0700), 0);
    EXPECT_TRUE(isPrivateFolder(folder()));
    EXPECT_FALSE(isPrivateFolder(open));
    EXPECT_FALSE(isPrivateFolder(folder() / "link"));
    EXPECT_FALSE(isPrivateFolder(folder() / "missing"));
}

TEST_F(FilesTest, ReportsTheErrorInItsMessage) {
    const fs::path path = folder() / "large";
    write(path, "12345");
    try {
        (void)readFile(path, 4);
        FAIL();
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), path.string() + ": larger than 4 bytes");
        // The size limit is the helper's own rule and no system call failed, so there is no error
        // number to report.
        EXPECT_EQ(error.code(), 0);
    }
}

TEST_F(FilesTest, WritesAtomicallyOverAnOldFile) {
    const fs::path path = folder() / "export.csv";
    writeFileAtomically(path, "first");
    EXPECT_EQ(contents(path), "first");
    // An atomic write puts a new file in place of the old one, so this mode survives only if it is
    // carried over.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    writeFileAtomically(path, std::string_view("second, longer"));
    EXPECT_EQ(contents(path), "second, longer");
    EXPECT_EQ(modeOf(path), 0640u);  // a replaced file keeps its mode
    EXPECT_EQ(entryCount(), 1u);     // no temporary file left
}

TEST_F(FilesTest, LeavesTheOldStateWhenTheRenameFails) {
    const fs::path target = folder() / "taken";
    fs::create_directory(target);
    // A file cannot be renamed over a folder, so the write gets as far as its last step and fails
    // there. The file inside shows that the folder was not emptied or replaced on the way.
    write(target / "inside", "kept");
    EXPECT_ANY_THROW(writeFileAtomically(target, "new"));
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(contents(target / "inside"), "kept");
    EXPECT_EQ(entryCount(), 1u);  // the temporary file was removed
}

TEST_F(FilesTest, StreamsAtomicallyAndKeepsTheOldFileWhenWritingFails) {
    const fs::path path = folder() / "attachment.jpeg";
    write(path, "old contents");
    // The callback fails after four bytes have been written. Its own exception must reach the
    // caller, and those bytes must not reach the old file.
    EXPECT_THROW(writeFileAtomically(path,
                                     [](int descriptor) {
                                         ASSERT_EQ(::write(descriptor, "half", 4), 4);
                                         throw std::runtime_error("source failed");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(contents(path), "old contents");
    EXPECT_EQ(entryCount(), 1u);  // only the temporary file was removed

    writeFileAtomically(path, [](int descriptor) {
        // Two separate writes to the descriptor must end up as one file, in order.
        for (const std::string_view chunk : {"new ", "contents"})
            ASSERT_EQ(::write(descriptor, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    });
    EXPECT_EQ(contents(path), "new contents");
    EXPECT_EQ(entryCount(), 1u);

    const fs::path fresh = folder() / "fresh";
    // The last argument is the mode for a file that does not exist yet; a callback that writes
    // nothing still creates it.
    writeFileAtomically(
        fresh, [](int) {}, 0600);
    EXPECT_EQ(modeOf(fresh), 0600u);
}

TEST_F(FilesTest, FailsInAMissingFolder) {
    EXPECT_EQ(errorKind([&] { writeFileAtomically(folder() / "no" / "file", "x"); }),
              FileError::Kind::notFound);
}

TEST_F(FilesTest, CreatesPrivateFoldersUnderTheRuntimeFolder) {
    const fs::path runtime = folder() / "runtime";
    fs::create_directory(runtime);
    // With 0700 the runtime folder is accepted; the next test passes over one with 0755.
    ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
    const ScopedEnvironment environment("XDG_RUNTIME_DIR", runtime.string());
    const fs::path created = createPrivateTemporaryFolder("mirovan-export");
    EXPECT_EQ(created.parent_path(), runtime);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(created.filename().string().rfind("mirovan-export.", 0), 0u);
    EXPECT_EQ(modeOf(created), 0700u);
    // The same prefix must give a new folder on each call, so two exports never share one.
    EXPECT_NE(createPrivateTemporaryFolder("mirovan-export"), created);
}

TEST_F(FilesTest, FallsBackToTheTemporaryFolderFromAnUnsafeRuntimeFolder) {
    const fs::path temporary = folder() / "tmp";
    fs::create_directory(temporary);
    ASSERT_EQ(::chmod(temporary.c_str(), 0700), 0);
    const fs::path open = folder() / "open";
    fs::create_directory(open);
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    const fs::path link = folder() / "link";
    fs::create_directory_symlink(temporary, link);
    const ScopedEnvironment temporaryEnvironment("TMPDIR", temporary.string());
    // The candidates are open to other accounts, a link, missing, and not absolute. The link is
    // turned down even though its target has mode 0700. None of them is an error, since TMPDIR
    // still offers a usable place.
    for (const fs::path& runtime : {open, link, folder() / "missing", fs::path("relative")}) {
        SCOPED_TRACE(runtime);
        const ScopedEnvironment environment("XDG_RUNTIME_DIR", runtime.string());
        EXPECT_EQ(createPrivateTemporaryFolder("x").parent_path(), temporary);
    }
}

TEST_F(FilesTest, RefusesAnUnsafeTemporaryFolder) {
    const fs::path shared = folder() / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);  // writable by all, no sticky bit
    const fs::path sticky = folder() / "sticky";
    fs::create_directory(sticky);
    // In a sticky folder other ordinary accounts cannot rename or remove entries they do not own,
    // so a folder made here stays in place. That is why 01777 passes and 0777 does not.
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const fs::path link = folder() / "link";
    fs::create_directory_symlink(sticky, link);
    const ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::nullopt);
    // The trailing dot makes the system resolve the link, so a plain lstat of this path would
    // report the sticky folder, which is acceptable. The link must be noticed all the same.
    for (const fs::path& temporary : {shared, link / "."}) {
        SCOPED_TRACE(temporary);
        const ScopedEnvironment environment("TMPDIR", temporary.string());
        EXPECT_EQ(errorKind([] { (void)createPrivateTemporaryFolder("x"); }),
                  FileError::Kind::permissionDenied);
    }
    const ScopedEnvironment environment("TMPDIR", sticky.string());
    EXPECT_EQ(createPrivateTemporaryFolder("x").parent_path(), sticky);
}

// Issue 60: a fixed name in the shared temporary directory can be taken first by another
// account; folders that keep their name from run to run go to the user's own cache instead.
TEST_F(FilesTest, KeepsNamedPrivateFoldersOutOfTheSharedTemporaryFolder) {
    // createPrivateTemporaryFolder would accept this folder, so the results below show that
    // privateStorageBase does not turn to it.
    const fs::path shared = madeFolder("tmp", 01777);
    fs::create_directory(folder() / "home");
    const ScopedEnvironment temporary("TMPDIR", shared.string());
    const ScopedEnvironment home("HOME", (folder() / "home").string());
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    {
        const ScopedEnvironment cache("XDG_CACHE_HOME", (folder() / "cache").string());
        EXPECT_EQ(privateStorageBase(), folder() / "cache");
        EXPECT_EQ(modeOf(folder() / "cache"), 0700u);  // made, as the XDG rules ask
    }
    // A relative XDG_CACHE_HOME counts as unset, and both lead to .cache under HOME.
    for (const auto& setting : {std::optional<std::string>(), std::optional<std::string>("relative")}) {
        SCOPED_TRACE(setting.value_or("unset"));
        const ScopedEnvironment cache("XDG_CACHE_HOME", setting);
        EXPECT_EQ(privateStorageBase(), folder() / "home" / ".cache");
    }
    const fs::path runtime = madeFolder("runtime", 0700);
    // A private runtime folder takes precedence over the cache under HOME.
    const ScopedEnvironment privateRuntime("XDG_RUNTIME_DIR", runtime.string());
    EXPECT_EQ(privateStorageBase(), runtime);
}

// Issue 71: a home or cache reached through a link, or a cache its group may write to, stopped
// every read; the folder the links lead to is checked, and the user's own folder is enough.
TEST_F(FilesTest, AcceptsTheUsersOwnCacheFolderWhereverItLives) {
    const fs::path real = madeFolder("real-home", 0755);
    const fs::path realCache = madeFolder("real-home/.cache", 0700);
    fs::create_directory_symlink(real, folder() / "home");
    const fs::path disk = madeFolder("other-disk", 0755);
    const fs::path diskCache = madeFolder("other-disk/cache", 0700);
    const fs::path grouped = madeFolder("grouped", 0775);  // umask 002 with a group per user
    fs::create_directory(folder() / "linked-cache-home");
    fs::create_directory_symlink(diskCache, folder() / "linked-cache-home" / ".cache");
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    // Each row holds a label, HOME, XDG_CACHE_HOME and the expected result. The result is the
    // folder behind the links, not the path as set: with HOME at the link "home", the answer is
    // real-home/.cache.
    const std::tuple<std::string, std::string, std::optional<std::string>, fs::path> cases[] = {
        {"a home reached through a link", (folder() / "home").string(), std::nullopt, realCache},
        {"a cache linked to another disk",
         (folder() / "linked-cache-home").string(),
         std::nullopt,
         diskCache},
        {"XDG_CACHE_HOME through a link", real.string(), (folder() / "home" / ".cache").string(), realCache},
        {"a cache of mode 0775", real.string(), grouped.string(), grouped},
    };
    for (const auto& [name, home, cache, expected] : cases) {
        SCOPED_TRACE(name);
        const ScopedEnvironment homeEnvironment("HOME", home);
        const ScopedEnvironment cacheEnvironment("XDG_CACHE_HOME", cache);
        EXPECT_EQ(privateStorageBase(), expected);
    }
    EXPECT_EQ(modeOf(grouped), 0775u);  // the user's folder is left as it is
}

TEST_F(FilesTest, RefusesACacheFolderOfAnotherAccountOrOfAll) {
    const fs::path shared = madeFolder("shared", 0777);
    const fs::path sticky = madeFolder("sticky", 01777);  // fine for a temporary folder, not for a cache
    write(folder() / "file", "x");
    // Root owns every folder it makes, so as root the foreign folder is handed to nobody.
    fs::path foreign = "/";
    // For an ordinary account "/" stays the foreign folder, since it belongs to root.
    if (::geteuid() == 0) {
        foreign = madeFolder("foreign", 0700);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    }
    fs::create_directory_symlink(shared, folder() / "link-to-shared");
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    // The last row fails because only the final folder is created, not its missing parent.
    const std::pair<fs::path, std::string> cases[] = {
        {shared, " can be changed by every account"},
        {sticky, " can be changed by every account"},
        {folder() / "link-to-shared", " can be changed by every account"},
        {foreign, " belongs to another account"},
        {folder() / "file", " is not a folder"},
        {folder() / "missing" / "cache", " could not be made (No such file or directory)"},
    };
    for (const auto& [cache, reason] : cases) {
        SCOPED_TRACE(cache);
        const ScopedEnvironment environment("XDG_CACHE_HOME", cache.string());
        try {
            (void)privateStorageBase();
            ADD_FAILURE() << "accepted";
        } catch (const FileError& error) {
            EXPECT_EQ(error.kind(), FileError::Kind::permissionDenied);
            // All the cases share one kind, so only the text tells the reasons apart. It names the
            // path as it was set, so link-to-shared appears under its own name and not its
            // target's.
            EXPECT_EQ(error.what(), cache.string() + reason);
        }
    }
}

TEST(FilesStandardizedPathTest, ResolvesDotsAndDropsTrailingSlashes) {
    // In the first row the dot disappears, ".." cancels b and the last slash is dropped, leaving
    // /a/c. The root keeps its slash, ".." cannot climb above it, and a relative path stays
    // relative.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/a/./b/../c/", "/a/c"},
        {"/a//b///", "/a/b"},
        {"/", "/"},
        {"/..", "/"},
        {"relative/./x/", "relative/x"},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(platform::standardizedPath(path), expected);
    }
}
