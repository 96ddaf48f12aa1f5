// Lists the conversations of a database and reads its one chat, whose 2,000 messages all come from
// one handle: an ordinary number (Arg 0) or a handle of 30 MB (Arg 1), which is refused. Joined
// to every message, such a handle once cost its size again per row (36-53 s and 1.66 GB to list);
// now the refused handle costs one reading of its bytes, not one per message.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include "bench/support/ChatDatabase.h"
#include "bench/support/Memory.h"
#include "bench/support/SQLiteFixtures.h"
#include "messages/database/MessagesDBSource.h"

namespace {
namespace fs = std::filesystem;

constexpr std::int64_t messageCount = 2000;
constexpr std::int64_t hugeHandleBytes = 30 * 1024 * 1024;

fs::path database(bool hugeHandle) {
    static std::map<bool, fs::path> made;
    if (const auto found = made.find(hugeHandle); found != made.end()) return found->second;
    const fs::path path = fs::temp_directory_path() / ("pelliton-handle-bench-" + std::to_string(::getpid()) +
                                                       (hugeHandle ? "-huge" : "-plain") + ".db");
    fs::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
    bench::execute(db, R"(
        CREATE TABLE message (ROWID INTEGER PRIMARY KEY, guid TEXT, text TEXT, date INTEGER, handle_id INTEGER);
        CREATE TABLE chat (ROWID INTEGER PRIMARY KEY, guid TEXT, chat_identifier TEXT);
        CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER);
        CREATE TABLE chat_handle_join (chat_id INTEGER, handle_id INTEGER);
        CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, id TEXT);
        INSERT INTO chat VALUES (1, 'CHAT', 'chat1');
        INSERT INTO chat_handle_join VALUES (1, 1);)");
    bench::execute(db,
                   hugeHandle ? "INSERT INTO handle VALUES (1, '+1' || hex(zeroblob(" +
                                    std::to_string(hugeHandleBytes / 2) + ")))"
                              : "INSERT INTO handle VALUES (1, '+12025550100')");
    bench::execute(db,
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                       std::to_string(messageCount) +
                       ") INSERT INTO message SELECT i, 'G' || i, 'message ' || i, 700000000 + i, 1 FROM n;"
                       "INSERT INTO chat_message_join SELECT 1, ROWID FROM message;");
    sqlite3_close(db);
    made.emplace(hugeHandle, path);
    return path;
}

void listWithHandle(benchmark::State& state) {
    const fs::path file = database(state.range(0) != 0);
    std::size_t messages = 0;
    const auto read = [&] {
        pelliton::MessagesDBSource source = bench::plainSource(file);
        benchmark::DoNotOptimize(source.conversations());
        messages = source.readChatContents("CHAT", std::nullopt, std::nullopt).messages.size();
    };
    for (auto _ : state) read();
    state.counters["messages"] = static_cast<double>(messages);
    state.counters["added_KiB"] = static_cast<double>(bench::addedResidentKiB(read));
}
BENCHMARK(listWithHandle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace
