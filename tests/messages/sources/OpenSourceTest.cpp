/*
 * Opens a message library over a fake home built from small SQLite files and compares what it
 * gives for chats, events, calls, attachments, fingerprints and read issues with literal values. A
 * test writes its databases first and only then calls openMac, since discovery looks for chat.db
 * at that moment and the source is opened from what it found. Failures are told apart by their
 * type: LibraryError for the source, platform::Cancelled for a stop and platform::FileError for
 * the destination of a copy. The tests of close, retire and the leases fix when a source ends and
 * what may still be asked of it afterwards.
 */
#include "messages/sources/OpenSource.h"

#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "messages/bundle/ExportHasher.h"
#include "messages/database/SafeFile.h"
#include "messages/sources/SourceDiscovery.h"
#include "platform/Cancellation.h"
#include "platform/Files.h"
#include "tests/messages/sources/SourceFixtures.h"

using namespace pelliton;
using pelliton::testing::readWholeFile;
using pelliton::testing::writeFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

namespace {
// The fake home lies in the test's private folder, so what the make helpers write stays apart from
// the real home of the account.
class OpenSourceTest : public pelliton::testing::FakeHomeTest {
protected:
    /// This computer's source over the fake home, as the library opens it.
    std::shared_ptr<OpenSource> openMac() {
        // No test here creates "none", so discovery can list no backup and the one source has to
        // be the fake home's chat.db.
        const auto found =
            SourceDiscovery::discover({.homeDirectory = home(), .backupRoot = folder() / "none"});
        // ASSERT_EQ can't be used in a function that returns a value, so an empty list gets past
        // this line; at(0) then throws instead of reading beyond the end.
        EXPECT_EQ(found.sources.size(), 1u);
        return SourceDiscovery::openMacSource(found.sources.at(0), home());
    }
    // This is the folder that stored paths name as "~/Library/Messages/Attachments". makeChatDB
    // creates only its parent, so a test that needs files here makes the folder itself.
    fs::path attachmentsFolder() const { return home() / "Library/Messages/Attachments"; }
};

// Keeps the order of the events, so comparing the result checks their order too.
std::vector<std::string> ids(const std::vector<ConversationEvent>& events) {
    std::vector<std::string> result;
    for (const auto& event : events) result.push_back(event.id);
    return result;
}
}  // namespace

TEST_F(OpenSourceTest, GivesChatsLibraryWideIdentifiers) {
    makeChatDB(pelliton::testing::threeMessages);
    const auto source = openMac();
    // Both ends of the range count: the messages are dated 10, 20 and 30, and all three come back.
    // Event 5, dated 25, is inside; event 4, dated 5, lies before the start and goes to
    // earlierEvents.
    const auto contents = source->readChat("ONE", OpenSource::DateRange{10, 30});
    ASSERT_EQ(contents.messages.size(), 3u);
    const Message& first = contents.messages[0];
    EXPECT_EQ(first.id, "mac:1");
    EXPECT_EQ(first.mergedIDs, std::vector<std::string>{"mac:1"});
    // Evidence falls back to the library-wide identifier when the message has no GUID; the third
    // message has one, so its evidence is "guid:G3".
    EXPECT_EQ(first.evidenceID, "id:mac:1");
    ASSERT_EQ(first.attachments.size(), 1u);
    EXPECT_EQ(first.attachments[0].sourceEntryID, "mac");
    EXPECT_EQ(contents.messages[1].evidenceID, "id:mac:2");  // an empty GUID is none
    EXPECT_EQ(contents.messages[2].id, "mac:3");
    EXPECT_EQ(contents.messages[2].evidenceID, "guid:G3");
    EXPECT_EQ(ids(contents.events), std::vector<std::string>{"mac:5"});
    EXPECT_EQ(ids(contents.earlierEvents), std::vector<std::string>{"macMessages:4"});  // kept as read

    // A bare row ID gets the entry's ID in front. An ID that already has a prefix loses it up to
    // the first colon only, so "iPhoneBackup:42:x" keeps "42:x".
    EXPECT_EQ(source->libraryID("7"), "mac:7");
    EXPECT_EQ(source->libraryID("iPhoneBackup:42:x"), "mac:42:x");
}

TEST_F(OpenSourceTest, ReadingAClosedSourceIsALibraryError) {
    makeChatDB(pelliton::testing::threeMessages);
    const auto source = openMac();
    source->close();
    try {
        (void)source->readChat("ONE");
        // FAIL returns from the test and throws nothing by default, so the catch below sees only
        // what readChat threw.
        FAIL() << "read a closed source";
    } catch (const LibraryError& error) {
        EXPECT_EQ(error.kind(), LibraryError::Case::messagesUnreadable);
    }
}

TEST_F(OpenSourceTest, WordsTheReadIssuesAsSentences) {
    // Messages linked to no chat, and a "-wal" whose header is damaged.
    makeChatDB("INSERT INTO message (ROWID, text) VALUES (1, 'lost');");
    // 64 bytes are more than the 32 of a WAL header, so the header is there in full but holds no
    // valid values; a shorter file would be another case.
    writeFile(chatDB().string() + "-wal", std::string(64, 'x'));
    const auto source = openMac();
    // The order is part of the check: the damaged log comes before the count of unlinked rows.
    EXPECT_THAT(
        source->readIssues(),
        ElementsAre("Some recent messages could not be read: the newest changes of this computer's "
                    "Messages database (chat.db-wal) are damaged and could not be applied.",
                    "No readable messages: the database has 1 message row(s), but none of them could be "
                    "linked to a conversation (the database may be damaged)."));
}

TEST_F(OpenSourceTest, ReadsCallsNamedFromTheContacts) {
    makeChatDB("");
    // The number has spaces here and none in the call record, so the name is found only if the two
    // are matched by more than their exact text.
    makeAddressBook(
        "INSERT INTO ZABCDRECORD VALUES (1, 'Ann', 'Lee', NULL);"
        "INSERT INTO ZABCDPHONENUMBER VALUES (1, 1, '+1 202 555 0100');");
    // Each row is one case: the first is whole, the second has no date and is skipped, and the
    // third has a duration of -1 and is kept but counted as invalid. That makes 2 calls, 1 skipped
    // record and 1 invalid duration.
    makeCallHistory(std::string(pelliton::testing::callHistorySchema) +
                    R"(
        INSERT INTO ZCALLRECORD (Z_PK, ZUNIQUE_ID, ZDATE, ZDURATION, ZORIGINATED, ZADDRESS)
            VALUES (1, 'a', 100, 5, 1, '+12025550100'), (2, 'b', NULL, 1, 0, 'x'),
                (3, 'c', 300, -1, 0, 'y');)");
    const auto source = openMac();
    const auto reading = source->readCalls();
    ASSERT_EQ(reading.calls.size(), 2u);
    EXPECT_EQ(reading.calls[0].participant.displayName, "Ann Lee");
    EXPECT_EQ(reading.skippedRecords, 1);
    EXPECT_EQ(reading.invalidDurations, 1);
    // Only the call dated 300 lies within 200 to 400; the one dated 100 is left out.
    EXPECT_EQ(source->readCalls(OpenSource::DateRange{200, 400}).calls.size(), 1u);
    ASSERT_TRUE(source->contactNames());
    EXPECT_EQ(source->contactNames()("+12025550100"), std::vector<std::string>{"Ann Lee"});
    source->close();
    try {
        (void)source->readCalls();
        FAIL() << "read the calls of a closed source";
    } catch (const LibraryError& error) {
        // A closed source answers differently here than in readChat, which reports
        // messagesUnreadable.
        EXPECT_EQ(error, LibraryError::sourceNotFound());
    }
}

// Having no call history counts before being closed: readCalls gives an empty reading in both
// states, whereas a closed source with a call history throws.
TEST_F(OpenSourceTest, ASourceWithoutCallHistoryHasNoCallsEvenClosed) {
    makeChatDB("");
    const auto source = openMac();
    EXPECT_FALSE(source->callHistoryURL());
    EXPECT_THAT(source->readCalls().calls, IsEmpty());
    source->close();
    const auto reading = source->readCalls();
    EXPECT_THAT(reading.calls, IsEmpty());
    EXPECT_EQ(reading.skippedRecords, 0);
    EXPECT_EQ(reading.invalidDurations, 0);
}

TEST_F(OpenSourceTest, ACallHistoryWithoutItsTableIsUnreadable) {
    makeChatDB("");
    // A valid database without ZCALLRECORD. Opening the source stands outside the try, so it has
    // to succeed; the error may come only from readCalls.
    makeCallHistory("CREATE TABLE other (x);");
    const auto source = openMac();
    try {
        (void)source->readCalls();
        FAIL() << "read a call history without its table";
    } catch (const LibraryError& error) {
        EXPECT_EQ(error.kind(), LibraryError::Case::messagesUnreadable);
    }
}

// A stop asked for during the calls read is the user's cancel, not an unreadable source.
TEST_F(OpenSourceTest, PassesACancelledCallsReadOnUnchanged) {
    makeChatDB("");
    // The recursive query makes rows 1 to 20000, each with its number as key and date. Their
    // durations stay NULL, which does not keep them from being calls.
    std::string rows = std::string(pelliton::testing::callHistorySchema) +
                       R"(
                       WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
                           INSERT INTO ZCALLRECORD (Z_PK, ZDATE, ZADDRESS)
                           SELECT i, i, 'h' || i
                           FROM n;)";
    makeCallHistory(rows);
    const auto source = openMac();
    // Reading once without a stop shows that the data is good, so the exception below can come
    // only from the stop.
    EXPECT_EQ(source->readCalls().calls.size(), 20000u);
    std::stop_source stop;
    stop.request_stop();
    // The scope begins after the first read, so the stop, already requested by now, applies to the
    // second read alone.
    const platform::TaskScope scope(stop.get_token());
    EXPECT_THROW((void)source->readCalls(), platform::Cancelled);
}

// Fixes the order of choice: a localURL that is a regular file wins, then a stored path inside the
// Messages folders, then nothing.
TEST_F(OpenSourceTest, FindsAttachmentFilesOnlyInsideTheMessagesFolders) {
    makeChatDB("");
    fs::create_directories(attachmentsFolder() / "ab");
    writeFile(attachmentsFolder() / "ab/photo.jpg", "photo");
    writeFile(folder() / "elsewhere.jpg", "other");
    fs::create_symlink(folder() / "elsewhere.jpg", folder() / "link.jpg");
    const auto source = openMac();
    const std::string stored = "~/Library/Messages/Attachments/ab/photo.jpg";
    const auto expected = FileURL::fromPath((attachmentsFolder() / "ab/photo.jpg").string());

    Attachment attachment;
    attachment.storedPath = stored;
    EXPECT_EQ(source->attachmentFileURL(attachment), expected);
    attachment.localURL = FileURL::fromPath((folder() / "elsewhere.jpg").string());
    EXPECT_EQ(source->attachmentFileURL(attachment), attachment.localURL);  // a regular file: as it is
    attachment.localURL = FileURL::fromPath((folder() / "link.jpg").string());
    EXPECT_EQ(source->attachmentFileURL(attachment), expected);  // a link: the stored path instead
    // From the fake home this leads to elsewhere.jpg, which exists, so it is refused for where it
    // lies and not because it is missing. The localURL is still the link and can't serve either.
    attachment.storedPath = "~/../elsewhere.jpg";
    EXPECT_EQ(source->attachmentFileURL(attachment), std::nullopt);
    attachment.storedPath.reset();
    EXPECT_EQ(source->attachmentFileURL(attachment), std::nullopt);
}

// Nothing to copy gives false, and a destination that can't be written throws, so a caller can
// tell the two apart.
TEST_F(OpenSourceTest, CopiesAnAttachmentFromItsStoredPath) {
    makeChatDB("");
    fs::create_directories(attachmentsFolder() / "ab");
    writeFile(attachmentsFolder() / "ab/photo.jpg", "photo");
    const auto source = openMac();
    Attachment attachment;
    EXPECT_FALSE(source->copyAttachment(attachment, folder() / "out.jpg"));
    attachment.storedPath = "~/Library/Messages/Attachments/ab/none.jpg";
    EXPECT_FALSE(source->copyAttachment(attachment, folder() / "out.jpg"));
    // An attempt without a source file must not leave an empty destination behind.
    EXPECT_FALSE(fs::exists(folder() / "out.jpg"));
    attachment.storedPath = "~/Library/Messages/Attachments/ab/photo.jpg";
    EXPECT_TRUE(source->copyAttachment(attachment, folder() / "new.jpg"));
    EXPECT_EQ(readWholeFile(folder() / "new.jpg"), "photo");
    EXPECT_EQ(pelliton::testing::modeOf(folder() / "new.jpg"), 0600u);
    // The old text has 16 characters and the new one 5, so a copy that wrote over the start
    // without cutting the file would leave a tail.
    writeFile(folder() / "out.jpg", "older and longer");
    EXPECT_TRUE(source->copyAttachment(attachment, folder() / "out.jpg"));
    EXPECT_EQ(readWholeFile(folder() / "out.jpg"), "photo");
    EXPECT_THROW((void)source->copyAttachment(attachment, folder() / "missing/out.jpg"), platform::FileError);
}

// The copy used to replace the destination first, so a failed copy lost the file that was there.
TEST_F(OpenSourceTest, AFailedCopyLeavesTheExistingFileUnchanged) {
    makeChatDB("");
    fs::create_directories(attachmentsFolder() / "ab");
    writeFile(attachmentsFolder() / "ab/big.jpg", std::string(100000, 'b'));
    // The copy gets a folder of its own, so the listing at the end shows nothing but what the copy
    // left there.
    const fs::path destination = folder() / "destination";
    fs::create_directory(destination);
    writeFile(destination / "out.jpg", "kept");
    const auto source = openMac();
    Attachment attachment;
    attachment.storedPath = "~/Library/Messages/Attachments/ab/big.jpg";
    // Writes beyond 1000 bytes fail in the child (EFBIG), part-way through the copy.
    const int status = pelliton::testing::exitStatusWithFileSizeLimit(1000, [&] {
        try {
            (void)source->copyAttachment(attachment, destination / "out.jpg");
        } catch (const std::exception&) {
            return 3;
        }
        return 0;
    });
    EXPECT_EQ(status, 3);
    EXPECT_EQ(readWholeFile(destination / "out.jpg"), "kept");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(destination))
        left.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order; sorting makes a failed comparison read the same
    // each time.
    std::sort(left.begin(), left.end());
    EXPECT_THAT(left, ElementsAre("out.jpg")) << "no temporary file stays";
}

TEST_F(OpenSourceTest, FingerprintsTheDatabaseItRead) {
    makeChatDB(pelliton::testing::threeMessages);
    writeFile(chatDB().string() + "-wal", "");
    const auto source = openMac();
    const auto fingerprints = source->sourceFingerprints();
    ASSERT_EQ(fingerprints.size(), 1u);  // a 0-byte "-wal" is not fingerprinted
    EXPECT_EQ(
        fingerprints[0],
        (SourceFingerprint{chatDB().string(), "chat.db", ExportHasher::fileSHA256(chatDB()), false, {}, {}}));
}

TEST_F(OpenSourceTest, FingerprintsAWalThatHoldsChanges) {
    makeChatDB(pelliton::testing::threeMessages, pelliton::testing::Journal::walKeptUncheckpointed);
    // With an empty log this test would repeat the one above and prove nothing about changes, so
    // it stops here.
    ASSERT_GT(fs::file_size(chatDB().string() + "-wal"), 0u);
    const auto source = openMac();
    const auto fingerprints = source->sourceFingerprints();
    ASSERT_EQ(fingerprints.size(), 2u);
    EXPECT_EQ(fingerprints[1].fileName, "chat.db-wal");
    EXPECT_FALSE(fingerprints[1].isDecryptedCopy);
}

TEST_F(OpenSourceTest, CloseIsIdempotentAndRemovesThePrivateCopy) {
    makeChatDB("");
    const auto source = openMac();
    // The path is taken while the source is open, because it is needed after close to see that the
    // folder is gone.
    const auto copy = source->source().database().reader().tempDirectory();
    ASSERT_TRUE(copy && fs::exists(*copy));
    source->close();
    source->close();
    EXPECT_TRUE(source->isClosed());
    EXPECT_FALSE(fs::exists(*copy));
    EXPECT_FALSE(source->acquireLease());
}

TEST_F(OpenSourceTest, ARetiredSourceClosesWhenItsLastLeaseEnds) {
    makeChatDB("");
    const auto source = openMac();
    ASSERT_TRUE(source->acquireLease());
    ASSERT_TRUE(source->acquireLease());
    // With two leases out, retire only marks the source: the first release leaves it open and the
    // second closes it. A source without a lease closes at once, as the idle one below shows.
    source->retire();
    EXPECT_FALSE(source->isClosed());
    source->releaseLease();
    EXPECT_FALSE(source->isClosed());
    source->releaseLease();
    EXPECT_TRUE(source->isClosed());

    const auto idle = openMac();
    idle->retire();
    EXPECT_TRUE(idle->isClosed());
}

// Issue 52: a "-wal" of another database is not read, and the source says why.
TEST_F(OpenSourceTest, SaysWhenTheLogBelongsToAnotherDatabase) {
    makeChatDB(pelliton::testing::threeMessages);
    pelliton::testing::makeDatabase(folder() / "other.db",
                                    "CREATE TABLE other (x); INSERT INTO other VALUES (1);",
                                    pelliton::testing::Journal::walKeptUncheckpointed);
    // The log is well formed but was written for other.db; only its name fits chat.db. That sets
    // it apart from the damaged header tested above, which is worded differently.
    fs::copy_file(folder() / "other.db-wal", chatDB().string() + "-wal");
    const auto source = openMac();
    // The three messages are in chat.db itself, so leaving out the foreign log loses none of them.
    EXPECT_EQ(source->readChat("ONE").messages.size(), 3u);
    EXPECT_THAT(source->readIssues(),
                ElementsAre("Some recent messages could not be read: the change log of this computer's "
                            "Messages database (chat.db-wal) did not match it and was not applied."));
}
