/*
 * Translates failures of the backup, database, locator and export layers into the one error type
 * the library reports. The factories choose a case, the constructor turns case, detail and cause
 * into the user's sentence, and `from` picks the factory by the dynamic type of what was caught.
 * When no backup or locator error matches, `databaseProblemCause` and `databaseProblemDetail`
 * supply the rest. `rethrowMapped` wraps `from` for callers that hold an exception in flight and
 * must let a cancellation through.
 */
#include "messages/library/LibraryError.h"

#include <utility>

#include "messages/backup/BackupLocator.h"
#include "messages/backup/BackupLocatorError.h"
#include "messages/backup/IPhoneBackupError.h"
#include "messages/database/MessagesDatabase.h"
#include "messages/database/SQLiteReaderError.h"
#include "messages/database/TemporaryStorage.h"
#include "messages/library/ExportFailure.h"
#include "messages/library/LibraryText.h"
#include "messages/render/ExhibitPDFRenderer.h"
#include "platform/Cancellation.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
// The switch has no default, so a compiler can warn when a cause is added without a sentence. The
// empty return after it covers a value outside the enumeration.
std::string_view messagesSentence(LibraryError::Cause cause) {
    using Cause = LibraryError::Cause;
    switch (cause) {
        case Cause::other: return LibraryText::ThisComputer::messagesUnreadable;
        case Cause::damaged: return LibraryText::ThisComputer::messagesDamaged;
        case Cause::empty: return LibraryText::ThisComputer::messagesEmpty;
        case Cause::noPrivateFolder: return LibraryText::ThisComputer::messagesNoPrivateFolder;
    }
    return {};
}

// `detail` enters the text for `exportFailed` alone: a reason of "the disk is full" gives "The
// export could not be finished. the disk is full".
std::string sentence(LibraryError::Case kind, const std::string& detail, LibraryError::Cause cause) {
    using Case = LibraryError::Case;
    switch (kind) {
        case Case::backupUnreadable:
            // Backups have two sentences, so `damaged`, `empty` and `other` share the general one
            // here; the distinction survives in `cause()`.
            return std::string(cause == LibraryError::Cause::noPrivateFolder
                                   ? LibraryText::ThisComputer::backupNoPrivateFolder
                                   : LibraryText::ThisComputer::backupUnreadable);
        case Case::messagesUnreadable: return std::string(messagesSentence(cause));
        case Case::exportFailed: return "The export could not be finished. " + detail;
        case Case::noAccess: return std::string(LibraryText::ThisComputer::noAccess);
        case Case::wrongPassword: return std::string(LibraryText::wrongPassword);
        case Case::passwordRequired:
            return "This backup is protected with a password. Enter the password to unlock it.";
        case Case::sourceNotFound:
            return "This source is no longer available. Refresh the list and try again.";
        case Case::conversationNotFound:
            return "This conversation is no longer available. Refresh the list and try again.";
        case Case::nothingToExport:
            return "There are no messages to export. Check the date range or the messages you picked.";
    }
    return {};
}

}  // namespace

// The base class is initialized before the members, so `sentence` reads `detail` while it is still
// whole and the move into `m_detail` comes afterwards.
LibraryError::LibraryError(Case kind, std::string detail, Cause cause)
    : std::runtime_error(sentence(kind, detail, cause)),
      m_kind(kind),
      m_detail(std::move(detail)),
      m_cause(cause) {}

LibraryError LibraryError::backupUnreadable(std::string detail, Cause cause) {
    return {Case::backupUnreadable, std::move(detail), cause};
}
LibraryError LibraryError::messagesUnreadable(std::string detail, Cause cause) {
    return {Case::messagesUnreadable, std::move(detail), cause};
}
LibraryError LibraryError::exportFailed(std::string reason) {
    return {Case::exportFailed, std::move(reason)};
}
LibraryError LibraryError::noAccess() { return {Case::noAccess, {}}; }
LibraryError LibraryError::wrongPassword() { return {Case::wrongPassword, {}}; }
LibraryError LibraryError::passwordRequired() { return {Case::passwordRequired, {}}; }
LibraryError LibraryError::sourceNotFound() { return {Case::sourceNotFound, {}}; }
LibraryError LibraryError::conversationNotFound() { return {Case::conversationNotFound, {}}; }
LibraryError LibraryError::nothingToExport() { return {Case::nothingToExport, {}}; }

LibraryError LibraryError::from(const std::exception& error, bool isBackup) {
    // A library error comes back with its case, detail and cause intact, which makes mapping twice
    // harmless.
    if (const auto* library = dynamic_cast<const LibraryError*>(&error)) return *library;
    if (const auto* backup = dynamic_cast<const IPhoneBackupError*>(&error)) {
        // Every other case carries a payload, and names a damaged backup whatever `isBackup` says.
        if (backup->kind() == IPhoneBackupError::Case::passwordRequired) return passwordRequired();
        if (backup->kind() == IPhoneBackupError::Case::wrongPassword) return wrongPassword();
        // A backup closed under a running read is reported as a source that is gone, whose
        // sentence asks the user to refresh.
        if (backup->kind() == IPhoneBackupError::Case::closed) return sourceNotFound();
        return backupUnreadable(backup->what());
    }
    if (const auto* locator = dynamic_cast<const BackupLocatorError*>(&error)) {
        if (locator->kind() == BackupLocatorError::Case::permissionDenied) return noAccess();
        return backupUnreadable(locator->what());
    }
    const Cause cause = databaseProblemCause(error);
    // Refused folders are said as such, not as refused access to the sources.
    if (cause != Cause::noPrivateFolder && classifyFileError(error) == FileErrorKind::permissionDenied)
        return noAccess();
    // `isBackup` matters from here on: the branches above have already returned for errors whose
    // type or kind names the case by itself.
    std::string detail = databaseProblemDetail(error);
    return isBackup ? backupUnreadable(std::move(detail), cause)
                    : messagesUnreadable(std::move(detail), cause);
}

// Cancellations are not singled out here as they are in `rethrowMapped`, so a caller has to sort
// them out before calling.
LibraryError LibraryError::exportFailure(const std::exception& error) {
    if (const auto* library = dynamic_cast<const LibraryError*>(&error)) return *library;
    const bool isRenderError = dynamic_cast<const ExhibitRenderError*>(&error) != nullptr;
    return exportFailed(ExportFailure::reason(error, isRenderError));
}

// `error` must not be null, as std::rethrow_exception requires. The cancellation clause stands
// first so that the general clause cannot map it, and an exception not derived from std::exception
// matches neither clause and leaves unchanged.
void LibraryError::rethrowMapped(std::exception_ptr error, bool isBackup) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const platform::Cancelled&) {
        throw;
    } catch (const std::exception& other) {
        throw from(other, isBackup);
    }
}

// Looks for the two database error types first, since they carry a narrower reason than their
// `what()`; any other exception gives its `what()`.
std::string databaseProblemDetail(const std::exception& error) {
    if (const auto* schema = dynamic_cast<const MessagesDatabaseError*>(&error)) return schema->reason();
    if (const auto* reader = dynamic_cast<const SQLiteReaderError*>(&error)) {
        switch (reader->kind()) {
            case SQLiteReaderError::Case::fileNotFound: return "the database file is missing";
            case SQLiteReaderError::Case::copyFailed: return reader->detail();
            // The detail is case-folded before the search, so "Malformed database SCHEMA" is
            // recognized as a schema problem just as "schema" is. Text without that word is
            // reported as a damaged file.
            case SQLiteReaderError::Case::openFailed:
                return platform::Unicode::caseFolded(reader->detail()).find("schema") != std::string::npos
                           ? "the database has a schema Pelliton does not read"
                           : "the database is damaged or not a database";
            case SQLiteReaderError::Case::prepareFailed:
            case SQLiteReaderError::Case::stepFailed: return reader->description();
        }
    }
    return error.what();
}

// An empty database is told from a damaged one by comparing the reason with `emptyDatabaseReason`.
// An error raised with any other wording counts as `damaged`, so both ends have to use that
// constant. Failures of unknown type become `other`, whose sentence suggests trying again.
LibraryError::Cause databaseProblemCause(const std::exception& error) {
    using Cause = LibraryError::Cause;
    if (dynamic_cast<const TemporaryStorage::NoPrivateFolderError*>(&error)) return Cause::noPrivateFolder;
    if (const auto* schema = dynamic_cast<const MessagesDatabaseError*>(&error))
        return schema->reason() == MessagesDatabase::emptyDatabaseReason ? Cause::empty : Cause::damaged;
    if (const auto* reader = dynamic_cast<const SQLiteReaderError*>(&error))
        return reader->meansDamagedFile() ? Cause::damaged : Cause::other;
    return Cause::other;
}

// Each string repeats its enumerator's spelling by hand, so renaming a case means changing it here
// too.
std::string_view rawValue(LibraryError::Case kind) {
    switch (kind) {
        case LibraryError::Case::backupUnreadable: return "backupUnreadable";
        case LibraryError::Case::messagesUnreadable: return "messagesUnreadable";
        case LibraryError::Case::exportFailed: return "exportFailed";
        case LibraryError::Case::noAccess: return "noAccess";
        case LibraryError::Case::wrongPassword: return "wrongPassword";
        case LibraryError::Case::passwordRequired: return "passwordRequired";
        case LibraryError::Case::sourceNotFound: return "sourceNotFound";
        case LibraryError::Case::conversationNotFound: return "conversationNotFound";
        case LibraryError::Case::nothingToExport: return "nothingToExport";
    }
    return {};
}
}  // namespace pelliton
