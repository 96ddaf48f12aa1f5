/*
 * Opens a phone backup folder, puts a readable copy of its file index into a private folder and
 * holds the class keys until closing. `init` finishes a plain backup by itself; for an encrypted
 * one it leaves `m_manifest` null until `unlock` has derived the keys and decrypted the index. A
 * non-null `m_manifest` is therefore the mark of a usable backup. `close` undoes all of it, and a
 * closed object cannot be unlocked again. `init` works without the lock because no other thread
 * can have the object yet.
 */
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
#include "platform/Files.h"
#include "platform/UUID.h"

namespace pelliton {
namespace {
namespace fs = std::filesystem;

// A key whose value is not data counts as absent. The bytes are copied, so they outlive the
// property list.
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
        // For a root of a/b this makes a, then a/b. Folders that exist already are accepted and
        // keep their mode.
        current /= component;
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST)
            throw fs::filesystem_error(
                "cannot create the temporary folder", current, {errno, std::generic_category()});
    }
    const fs::path folder = root / ("Pelliton-Backup-" + platform::randomUUID());
    // Here an existing folder is an error, unlike above: the folder must be new, because closing
    // removes it with all it holds.
    if (::mkdir(folder.c_str(), 0700) != 0)
        throw fs::filesystem_error(
            "cannot create the temporary folder", folder, {errno, std::generic_category()});
    (void)::chmod(folder.c_str(), 0700);
    const int descriptor = ::open((folder / TemporaryStorage::lockFileName).c_str(),
                                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                  0600);
    // The lock is best effort: if the file cannot be created, the descriptor stays negative, the
    // folder is still used, and closing skips the unlock.
    if (descriptor >= 0) (void)::flock(descriptor, LOCK_EX | LOCK_NB);
    lockDescriptor = descriptor;
    return folder;
}
}  // namespace

std::unique_ptr<IPhoneBackup> IPhoneBackup::init(const fs::path& folder,
                                                 const std::optional<fs::path>& temporaryRoot) {
    // A throw from the early steps runs the destructor, whose `close` finds no folder to remove
    // yet.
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
    // stat follows links, so a link to nothing is reported as missing, while one that fails the
    // next check is reported as unreadable.
    if (::stat(database.c_str(), &status) != 0) throw IPhoneBackupError::missingManifest("Manifest.db");
    if (!SafeFile::isInsideFolder(database, folder))
        throw IPhoneBackupError::manifestUnreadable("Manifest.db is not a regular file");

    // 3. The wrapped keys, only as data values.
    backup->m_keyBagData = dataValue(*manifest, "BackupKeyBag");
    // Neither key is required here: a missing key bag matters only in `unlock`, and a missing
    // ManifestKey means the index is stored plain.
    backup->m_manifestKey = dataValue(*manifest, "ManifestKey");

    // 4. The private folder; from here on a failure removes it.
    backup->m_temporaryDirectory = temporaryRoot ? makeFolderUnderRoot(*temporaryRoot, backup->m_folderLock)
                                                 : TemporaryStorage::makeDirectory("backup");
    if (backup->m_summary.isEncrypted) return backup;

    // 5. A plain backup: a private copy of the index, opened at once.
    try {
        const fs::path copy = backup->m_temporaryDirectory / "Manifest.db";
        // SQLite works on this copy, not on the file in the backup folder.
        SafeFile::copy(database, copy, chunkSize);
        backup->m_manifest = BackupSQLite::openChecked(copy);
        // Damage is recorded rather than thrown, so a backup with a damaged index still opens.
        backup->m_fileIndexProblem = backup->m_manifest->integrityProblem();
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
        // `unlock` has released the lock while unwinding; `close` takes the same non-recursive
        // mutex and would otherwise deadlock.
        backup->close();
        throw;
    }
    return backup;
}

IPhoneBackup::~IPhoneBackup() { close(); }

void IPhoneBackup::unlock(std::string_view password) {
    // Held through key derivation and decryption, so other callers wait, and two threads cannot
    // both unlock.
    const std::scoped_lock guard(m_lock);
    // 1. Nothing to do when closed, plain or unlocked already.
    if (m_isClosed) throw IPhoneBackupError::closed();
    if (!m_summary.isEncrypted || m_manifest) return;
    if (!m_keyBagData) throw IPhoneBackupError::invalidKeyBag("BackupKeyBag missing from Manifest.plist");

    // 2. The class keys; from here every way out wipes them unless they are kept.
    const BackupKeyBag keyBag = BackupKeyBag::parse(*m_keyBagData);
    // No member has changed yet, so a throw here leaves the backup locked and ready for another
    // password.
    BackupKeyBag::ClassKeys classKeys =
        keyBag.unlock(std::span(reinterpret_cast<const std::uint8_t*>(password.data()), password.size()));
    const auto wipeAll = [&] {
        for (auto& [protectionClass, key] : classKeys) key.wipe();
    };
    try {
        // 3. The index into the private folder: copied when stored plain, else decrypted.
        const fs::path destination = m_temporaryDirectory / "Manifest.db";
        const fs::path source = m_url / "Manifest.db";
        // An earlier attempt that failed after writing the index may have left its file here.
        platform::removeQuietly(destination);
        if (!m_manifestKey) {
            try {
                SafeFile::copy(source, destination, chunkSize);
            } catch (const SafeFileError& error) {
                throw IPhoneBackupError::manifestUnreadable(error.description());
            }
        } else {
            // Four bytes of class number come first, so at least one byte of wrapped key must
            // follow.
            if (m_manifestKey->size() < 5) throw IPhoneBackupError::invalidKeyBag("ManifestKey too short");
            const std::uint32_t protectionClass = wrappedKeyClass(*m_manifestKey);
            const auto classKey = classKeys.find(protectionClass);
            if (classKey == classKeys.end())
                throw IPhoneBackupError::invalidKeyBag("no key for ManifestKey class " +
                                                       std::to_string(protectionClass));
            std::optional<SecretBuffer> databaseKey;
            try {
                // The class number is not part of the wrapped key: a 44-byte ManifestKey gives 40
                // bytes to unwrap.
                databaseKey = BackupCrypto::aesKeyUnwrap(std::span(*m_manifestKey).subspan(4),
                                                         classKey->second.bytes());
            } catch (const BackupCryptoError&) {
                throw IPhoneBackupError::invalidKeyBag("ManifestKey could not be unwrapped");
            }
            try {
                (void)BackupCrypto::decryptFile(
                    source, destination, databaseKey->bytes(), std::nullopt, chunkSize);
                // The index key is needed for this one file only, so it is wiped on success and on
                // failure.
                databaseKey->wipe();
            } catch (const std::exception& error) {
                databaseKey->wipe();
                throw IPhoneBackupError::manifestUnreadable(std::string("decryption failed: ") +
                                                            BackupCryptoError::reasonOf(error));
            }
        }

        // 4. Open and check it, and keep the keys. A damaged page can drop rows without any
        //    statement failing: SQLite's own check of every page is what tells.
        auto manifest = BackupSQLite::openChecked(destination);
        // Runs before `m_manifest` is set: a cancellation thrown here leaves the backup locked,
        // and `unlock` can be called again.
        m_fileIndexProblem = manifest->integrityProblem();
        m_manifest = std::move(manifest);
        // Ownership of the keys passes to the object; from now on `closeLocked` wipes them.
        m_classKeys = std::move(classKeys);
    } catch (...) {
        wipeAll();
        throw;
    }
}

bool IPhoneBackup::isUnlocked() const {
    const std::scoped_lock guard(m_lock);
    // Also true for an open plain backup, and false again after closing.
    return m_manifest != nullptr;
}

std::optional<std::string> IPhoneBackup::fileIndexProblem() const {
    const std::scoped_lock guard(m_lock);
    // Returned as a copy made under the lock. Closing does not clear it, so the finding can still
    // be read afterwards.
    return m_fileIndexProblem;
}

void IPhoneBackup::close() {
    const std::scoped_lock guard(m_lock);
    closeLocked();
}

// The caller holds `m_lock`.
void IPhoneBackup::closeLocked() {
    if (m_isClosed) return;
    m_isClosed = true;
    // The index handle is closed before its file is removed with the folder.
    m_manifest.reset();
    wipeClassKeys();
    // The cached paths point into the folder about to go.
    m_extracted.clear();
    m_attachmentIndex.reset();
    // Empty when `init` failed before making the folder.
    if (!m_temporaryDirectory.empty()) platform::removeQuietly(m_temporaryDirectory);
    // Released after the removal, so the folder stays marked as in use until it is gone.
    if (m_folderLock >= 0) {
        ::flock(m_folderLock, LOCK_UN);
        ::close(m_folderLock);
        m_folderLock = -1;
    }
}

void IPhoneBackup::wipeClassKeys() {
    // The keys are wiped while the map still holds them; clearing it destroys the buffers.
    for (auto& [protectionClass, key] : m_classKeys) key.wipe();
    m_classKeys.clear();
}

std::uint32_t IPhoneBackup::wrappedKeyClass(std::span<const std::uint8_t> key) {
    std::uint32_t value = 0;
    // Bytes 03 00 00 00 give 3, and a short key 01 02 gives 1 + 2 * 256 = 513. An empty key gives
    // 0.
    for (std::size_t index = 0; index < std::min<std::size_t>(key.size(), 4); ++index)
        value |= static_cast<std::uint32_t>(key[index]) << (8 * index);
    return value;
}
}  // namespace pelliton
