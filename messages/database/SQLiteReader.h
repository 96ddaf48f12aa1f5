#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "messages/database/SQLiteQueryGuard.h"
#include "messages/database/SQLiteReaderError.h"
#include "messages/database/SQLiteRow.h"
#include "messages/database/SQLiteValue.h"
#include "platform/RegularFile.h"

struct sqlite3;

namespace pelliton {
/// The one way into a foreign SQLite database: a private snapshot copy (or a file that is
/// already private), opened hardened and query-only, every statement under a deadline and
/// task cancellation.
///
/// One thread uses a reader at a time: queries take no lock, so callers serialise every
/// statement and `close` with their own locks.
class SQLiteReader {
public:
    /// Called after each copy attempt with its 1-based number.
    using Progress = std::function<void(std::int64_t attempt)>;
    /// An opened identity: device (as 32 bits) and inode of a regular file, by `lstat`.
    using FileIdentity = std::vector<std::uint64_t>;
    struct OpenedIdentity {
        std::optional<FileIdentity> main;
        std::optional<FileIdentity> wal;
    };

    /// Copies the file and its "-wal" and "-shm" into a private folder, again while the source
    /// keeps changing (attempts below 1 make one), and opens the copy. Throws `SQLiteReaderError`,
    /// or `TemporaryStorage::NoPrivateFolderError` when there is no folder to copy into.
    [[nodiscard]] static std::unique_ptr<SQLiteReader> openCopy(const std::filesystem::path& url,
                                                                std::int64_t attempts = 3,
                                                                const Progress& progress = {});
    /// Opens a file that is already private, without copying. Throws `SQLiteReaderError`.
    [[nodiscard]] static std::unique_ptr<SQLiteReader> openInPlace(const std::filesystem::path& url);
    /// A second connection to the file this reader opened, the same way (the same "-wal" verdict
    /// and deadline), for statements another thread runs meanwhile. It owns no private folder:
    /// it must be closed before this reader is. Throws as opening does.
    [[nodiscard]] std::unique_ptr<SQLiteReader> openSibling() const;

    ~SQLiteReader();
    SQLiteReader(const SQLiteReader&) = delete;
    SQLiteReader& operator=(const SQLiteReader&) = delete;

    /// Closes the connection and removes the private folder; a second call changes nothing.
    void close();
    [[nodiscard]] bool isClosed() const;
    /// Whether the opened file and its "-wal" still have the identities recorded at opening.
    [[nodiscard]] bool isSourceUnchanged() const;

    [[nodiscard]] const std::filesystem::path& originalURL() const { return m_originalURL; }
    [[nodiscard]] const std::filesystem::path& copyURL() const { return m_copyURL; }
    [[nodiscard]] const std::optional<std::filesystem::path>& tempDirectory() const {
        return m_tempDirectory;
    }
    [[nodiscard]] std::int64_t copyAttempts() const { return m_copyAttempts; }
    [[nodiscard]] const std::optional<std::string>& snapshotIssue() const { return m_snapshotIssue; }
    [[nodiscard]] const std::optional<std::string>& walIssue() const { return m_walIssue; }
    /// Whether the connection reads changes from a "-wal" beside the file.
    [[nodiscard]] bool readsLog() const;
    /// Opens the file again without its "-wal", for a log that belongs to another database;
    /// the "-wal" issue then says so. Throws as opening does.
    void reopenWithoutLog();
    /// Whether the "-wal" was left unread because it did not match the database.
    [[nodiscard]] bool isLogIgnored() const { return m_logIgnored; }
    /// Whether the connection was opened read-only through "?immutable=1".
    [[nodiscard]] bool isImmutable() const { return m_immutable; }
    [[nodiscard]] SQLiteQueryGuard& queryGuard() { return *m_queryGuard; }

    // Typed queries.

    /// Runs the first statement of `sql` with `arguments` bound from position 1 and returns
    /// the present results of `mapper` (SQLiteRow → std::optional<T>) in row order. Throws
    /// `SQLiteReaderError`, `platform::Cancelled` or what the mapper throws.
    template <class Mapper>
    [[nodiscard]] auto query(std::string_view sql, const std::vector<SQLiteValue>& arguments,
                             Mapper&& mapper) {
        using Result = typename std::invoke_result_t<Mapper&, const SQLiteRow&>::value_type;
        std::vector<Result> results;
        run(sql, arguments, [&](const SQLiteRow& row) {
            if (auto result = mapper(row)) results.push_back(std::move(*result));
        });
        return results;
    }
    /// Whether a table of that name (any case) exists; false when the test fails.
    [[nodiscard]] bool tableExists(std::string_view name);
    /// As `tableExists`, but a failing test throws.
    [[nodiscard]] bool checkTableExists(std::string_view name);
    /// The required names the database has no table for, in order; throws when the table
    /// list cannot be read.
    [[nodiscard]] std::vector<std::string> missingTables(const std::vector<std::string>& required);
    /// The table's lower-cased column names, empty for a missing table; cached per table.
    [[nodiscard]] const std::set<std::string>& columns(std::string_view table);
    /// The first problem SQLite's own quick check finds in the opened file, as SQLite words it
    /// (its error, when the check cannot read the file); none when it finds none. The check takes
    /// the time it needs, past the query deadline; only a cancellation stops it
    /// (`platform::Cancelled`).
    [[nodiscard]] std::optional<std::string> integrityProblem();
    /// The first of `tables` (those that exist and have rowids) whose rows and an index of theirs
    /// disagree in number or in the sum of their row ids, as a text naming both; none when every
    /// index agrees. Pages of two generations of the file (an older file beside a newer "-wal")
    /// pass the quick check, which reads no index against its table. One scan of each table and
    /// of each of its full indexes; only a cancellation stops it (`platform::Cancelled`).
    [[nodiscard]] std::optional<std::string> indexProblem(std::span<const std::string_view> tables);
    /// "alias.column AS output" when the table has the column, else "NULL AS output".
    [[nodiscard]] std::string selectExpression(std::string_view column, std::string_view table,
                                               std::string_view alias,
                                               std::optional<std::string_view> outputName = std::nullopt);

    // Shared with the other readers of foreign databases.

    /// Whether a connection reads the file's "-wal" as SQLite finds it, or the file alone.
    enum class Log { asFound, ignored };
    /// `sqlite3_open_v2` of the file, through "?immutable=1" (which reads no "-wal") when
    /// `needsImmutableOpen` holds or the log is to be ignored; a handle may come back with an
    /// error code. Returns the result code.
    static int openHandle(const std::filesystem::path& url, bool readWrite, sqlite3** handle,
                          bool* immutable = nullptr, Log log = Log::asFound);
    /// Defensive mode, no triggers or views, untrusted schema and the strict or lenient limits.
    static void applyHardening(sqlite3* handle, bool strict);
    /// Opens, hardens, validates and makes query-only; on failure closes the handle, removes
    /// `privateFolder` and throws `openFailed`, or `platform::Cancelled` when the task was
    /// cancelled meanwhile.
    [[nodiscard]] static sqlite3* openDatabase(const std::filesystem::path& url,
                                               const std::optional<std::filesystem::path>& privateFolder,
                                               SQLiteQueryGuard& guard, bool* immutable = nullptr,
                                               Log log = Log::asFound);
    [[nodiscard]] static std::optional<FileIdentity> fileIdentity(const std::filesystem::path& url);
    /// A regular file (no final link) whose header says WAL mode (format versions 2 and 2).
    [[nodiscard]] static bool isWALModeDatabase(const std::filesystem::path& url);
    /// A WAL-mode database without a "-wal" of at least one byte.
    [[nodiscard]] static bool needsImmutableOpen(const std::filesystem::path& url);

    // The "-wal" check.

    /// The problem of a "-wal" file as a text naming it; nothing when it is missing or valid.
    [[nodiscard]] static std::optional<std::string> walIssue(const std::filesystem::path& walURL);
    /// Checks an open "-wal" against the published format; throws `SafeFileError` when a read fails.
    [[nodiscard]] static std::optional<std::string> validateWAL(platform::RegularFile& file,
                                                                const std::string& name);

private:
    SQLiteReader();
    void run(std::string_view sql, const std::vector<SQLiteValue>& arguments,
             const std::function<void(const SQLiteRow&)>& onRow);

    std::filesystem::path m_originalURL;
    std::filesystem::path m_copyURL;
    std::optional<std::filesystem::path> m_tempDirectory;
    sqlite3* m_db = nullptr;
    std::map<std::string, std::set<std::string>> m_columnCache;
    mutable std::mutex m_lock;
    std::unique_ptr<SQLiteQueryGuard> m_queryGuard;
    std::int64_t m_copyAttempts = 1;
    std::optional<std::string> m_snapshotIssue;
    std::optional<std::string> m_walIssue;
    bool m_logIgnored = false;
    OpenedIdentity m_openedIdentity;
    bool m_immutable = false;
    // Set while a statement runs, so that a debug build catches `close` from inside one.
    std::atomic<bool> m_statementRunning = false;
};

/// Counts the failed calls of the four hardening settings; -1 for no handle.
int hardenSQLiteConnection(sqlite3* handle);

/// The required names, in order and as written, whose lower-cased form is not in `existing`.
[[nodiscard]] std::vector<std::string> missingTableNames(const std::vector<std::string>& required,
                                                         const std::set<std::string>& existing);
}  // namespace pelliton
