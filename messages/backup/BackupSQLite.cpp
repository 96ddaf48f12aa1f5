/*
 * Reads a backup's file index through one read-only SQLite handle and turns its rows into entries.
 * `open` builds and hardens the handle and hooks the query guard into SQLite's progress handler;
 * `openChecked` adds the table check and turns SQLite failures into `IPhoneBackupError`. `rows`
 * and `hasRows` share `run`, while `integrityProblem` steps its own statement without a deadline.
 * The guard is shared by every statement on the handle, armed just before stepping and disarmed
 * when the statement's scope ends, so statements must run one after another.
 */
#include "messages/backup/BackupSQLite.h"

#include <chrono>

#include <sqlite3.h>

#include "messages/backup/BackupMBFileRecord.h"
#include "messages/backup/IPhoneBackupError.h"
#include "messages/database/SQLiteReader.h"
#include "platform/Cancellation.h"

namespace pelliton {
namespace {
std::string textColumn(sqlite3_stmt* statement, int column) {
    // The text is fetched before its length: the first call may convert the value to UTF-8, and
    // the byte count must be that of the converted text. A NULL column gives an empty string.
    const auto* text = sqlite3_column_text(statement, column);
    const int length = sqlite3_column_bytes(statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(std::max(length, 0)))
                : std::string();
}

// Relies on the column order fileID, domain, relativePath, flags, file in the caller's SELECT.
BackupFileEntry entryFromRow(sqlite3_stmt* statement) {
    BackupFileEntry entry{
        .fileID = textColumn(statement, 0),
        .domain = textColumn(statement, 1),
        .relativePath = textColumn(statement, 2),
        .flags = sqlite3_column_int64(statement, 3),
    };
    const auto blob = blobColumnData(4, statement);
    // A missing, empty or undecodable record does not drop the row: the entry keeps its default
    // size, protection class and key.
    if (blob && !blob->empty()) {
        if (const auto record = BackupMBFileRecord::decode(*blob)) {
            entry.size = record->size;
            entry.protectionClass = static_cast<std::uint32_t>(record->protectionClass);
            entry.encryptionKey = record->encryptionKey;
        }
    }
    return entry;
}

/// Keeps the guard's deadline in the distant future outside a statement, and finalises it.
struct StatementScope {
    SQLiteQueryGuard& guard;
    sqlite3_stmt* statement;
    ~StatementScope() {
        // Runs on a return and on a throw alike, so no path leaves the guard armed or the
        // statement open.
        guard.disarm();
        sqlite3_finalize(statement);
    }
};
}  // namespace

std::unique_ptr<BackupSQLite> BackupSQLite::open(const std::filesystem::path& url) {
    std::unique_ptr<BackupSQLite> database(new BackupSQLite);
    sqlite3* handle = nullptr;
    const int result = SQLiteReader::openHandle(url, /*readWrite=*/false, &handle);
    if (result != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; its message is copied here
        // because closing the handle frees it.
        const std::string message =
            handle ? sqlite3_errmsg(handle) : "open failed (" + std::to_string(result) + ")";
        sqlite3_close(handle);
        throw Failure(message);
    }
    // From here the object owns the handle, so a later throw closes it through the destructor.
    database->m_db = handle;
    SQLiteReader::applyHardening(handle, /*strict=*/false);
    // SQLite calls the guard about every 1000 virtual machine steps; a non-zero answer ends the
    // statement with SQLITE_INTERRUPT. The guard's address stays valid because the object lives on
    // the heap and cannot be copied.
    sqlite3_progress_handler(handle, 1000, &SQLiteQueryGuard::progressHandler, &database->m_queryGuard);
    // The schema loads here, under the lenient limits and a deadline; a foreign file is caught
    // by the table check.
    database->m_queryGuard.arm();
    (void)sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    database->m_queryGuard.disarm();
    SQLiteReader::applyHardening(handle, /*strict=*/true);
    return database;
}

std::unique_ptr<BackupSQLite> BackupSQLite::openChecked(const std::filesystem::path& url) {
    try {
        std::unique_ptr<BackupSQLite> database = open(url);
        // A file that is not a database fails in this query, and its `Failure` becomes
        // `manifestUnreadable` below.
        if (!database->hasRows("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {"Files"}))
            throw IPhoneBackupError::manifestUnreadable("no Files table");
        return database;
    } catch (const IPhoneBackupError&) {
        throw;
    } catch (const platform::Cancelled&) {
        // Passed on unchanged, so that a cancelled task is not reported as an unreadable manifest.
        throw;
    } catch (const std::exception& error) {
        throw IPhoneBackupError::manifestUnreadable(error.what());
    }
}

// sqlite3_close refuses a handle with open statements; `StatementScope` has finalised them by now.
BackupSQLite::~BackupSQLite() { sqlite3_close(m_db); }

void BackupSQLite::rows(std::string_view sql, const std::vector<std::string>& arguments,
                        std::vector<BackupFileEntry>& into) {
    run(sql, arguments, &into, nullptr);
}

bool BackupSQLite::hasRows(std::string_view sql, const std::vector<std::string>& arguments) {
    bool found = false;
    // The statement runs to its end even after a first row, so a failure on a later row still
    // throws.
    run(sql, arguments, nullptr, &found);
    return found;
}

std::optional<std::string> BackupSQLite::integrityProblem() {
    sqlite3_stmt* statement = nullptr;
    // The argument 1 makes SQLite stop at the first problem. A failure to prepare is returned as
    // the problem, not thrown.
    if (sqlite3_prepare_v2(m_db, "PRAGMA quick_check(1)", -1, &statement, nullptr) != SQLITE_OK ||
        !statement) {
        sqlite3_finalize(statement);
        return std::string(sqlite3_errmsg(m_db));
    }
    const StatementScope scope{m_queryGuard, statement};
    m_queryGuard.armWithoutDeadline();  // a whole file is read, however large: a deadline proves nothing
    std::optional<std::string> problem;
    int result;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        const std::string line = textColumn(statement, 0);
        // A sound file gives the single row "ok"; any other text describes damage.
        if (line != "ok" && !problem) problem = line;
    }
    if (result == SQLITE_DONE) return problem;
    if (result == SQLITE_INTERRUPT && m_queryGuard.stop == SQLiteQueryGuard::Stop::cancelled)
        throw platform::Cancelled();
    // A check that breaks off for another reason counts as damage too, reported in SQLite's words.
    return std::string(sqlite3_errmsg(m_db));
}

void BackupSQLite::run(std::string_view sql, const std::vector<std::string>& arguments,
                       std::vector<BackupFileEntry>* into, bool* found) {
    sqlite3_stmt* statement = nullptr;
    // The length is passed because a string_view need not end in a NUL.
    if (sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) !=
            SQLITE_OK ||
        !statement) {
        sqlite3_finalize(statement);
        throw Failure(sqlite3_errmsg(m_db));
    }
    const StatementScope scope{m_queryGuard, statement};
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        // SQLite numbers parameters from 1, so arguments[0] fills the first "?".
        sqlite3_bind_text(statement,
                          static_cast<int>(index + 1),
                          arguments[index].data(),
                          static_cast<int>(arguments[index].size()),
                          SQLITE_TRANSIENT);
    }
    m_queryGuard.arm();
    int result;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        // Rows are appended as they come: after a throw, `into` still holds those read before it.
        if (into) into->push_back(entryFromRow(statement));
        if (found) *found = true;
    }
    if (result == SQLITE_DONE) return;
    // The deadline and a cancellation both end in SQLITE_INTERRUPT; the guard's `stop` tells them
    // apart, and a passed deadline becomes a `Failure`.
    if (result == SQLITE_INTERRUPT && m_queryGuard.stop == SQLiteQueryGuard::Stop::cancelled)
        throw platform::Cancelled();
    // The message is copied into the exception before unwinding finalises the statement.
    throw Failure(sqlite3_errmsg(m_db));
}
}  // namespace pelliton
