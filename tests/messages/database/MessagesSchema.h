#pragma once

#include <string_view>

namespace pelliton::testing {
/// The tables of a Messages database with attachments, as the library reads them.
inline constexpr std::string_view messagesTables =
    R"(
    CREATE TABLE message (ROWID INTEGER PRIMARY KEY, guid TEXT, text TEXT, date INTEGER, is_from_me INTEGER,
        service TEXT, item_type INTEGER, group_action_type INTEGER, group_title TEXT, handle_id INTEGER,
        other_handle INTEGER, destination_caller_id TEXT);
    CREATE TABLE chat (ROWID INTEGER PRIMARY KEY, guid TEXT, chat_identifier TEXT, display_name TEXT,
        style INTEGER);
    CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER);
    CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, id TEXT);
    CREATE TABLE chat_handle_join (chat_id INTEGER, handle_id INTEGER);
    CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY, guid TEXT, filename TEXT, mime_type TEXT,
        total_bytes INTEGER, transfer_name TEXT);
    CREATE TABLE message_attachment_join (message_id INTEGER, attachment_id INTEGER);)";
}  // namespace pelliton::testing
