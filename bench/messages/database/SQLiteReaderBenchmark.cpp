// Reads every row of a four-column table through SQLiteReader.query and through a bare
// sqlite3_step loop over the same statement, in the same run, into the same records.
// Run with 1,000,000 and 2,000,000 rows: the ratio stays near 1 and the time about doubles.
#include "messages/database/SQLiteReader.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include "bench/support/Comparison.h"
#include "bench/support/SQLiteFixtures.h"

namespace {
namespace fs = std::filesystem;

// Both sides of the comparison run this one text, against a generated file that database() writes
// once per size and Cleanup deletes at exit. The bare loop reads columns by position, 0 to 3, and
// the reader by name, so a change to the column list must be carried into both.
constexpr const char* statementText = "SELECT ROWID, date, text, is_from_me FROM message";

struct MessageRow {
    std::int64_t rowID = 0;
    double date = 0;
    std::string text;
    std::int64_t isFromMe = 0;
};

/// A database of `rows` messages, made once per size for the whole run.
fs::path database(std::int64_t rows) {
    static std::map<std::int64_t, fs::path> made;
    if (const auto found = made.find(rows); found != made.end()) return found->second;
    // The process ID keeps simultaneous runs apart and the row count keeps the sizes apart, as in
    // pelliton-bench-4242-1000000.db. Cleanup finds the files by this prefix, so the two must
    // change together.
    const fs::path path = fs::temp_directory_path() / ("pelliton-bench-" + std::to_string(::getpid()) + "-" +
                                                       std::to_string(rows) + ".db");
    // A file left by an earlier process with the same ID would already hold the table, and CREATE
    // TABLE would fail.
    fs::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
    bench::execute(
        db, "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, date REAL, text TEXT, is_from_me INTEGER)");
    // One transaction spans all the inserts; without it SQLite would commit each row separately,
    // which is far slower.
    bench::execute(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO message VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
    for (std::int64_t index = 1; index <= rows; ++index) {
        const std::string text = "Hi #" + std::to_string(index);  // short texts: no allocation per row
        sqlite3_bind_int64(insert, 1, index);
        sqlite3_bind_double(insert, 2, 6e8 + static_cast<double>(index));
        // The binding outlives sqlite3_reset, while the string dies at the end of each pass, so
        // SQLite is told to keep its own copy.
        sqlite3_bind_text(insert, 3, text.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 4, index % 2);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    // sqlite3_close refuses to close a connection that still has an unfinalized statement.
    sqlite3_finalize(insert);
    bench::execute(db, "COMMIT");
    sqlite3_close(db);
    made.emplace(rows, path);
    return path;
}

std::vector<MessageRow> readWithReader(pelliton::SQLiteReader& reader) {
    // Absent values become 0 or empty text, which is also what the bare loop stores for NULL, so
    // both build equal records.
    return reader.query(statementText, {}, [](const pelliton::SQLiteRow& row) {
        return std::optional(MessageRow{.rowID = row.int64("ROWID").value_or(0),
                                        .date = row.double_("date").value_or(0),
                                        .text = row.string("text").value_or(""),
                                        .isFromMe = row.int64("is_from_me").value_or(0)});
    });
}

std::vector<MessageRow> readWithBareLoop(sqlite3* db) {
    std::vector<MessageRow> rows;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, statementText, -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // The pointer lasts only until the next step or finalize, hence the copy into a string
        // below. It is null for a NULL column.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 2));
        rows.push_back(MessageRow{.rowID = sqlite3_column_int64(statement, 0),
                                  .date = sqlite3_column_double(statement, 1),
                                  .text = text ? std::string(text, sqlite3_column_bytes(statement, 2)) : "",
                                  .isFromMe = sqlite3_column_int64(statement, 3)});
    }
    sqlite3_finalize(statement);
    return rows;
}

void BM_QueryAgainstBareStepLoop(benchmark::State& state) {
    const fs::path path = database(state.range(0));
    const auto reader = pelliton::SQLiteReader::openInPlace(path);
    sqlite3* bare = nullptr;
    // SQLITE_OPEN_NOMUTEX drops the connection's own lock, so two threads must not use it at once.
    if (sqlite3_open_v2(path.c_str(), &bare, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        std::abort();
    }
    // Each call builds and destroys its whole vector, so both sides pay for the records as well as
    // the reading.
    bench::compareInterleaved(
        state,
        "query",
        [&] { benchmark::DoNotOptimize(readWithReader(*reader)); },
        "bare",
        [&] { benchmark::DoNotOptimize(readWithBareLoop(bare)); });
    state.counters["rows"] = static_cast<double>(state.range(0));
    sqlite3_close(bare);
}
BENCHMARK(BM_QueryAgainstBareStepLoop)
    ->Arg(1'000'000)
    ->Arg(2'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

/// Removes the generated databases when the run ends.
struct Cleanup {
    // Runs after main returns. The map in database() is created later than this object and so
    // destroyed earlier, which is why the folder is searched instead. An abort skips this and
    // leaves the files.
    ~Cleanup() {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), error)) {
            // The closing dash stops process 123 from matching the files of process 1234.
            if (entry.path().filename().string().starts_with("pelliton-bench-" + std::to_string(::getpid()) +
                                                             "-")) {
                fs::remove(entry.path(), error);
            }
        }
    }
} cleanup;
}  // namespace
