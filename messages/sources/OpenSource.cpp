#include "messages/sources/OpenSource.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "messages/database/SQLiteReader.h"
#include "messages/database/SafeFile.h"
#include "messages/library/LibraryText.h"
#include "messages/sources/CallHistoryReader.h"
#include "platform/Cancellation.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
constexpr std::size_t copyChunkSize = 1048576;

/// "no readable messages: …" → "No readable messages: ….": the first character upper-cased by
/// full case mapping, a full stop after.
std::string asSentence(std::string_view issue) {
    const std::string first = platform::Unicode::characterPrefix(issue, 1);
    return platform::Unicode::uppercased(first) + std::string(issue.substr(first.size())) + ".";
}

/// Copies a regular file (no final link) to a sibling temporary file of the destination, flushes
/// it and renames it into place, so the destination is either untouched or the whole copy.
void copyIntoPlace(const std::filesystem::path& source, const std::filesystem::path& destination) {
    const platform::RegularFile input = SafeFile::openNoFollow(source);
    const std::string name = destination.filename().string();
    const std::filesystem::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
    std::string temporary = (folder / ("." + name.substr(0, 200) + ".part-XXXXXX")).string();
    int output = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (output < 0) throw SafeFileError(SafeFileError::Case::cannotCreate, name, errno);
    try {
        (void)::fchmod(output, 0600);
        SafeFile::readChunks(input.descriptor(), copyChunkSize, [&](std::span<const std::uint8_t> chunk) {
            SafeFile::writeAll(output, chunk, name);
        });
        if (::fsync(output) != 0) throw SafeFileError(SafeFileError::Case::writeFailed, name, errno);
        const int closed = ::close(output);
        output = -1;
        if (closed != 0) throw SafeFileError(SafeFileError::Case::writeFailed, name, errno);
        if (::rename(temporary.c_str(), destination.c_str()) != 0) {
            throw SafeFileError(SafeFileError::Case::writeFailed, name, errno);
        }
    } catch (...) {
        if (output >= 0) ::close(output);
        ::unlink(temporary.c_str());
        throw;
    }
    if (const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); directory >= 0) {
        (void)::fsync(directory);
        ::close(directory);
    }
}
}  // namespace

OpenSource::OpenSource(Fields fields) : m_fields(std::move(fields)) {}

OpenSource::~OpenSource() { close(); }

std::string OpenSource::databaseFileName() const { return isBackup() ? "sms.db" : "chat.db"; }

std::vector<std::string> OpenSource::readIssues() {
    const std::string file = databaseFileName();
    const std::string owner = isBackup() ? "backup's" : std::string(LibraryText::ThisComputer::possessive);
    const std::string lead(LibraryText::recentMessagesUnreadable);
    std::vector<std::string> issues;
    if (m_fields.source->walIssue()) {
        issues.push_back(lead + ": the newest changes of this " + owner + " Messages database (" + file +
                         "-wal) are damaged and could not be applied.");
    }
    if (m_fields.source->snapshotIssue()) {
        issues.push_back(lead + ": Messages kept changing " + file +
                         " while Pelliton copied it, so the newest messages may be missing. Refresh to read "
                         "it again.");
    }
    for (const auto& issue : m_fields.source->readIssues()) issues.push_back(asSentence(issue));
    return issues;
}

std::string OpenSource::libraryID(std::string_view identifier) const {
    const auto colon = identifier.find(':');
    if (colon == std::string_view::npos) return m_fields.entryID + ":" + std::string(identifier);
    return m_fields.entryID + std::string(identifier.substr(colon));
}

MessagesDBSource::ChatContents OpenSource::readChat(std::string_view chatID, std::optional<DateRange> range) {
    MessagesDBSource::ChatContents contents;
    try {
        contents = m_fields.source->readChatContents(chatID,
                                                     range ? std::optional(range->lowerBound) : std::nullopt,
                                                     range ? std::optional(range->upperBound) : std::nullopt);
    } catch (...) {
        LibraryError::rethrowMapped(std::current_exception(), isBackup());
    }
    for (auto& message : contents.messages) {
        std::string identifier = libraryID(message.id);
        message.evidenceID =
            message.guid && !message.guid->empty() ? "guid:" + *message.guid : "id:" + identifier;
        message.mergedIDs = {identifier};
        message.id = std::move(identifier);
        for (auto& attachment : message.attachments) attachment.sourceEntryID = m_fields.entryID;
    }
    for (auto& event : contents.events) event.id = libraryID(event.id);
    return contents;
}

OpenSource::CallReading OpenSource::readCalls(std::optional<DateRange> range) {
    if (!m_fields.callHistoryURL) return {};
    const std::lock_guard lock(m_lock);
    if (m_closed) throw LibraryError::sourceNotFound();
    try {
        if (!m_callReader) {
            m_callReader = m_fields.callHistoryIsPrivate
                               ? CallHistoryReader::openInPlace(*m_fields.callHistoryURL)
                               : CallHistoryReader::openCopy(*m_fields.callHistoryURL);
        }
        CallHistoryReader::ContactLookup lookup;
        if (m_fields.contactLookup) {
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
    if (attachment.localURL && SafeFile::isRegularFileNoFollow(attachment.localURL->path())) {
        return attachment.localURL;
    }
    if (!attachment.storedPath) return std::nullopt;
    if (!m_fields.attachmentResolver) return std::nullopt;
    return m_fields.attachmentResolver(*attachment.storedPath);
}

bool OpenSource::copyAttachment(const Attachment& attachment, const std::filesystem::path& destination) {
    if (!attachment.storedPath) return false;
    if (!m_fields.attachmentResolver) return false;
    const auto file = m_fields.attachmentResolver(*attachment.storedPath);
    if (!file) return false;
    copyIntoPlace(file->path(), destination);
    return true;
}

std::vector<std::filesystem::path> OpenSource::databaseFiles() const {
    const std::filesystem::path opened = m_fields.source->database().reader().copyURL();
    std::vector<std::filesystem::path> files{opened};
    std::filesystem::path wal = opened;
    wal += "-wal";
    struct stat status {};
    if (::lstat(wal.c_str(), &status) == 0 && status.st_size >= 1) files.push_back(wal);
    return files;
}

std::vector<SourceFingerprint> OpenSource::sourceFingerprints() {
    return SourceFingerprint::ofFiles(m_fields.source->info().path, databaseFiles());
}

void OpenSource::close() {
    std::unique_ptr<CallHistoryReader> callReader;
    {
        const std::lock_guard lock(m_lock);
        if (m_closed) return;
        m_closed = true;
        callReader = std::move(m_callReader);
    }
    // Never under our own lock: the message source takes its lock to close its database.
    if (callReader) callReader->close();
    if (m_fields.source) m_fields.source->close();
}

bool OpenSource::isClosed() const {
    const std::lock_guard lock(m_lock);
    return m_closed;
}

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
    if (closeNow) close();
}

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
