/*
 * Gives one interface to an opened message source, be it this computer's database or a phone
 * backup, from reading chats and calls to copying attachments and fingerprinting the files read.
 * Chat readings go to the underlying source, have their errors mapped to library errors and get
 * identifiers that carry the entry ID. The lock covers the call reader and the lease, retired and
 * closed state; chat readings run without it, so callers hold a lease around them. A retired
 * source closes once no lease is left, and the closing itself happens outside the lock.
 */
#include "messages/sources/OpenSource.h"

#include <utility>

#include <sys/stat.h>

#include "messages/backup/BackupPath.h"
#include "messages/backup/IPhoneBackup.h"
#include "messages/bundle/ExportHasher.h"
#include "messages/database/SQLiteReader.h"
#include "messages/database/SafeFile.h"
#include "messages/library/LibraryText.h"
#include "messages/sources/CallHistoryReader.h"
#include "platform/Cancellation.h"
#include "platform/Files.h"
#include "platform/Filled.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
// Bytes per read, 1 MiB, so memory use does not grow with the file's size.
constexpr std::size_t copyChunkSize = 1048576;

/// "no readable messages: …" → "No readable messages: ….": the first character upper-cased by
/// full case mapping, a full stop after.
std::string asSentence(std::string_view issue) {
    // The character may take several bytes and change length when upper-cased, so the rest is cut
    // by the size of the original.
    const std::string first = platform::Unicode::characterPrefix(issue, 1);
    return platform::Unicode::uppercased(first) + std::string(issue.substr(first.size())) + ".";
}

/// Copies a regular file (no final link) through a sibling temporary file renamed into place,
/// so the destination is either untouched or the whole copy.
void copyIntoPlace(const std::filesystem::path& source, const std::filesystem::path& destination) {
    // Opened before writing starts, so a source that cannot be opened fails before the destination
    // is involved.
    const platform::RegularFile input = SafeFile::openNoFollow(source);
    const std::string name = destination.filename().string();
    // Mode 0600 leaves the copy readable and writable by its owner alone.
    platform::writeFileAtomically(
        destination,
        [&](int output) {
            SafeFile::readChunks(input.descriptor(), copyChunkSize, [&](std::span<const std::uint8_t> chunk) {
                SafeFile::writeAll(output, chunk, name);
            });
        },
        0600);
}
}  // namespace

OpenSource::OpenSource(Fields fields) : m_fields(std::move(fields)) {}

// Defined here because the header only forward-declares `CallHistoryReader`, whose full type the
// `unique_ptr` member needs for deletion.
OpenSource::~OpenSource() { close(); }

std::string OpenSource::databaseFileName() const { return isBackup() ? "sms.db" : "chat.db"; }

std::vector<std::string> OpenSource::readIssues() {
    if (!m_fields.source) return {};
    const std::string file = databaseFileName();
    const std::string owner = isBackup() ? "backup's" : std::string(LibraryText::ThisComputer::possessive);
    const std::string lead(LibraryText::recentMessagesUnreadable);
    std::vector<std::string> issues;
    if (m_fields.source->integrityProblem()) {
        issues.push_back(platform::filled(LibraryText::damagedDatabase, {owner, file}));
    }
    if (m_fields.backup && m_fields.backup->fileIndexProblem())
        issues.push_back(asSentence(LibraryText::damagedFileList));
    if (m_fields.source->walIssue()) {
        const auto text =
            m_fields.source->isLogIgnored() ? LibraryText::walMismatched : LibraryText::walDamaged;
        issues.push_back(platform::filled(text, {lead, owner, file}));
    }
    if (m_fields.source->snapshotIssue()) {
        issues.push_back(platform::filled(LibraryText::changedWhileCopied, {lead, file}));
    }
    for (const auto& issue : m_fields.source->readIssues()) issues.push_back(asSentence(issue));
    return issues;
}

// For the entry ID "mac", both "x:42" and "42" become "mac:42". Only the first colon counts, so
// "a:b:7" becomes "mac:b:7".
std::string OpenSource::libraryID(std::string_view identifier) const {
    const auto colon = identifier.find(':');
    if (colon == std::string_view::npos) return m_fields.entryID + ":" + std::string(identifier);
    return m_fields.entryID + std::string(identifier.substr(colon));
}

void OpenSource::useLibraryIDs(std::vector<Message>& messages) const {
    // Rewritten in place: the texts and the list of merged ids keep their storage.
    for (auto& message : messages) {
        const auto colon = message.id.find(':');
        if (colon == std::string::npos) {
            message.id.insert(0, m_fields.entryID + ":");
        } else {
            // Replacing only what precedes the first colon means a second pass changes nothing:
            // "mac:42" stays "mac:42".
            message.id.replace(0, colon, m_fields.entryID);
        }
        // Without a GUID the evidence ID rests on the message ID and must follow its new form, as
        // in "id:mac:42"; with a GUID it is left as it was.
        if (!message.guid || message.guid->empty()) message.evidenceID.assign("id:").append(message.id);
        // Whatever the list held before, it ends up with just the new ID.
        if (message.mergedIDs.size() == 1) {
            message.mergedIDs.front() = message.id;
        } else {
            message.mergedIDs = {message.id};
        }
        for (auto& attachment : message.attachments) attachment.sourceEntryID = m_fields.entryID;
    }
}

MessagesDBSource::ChatContents OpenSource::readChat(std::string_view chatID, std::optional<DateRange> range) {
    MessagesDBSource::ChatContents contents;
    if (!m_fields.source) return contents;
    try {
        contents = m_fields.source->readChatContents(chatID,
                                                     range ? std::optional(range->lowerBound) : std::nullopt,
                                                     range ? std::optional(range->upperBound) : std::nullopt);
    } catch (...) {
        LibraryError::rethrowMapped(std::current_exception(), isBackup());
    }
    useLibraryIDs(contents.messages);
    // Events and damaged records get the same prefix as the messages, so identifiers within one
    // result stay comparable.
    for (auto& event : contents.events) event.id = libraryID(event.id);
    for (auto& id : contents.damaged) id = libraryID(id);
    return contents;
}

std::vector<Message> OpenSource::readCopies(std::string_view chatID,
                                            const std::unordered_set<std::string>& guids) {
    std::vector<Message> messages;
    if (!m_fields.source) return messages;
    try {
        messages = m_fields.source->readChatCopies(chatID, guids);
    } catch (...) {
        LibraryError::rethrowMapped(std::current_exception(), isBackup());
    }
    useLibraryIDs(messages);
    return messages;
}

OpenSource::CallReading OpenSource::readCalls(std::optional<DateRange> range) {
    // Answered before the lock and the closed check, so a source without a call history gives an
    // empty reading even once closed.
    if (!m_fields.callHistoryURL) return {};
    const std::lock_guard lock(m_lock);
    // Checked under the lock that `close` takes, so no reader can be opened after closing. Holding
    // it through the reading also makes `close` wait and ties the counts below to this reading.
    if (m_closed) throw LibraryError::sourceNotFound();
    try {
        // Opened at the first reading and kept for later ones; if opening throws, the member stays
        // empty and the next reading tries again.
        if (!m_callReader) {
            m_callReader = m_fields.callHistoryIsPrivate
                               ? CallHistoryReader::openInPlace(*m_fields.callHistoryURL)
                               : CallHistoryReader::openCopy(*m_fields.callHistoryURL);
        }
        CallHistoryReader::ContactLookup lookup;
        if (m_fields.contactLookup) {
            // `m_lock` is held during the reading and is not recursive, so the contact function
            // must not call back into methods that take it.
            lookup = [this](const std::string& handle) { return m_fields.contactLookup(handle); };
        }
        CallReading reading;
        reading.calls = m_callReader->readCalls(range ? std::optional(range->lowerBound) : std::nullopt,
                                                range ? std::optional(range->upperBound) : std::nullopt,
                                                lookup);
        reading.skippedRecords = m_callReader->skippedRecords();
        reading.invalidDurations = m_callReader->invalidDurations();
        return reading;
    } catch (...) {
        LibraryError::rethrowMapped(std::current_exception(), isBackup());
    }
}

std::optional<FileURL> OpenSource::attachmentFileURL(const Attachment& attachment) {
    // The local file is checked at each call; one that is gone falls through to the stored path.
    if (attachment.localURL && SafeFile::isRegularFileNoFollow(attachment.localURL->path())) {
        return attachment.localURL;
    }
    if (!attachment.storedPath) return std::nullopt;
    if (m_fields.backup) {
        try {
            const auto url = m_fields.backup->attachmentURL(*attachment.storedPath);
            return url ? FileURL::fromPath(url->string()) : std::nullopt;
        } catch (...) {
            LibraryError::rethrowMapped(std::current_exception(), /*isBackup=*/true);
        }
    }
    if (!m_fields.attachmentResolver) return std::nullopt;
    return m_fields.attachmentResolver(*attachment.storedPath);
}

bool OpenSource::copyAttachment(const Attachment& attachment, const std::filesystem::path& destination) {
    // Unlike `attachmentFileURL`, this never consults the attachment's `localURL`.
    if (!attachment.storedPath) return false;
    if (m_fields.backup) {
        try {
            const auto entry = m_fields.backup->attachmentEntry(*attachment.storedPath);
            if (!entry || entry->flags != 1) return false;
            return m_fields.backup->exportAttachment(*entry, destination);
        } catch (...) {
            LibraryError::rethrowMapped(std::current_exception(), /*isBackup=*/true);
        }
    }
    if (!m_fields.attachmentResolver) return false;
    const auto file = m_fields.attachmentResolver(*attachment.storedPath);
    if (!file) return false;
    // Outside any mapping handler, so file errors reach the caller unchanged.
    copyIntoPlace(file->path(), destination);
    return true;
}

std::vector<OpenSource::FilePair> OpenSource::databaseFiles() const {
    std::vector<FilePair> files;
    // Called only for a backup, since it dereferences one. A failed look-up gives none, so the
    // file read is still listed, merely without its stored counterpart; a cancellation passes
    // through.
    const auto stored = [&](const std::string& relativePath) -> std::optional<std::filesystem::path> {
        try {
            return m_fields.backup->storedFileURL(BackupPath::smsDatabase.domain, relativePath);
        } catch (const platform::Cancelled&) {
            throw;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    // 1. A backup's file index as it was read.
    if (m_fields.backup) {
        const auto manifest = m_fields.backup->temporaryDirectory() / "Manifest.db";
        if (std::filesystem::exists(manifest))
            files.push_back({manifest, m_fields.backup->url() / "Manifest.db"});
    }
    // 2. The database the reader opened.
    const std::filesystem::path opened = m_fields.source->database().reader().copyURL();
    files.push_back({opened, m_fields.backup ? stored(BackupPath::smsDatabase.relativePath) : std::nullopt});
    // 3. Its "-wal", when it holds anything.
    std::filesystem::path wal = opened;
    wal += "-wal";
    struct stat status {};
    // A missing log makes `lstat` fail and an empty one holds no changes, so neither is listed.
    if (::lstat(wal.c_str(), &status) == 0 && status.st_size >= 1) {
        files.push_back(
            {wal, m_fields.backup ? stored(BackupPath::smsDatabase.relativePath + "-wal") : std::nullopt});
    }
    return files;
}

std::vector<SourceFingerprint> OpenSource::sourceFingerprints() {
    if (!m_fields.source) return {};
    const std::vector<FilePair> files = databaseFiles();
    const std::string& sourcePath = m_fields.source->info().path;
    // Without decryption there is no second, encrypted form to record, so the hashes of the files
    // read suffice.
    if (!m_fields.backup || !m_fields.backup->isEncrypted()) {
        std::vector<std::filesystem::path> read;
        for (const auto& pair : files) read.push_back(pair.read);
        return SourceFingerprint::ofFiles(sourcePath, read);
    }
    // The decrypted copies, each with the stored, encrypted file it was made from.
    const std::string folder = platform::standardizedPath(m_fields.backup->url()) + "/";
    std::vector<SourceFingerprint> fingerprints;
    for (const auto& [read, stored] : files) {
        SourceFingerprint fingerprint{.sourcePath = sourcePath,
                                      .fileName = read.filename().string(),
                                      .sha256 = ExportHasher::fileSHA256(read),
                                      .isDecryptedCopy = true};
        if (stored) {
            try {
                fingerprint.storedSHA256 = ExportHasher::fileSHA256(*stored);
                std::string path = platform::standardizedPath(*stored);
                // The slash ending `folder` keeps a sibling from matching: with "/b/phone/",
                // "/b/phone/3d/x" becomes "3d/x" while "/b/phone2/x" stays whole.
                if (path.starts_with(folder)) path.erase(0, folder.size());
                fingerprint.storedPath = std::move(path);
            } catch (const platform::FileError&) {
                // The path is set last, so after a failure neither stored field has a value; the
                // copy's own hash is kept.
                fingerprint.storedSHA256.reset();
            }
        }
        fingerprints.push_back(std::move(fingerprint));
    }
    return fingerprints;
}

void OpenSource::close() {
    std::unique_ptr<CallHistoryReader> callReader;
    {
        const std::lock_guard lock(m_lock);
        if (m_closed) return;
        // Set before anything is closed, so `isClosed` can be true while closing still runs, and a
        // second caller returns without waiting for it to finish.
        m_closed = true;
        callReader = std::move(m_callReader);
    }
    // Never under our own lock: the message source takes its lock to close its database.
    if (callReader) callReader->close();
    if (m_fields.source) m_fields.source->close();
    if (m_fields.backup) m_fields.backup->close();
}

bool OpenSource::isClosed() const {
    const std::lock_guard lock(m_lock);
    return m_closed;
}

// A true answer must be matched by one `releaseLease`, as the count itself has no floor.
bool OpenSource::acquireLease() {
    const std::lock_guard lock(m_lock);
    if (m_closed) return false;
    ++m_leases;
    return true;
}

void OpenSource::releaseLease() {
    bool closeNow = false;
    {
        const std::lock_guard lock(m_lock);
        --m_leases;
        closeNow = m_retired && m_leases < 1;
    }
    // `close` takes the same non-recursive lock, so it is called only after the block has released
    // it.
    if (closeNow) close();
}

// With two leases out, retiring leaves the source open; the releases bring the count to 1, then 0,
// and the second one closes it. With none out, it closes at once.
void OpenSource::retire() {
    bool closeNow = false;
    {
        const std::lock_guard lock(m_lock);
        m_retired = true;
        closeNow = m_leases < 1;
    }
    if (closeNow) close();
}
}  // namespace pelliton
