/*
 * Fixes the user-facing wording and the equality rules of the three backup error types. The tables
 * pair an error built by its factory method with the exact text expected, so a changed space or
 * full stop fails. Crypto errors have two texts: a description that shows case and payload, and a
 * reason fit to stand inside another error's sentence, as in the keybag's class key error.
 * Equality is tested apart from wording, since the crypto and keybag tests compare errors by
 * value.
 */
#include <gtest/gtest.h>

#include "messages/backup/BackupCryptoError.h"
#include "messages/backup/BackupLocatorError.h"
#include "messages/backup/IPhoneBackupError.h"

namespace pelliton {
namespace {
TEST(BackupErrorTest, WordsEachBackupErrorForTheUser) {
    // Texts that end in a colon and a payload add no full stop after it; the others are closed
    // sentences. A domain and path are joined with a slash, giving HomeDomain/Library/SMS/sms.db.
    const std::pair<IPhoneBackupError, std::string_view> cases[] = {
        {IPhoneBackupError::missingManifest("Manifest.db"),
         "The backup is incomplete: Manifest.db is missing."},
        {IPhoneBackupError::invalidKeyBag("missing SALT"),
         "The backup encryption data is not valid: missing SALT"},
        {IPhoneBackupError::manifestUnreadable("r"), "The backup file index could not be read: r"},
        {IPhoneBackupError::fileNotFound("HomeDomain", "Library/SMS/sms.db"),
         "The backup does not contain HomeDomain/Library/SMS/sms.db."},
        {IPhoneBackupError::notARegularFile("HomeDomain", "Library/SMS/sms.db"),
         "HomeDomain/Library/SMS/sms.db is not a regular file."},
        {IPhoneBackupError::missingFileData("ab"), "The backup is missing the data for file ab."},
        {IPhoneBackupError::invalidFileID("../x"), "The backup contains an invalid file ID: ../x"},
        {IPhoneBackupError::fileKeyUnavailable("ab", "no class 3 key"),
         "The key for file ab is not available: no class 3 key"},
        {IPhoneBackupError::extractionFailed("ab", "disk full"), "File ab could not be extracted: disk full"},
        {IPhoneBackupError::passwordRequired(),
         "This backup is encrypted. Enter the backup password set on the iPhone."},
        {IPhoneBackupError::wrongPassword(), "The backup password is not correct."},
        {IPhoneBackupError::closed(), "The backup has been closed."},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.description(), text);

    const std::pair<BackupLocatorError, std::string_view> locatorCases[] = {
        {BackupLocatorError::permissionDenied("/b"),
         "Pelliton is not allowed to read /b. Make sure your account can read it, or choose a copy of the "
         "backup folder."},
        {BackupLocatorError::unreadable("/b", "no such folder"),
         "The backup folder /b could not be read: no such folder"},
        {BackupLocatorError::notABackup(""), " is not an iPhone backup folder."},
    };
    for (const auto& [error, text] : locatorCases) EXPECT_EQ(error.description(), text);
}

TEST(BackupErrorTest, ComparesCaseAndPayload) {
    // These three carry no payload, so only the case tells them apart; all three pairs are
    // compared.
    EXPECT_NE(IPhoneBackupError::passwordRequired(), IPhoneBackupError::wrongPassword());
    EXPECT_NE(IPhoneBackupError::wrongPassword(), IPhoneBackupError::closed());
    EXPECT_NE(IPhoneBackupError::passwordRequired(), IPhoneBackupError::closed());
    // Same case with another payload, then same payload with another case: either difference must
    // make the errors unequal.
    EXPECT_NE(IPhoneBackupError::invalidKeyBag("a"), IPhoneBackupError::invalidKeyBag("b"));
    EXPECT_NE(IPhoneBackupError::invalidKeyBag("a"), IPhoneBackupError::manifestUnreadable("a"));
    EXPECT_EQ(IPhoneBackupError::fileNotFound("d", "p"), IPhoneBackupError::fileNotFound("d", "p"));
    // Only the second of the two payload strings differs.
    EXPECT_NE(BackupLocatorError::unreadable("a", "x"), BackupLocatorError::unreadable("a", "y"));
    EXPECT_EQ(BackupCryptoError::invalidKeyLength(16), BackupCryptoError::invalidKeyLength(16));
    EXPECT_NE(BackupCryptoError::invalidKeyLength(16), BackupCryptoError::invalidInputLength(16));
}

TEST(BackupErrorTest, WritesTheTextualFormOfCryptoErrorsAndAReasonAUserCanActOn) {
    struct Case {
        BackupCryptoError error;
        std::string_view text;
        std::string_view reason;
    };
    // invalidInputLength has two reasons: 12 is reported as data that is not whole 16-byte blocks,
    // while 0, which pbkdf2 throws for an iteration count of zero, is worded as damaged settings.
    // In a description a text payload is quoted and a number is not; the case without payload
    // shows its bare name.
    const Case cases[] = {
        {BackupCryptoError::invalidKeyLength(20),
         "invalidKeyLength(20)",
         "the stored encryption key is damaged (20 bytes long)"},
        {BackupCryptoError::invalidInputLength(12),
         "invalidInputLength(12)",
         "the encrypted data is incomplete (12 bytes, not a whole number of 16-byte blocks)"},
        {BackupCryptoError::invalidInputLength(0),
         "invalidInputLength(0)",
         "the backup's encryption settings are damaged"},
        {BackupCryptoError::commonCrypto(-4301),
         "commonCrypto(-4301)",
         "the encrypted data could not be decrypted (error -4301)"},
        {BackupCryptoError::io("cannot create Manifest.db"),
         "io(\"cannot create Manifest.db\")",
         "cannot create Manifest.db"},
        {BackupCryptoError::integrityCheckFailed(),
         "integrityCheckFailed",
         "the stored key does not fit the backup password"},
    };
    for (const auto& [error, text, reason] : cases) {
        EXPECT_EQ(error.description(), text);
        EXPECT_EQ(error.reason(), reason);
        // Through reasonOf a crypto error must give its reason, not its textual form.
        EXPECT_EQ(BackupCryptoError::reasonOf(error), reason);
    }
    // Another exception type falls back to its own message, here the text given to runtime_error.
    EXPECT_EQ(BackupCryptoError::reasonOf(std::runtime_error("disk full")), "disk full");
}
}  // namespace
}  // namespace pelliton
