/*
 * Runs queries through one path and builds the schema lookups and damage checks on top of it.
 * `run` prepares, binds, arms the guard and steps, handing each row to a callback; callers here
 * that gather into a captured variable return an empty optional, so `query` collects nothing for
 * them. The kind of a `SQLiteReaderError` steers the damage checks: `openFailed` out of `run`
 * means a closed reader, `prepareFailed` a table or index that cannot be scanned as asked. Both
 * checks suspend the guard's deadline while they run.
 */
#include "messages/database/SQLiteReader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <sqlite3.h>

#include "platform/Cancellation.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
constexpr std::int64_t rowsBetweenCancellationChecks = 2000;

/// Lifts the query deadline while a check that proves nothing when cut short runs.
struct NoDeadline {
    SQLiteQueryGuard& guard;
    // Members initialise in declaration order, so `guard` is bound before its timeout is swapped
    // for infinity; the old value is kept here and put back even when a check throws.
    double timeout = std::exchange(guard.timeout, std::numeric_limits<double>::infinity());
    ~NoDeadline() { guard.timeout = timeout; }
};

/// The rows a scan of a table, or of an index of it, meets: their number and the sum of their ids.
struct Rows {
    std::int64_t count = 0;
    double rowIDs = 0;
    friend bool operator==(const Rows&, const Rows&) = default;
};

/// A table or index name as an SQL identifier, in double quotes.
std::string quotedName(std::string_view name) {
    // An inner quote is doubled, so a"b becomes "a""b" and cannot end the identifier early.
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + '"';
}

/// Finalizes the statement and disarms the guard on every way out of a query.
class StatementScope {
public:
    StatementScope(sqlite3_stmt* statement, SQLiteQueryGuard& guard, std::atomic<bool>& running)
        : m_statement(statement), m_guard(guard), m_running(running) {
        m_running = true;
    }
    // The running flag drops last, so finalizing still counts as part of the statement.
    ~StatementScope() {
        m_guard.disarm();
        sqlite3_finalize(m_statement);
        m_running = false;
    }
    // A copy would finalize the same statement twice.
    StatementScope(const StatementScope&) = delete;
    StatementScope& operator=(const StatementScope&) = delete;

private:
    sqlite3_stmt* m_statement;
    SQLiteQueryGuard& m_guard;
    std::atomic<bool>& m_running;
};

std::string timeoutText(double timeout) {
    // Bounded before the cast, since converting an infinite or out-of-range double to an integer
    // is undefined; 2.9 prints as 2.
    const double seconds = std::isfinite(timeout) ? std::clamp(timeout, 0.0, 1000000000.0) : 0.0;
    return "the query took longer than " + std::to_string(static_cast<std::int64_t>(seconds)) +
           " seconds and was stopped";
}

// Names on both sides of a comparison must be folded here, or the set lookups below miss them.
std::string lowercasedName(std::string_view name) {
    return platform::Unicode::isASCII(name) ? platform::Unicode::asciiLowercased(name)
                                            : platform::Unicode::lowercased(name);
}
}  // namespace

void SQLiteReader::run(std::string_view sql, const std::vector<SQLiteValue>& arguments,
                       const std::function<void(const SQLiteRow&)>& onRow) {
    if (m_db == nullptr) throw SQLiteReaderError(SQLiteReaderError::Case::openFailed, "closed");
    // A string_view need not end in a null byte, which SQLite relies on when given length -1.
    const std::string text(sql);
    sqlite3_stmt* statement = nullptr;
    // Text holding only blanks or a comment prepares with SQLITE_OK but yields no statement, so
    // the null handle is tested as well.
    if (const int prepared = sqlite3_prepare_v2(m_db, text.c_str(), -1, &statement, nullptr);
        prepared != SQLITE_OK || statement == nullptr) {
        sqlite3_finalize(statement);
        throw SQLiteReaderError(SQLiteReaderError::Case::prepareFailed, sqlite3_errmsg(m_db), text, prepared);
    }
    SQLiteQueryGuard& guard = *m_queryGuard;
    // Opened before binding, so that a throw from the mapper, a cancellation or a failed step also
    // releases the statement.
    const StatementScope scope(statement, guard, m_statementRunning);

    int position = 1;
    for (const SQLiteValue& argument : arguments) {
        switch (argument.kind()) {
            case SQLiteValue::Case::integer:
                sqlite3_bind_int64(statement, position, argument.integerValue());
                break;
            case SQLiteValue::Case::real:
                sqlite3_bind_double(statement, position, argument.realValue());
                break;
            case SQLiteValue::Case::text:
                // SQLITE_TRANSIENT makes SQLite take its own copy of the text during the call.
                sqlite3_bind_text(statement, position, argument.textValue().c_str(), -1, SQLITE_TRANSIENT);
                break;
            case SQLiteValue::Case::null: sqlite3_bind_null(statement, position); break;
        }
        ++position;
    }

    const SQLiteRow row(statement);
    guard.arm();
    for (std::int64_t rows = 0;;) {
        const int code = sqlite3_step(statement);
        if (code == SQLITE_ROW) {
            onRow(row);
            // Rows 2000, 4000 and so on check for cancellation here, besides the guard's own stop.
            if (++rows % rowsBetweenCancellationChecks == 0) platform::checkCancellation();
            continue;
        }
        if (code == SQLITE_DONE) return;
        if (code == SQLITE_INTERRUPT) {
            // The guard records why it interrupted. With no reason recorded, the interrupt is
            // reported below like any other step failure.
            switch (guard.stop) {
                case SQLiteQueryGuard::Stop::timedOut:
                    throw SQLiteReaderError(SQLiteReaderError::Case::stepFailed, timeoutText(guard.timeout));
                case SQLiteQueryGuard::Stop::cancelled: throw platform::Cancelled();
                case SQLiteQueryGuard::Stop::none: break;
            }
        }
        // The message is copied into the exception before unwinding finalizes the statement.
        throw SQLiteReaderError(SQLiteReaderError::Case::stepFailed, sqlite3_errmsg(m_db), {}, code);
    }
}

bool SQLiteReader::tableExists(std::string_view name) {
    try {
        return checkTableExists(name);
    } catch (const SQLiteReaderError&) {
        return false;
    }
}

bool SQLiteReader::checkTableExists(std::string_view name) {
    // Views do not count as tables here, and NOCASE folds ASCII letters only.
    const auto found = query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE",
                             {SQLiteValue::text(std::string(name))},
                             [](const SQLiteRow&) { return std::optional<bool>(true); });
    return !found.empty();
}

std::vector<std::string> SQLiteReader::missingTables(const std::vector<std::string>& required) {
    std::set<std::string> existing;
    (void)query("SELECT name FROM sqlite_master WHERE type = 'table'", {}, [&](const SQLiteRow& row) {
        if (auto name = row.string("name")) existing.insert(lowercasedName(*name));
        return std::optional<bool>();
    });
    return missingTableNames(required, existing);
}

std::optional<std::string> SQLiteReader::integrityProblem() {
    // One problem is enough to know, and the check stops at it. Stopped by the deadline it would
    // prove nothing, so it takes the time the whole file needs; only a cancellation ends it.
    const NoDeadline noDeadline{*m_queryGuard};
    std::optional<std::string> problem;
    try {
        (void)query("PRAGMA quick_check(1)", {}, [&](const SQLiteRow& row) {
            if (auto line = row.string("quick_check"); line && *line != "ok" && !problem) problem = line;
            return std::optional<bool>();
        });
    } catch (const SQLiteReaderError& error) {
        if (error.kind() == SQLiteReaderError::Case::openFailed) return std::nullopt;  // closed
        // A check that fails to run is itself the finding, so SQLite's message is returned as the
        // problem.
        return error.detail();
    }
    return problem;
}

std::optional<std::string> SQLiteReader::indexProblem(std::span<const std::string_view> tables) {
    const NoDeadline noDeadline{*m_queryGuard};
    const auto rowsThrough = [this](const std::string& from) {
        const auto found = query(
            "SELECT count(*) AS count, total(rowid) AS rowIDs FROM " + from, {}, [](const SQLiteRow& row) {
                return std::optional(Rows{row.int64("count").value_or(0), row.double_("rowIDs").value_or(0)});
            });
        return found.empty() ? Rows{} : found.front();
    };
    for (const std::string_view table : tables) {
        if (!tableExists(table)) continue;
        const std::string name = quotedName(table);
        std::optional<Rows> rows;
        try {
            // NOT INDEXED forces a scan of the table itself. Otherwise SQLite may count through an
            // index, and that index would be compared with itself.
            rows = rowsThrough(name + " NOT INDEXED");
        } catch (const SQLiteReaderError& error) {
            if (error.kind() == SQLiteReaderError::Case::prepareFailed) continue;          // no row ids
            if (error.kind() == SQLiteReaderError::Case::openFailed) return std::nullopt;  // closed
            return error.detail();
        }
        // A partial index holds only some rows; every other index holds one entry for each.
        std::vector<std::string> indexes;
        try {
            (void)query("PRAGMA index_list(" + name + ")", {}, [&](const SQLiteRow& row) {
                // A missing "partial" value reads as 0, so the index is treated as full.
                if (auto index = row.string("name"); index && row.int64("partial").value_or(0) == 0)
                    indexes.push_back(std::move(*index));
                return std::optional<bool>();
            });
        } catch (const SQLiteReaderError&) {
            continue;  // indexes that cannot be listed are left unchecked
        }
        for (const std::string& index : indexes) {
            try {
                // INDEXED BY makes preparation fail when SQLite cannot use that index, instead of
                // silently choosing another path; such an index is skipped below.
                if (rowsThrough(name + " INDEXED BY " + quotedName(index)) != *rows)
                    return "index " + index + " disagrees with the rows of table " + std::string(table);
            } catch (const SQLiteReaderError& error) {
                if (error.kind() == SQLiteReaderError::Case::prepareFailed) continue;  // cannot scan it
                if (error.kind() == SQLiteReaderError::Case::openFailed) return std::nullopt;
                return error.detail();
            }
        }
    }
    return std::nullopt;
}

// The returned reference stays valid while further tables are cached, because inserting into a
// std::map does not move its entries. "Chat" and "chat" share one entry.
const std::set<std::string>& SQLiteReader::columns(std::string_view table) {
    const std::string key = lowercasedName(table);
    if (const auto cached = m_columnCache.find(key); cached != m_columnCache.end()) return cached->second;
    std::set<std::string> names;
    try {
        (void)query("PRAGMA table_info(" + quotedName(table) + ")", {}, [&](const SQLiteRow& row) {
            if (auto name = row.string("name")) names.insert(lowercasedName(*name));
            return std::optional<bool>();
        });
    } catch (const SQLiteReaderError&) {
        // A table that cannot be described has the columns read so far: none, usually.
    }
    return m_columnCache.emplace(key, std::move(names)).first->second;
}

// Lets one SELECT serve schemas with and without a column, since the output name exists either
// way: column "text" with alias "m" gives "m.text AS text" or "NULL AS text". Column, alias and
// output name enter the SQL as written, so they must be plain identifiers.
std::string SQLiteReader::selectExpression(std::string_view column, std::string_view table,
                                           std::string_view alias,
                                           std::optional<std::string_view> outputName) {
    const std::string output(outputName.value_or(column));
    if (columns(table).contains(lowercasedName(column))) {
        return std::string(alias) + "." + std::string(column) + " AS " + output;
    }
    return "NULL AS " + output;
}

// `existing` must already be folded. Requiring "Message" and "chat" against {"chat"} returns
// "Message"; a name required twice is reported twice.
std::vector<std::string> missingTableNames(const std::vector<std::string>& required,
                                           const std::set<std::string>& existing) {
    std::vector<std::string> missing;
    for (const auto& name : required) {
        if (!existing.contains(lowercasedName(name))) missing.push_back(name);
    }
    return missing;
}
}  // namespace pelliton
