/*
 * Pins down how failures from reading messages or iPhone backups become the LibraryError a user
 * sees. Lower-level errors go through LibraryError::from or rethrowMapped with a flag that is
 * false for the messages on this computer and true for a backup, and the result is checked by
 * kind, detail and sentence. The detail keeps the technical reason, which databaseProblemDetail
 * supplies for database errors, while errorDescription gives the wording shown to people. A
 * cancellation has to come through without being mapped. The last test covers the separate
 * LibraryText sentence for a handle that several contacts share.
 */
#include "messages/library/LibraryError.h"

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "messages/backup/BackupLocatorError.h"
#include "messages/backup/IPhoneBackupError.h"
#include "messages/database/MessagesDatabase.h"
#include "messages/database/SQLiteReaderError.h"
#include "messages/database/SafeFile.h"
#include "messages/database/TemporaryStorage.h"
#include "messages/library/LibraryText.h"
#include "platform/Cancellation.h"
#include "platform/Files.h"

using namespace pelliton;

namespace {
using Case = LibraryError::Case;

// Maps the same error twice, once per value of the source flag. Passing one expected value twice
// therefore states that the source makes no difference. LibraryError equality includes the detail,
// so a failure prints the detail that was actually produced.
void expectMapped(const std::exception& error, const LibraryError& forMac, const LibraryError& forBackup) {
    EXPECT_EQ(LibraryError::from(error, false), forMac) << LibraryError::from(error, false).detail();
    EXPECT_EQ(LibraryError::from(error, true), forBackup) << LibraryError::from(error, true).detail();
}
}  // namespace

TEST(LibraryErrorTest, EachCaseHasItsSentenceAndEqualityComparesTheDetail) {
    EXPECT_EQ(
        LibraryError::wrongPassword().errorDescription(),
        "That password did not unlock the backup. Enter the password you chose for encrypted backups of "
        "this iPhone.");
    EXPECT_EQ(LibraryError::passwordRequired().errorDescription(),
              "This backup is protected with a password. Enter the password to unlock it.");
    EXPECT_EQ(LibraryError::sourceNotFound().errorDescription(),
              "This source is no longer available. Refresh the list and try again.");
    EXPECT_EQ(LibraryError::conversationNotFound().errorDescription(),
              "This conversation is no longer available. Refresh the list and try again.");
    EXPECT_EQ(LibraryError::nothingToExport().errorDescription(),
              "There are no messages to export. Check the date range or the messages you picked.");
    // The reason is appended to a fixed sentence, so an empty reason leaves that sentence with its
    // trailing space.
    EXPECT_EQ(LibraryError::exportFailed("").errorDescription(), "The export could not be finished. ");
    // The Linux wording: the account's permission, this computer, no Mac program to make a backup with.
    EXPECT_EQ(LibraryError::noAccess().errorDescription(),
              "Pelliton can't read your messages and backups. Make sure your account can read those folders, "
              "then try again.");
    EXPECT_EQ(LibraryError::messagesUnreadable("x").errorDescription(),
              "The messages on this computer could not be read. Try again in a moment.");
    EXPECT_EQ(
        LibraryError::backupUnreadable("x").errorDescription(),
        "This iPhone backup could not be read. It may be incomplete or damaged. Try making a new backup "
        "of the phone.");
    EXPECT_EQ(LibraryError::backupUnreadable("a").errorDescription(),
              LibraryError::backupUnreadable("b").errorDescription());
    // The two errors read the same to a user, as the check above shows, yet differ because their
    // details do. The next line holds the detail equal and varies the kind, so equality must look
    // at both.
    EXPECT_NE(LibraryError::backupUnreadable("a"), LibraryError::backupUnreadable("b"));
    EXPECT_NE(LibraryError::backupUnreadable("a"), LibraryError::messagesUnreadable("a"));
    EXPECT_EQ(LibraryError::noAccess(), LibraryError::noAccess());
}

TEST(LibraryErrorTest, MapsBackupAndLocatorErrorsWhateverTheSourceIs) {
    // An error that is already a LibraryError comes back as it was, so mapping twice does no harm
    // and the reason "r" is not wrapped again.
    expectMapped(
        LibraryError::exportFailed("r"), LibraryError::exportFailed("r"), LibraryError::exportFailed("r"));
    expectMapped(IPhoneBackupError::closed(), LibraryError::sourceNotFound(), LibraryError::sourceNotFound());
    expectMapped(IPhoneBackupError::passwordRequired(),
                 LibraryError::passwordRequired(),
                 LibraryError::passwordRequired());
    expectMapped(
        IPhoneBackupError::wrongPassword(), LibraryError::wrongPassword(), LibraryError::wrongPassword());
    // Expected for both flag values: a missing manifest is a fault of a backup, so it is never
    // reported as unreadable messages, even when the flag is false.
    const auto missing = LibraryError::backupUnreadable("The backup is incomplete: Manifest.db is missing.");
    expectMapped(IPhoneBackupError::missingManifest("Manifest.db"), missing, missing);
    expectMapped(
        BackupLocatorError::permissionDenied("/b"), LibraryError::noAccess(), LibraryError::noAccess());
    // The expected detail is taken from what(), so this test fixes the mapping and not the
    // locator's own wording.
    const auto notABackup = BackupLocatorError::notABackup("/b");
    expectMapped(notABackup,
                 LibraryError::backupUnreadable(notABackup.what()),
                 LibraryError::backupUnreadable(notABackup.what()));
}

TEST(LibraryErrorTest, MapsPermissionDeniedFileErrorsToNoAccess) {
    // The error number decides here, not the case: cannotOpen with EACCES becomes noAccess, while
    // cannotOpen with ENOENT at the end of this test stays a reading problem that keeps its what()
    // text as detail.
    expectMapped(SafeFileError(SafeFileError::Case::cannotOpen, "chat.db", EACCES),
                 LibraryError::noAccess(),
                 LibraryError::noAccess());
    expectMapped(platform::FileError(platform::FileError::Kind::permissionDenied, EPERM, "x"),
                 LibraryError::noAccess(),
                 LibraryError::noAccess());
    expectMapped(std::filesystem::filesystem_error("x", std::make_error_code(std::errc::permission_denied)),
                 LibraryError::noAccess(),
                 LibraryError::noAccess());
    const SafeFileError gone(SafeFileError::Case::cannotOpen, "chat.db", ENOENT);
    expectMapped(
        gone, LibraryError::messagesUnreadable(gone.what()), LibraryError::backupUnreadable(gone.what()));
}

TEST(LibraryErrorTest, DescribesDatabaseProblems) {
    using Reader = SQLiteReaderError::Case;
    // Each row pairs an error with the detail it must yield. A missing file gets a fixed phrase
    // without its path. The two openFailed rows differ only in their text, so that text selects
    // the phrase, and "SCHEMA" in capitals must still be recognised. copyFailed passes its message
    // on bare, even when empty, whereas stepFailed keeps a prefix: "busy" becomes "SQL step
    // failed: busy".
    const std::pair<SQLiteReaderError, std::string> cases[] = {
        {SQLiteReaderError(Reader::fileNotFound, "/x/chat.db"), "the database file is missing"},
        {SQLiteReaderError(Reader::openFailed, "bad SCHEMA"),
         "the database has a schema Pelliton does not read"},
        {SQLiteReaderError(Reader::openFailed, "file is not a database"),
         "the database is damaged or not a database"},
        {SQLiteReaderError(Reader::copyFailed, "disk full"), "disk full"},
        {SQLiteReaderError(Reader::copyFailed, ""), ""},
        {SQLiteReaderError(Reader::stepFailed, "busy"), "SQL step failed: busy"},
    };
    for (const auto& [error, detail] : cases) {
        SCOPED_TRACE(error.what());
        EXPECT_EQ(databaseProblemDetail(error), detail);
        expectMapped(error, LibraryError::messagesUnreadable(detail), LibraryError::backupUnreadable(detail));
    }
    EXPECT_EQ(databaseProblemDetail(MessagesDatabaseError::notAMessagesDatabase("no table chat")),
              "no table chat");
}

// Issue 79: what trying again cannot mend is said with what to do instead; "Try again in a moment"
// stays for a cause that passes, such as a busy database.
TEST(LibraryErrorTest, SaysWhatWasFoundWhereTryingAgainCannotHelp) {
    using Reader = SQLiteReaderError::Case;
    const std::string damaged =
        "The messages on this computer could not be read. Their database is damaged or is not a Messages "
        "database. Copy the Messages folder to this computer again, or read the messages from a backup of "
        "the phone.";
    // Chosen over the damaged wording by the reason text alone: both rows below use
    // notAMessagesDatabase, and only "the database is empty" leads here.
    const std::string empty =
        "The messages on this computer could not be read. Their database is empty. Copy the Messages folder "
        "to this computer again, or read the messages from a backup of the phone.";
    const std::string noFolder =
        "The messages on this computer could not be read. Pelliton has no private folder to work in. Make "
        "the folder named in the source list a folder of your own, then try again.";
    const std::string backupNoFolder =
        "This iPhone backup could not be read. Pelliton has no private folder to work in. Make the folder "
        "named in the source list a folder of your own, then try again.";
    const std::string again = "The messages on this computer could not be read. Try again in a moment.";
    // The backup sentence does not depend on the detail, so an empty one is enough to obtain the
    // text that every row but the private folder one expects.
    const std::string backup = LibraryError::backupUnreadable("").errorDescription();
    // Carries the permissionDenied kind that gives noAccess for a plain FileError, yet the rows
    // below expect an unreadable source. The mapping must tell this type apart, or the user would
    // be told to check folder permissions instead of the private folder.
    const TemporaryStorage::NoPrivateFolderError refused(
        platform::FileError::Kind::permissionDenied, 0, "Pelliton has no private folder to work in: …");
    // The errors are held as std::exception, so the mapping has to find the real type at run time.
    // A plain array builds its elements in place, which the move-only unique_ptr needs; a
    // std::vector filled from a braced list would have to copy them. SQLITE_CORRUPT_INDEX is an
    // extended code, 779, whose low byte is 11, SQLITE_CORRUPT, and it must count as damage too.
    const std::tuple<std::string, std::unique_ptr<std::exception>, std::string, std::string> cases[] = {
        {"not a database",
         std::make_unique<SQLiteReaderError>(Reader::openFailed, "file is not a database", "", SQLITE_NOTADB),
         damaged,
         backup},
        {"a damaged page",
         std::make_unique<SQLiteReaderError>(
             Reader::stepFailed, "database disk image is malformed", "", SQLITE_CORRUPT_INDEX),
         damaged,
         backup},
        {"tables missing",
         std::make_unique<MessagesDatabaseError>(
             MessagesDatabaseError::notAMessagesDatabase("the table(s) chat are missing")),
         damaged,
         backup},
        {"no tables",
         std::make_unique<MessagesDatabaseError>(
             MessagesDatabaseError::notAMessagesDatabase("the database is empty")),
         empty,
         backup},
        {"no private folder",
         std::make_unique<TemporaryStorage::NoPrivateFolderError>(refused),
         noFolder,
         backupNoFolder},
        {"busy",
         std::make_unique<SQLiteReaderError>(Reader::stepFailed, "database is locked", "", SQLITE_BUSY),
         again,
         backup},
        {"a deadline",
         std::make_unique<SQLiteReaderError>(Reader::stepFailed, "the query took longer"),
         again,
         backup},
        {"a failed copy",
         std::make_unique<SQLiteReaderError>(Reader::copyFailed, "disk full"),
         again,
         backup},
    };
    for (const auto& [name, error, forMac, forBackup] : cases) {
        SCOPED_TRACE(name);
        const LibraryError mac = LibraryError::from(*error, false);
        // The kind is the same for every row, so only the sentence tells the causes apart.
        EXPECT_EQ(mac.kind(), Case::messagesUnreadable);
        EXPECT_EQ(mac.errorDescription(), forMac);
        EXPECT_EQ(mac.detail(), databaseProblemDetail(*error));  // the source's reason stays as it was
        const LibraryError phone = LibraryError::from(*error, true);
        EXPECT_EQ(phone.kind(), Case::backupUnreadable);
        EXPECT_EQ(phone.errorDescription(), forBackup);
    }
}

// EXPECT_THROW checks the type, so a cancellation turned into a LibraryError would fail here. Code
// that catches LibraryError to report a failure thus does not mistake a stopped task for one.
TEST(LibraryErrorTest, PassesACancellationOnUnchanged) {
    EXPECT_THROW(LibraryError::rethrowMapped(std::make_exception_ptr(platform::Cancelled()), false),
                 platform::Cancelled);
    try {
        LibraryError::rethrowMapped(std::make_exception_ptr(IPhoneBackupError::closed()), true);
    } catch (const LibraryError& error) {
        EXPECT_EQ(error, LibraryError::sourceNotFound());
    }
}

TEST(LibraryTextTest, NamesEveryContactThatSharesAHandle) {
    EXPECT_EQ(
        LibraryText::ambiguousContact("+12025550123", {"A", "B"}),
        "+12025550123 belongs to more than one contact in this address book (A / B), so no name is shown "
        "for it");
    EXPECT_EQ(LibraryText::ambiguousContact("h", {"A"}),
              "h belongs to more than one contact in this address book (A), so no name is shown for it");
    // Names are joined with " / ", so one name has no separator and an empty list leaves bare
    // parentheses.
    EXPECT_EQ(LibraryText::ambiguousContact("h", {}),
              "h belongs to more than one contact in this address book (), so no name is shown for it");
}
