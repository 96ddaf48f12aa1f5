#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "messages/backup/BackupFileEntry.h"
#include "messages/backup/BackupKeyBag.h"
#include "messages/backup/BackupPath.h"
#include "messages/backup/BackupSQLite.h"
#include "messages/backup/BackupSummary.h"
#include "messages/backup/SecretBuffer.h"
#include "messages/records/SourceInfo.h"

namespace pelliton {
/// One phone backup folder opened for reading: its summary, a private 0700 folder of its own,
/// the decrypted (or copied) file index and, once unlocked, the class keys that extraction
/// needs. Closing wipes every key and removes the folder; so does dropping the object.
///
/// Safe to use from several threads: one lock guards the keys, the index handle and the
/// caches, and is released while file data is copied or decrypted.
class IPhoneBackup final {
public:
    using Bytes = std::vector<std::uint8_t>;

    /// Reads the summary and Manifest.plist, checks Manifest.db and makes the private folder
    /// (under `temporaryRoot` as "Pelliton-Backup-<UUID>", held by a lock file while open; else
    /// in the temporary storage's session). A plain backup is usable at once.
    [[nodiscard]] static std::unique_ptr<IPhoneBackup> init(
        const std::filesystem::path& folder, const std::optional<std::filesystem::path>& temporaryRoot = {});
    /// `init`, then `unlock` with the password when the backup is encrypted; `passwordRequired`
    /// for an encrypted backup without one.
    [[nodiscard]] static std::unique_ptr<IPhoneBackup> open(
        const std::filesystem::path& folder, std::optional<std::string_view> password,
        const std::optional<std::filesystem::path>& temporaryRoot = {});

    ~IPhoneBackup();
    IPhoneBackup(const IPhoneBackup&) = delete;
    IPhoneBackup& operator=(const IPhoneBackup&) = delete;

    /// Derives the class keys and decrypts the file index; a wrong password leaves the backup
    /// locked and may be retried. Does nothing once unlocked or for a plain backup.
    void unlock(std::string_view password);
    [[nodiscard]] bool isUnlocked() const;
    /// The damage SQLite's check found in the file index when it was opened, as SQLite words it;
    /// none for a sound index, or before it is opened. Rows of a damaged index may be lost.
    [[nodiscard]] std::optional<std::string> fileIndexProblem() const;
    /// Wipes the keys and removes the private folder; a second call does nothing.
    void close();

    [[nodiscard]] const std::filesystem::path& url() const { return m_url; }
    [[nodiscard]] const BackupSummary& summary() const { return m_summary; }
    [[nodiscard]] const std::filesystem::path& temporaryDirectory() const { return m_temporaryDirectory; }
    [[nodiscard]] bool isEncrypted() const { return m_summary.isEncrypted; }
    [[nodiscard]] SourceInfo sourceInfo() const { return m_summary.sourceInfo(); }
    /// The protection class of a wrapped key: its first (up to) four bytes, little-endian.
    [[nodiscard]] static std::uint32_t wrappedKeyClass(std::span<const std::uint8_t> key);

    // The file index.

    /// Rows of Files matching `condition`, ordered by domain and path. The caller holds the
    /// lock. Throws `closed`, `passwordRequired`, `manifestUnreadable` or `platform::Cancelled`.
    [[nodiscard]] std::vector<BackupFileEntry> queryFiles(std::string_view condition,
                                                          std::optional<std::int64_t> limit,
                                                          const std::vector<std::string>& arguments);
    [[nodiscard]] std::optional<BackupFileEntry> entry(std::string_view domain,
                                                       std::string_view relativePath);
    /// Without a domain, the row of the first domain in byte order.
    [[nodiscard]] std::optional<BackupFileEntry> firstEntry(std::string_view relativePath,
                                                            const std::optional<std::string>& domain = {});
    /// Regular-file rows whose path starts with `prefix` (ASCII case ignored, wildcards literal).
    [[nodiscard]] std::vector<BackupFileEntry> entriesWithPrefix(
        std::string_view prefix, const std::optional<std::string>& domain = {});
    /// The row of a Messages attachment path, through the attachment index when it can.
    [[nodiscard]] std::optional<BackupFileEntry> attachmentEntry(std::string_view attachmentPath);

    // Extraction.

    /// A plain copy of the row's data inside the private folder, made once and cached.
    [[nodiscard]] std::filesystem::path extract(const BackupFileEntry& row);
    /// Extracts the file and its "-wal" and "-shm" rows when present; returns the file's URL.
    [[nodiscard]] std::filesystem::path extractedURL(std::string_view domain, std::string_view relativePath);
    /// As `extractedURL` without the companions.
    [[nodiscard]] std::filesystem::path extractPath(std::string_view domain, std::string_view relativePath);
    [[nodiscard]] std::filesystem::path smsDatabaseURL();
    [[nodiscard]] std::filesystem::path callHistoryURL();
    [[nodiscard]] std::filesystem::path addressBookURL();
    [[nodiscard]] std::optional<std::filesystem::path> addressBookImagesURL();
    /// The extracted file of an attachment; none when there is no row, no regular file or no data.
    /// Throws `manifestUnreadable` for a path without a row in a damaged file index, which may
    /// have lost it.
    [[nodiscard]] std::optional<std::filesystem::path> attachmentURL(std::string_view attachmentPath);
    /// Whether the attachment's data is present (or it is recorded empty), or may be: a damaged
    /// file index may have lost its row. Never throws.
    [[nodiscard]] bool hasAttachmentData(std::string_view attachmentPath);
    /// Writes the row's plain data to `destination` through a sibling temporary file renamed
    /// into place; false (nothing written) when the data is missing. A failure leaves whatever
    /// was at the destination untouched.
    [[nodiscard]] bool exportAttachment(const BackupFileEntry& row, const std::filesystem::path& destination);
    /// The backup's own stored data file of a row (encrypted in an encrypted backup).
    [[nodiscard]] std::optional<std::filesystem::path> storedFileURL(std::string_view domain,
                                                                     std::string_view relativePath);

    /// The data file of exactly 40 ASCII hex digits, two-level place first, then flat; only a
    /// regular file inside the backup folder counts. Throws `invalidFileID`.
    [[nodiscard]] std::optional<std::filesystem::path> dataFileURL(std::string_view fileID) const;
    /// The row's unwrapped file key; the caller holds the lock. Throws `fileKeyUnavailable`.
    [[nodiscard]] SecretBuffer fileKey(const BackupFileEntry& row) const;
    /// Where the row's extracted file goes: files/<domain>/<path>, else by-id/<fileID>/<name>.
    [[nodiscard]] std::filesystem::path stagingURL(const BackupFileEntry& row) const;
    /// How much of a file is read, decrypted or copied at a time.
    static constexpr std::size_t chunkSize = 1048576;
    /// Whether the row has data to extract; the caller holds the lock.
    [[nodiscard]] bool hasData(const BackupFileEntry& row) const;

private:
    IPhoneBackup() = default;
    void closeLocked();
    void wipeClassKeys();
    /// The checks of extraction and export under the lock: the data file and the key.
    struct Plan {
        std::optional<std::filesystem::path> data;
        std::optional<SecretBuffer> key;
    };
    [[nodiscard]] Plan planLocked(const BackupFileEntry& row);
    /// Writes the row's plain data to an open descriptor; the caller removes what it made on failure.
    void produce(const BackupFileEntry& row, const Plan& plan, int output, const std::string& name) const;

    std::filesystem::path m_url;
    BackupSummary m_summary;
    std::filesystem::path m_temporaryDirectory;
    mutable std::mutex m_lock;
    std::optional<Bytes> m_keyBagData;
    std::optional<Bytes> m_manifestKey;
    BackupKeyBag::ClassKeys m_classKeys;
    std::unique_ptr<BackupSQLite> m_manifest;
    std::optional<std::string> m_fileIndexProblem;
    std::unordered_map<BackupPath, std::filesystem::path> m_extracted;
    std::shared_ptr<const std::map<std::string, BackupFileEntry>> m_attachmentIndex;  // keyed by NFC path
    bool m_isClosed = false;
    int m_folderLock = -1;  // the lock file of a folder made under a given root
};
}  // namespace pelliton
