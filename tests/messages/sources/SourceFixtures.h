#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/messages/database/DatabaseFixtures.h"
#include "tests/messages/database/MessagesSchema.h"

namespace pelliton::testing {
/// Chat "ONE" with handle +12025550100, in `messagesTables`.
inline constexpr std::string_view oneChat =
    R"(
    INSERT INTO handle VALUES (1, '+12025550100');
    INSERT INTO chat VALUES (1, 'ONE', '+12025550100', NULL, 45);
    INSERT INTO chat_handle_join VALUES (1, 1);)";

/// Three messages of chat "ONE" (without a GUID, with an empty one, with "G3"), an attachment on
/// the first, and a group event.
inline constexpr std::string_view threeMessages =
    R"(
    INSERT INTO message (ROWID, guid, text, date, is_from_me, item_type, group_action_type, handle_id,
        other_handle)
        VALUES (1, NULL, 'one', 10, 0, 0, 0, 1, 0), (2, '', 'two', 20, 1, 0, 0, 0, 0),
            (3, 'G3', 'three', 30, 0, 0, 0, 1, 0), (4, NULL, NULL, 5, 0, 1, 0, 1, 1),
            (5, NULL, NULL, 25, 0, 1, 0, 1, 1);
    INSERT INTO chat_message_join SELECT 1, ROWID FROM message;
    INSERT INTO attachment
        VALUES (7, 'A7', '~/Library/Messages/Attachments/ab/photo.jpg', 'image/jpeg', 5, 'photo.jpg');
    INSERT INTO message_attachment_join VALUES (1, 7);)";

// This computer's copy of the generated plain backup's chat: "two" shares the backup's GUID,
// "one" is a GUID-less copy of the backup's, "only here" is this computer's alone.
inline constexpr std::string_view chatSharedWithPlainBackup =
    R"(
    INSERT INTO message (ROWID, guid, text, date, is_from_me, item_type, group_action_type, handle_id,
        other_handle)
        VALUES (1, 'G', 'two', 20, 0, 0, 0, 1, 0), (2, NULL, 'one', 10, 0, 0, 0, 1, 0),
            (3, NULL, 'only here', 40, 1, 0, 0, 0, 0);
    INSERT INTO chat_message_join SELECT 1, ROWID FROM message;)";

inline constexpr std::string_view callHistorySchema =
    R"(
    CREATE TABLE ZCALLRECORD (Z_PK INTEGER PRIMARY KEY, ZUNIQUE_ID TEXT, ZDATE, ZDURATION, ZORIGINATED,
        ZANSWERED, ZADDRESS, ZCALLTYPE, ZSERVICE_PROVIDER);)";

inline constexpr std::string_view addressBookSchema =
    "CREATE TABLE ZABCDRECORD (Z_PK INTEGER PRIMARY KEY, ZFIRSTNAME, ZLASTNAME, ZORGANIZATION);"
    "CREATE TABLE ZABCDPHONENUMBER (Z_PK INTEGER PRIMARY KEY, ZOWNER, ZFULLNUMBER);"
    "CREATE TABLE ZABCDEMAILADDRESS (Z_PK INTEGER PRIMARY KEY, ZOWNER, ZADDRESS);";

/// A fake home folder inside the test's private folder.
class FakeHomeTest : public PrivateFolderTest {
protected:
    [[nodiscard]] std::filesystem::path home() const { return folder() / "home"; }
    [[nodiscard]] std::filesystem::path chatDB() const { return home() / "Library/Messages/chat.db"; }

    void makeChatDB(std::string_view sql, Journal journal = Journal::rollback) const {
        std::filesystem::create_directories(chatDB().parent_path());
        makeDatabase(
            chatDB(), std::string(messagesTables) + std::string(oneChat) + std::string(sql), journal);
    }
    void makeAddressBook(std::string_view sql) const {
        const auto folder = home() / "Library/Application Support/AddressBook";
        std::filesystem::create_directories(folder);
        makeDatabase(folder / "AddressBook-v22.abcddb", std::string(addressBookSchema) + std::string(sql));
    }
    [[nodiscard]] std::filesystem::path callHistory() const {
        return home() / "Library/Application Support/CallHistoryDB/CallHistory.storedata";
    }
    void makeCallHistory(std::string_view sql) const {
        std::filesystem::create_directories(callHistory().parent_path());
        makeDatabase(callHistory(), std::string(sql));
    }
};
}  // namespace pelliton::testing
