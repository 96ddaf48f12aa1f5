/*
 * Turns rows of the backup's file list into readable files, either in a private temporary
 * directory or at a destination the caller names. Lookups lead to extract(), which plans under
 * m_lock, copies or decrypts to a work file without it, then takes it again to publish the result
 * and remember it in m_extracted. exportAttachment() shares planLocked() and produce() but writes
 * to its own destination and remembers nothing. Since a close can happen while the lock is free,
 * extract() tests m_isClosed on both sides of the work.
 */
#include "messages/backup/IPhoneBackup.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "messages/backup/BackupCrypto.h"
#include "messages/backup/BackupCryptoError.h"
#include "messages/backup/BackupLocator.h"
#include "messages/backup/IPhoneBackupError.h"
#include "messages/database/SafeFile.h"
#include "messages/database/TemporaryStorage.h"
#include "platform/Cancellation.h"
#include "platform/FileDescriptor.h"
#include "platform/Files.h"
#include "platform/RegularFile.h"
#include "platform/UUID.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
namespace fs = std::filesystem;

// Stands in for a domain that would give no usable folder name: empty, "." or "..".
constexpr std::string_view domainFolderFallback = "_";

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A NUL inside a name would end the C string given to mkdir or rename early, and the file would
// land under a shorter name.
std::string withoutNul(std::string_view text) {
    std::string result;
    for (const char c : text)
        if (c != '\0') result += c;
    return result;
}

/// Makes each missing folder of `relative` below `base` with mode 0700.
void makePrivateFolders(const fs::path& base, const fs::path& relative) {
    fs::path current = base;
    for (const auto& component : relative) {
        current /= component;
        // A folder that exists already is accepted, so paths that share parents can be made one
        // after another; base itself has to exist.
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST)
            throw fs::filesystem_error("cannot create folder", current, {errno, std::generic_category()});
    }
}

/// Writes the plain data of a regular file to `output`.
void copyInto(const fs::path& source, int output, const std::string& name) {
    const platform::RegularFile input = SafeFile::openNoFollow(source);
    SafeFile::readChunks(
        input.descriptor(), IPhoneBackup::chunkSize, [&](std::span<const std::uint8_t> chunk) {
            SafeFile::writeAll(output, chunk, name);
        });
}
}  // namespace

// Looks for the data first under a folder named by the ID's first two digits, then directly in the
// backup folder: an ID starting with "AB12" is tried as "ab/ab12..." and then as "ab12...". An ID
// that is not 40 hex digits throws before a path is built from it; nullopt means that neither
// place passed isInsideFolder().
std::optional<fs::path> IPhoneBackup::dataFileURL(std::string_view fileID) const {
    if (fileID.size() != 40 || !std::all_of(fileID.begin(), fileID.end(), isHexDigit))
        throw IPhoneBackupError::invalidFileID(std::string(fileID));
    const std::string lowered = platform::Unicode::asciiLowercased(fileID);
    for (const fs::path& candidate : {m_url / lowered.substr(0, 2) / lowered, m_url / lowered}) {
        if (SafeFile::isInsideFolder(candidate, m_url)) return candidate;
    }
    return std::nullopt;
}

SecretBuffer IPhoneBackup::fileKey(const BackupFileEntry& row) const {
    // The wrapped key starts after a four-byte prefix, so five bytes are the least that leave
    // something to unwrap. This test has to come first because value_or() evaluates
    // wrappedKeyClass() even when the row names its class.
    if (!row.encryptionKey || row.encryptionKey->size() < 5)
        throw IPhoneBackupError::fileKeyUnavailable(row.fileID, "no EncryptionKey in metadata");
    const std::uint32_t protectionClass = row.protectionClass.value_or(wrappedKeyClass(*row.encryptionKey));
    const auto classKey = m_classKeys.find(protectionClass);
    if (classKey == m_classKeys.end())
        throw IPhoneBackupError::fileKeyUnavailable(
            row.fileID, "no key for protection class " + std::to_string(protectionClass));
    try {
        return BackupCrypto::aesKeyUnwrap(std::span(*row.encryptionKey).subspan(4), classKey->second.bytes());
    } catch (const BackupCryptoError&) {
        throw IPhoneBackupError::fileKeyUnavailable(row.fileID, "unwrap failed");
    }
}

// Chooses where an extracted file goes: domain "A/B" with path "x/../y.db" gives
// "files/A_B/x/y.db". Two rows can reduce to the same place, so an occupied one sends the later
// row to "by-id". Hold m_lock from this call until the rename, or two threads could pick the same
// free place.
fs::path IPhoneBackup::stagingURL(const BackupFileEntry& row) const {
    // 1. The domain as one folder name.
    std::string domain = withoutNul(row.domain);
    std::replace(domain.begin(), domain.end(), '/', '_');
    if (domain.empty() || domain == "." || domain == "..") domain = domainFolderFallback;

    // 2. The path's pieces, none of which can climb out.
    std::vector<std::string> components;
    std::string_view rest = row.relativePath;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        std::string piece = withoutNul(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (!piece.empty() && piece != "." && piece != "..") components.push_back(std::move(piece));
    }

    // 3. Its natural place when free, else a place of its own by file ID.
    if (!components.empty()) {
        fs::path candidate = m_temporaryDirectory / "files" / domain;
        for (const auto& component : components) candidate /= component;
        struct stat status {};
        // lstat() does not follow links, so a dangling link counts as occupied too.
        if (::lstat(candidate.c_str(), &status) != 0) return candidate;
    }
    return m_temporaryDirectory / "by-id" / row.fileID /
           (components.empty() ? row.fileID : components.back());
}

// Tells without extracting whether the row's content can be found; the caller holds m_lock. An
// invalid file ID gives false, and an empty file needs no stored data, the same exception
// planLocked() makes.
bool IPhoneBackup::hasData(const BackupFileEntry& row) const {
    if (m_isClosed) return false;
    try {
        if (dataFileURL(row.fileID)) return true;
    } catch (const IPhoneBackupError&) {
        return false;
    }
    return row.size == 0;
}

// Gathers under m_lock what produce() later needs without it, since fileKey() reads m_classKeys. A
// row of size 0 without a data file gives an empty plan, and produce() then leaves the output
// empty.
IPhoneBackup::Plan IPhoneBackup::planLocked(const BackupFileEntry& row) {
    Plan plan;
    plan.data = dataFileURL(row.fileID);
    if (!plan.data && row.size != 0) throw IPhoneBackupError::missingFileData(row.fileID);
    if (plan.data && m_summary.isEncrypted) plan.key = fileKey(row);
    return plan;
}

void IPhoneBackup::produce(const BackupFileEntry& row, const Plan& plan, int output,
                           const std::string& name) const {
    if (plan.data && plan.key) {
        (void)BackupCrypto::decryptFile(*plan.data, output, name, plan.key->bytes(), row.size, chunkSize);
    } else if (plan.data) {
        copyInto(*plan.data, output, name);
    }
}

fs::path IPhoneBackup::extract(const BackupFileEntry& row) {
    // 1. The checks, the cached answer and the plan, under the lock.
    std::unique_lock lock(m_lock);
    if (m_isClosed) throw IPhoneBackupError::closed();
    if (!m_manifest) throw IPhoneBackupError::passwordRequired();
    const BackupPath path = row.path();
    // The cache is asked before the row is planned, so a repeated request costs no second
    // decryption.
    if (const auto found = m_extracted.find(path); found != m_extracted.end()) return found->second;
    if (!row.isFile()) throw IPhoneBackupError::notARegularFile(row.domain, row.relativePath);
    const Plan plan = planLocked(row);  // the key is wiped when the plan goes, on every way out
    makePrivateFolders(m_temporaryDirectory, "staging");
    // A random name keeps two threads that extract the same row from writing to one work file.
    const fs::path work = m_temporaryDirectory / "staging" / platform::randomUUID();
    lock.unlock();

    // 2. The work file, written without the lock.
    try {
        // O_EXCL and O_NOFOLLOW make the open fail rather than reuse a file or link already at
        // that name; mode 0600 gives access to the owner alone.
        const platform::FileDescriptor output(
            ::open(work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (output.get() < 0)
            throw SafeFileError(SafeFileError::Case::cannotCreate, work.filename().string());
        produce(row, plan, output.get(), work.filename().string());
    } catch (const std::exception& error) {
        platform::removeQuietly(work);
        // The partial file is removed in both cases; a cancellation then keeps its type instead of
        // becoming extractionFailed.
        if (dynamic_cast<const platform::Cancelled*>(&error)) throw;
        throw IPhoneBackupError::extractionFailed(row.fileID, BackupCryptoError::reasonOf(error));
    }

    // 3. Published under the lock; a close or a faster twin meanwhile wins.
    lock.lock();
    if (m_isClosed) {
        platform::removeQuietly(work);
        throw IPhoneBackupError::closed();
    }
    // Another thread may have published the same path while the lock was free; its file stays, so
    // callers of one path get one location.
    if (const auto found = m_extracted.find(path); found != m_extracted.end()) {
        platform::removeQuietly(work);
        return found->second;
    }
    const fs::path final = stagingURL(row);
    try {
        makePrivateFolders(m_temporaryDirectory,
                           final.parent_path().lexically_relative(m_temporaryDirectory));
        if (::rename(work.c_str(), final.c_str()) != 0)
            throw fs::filesystem_error(
                "cannot move the extracted file", final, {errno, std::generic_category()});
    } catch (const fs::filesystem_error& error) {
        platform::removeQuietly(work);
        throw IPhoneBackupError::extractionFailed(row.fileID, error.code().message());
    }
    // Recorded after the rename, so the cache does not name a file that was not put in place.
    m_extracted.emplace(path, final);
    return final;
}

fs::path IPhoneBackup::extractPath(std::string_view domain, std::string_view relativePath) {
    const std::optional<BackupFileEntry> row = entry(domain, relativePath);
    if (!row) throw IPhoneBackupError::fileNotFound(std::string(domain), std::string(relativePath));
    return extract(*row);
}

// SQLite looks for a database's "-wal" and "-shm" files beside it under the same name, so "sms.db"
// brings along "sms.db-wal" and "sms.db-shm". A companion without a row is skipped; one that is
// listed but fails to extract fails the call.
fs::path IPhoneBackup::extractedURL(std::string_view domain, std::string_view relativePath) {
    const fs::path url = extractPath(domain, relativePath);
    for (const std::string_view suffix : {"-wal", "-shm"}) {
        if (const auto companion = entry(domain, std::string(relativePath) + std::string(suffix)))
            (void)extract(*companion);
    }
    return url;
}

fs::path IPhoneBackup::smsDatabaseURL() {
    return extractedURL(BackupPath::smsDatabase.domain, BackupPath::smsDatabase.relativePath);
}
fs::path IPhoneBackup::callHistoryURL() {
    return extractedURL(BackupPath::callHistory.domain, BackupPath::callHistory.relativePath);
}
fs::path IPhoneBackup::addressBookURL() {
    return extractedURL(BackupPath::addressBook.domain, BackupPath::addressBook.relativePath);
}
// The images database may be absent: the result is then nullopt, where the three methods above
// throw fileNotFound.
std::optional<fs::path> IPhoneBackup::addressBookImagesURL() {
    const BackupPath& images = BackupPath::addressBookImages;
    if (!entry(images.domain, images.relativePath)) return std::nullopt;
    return extractedURL(images.domain, images.relativePath);
}

// nullopt means that the backup has no such regular file or lacks its data; other failures, such
// as an unavailable key, are thrown.
std::optional<fs::path> IPhoneBackup::attachmentURL(std::string_view attachmentPath) {
    const std::optional<BackupFileEntry> row = attachmentEntry(attachmentPath);
    // A damaged index may have lost the row of a path it would hold: that is not a backup
    // without the file.
    if (const auto problem = fileIndexProblem();
        !row && problem && BackupPath::fromAttachmentPath(attachmentPath))
        throw IPhoneBackupError::manifestUnreadable(*problem);
    if (!row || !row->isFile()) return std::nullopt;
    try {
        return extract(*row);
    } catch (const IPhoneBackupError& error) {
        if (error.kind() == IPhoneBackupError::Case::missingFileData) return std::nullopt;
        throw;
    }
}

// With a damaged file index a missing row proves nothing, so the answer is then true, meaning that
// the data may be there; attachmentURL() throws manifestUnreadable for such a path.
bool IPhoneBackup::hasAttachmentData(std::string_view attachmentPath) {
    if (!BackupPath::fromAttachmentPath(attachmentPath)) return false;
    std::optional<BackupFileEntry> row;
    try {
        row = attachmentEntry(attachmentPath);
    } catch (const IPhoneBackupError&) {
        return fileIndexProblem().has_value();
    }
    if (!row) return fileIndexProblem().has_value();
    if (!row->isFile()) return false;
    // attachmentEntry() locks for itself, so the lock that hasData() needs is taken after it.
    const std::scoped_lock guard(m_lock);
    return hasData(*row);
}

// Writes the attachment to the destination without using the cache. false means that the data file
// of a non-empty row is missing, and the destination is then left untouched.
bool IPhoneBackup::exportAttachment(const BackupFileEntry& row, const fs::path& destination) {
    // Declared outside the block so that the plan and its key outlive the lock.
    std::optional<Plan> plan;
    {
        const std::scoped_lock guard(m_lock);
        if (m_isClosed) throw IPhoneBackupError::closed();
        if (!m_manifest) throw IPhoneBackupError::passwordRequired();
        if (!row.isFile()) throw IPhoneBackupError::notARegularFile(row.domain, row.relativePath);
        try {
            plan = planLocked(row);
        } catch (const IPhoneBackupError& error) {
            if (error.kind() == IPhoneBackupError::Case::missingFileData) return false;
            throw;
        }
    }
    // A sibling temporary file renamed into place: a failure never costs the file that was there.
    try {
        platform::writeFileAtomically(
            destination,
            [&](int output) { produce(row, *plan, output, destination.filename().string()); },
            0600);
    } catch (const platform::Cancelled&) {
        throw;
    } catch (const std::exception& error) {
        throw IPhoneBackupError::extractionFailed(row.fileID, BackupCryptoError::reasonOf(error));
    }
    return true;
}

// Gives the stored file inside the backup, not a copy; in an encrypted backup its bytes are still
// encrypted. nullopt covers an unknown row, a row that is no regular file and absent data. A
// missing password has already been thrown by entry().
std::optional<fs::path> IPhoneBackup::storedFileURL(std::string_view domain, std::string_view relativePath) {
    const std::optional<BackupFileEntry> row = entry(domain, relativePath);
    if (!row || !row->isFile()) return std::nullopt;
    const std::scoped_lock guard(m_lock);
    if (m_isClosed) throw IPhoneBackupError::closed();
    return dataFileURL(row->fileID);
}
}  // namespace pelliton
