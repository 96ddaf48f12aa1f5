/*
 * Builds SQLite chat databases of a chosen size and offers two ways to read them: through the
 * library's message source and with bare SQLite as the yardstick. chatDatabase() writes a file on
 * the first call for a count and returns the same path afterwards. plainSource() wraps such a
 * file, while stepEveryColumn() needs a connection that the caller has opened and goes on owning.
 * The map of finished files is shared by all callers and has no lock, so databases must be
 * requested by one thread at a time.
 */
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include "bench/support/SQLiteFixtures.h"
#include "messages/database/MessagesDBSource.h"
#include "tests/support/TypedStreamArchive.h"

namespace bench {
/// The summary info of an edited message holding one earlier text, sent `seconds` after 2001.
inline std::string editSummary(const std::string& earlier, std::int64_t seconds) {
    // The text goes into the XML as it is, so it must not contain characters such as < or &. The
    // list under ec and 0 holds one entry, with the text as t and its time as d.
    return "<plist version=\"1.0\"><dict><key>ec</key><dict><key>0</key><array><dict><key>t</key><string>" +
           earlier + "</string><key>d</key><real>" + std::to_string(seconds) +
           "</real></dict></array></dict></dict></plist>";
}

/// A database of one chat ("CHAT") with `count` messages, made once per size for the whole run.
/// A third of the messages have archived bodies only, 5 % are reactions, 1 % have an
/// attachment and 1 % are edited with summary info.
inline std::filesystem::path chatDatabase(std::int64_t count) {
    // As a local static of an inline function, this is one map for the whole program, even when
    // several source files include the header.
    static std::map<std::int64_t, std::filesystem::path> made;
    if (const auto found = made.find(count); found != made.end()) return found->second;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("pelliton-chat-bench-" + std::to_string(::getpid()) + "-" + std::to_string(count) + ".db");
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
    // The script ends with BEGIN, so all the rows below belong to one transaction until the COMMIT
    // after the loop.
    execute(db,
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
    const std::string summary = editSummary("first draft", 700000000);
    sqlite3_stmt* insert = nullptr;
    // The parameter numbers drift from the column positions because the service is a literal: ?8
    // fills the ninth column, associated_message_guid, and ?10 the last, message_summary_info.
    // Each row has item type 0 and handle 1.
    sqlite3_prepare_v2(
        db,
        "INSERT INTO message VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'iMessage', ?8, ?9, 0, 1, ?10)",
        -1,
        &insert,
        nullptr);
    for (std::int64_t row = 1; row <= count; ++row) {
        sqlite3_reset(insert);
        // A reset keeps the old bindings. Without clearing them, row 3 would keep the text of row
        // 2 beside its archived body, and row 4 would keep that body beside its own text.
        sqlite3_clear_bindings(insert);
        const std::string guid = "G" + std::to_string(row);
        sqlite3_bind_int64(insert, 1, row);
        sqlite3_bind_text(insert, 2, guid.c_str(), -1, SQLITE_TRANSIENT);
        if (row % 3 == 0) {
            sqlite3_bind_blob(insert, 4, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
        } else {
            // The string is a temporary that ends with this statement, so SQLite must take its own
            // copy.
            sqlite3_bind_text(
                insert, 3, ("message text " + std::to_string(row)).c_str(), -1, SQLITE_TRANSIENT);
        }
        // This date goes up by 1,000,000,000 per row and date_edited by 1, so row 107 has
        // 700000107000000000 here and 700000107 there.
        sqlite3_bind_int64(insert, 5, 700000000000000000 + row * 1000000000);
        // Edits fall on remainder 7 of 100, attachments on 11 of 100 and reactions on 5 of 20.
        // These never meet, so no row has more than one of the three.
        if (row % 100 == 7) {
            sqlite3_bind_int64(insert, 6, 700000000 + row);
            sqlite3_bind_blob(insert, 10, summary.data(), static_cast<int>(summary.size()), SQLITE_TRANSIENT);
        }
        sqlite3_bind_int64(insert, 7, row % 2);
        if (row % 20 == 5) {
            // A reaction points to the row just before it: row 5 targets G4 and row 25 targets
            // G24. That row exists already and is never a reaction itself. These rows are odd, so
            // the types are 2001, 2003 and 2005.
            const std::string target = "p:0/G" + std::to_string(row - 1);
            sqlite3_bind_text(insert, 8, target.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 9, 2000 + row % 6);
        }
        if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
        if (row % 100 == 11) {
            // The attachment takes the message's row number as its own, so the join row simply
            // holds that number twice.
            execute(db,
                    "INSERT INTO attachment VALUES (" + std::to_string(row) + ", 'A', '~/Library/x" +
                        std::to_string(row) + ".jpg', 'image/jpeg', 10, '')");
            execute(db,
                    "INSERT INTO message_attachment_join VALUES (" + std::to_string(row) + ", " +
                        std::to_string(row) + ")");
        }
    }
    sqlite3_finalize(insert);
    // The insert statement is finalized first, so nothing is pending at the commit. A single
    // statement then puts all messages into chat 1.
    execute(db, "INSERT INTO chat_message_join SELECT 1, ROWID FROM message; COMMIT;");
    sqlite3_close(db);
    made.emplace(count, path);
    return path;
}

/// The baseline of a read: `statement` (the messages statement) stepped for chat 1 over every
/// column, as bare SQLite does it.
inline void stepEveryColumn(sqlite3* db, const std::string& statement) {
    sqlite3_stmt* step = nullptr;
    sqlite3_prepare_v2(db, statement.c_str(), -1, &step, nullptr);
    // The statement must take the chat's row ID as its first parameter.
    sqlite3_bind_int64(step, 1, 1);
    std::size_t bytes = 0;
    while (sqlite3_step(step) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(step); ++column) {
            // Blobs are counted by their length and not converted. Other columns are fetched as
            // text, so turning integers into text is part of the baseline's cost, and a null
            // column gives a null pointer.
            if (sqlite3_column_type(step, column) == SQLITE_BLOB) {
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(step, column));
            } else {
                benchmark::DoNotOptimize(sqlite3_column_text(step, column));
            }
        }
    }
    sqlite3_finalize(step);
    // Using the sum keeps the compiler from dropping the blob branch as dead work.
    benchmark::DoNotOptimize(bytes);
}
/// A source over `file` as this computer's database, with no contacts and every attachment missing.
inline pelliton::MessagesDBSource plainSource(const std::filesystem::path& file) {
    // The locator ignores the path it is given, so it never looks on disk for the made-up
    // attachment names in the generated rows.
    return pelliton::MessagesDBSource(
        file,
        pelliton::SourceInfo{},
        nullptr,
        nullptr,
        std::nullopt,
        [](std::string_view) { return pelliton::MessagesDBSource::AttachmentLocation::missing(); },
        true);
}
}  // namespace bench
