#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "bench/support/ChatDatabase.h"
#include "bench/support/MessageTexts.h"
#include "bench/support/Photos.h"
#include "bench/support/SQLiteFixtures.h"
#include "messages/records/Date.h"
#include "tests/support/TypedStreamArchive.h"

namespace bench {
/// A home folder as a user's looks to the library: "Library/Messages/chat.db" in write-ahead-log
/// mode with its newest rows still in the "-wal", the attachment files under
/// "Library/Messages/Attachments", and an address book naming most of the people.
struct MessagesHome {
    std::filesystem::path folder{};
    std::filesystem::path database{};
    /// The library's ID of the big group conversation.
    std::string conversationID{};
    /// The row IDs of its two member chats (the iMessage chat and the SMS one).
    std::vector<std::int64_t> memberChats{};
    /// The dates of its ordinary messages, seconds since 2001, in ascending order.
    std::vector<pelliton::Date> messageDates{};
};

namespace home_detail {
/// splitmix64: the same numbers on every machine and library.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    /// 0 ≤ value < bound.
    std::int64_t below(std::int64_t bound) {
        return static_cast<std::int64_t>(next() % std::uint64_t(bound));
    }
    /// True with the chance `percent` in a hundred (fractions allowed).
    bool chance(double percent) { return static_cast<double>(next() % 1'000'000) < percent * 10'000; }

private:
    std::uint64_t m_state;
};

// clang-format off
/// The tables of a recent Messages database, with the keys and indexes it has: the reader's plans
/// depend on them.
constexpr const char* schema = R"(
PRAGMA journal_mode = WAL;
CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, id TEXT NOT NULL, country TEXT, service TEXT NOT NULL,
    uncanonicalized_id TEXT, person_centric_id TEXT, UNIQUE (id, service));
CREATE TABLE chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, style INTEGER, state INTEGER,
    account_id TEXT, properties BLOB, chat_identifier TEXT, service_name TEXT, room_name TEXT, account_login TEXT,
    is_archived INTEGER DEFAULT 0, last_addressed_handle TEXT, display_name TEXT, group_id TEXT, is_filtered INTEGER DEFAULT 0,
    successful_query INTEGER, last_read_message_timestamp INTEGER DEFAULT 0);
CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, text TEXT, replace INTEGER DEFAULT 0,
    service_center TEXT, handle_id INTEGER DEFAULT 0, subject TEXT, country TEXT, attributedBody BLOB, version INTEGER DEFAULT 0,
    type INTEGER DEFAULT 0, service TEXT, account TEXT, account_guid TEXT, error INTEGER DEFAULT 0, date INTEGER,
    date_read INTEGER, date_delivered INTEGER, is_delivered INTEGER DEFAULT 0, is_finished INTEGER DEFAULT 0,
    is_emote INTEGER DEFAULT 0, is_from_me INTEGER DEFAULT 0, is_empty INTEGER DEFAULT 0, is_delayed INTEGER DEFAULT 0,
    is_auto_reply INTEGER DEFAULT 0, is_prepared INTEGER DEFAULT 0, is_read INTEGER DEFAULT 0, is_system_message INTEGER DEFAULT 0,
    is_sent INTEGER DEFAULT 0, has_dd_results INTEGER DEFAULT 0, cache_has_attachments INTEGER DEFAULT 0,
    item_type INTEGER DEFAULT 0, other_handle INTEGER DEFAULT 0, group_title TEXT, group_action_type INTEGER DEFAULT 0,
    share_status INTEGER DEFAULT 0, share_direction INTEGER DEFAULT 0, is_expirable INTEGER DEFAULT 0,
    expire_state INTEGER DEFAULT 0, message_action_type INTEGER DEFAULT 0, message_source INTEGER DEFAULT 0,
    associated_message_guid TEXT, associated_message_type INTEGER DEFAULT 0, balloon_bundle_id TEXT, payload_data BLOB,
    expressive_send_style_id TEXT, associated_message_range_location INTEGER DEFAULT 0,
    associated_message_range_length INTEGER DEFAULT 0, time_expressive_send_played INTEGER, message_summary_info BLOB,
    ck_sync_state INTEGER DEFAULT 0, ck_record_id TEXT, ck_record_change_tag TEXT, destination_caller_id TEXT,
    is_corrupt INTEGER DEFAULT 0, reply_to_guid TEXT, sort_id INTEGER, is_spam INTEGER DEFAULT 0,
    has_unseen_mention INTEGER DEFAULT 0, thread_originator_guid TEXT, thread_originator_part TEXT,
    syndication_ranges TEXT, synced_syndication_ranges TEXT, was_deduplicated INTEGER DEFAULT 0,
    is_stewie INTEGER DEFAULT 0, is_kt_verified INTEGER DEFAULT 0, date_retracted INTEGER DEFAULT 0,
    date_edited INTEGER DEFAULT 0, associated_message_emoji TEXT);
CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, created_date INTEGER DEFAULT 0,
    start_date INTEGER DEFAULT 0, filename TEXT, uti TEXT, mime_type TEXT, transfer_state INTEGER DEFAULT 0,
    is_outgoing INTEGER DEFAULT 0, user_info BLOB, transfer_name TEXT, total_bytes INTEGER DEFAULT 0,
    is_sticker INTEGER DEFAULT 0, sticker_user_info BLOB, attribution_info BLOB, hide_attachment INTEGER DEFAULT 0,
    ck_sync_state INTEGER DEFAULT 0, ck_server_change_token_blob BLOB, ck_record_id TEXT, original_guid TEXT UNIQUE NOT NULL,
    is_commsafety_sensitive INTEGER DEFAULT 0);
CREATE TABLE chat_handle_join (chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE,
    handle_id INTEGER REFERENCES handle (ROWID) ON DELETE CASCADE, UNIQUE(chat_id, handle_id));
CREATE TABLE chat_message_join (chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE,
    message_id INTEGER REFERENCES message (ROWID) ON DELETE CASCADE, message_date INTEGER DEFAULT 0,
    PRIMARY KEY (chat_id, message_id));
CREATE TABLE message_attachment_join (message_id INTEGER REFERENCES message (ROWID) ON DELETE CASCADE,
    attachment_id INTEGER REFERENCES attachment (ROWID) ON DELETE CASCADE, UNIQUE(message_id, attachment_id));
CREATE INDEX chat_message_join_idx_message_date_id_chat_id ON chat_message_join(chat_id, message_date, message_id);
CREATE INDEX chat_message_join_idx_message_id_only ON chat_message_join(message_id);
CREATE INDEX message_attachment_join_idx_message_id ON message_attachment_join(message_id);
CREATE INDEX message_idx_date ON message(date);
CREATE INDEX message_idx_handle ON message(handle_id, date);
CREATE INDEX message_idx_associated_message2 ON message(associated_message_guid) WHERE associated_message_guid IS NOT NULL;
)";

constexpr const char* insertMessageSQL = R"(INSERT INTO message (ROWID, guid, text, attributedBody, date, date_read,
    date_delivered, is_from_me, service, account, handle_id, item_type, other_handle, group_title, group_action_type,
    associated_message_guid, associated_message_type, associated_message_emoji, thread_originator_guid,
    message_summary_info, destination_caller_id, date_retracted, date_edited, cache_has_attachments)
    VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24))";
// clang-format on

constexpr std::int64_t nanoseconds = 1'000'000'000;
constexpr const char* owner = "+12025550123";

/// The people of the home: the first five are in the big group.
const std::vector<std::string>& people() {
    static const std::vector<std::string> handles = [] {
        std::vector<std::string> made{
            "+12025550141", "ann.lee@example.org", "+447700900231", "+12025550177", "kofi@example.net"};
        for (int index = 0; index < 400; ++index) made.push_back("+1303555" + std::to_string(1000 + index));
        return made;
    }();
    return handles;
}

/// The photos the home's pictures are, as a phone's conversation holds them: 12 megapixels, most
/// JPEG and about one in seven HEIC, a third taken upright (turned by their orientation). There
/// are as many as the middle of the conversation holds pictures (about 200), so no two pictures
/// exported from there are the same photo.
inline constexpr std::int64_t distinctPhotos = 256;

inline Photo homePhoto(std::int64_t index) {
    const std::int64_t variant = index % distinctPhotos;
    return Photo{.format = variant % 7 == 3 ? Photo::Format::heic : Photo::Format::jpeg,
                 .orientation = variant % 3 == 2 ? 6 : 1,
                 .variant = static_cast<std::uint64_t>(61'000 + variant)};
}

/// One small photo, 320 x 240 pixels, in the format of the photo `index`: pictures away from the
/// middle, which no benchmark exports, spare the disk 2 MB each.
inline Photo smallHomePhoto(std::int64_t index) {
    return Photo{.width = 320, .height = 240, .format = homePhoto(index).format, .variant = 1};
}

/// Inserts messages, their chat links and attachments (with their files) through prepared statements.
class Writer {
public:
    Writer(sqlite3* db, const std::filesystem::path& home, Random& random)
        : m_db(db),
          m_home(home),
          m_random(random),
          m_message(prepare(db, insertMessageSQL)),
          m_join(prepare(db, "INSERT INTO chat_message_join VALUES (?1, ?2, ?3)")),
          m_attachment(prepare(db,
                               "INSERT INTO attachment (ROWID, guid, original_guid, filename, mime_type, "
                               "transfer_name, total_bytes) VALUES (?1, ?2, ?2, ?3, ?4, ?5, ?6)")),
          m_attached(prepare(db, "INSERT INTO message_attachment_join VALUES (?1, ?2)")) {}
    ~Writer() {
        for (auto* statement : {m_message, m_join, m_attachment, m_attached}) sqlite3_finalize(statement);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    struct Row {
        std::int64_t date = 0;  // nanoseconds since 2001; 0 for none
        bool fromMe = false;
        std::int64_t handle = 0;
        std::string text{};
        bool archivedOnly = false;  // the text only in the archived body
        bool archivedToo = false;   // the text in both
        std::int64_t itemType = 0;
        std::int64_t otherHandle = 0;
        std::string groupTitle{};
        std::int64_t groupAction = 0;
        std::string reactionTarget{};
        std::int64_t reactionType = 0;
        std::string emoji{};
        std::string replyTo{};
        std::string summary{};
        std::int64_t edited = 0;     // nanoseconds since 2001; 0 for none
        std::int64_t retracted = 0;  // the same
        std::string service = "iMessage";
    };

    /// Inserts the row joined to `chats`; its GUID.
    std::string message(const Row& row, const std::vector<std::int64_t>& chats) {
        const std::int64_t rowID = ++m_rows;
        const std::string guid = guidOf("M", rowID);
        sqlite3_bind_int64(m_message, 1, rowID);
        bindText(m_message, 2, guid);
        if (!row.text.empty() && !row.archivedOnly) bindText(m_message, 3, row.text);
        if (!row.text.empty() && (row.archivedOnly || row.archivedToo)) {
            const auto body = tests::attributedStringArchive(row.text);
            sqlite3_bind_blob(m_message, 4, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
        }
        if (row.date) sqlite3_bind_int64(m_message, 5, row.date);
        if (row.date && !row.fromMe) sqlite3_bind_int64(m_message, 6, row.date + 40 * nanoseconds);
        if (row.date && row.fromMe) sqlite3_bind_int64(m_message, 7, row.date + 2 * nanoseconds);
        sqlite3_bind_int(m_message, 8, row.fromMe ? 1 : 0);
        bindText(m_message, 9, row.service);
        bindText(m_message, 10, std::string("e:") + owner);
        sqlite3_bind_int64(m_message, 11, row.fromMe ? 0 : row.handle);
        sqlite3_bind_int64(m_message, 12, row.itemType);
        sqlite3_bind_int64(m_message, 13, row.otherHandle);
        if (!row.groupTitle.empty()) bindText(m_message, 14, row.groupTitle);
        sqlite3_bind_int64(m_message, 15, row.groupAction);
        if (!row.reactionTarget.empty()) bindText(m_message, 16, row.reactionTarget);
        sqlite3_bind_int64(m_message, 17, row.reactionType);
        if (!row.emoji.empty()) bindText(m_message, 18, row.emoji);
        if (!row.replyTo.empty()) bindText(m_message, 19, row.replyTo);
        if (!row.summary.empty()) {
            sqlite3_bind_blob(
                m_message, 20, row.summary.data(), static_cast<int>(row.summary.size()), SQLITE_TRANSIENT);
        }
        bindText(m_message, 21, owner);
        sqlite3_bind_int64(m_message, 22, row.retracted);
        sqlite3_bind_int64(m_message, 23, row.edited);
        sqlite3_bind_int(m_message, 24, 0);
        step(m_message);
        for (const std::int64_t chat : chats) {
            sqlite3_bind_int64(m_join, 1, chat);
            sqlite3_bind_int64(m_join, 2, rowID);
            sqlite3_bind_int64(m_join, 3, row.date);
            step(m_join);
        }
        m_last = rowID;
        return guid;
    }

    /// Whether pictures attached now are photos of full size.
    bool fullPhotos = true;

    /// Attaches a file to the last message: a photo, a document, or a file that is gone.
    void attach() {
        const std::int64_t rowID = ++m_attachments;
        const std::string guid = guidOf("A", rowID);
        const std::int64_t kind = m_random.below(100);
        const bool picture = kind < 47;
        const Photo photo = fullPhotos ? homePhoto(m_pictures) : smallHomePhoto(m_pictures);
        if (picture) ++m_pictures;
        const bool heic = photo.format == Photo::Format::heic;
        const std::string name = picture ? "IMG_" + std::to_string(1000 + rowID) + (heic ? ".HEIC" : ".JPG")
                                 : kind < 67 ? "Scan " + std::to_string(rowID) + ".pdf"
                                 : kind < 87 ? "Audio Message " + std::to_string(rowID) + ".caf"
                                             : "Contact " + std::to_string(rowID) + ".vcf";
        const std::string mime = picture     ? (heic ? "image/heic" : "image/jpeg")
                                 : kind < 67 ? "application/pdf"
                                 : kind < 87 ? "audio/x-caf"
                                             : "text/vcard";
        const std::string folder =
            "Library/Messages/Attachments/" + hex2(rowID) + "/" + hex2(rowID >> 8) + "/" + guid;
        const std::filesystem::path file = m_home / folder / name;
        std::int64_t bytes = 0;
        if (!m_random.chance(2)) {  // some files were never downloaded
            std::filesystem::create_directories(file.parent_path());
            if (picture) {
                placePhoto(photo, file);
            } else {
                std::string content(static_cast<std::size_t>(2000 + m_random.below(30000)), '\0');
                for (char& c : content) c = static_cast<char>(m_random.next() & 0xFF);
                std::ofstream(file, std::ios::binary) << content;
            }
            bytes = static_cast<std::int64_t>(std::filesystem::file_size(file));
        }
        sqlite3_bind_int64(m_attachment, 1, rowID);
        bindText(m_attachment, 2, guid);
        bindText(m_attachment, 3, "~/" + folder + "/" + name);
        bindText(m_attachment, 4, mime);
        bindText(m_attachment, 5, name);
        sqlite3_bind_int64(m_attachment, 6, bytes);
        step(m_attachment);
        sqlite3_bind_int64(m_attached, 1, m_last);
        sqlite3_bind_int64(m_attached, 2, rowID);
        step(m_attached);
        execute(m_db, "UPDATE message SET cache_has_attachments = 1 WHERE ROWID = " + std::to_string(m_last));
    }

private:
    static void bindText(sqlite3_stmt* statement, int index, const std::string& text) {
        sqlite3_bind_text(statement, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    static std::string hex2(std::int64_t value) {
        static const char digits[] = "0123456789abcdef";
        return {digits[(value >> 4) & 15], digits[value & 15]};
    }
    static std::string guidOf(const char* kind, std::int64_t rowID) {
        std::string number = std::to_string(rowID);
        return std::string(kind) + "6F1C2E30-41A5-4D0B-9C2E-" + std::string(12 - number.size(), '0') + number;
    }

    sqlite3* m_db;
    std::filesystem::path m_home;
    Random& m_random;
    sqlite3_stmt* m_message;
    sqlite3_stmt* m_join;
    sqlite3_stmt* m_attachment;
    sqlite3_stmt* m_attached;
    std::int64_t m_rows = 0;
    std::int64_t m_attachments = 0;
    std::int64_t m_pictures = 0;
    std::int64_t m_last = 0;
};
}  // namespace home_detail

/// Writes a home into `folder` (which must be empty or missing), the same bytes from one `seed` on
/// every run. Its big group conversation ("Family", five people and the owner) holds about
/// `groupMessages` messages over four years: the iMessage chat, and an SMS chat of the same group
/// holding a tenth of them, a few joined to both. 40 % of the texts are stored only as archived
/// bodies and 20 % in both forms; 8 % of the rows are reactions (some removed, some with an
/// emoji), 1 % edited with an earlier version, 0.2 % unsent, 3 % replies, 3 % with attachments
/// (photos, documents, audio; 2 % of the files gone; photos of full size among the 12,000
/// messages in the middle, small ones elsewhere), 0.3 % group events (renames, members
/// added, removed and leaving, photo changes), a few rows without a date. Beside it, 300 small
/// chats with other people. The newest 500 rows stay in the "-wal".
inline MessagesHome writeMessagesHome(const std::filesystem::path& folder, std::int64_t groupMessages,
                                      std::uint64_t seed = 61) {
    using namespace home_detail;
    namespace fs = std::filesystem;
    MessagesHome home{.folder = folder, .database = folder / "Library/Messages/chat.db"};
    fs::create_directories(home.database.parent_path());
    Random random(seed);
    sqlite3* db = nullptr;
    if (sqlite3_open(home.database.c_str(), &db) != SQLITE_OK) std::abort();
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    execute(db, schema);
    execute(db, "BEGIN");
    const auto& handles = people();
    for (std::size_t index = 0; index < handles.size(); ++index) {
        const bool mail = handles[index].find('@') != std::string::npos;
        execute(db,
                "INSERT INTO handle (ROWID, id, country, service) VALUES (" + std::to_string(index + 1) +
                    ", '" + handles[index] + "', '" + (mail ? "" : "us") + "', 'iMessage')");
    }
    // The group, once as an iMessage chat and once as an SMS one.
    for (const auto& [rowID, service] : {std::pair{1, "iMessage"}, std::pair{2, "SMS"}}) {
        execute(
            db,
            std::string("INSERT INTO chat (ROWID, guid, style, chat_identifier, service_name, display_name, "
                        "group_id, last_addressed_handle, account_login) VALUES (") +
                std::to_string(rowID) + ", '" + service + ";+;chat861530412297', 43, 'chat861530412297', '" +
                service + "', 'Family', '2D1B5F0E-8C7A-4E39-9B1D-5A6C7E8F9012', '" + owner +
                "', 'E:" + owner + "')");
        for (int member = 1; member <= 5; ++member) {
            execute(db,
                    "INSERT INTO chat_handle_join VALUES (" + std::to_string(rowID) + ", " +
                        std::to_string(member) + ")");
        }
    }
    home.memberChats = {1, 2};
    home.conversationID = "group:chat861530412297";

    const auto texts = generatedMessageTexts(4096);
    const auto textOf = [&](Random& r) {
        std::string text = texts[static_cast<std::size_t>(r.below(4096))];
        if (r.chance(2)) {  // a long paragraph now and then
            for (int more = 0; more < 4; ++more)
                text += ". " + texts[static_cast<std::size_t>(r.below(4096))];
        }
        return text;
    };
    static const char* const emoji[] = {"🎉", "🙏", "🍕", "😂"};
    static const char* const titles[] = {"Family", "Family 🏡", "Summer trip", "The Lees"};

    std::vector<Photo> photos;
    for (std::int64_t index = 0; index < distinctPhotos; ++index) photos.push_back(homePhoto(index));
    for (const std::int64_t index : {0, 3}) photos.push_back(smallHomePhoto(index));  // a JPEG, a HEIC
    keepPhotos(photos);
    Writer writer(db, folder, random);
    // 300 small one-to-one chats with other people.
    for (int chat = 0; chat < 300; ++chat) {
        const std::int64_t rowID = 3 + chat;
        const std::string& person = handles[5 + static_cast<std::size_t>(chat)];
        execute(db,
                "INSERT INTO chat (ROWID, guid, style, chat_identifier, service_name) VALUES (" +
                    std::to_string(rowID) + ", 'iMessage;-;" + person + "', 45, '" + person +
                    "', 'iMessage')");
        execute(db,
                "INSERT INTO chat_handle_join VALUES (" + std::to_string(rowID) + ", " +
                    std::to_string(6 + chat) + ")");
        std::int64_t when = 600'000'000 * nanoseconds + random.below(100'000'000) * nanoseconds;
        for (int count = 0; count < 20; ++count) {
            when += random.below(100'000) * nanoseconds;
            writer.message(
                {.date = when, .fromMe = count % 2 == 0, .handle = 6 + chat, .text = textOf(random)},
                {rowID});
        }
    }
    std::int64_t date = 600'000'000 * nanoseconds;  // 2020-01-06
    std::vector<std::string> recent;                // GUIDs of recent ordinary messages
    std::int64_t written = 0;
    bool checkpointed = false;
    while (written < groupMessages) {
        date += (5 + random.below(2400)) * nanoseconds + random.below(nanoseconds);
        if (random.chance(0.3)) {  // a group event
            Writer::Row event{.date = date, .fromMe = random.chance(20), .handle = 1 + random.below(5)};
            const std::int64_t kind = random.below(5);
            event.itemType = kind == 0 ? 2 : kind < 3 ? 1 : 3;
            if (event.itemType == 2) event.groupTitle = titles[random.below(4)];
            if (event.itemType == 1) {
                event.groupAction = kind == 1 ? 0 : 1;
                event.otherHandle = 1 + random.below(5);
            }
            if (event.itemType == 3) event.groupAction = kind == 3 ? 0 : 1 + random.below(2);
            writer.message(event, {1});
        }
        if (!recent.empty() && random.chance(8)) {  // a reaction to a recent message
            Writer::Row reaction{.date = date, .fromMe = random.chance(30), .handle = 1 + random.below(5)};
            const std::string& target =
                recent[static_cast<std::size_t>(random.below(static_cast<std::int64_t>(recent.size())))];
            reaction.reactionTarget = (random.chance(10) ? "bp:" : "p:0/") + target;
            reaction.reactionType = 2000 + random.below(7) + (random.chance(5) ? 1000 : 0);
            if (reaction.reactionType == 2006) reaction.emoji = emoji[random.below(4)];
            reaction.text = "Reacted to “" + texts[static_cast<std::size_t>(random.below(64))] + "”";
            writer.message(reaction, {1});
            continue;
        }
        Writer::Row row{.date = random.chance(0.005) ? 0 : date,
                        .fromMe = random.chance(30),
                        .handle = 1 + random.below(5),
                        .text = textOf(random)};
        const std::int64_t form = random.below(5);
        row.archivedOnly = form < 2;
        row.archivedToo = form == 2;
        if (random.chance(1)) {
            row.edited = date + 90 * nanoseconds;
            row.summary = editSummary("first draft of it", date / nanoseconds + 30);
        } else if (random.chance(0.2)) {
            row.text.clear();
            row.retracted = date + 30 * nanoseconds;
        }
        if (!recent.empty() && random.chance(3))
            row.replyTo =
                recent[static_cast<std::size_t>(random.below(static_cast<std::int64_t>(recent.size())))];
        const bool sms = random.chance(10);
        if (sms) row.service = "SMS";
        // A few messages are joined to both chats of the group.
        const std::vector<std::int64_t> chats =
            sms ? (random.chance(5) ? std::vector<std::int64_t>{2, 1} : std::vector<std::int64_t>{2})
                : std::vector<std::int64_t>{1};
        const std::string guid = writer.message(row, chats);
        if (row.date) home.messageDates.push_back(static_cast<double>(row.date) / nanoseconds);
        if (random.chance(3)) {
            writer.fullPhotos = std::abs(written - groupMessages / 2) < 6000;
            writer.attach();
            if (random.chance(10)) {
                writer.attach();
                writer.attach();
            }
        }
        recent.push_back(guid);
        if (recent.size() > 40) recent.erase(recent.begin());
        ++written;
        // The newest rows arrive after the last checkpoint and stay in the log.
        if (written >= groupMessages - 500 && !checkpointed) {
            execute(db, "COMMIT");
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
            execute(db, "BEGIN");
            checkpointed = true;
        }
    }
    execute(db, "COMMIT");
    sqlite3_close(db);

    // The address book names the group's people and most others.
    const fs::path book = folder / "Library/Application Support/AddressBook/AddressBook-v22.abcddb";
    fs::create_directories(book.parent_path());
    if (sqlite3_open(book.c_str(), &db) != SQLITE_OK) std::abort();
    execute(
        db,
        "CREATE TABLE ZABCDRECORD (Z_PK INTEGER PRIMARY KEY, ZFIRSTNAME VARCHAR, ZLASTNAME VARCHAR, "
        "ZORGANIZATION VARCHAR); CREATE TABLE ZABCDPHONENUMBER (Z_PK INTEGER PRIMARY KEY, ZOWNER INTEGER, "
        "ZFULLNUMBER VARCHAR); CREATE TABLE ZABCDEMAILADDRESS (Z_PK INTEGER PRIMARY KEY, ZOWNER INTEGER, "
        "ZADDRESS VARCHAR); BEGIN;");
    static const char* const first[] = {"Ann", "Ben", "Chloé", "Dev", "Kofi", "Mia", "Noah", "Zoë"};
    static const char* const last[] = {"Lee", "Okafor", "Müller", "Patel", "Mensah", "Rossi"};
    for (std::size_t index = 0; index < handles.size(); ++index) {
        if (index >= 5 && index % 7 == 0) continue;  // a few strangers
        const std::string pk = std::to_string(index + 1);
        execute(db,
                "INSERT INTO ZABCDRECORD VALUES (" + pk + ", '" + first[index % 8] + "', '" +
                    last[index % 6] + "', NULL)");
        const bool mail = handles[index].find('@') != std::string::npos;
        execute(db,
                std::string("INSERT INTO ") + (mail ? "ZABCDEMAILADDRESS" : "ZABCDPHONENUMBER") +
                    " VALUES (" + pk + ", " + pk + ", '" + handles[index] + "')");
    }
    execute(db, "COMMIT");
    sqlite3_close(db);
    std::sort(home.messageDates.begin(), home.messageDates.end());
    return home;
}
}  // namespace bench
