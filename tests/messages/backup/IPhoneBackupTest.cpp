/*
 * Runs a backup through its whole life: opening or unlocking it, querying its file index,
 * extracting and exporting files, and closing it. The fixtures are generated once per run, and
 * their IDs, hashes and password are read from expectations.json. Opened backups work in a private
 * temporary folder that holds a readable index and the extracted files, so many tests check that
 * this folder is gone after a close or a failed open. Error messages are compared as whole
 * strings. Two tests use threads to make extractions overlap with each other or with a close.
 */
#include "messages/backup/IPhoneBackup.h"

#include <atomic>
#include <fstream>
#include <latch>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/stat.h>

#include "messages/backup/IPhoneBackupError.h"
#include "messages/database/TemporaryStorage.h"
#include "platform/Cancellation.h"
#include "platform/SHA256.h"
#include "tests/messages/database/DatabaseFixtures.h"
#include "tests/messages/support/FixtureGenerator.h"

namespace pelliton {
namespace {
namespace fs = std::filesystem;
using testing::modeOf;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The static local is set up on the first call and shared afterwards, so the generator is asked
// once and the returned reference stays valid for later tests.
const fs::path& generated() {
    static const fs::path folder = fixtures::generatedFixtures("backup_fixtures.py");
    return folder;
}

// Parsed once on first use. The reference is const, and operator[] on a const JSON value does not
// add missing keys: a key looked up through it must exist in the file.
const nlohmann::json& expectations() {
    static const nlohmann::json json = [] {
        std::ifstream stream(generated() / "expectations.json");
        return nlohmann::json::parse(stream);
    }();
    return json;
}

fs::path backupFolder(std::string_view name) { return generated() / "backups" / name; }
std::string password() { return expectations()["backups"]["password"]; }
// The second argument is the domain and the relative path joined by a slash, such as
// "HomeDomain/a/b", which is the form of the keys in expectations.json.
std::string fileID(std::string_view backup, std::string_view path) {
    return expectations()["backups"][std::string(backup)][std::string(path)]["fileID"];
}
std::string sha256Of(const fs::path& path) { return platform::SHA256::hex(platform::SHA256::hashFile(path)); }

// A folder may vanish between the two calls when another thread closes the backup. The error code
// makes is_empty return false in that case instead of throwing.
bool isEmptyOrMissing(const fs::path& folder) {
    std::error_code error;
    return !fs::exists(folder) || fs::is_empty(folder, error);
}

class IPhoneBackupTest : public testing::PrivateFolderTest {};

TEST_F(IPhoneBackupTest, OpensAnEncryptedBackupWithItsPasswordAndRemovesEverythingAtClose) {
    auto backup = IPhoneBackup::open(backupFolder("encrypted"), password());
    EXPECT_TRUE(backup->isUnlocked());
    EXPECT_TRUE(backup->isEncrypted());
    EXPECT_EQ(backup->sourceInfo().label, "iPhone backup (encrypted)");
    // Copied before the close so that the test can still look for the folder once the backup has
    // removed it.
    const fs::path folder = backup->temporaryDirectory();
    EXPECT_TRUE(folder.filename().string().starts_with("backup-"));
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder / "Manifest.db"), 0600u);

    backup->close();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(backup->isUnlocked());
    // A second close must do nothing and must not throw.
    backup->close();
    // The closed state is checked ahead of the password: even the right one cannot bring the
    // backup back.
    EXPECT_THAT([&] { backup->unlock(password()); },
                ThrowsMessage<IPhoneBackupError>(StrEq("The backup has been closed.")));
}

TEST_F(IPhoneBackupTest, KeepsAWrongPasswordRetriable) {
    // Unlike open, init accepts an encrypted backup without a password and leaves it locked.
    // Queries then throw until unlock succeeds.
    auto backup = IPhoneBackup::init(backupFolder("encrypted"));
    EXPECT_FALSE(backup->isUnlocked());
    EXPECT_THAT([&] { (void)backup->entry("HomeDomain", "Library/SMS/sms.db"); },
                ThrowsMessage<IPhoneBackupError>(
                    StrEq("This backup is encrypted. Enter the backup password set on the iPhone.")));
    // A wrong password must leave the object locked but otherwise intact, since the same object is
    // unlocked a few lines below.
    EXPECT_THAT([&] { backup->unlock("not the password"); },
                ThrowsMessage<IPhoneBackupError>(StrEq("The backup password is not correct.")));
    EXPECT_FALSE(backup->isUnlocked());
    backup->unlock(password());
    EXPECT_TRUE(backup->isUnlocked());
    backup->unlock("not the password");  // unlocked already: the password is not looked at
    EXPECT_TRUE(backup->entry("HomeDomain", "Library/SMS/sms.db").has_value());
}

TEST_F(IPhoneBackupTest, RefusesAnEncryptedBackupWithoutAPasswordAndLeavesNoFolder) {
    EXPECT_THAT([&] { (void)IPhoneBackup::open(backupFolder("encrypted"), std::nullopt); },
                ThrowsMessage<IPhoneBackupError>(
                    StrEq("This backup is encrypted. Enter the backup password set on the iPhone.")));
    // After a throw the caller has no object to close, so open has to remove its temporary folder
    // itself.
    EXPECT_TRUE(testing::sessionEntries("backup-").empty());
    // A plain backup ignores a password.
    EXPECT_TRUE(IPhoneBackup::open(backupFolder("plain"), "anything")->isUnlocked());
}

TEST_F(IPhoneBackupTest, ReportsEachDamagedVariant) {
    // Read from the fixtures because the message for the cut index quotes the exact byte count.
    const std::string cutLength = std::to_string(expectations()["backups"]["cutLength"].get<int>());
    // The first four bytes of a ManifestKey name its class and the wrapped key follows. Four bytes
    // therefore leave no key at all and count as too short, while five get as far as the
    // unwrapping and fail there.
    const std::pair<std::string_view, std::string> cases[] = {
        {"key-4-bytes", "The backup encryption data is not valid: ManifestKey too short"},
        {"key-5-bytes", "The backup encryption data is not valid: ManifestKey could not be unwrapped"},
        {"key-class-11", "The backup encryption data is not valid: no key for ManifestKey class 11"},
        {"no-keybag", "The backup encryption data is not valid: BackupKeyBag missing from Manifest.plist"},
        {"db-link", "The backup file index could not be read: Manifest.db is not a regular file"},
        {"db-folder", "The backup file index could not be read: Manifest.db is not a regular file"},
        {"db-dangling", "The backup is incomplete: Manifest.db is missing."},
        {"no-files-table", "The backup file index could not be read: no Files table"},
        {"no-files-table-encrypted", "The backup file index could not be read: no Files table"},  // a view
        {"not-a-database", "The backup file index could not be read: file is not a database"},
        {"db-cut",
         "The backup file index could not be read: decryption failed: the encrypted data is incomplete (" +
             cutLength + " bytes, not a whole number of 16-byte blocks)"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THAT([&] { (void)IPhoneBackup::open(backupFolder(name), password()); },
                    ThrowsMessage<IPhoneBackupError>(StrEq(text)));
        // Checked inside the loop, so a leftover folder is reported under the variant that caused
        // it.
        EXPECT_TRUE(testing::sessionEntries("backup-").empty());
    }
    // Without a keybag the backup still opens; only the unlock fails.
    EXPECT_FALSE(IPhoneBackup::init(backupFolder("no-keybag"))->isUnlocked());
    // Without a ManifestKey the index is stored plain and copied as it is.
    EXPECT_TRUE(IPhoneBackup::open(backupFolder("no-manifest-key"), password())->isUnlocked());
}

TEST_F(IPhoneBackupTest, HoldsAFolderUnderAGivenRootAgainstCleanUps) {
    // With a root given, the temporary folder is created directly under it and carries a different
    // name prefix. A clean-up of stale sessions must leave it alone while the backup is open.
    auto backup = IPhoneBackup::init(backupFolder("plain"), folder());
    const fs::path temporary = backup->temporaryDirectory();
    EXPECT_EQ(temporary.parent_path(), folder());
    EXPECT_TRUE(temporary.filename().string().starts_with("Pelliton-Backup-"));
    EXPECT_EQ(temporary.filename().string().size(), std::string("Pelliton-Backup-").size() + 36);
    (void)TemporaryStorage::removeStaleSessions();
    EXPECT_TRUE(fs::exists(temporary / "Manifest.db"));
    backup.reset();  // the last reference closes
    EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(IPhoneBackupTest, ReadsTheWrappedKeyClassLittleEndian) {
    // Only the first four bytes count, so the 9 is ignored. Bytes that are not there read as zero:
    // {0x0B, 1} gives 0x0B + 1 * 256 = 0x10B.
    EXPECT_EQ(IPhoneBackup::wrappedKeyClass(std::vector<std::uint8_t>{3, 0, 0, 0, 9}), 3u);
    EXPECT_EQ(IPhoneBackup::wrappedKeyClass(std::vector<std::uint8_t>{0x0B, 1}), 0x10Bu);
}

// The file index.

TEST_F(IPhoneBackupTest, QueriesTheFileIndex) {
    auto backup = IPhoneBackup::open(backupFolder("plain"), std::nullopt);
    std::vector<std::string> paths;
    // In an SQL LIKE pattern an underscore stands for any one character, so the prefix has to be
    // matched literally or "axb/c" would be found as well.
    for (const auto& row : backup->entriesWithPrefix("a_b")) paths.push_back(row.relativePath);
    EXPECT_THAT(paths, ::testing::ElementsAre("A_B/c"));  // "axb/c" is no match, case is ignored

    const auto attachment = backup->attachmentEntry("~/Library/SMS/Attachments/ab/12/IMG_0001.jpeg");
    ASSERT_TRUE(attachment.has_value());
    EXPECT_EQ(attachment->domain, "MediaDomain");
    EXPECT_EQ(attachment->size, 16);
    const auto folderRow = backup->attachmentEntry("~/Library/SMS/Attachments/cd/34/Folder");
    ASSERT_TRUE(folderRow.has_value());  // only through the exact fallback: the index holds files
    EXPECT_EQ(folderRow->flags, 2);
    EXPECT_EQ(folderRow->size, std::nullopt);  // no metadata record
    // Looks a row up by its path alone and reports the domain it was found in, which may itself
    // contain a slash.
    EXPECT_EQ(backup->firstEntry("c.txt")->domain, "a/b");
    // The same path exists in HomeDomain; entry must not fall back to another domain.
    EXPECT_EQ(backup->entry("MediaDomain", "Library/SMS/sms.db"), std::nullopt);

    backup->close();
    EXPECT_THAT([&] { (void)backup->entriesWithPrefix("a"); },
                ThrowsMessage<IPhoneBackupError>(StrEq("The backup has been closed.")));
}

TEST_F(IPhoneBackupTest, PassesACancellationThroughAFilesQuery) {
    // A plain backup with an index large enough for the progress handler to run.
    const fs::path big = folder() / "big";
    // Both property lists come from the plain fixture so that init accepts the folder; only the
    // index is replaced.
    fs::create_directory(big);
    fs::copy_file(backupFolder("plain") / "Info.plist", big / "Info.plist");
    fs::copy_file(backupFolder("plain") / "Manifest.plist", big / "Manifest.plist");
    // The recursive query counts from 1 to 20000 and inserts one row per number. Row 7 gets an ID
    // of 39 zeros and a 7, and the path "p7". No path starts with "nothing", so the query below
    // has no match to return early with.
    testing::makeDatabase(big / "Manifest.db",
                          R"(
        CREATE TABLE Files (fileID TEXT, domain TEXT, relativePath TEXT, flags INTEGER, file BLOB);
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
            INSERT INTO Files
            SELECT printf('%040d', i), 'HomeDomain', 'p' || i, 1, NULL
            FROM n;)");
    auto backup = IPhoneBackup::init(big);
    std::stop_source stop;
    // Stopping before the query starts takes timing out of the test. The query must end with
    // Cancelled and not with an error about an unreadable index.
    stop.request_stop();
    const platform::TaskScope task(stop.get_token());
    EXPECT_THROW((void)backup->entriesWithPrefix("nothing"), platform::Cancelled);
}

// Extraction.

TEST_F(IPhoneBackupTest, ExtractsTheMessagesDatabaseWithItsCompanions) {
    for (const std::string_view name : {"encrypted", "plain"}) {
        SCOPED_TRACE(name);
        auto backup = IPhoneBackup::open(backupFolder(name), password());
        const fs::path url = backup->smsDatabaseURL();
        EXPECT_EQ(url, backup->temporaryDirectory() / "files/HomeDomain/Library/SMS/sms.db");
        // SQLite looks for the -wal and -shm files beside the database under the same base name,
        // and the write-ahead log can hold committed pages that the main file lacks. One call for
        // the database must therefore bring all three.
        for (const std::string suffix : {"", "-wal", "-shm"}) {
            const fs::path file = url.string() + suffix;
            EXPECT_EQ(sha256Of(file),
                      expectations()["backups"][std::string(name)]["HomeDomain/Library/SMS/sms.db" + suffix]
                                    ["sha256"])
                << suffix;
            EXPECT_EQ(modeOf(file), 0600u);
        }
        struct stat before {
        }, after{};
        ASSERT_EQ(::stat(url.c_str(), &before), 0);
        EXPECT_EQ(backup->smsDatabaseURL(), url);  // cached: nothing written again
        ASSERT_EQ(::stat(url.c_str(), &after), 0);
        // An equal inode shows that the file was not replaced, and an equal modification time that
        // it was not rewritten in place.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_TRUE(isEmptyOrMissing(backup->temporaryDirectory() / "staging"));
        EXPECT_THAT([&] { (void)backup->extractedURL("HomeDomain", "Library/Nothing"); },
                    ThrowsMessage<IPhoneBackupError>(
                        StrEq("The backup does not contain HomeDomain/Library/Nothing.")));
        const fs::path temporary = backup->temporaryDirectory();
        backup->close();
        EXPECT_FALSE(fs::exists(temporary));  // no decrypted byte left on disk
    }
}

// Domain and path come from the index and may hold anything, so they are cleaned before they
// become names on disk. A row that cannot have its natural place under "files" goes to "by-id", in
// a folder named after its file ID.
TEST_F(IPhoneBackupTest, StagesEveryRowInsideThePrivateFolder) {
    auto backup = IPhoneBackup::open(backupFolder("encrypted"), password());
    const fs::path temporary = backup->temporaryDirectory();
    const auto extract = [&](std::string_view domain, std::string_view path) {
        return backup->extractPath(domain, path);
    };
    // Parent steps are dropped, not followed, so "../../x/y" ends up as x/y below its domain's
    // folder.
    EXPECT_EQ(extract("HomeDomain", "../../x/y"), temporary / "files/HomeDomain/x/y");
    // An empty path offers no file name, so the ID serves as both folder and file name.
    const std::string emptyID = fileID("encrypted", "HomeDomain/");
    EXPECT_EQ(extract("HomeDomain", ""), temporary / "by-id" / emptyID / emptyID);
    // The slash in the domain becomes an underscore, which keeps the domain a single folder level.
    EXPECT_EQ(extract("a/b", "c.txt"), temporary / "files/a_b/c.txt");
    // The order of this call and the one for "a/b" matters. "a//b" collapses to a/b and takes that
    // place first, so the separate row "a/b" has to go to "by-id" and must not overwrite it or
    // return its data.
    EXPECT_EQ(extract("HomeDomain", "a//b"), temporary / "files/HomeDomain/a/b");
    const std::string singleID = fileID("encrypted", "HomeDomain/a/b");
    EXPECT_EQ(extract("HomeDomain", "a/b"), temporary / "by-id" / singleID / "b");
    EXPECT_EQ(testing::readWholeFile(temporary / "by-id" / singleID / "b"), "single");
    EXPECT_EQ(extract("..", "dots.txt"), temporary / "files/_/dots.txt");
    // The length 8 is passed because a string built from the bare literal would end at the NUL. In
    // the file name the NUL is simply left out.
    EXPECT_EQ(extract("HomeDomain", std::string("nul\0name", 8)), temporary / "files/HomeDomain/nulname");
    EXPECT_EQ(testing::readWholeFile(extract("HomeDomain", "flat.bin")), "stored flat");
    EXPECT_EQ(testing::readWholeFile(extract("HomeDomain", "upper-id.bin")), "upper");

    // A row without content must still produce a file, with the same private mode as the others.
    const fs::path empty = extract("HomeDomain", "empty.txt");
    EXPECT_EQ(fs::file_size(empty), 0u);
    EXPECT_EQ(modeOf(empty), 0600u);
}

TEST_F(IPhoneBackupTest, RefusesRowsWithoutUsableData) {
    auto backup = IPhoneBackup::open(backupFolder("encrypted"), password());
    const auto id = [](std::string_view path) {
        return fileID("encrypted", std::string("HomeDomain/") + std::string(path));
    };
    // A valid ID has exactly 40 hex digits, so 39 and 41 are both refused. The wide one has 40
    // characters, but its first is a full-width zero, which is not an ASCII digit. The ID of
    // missing.bin can be taken from the plain backup because it depends only on domain and path.
    const std::pair<std::string_view, std::string> cases[] = {
        {"missing.bin",
         "The backup is missing the data for file " + fileID("plain", "HomeDomain/missing.bin") + "."},
        {"linked.bin", "The backup is missing the data for file " + id("linked.bin") + "."},
        {"short-id.bin", "The backup contains an invalid file ID: " + std::string(39, '0')},
        {"long-id.bin", "The backup contains an invalid file ID: " + std::string(41, '0')},
        {"wide-id.bin", "The backup contains an invalid file ID: \uff10" + std::string(39, '0')},
        {"nokey.bin",
         "The key for file " + id("nokey.bin") + " is not available: no EncryptionKey in metadata"},
        {"truncated.bin",
         "File " + id("truncated.bin") +
             " could not be extracted: the encrypted data is incomplete (15 bytes, not a whole number of "
             "16-byte "
             "blocks)"},
        {"Library/SMS", "HomeDomain/Library/SMS is not a regular file."},
    };
    for (const auto& [path, text] : cases) {
        SCOPED_TRACE(path);
        EXPECT_THAT([&] { (void)backup->extractPath("HomeDomain", path); },
                    ThrowsMessage<IPhoneBackupError>(StrEq(text)));
    }
    // None of the failures above may leave a partial file behind.
    EXPECT_TRUE(isEmptyOrMissing(backup->temporaryDirectory() / "staging"));
    // A folder row is found in the index but has no data, so the answer is false.
    EXPECT_FALSE(backup->hasAttachmentData("~/Library/SMS/Attachments/cd/34/Folder"));
    EXPECT_TRUE(backup->hasAttachmentData("~/Library/SMS/Attachments/ab/12/IMG_0001.jpeg"));
    // Where extractPath throws, the attachment lookup returns nothing, both for a path that is not
    // in the index and for a row whose data is absent.
    EXPECT_EQ(backup->attachmentURL("~/Library/SMS/Attachments/zz/none.jpeg"), std::nullopt);
    EXPECT_EQ(backup->attachmentURL("~/Library/SMS/Attachments/ef/56/gone.jpeg"), std::nullopt);  // no data
    EXPECT_FALSE(backup->hasAttachmentData("~/Library/SMS/Attachments/ef/56/gone.jpeg"));
}

TEST_F(IPhoneBackupTest, GivesOneURLToTwoThreadsExtractingOneRow) {
    auto backup = IPhoneBackup::open(backupFolder("encrypted"), password());
    const auto row = *backup->entry("HomeDomain", "Library/AddressBook/AddressBook.sqlitedb");
    // Each thread waits at the latch until the other has arrived, so the two extractions of the
    // same row start as close together as possible.
    std::latch start(2);
    fs::path first, second;
    std::thread one([&] {
        start.arrive_and_wait();
        first = backup->extract(row);
    });
    std::thread two([&] {
        start.arrive_and_wait();
        second = backup->extract(row);
    });
    // The threads write to separate variables, and joining both before the comparison makes the
    // reads safe without a lock.
    one.join();
    two.join();
    EXPECT_EQ(first, second);
    EXPECT_TRUE(isEmptyOrMissing(backup->temporaryDirectory() / "staging"));
}

TEST_F(IPhoneBackupTest, EndsAnExtractionThatACloseOvertakes) {
    // A plain backup with one large (sparse) file, so that the copy is still running at close.
    const fs::path big = folder() / "big";
    fs::create_directory(big);
    fs::copy_file(backupFolder("plain") / "Info.plist", big / "Info.plist");
    fs::copy_file(backupFolder("plain") / "Manifest.plist", big / "Manifest.plist");
    const std::string id(40, 'a');
    testing::makeDatabase(big / "Manifest.db",
                          R"(
                          CREATE TABLE Files (fileID TEXT, domain TEXT, relativePath TEXT, flags INTEGER,
                              file BLOB);
                          INSERT INTO Files VALUES (')" +
                              id + "', 'HomeDomain', 'big.bin', 1, NULL);");
    // Stored data lives in a subfolder named by the first two characters of its ID, here "aa".
    fs::create_directory(big / "aa");
    testing::writeFile(big / "aa" / id, "");
    // 64u << 20 is 67,108,864 bytes. Growing the file this way spares the test from writing them
    // itself.
    fs::resize_file(big / "aa" / id, 64u << 20);
    auto backup = IPhoneBackup::init(big);
    const fs::path staging = backup->temporaryDirectory() / "staging";
    const auto row = *backup->entry("HomeDomain", "big.bin");

    std::string outcome;
    std::atomic<bool> finished = false;
    std::thread extraction([&] {
        // An exception that leaves a thread function ends the whole program, so the expected error
        // is caught here and kept as text.
        try {
            (void)backup->extract(row);
            outcome = "extracted";
        } catch (const IPhoneBackupError& error) {
            outcome = error.description();
        }
        // Lets the waiting loop below end if the extraction is over before the main thread ever
        // sees a file in staging.
        finished = true;
    });
    while (isEmptyOrMissing(staging) && !finished) std::this_thread::yield();  // the work file exists
    const fs::path temporary = backup->temporaryDirectory();
    // Called while the other thread may still be inside extract, so close has to cope with a copy
    // in progress.
    backup->close();
    // The outcome string has no lock of its own and may be read only after this join.
    extraction.join();
    // A copy that outran the close is the only other outcome; either way nothing is left.
    EXPECT_THAT(outcome, ::testing::AnyOf(StrEq("The backup has been closed."), StrEq("extracted")));
    // Checked after the join, so a late copy that recreated the folder would be noticed too.
    EXPECT_FALSE(fs::exists(temporary));
}

// An export must either put the complete file in place or leave the destination untouched. The
// same destination is used for a failed decryption, for missing data and finally for a success.
TEST_F(IPhoneBackupTest, ExportsAnAttachmentWithoutRiskingTheFileThere) {
    auto backup = IPhoneBackup::open(backupFolder("encrypted"), password());
    const fs::path destination = folder() / "out" / "picture.jpeg";
    fs::create_directory(folder() / "out");
    testing::writeFile(destination, "precious");

    // The decryption fails: the file that was there stays, and no temporary file is left.
    const auto truncated = *backup->entry("HomeDomain", "truncated.bin");
    EXPECT_THROW((void)backup->exportAttachment(truncated, destination), IPhoneBackupError);
    EXPECT_EQ(testing::readWholeFile(destination), "precious");
    // Counts the directory entries: the one allowed is the old picture, so a leftover work file
    // beside it would make two.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder() / "out"), fs::directory_iterator()), 1);

    // Missing data: nothing written.
    EXPECT_FALSE(backup->exportAttachment(*backup->entry("HomeDomain", "missing.bin"), destination));
    EXPECT_EQ(testing::readWholeFile(destination), "precious");

    const auto attachment = *backup->attachmentEntry("~/Library/SMS/Attachments/ab/12/IMG_0001.jpeg");
    EXPECT_TRUE(backup->exportAttachment(attachment, destination));
    EXPECT_EQ(sha256Of(destination),
              expectations()["backups"]["encrypted"]
                            ["MediaDomain/Library/SMS/Attachments/ab/12/IMG_0001.jpeg"]["sha256"]);

    backup->close();
    EXPECT_THAT([&] { (void)backup->extract(attachment); },
                ThrowsMessage<IPhoneBackupError>(StrEq("The backup has been closed.")));
    // After a close this query answers false, whereas extract throws.
    EXPECT_FALSE(backup->hasAttachmentData("~/Library/SMS/Attachments/ab/12/IMG_0001.jpeg"));
}

TEST_F(IPhoneBackupTest, FindsTheStoredDataFile) {
    auto backup = IPhoneBackup::open(backupFolder("encrypted"), password());
    const std::string id = fileID("encrypted", "HomeDomain/Library/SMS/sms.db");
    // The result points into the backup folder itself, at the file as stored there, and not at an
    // extracted copy. It is empty for a folder row and for a row whose data file is missing.
    EXPECT_EQ(backup->storedFileURL("HomeDomain", "Library/SMS/sms.db"),
              backupFolder("encrypted") / id.substr(0, 2) / id);
    EXPECT_EQ(backup->storedFileURL("HomeDomain", "Library/SMS"), std::nullopt);
    EXPECT_EQ(backup->storedFileURL("HomeDomain", "missing.bin"), std::nullopt);
}
}  // namespace
}  // namespace pelliton
