#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "messages/backup/BackupFileEntry.h"
#include "messages/database/SQLiteQueryGuard.h"

struct sqlite3;

namespace pelliton {
/// A read-only, hardened SQLite handle on the private copy of a backup's file index, every
/// statement under the query guard's deadline and the task's cancellation. No lock of its own:
/// the owning backup serialises every use.
class BackupSQLite {
public:
    /// A SQLite failure; what() is SQLite's message alone.
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    /// Opens read-only (immutable when the reader's rule says so); throws `Failure`. A file
    /// that is not a database opens: the table check finds it.
    [[nodiscard]] static std::unique_ptr<BackupSQLite> open(const std::filesystem::path& url);
    /// As `open`, then requires a table named "Files"; every failure is an `IPhoneBackupError`.
    [[nodiscard]] static std::unique_ptr<BackupSQLite> openChecked(const std::filesystem::path& url);

    ~BackupSQLite();
    BackupSQLite(const BackupSQLite&) = delete;
    BackupSQLite& operator=(const BackupSQLite&) = delete;

    /// Appends one entry per row of a Files query (fileID, domain, relativePath, flags, file).
    /// Throws `Failure` or `platform::Cancelled`.
    void rows(std::string_view sql, const std::vector<std::string>& arguments,
              std::vector<BackupFileEntry>& into);
    /// Whether the statement gives at least one row; throws as `rows`.
    [[nodiscard]] bool hasRows(std::string_view sql, const std::vector<std::string>& arguments);
    /// The first problem SQLite's own quick check finds in the file, as SQLite words it (its
    /// error, when the check cannot read the file); none for a sound file. The check takes the time
    /// it needs: only a cancellation stops it (`platform::Cancelled`).
    [[nodiscard]] std::optional<std::string> integrityProblem();

private:
    BackupSQLite() = default;
    void run(std::string_view sql, const std::vector<std::string>& arguments,
             std::vector<BackupFileEntry>* into, bool* found);

    sqlite3* m_db = nullptr;
    SQLiteQueryGuard m_queryGuard;
};
}  // namespace pelliton
