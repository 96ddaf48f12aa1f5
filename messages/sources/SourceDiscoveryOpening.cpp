/*
 * Turns a discovered entry into an opened source by filling an `OpenSource::Fields` and handing it
 * over at the end. A backup is opened, unlocked if encrypted, and then read by
 * `openUnlockedBackup`; this computer's data goes through `namesAndCalls`, with or without the
 * Messages database on top. Contacts come before the message source because its constructor takes
 * their look-up. Failures in a backup's contacts or call history are contained, while a failure in
 * its messages closes the backup and leaves as a mapped error.
 */
#include "messages/sources/SourceDiscovery.h"

#include <array>
#include <exception>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "messages/backup/BackupContacts.h"
#include "messages/backup/IPhoneBackup.h"
#include "messages/backup/IPhoneBackupError.h"
#include "messages/backup/SecretBuffer.h"
#include "messages/database/SQLiteReader.h"
#include "messages/database/SafeFile.h"
#include "messages/library/LibraryText.h"
#include "messages/sources/HandleIdentity.h"
#include "messages/sources/MacContacts.h"
#include "messages/sources/OpenSource.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"

namespace pelliton::SourceDiscovery {
namespace {
/// The computer's name; none when it has none.
std::optional<std::string> hostName() {
    std::array<char, 256> buffer{};
    // One byte less than the buffer is offered, and the buffer starts zeroed, so the name is
    // terminated even if `gethostname` cuts it short.
    if (::gethostname(buffer.data(), buffer.size() - 1) != 0 || buffer[0] == '\0') return std::nullopt;
    return std::string(buffer.data());
}

/// An `IPhoneBackupError` as its case and values: extractionFailed(fileID: "…", reason: "…"),
/// invalidFileID("…") for a case whose one value has no label.
std::string textualForm(const IPhoneBackupError& error) {
    using Case = IPhoneBackupError::Case;
    // The three helpers differ in how many values they print and whether they label them. `two`
    // writes, for example, fileNotFound(domain: "A", relativePath: "b"). The values are inserted
    // as they are, without escaping quotes.
    const auto unlabelled = [&](std::string_view name) {
        return std::string(name) + "(\"" + error.first() + "\")";
    };
    const auto one = [&](std::string_view name, std::string_view label) {
        return std::string(name) + "(" + std::string(label) + ": \"" + error.first() + "\")";
    };
    const auto two = [&](std::string_view name, std::string_view first, std::string_view second) {
        return std::string(name) + "(" + std::string(first) + ": \"" + error.first() + "\", " +
               std::string(second) + ": \"" + error.second() + "\")";
    };
    // There is no default branch, so a compiler can warn when a case is added and not handled
    // here. The line after the switch covers a value outside the listed cases.
    switch (error.kind()) {
        case Case::missingManifest: return unlabelled("missingManifest");
        case Case::invalidKeyBag: return unlabelled("invalidKeyBag");
        case Case::manifestUnreadable: return unlabelled("manifestUnreadable");
        case Case::fileNotFound: return two("fileNotFound", "domain", "relativePath");
        case Case::notARegularFile: return two("notARegularFile", "domain", "relativePath");
        case Case::missingFileData: return one("missingFileData", "fileID");
        case Case::invalidFileID: return unlabelled("invalidFileID");
        case Case::fileKeyUnavailable: return two("fileKeyUnavailable", "fileID", "reason");
        case Case::extractionFailed: return two("extractionFailed", "fileID", "reason");
        case Case::passwordRequired: return "passwordRequired";
        case Case::wrongPassword: return "wrongPassword";
        case Case::closed: return "closed";
    }
    return error.what();
}

/// The backup's address book; none when it has none, else a warning when it cannot be read.
std::optional<BackupContacts> readBackupContacts(IPhoneBackup& backup,
                                                 const std::optional<std::string>& callingCode,
                                                 std::vector<LibraryError>& warnings) {
    try {
        const auto url = backup.addressBookURL();
        const auto reader = SQLiteReader::openInPlace(url);
        // The inner block closes the reader on failure before the outer handlers sort the error.
        // On success the contacts are returned after the reader is closed, so they must not depend
        // on it.
        try {
            BackupContacts contacts = BackupContacts::read(*reader, callingCode);
            reader->close();
            return contacts;
        } catch (...) {
            reader->close();
            throw;
        }
    } catch (const platform::Cancelled&) {
        throw;
    } catch (const IPhoneBackupError& error) {
        // A backup without an address book is ordinary, so these two cases give none without a
        // warning.
        if (error.kind() == IPhoneBackupError::Case::fileNotFound ||
            error.kind() == IPhoneBackupError::Case::missingFileData) {
            return std::nullopt;
        }
        // Other failures become a warning and the backup still opens, just without names.
        warnings.push_back(LibraryError::backupUnreadable("contacts: " + textualForm(error)));
    } catch (const std::exception& error) {
        warnings.push_back(LibraryError::backupUnreadable(std::string("contacts: ") + error.what()));
    }
    return std::nullopt;
}

/// Builds the opened source of an opened backup; the caller closes the backup when this throws.
std::shared_ptr<OpenSource> openUnlockedBackup(const DiscoveredSource& discovered,
                                               const BackupSummary& summary,
                                               const std::shared_ptr<IPhoneBackup>& backup) {
    // 3. The Messages database with its companions.
    const auto database = backup->smsDatabaseURL();
    // 4, 5. Contacts, failures contained.
    const auto callingCode =
        HandleIdentity::defaultCallingCode(summary.phoneNumber, HandleIdentity::localeRegion());
    // The fields are gathered step by step, and `warnings` is filled by the contact reading below,
    // so they must not be moved into the source before that.
    OpenSource::Fields fields{
        .entryID = discovered.entry.id, .fingerprint = discovered.fingerprint, .backup = backup};
    // An address book without a single name leaves both look-ups unset, the same as having none.
    if (auto contacts = readBackupContacts(*backup, callingCode, fields.warnings);
        contacts && !contacts->namesByHandle().empty()) {
        // Both look-ups share one immutable copy, and each keeps it alive, so neither depends on
        // the other's lifetime or on this function's locals.
        const auto shared = std::make_shared<const BackupContacts>(std::move(*contacts));
        fields.contactLookup = [shared](std::string_view handle) { return shared->name(handle); };
        fields.contactNames = [shared](std::string_view handle) { return shared->names(handle); };
    }
    // 6. The source read in place; attachments answered from the file index, never kept alive.
    const std::weak_ptr<IPhoneBackup> weak = backup;
    MessagesDBSource::AttachmentLocator locator = [weak](std::string_view storedPath) {
        // The backup may be gone by the time an attachment is asked for. `lock` then gives null
        // and the attachment counts as missing instead of touching a freed object.
        const auto opened = weak.lock();
        return opened && opened->hasAttachmentData(storedPath)
                   ? MessagesDBSource::AttachmentLocation::available()
                   : MessagesDBSource::AttachmentLocation::missing();
    };
    // The locator takes the place of the attachment resolver, which is null here; `openMacSource`
    // does the reverse.
    fields.source = std::make_unique<MessagesDBSource>(database,
                                                       backup->sourceInfo(),
                                                       fields.contactLookup,
                                                       nullptr,
                                                       std::nullopt,
                                                       std::move(locator),
                                                       /*openInPlace=*/true);
    // 7. The call history, silently absent when it cannot be had.
    try {
        fields.callHistoryURL = backup->callHistoryURL();
    } catch (const platform::Cancelled&) {
        // Only a cancellation gets past this step. Other errors, including a backup without a call
        // history, leave the URL empty.
        throw;
    } catch (const std::exception&) {
        fields.callHistoryURL.reset();
    }
    // This is set even if no call history was found; `namesAndCalls` sets it to false for the file
    // in the home folder.
    fields.callHistoryIsPrivate = true;
    return std::make_shared<OpenSource>(std::move(fields));
}

// Shared by both ways of opening this computer's data, so they describe it alike. `capturedAt` is
// the time of this call, not the database's own date.
SourceInfo thisComputerInfo(const std::filesystem::path& database) {
    return SourceInfo{.kind = SourceKind::macMessages,
                      .label = std::string(LibraryText::ThisComputer::messagesTitle),
                      .path = database.string(),
                      .deviceName = hostName(),
                      .systemVersion = runningSystemVersion(),
                      .capturedAt = platform::clock().now()};
}
}  // namespace

std::shared_ptr<OpenSource> openBackupSource(const DiscoveredSource& discovered, const BackupSummary& summary,
                                             std::optional<std::string_view> password) {
    // 1. The backup and its private folder; nothing to close when this fails.
    std::shared_ptr<IPhoneBackup> backup;
    // This step has its own handler because `backup` is still null if it fails, and the handler
    // further down calls `backup->close()`.
    try {
        backup = IPhoneBackup::init(summary.url.path());
    } catch (...) {
        // This must leave by throwing, since going on would use a null `backup`.
        LibraryError::rethrowMapped(std::current_exception(), /*isBackup=*/true);
    }
    try {
        // 2. The keys, from a secret copy of the password that is wiped at once.
        if (backup->isEncrypted()) {
            // An absent and an empty password are treated alike, before an unlock is tried. The
            // throw is inside the outer block, so the backup is closed as well.
            if (!password || password->empty()) throw LibraryError::passwordRequired();
            SecretBuffer secret = SecretBuffer::copyOf(
                std::span(reinterpret_cast<const std::uint8_t*>(password->data()), password->size()));
            // The copy is wiped on both ways out: here before the error goes on, and below after
            // success. The view passed to `unlock` points into that buffer, so it is valid only
            // until the wipe. The caller's own password is not touched.
            try {
                backup->unlock(
                    std::string_view(reinterpret_cast<const char*>(secret.bytes().data()), secret.size()));
            } catch (...) {
                secret.wipe();
                throw;
            }
            secret.wipe();
        }
        // An encrypted backup has to be unlocked by this point, since the databases are asked for
        // next.
        return openUnlockedBackup(discovered, summary, backup);
    } catch (...) {
        // `openUnlockedBackup` leaves the closing to this handler, which covers a failed unlock
        // too. It comes first because the next line throws and nothing after it would run.
        backup->close();
        LibraryError::rethrowMapped(std::current_exception(), /*isBackup=*/true);
    }
}

namespace {
/// This computer's address books (look-ups only when a name was read) and call history.
OpenSource::Fields namesAndCalls(const DiscoveredSource& discovered, const std::filesystem::path& home) {
    // Contacts indexed with the region's calling code.
    const auto region = HandleIdentity::localeRegion();
    // Without a known region there is no calling code, and the contacts are indexed without one. A
    // backup can also draw on its own phone number for this.
    const auto callingCode = region ? HandleIdentity::callingCodeForRegion(*region) : std::nullopt;
    const MacContacts contacts =
        MacContacts::load(home / "Library/Application Support/AddressBook", callingCode);
    OpenSource::Fields fields{.entryID = discovered.entry.id, .fingerprint = discovered.fingerprint};
    // With no names read, both look-ups stay unset, as they do for a backup without contacts.
    if (!contacts.names().empty()) {
        fields.contactLookup = contacts.nameLookup();
        fields.contactNames = contacts.namesLookup();
    }
    // The call history is copied and read on first use. One that is there but cannot be read is
    // kept all the same, so that reading it fails and says so.
    const std::filesystem::path callHistory =
        home / "Library/Application Support/CallHistoryDB/CallHistory.storedata";
    struct stat status {};
    // `stat` needs no permission to read the file itself, so a call history that exists but is
    // refused still passes, while a missing one leaves the URL empty.
    if (::stat(callHistory.c_str(), &status) == 0) fields.callHistoryURL = callHistory;
    fields.callHistoryIsPrivate = false;
    return fields;
}
}  // namespace

std::shared_ptr<OpenSource> openMacSource(const DiscoveredSource& discovered,
                                          const std::filesystem::path& home) {
    // 1. Only this computer's entry.
    if (discovered.entry.kind.kind() != SourceEntry::Kind::Case::macMessages)
        throw LibraryError::sourceNotFound();
    // The entry's kind has been checked above, so this URL is the Messages database and not a
    // backup folder.
    const std::filesystem::path database = discovered.entry.kind.url();

    // 2, 3, 7. Contacts and the call history.
    OpenSource::Fields fields = namesAndCalls(discovered, home);

    // 4-6. The source over a private copy, attachments only from the two Messages folders.
    const auto homeURL = FileURL::fromPath(home.string());
    // A path with a NUL character cannot become a URL, and the resolver below needs one.
    if (!homeURL) throw LibraryError::messagesUnreadable("the home folder's path holds a NUL character");
    // The resolver is kept in the fields and also passed to the source.
    fields.attachmentResolver = MessagesDBSource::homeAttachmentResolver(*homeURL);
    // Opening the database is the step whose errors are mapped here, as errors of this computer
    // and not of a backup.
    try {
        fields.source = std::make_unique<MessagesDBSource>(database,
                                                           thisComputerInfo(database),
                                                           fields.contactLookup,
                                                           fields.attachmentResolver,
                                                           std::nullopt,
                                                           nullptr,
                                                           /*openInPlace=*/false);
    } catch (...) {
        LibraryError::rethrowMapped(std::current_exception(), /*isBackup=*/false);
    }
    return std::make_shared<OpenSource>(std::move(fields));
}

std::shared_ptr<OpenSource> openMacNamesAndCalls(const DiscoveredSource& discovered,
                                                 const std::filesystem::path& home) {
    if (discovered.entry.kind.kind() != SourceEntry::Kind::Case::macMessages)
        throw LibraryError::sourceNotFound();
    // The same names and calls as in `openMacSource`, but `fields.source` stays empty, so the
    // Messages database is not opened.
    OpenSource::Fields fields = namesAndCalls(discovered, home);
    // With no message source to carry the description, it is stored in the fields directly.
    fields.info = thisComputerInfo(discovered.entry.kind.url());
    return std::make_shared<OpenSource>(std::move(fields));
}
}  // namespace pelliton::SourceDiscovery
