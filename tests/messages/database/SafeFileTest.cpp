/*
 * Exercises the file helpers that classify, open, read, write and copy files, mostly against real
 * files, links, pipes and folders made in the fixture's folder. Refusals are checked by the exact
 * message of the SafeFileError or by its kind, so rewording an error breaks these tests. Several
 * tests set modes or contents on purpose so that a wrong side effect would show, such as a copied
 * mode or a write through a link. Two tests run their body through a helper that brings back only
 * a string or an exit status, and the assertions are then made on that result.
 */
#include "messages/database/SafeFile.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SHA256.h"
#include "tests/messages/database/DatabaseFixtures.h"

using namespace pelliton;
using pelliton::testing::modeOf;
using pelliton::testing::writeFile;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
namespace fs = std::filesystem;

namespace {
// Adds nothing to its base; deriving gives these tests a suite name of their own while they still
// use folder().
class SafeFileTest : public pelliton::testing::PrivateFolderTest {};

// Runs the body and returns the kind of the SafeFileError it throws, for checks that don't depend
// on the message. Any other exception passes through to the test.
SafeFileError::Case caseOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const SafeFileError& error) {
        return error.kind();
    }
    // ADD_FAILURE records the failure without leaving the function, so a value must still be
    // returned. The test fails even if the caller happens to expect cannotCreate.
    ADD_FAILURE() << "no SafeFileError";
    return SafeFileError::Case::cannotCreate;
}
}  // namespace

TEST_F(SafeFileTest, ClassifiesWhatAPathNames) {
    writeFile(folder() / "file", "x");
    fs::create_symlink(folder() / "file", folder() / "link");
    fs::create_symlink(folder() / "gone", folder() / "dangling");
    ASSERT_EQ(::mkfifo((folder() / "fifo").c_str(), 0600), 0);
    fs::create_directory(folder() / "folder");
    // kind() follows links, so "link" reports what its target is. A link whose target is absent
    // counts as other, not as missing, because the name itself exists.
    const std::tuple<std::string, SafeFile::Kind> cases[] = {
        {"file", SafeFile::Kind::regularFile},
        {"link", SafeFile::Kind::regularFile},
        {"dangling", SafeFile::Kind::other},
        {"fifo", SafeFile::Kind::other},
        {"folder", SafeFile::Kind::directory},
        {"missing", SafeFile::Kind::missing},
        {"file/below", SafeFile::Kind::missing},  // ENOTDIR
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SafeFile::kind(folder() / name), expected);
    }
    // Unlike kind(), this check looks at the name itself, so the same link that counted as a
    // regular file above is refused here.
    EXPECT_TRUE(SafeFile::isRegularFileNoFollow(folder() / "file"));
    EXPECT_FALSE(SafeFile::isRegularFileNoFollow(folder() / "link"));
}

TEST_F(SafeFileTest, OpensOnlyRegularFilesAndNeverBlocks) {
    ASSERT_EQ(::mkfifo((folder() / "fifo").c_str(), 0600), 0);  // nobody writes: a blocking open would hang
    fs::create_directory(folder() / "folder");
    EXPECT_THAT([&] { (void)SafeFile::openForReading(folder() / "fifo"); },
                ThrowsMessage<SafeFileError>(StrEq("fifo is not a regular file")));
    EXPECT_THAT([&] { (void)SafeFile::openForReading(folder() / "folder"); },
                ThrowsMessage<SafeFileError>(StrEq("folder is not a regular file")));
    // The reason is built with strerror because its wording belongs to the platform.
    EXPECT_THAT([&] { (void)SafeFile::openForReading(folder() / "missing"); },
                ThrowsMessage<SafeFileError>(
                    StrEq(std::string("cannot open missing (") + std::strerror(ENOENT) + ")")));
    EXPECT_EQ(caseOf([&] { (void)SafeFile::openNoFollow(folder() / "fifo"); }),
              SafeFileError::Case::notARegularFile);
    EXPECT_THAT([&] { (void)SafeFile::openNoFollow(folder() / "missing"); },
                ThrowsMessage<SafeFileError>(
                    StrEq(std::string("cannot open missing (") + std::strerror(ENOENT) + ")")));
}

// A file the account may not read is a regular file all the same: opening it says what is wrong.
TEST_F(SafeFileTest, SaysAFileTheAccountCannotReadIsRefused) {
    writeFile(folder() / "file", "abc");
    // The other account must be able to pass through the folder, so that EACCES comes from the
    // file's own mode 0 and not from the path to it.
    ASSERT_EQ(::chmod(folder().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((folder() / "file").c_str(), 0), 0);
    // The outcome comes back as text, one line for each function tried, and is compared out here,
    // where a failed expectation counts for the test.
    const std::string seen = pelliton::testing::inChildAsNobody([&] {
        std::string text;
        for (const auto open : {&SafeFile::openNoFollow, &SafeFile::openForReading}) {
            try {
                (void)open(folder() / "file");
                text += "opened\n";
            } catch (const SafeFileError& error) {
                text += error.description() + "\n";
            }
        }
        return text;
    });
    const std::string refused = std::string("cannot open file (") + std::strerror(EACCES) + ")\n";
    EXPECT_EQ(seen, refused + refused);
}

TEST_F(SafeFileTest, OpenNoFollowRefusesALinkThatOpenForReadingFollows) {
    writeFile(folder() / "file", "abc");
    fs::create_symlink(folder() / "file", folder() / "link");
    EXPECT_THAT([&] { (void)SafeFile::openNoFollow(folder() / "link"); },
                ThrowsMessage<SafeFileError>(StrEq("link is not a regular file")));
    const platform::RegularFile file = SafeFile::openForReading(folder() / "link");
    EXPECT_EQ(::fcntl(file.descriptor(), F_GETFL) & O_NONBLOCK, 0);  // reads block normally
    // Close-on-exec keeps the descriptor from leaking into a program started later by this
    // process.
    EXPECT_NE(::fcntl(file.descriptor(), F_GETFD) & FD_CLOEXEC, 0);
    std::string read;
    SafeFile::readChunks(file.descriptor(), 1, [&](std::span<const std::uint8_t> chunk) {
        read.append(chunk.begin(), chunk.end());
    });
    EXPECT_EQ(read, "abc");
}

TEST_F(SafeFileTest, ReadsInChunksOfAtLeast4096Bytes) {
    writeFile(folder() / "file", std::string(10000, 'a'));
    writeFile(folder() / "empty", "");
    // Both sizes lie below the floor of 4096, so both must give the same pieces: 10000 = 4096 +
    // 4096 + 1808.
    for (const std::size_t chunkSize : {std::size_t{0}, std::size_t{100}}) {
        SCOPED_TRACE(chunkSize);
        // Opened anew for each size, since reading moves the descriptor's offset to the end of the
        // file.
        const auto file = SafeFile::openNoFollow(folder() / "file");
        std::vector<std::size_t> sizes;
        SafeFile::readChunks(
            file.descriptor(), chunkSize, [&](auto chunk) { sizes.push_back(chunk.size()); });
        EXPECT_EQ(sizes, (std::vector<std::size_t>{4096, 4096, 1808}));
    }
    const auto empty = SafeFile::openNoFollow(folder() / "empty");
    // An empty file must give no call at all, rather than one call with an empty chunk.
    int calls = 0;
    SafeFile::readChunks(empty.descriptor(), 4096, [&](auto) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST_F(SafeFileTest, ReportsReadAndWriteFailuresWithTheirReason) {
    // Descriptor -1 makes the system call fail with EBADF. readChunks is given no name, so its
    // message has none, while writeAll names the file it is passed.
    EXPECT_THAT(
        [] { SafeFile::readChunks(-1, 4096, [](auto) {}); },
        ThrowsMessage<SafeFileError>(StrEq(std::string("read failed (") + std::strerror(EBADF) + ")")));
    const std::uint8_t byte = 1;
    EXPECT_THAT([&] { SafeFile::writeAll(-1, std::span(&byte, 1), "out.db"); },
                ThrowsMessage<SafeFileError>(
                    StrEq(std::string("cannot write out.db (") + std::strerror(EBADF) + ")")));
    SafeFile::writeAll(-1, {}, "out.db");  // no bytes: no write call, so no error
}

TEST_F(SafeFileTest, CopiesIntoAPrivateFileWithTheSameBytes) {
    // Three times the chunk size passed to copy. The pattern repeats every 251 bytes, which
    // doesn't divide 1048576, so chunks written in the wrong order or twice would change the hash:
    // byte 0 is 0, while byte 1048576 is 231.
    std::string large(3 * 1024 * 1024, '\0');
    for (std::size_t index = 0; index < large.size(); ++index)
        large[index] = static_cast<char>(index * 7919 % 251);
    writeFile(folder() / "large", large);
    writeFile(folder() / "empty", "");
    // A mode wider than 0600 on the source shows that the copy doesn't take over its permissions.
    ASSERT_EQ(::chmod((folder() / "large").c_str(), 0644), 0);
    for (const std::string name : {"large", "empty"}) {
        SCOPED_TRACE(name);
        const fs::path destination = folder() / (name + ".copy");
        SafeFile::copy(folder() / name, destination, 1048576);
        EXPECT_EQ(modeOf(destination), 0600u);
        EXPECT_EQ(platform::SHA256::hashFile(destination), platform::SHA256::hashFile(folder() / name));
    }
}

// The kernel's copy stops where the file may grow no further; the copy then fails as a write
// naming the destination, as the plain loop always reported it.
TEST_F(SafeFileTest, ACopyStoppedPartWayFailsAsTheWrite) {
    writeFile(folder() / "large", std::string(3 * 1024 * 1024, 'x'));
    // The limit falls 100 bytes into the second of three 1 MiB chunks, so the copy has already
    // written data when it fails. Status 3 means the expected error, 4 a SafeFileError with
    // another kind, code or text, and 0 a copy that reported no failure.
    const int status = pelliton::testing::exitStatusWithFileSizeLimit(1024 * 1024 + 100, [this] {
        try {
            SafeFile::copy(folder() / "large", folder() / "large.copy", 1048576);
        } catch (const SafeFileError& error) {
            const bool expected = error.kind() == SafeFileError::Case::writeFailed && error.code() == EFBIG &&
                                  std::string(error.what()).find("large.copy") != std::string::npos;
            return expected ? 3 : 4;
        }
        return 0;
    });
    EXPECT_EQ(status, 3);
}

TEST_F(SafeFileTest, CopyReplacesAPlantedLinkWithoutTouchingItsTarget) {
    writeFile(folder() / "source", "secret rows");
    writeFile(folder() / "target", "untouched");
    // With 0644 here, a mode change made through the link would show as well as a write would.
    ASSERT_EQ(::chmod((folder() / "target").c_str(), 0644), 0);
    fs::create_symlink(folder() / "target", folder() / "copy");
    SafeFile::copy(folder() / "source", folder() / "copy", 1048576);
    EXPECT_TRUE(SafeFile::isRegularFileNoFollow(folder() / "copy"));
    EXPECT_EQ(pelliton::testing::readWholeFile(folder() / "copy"), "secret rows");
    EXPECT_EQ(modeOf(folder() / "copy"), 0600u);
    EXPECT_EQ(pelliton::testing::readWholeFile(folder() / "target"), "untouched");
    EXPECT_EQ(modeOf(folder() / "target"), 0644u);
}

TEST_F(SafeFileTest, CopyRefusesALinkedSourceAndAMissingFolder) {
    writeFile(folder() / "source", "rows");
    fs::create_symlink(folder() / "source", folder() / "link");
    EXPECT_THAT([&] { SafeFile::copy(folder() / "link", folder() / "copy", 1048576); },
                ThrowsMessage<SafeFileError>(StrEq("link is not a regular file")));
    // A refused source must leave nothing under the destination's name.
    EXPECT_FALSE(fs::exists(folder() / "copy"));
    // The message gives only the last part of the destination path and, unlike a failed open, no
    // system reason.
    EXPECT_THAT([&] { SafeFile::copy(folder() / "source", folder() / "nowhere" / "copy", 1048576); },
                ThrowsMessage<SafeFileError>(StrEq("cannot create copy")));
}

TEST_F(SafeFileTest, TellsWhetherAFileLiesInsideAFolder) {
    fs::create_directories(folder() / "b" / "one" / "two");
    fs::create_directories(folder() / "bc");
    writeFile(folder() / "b" / "direct", "x");
    writeFile(folder() / "b" / "one" / "two" / "deep", "x");
    writeFile(folder() / "bc" / "sibling", "x");
    fs::create_symlink(folder() / "b" / "direct", folder() / "b" / "link");
    // Both paths are taken relative to folder(). The target of "b/link" lies inside "b" itself, so
    // that refusal is due to the link alone. The slash in "b/one/" gives the path an empty last
    // component, which must not spoil the match.
    const std::tuple<fs::path, fs::path, bool> cases[] = {
        {"b/direct", "b", true},
        {"b/one/two/deep", "b", true},
        {"b/link", "b", false},      // a link is never accepted
        {"bc/sibling", "b", false},  // a name that merely begins like the folder's
        {"b/direct", "missing", false},
        {"b/one/two/deep", "b/one/", true},
    };
    for (const auto& [file, within, expected] : cases) {
        SCOPED_TRACE(file.string() + " in " + within.string());
        EXPECT_EQ(SafeFile::isInsideFolder(folder() / file, folder() / within), expected);
    }
}
