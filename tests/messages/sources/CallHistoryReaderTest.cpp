/*
 * Writes small call history databases and checks how their rows become calls: which dates and
 * durations are accepted, how direction, handle, ID and service are chosen, and in what order
 * calls are returned. The usual path is a table and rows as SQL text, open() to make the file and
 * a reader on it, then readCalls() with an optional date range and name look-up. The reader also
 * counts skipped records and invalid durations, and these counters describe its last successful
 * read.
 */
#include "messages/sources/CallHistoryReader.h"

#include <cmath>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "messages/database/SQLiteReaderError.h"
#include "tests/messages/RecordPrinters.h"
#include "tests/messages/database/DatabaseFixtures.h"

namespace pelliton {
namespace {
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Most columns have no type on purpose: SQLite then stores a value as it was given, so text or a
// blob can stand in the date column.
constexpr std::string_view fullTable =
    R"(
    CREATE TABLE ZCALLRECORD (Z_PK INTEGER PRIMARY KEY, ZUNIQUE_ID TEXT, ZDATE, ZDURATION, ZORIGINATED,
        ZANSWERED, ZADDRESS, ZCALLTYPE, ZSERVICE_PROVIDER);)";

class CallHistoryReaderTest : public testing::PrivateFolderTest {
protected:
    // The file name is fixed, so a test that opens a second database must first let go of the
    // reader and remove the file.
    std::unique_ptr<CallHistoryReader> open(const std::string& sql) {
        const auto path = folder() / "CallHistory.storedata";
        testing::makeDatabase(path, sql);
        return CallHistoryReader::openInPlace(path);
    }

    /// One row with a valid date, the given columns overriding the defaults.
    static std::string row(int pk, std::string_view columns, std::string_view values) {
        // The texts go into the statement unchanged: string values bring their own quotes, and
        // columns that are not named are NULL.
        return "INSERT INTO ZCALLRECORD (Z_PK, " + std::string(columns) + ") VALUES (" + std::to_string(pk) +
               ", " + std::string(values) + ");";
    }
};

std::vector<std::string> ids(const std::vector<Call>& calls) {
    std::vector<std::string> result;
    for (const auto& call : calls) result.push_back(call.id);
    return result;
}

TEST_F(CallHistoryReaderTest, SkipsUnusableDatesAndDropsThoseOutsideTheRange) {
    // Five dates are unusable: zero, NULL, text, 5e9 and the blob. The rows at 999 and 2001 have
    // good dates outside the range, so they are dropped without being counted.
    auto reader =
        open(std::string(fullTable) + row(1, "ZUNIQUE_ID, ZDATE", "'zero', 0") +
             row(2, "ZUNIQUE_ID, ZDATE", "'null', NULL") + row(3, "ZUNIQUE_ID, ZDATE", "'text', 'text'") +
             row(4, "ZUNIQUE_ID, ZDATE", "'far', 5e9") + row(5, "ZUNIQUE_ID, ZDATE", "'early', 999") +
             row(6, "ZUNIQUE_ID, ZDATE", "'from', 1000") + row(7, "ZUNIQUE_ID, ZDATE", "'to', 2000.5") +
             row(8, "ZUNIQUE_ID, ZDATE", "'late', 2001") + row(9, "ZUNIQUE_ID, ZDATE", "'blob', x'01'"));
    // Both ends belong to the range, as the rows dated exactly 1000 and 2000.5 are returned.
    const auto calls = reader->readCalls(1000.0, 2000.5);
    EXPECT_EQ(ids(calls), (std::vector<std::string>{"call:from", "call:to"}));
    EXPECT_EQ(reader->skippedRecords(), 5);
    EXPECT_EQ(reader->invalidDurations(), 0);
}

TEST_F(CallHistoryReaderTest, BoundsDurations) {
    // The longest duration accepted is 31 days, 31 * 86400 = 2678400 seconds. Half a second more,
    // -1, infinity (1e999) and text are invalid: the call is kept with a duration of 0 and
    // counted. NULL and -0.0 also give 0, but are not counted.
    auto reader = open(std::string(fullTable) + row(1, "ZDATE, ZDURATION", "100, 2678400") +
                       row(2, "ZDATE, ZDURATION", "101, 2678400.5") + row(3, "ZDATE, ZDURATION", "102, -1") +
                       row(4, "ZDATE, ZDURATION", "103, 1e999") + row(5, "ZDATE, ZDURATION", "104, 'x'") +
                       row(6, "ZDATE, ZDURATION", "105, NULL") + row(7, "ZDATE, ZDURATION", "106, 12.5") +
                       row(8, "ZDATE, ZDURATION", "107, -0.0") + row(9, "ZDATE, ZDURATION", "0, 'x'"));
    const auto calls = reader->readCalls();
    ASSERT_EQ(calls.size(), 8U);
    const std::vector<double> durations{2678400, 0, 0, 0, 0, 0, 12.5, 0};
    for (std::size_t index = 0; index < durations.size(); ++index) {
        EXPECT_EQ(calls[index].duration, durations[index]) << calls[index].id;
        // A separate check, because -0.0 and 0.0 compare equal above.
        EXPECT_FALSE(std::signbit(calls[index].duration));
    }
    EXPECT_EQ(reader->invalidDurations(), 4);  // the row without a date counts only as skipped
    EXPECT_EQ(reader->skippedRecords(), 1);
}

TEST_F(CallHistoryReaderTest, ReadsDirectionHandleIdAndService) {
    // The dates run from 1 to 7, so calls come back in the order of these rows. Row 1 is outgoing
    // although it was not answered. Row 2 has an address of blanks and a zero character, which
    // counts as no handle. Row 42 has both a call type and a provider, and the type decides.
    auto reader = open(std::string(fullTable) +
                       row(1,
                           "ZDATE, ZORIGINATED, ZANSWERED, ZADDRESS, ZUNIQUE_ID, ZCALLTYPE",
                           "1, 1, 0, ' +447700900123\n', 'u1', 8") +
                       row(2,
                           "ZDATE, ZORIGINATED, ZANSWERED, ZADDRESS, ZUNIQUE_ID, ZCALLTYPE",
                           "2, NULL, 1, '  ' || char(0) || ' ', '', 16") +
                       row(42,
                           "ZDATE, ZORIGINATED, ZANSWERED, ZCALLTYPE, ZSERVICE_PROVIDER",
                           "3, 0, 0, 1, 'com.apple.FaceTime'") +
                       row(4, "ZDATE, ZSERVICE_PROVIDER", "4, 'com.apple.FaceTime'") +
                       row(5, "ZDATE, ZSERVICE_PROVIDER", "5, 'x.y'") +
                       row(6, "ZDATE, ZCALLTYPE, ZSERVICE_PROVIDER", "6, 2, 'com.apple.Telephony'") +
                       row(7, "ZDATE, ZSERVICE_PROVIDER", "7, ''"));
    std::vector<std::string> asked;
    // The look-up records what it is asked and knows no name for "Unknown", which leaves that call
    // without a display name.
    const auto calls = reader->readCalls(std::nullopt, std::nullopt, [&](const std::string& handle) {
        asked.push_back(handle);
        return handle == "Unknown" ? std::nullopt : std::optional<std::string>("Ann Example");
    });
    ASSERT_EQ(calls.size(), 7U);
    EXPECT_EQ(calls[0],
              (Call{.id = "call:u1",
                    .date = 1,
                    .direction = CallDirection::outgoing,
                    .participant = {.handle = "+447700900123", .displayName = "Ann Example"},
                    .service = "FaceTime Video"}));
    EXPECT_EQ(calls[1].direction, CallDirection::incoming);
    EXPECT_EQ(calls[1].participant.handle, "Unknown");
    EXPECT_EQ(calls[1].participant.displayName, std::nullopt);
    // An empty unique ID is used as it is. The row's key is used when the ID is NULL, as in row 42
    // below.
    EXPECT_EQ(calls[1].id, "call:");
    EXPECT_EQ(calls[1].service, "FaceTime Audio");
    EXPECT_EQ(calls[2].direction, CallDirection::missed);
    EXPECT_EQ(calls[2].id, "call:42");
    EXPECT_EQ(calls[2].service, "Phone");
    // For rows 4 to 7: the FaceTime provider without a call type gives the plain name, an unknown
    // provider is shown as written, and an empty one becomes "Phone".
    const std::vector<std::string> services{"FaceTime", "x.y", "Phone", "Phone"};
    for (std::size_t index = 0; index < services.size(); ++index) {
        EXPECT_EQ(calls[index + 3].service, services[index]);
    }
    // The look-up gets the handle after blanks were replaced, not the raw address.
    EXPECT_EQ(asked[1], "Unknown");
}

TEST_F(CallHistoryReaderTest, SortsByDateThenPk) {
    // Rows 9 and 3 share the date 50 and are inserted in the wrong order, so the key must decide
    // between them. The update copies the key into the ID to make the order visible.
    auto reader =
        open(std::string(fullTable) + row(9, "ZDATE", "50") + row(3, "ZDATE", "50") + row(1, "ZDATE", "60") +
             row(5, "ZDATE", "40") + "UPDATE ZCALLRECORD SET ZUNIQUE_ID = Z_PK;");
    EXPECT_EQ(ids(reader->readCalls()), (std::vector<std::string>{"call:5", "call:3", "call:9", "call:1"}));
}

TEST_F(CallHistoryReaderTest, UsesRowIdWithoutZPkAndNullForMissingColumns) {
    // With a date column alone, the row ID 7 takes the place of the key. The other columns read as
    // NULL, which makes the call neither outgoing nor answered, hence missed.
    auto reader =
        open("CREATE TABLE ZCALLRECORD (ZDATE); INSERT INTO ZCALLRECORD (rowid, ZDATE) VALUES (7, 10);");
    const auto calls = reader->readCalls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0],
              (Call{.id = "call:7",
                    .date = 10,
                    .direction = CallDirection::missed,
                    .participant = {.handle = "Unknown"},
                    .service = "Phone"}));
}

TEST_F(CallHistoryReaderTest, ReplacesCountersOnlyAfterASuccessfulRead) {
    // The first read skips row 1 and finds two invalid durations. Starting at 15 leaves out row 2
    // and its duration, so the count falls to 1, while the row without a date is skipped whatever
    // the range.
    auto reader = open(std::string(fullTable) + row(1, "ZDATE, ZDURATION", "NULL, 1") +
                       row(2, "ZDATE, ZDURATION", "10, -1") + row(3, "ZDATE, ZDURATION", "20, -1"));
    (void)reader->readCalls();
    EXPECT_EQ(reader->skippedRecords(), 1);
    EXPECT_EQ(reader->invalidDurations(), 2);
    (void)reader->readCalls(15.0);
    EXPECT_EQ(reader->skippedRecords(), 1);
    EXPECT_EQ(reader->invalidDurations(), 1);
    // This read covers both invalid durations again, but the look-up throws before it ends. The
    // counter must keep the 1 of the read before.
    EXPECT_THROW((void)reader->readCalls(std::nullopt,
                                         std::nullopt,
                                         [](const std::string&) -> std::optional<std::string> {
                                             throw std::runtime_error("look-up failed");
                                         }),
                 std::runtime_error);
    EXPECT_EQ(reader->invalidDurations(), 1);
}

TEST_F(CallHistoryReaderTest, RefusesADatabaseWithoutCalls) {
    // Opening succeeds with any database; the missing table is reported by readCalls().
    auto noTable = open("CREATE TABLE other (x);");
    EXPECT_THAT(
        [&] { (void)noTable->readCalls(); },
        ThrowsMessage<CallHistoryReaderError>(StrEq("Not a readable call history: no ZCALLRECORD table")));
    // The reader is released before its file is removed, and the next open() can then create a new
    // database under the same name.
    noTable.reset();
    std::filesystem::remove(folder() / "CallHistory.storedata");
    auto noDate = open("CREATE TABLE ZCALLRECORD (Z_PK INTEGER PRIMARY KEY, ZADDRESS);");
    EXPECT_THAT([&] { (void)noDate->readCalls(); },
                ThrowsMessage<CallHistoryReaderError>(StrEq("Not a readable call history: no ZDATE column")));
    EXPECT_EQ(CallHistoryReaderError(CallHistoryReaderError::Case::notACallHistory, "no ZDATE column"),
              CallHistoryReaderError(CallHistoryReaderError::Case::notACallHistory, "no ZDATE column"));
}

TEST_F(CallHistoryReaderTest, RefusesAFileThatIsNoDatabase) {
    const auto path = folder() / "CallHistory.storedata";
    testing::writeFile(path, "not a database at all, just some text that is long enough");
    // Copying and reading stand in one block because the test accepts a failure from either step.
    EXPECT_THROW(
        {
            auto reader = CallHistoryReader::openCopy(path);
            (void)reader->readCalls();
        },
        std::exception);
}
}  // namespace
}  // namespace pelliton
