#include "messages/backup/IPhoneBackup.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "messages/backup/BackupCrypto.h"
#include "messages/backup/BackupCryptoError.h"
#include "messages/backup/BackupLocator.h"
#include "messages/backup/IPhoneBackupError.h"
#include "messages/database/SafeFile.h"
#include "messages/database/TemporaryStorage.h"
#include "platform/Cancellation.h"
#include "platform/Files.h"
#include "platform/RegularFile.h"
#include "platform/UUID.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
namespace fs = std::filesystem;

constexpr std::size_t chunkSize = 1048576;
std::optional<IPhoneBackup::Bytes> dataValue(const platform::PropertyList& list, std::string_view key) {
    const platform::PropertyList* value = list.find(key);
    if (!value || !value->data()) return std::nullopt;
    return *value->data();
}

/// root/Pelliton-Backup-<UUID>, mode 0700, with a held lock file so that no clean-up takes
/// it for stale while the backup is open.
fs::path makeFolderUnderRoot(const fs::path& root, int& lockDescriptor) {
    fs::path current;
    for (const auto& component : root) {  // missing folders of the root are made private too
        current /= component;
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST)
            throw fs::filesystem_error(
                "cannot create the temporary folder", current, {errno, std::generic_category()});
    }
    const fs::path folder = root / ("Pelliton-Backup-" + platform::randomUUID());
    if (::mkdir(folder.c_str(), 0700) != 0)
        throw fs::filesystem_error(
            "cannot create the temporary folder", folder, {errno, std::generic_category()});
    (void)::chmod(folder.c_str(), 0700);
    const int descriptor = ::open((folder / TemporaryStorage::lockFileName).c_str(),
                                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                  0600);
    if (descriptor >= 0) (void)::flock(descriptor, LOCK_EX | LOCK_NB);
    lockDescriptor = descriptor;
    return folder;
}

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}
}  // namespace

std::unique_ptr<IPhoneBackup> IPhoneBackup::init(const fs::path& folder,
                                                 const std::optional<fs::path>& temporaryRoot) {
    std::unique_ptr<IPhoneBackup> backup(new IPhoneBackup);
    backup->m_url = folder;

    // 1. The summary, then Manifest.plist (the summary read it once already; it may have gone).
    backup->m_summary = BackupLocator::summary(folder);
    const std::optional<platform::PropertyList> manifest =
        BackupLocator::loadPropertyList(folder / "Manifest.plist");
    if (!manifest) throw IPhoneBackupError::missingManifest("Manifest.plist");

    // 2. Manifest.db: there (links followed), and a regular file inside the folder.
    const fs::path database = folder / "Manifest.db";
    struct stat status {};
    if (::stat(database.c_str(), &status) != 0) throw IPhoneBackupError::missingManifest("Manifest.db");
    if (!SafeFile::isInsideFolder(database, folder))
        throw IPhoneBackupError::manifestUnreadable("Manifest.db is not a regular file");

    // 3. The wrapped keys, only as data values.
    backup->m_keyBagData = dataValue(*manifest, "BackupKeyBag");
    backup->m_manifestKey = dataValue(*manifest, "ManifestKey");

    // 4. The private folder; from here on a failure removes it.
    backup->m_temporaryDirectory = temporaryRoot ? makeFolderUnderRoot(*temporaryRoot, backup->m_folderLock)
                                                 : TemporaryStorage::makeDirectory("backup");
    if (backup->m_summary.isEncrypted) return backup;

    // 5. A plain backup: a private copy of the index, opened at once.
    try {
        const fs::path copy = backup->m_temporaryDirectory / "Manifest.db";
        SafeFile::copy(database, copy, chunkSize);
        backup->m_manifest = BackupSQLite::openChecked(copy);
    } catch (...) {
        backup->close();
        throw;
    }
    return backup;
}

std::unique_ptr<IPhoneBackup> IPhoneBackup::open(const fs::path& folder,
                                                 std::optional<std::string_view> password,
                                                 const std::optional<fs::path>& temporaryRoot) {
    std::unique_ptr<IPhoneBackup> backup = init(folder, temporaryRoot);
    if (!backup->isEncrypted()) return backup;
    if (!password) {
        backup->close();
        throw IPhoneBackupError::passwordRequired();
    }
    try {
        backup->unlock(*password);
    } catch (...) {
        backup->close();
        throw;
    }
    return backup;
}

IPhoneBackup::~IPhoneBackup() { close(); }

void IPhoneBackup::unlock(std::string_view password) {
    const std::scoped_lock guard(m_lock);
    // 1. Nothing to do when closed, plain or unlocked already.
    if (m_isClosed) throw IPhoneBackupError::closed();
    if (!m_summary.isEncrypted || m_manifest) return;
    if (!m_keyBagData) throw IPhoneBackupError::invalidKeyBag("BackupKeyBag missing from Manifest.plist");

    // 2. The class keys; from here every way out wipes them unless they are kept.
    const BackupKeyBag keyBag = BackupKeyBag::parse(*m_keyBagData);
    BackupKeyBag::ClassKeys classKeys =
        keyBag.unlock(std::span(reinterpret_cast<const std::uint8_t*>(password.data()), password.size()));
    const auto wipeAll = [&] {
        for (auto& [protectionClass, key] : classKeys) key.wipe();
    };
    try {
        // 3. The index into the private folder: copied when stored plain, else decrypted.
        const fs::path destination = m_temporaryDirectory / "Manifest.db";
        const fs::path source = m_url / "Manifest.db";
        removeQuietly(destination);
        if (!m_manifestKey) {
            try {
                SafeFile::copy(source, destination, chunkSize);
            } catch (const SafeFileError& error) {
                throw IPhoneBackupError::manifestUnreadable(error.description());
            }
        } else {
            if (m_manifestKey->size() < 5) throw IPhoneBackupError::invalidKeyBag("ManifestKey too short");
            const std::uint32_t protectionClass = wrappedKeyClass(*m_manifestKey);
            const auto classKey = classKeys.find(protectionClass);
            if (classKey == classKeys.end())
                throw IPhoneBackupError::invalidKeyBag("no key for ManifestKey class " +
                                                       std::to_string(protectionClass));
            std::optional<SecretBuffer> databaseKey;
            try {
                databaseKey = BackupCrypto::aesKeyUnwrap(std::span(*m_manifestKey).subspan(4),
                                                         classKey->second.bytes());
            } catch (const BackupCryptoError&) {
                throw IPhoneBackupError::invalidKeyBag("ManifestKey could not be unwrapped");
            }
            try {
                (void)BackupCrypto::decryptFile(
                    source, destination, databaseKey->bytes(), std::nullopt, chunkSize);
                databaseKey->wipe();
            } catch (const std::exception& error) {
                databaseKey->wipe();
                throw IPhoneBackupError::manifestUnreadable(std::string("decryption failed: ") +
                                                            error.what());
            }
        }

        // 4. Open it and keep the keys.
        m_manifest = BackupSQLite::openChecked(destination);
        m_classKeys = std::move(classKeys);
    } catch (...) {
        wipeAll();
        throw;
    }
}

bool IPhoneBackup::isUnlocked() const {
    const std::scoped_lock guard(m_lock);
    return m_manifest != nullptr;
}

void IPhoneBackup::close() {
    const std::scoped_lock guard(m_lock);
    closeLocked();
}

void IPhoneBackup::closeLocked() {
    if (m_isClosed) return;
    m_isClosed = true;
    m_manifest.reset();
    wipeClassKeys();
    m_extracted.clear();
    m_attachmentIndex.reset();
    if (!m_temporaryDirectory.empty()) removeQuietly(m_temporaryDirectory);
    if (m_folderLock >= 0) {
        ::flock(m_folderLock, LOCK_UN);
        ::close(m_folderLock);
        m_folderLock = -1;
    }
}

void IPhoneBackup::wipeClassKeys() {
    for (auto& [protectionClass, key] : m_classKeys) key.wipe();
    m_classKeys.clear();
}

std::uint32_t IPhoneBackup::wrappedKeyClass(std::span<const std::uint8_t> key) {
    std::uint32_t value = 0;
    for (std::size_t index = 0; index < std::min<std::size_t>(key.size(), 4); ++index)
        value |= static_cast<std::uint32_t>(key[index]) << (8 * index);
    return value;
}

// Extraction and staging.

namespace {
constexpr std::string_view domainFolderFallback = "_";

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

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
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST)
            throw fs::filesystem_error("cannot create folder", current, {errno, std::generic_category()});
    }
}

/// Writes the plain data of a regular file to `output`.
void copyInto(const fs::path& source, int output, const std::string& name) {
    const platform::RegularFile input = SafeFile::openNoFollow(source);
    SafeFile::readChunks(input.descriptor(), chunkSize, [&](std::span<const std::uint8_t> chunk) {
        SafeFile::writeAll(output, chunk, name);
    });
}
}  // namespace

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
        if (::lstat(candidate.c_str(), &status) != 0) return candidate;
    }
    return m_temporaryDirectory / "by-id" / row.fileID /
           (components.empty() ? row.fileID : components.back());
}

bool IPhoneBackup::hasData(const BackupFileEntry& row) const {
    if (m_isClosed) return false;
    try {
        if (dataFileURL(row.fileID)) return true;
    } catch (const IPhoneBackupError&) {
        return false;
    }
    return row.size == 0;
}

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
    if (const auto found = m_extracted.find(path); found != m_extracted.end()) return found->second;
    if (!row.isFile()) throw IPhoneBackupError::notARegularFile(row.domain, row.relativePath);
    const Plan plan = planLocked(row);  // the key is wiped when the plan goes, on every way out
    makePrivateFolders(m_temporaryDirectory, "staging");
    const fs::path work = m_temporaryDirectory / "staging" / platform::randomUUID();
    lock.unlock();

    // 2. The work file, written without the lock.
    try {
        const int output = ::open(work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (output < 0) throw SafeFileError(SafeFileError::Case::cannotCreate, work.filename().string());
        struct Closer {
            int descriptor;
            ~Closer() { ::close(descriptor); }
        } closer{output};
        produce(row, plan, output, work.filename().string());
    } catch (const std::exception& error) {
        removeQuietly(work);
        if (dynamic_cast<const platform::Cancelled*>(&error)) throw;
        throw IPhoneBackupError::extractionFailed(row.fileID, error.what());
    }

    // 3. Published under the lock; a close or a faster twin meanwhile wins.
    lock.lock();
    if (m_isClosed) {
        removeQuietly(work);
        throw IPhoneBackupError::closed();
    }
    if (const auto found = m_extracted.find(path); found != m_extracted.end()) {
        removeQuietly(work);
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
        removeQuietly(work);
        throw IPhoneBackupError::extractionFailed(row.fileID, error.code().message());
    }
    m_extracted.emplace(path, final);
    return final;
}

fs::path IPhoneBackup::extractPath(std::string_view domain, std::string_view relativePath) {
    const std::optional<BackupFileEntry> row = entry(domain, relativePath);
    if (!row) throw IPhoneBackupError::fileNotFound(std::string(domain), std::string(relativePath));
    return extract(*row);
}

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
std::optional<fs::path> IPhoneBackup::addressBookImagesURL() {
    const BackupPath& images = BackupPath::addressBookImages;
    if (!entry(images.domain, images.relativePath)) return std::nullopt;
    return extractedURL(images.domain, images.relativePath);
}

std::optional<fs::path> IPhoneBackup::attachmentURL(std::string_view attachmentPath) {
    const std::optional<BackupFileEntry> row = attachmentEntry(attachmentPath);
    if (!row || !row->isFile()) return std::nullopt;
    try {
        return extract(*row);
    } catch (const IPhoneBackupError& error) {
        if (error.kind() == IPhoneBackupError::Case::missingFileData) return std::nullopt;
        throw;
    }
}

bool IPhoneBackup::hasAttachmentData(std::string_view attachmentPath) {
    std::optional<BackupFileEntry> row;
    try {
        row = attachmentEntry(attachmentPath);
    } catch (const IPhoneBackupError&) {
        return false;
    }
    if (!row || !row->isFile()) return false;
    const std::scoped_lock guard(m_lock);
    return hasData(*row);
}

bool IPhoneBackup::exportAttachment(const BackupFileEntry& row, const fs::path& destination) {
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
        throw IPhoneBackupError::extractionFailed(row.fileID, error.what());
    }
    return true;
}

std::optional<fs::path> IPhoneBackup::storedFileURL(std::string_view domain, std::string_view relativePath) {
    const std::optional<BackupFileEntry> row = entry(domain, relativePath);
    if (!row || !row->isFile()) return std::nullopt;
    const std::scoped_lock guard(m_lock);
    if (m_isClosed) throw IPhoneBackupError::closed();
    return dataFileURL(row->fileID);
}
}  // namespace pelliton
