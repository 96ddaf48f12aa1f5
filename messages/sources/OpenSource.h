#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "messages/bundle/SourceFingerprint.h"
#include "messages/database/MessagesDBSource.h"
#include "messages/library/LibraryError.h"
#include "messages/records/Attachment.h"
#include "messages/records/Call.h"
#include "messages/records/Date.h"
#include "messages/records/FileURL.h"

namespace pelliton {
class CallHistoryReader;
class IPhoneBackup;

/// One message source the library has opened (this computer's Messages database or a phone
/// backup) with its contacts, call history and attachment access. Readings may run on several
/// threads at once; the lease rules keep the source open while they do.
class OpenSource {
public:
    /// Handle → the one name of its contact; none for no name or several.
    using ContactLookup = MessagesDBSource::ContactLookup;
    /// Handle → every name filed for it.
    using ContactNames = std::function<std::vector<std::string>(std::string_view handle)>;

    /// What an opener hands over; the source owns all of it from then on.
    struct Fields {
        std::string entryID{};      // "mac" or "backup-" + 12 hex digits
        std::string fingerprint{};  // of the discovery it was opened from
        /// The messages; absent for this computer's address book and call history alone, read
        /// while its Messages database cannot be.
        std::unique_ptr<MessagesDBSource> source{};
        /// What the source is, when `source` is absent.
        SourceInfo info{};
        /// The opened backup of a backup source; absent for this computer.
        std::shared_ptr<IPhoneBackup> backup{};
        ContactLookup contactLookup{};
        ContactNames contactNames{};
        std::optional<std::filesystem::path> callHistoryURL{};
        /// `callHistoryURL` is already a private file (a backup extract), read in place.
        bool callHistoryIsPrivate = false;
        /// This computer's stored-path resolver; absent for a backup.
        MessagesDBSource::PathResolver attachmentResolver{};
        std::vector<LibraryError> warnings{};
    };

    /// Both bounds included.
    struct DateRange {
        Date lowerBound = 0;
        Date upperBound = 0;
    };

    /// The calls read, with the reader's counts after this reading.
    struct CallReading {
        std::vector<Call> calls{};
        std::int64_t skippedRecords = 0;
        std::int64_t invalidDurations = 0;
    };

    explicit OpenSource(Fields fields);
    /// Closes the source first.
    ~OpenSource();
    OpenSource(const OpenSource&) = delete;
    OpenSource& operator=(const OpenSource&) = delete;

    [[nodiscard]] const std::string& entryID() const { return m_fields.entryID; }
    [[nodiscard]] const std::string& fingerprint() const { return m_fields.fingerprint; }
    /// The messages; only for a source that `hasMessages`.
    [[nodiscard]] MessagesDBSource& source() const { return *m_fields.source; }
    /// Whether the source holds messages, not only names and calls.
    [[nodiscard]] bool hasMessages() const { return m_fields.source != nullptr; }
    [[nodiscard]] const SourceInfo& info() const {
        return m_fields.source ? m_fields.source->info() : m_fields.info;
    }
    [[nodiscard]] const std::shared_ptr<IPhoneBackup>& backup() const { return m_fields.backup; }
    [[nodiscard]] bool isBackup() const { return m_fields.backup != nullptr; }
    [[nodiscard]] const ContactLookup& contactLookup() const { return m_fields.contactLookup; }
    [[nodiscard]] const ContactNames& contactNames() const { return m_fields.contactNames; }
    [[nodiscard]] const std::optional<std::filesystem::path>& callHistoryURL() const {
        return m_fields.callHistoryURL;
    }
    [[nodiscard]] bool callHistoryIsPrivate() const { return m_fields.callHistoryIsPrivate; }
    [[nodiscard]] const MessagesDBSource::PathResolver& attachmentResolver() const {
        return m_fields.attachmentResolver;
    }
    [[nodiscard]] const std::vector<LibraryError>& warnings() const { return m_fields.warnings; }

    /// The problems to show: damage found in the database and in a backup's file index first, then
    /// the database's newest changes, then the source's own, as sentences. Never fails.
    [[nodiscard]] std::vector<std::string> readIssues();
    /// One chat with library-wide identifiers (entry ID, ":", row number). Throws `LibraryError`
    /// or `platform::Cancelled`.
    [[nodiscard]] MessagesDBSource::ChatContents readChat(std::string_view chatID,
                                                          std::optional<DateRange> range = std::nullopt);
    /// The messages of one chat whose GUID is one of `guids`, whatever their date, with
    /// library-wide identifiers as `readChat` gives them. Throws as `readChat`.
    [[nodiscard]] std::vector<Message> readCopies(std::string_view chatID,
                                                  const std::unordered_set<std::string>& guids);
    /// The calls of the call history, holding the source's lock throughout; no calls without
    /// one. Throws `LibraryError` (`sourceNotFound` once closed) or `platform::Cancelled`.
    [[nodiscard]] CallReading readCalls(std::optional<DateRange> range = std::nullopt);
    /// The attachment's file: its own URL when that is a regular file, else its stored path
    /// resolved; none when there is no file. Throws `LibraryError`.
    [[nodiscard]] std::optional<FileURL> attachmentFileURL(const Attachment& attachment);
    /// Copies the attachment's file from its stored path to `destination`, replacing what is
    /// there only once the whole copy is written; false when the source has no file for it.
    /// Throws `LibraryError`, or the guarded files' `SafeFileError` or `platform::FileError` unchanged.
    bool copyAttachment(const Attachment& attachment, const std::filesystem::path& destination);
    /// Name and SHA-256 of the database files the messages come from; throws the first hashing
    /// error.
    [[nodiscard]] std::vector<SourceFingerprint> sourceFingerprints();
    /// Closes the call history, the database and the backup; a second call does nothing.
    void close();
    [[nodiscard]] bool isClosed() const;

    /// The lease rules, around every reading: a reading acquires a lease (false when the source is
    /// closed: do not read), releases it when done; a replaced source is retired and closes when
    /// its last lease is released.
    [[nodiscard]] bool acquireLease();
    void releaseLease();
    void retire();

    /// The library identifier of a message source's identifier: the entry ID, then what follows
    /// its first ":" (or ":" and the whole identifier when it has none).
    [[nodiscard]] std::string libraryID(std::string_view identifier) const;

private:
    /// The messages' identifiers made library-wide: the entry ID before the row number.
    void useLibraryIDs(std::vector<Message>& messages) const;
    /// A file the messages were read from, with the backup's stored file it was made from.
    struct FilePair {
        std::filesystem::path read;
        std::optional<std::filesystem::path> stored;
    };
    /// The files to fingerprint, in order: a backup's file index, the database, its "-wal".
    [[nodiscard]] std::vector<FilePair> databaseFiles() const;
    [[nodiscard]] std::string databaseFileName() const;

    Fields m_fields;
    mutable std::mutex m_lock;  // guards the four fields below
    std::int64_t m_leases = 0;
    bool m_retired = false;
    bool m_closed = false;
    std::unique_ptr<CallHistoryReader> m_callReader;
};
}  // namespace pelliton
