/*
 * Finds and opens generated iPhone backups and checks what an opened one hands out: conversations,
 * calls, attachments, fingerprints, warnings and read issues. The backups and the values expected
 * of them come from one generator script, so the two stay in step. A test usually goes through
 * open(), which runs the discovery, picks a backup by folder name and opens it with an optional
 * password. Opening gives the source a private temporary folder that lasts until close(), and
 * several tests check that it is gone afterwards.
 */
#include <fstream>
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unicode/timezone.h>

#include "messages/backup/IPhoneBackup.h"
#include "messages/bundle/ExportHasher.h"
#include "messages/sources/OpenSource.h"
#include "messages/sources/OpenSourceStore.h"
#include "messages/sources/SourceDiscovery.h"
#include "tests/messages/sources/SourceFixtures.h"
#include "tests/messages/support/FixtureGenerator.h"
#include "tests/messages/support/OutsidePrograms.h"

using namespace pelliton;
using pelliton::testing::readWholeFile;
using pelliton::testing::sha256sum;
using pelliton::testing::writeFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
namespace fs = std::filesystem;

namespace {
// The script runs at the first call, and later calls in the same process reuse its folder. Tests
// therefore share these files and must not change them.
fs::path generated() {
    static const fs::path folder = fixtures::generatedFixtures("source_fixtures.py");
    return folder;
}
fs::path sources() { return generated() / "sources"; }

// Parsed once and then shared. It is const, so a key that is looked up with [] must exist: nothing
// is added for a missing one.
const nlohmann::json& expectations() {
    static const nlohmann::json json = [] {
        std::ifstream stream(generated() / "expectations.json");
        return nlohmann::json::parse(stream);
    }();
    return json;
}
std::string password() { return expectations()["password"]; }

/// Installs a default time zone for the test's lifetime.
class ScopedTimeZone {
public:
    // createDefault() returns a copy that the caller owns, so the old zone outlives the change of
    // default. adoptDefault() takes over the new zone, which is why it is not deleted here.
    explicit ScopedTimeZone(const char* name) : m_previous(icu::TimeZone::createDefault()) {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(name));
    }
    // Ownership of the saved zone goes back to ICU, so deleting it as well would free it twice.
    ~ScopedTimeZone() { icu::TimeZone::adoptDefault(m_previous); }

private:
    icu::TimeZone* m_previous;
};

// Gives the tests a discovery over the generated backups and a short way to open one of them by
// folder name.
class BackupSourceTest : public pelliton::testing::FakeHomeTest {
protected:
    /// The discovery of the generated backups with an empty home.
    DiscoveryResult discover(std::vector<fs::path> extra = {}) const {
        return SourceDiscovery::discover(
            {.homeDirectory = home(), .backupRoot = sources(), .extraBackupFolders = std::move(extra)});
    }
    // Finds a backup by the last part of its path. The reference points into the result, which
    // must outlive it, so callers keep the result in a variable. An unknown folder throws, which
    // fails the test at once.
    static const DiscoveredSource& named(const DiscoveryResult& result, const std::string& folder) {
        for (const auto& source : result.sources) {
            if (source.entry.kind.url().filename() == folder) return source;
        }
        throw std::logic_error("no backup " + folder);
    }
    // Every call discovers and opens anew, so two calls for one folder give two separate sources.
    // The folder must have a readable summary because it is dereferenced here: "broken" has none
    // and cannot be opened this way.
    std::shared_ptr<OpenSource> open(const std::string& folder,
                                     std::optional<std::string> withPassword) const {
        // Held in a variable because the source below refers into it.
        const auto found = discover();
        const DiscoveredSource& source = named(found, folder);
        return SourceDiscovery::openBackupSource(source, *source.backup, withPassword);
    }
    // Lists the session directory's entries whose names start with "backup", which shows whether
    // an opening left its private folder behind.
    static std::vector<fs::path> backupFolders() {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(TemporaryStorage::sessionDirectory())) {
            if (entry.path().filename().string().starts_with("backup")) found.push_back(entry.path());
        }
        return found;
    }
};

// Runs the body and returns the LibraryError it throws. Other exceptions pass through and fail the
// test. If nothing is thrown, the failure is recorded without ending the test, and the returned
// error merely fills the place of a result.
LibraryError openingError(const std::function<void()>& body) {
    try {
        body();
    } catch (const LibraryError& error) {
        return error;
    }
    ADD_FAILURE() << "opened";
    return LibraryError::nothingToExport();
}
}  // namespace

TEST(BackupLabelTest, JoinsVersionDateAndEncryption) {
    // Auckland is 13 hours ahead in March, so noon on 2 March in UTC is 01:00 on the 3rd there. A
    // label made in UTC would show the wrong day.
    const ScopedTimeZone zone("Pacific/Auckland");
    const Date march2 = 731073600;  // 2024-03-02 12:00 UTC, 3 March in Auckland
    // Parts that are absent are left out together with their separator, and a summary without any
    // part gets the general label. A system name in front of the version is replaced by "iOS", for
    // iPadOS too.
    const std::pair<BackupSummary, std::string> cases[] = {
        {BackupSummary{.productVersion = "17.4", .lastBackupDate = march2, .isEncrypted = true},
         "iOS 17.4 \u00B7 backed up 3 Mar 2024 \u00B7 encrypted"},
        {BackupSummary{.isEncrypted = true}, "encrypted"},
        {BackupSummary{}, "iPhone backup"},
        {BackupSummary{.productVersion = "17.4"}, "iOS 17.4"},
        // A version that already names its system is not named twice.
        {BackupSummary{.productVersion = "iOS 17.4"}, "iOS 17.4"},
        {BackupSummary{.productVersion = "iPadOS 17.0"}, "iOS 17.0"},
    };
    for (const auto& [summary, label] : cases) EXPECT_EQ(SourceDiscovery::backupLabel(summary), label);
}

TEST_F(BackupSourceTest, ListsEachBackupOnceWithItsEntryID) {
    // The extra folders name the root twice more, once with a slash at the end, so each backup can
    // be reached in three ways but must be listed once.
    const auto result = discover({sources(), sources().string() + "/"});
    EXPECT_FALSE(result.accessDenied);
    EXPECT_THAT(result.problems, IsEmpty());
    // One for each generated folder, including the broken one. A backup added to the generator
    // changes this number.
    ASSERT_EQ(result.sources.size(), 8u);
    for (const auto& source : result.sources) {
        SCOPED_TRACE(source.entry.kind.url());
        EXPECT_EQ(source.entry.id, SourceDiscovery::backupEntryID(source.entry.kind.url().string()));
    }
    const DiscoveredSource& encrypted = named(result, "encrypted");
    EXPECT_EQ(encrypted.entry.title, "Test Phone");
    EXPECT_TRUE(encrypted.entry.isLocked);
    EXPECT_EQ(encrypted.entry.kind, SourceEntry::Kind::iPhoneBackup(sources() / "encrypted", true));
    EXPECT_EQ(encrypted.entry.subtitle, SourceDiscovery::backupLabel(*encrypted.backup));
    // 2024-05-02 00:00 UTC as the last backup date, encrypted, then the index's signature.
    EXPECT_EQ(encrypted.fingerprint,
              "1714608000.0|true|" + SourceDiscovery::fileSignature(sources() / "encrypted/Manifest.db"));
    EXPECT_THAT(named(result, "plain").fingerprint, ::testing::HasSubstr("|false|"));
    EXPECT_FALSE(named(result, "plain").entry.isLocked);

    // A damaged backup stays in the list with a general title and the reason, but has no summary.
    const DiscoveredSource& broken = named(result, "broken");
    EXPECT_EQ(broken.entry.title, "iPhone backup");
    EXPECT_EQ(broken.entry.subtitle, "This backup could not be read");
    EXPECT_EQ(broken.entry.unreadableReason, "Manifest.plist is damaged");
    EXPECT_FALSE(broken.backup);
    EXPECT_EQ(broken.unreadable, LibraryError::backupUnreadable("broken: Manifest.plist is damaged"));
    const fs::path folder = sources() / "broken";
    // Without a summary there is no date or encryption flag to use, so the fingerprint is made
    // from the signatures of these four files, in this order.
    EXPECT_EQ(broken.fingerprint,
              "unreadable|" + SourceDiscovery::fileSignatures({folder / "Info.plist",
                                                               folder / "Manifest.plist",
                                                               folder / "Manifest.db",
                                                               folder / "Status.plist"}));
}

TEST_F(BackupSourceTest, AnExtraFolderThatIsABackupIsOneBackup) {
    // The root is a folder that this test does not create, so the one result must come from the
    // extra folder. Its path ends in a slash, yet the ID is that of the path without it.
    const auto result = SourceDiscovery::discover({.homeDirectory = home(),
                                                   .backupRoot = folder() / "no-root",
                                                   .extraBackupFolders = {sources() / "plain/"}});
    ASSERT_EQ(result.sources.size(), 1u);
    EXPECT_EQ(result.sources[0].entry.id, SourceDiscovery::backupEntryID((sources() / "plain").string()));
    EXPECT_EQ(result.sources[0].entry.title, "Test Phone");
}

TEST_F(BackupSourceTest, OpensAnEncryptedBackupWithItsPassword) {
    const auto source = open("encrypted", password());
    ASSERT_TRUE(source->isBackup());
    EXPECT_THAT(source->warnings(), IsEmpty());
    EXPECT_EQ(source->source().meHandle(), "+1 555 0100");
    EXPECT_EQ(source->source().info().ownerHandle, "+1 555 0100");
    const auto conversations = source->source().conversations();
    ASSERT_EQ(conversations.size(), 1u);
    EXPECT_EQ(conversations[0].title, "Ann Lee");
    EXPECT_TRUE(source->callHistoryIsPrivate());
    const auto calls = source->readCalls();
    ASSERT_EQ(calls.calls.size(), 2u);
    EXPECT_EQ(calls.calls[0].participant.displayName, "Ann Lee");
    // The path is copied before close(), so that the folder can be looked for afterwards.
    const fs::path privateFolder = source->backup()->temporaryDirectory();
    EXPECT_TRUE(fs::exists(privateFolder));
    source->close();
    EXPECT_FALSE(fs::exists(privateFolder));
}

TEST_F(BackupSourceTest, GivesBackupChatsTheEntryIDsIdentifiers) {
    const auto source = open("encrypted", password());
    const std::string entry = source->entryID();
    const auto contents = source->readChat("ONE", OpenSource::DateRange{10, 30});
    ASSERT_EQ(contents.messages.size(), 3u);
    EXPECT_EQ(contents.messages[0].id, entry + ":41");
    EXPECT_EQ(contents.messages[0].mergedIDs, std::vector<std::string>{entry + ":41"});
    // The evidence ID is "id:" with the message's ID here and "guid:" with a GUID in the next
    // message. The first form changes with the entry, the second does not.
    EXPECT_EQ(contents.messages[0].evidenceID, "id:" + entry + ":41");
    EXPECT_EQ(contents.messages[1].evidenceID, "guid:G");
    for (const auto& message : contents.messages) {
        for (const auto& attachment : message.attachments) EXPECT_EQ(attachment.sourceEntryID, entry);
    }
    ASSERT_EQ(contents.earlierEvents.size(), 1u);
    // Earlier events keep the general prefix, while the events below carry the entry's ID.
    EXPECT_EQ(contents.earlierEvents[0].id, "iPhoneBackup:44");
    ASSERT_EQ(contents.events.size(), 1u);
    EXPECT_EQ(contents.events[0].id, entry + ":45");
}

TEST_F(BackupSourceTest, HandsOutAttachmentsFromTheBackup) {
    const auto source = open("encrypted", password());
    Attachment photo;
    // A path as the phone's database stores it. It is looked up in the backup, not under this
    // computer's home folder.
    photo.storedPath = "~/Library/SMS/Attachments/ab/12/IMG_0001.jpeg";
    const auto url = source->attachmentFileURL(photo);
    ASSERT_TRUE(url);
    EXPECT_EQ(readWholeFile(url->path()), "\xff\xd8 jpeg bytes \xff\xd9 end");
    const fs::path destination = folder() / "photo.jpeg";
    // The destination already exists, so the copy has to replace its content.
    writeFile(destination, "older");
    EXPECT_TRUE(source->copyAttachment(photo, destination));
    EXPECT_EQ(readWholeFile(destination), "\xff\xd8 jpeg bytes \xff\xd9 end");
    Attachment folderRow;
    folderRow.storedPath = "~/Library/SMS/Attachments/cd/34/Folder";
    // A stored path that leads to a folder has no bytes to copy. The answer is false, and nothing
    // may be created at the destination.
    EXPECT_FALSE(source->copyAttachment(folderRow, folder() / "folder"));
    EXPECT_FALSE(fs::exists(folder() / "folder"));
    source->close();
    // The object still exists after close(), but asking it for a file throws instead of returning
    // a path into the deleted folder.
    EXPECT_EQ(openingError([&] { (void)source->attachmentFileURL(photo); }), LibraryError::sourceNotFound());
}

TEST_F(BackupSourceTest, FingerprintsTheDecryptedCopiesWithTheStoredFiles) {
    const auto source = open("encrypted", password());
    const auto fingerprints = source->sourceFingerprints();
    ASSERT_EQ(fingerprints.size(), 2u);  // the index and sms.db; the 0-byte "-wal" is left out
    EXPECT_EQ(fingerprints[0].fileName, "Manifest.db");
    EXPECT_EQ(fingerprints[0].storedPath, "Manifest.db");
    EXPECT_EQ(fingerprints[0].storedSHA256, sha256sum(sources() / "encrypted/Manifest.db"));
    const std::string fileID = expectations()["encrypted"]["HomeDomain/Library/SMS/sms.db"]["fileID"];
    // A backup keeps a file in a subfolder named after the first two characters of its ID, so an
    // ID starting with "3d" is found under "3d/".
    const std::string stored = fileID.substr(0, 2) + "/" + fileID;
    const SourceFingerprint& database = fingerprints[1];
    EXPECT_EQ(database.sourcePath, source->source().info().path);
    EXPECT_EQ(database.fileName, "sms.db");
    EXPECT_TRUE(database.isDecryptedCopy);
    // Two hashes describe one database: this one is of the decrypted content, the stored one below
    // is of the encrypted file as it lies in the backup.
    EXPECT_EQ(database.sha256, expectations()["encrypted"]["HomeDomain/Library/SMS/sms.db"]["sha256"]);
    EXPECT_EQ(database.storedSHA256, sha256sum(sources() / "encrypted" / stored));
    EXPECT_EQ(database.storedPath, stored);

    // A password given for an unencrypted backup does no harm. Its files are not decrypted copies,
    // so the fields about a stored original stay empty.
    const auto plain = open("plain", "ignored");
    for (const auto& fingerprint : plain->sourceFingerprints()) {
        EXPECT_FALSE(fingerprint.isDecryptedCopy);
        EXPECT_FALSE(fingerprint.storedSHA256);
        EXPECT_FALSE(fingerprint.storedPath);
    }
}

TEST_F(BackupSourceTest, RefusesAMissingOrWrongPasswordAndLeavesNothing) {
    // An empty password counts as none, so both calls ask for one instead of reporting a wrong
    // one.
    EXPECT_EQ(openingError([&] { (void)open("encrypted", ""); }), LibraryError::passwordRequired());
    EXPECT_EQ(openingError([&] { (void)open("encrypted", std::nullopt); }), LibraryError::passwordRequired());
    const auto wrong = openingError([&] { (void)open("encrypted", "not it"); });
    EXPECT_EQ(wrong, LibraryError::wrongPassword());
    EXPECT_STREQ(
        wrong.what(),
        "That password did not unlock the backup. Enter the password you chose for encrypted backups of "
        "this iPhone.");
    // The refused openings must not leave a private folder behind.
    EXPECT_THAT(backupFolders(), IsEmpty());
}

TEST_F(BackupSourceTest, AnUnreadableAddressBookIsAWarning) {
    // Damaged contacts do not stop the opening. The error becomes a warning, there is no contact
    // look-up, and the conversation is titled with the phone number.
    const auto source = open("bad-contacts", std::nullopt);
    ASSERT_EQ(source->warnings().size(), 1u);
    EXPECT_EQ(source->warnings()[0].kind(), LibraryError::Case::backupUnreadable);
    EXPECT_EQ(source->warnings()[0].detail(), "contacts: Could not open database: file is not a database");
    EXPECT_FALSE(source->contactLookup());
    EXPECT_EQ(source->source().conversations().at(0).title, "+12025550100");

    // The warning quotes the file ID, which the generator determines, so it is read from the
    // expectations.
    const std::string fileID =
        expectations()["contacts-no-key"]["HomeDomain/Library/AddressBook/AddressBook.sqlitedb"]["fileID"];
    const auto withoutKey = open("contacts-no-key", password());
    EXPECT_THAT(
        withoutKey->warnings(),
        ElementsAre(LibraryError::backupUnreadable("contacts: fileKeyUnavailable(fileID: \"" + fileID +
                                                   "\", reason: \"no EncryptionKey in metadata\")")));

    // Issue 49: a case whose one value has no label is written without one.
    EXPECT_THAT(open("contacts-bad-id", std::nullopt)->warnings(),
                ElementsAre(LibraryError::backupUnreadable("contacts: invalidFileID(\"not-a-file-id\")")));
}

TEST_F(BackupSourceTest, ABackupWithoutAddressBookOrCallHistoryOpensQuietly) {
    // Files that are absent are no problem worth a warning, unlike damaged ones. Reading calls
    // then gives an empty list rather than an error.
    const auto source = open("no-extras", std::nullopt);
    EXPECT_THAT(source->warnings(), IsEmpty());
    EXPECT_FALSE(source->contactLookup());
    EXPECT_FALSE(source->contactNames());
    EXPECT_FALSE(source->callHistoryURL());
    EXPECT_TRUE(source->callHistoryIsPrivate());
    EXPECT_THAT(source->readCalls().calls, IsEmpty());
}

TEST_F(BackupSourceTest, WordsADamagedWalOfTheBackup) {
    const auto source = open("damaged-wal", std::nullopt);
    // The order counts: the damaged log comes first, then the message rows that could not be
    // linked.
    EXPECT_THAT(
        source->readIssues(),
        ElementsAre("Some recent messages could not be read: the newest changes of this backup's Messages "
                    "database (sms.db-wal) are damaged and could not be applied.",
                    "No readable messages: the database has 1 message row(s), but none of them could be "
                    "linked to a conversation (the database may be damaged)."));
}

TEST_F(BackupSourceTest, TheStoreClosesASecondOpeningOfABackup) {
    OpenSourceStore store;
    const auto first = store.add(open("plain", std::nullopt));
    const auto second = open("plain", std::nullopt);
    const fs::path secondFolder = second->backup()->temporaryDirectory();
    // The store returns the source it already holds for this backup and closes the newcomer, whose
    // private folder goes with it. Callers must go on with the returned source, not the one they
    // passed in.
    EXPECT_EQ(store.add(second), first);
    EXPECT_TRUE(second->isClosed());
    EXPECT_FALSE(fs::exists(secondFolder));
    // The first source is still open until here, and closing it removes the last private folder.
    store.closeAll();
    EXPECT_THAT(backupFolders(), IsEmpty());
}
