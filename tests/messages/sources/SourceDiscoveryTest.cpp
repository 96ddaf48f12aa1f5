/*
 * Checks how message libraries are found, described, signed and opened. Most tests lay out a fake
 * home or backup folders, run discover over them and compare the listed entries with literal
 * titles, reasons and signatures; the opening tests hand a listed source on to openMacSource
 * together with the same home. A database or backup that is there but can't be read stays in the
 * list with its reason and error. The permission tests prepare the files in this process, run
 * discovery in a child under another account and get the result back as text.
 */
#include "messages/sources/SourceDiscovery.h"

#include <string>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "messages/sources/OpenSource.h"
#include "platform/Clock.h"
#include "tests/messages/sources/SourceFixtures.h"
#include "tests/messages/support/OutsidePrograms.h"

using namespace pelliton;
using pelliton::testing::writeFile;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
namespace fs = std::filesystem;

namespace {
// Adds the locations to search to the fake home; a test still has to create the files it wants
// found.
class SourceDiscoveryTest : public pelliton::testing::FakeHomeTest {
protected:
    // The backup root lies beside the home, not in it. The tests that use these locations never
    // create it, so a missing root has to pass without a problem or a denial.
    [[nodiscard]] LibraryLocations locations() const {
        return {.homeDirectory = home(), .backupRoot = folder() / "backups"};
    }
};

// Sets access and modification time alike, and on a link itself, not its target. A failed
// ASSERT_EQ leaves only this helper; the calling test goes on.
void setModified(const fs::path& file, std::int64_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

/// What Python's hashlib says the entry ID of `text` is.
std::string hashlibEntryID(const std::string& text) {
    // Python's digest is a second opinion that shares no code with the library. The text stands
    // between single quotes in a shell command, so it must hold no single quote itself; end=""
    // keeps a newline out of the result.
    const std::string command =
        "/usr/bin/python3 -c 'import hashlib,sys; print(\"backup-\" + "
        "hashlib.sha256(sys.argv[1].encode()).hexdigest()[:12], end=\"\")' '" +
        text + "'";
    return pelliton::testing::run(command);
}
}  // namespace

TEST_F(SourceDiscoveryTest, FindsNothingInAnEmptyHome) {
    // The home exists but has no Messages folder: a database that isn't there is neither a problem
    // nor a denied access.
    fs::create_directories(home());
    const auto result = SourceDiscovery::discover(locations());
    EXPECT_THAT(result.sources, IsEmpty());
    EXPECT_FALSE(result.accessDenied);
    EXPECT_THAT(result.problems, IsEmpty());
}

TEST_F(SourceDiscoveryTest, ListsThisComputersDatabaseWithItsSignature) {
    makeChatDB("");
    // The half second shows that the signature keeps fractions: 500000000 nanoseconds become the
    // ".5" in the fingerprint below.
    setModified(chatDB(), 1709424000, 500000000);
    const auto result = SourceDiscovery::discover(locations());
    ASSERT_EQ(result.sources.size(), 1u);
    const DiscoveredSource& found = result.sources[0];
    EXPECT_EQ(found.entry.id, "mac");
    EXPECT_EQ(found.entry.kind, SourceEntry::Kind::macMessages(chatDB()));
    EXPECT_EQ(found.entry.title, "Messages on this computer");
    EXPECT_THAT(found.entry.subtitle, MatchesRegex("Linux [0-9]+\\.[0-9]+"));
    EXPECT_FALSE(found.entry.isLocked);
    EXPECT_FALSE(found.entry.isUnreadable());
    // The signature joins chat.db and its "-wal" with a comma. There is no log here, and a missing
    // file signs as time 0.0 and size -1.
    EXPECT_EQ(found.fingerprint, "1709424000.5:" + std::to_string(fs::file_size(chatDB())) + ",0.0:-1");
    EXPECT_FALSE(found.unreadable);
}

TEST_F(SourceDiscoveryTest, ListsADatabaseThatIsNotARegularFileAsUnreadable) {
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "folder");
        // Both passes use the same path, so the folder of the first has to go before the FIFO can
        // be made.
        fs::remove_all(home());
        fs::create_directories(chatDB().parent_path());
        if (fifo) {
            // A plain open of a FIFO for reading waits for a writer, and none ever comes here, so
            // discovery must settle the file's type without such an open or this test hangs.
            ASSERT_EQ(::mkfifo(chatDB().c_str(), 0600), 0);
        } else {
            fs::create_directory(chatDB());
        }
        const auto result = SourceDiscovery::discover(locations());
        ASSERT_EQ(result.sources.size(), 1u);
        EXPECT_EQ(result.sources[0].entry.unreadableReason, "chat.db is not a regular file");
        // A fixed word takes the place of time and size, so the fingerprint changes once the
        // database becomes readable.
        EXPECT_EQ(result.sources[0].fingerprint, "unreadable");
        EXPECT_EQ(
            result.sources[0].unreadable,
            LibraryError::messagesUnreadable("chat.db is not a regular file", LibraryError::Cause::damaged));
    }
}

// A database the account may not read, or in a folder it may not look into, is there all the
// same: it is listed as unread with its reason, and access is still asked for.
TEST_F(SourceDiscoveryTest, ListsADatabaseTheAccountCannotReadAsUnread) {
    makeChatDB("");
    // The other account has to pass through each of these folders to reach chat.db. Execute
    // permission alone is enough for that; it does not allow listing them.
    for (const fs::path& path : {folder(), home(), home() / "Library", chatDB().parent_path()}) {
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }
    // The result exists only in the child, so it is put into one string: the count, " denied" if
    // access was refused, then a line for each source with ID, reason, fingerprint and error kind.
    const auto seen = [&] {
        return pelliton::testing::inChildAsNobody([&] {
            const auto result = SourceDiscovery::discover(locations());
            std::string text = std::to_string(result.sources.size()) + (result.accessDenied ? " denied" : "");
            for (const auto& source : result.sources) {
                text += "\n" + source.entry.id + ": " + source.entry.unreadableReason.value_or("readable") +
                        ", " + source.fingerprint + ", " +
                        (source.unreadable ? std::string(rawValue(source.unreadable->kind())) : "none");
            }
            return text;
        });
    };
    // First case: the folders are open and only the file refuses to be read.
    fs::permissions(chatDB(), fs::perms::none);
    EXPECT_EQ(seen(),
              "1 denied\nmac: this account can't read " + chatDB().string() + ", unreadable, noAccess");
    // The file becomes readable again before its folder is closed, so that in the second case the
    // folder is the only obstacle. The result must be the same, although the file can't even be
    // looked up.
    fs::permissions(chatDB(), fs::perms::owner_read | fs::perms::others_read);
    fs::permissions(chatDB().parent_path(), fs::perms::none);
    EXPECT_EQ(seen(),
              "1 denied\nmac: this account can't read " + chatDB().string() + ", unreadable, noAccess");
    fs::permissions(chatDB().parent_path(), fs::perms::owner_all | fs::perms::others_exec);
    // With folder and file open again the denial is gone. The expected signature is computed in
    // this process and must equal the child's.
    EXPECT_EQ(seen(),
              "1\nmac: readable, " +
                  SourceDiscovery::fileSignatures({chatDB(), home() / "Library/Messages/chat.db-wal"}) +
                  ", none");
}

// A backup folder the account may not read hides no other backup: it is listed as unread, with
// what the account may not read as its reason, whether it lies in the backup root or is added
// on its own.
TEST_F(SourceDiscoveryTest, ListsABackupFolderTheAccountCannotReadAsUnread) {
    const fs::path root = folder() / "backups";
    for (const std::string name : {"refused", "fine"}) {
        fs::create_directories(root / name);
        writeFile(root / name / "Manifest.plist",
                  "<?xml version=\"1.0\"?><plist "
                  "version=\"1.0\"><dict><key>IsEncrypted</key><false/></dict></plist>");
    }
    fs::create_directories(folder() / "alone");
    // The folder added on its own holds only an Info.plist, with the manifest's bytes; that is
    // enough for it to be listed.
    fs::copy(root / "fine" / "Manifest.plist", folder() / "alone" / "Info.plist");
    // Read permission is given as well because a backup root has to be listed, not just passed
    // through. "refused" is left out, as the cases below set its permissions themselves.
    for (const fs::path& path : {folder(), root, root / "fine", folder() / "alone"}) {
        fs::permissions(path, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    }
    // The titles go into the text instead of the IDs, which are hashes of the folders' paths and
    // would differ with the test's folder.
    const auto seen = [&](const LibraryLocations& where) {
        return pelliton::testing::inChildAsNobody([&] {
            const auto result = SourceDiscovery::discover(where);
            std::string text = result.accessDenied ? "denied" : "allowed";
            for (const auto& source : result.sources) {
                text += "\n" + source.entry.title + ": " +
                        source.entry.unreadableReason.value_or("readable") +
                        (source.unreadable ? ", " + std::string(rawValue(source.unreadable->kind())) : "");
            }
            return text;
        });
    };
    fs::permissions(root / "refused", fs::perms::none);
    // The readable backup is listed although its neighbour is refused, and it comes first.
    EXPECT_EQ(seen({.homeDirectory = home(), .backupRoot = root}),
              "denied\niPhone backup: readable\niPhone backup: this account can't read " +
                  (root / "refused").string() + ", noAccess");
    // Now the folder can be entered but its manifest can't be read, so the reason names the file
    // and no longer the folder.
    fs::permissions(root / "refused", fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(root / "refused" / "Manifest.plist", fs::perms::none);
    EXPECT_EQ(seen({.homeDirectory = home(), .backupRoot = root}),
              "denied\niPhone backup: readable\niPhone backup: this account can't read " +
                  (root / "refused" / "Manifest.plist").string() + ", noAccess");
    fs::permissions(folder() / "alone" / "Info.plist", fs::perms::none);
    // "none" does not exist, so the one entry comes from the extra folder alone.
    EXPECT_EQ(seen({.homeDirectory = home(),
                    .backupRoot = folder() / "none",
                    .extraBackupFolders = {folder() / "alone"}}),
              "denied\niPhone backup: this account can't read " +
                  (folder() / "alone" / "Info.plist").string() + ", noAccess");
}

TEST_F(SourceDiscoveryTest, SortsDatabaseStatuses) {
    makeChatDB("");
    EXPECT_EQ(SourceDiscovery::databaseStatus(chatDB()), SourceDiscovery::DatabaseStatus::readable);
    EXPECT_EQ(SourceDiscovery::databaseStatus(home() / "none.db"), SourceDiscovery::DatabaseStatus::missing);
    // A path below a regular file fails with "not a directory" instead of "no such file"; both
    // count as missing.
    EXPECT_EQ(SourceDiscovery::databaseStatus(chatDB() / "below"), SourceDiscovery::DatabaseStatus::missing);
    EXPECT_EQ(SourceDiscovery::databaseStatus(home()), SourceDiscovery::DatabaseStatus::notARegularFile);
    // A device can be opened and read, yet it is not a regular file, so being readable is not
    // enough.
    EXPECT_EQ(SourceDiscovery::databaseStatus("/dev/null"), SourceDiscovery::DatabaseStatus::notARegularFile);
}

TEST_F(SourceDiscoveryTest, SignsFilesByTimeAndSize) {
    writeFile(folder() / "a", "12345");
    setModified(folder() / "a", 1709424000, 0);
    writeFile(folder() / "b", "");
    // An empty file with time zero signs as "0.0:0". Only the size sets it apart from a missing
    // file, which signs as "0.0:-1".
    setModified(folder() / "b", 0, 0);
    writeFile(folder() / "c", "1");
    // 100000000 nanoseconds are a tenth of a second, so the time reads "1.1" without trailing
    // zeros.
    setModified(folder() / "c", 1, 100000000);
    EXPECT_EQ(SourceDiscovery::fileSignature(folder() / "a"), "1709424000.0:5");
    EXPECT_EQ(SourceDiscovery::fileSignature(folder() / "b"), "0.0:0");
    EXPECT_EQ(SourceDiscovery::fileSignature(folder() / "c"), "1.1:1");
    EXPECT_EQ(SourceDiscovery::fileSignature(folder() / "missing"), "0.0:-1");
    EXPECT_EQ(SourceDiscovery::fileSignatures({folder() / "a", folder() / "missing"}),
              "1709424000.0:5,0.0:-1");
    EXPECT_EQ(SourceDiscovery::fileSignatures({}), "");
}

TEST(SourceDiscoveryEntryIDTest, TakesTheFirstSixBytesOfTheSHA256) {
    for (const std::string path :
         {"/home/ann/Library/Application Support/MobileSync/Backup/00008030-0011", "/b/é", ""}) {
        SCOPED_TRACE(path);
        const std::string id = SourceDiscovery::backupEntryID(path);
        // "backup-" has 7 characters and six bytes make 12 hex digits, 19 in all.
        EXPECT_EQ(id.size(), 19u);
        EXPECT_EQ(id, hashlibEntryID(path));
    }
}

TEST_F(SourceDiscoveryTest, OpensThisComputersSourceWithItsContacts) {
    // Row 9 is added after the fixture has linked its messages, so it belongs to no chat. It is
    // the one row here with a destination_caller_id, and the owner's handle asserted below comes
    // from it.
    makeChatDB(std::string(pelliton::testing::threeMessages) +
               "INSERT INTO message (ROWID, is_from_me, destination_caller_id) VALUES (9, 1, 'me@x.org');");
    makeAddressBook(
        "INSERT INTO ZABCDRECORD VALUES (1, 'Ann', NULL, NULL);"
        "INSERT INTO ZABCDPHONENUMBER VALUES (1, 1, '+12025550100');");
    // The clock is fixed before the source is opened, so capturedAt can be compared with an exact
    // value.
    const platform::FixedClock clock(700000000);
    const platform::ScopedClock scoped(clock);
    const auto found = SourceDiscovery::discover(locations());
    ASSERT_EQ(found.sources.size(), 1u);
    const auto source = SourceDiscovery::openMacSource(found.sources[0], home());
    EXPECT_EQ(source->entryID(), "mac");
    // The opened source keeps the fingerprint that discovery gave it.
    EXPECT_EQ(source->fingerprint(), found.sources[0].fingerprint);
    EXPECT_FALSE(source->isBackup());
    EXPECT_FALSE(source->callHistoryIsPrivate());
    EXPECT_THAT(source->warnings(), IsEmpty());
    const SourceInfo& info = source->source().info();
    EXPECT_EQ(info.kind, SourceKind::macMessages);
    EXPECT_EQ(info.label, "Messages on this computer");
    EXPECT_EQ(info.path, chatDB().string());
    EXPECT_EQ(info.capturedAt, 700000000.0);
    EXPECT_EQ(info.ownerHandle, "me@x.org");
    EXPECT_EQ(source->source().meHandle(), "me@x.org");
    EXPECT_EQ(info.systemVersion, SourceDiscovery::runningSystemVersion());
    EXPECT_TRUE(info.deviceName && !info.deviceName->empty());
    const auto conversations = source->source().conversations();
    ASSERT_EQ(conversations.size(), 1u);
    EXPECT_EQ(conversations[0].title, "Ann");
    ASSERT_TRUE(source->contactLookup());
    // The look-up takes a number written with brackets and a dash, though the address book holds
    // only digits after the plus.
    EXPECT_EQ(source->contactLookup()("+1 (202) 555-0100"), "Ann");
}

TEST_F(SourceDiscoveryTest, OpensWithoutLookUpsWhenTheAddressBookHasNoNames) {
    makeChatDB("");
    // The address book exists and has its tables but no rows. The look-ups must then be empty, so
    // callers can test for them, rather than functions that find nothing.
    makeAddressBook("");
    const auto source =
        SourceDiscovery::openMacSource(SourceDiscovery::discover(locations()).sources.at(0), home());
    EXPECT_FALSE(source->contactLookup());
    EXPECT_FALSE(source->contactNames());
}

TEST_F(SourceDiscoveryTest, RefusesToOpenABackupsEntryAsThisComputer) {
    // The entry is built by hand and no database exists, so the refusal must rest on the entry
    // itself.
    const DiscoveredSource backup{
        .entry = {.id = "backup-000000000000", .kind = SourceEntry::Kind::iPhoneBackup(folder(), false)}};
    EXPECT_THROW(
        {
            try {
                (void)SourceDiscovery::openMacSource(backup, home());
            } catch (const LibraryError& error) {
                // EXPECT_THROW checks only the type. The inner catch compares the whole error and
                // throws it on, so that the outer check still sees it.
                EXPECT_EQ(error, LibraryError::sourceNotFound());
                throw;
            }
        },
        LibraryError);
}

TEST_F(SourceDiscoveryTest, ADatabaseThatCannotBeReadFailsOpeningAndLeavesNoCopy) {
    // An empty first value stands for a real database that has a message table but lacks the
    // others; any other value is written as the file's bytes.
    const std::pair<std::string, std::string> cases[] = {
        {"not a database at all, just text that is long enough to be a page",
         "the database is damaged or not a database"},
        {"", "missing table"},
    };
    for (const auto& [bytes, detail] : cases) {
        SCOPED_TRACE(detail);
        fs::remove_all(home());
        if (bytes.empty()) {
            fs::create_directories(chatDB().parent_path());
            pelliton::testing::makeDatabase(chatDB(), "CREATE TABLE message (ROWID INTEGER PRIMARY KEY);");
        } else {
            fs::create_directories(chatDB().parent_path());
            writeFile(chatDB(), bytes);
        }
        const auto found = SourceDiscovery::discover(locations());
        // Discovery lists both files as sources; their content fails only when they are opened.
        ASSERT_EQ(found.sources.size(), 1u);
        try {
            (void)SourceDiscovery::openMacSource(found.sources[0], home());
            // FAIL would leave the test here; ADD_FAILURE lets the check for a left-over copy and
            // the next case still run.
            ADD_FAILURE() << "opened";
        } catch (const LibraryError& error) {
            EXPECT_EQ(error.kind(), LibraryError::Case::messagesUnreadable);
            if (!bytes.empty()) {
                EXPECT_EQ(error.detail(), detail);
            }
        }
        // Checked in each pass: an opening that fails must remove the private copy it made, since
        // the caller gets no source to close.
        EXPECT_THAT(pelliton::testing::sessionEntries("sqlite"), IsEmpty());
    }
}
