/*
 * Runs queries against a small database and checks what the rows, the mappers, the query guard,
 * the schema lookups and the index check give back. The fixture writes chat.db into folder(),
 * opens a copy of it with openCopy and lends that one reader to the test. onRow narrows a query to
 * a single ROWID, so that a test can put its expectations inside the mapper. The guard belongs to
 * the reader, so a timeout set on it stays for later queries, and its stop reason can be read
 * after a query has failed. The index test builds files of its own, and the last two tests need no
 * database.
 */
#include "messages/database/SQLiteReader.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_set>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/Cancellation.h"
#include "tests/messages/database/DatabaseFixtures.h"

using namespace pelliton;
using pelliton::testing::makeDatabase;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
namespace fs = std::filesystem;

namespace {
// Never ends and never yields a row: only the guard can stop it.
constexpr const char* endlessQuery =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) AS n FROM c";

class SQLiteReaderQueryTest : public pelliton::testing::PrivateFolderTest {
protected:
    void SetUp() override {
        PrivateFolderTest::SetUp();
        // Row 1 holds a blob that is valid UTF-8, row 2 an empty blob beside two NULLs, and row 3
        // a numeric string and a blob whose FF byte can't occur in UTF-8. The third table tests
        // quoting: a doubled quote inside a quoted SQL name stands for one, so the table is named
        // odd"name.
        makeDatabase(folder() / "chat.db",
                     "CREATE TABLE MESSAGE (ROWID INTEGER PRIMARY KEY, text TEXT, body BLOB, date REAL);"
                     "CREATE TABLE handle (id TEXT);"
                     "CREATE TABLE \"odd\"\"name\" (\"Quoted\"\"Column\" TEXT, Plain INTEGER);"
                     "INSERT INTO MESSAGE VALUES (1, 'hello', x'68C3A9', 12.5);"
                     "INSERT INTO MESSAGE VALUES (2, NULL, x'', NULL);"
                     "INSERT INTO MESSAGE VALUES (3, '12', x'61FF62', 0);");
        m_reader = SQLiteReader::openCopy(folder() / "chat.db");
    }
    void TearDown() override {
        // The reader goes first, while everything that the base class tears down is still there.
        m_reader.reset();
        PrivateFolderTest::TearDown();
    }
    [[nodiscard]] SQLiteReader& reader() { return *m_reader; }

    /// Runs `check` on the row with the given ROWID.
    template <class Check>
    void onRow(int rowID, Check check) {
        // The text column is selected twice, under names that differ only in case, so that the row
        // holds a clash of names.
        const auto seen =
            reader().query("SELECT ROWID, text, body, date, text AS TEXT FROM message WHERE ROWID = ?",
                           {SQLiteValue::integer(rowID)},
                           [&](const SQLiteRow& row) {
                               check(row);
                               return std::optional<bool>(true);
                           });
        // A ROWID that matches nothing would never run `check`, and the test would pass without
        // having tested anything.
        ASSERT_EQ(seen.size(), 1u);
    }

private:
    std::unique_ptr<SQLiteReader> m_reader;
};
}  // namespace

TEST_F(SQLiteReaderQueryTest, ReadsColumnsByNameInAnyCase) {
    onRow(1, [](const SQLiteRow& row) {
        EXPECT_EQ(row.int64("rowid"), 1);
        EXPECT_EQ(row.int64("ROWID"), 1);
        EXPECT_EQ(row.string("Text"), "hello");
        EXPECT_EQ(row.double_("date"), 12.5);
        EXPECT_EQ(row.columnType("body"), SQLITE_BLOB);
        // Five columns are selected, but two of their names are equal once case is ignored, which
        // leaves four entries.
        EXPECT_EQ(row.indexByName().size(), 4u);  // "TEXT" repeats "text": the first column wins
        EXPECT_EQ(row.data("body"), (std::vector<std::uint8_t>{0x68, 0xC3, 0xA9}));
        // string() also accepts a blob when its bytes are valid UTF-8: 68 is "h", and C3 A9
        // together are U+00E9.
        EXPECT_EQ(row.string("body"), "h\u00e9");
    });
}

// The empty blob has to come back as a present value of length zero, while NULL comes back as
// nullopt. A name that the query did not select throws nothing: it reads as NULL, and as false
// through bool_.
TEST_F(SQLiteReaderQueryTest, TellsNullAndMissingColumnsApart) {
    onRow(2, [](const SQLiteRow& row) {
        EXPECT_TRUE(row.isNull("text"));
        EXPECT_EQ(row.string("text"), std::nullopt);
        EXPECT_EQ(row.double_("date"), std::nullopt);
        EXPECT_FALSE(row.bool_("date"));
        EXPECT_EQ(row.data("body"), std::vector<std::uint8_t>{});  // an empty blob is empty bytes
        EXPECT_EQ(row.string("body"), "");
        EXPECT_EQ(row.columnType("nowhere"), SQLITE_NULL);
        EXPECT_TRUE(row.isNull("nowhere"));
        EXPECT_FALSE(row.bool_("nowhere"));
        EXPECT_EQ(row.data("nowhere"), std::nullopt);
        EXPECT_EQ(row.text("nowhere"), std::nullopt);
    });
}

TEST_F(SQLiteReaderQueryTest, ReadsStrictlyAsStringAndRepairsAsText) {
    onRow(3, [](const SQLiteRow& row) {
        // One bad byte makes string() give up the whole value, while text() keeps the rest and
        // puts U+FFFD in its place: 61 FF 62 becomes "a", U+FFFD, "b".
        EXPECT_EQ(row.string("body"), std::nullopt);
        EXPECT_EQ(row.text("body"), "a\uFFFDb");
        EXPECT_EQ(row.int64("text"), 12);  // SQLite's own conversions
        EXPECT_TRUE(row.bool_("text"));
        EXPECT_FALSE(row.bool_("date"));
        EXPECT_EQ(row.text("text"), "12");
    });
}

TEST_F(SQLiteReaderQueryTest, ReturnsOnlyThePresentMapperResults) {
    // The mapper sees the rows but returns an empty optional for each, so nothing reaches the
    // result.
    const auto none = reader().query(
        "SELECT ROWID FROM message", {}, [](const SQLiteRow&) { return std::optional<int>(); });
    EXPECT_THAT(none, IsEmpty());
    // The bound real 2.0 is compared with integer ROWIDs by numeric value, so row 2 drops out and
    // 1 and 3 remain.
    const auto odd = reader().query("SELECT ROWID FROM message WHERE ROWID <> ?",
                                    {SQLiteValue::real(2.0)},
                                    [](const SQLiteRow& row) { return row.int64("rowid"); });
    EXPECT_THAT(odd, ElementsAre(1, 3));
    // Values are bound to the placeholders in order. The NULL makes the first column 1, and the
    // quote in a'b needs no escaping because it never becomes part of the SQL; joined, they give
    // a'b1.
    const auto nulls =
        reader().query("SELECT ? IS NULL AS n, ? AS t",
                       {SQLiteValue::null(), SQLiteValue::text("a'b")},
                       [](const SQLiteRow& row) {
                           return std::optional(row.string("t").value() + std::to_string(*row.int64("n")));
                       });
    EXPECT_THAT(nulls, ElementsAre("a'b1"));
}

TEST_F(SQLiteReaderQueryTest, PassesOnAMapperErrorAndStaysUsable) {
    EXPECT_THROW((void)reader().query(
                     "SELECT ROWID FROM message",
                     {},
                     [](const SQLiteRow&) -> std::optional<int> { throw std::logic_error("mapper"); }),
                 std::logic_error);
    EXPECT_THAT(
        [&] { (void)reader().query("SELEKT 1", {}, [](const SQLiteRow&) { return std::optional<int>(); }); },
        ThrowsMessage<SQLiteReaderError>(StrEq("SQL error near \"SELEKT\": syntax error in: SELEKT 1")));
    EXPECT_THAT([&] { (void)reader().query("", {}, [](const SQLiteRow&) { return std::optional<int>(); }); },
                ThrowsMessage<SQLiteReaderError>(StrEq("SQL error not an error in: ")));
    // The same reader has to answer after a mapper that threw and statements that failed to
    // compile.
    EXPECT_EQ(reader().query("SELECT 1 AS n", {}, [](const SQLiteRow& row) { return row.int64("n"); }).size(),
              1u);
}

TEST_F(SQLiteReaderQueryTest, StopsAStatementThatRunsTooLong) {
    // The timeout counts seconds, so this test runs for about one second before the guard steps
    // in.
    reader().queryGuard().timeout = 1;
    EXPECT_THAT(
        [&] { (void)reader().query(endlessQuery, {}, [](const SQLiteRow& row) { return row.int64("n"); }); },
        ThrowsMessage<SQLiteReaderError>(
            StrEq("SQL step failed: the query took longer than 1 seconds and was stopped")));
    EXPECT_EQ(reader().queryGuard().stop, SQLiteQueryGuard::Stop::timedOut);
    // The stop reason outlives the query, but the deadline does not: between queries it stands at
    // max(), and the next query is not stopped by the one that expired.
    EXPECT_EQ(reader().queryGuard().deadline, SQLiteQueryGuard::TimePoint::max());
    EXPECT_THAT(
        reader().query(
            "SELECT count(*) AS n FROM message", {}, [](const SQLiteRow& row) { return row.int64("n"); }),
        ElementsAre(3));
}

TEST_F(SQLiteReaderQueryTest, StopsWhenTheTaskIsCancelledFromAnotherThread) {
    std::stop_source stop;
    bool cancelled = false;
    // The scope is opened inside the worker because that is the thread whose query must see the
    // token. The request may arrive before or during the query; both have to end in Cancelled, or
    // join() would wait forever. The plain bool is enough, since it is read only after join().
    std::thread worker([&] {
        const platform::TaskScope task(stop.get_token());
        try {
            (void)reader().query(endlessQuery, {}, [](const SQLiteRow& row) { return row.int64("n"); });
        } catch (const platform::Cancelled&) {
            cancelled = true;
        }
    });
    stop.request_stop();
    worker.join();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(reader().queryGuard().stop, SQLiteQueryGuard::Stop::cancelled);
}

TEST_F(SQLiteReaderQueryTest, ChecksCancellationEvery2000Rows) {
    // Cheap rows give the progress handler few instructions; the row count catches the stop.
    std::stop_source stop;
    const platform::TaskScope task(stop.get_token());
    int mapped = 0;
    EXPECT_THROW((void)reader().query(R"(
            WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 10000) SELECT x FROM c)",
                                      {},
                                      [&](const SQLiteRow&) {
                                          // The mapper asks for the stop on the first row and then
                                          // returns normally, so the exception has to come from
                                          // the reader's own check.
                                          if (++mapped == 1) stop.request_stop();
                                          return std::optional<int>();
                                      }),
                 platform::Cancelled);
    // This is an upper limit and not an exact count, since the progress handler may notice the
    // stop earlier. Without either check all 10000 rows would be mapped.
    EXPECT_LE(mapped, 2000);
}

TEST_F(SQLiteReaderQueryTest, FindsTablesInAnyCase) {
    EXPECT_TRUE(reader().tableExists("message"));
    EXPECT_TRUE(reader().checkTableExists("Handle"));
    EXPECT_FALSE(reader().tableExists("chat"));
    // Missing names come back as the caller spelled them and in the order given, so "Chat" and
    // "chat" are both reported.
    EXPECT_THAT(reader().missingTables({"message", "Chat", "HANDLE", "chat"}), ElementsAre("Chat", "chat"));
    EXPECT_THAT(missingTableNames({"message", "Chat"}, {"message", "handle"}), ElementsAre("Chat"));
}

TEST_F(SQLiteReaderQueryTest, ListsColumnsOnceAndFallsBackToNull) {
    // Column names come back in lower case, whatever case the schema uses, and a table that does
    // not exist gives an empty set instead of an error.
    EXPECT_EQ(reader().columns("MESSAGE"), (std::set<std::string>{"rowid", "text", "body", "date"}));
    EXPECT_EQ(reader().columns("odd\"name"), (std::set<std::string>{"quoted\"column", "plain"}));
    EXPECT_THAT(reader().columns("nowhere"), IsEmpty());
    EXPECT_EQ(reader().selectExpression("text", "message", "m"), "m.text AS text");
    EXPECT_EQ(reader().selectExpression("Date", "message", "m", "sent"), "m.Date AS sent");
    // A column that the table lacks becomes NULL under the same name, so the statement stays valid
    // and the mapper finds the column it asks for.
    EXPECT_EQ(reader().selectExpression("subject", "message", "m"), "NULL AS subject");
    // The order matters: the columns of message were looked up before the close and are
    // remembered, while those of handle are first asked for afterwards, when there is no
    // connection left to read them.
    reader().close();
    EXPECT_EQ(reader().columns("message").size(), 4u);  // cached for the life of the reader
    EXPECT_THAT(reader().columns("handle"), IsEmpty());
}

// Issue 98: an index that holds other rows than its table (pages of two generations of the file)
// is found; a partial index, a table without row ids and a table the list names but the
// database lacks are passed over, and a sound database has no problem.
TEST_F(SQLiteReaderQueryTest, FindsAnIndexThatDisagreesWithItsTable) {
    // message_recent holds only the row with date 3, so comparing its size with the three rows of
    // the table would raise a false alarm.
    const std::string schema =
        "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, guid TEXT, date INTEGER);"
        "CREATE INDEX message_date ON message (date);"
        "CREATE INDEX message_recent ON message (date) WHERE date > 2;"
        "CREATE TABLE pair (a TEXT PRIMARY KEY, b TEXT) WITHOUT ROWID;"
        "CREATE INDEX pair_b ON pair (b);"
        "INSERT INTO message VALUES (1, 'A', 1), (2, 'B', 2), (3, 'C', 3);"
        "INSERT INTO pair VALUES ('x', 'y');";
    const std::vector<std::string_view> tables{"message", "pair", "missing"};
    makeDatabase(folder() / "sound.db", schema);
    EXPECT_EQ(SQLiteReader::openInPlace(folder() / "sound.db")->indexProblem(tables), std::nullopt);

    // The index pages of a copy that holds a fourth message, over the table pages of the first.
    makeDatabase(folder() / "newer.db", schema + "INSERT INTO message VALUES (4, 'D', 4);");
    // Gives the number of the page where the named table or index begins, or 0 when the schema has
    // no such name.
    const auto pageOf = [&](const fs::path& file, const std::string& name) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        std::int64_t page = 0;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db,
                           ("SELECT rootpage FROM sqlite_master WHERE name = '" + name + "'").c_str(),
                           -1,
                           &statement,
                           nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW) page = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return page;
    };
    std::string mixed = pelliton::testing::readWholeFile(folder() / "sound.db");
    const std::string newer = pelliton::testing::readWholeFile(folder() / "newer.db");
    const std::int64_t page = pageOf(folder() / "newer.db", "message_date");
    // Both files ran the same schema first, so the index should begin on the same page in each. If
    // it did not, the splice below would overwrite some other page.
    ASSERT_EQ(page, pageOf(folder() / "sound.db", "message_date"));
    const std::size_t pageSize = 4096;
    // Pages are numbered from 1, so page n begins at byte (n - 1) * 4096. Afterwards the index
    // lists four messages and the table has three.
    mixed.replace((page - 1) * pageSize, pageSize, newer.substr((page - 1) * pageSize, pageSize));
    pelliton::testing::writeFile(folder() / "mixed.db", mixed);
    const auto reader = SQLiteReader::openInPlace(folder() / "mixed.db");
    EXPECT_EQ(reader->integrityProblem(), std::nullopt);  // every page alone is sound
    EXPECT_EQ(reader->indexProblem(tables), "index message_date disagrees with the rows of table message");
}

TEST(SQLiteValueTest, ComparesAndHashesByCaseAndPayload) {
    const std::hash<SQLiteValue> hash;
    EXPECT_EQ(SQLiteValue::real(0.0), SQLiteValue::real(-0.0));
    // Values that compare equal must hash alike, or an unordered_set could hold both zeros.
    EXPECT_EQ(hash(SQLiteValue::real(0.0)), hash(SQLiteValue::real(-0.0)));
    // The kind of value counts, unlike in SQL, where 1 = 1.0 is true. Two nulls are equal here,
    // which SQL's = does not say either.
    EXPECT_NE(SQLiteValue::integer(1), SQLiteValue::real(1.0));
    EXPECT_NE(SQLiteValue::text("1"), SQLiteValue::integer(1));
    EXPECT_EQ(SQLiteValue::null(), SQLiteValue::null());
    const std::unordered_set<SQLiteValue> values{
        SQLiteValue::integer(1), SQLiteValue::integer(1), SQLiteValue::null()};
    EXPECT_EQ(values.size(), 2u);
}

TEST(SQLiteRowTest, BoundsNonNegativeValues) {
    // Both ends of the range are allowed. Anything outside becomes nullopt and is not pulled back
    // to the limit: 86400.5 does not turn into 86400. NaN needs its own case because every ordered
    // comparison with it is false.
    const std::tuple<std::optional<double>, std::optional<double>> cases[] = {
        {-1.0, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {86400.5, std::nullopt},
        {std::nullopt, std::nullopt},
        {0.0, 0.0},
        {86400.0, 86400.0},
        {12.5, 12.5},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(boundedNonNegative(value, 86400), expected);
    }
}
