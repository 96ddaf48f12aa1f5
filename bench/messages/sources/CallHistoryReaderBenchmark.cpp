// Reads a generated call history of 100,000 and of 200,000 calls (rows in shuffled date order, so
// the sort does real work); the time should about double and the calls per second stay level.
#include "messages/sources/CallHistoryReader.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include "bench/support/SQLiteFixtures.h"

namespace {
namespace fs = std::filesystem;

/// The generated files, removed when the run ends.
struct MadeFiles {
    std::map<std::int64_t, fs::path> paths;
    // The error code overload is used because an exception must not leave a destructor. A file
    // that cannot be removed is passed over and the rest are still tried.
    ~MadeFiles() {
        std::error_code error;
        for (const auto& [calls, path] : paths) fs::remove(path, error);
    }
};

/// A call history of `calls` rows, made once per size for the whole run.
fs::path callHistory(std::int64_t calls) {
    // The library may call a benchmark function several times while it settles the iteration
    // count. The static map keeps those calls from generating the file again, and its destructor
    // runs at normal program exit.
    static MadeFiles madeFiles;
    auto& made = madeFiles.paths;
    if (const auto found = made.find(calls); found != made.end()) return found->second;
    const fs::path path = fs::temp_directory_path() / ("pelliton-bench-calls-" + std::to_string(::getpid()) +
                                                       "-" + std::to_string(calls) + ".storedata");
    // An old file of the same name would already contain the table and make CREATE TABLE fail.
    fs::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
    bench::execute(db,
                   R"(
            CREATE TABLE ZCALLRECORD (Z_PK INTEGER PRIMARY KEY, ZUNIQUE_ID, ZDATE, ZDURATION, ZORIGINATED,
                ZANSWERED, ZADDRESS, ZCALLTYPE, ZSERVICE_PROVIDER))");
    // One transaction holds all inserts. Without it SQLite would commit each row separately, which
    // is far slower.
    bench::execute(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(
        db, "INSERT INTO ZCALLRECORD VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (std::int64_t index = 1; index <= calls; ++index) {
        const std::string id = "5F0C2A1E-" + std::to_string(index);
        const std::string address = "+4477009" + std::to_string(10000 + index % 90000);
        sqlite3_bind_int64(insert, 1, index);
        // SQLite copies the text here because the string is gone after this pass, whereas the
        // literal bound to parameter 9 lasts and needs no copy.
        sqlite3_bind_text(insert, 2, id.c_str(), -1, SQLITE_TRANSIENT);
        // 7919 shares no factor with 100,000 or 200,000, so each remainder occurs exactly once and
        // no two calls have the same date. For 100,000 calls, index 12 gives 95,028 and index 13
        // gives 2,947.
        sqlite3_bind_double(insert, 3, 6e8 + static_cast<double>((index * 7919) % calls));
        sqlite3_bind_double(insert, 4, static_cast<double>(index % 600));
        sqlite3_bind_int64(insert, 5, index % 2);
        sqlite3_bind_int64(insert, 6, index % 3 == 0);
        sqlite3_bind_text(insert, 7, address.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 8, index % 5 == 0 ? 16 : 1);
        sqlite3_bind_text(insert, 9, "com.apple.Telephony", -1, SQLITE_STATIC);
        sqlite3_step(insert);
        // A reset is needed before the statement can take new values. Old bindings would survive
        // it, but all nine are bound again in each pass.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    bench::execute(db, "COMMIT");
    sqlite3_close(db);
    made.emplace(calls, path);
    return path;
}

void readCalls(benchmark::State& state) {
    // The reader is opened once outside the loop, so the time is that of readCalls alone.
    const auto reader = pelliton::CallHistoryReader::openInPlace(callHistory(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(reader->readCalls());
    // The library multiplies this by the iterations and divides by the time: 10 iterations over
    // 100,000 calls in 2 seconds show as 500,000 calls/s.
    state.counters["calls/s"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(readCalls)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
}  // namespace
