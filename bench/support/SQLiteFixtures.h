#pragma once

#include <cstdlib>
#include <string>

#include <sqlite3.h>

// Writing the benchmarks' generated databases; a failure there ends the run.
namespace bench {
inline void execute(sqlite3* db, const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
}

inline sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
    return statement;
}

/// Runs a bound statement to its end and readies it for the next bindings.
inline void step(sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE) std::abort();
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}
}  // namespace bench
