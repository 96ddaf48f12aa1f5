// Reads one chat of generated messages through MessagesDBSource::readChatContents and through a
// bare sqlite3_step loop over the same messages statement, in the same run. A third of the
// messages have archived bodies only, 5 % are reactions, 1 % have an attachment and 1 % are
// edited with summary info. Run with 100,000 and 200,000 messages: the ratio should stay at
// most about 3 and the time about double. The peak memory of one read is reported too.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include "bench/support/Comparison.h"
#include "bench/support/Memory.h"
#include "bench/support/SQLiteFixtures.h"
#include "messages/database/MessagesDBSource.h"
#include "tests/support/TypedStreamArchive.h"

namespace {
namespace fs = std::filesystem;

/// A database of one chat with `count` messages, made once per size for the whole run.
fs::path database(std::int64_t count) {
    static std::map<std::int64_t, fs::path> made;
    if (const auto found = made.find(count); found != made.end()) return found->second;
    const fs::path path = fs::temp_directory_path() / ("pelliton-chat-bench-" + std::to_string(::getpid()) +
                                                       "-" + std::to_string(count) + ".db");
    fs::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
    bench::execute(db,
                   R"(
        CREATE TABLE message (ROWID INTEGER PRIMARY KEY, guid TEXT, text TEXT, attributedBody BLOB,
            date INTEGER, date_edited INTEGER, is_from_me INTEGER, service TEXT,
            associated_message_guid TEXT, associated_message_type INTEGER, item_type INTEGER,
            handle_id INTEGER, message_summary_info BLOB);
        CREATE TABLE chat (ROWID INTEGER PRIMARY KEY, guid TEXT);
        CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER);
        CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, id TEXT);
        CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY, guid TEXT, filename TEXT, mime_type TEXT,
            total_bytes INTEGER, transfer_name TEXT);
        CREATE TABLE message_attachment_join (message_id INTEGER, attachment_id INTEGER);
        INSERT INTO chat VALUES (1, 'CHAT');
        INSERT INTO handle VALUES (1, '+12025550100');
        BEGIN;)");
    const auto body = tests::attributedStringArchive("an archived body of a message");
    const std::string summary =
        "<plist version=\"1.0\"><dict><key>ec</key><dict><key>0</key><array><dict><key>t</key><string>first "
        "draft</string><key>d</key><real>700000000</real></dict></array></dict></dict></plist>";
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(
        db,
        "INSERT INTO message VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'iMessage', ?8, ?9, 0, 1, ?10)",
        -1,
        &insert,
        nullptr);
    for (std::int64_t row = 1; row <= count; ++row) {
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
        const std::string guid = "G" + std::to_string(row);
        sqlite3_bind_int64(insert, 1, row);
        sqlite3_bind_text(insert, 2, guid.c_str(), -1, SQLITE_TRANSIENT);
        if (row % 3 == 0) {
            sqlite3_bind_blob(insert, 4, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_text(
                insert, 3, ("message text " + std::to_string(row)).c_str(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_bind_int64(insert, 5, 700000000000000000 + row * 1000000000);
        if (row % 100 == 7) {
            sqlite3_bind_int64(insert, 6, 700000000 + row);
            sqlite3_bind_blob(insert, 10, summary.data(), static_cast<int>(summary.size()), SQLITE_TRANSIENT);
        }
        sqlite3_bind_int64(insert, 7, row % 2);
        if (row % 20 == 5) {
            const std::string target = "p:0/G" + std::to_string(row - 1);
            sqlite3_bind_text(insert, 8, target.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 9, 2000 + row % 6);
        }
        if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
        if (row % 100 == 11) {
            bench::execute(db,
                           "INSERT INTO attachment VALUES (" + std::to_string(row) + ", 'A', '~/Library/x" +
                               std::to_string(row) + ".jpg', 'image/jpeg', 10, '')");
            bench::execute(db,
                           "INSERT INTO message_attachment_join VALUES (" + std::to_string(row) + ", " +
                               std::to_string(row) + ")");
        }
    }
    sqlite3_finalize(insert);
    bench::execute(db, "INSERT INTO chat_message_join SELECT 1, ROWID FROM message; COMMIT;");
    sqlite3_close(db);
    made.emplace(count, path);
    return path;
}

void readChat(benchmark::State& state) {
    const fs::path file = database(state.range(0));
    pelliton::MessagesDBSource source(
        file,
        pelliton::SourceInfo{},
        nullptr,
        nullptr,
        std::nullopt,
        [](std::string_view) { return pelliton::MessagesDBSource::AttachmentLocation::missing(); },
        true);
    const std::string statement = pelliton::MessagesDatabase::openInPlace(file)->messagesStatement();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
    std::size_t messages = 0;
    const auto ours = [&] {
        messages = source.readChatContents("CHAT", std::nullopt, std::nullopt).messages.size();
    };
    const auto bare = [&] {
        sqlite3_stmt* step = nullptr;
        sqlite3_prepare_v2(db, statement.c_str(), -1, &step, nullptr);
        sqlite3_bind_int64(step, 1, 1);
        std::size_t bytes = 0;
        while (sqlite3_step(step) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(step); ++column) {
                if (sqlite3_column_type(step, column) == SQLITE_BLOB) {
                    bytes += static_cast<std::size_t>(sqlite3_column_bytes(step, column));
                } else {
                    benchmark::DoNotOptimize(sqlite3_column_text(step, column));
                }
            }
        }
        sqlite3_finalize(step);
        benchmark::DoNotOptimize(bytes);
    };
    bench::compareInterleaved(state, "readChatContents", ours, "sqlite3_step", bare);
    sqlite3_close(db);
    state.counters["messages"] = static_cast<double>(messages);
    state.counters["peak_KiB"] = static_cast<double>(bench::peakResidentKiB(ours));
}
BENCHMARK(readChat)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(4);
}  // namespace
