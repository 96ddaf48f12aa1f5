/*
 * Opens database files in many conditions through openCopy, which works on a copy in a session
 * folder, and openInPlace, which reads the file where it lies, and checks the rows, the reported
 * issues and the errors. Tests write their source into folder() or take a generated fixture, then
 * query it through texts and single. errorOf turns a SQLiteReaderError into its message, and
 * failsAsDamaged asks the same error whether the file is to blame. Several tests also look at the
 * disk afterwards, because a failed open or a close must leave no copy behind.
 */
#include "messages/database/SQLiteReader.h"

#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "messages/database/SafeFile.h"
#include "messages/database/TemporaryStorage.h"
#include "tests/messages/database/DatabaseFixtures.h"
#include "tests/messages/support/FixtureGenerator.h"
#include "tests/support/ScopedEnvironment.h"

using namespace pelliton;
using pelliton::testing::Journal;
using pelliton::testing::makeDatabase;
using pelliton::testing::modeOf;
using pelliton::testing::sessionEntries;
using pelliton::testing::writeFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Optional;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
namespace fs = std::filesystem;

namespace {
class SQLiteReaderTest : public pelliton::testing::PrivateFolderTest {
protected:
    [[nodiscard]] fs::path chat() const { return folder() / "chat.db"; }

    /// A database whose two messages live only in its "-wal".
    void makeWALDatabase(const fs::path& path) const {
        makeDatabase(path,
                     "INSERT INTO message VALUES (1, 'hello'); INSERT INTO message VALUES (2, 'again');",
                     Journal::walKeptUncheckpointed,
                     "CREATE TABLE message (id INTEGER PRIMARY KEY, text TEXT)");
    }
};

// The statement needs a column named text. Rows where it is NULL are left out by query, so the
// result can be shorter than the number of rows read.
std::vector<std::string> texts(SQLiteReader& reader,
                               const std::string& sql = "SELECT text FROM message ORDER BY id") {
    return reader.query(sql, {}, [](const SQLiteRow& row) { return row.string("text"); });
}

// The statement must name its column n, since a missing name reads as NULL and yields no value. In
// that case the expectation records the failure and -1 is returned, which keeps front() off an
// empty vector.
std::int64_t single(SQLiteReader& reader, const std::string& sql) {
    const auto values = reader.query(sql, {}, [](const SQLiteRow& row) { return row.int64("n"); });
    EXPECT_EQ(values.size(), 1u);
    return values.empty() ? -1 : values.front();
}

// Only SQLiteReaderError is turned into text; any other exception passes through and fails the
// test.
std::string errorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const SQLiteReaderError& error) {
        return error.what();
    }
    return "no error";
}

/// Whether the error `body` throws says the file is damaged; fails the test when it throws none.
bool failsAsDamaged(const std::function<void()>& body) {
    try {
        body();
    } catch (const SQLiteReaderError& error) {
        return error.meansDamagedFile();
    }
    // Without this, a caller that expects false would pass even though nothing was thrown.
    ADD_FAILURE() << "no error";
    return false;
}

// The inner join counts only links whose message row can still be found, so rows lost to damage
// lower the number.
constexpr const char* chatMessages =
    "SELECT count(*) AS n FROM chat_message_join cmj JOIN message m ON m.ROWID = cmj.message_id";
}  // namespace

TEST_F(SQLiteReaderTest, CopiesAWALDatabaseWithTheRowsOnlyInItsLog) {
    makeWALDatabase(chat());
    // Makes sure that there is a log to copy; otherwise the rows below would prove nothing about
    // it.
    ASSERT_GT(fs::file_size(folder() / "chat.db-wal"), 0u);
    // The source is made readable for everyone, so that the 0600 expected below can't simply have
    // been taken over from it.
    ASSERT_EQ(::chmod(chat().c_str(), 0644), 0);
    std::vector<std::int64_t> progress;
    // Up to three attempts are allowed, and the callback is given the number of each, beginning
    // with 1. A source that stays still needs just one.
    const auto reader =
        SQLiteReader::openCopy(chat(), 3, [&](std::int64_t attempt) { progress.push_back(attempt); });
    EXPECT_THAT(texts(*reader), ElementsAre("hello", "again"));
    EXPECT_FALSE(reader->isImmutable());  // opened by path, read-write, so the log applies
    EXPECT_EQ(reader->copyAttempts(), 1);
    EXPECT_THAT(progress, ElementsAre(1));
    EXPECT_EQ(reader->snapshotIssue(), std::nullopt);
    EXPECT_EQ(reader->walIssue(), std::nullopt);
    EXPECT_EQ(reader->originalURL(), chat());
    // The lines below dereference this optional, so the test has to stop here when it is empty.
    ASSERT_TRUE(reader->tempDirectory());
    EXPECT_EQ(reader->copyURL(), *reader->tempDirectory() / "chat.db");
    EXPECT_EQ(reader->tempDirectory()->parent_path(), TemporaryStorage::sessionDirectory());
    // Regression (issue 29): a copy is private whatever the source's mode.
    EXPECT_EQ(modeOf(reader->copyURL()), 0600u);
    EXPECT_EQ(modeOf(reader->copyURL().string() + "-wal"), 0600u);
}

TEST_F(SQLiteReaderTest, OpensAWALDatabaseWithoutAPendingLogAsImmutable) {
    makeDatabase(
        chat(),
        "CREATE TABLE message (id INTEGER PRIMARY KEY, text TEXT); INSERT INTO message VALUES (1, 'x')",
        Journal::wal);
    ASSERT_FALSE(fs::exists(folder() / "chat.db-wal"));  // a clean close checkpoints and removes it
    writeFile(folder() / "chat.db-wal", "");
    // The header still says WAL, but no log has anything to apply. openInPlace decides this for
    // the source and openCopy for its copy, and both have to choose the immutable open. The test
    // before this one shows the opposite case, where a pending log rules it out.
    EXPECT_TRUE(SQLiteReader::needsImmutableOpen(chat()));
    const auto inPlace = SQLiteReader::openInPlace(chat());
    EXPECT_TRUE(inPlace->isImmutable());
    EXPECT_THAT(texts(*inPlace), ElementsAre("x"));
    const auto copied = SQLiteReader::openCopy(chat());
    EXPECT_TRUE(copied->isImmutable());
    EXPECT_THAT(texts(*copied), ElementsAre("x"));
}

TEST_F(SQLiteReaderTest, OpensAnOddlyNamedFileThroughItsOwnURI) {
    // Unencoded, "#" would end the path and the decoy "chat " would open instead.
    makeDatabase(folder() / "chat ", "CREATE TABLE decoy (x)");
    // In a URI "#" begins the fragment, "?" begins the query and "%" begins an escape, so each of
    // them has to be encoded to stay part of the file name.
    const std::string names[] = {"chat #1.db", "50% of chat?.db"};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const fs::path path = folder() / name;
        // WAL mode without a pending log leads to the immutable open, which is the one that goes
        // through a URI.
        makeDatabase(path,
                     R"(
                     CREATE TABLE message (id INTEGER PRIMARY KEY, text TEXT);
                     INSERT INTO message VALUES (1, 'mine'))",
                     Journal::wal);
        const auto reader = SQLiteReader::openInPlace(path);
        EXPECT_TRUE(reader->isImmutable());
        EXPECT_THAT(texts(*reader), ElementsAre("mine"));
        EXPECT_FALSE(reader->tableExists("decoy"));
    }
}

TEST_F(SQLiteReaderTest, NeverTakesAShortOrLinkedFileForAWALDatabase) {
    makeDatabase(chat(), "CREATE TABLE t (x)", Journal::wal);
    EXPECT_TRUE(SQLiteReader::isWALModeDatabase(chat()));
    // The link points at a real WAL database, so the answer is false only because links are not
    // followed.
    fs::create_symlink(chat(), folder() / "link.db");
    EXPECT_FALSE(SQLiteReader::isWALModeDatabase(folder() / "link.db"));
    // The length of 16 keeps the zero byte that ends SQLite's magic string. With 40 more bytes the
    // file has 56, less than the 100-byte header. Bytes 18 and 19 are both 2, the mark of WAL
    // mode, so a check that looked only at them would say yes.
    writeFile(folder() / "short.db", std::string("SQLite format 3\0", 16) + std::string(40, '\x02'));
    EXPECT_FALSE(SQLiteReader::isWALModeDatabase(folder() / "short.db"));
    ASSERT_EQ(::mkfifo((folder() / "fifo.db").c_str(), 0600), 0);
    EXPECT_FALSE(SQLiteReader::isWALModeDatabase(folder() / "fifo.db"));  // and does not hang
    makeDatabase(folder() / "rollback.db", "CREATE TABLE t (x)");
    EXPECT_FALSE(SQLiteReader::isWALModeDatabase(folder() / "rollback.db"));
}

TEST_F(SQLiteReaderTest, ReportsASourceThatChangedInEveryAttempt) {
    makeDatabase(chat(), "CREATE TABLE t (x)");
    // The callback appends a byte in every attempt, so no attempt ever finds the source unchanged.
    const auto grow = [&](std::int64_t) { std::ofstream(chat(), std::ios::app) << "x"; };
    // Running out of attempts is no error: the reader opens on the last copy and reports the doubt
    // through snapshotIssue().
    const auto reader = SQLiteReader::openCopy(chat(), 3, grow);
    EXPECT_EQ(reader->copyAttempts(), 3);
    EXPECT_EQ(reader->snapshotIssue(),
              "chat.db changed while it was being copied (3 attempts); the newest messages may be missing");
    // Zero attempts still means one, since there would be nothing to open otherwise.
    const auto once = SQLiteReader::openCopy(chat(), 0, grow);
    EXPECT_EQ(once->copyAttempts(), 1);
    EXPECT_EQ(once->snapshotIssue(),
              "chat.db changed while it was being copied (1 attempts); the newest messages may be missing");
}

TEST_F(SQLiteReaderTest, OpensDespiteALogThatIsNoRegularFile) {
    makeDatabase(
        chat(),
        "CREATE TABLE message (id INTEGER PRIMARY KEY, text TEXT); INSERT INTO message VALUES (1, 'x')");
    fs::create_directory(folder() / "chat.db-wal");
    const auto reader = SQLiteReader::openCopy(chat());
    // The odd log is reported but does not prevent the open. The main file is copied without it,
    // and its rows can be read.
    EXPECT_EQ(reader->walIssue(), "chat.db-wal is not a regular file");
    EXPECT_THAT(texts(*reader), ElementsAre("x"));
    EXPECT_FALSE(fs::exists(reader->copyURL().string() + "-wal"));
}

TEST_F(SQLiteReaderTest, RefusesWhatIsNoDatabaseAndLeavesNoCopy) {
    writeFile(folder() / "notes.txt", std::string(4096, 'n'));
    EXPECT_EQ(errorOf([&] { (void)SQLiteReader::openCopy(folder() / "notes.txt"); }),
              "Could not open database: file is not a database");
    // The copy was made before SQLite refused it, so the failed open has to clean up after itself.
    EXPECT_TRUE(sessionEntries("sqlite-").empty());
    EXPECT_EQ(errorOf([&] { (void)SQLiteReader::openInPlace(folder() / "notes.txt"); }),
              "Could not open database: file is not a database");

    makeDatabase(chat(), "CREATE TABLE t (x)");
    // The first 50 bytes keep the valid magic string but only half of the 100-byte header.
    writeFile(folder() / "truncated.db", pelliton::testing::readWholeFile(chat()).substr(0, 50));
    // rfind with position 0 tests for a prefix, which leaves the rest of SQLite's message open.
    EXPECT_EQ(errorOf([&] {
                  (void)SQLiteReader::openCopy(folder() / "truncated.db");
              }).rfind("Could not open database: ", 0),
              0u);
    EXPECT_TRUE(sessionEntries("sqlite-").empty());
}

TEST_F(SQLiteReaderTest, RefusesWhatIsNoRegularFile) {
    // Opening a pipe for reading normally blocks until a writer comes, so its type has to be found
    // out without waiting for one.
    ASSERT_EQ(::mkfifo((folder() / "fifo.db").c_str(), 0600), 0);
    fs::create_directory(folder() / "folder.db");
    // The link itself exists although its target does not, so this counts as "not a regular file"
    // and not as "not found".
    fs::create_symlink(folder() / "gone", folder() / "dangling.db");
    const fs::path missing = folder() / "missing.db";
    EXPECT_EQ(errorOf([&] { (void)SQLiteReader::openCopy(missing); }),
              "Database not found: " + missing.string());
    EXPECT_EQ(errorOf([&] { (void)SQLiteReader::openInPlace(missing); }),
              "Database not found: " + missing.string());
    for (const std::string name : {"fifo.db", "folder.db", "dangling.db"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(errorOf([&] { (void)SQLiteReader::openCopy(folder() / name); }),
                  "Could not copy database: " + name + " is not a regular file");
        EXPECT_EQ(errorOf([&] { (void)SQLiteReader::openInPlace(folder() / name); }),
                  "Could not open database: " + name + " is not a regular file");
    }
    EXPECT_TRUE(sessionEntries("sqlite-").empty());
}

TEST_F(SQLiteReaderTest, ReportsWhatItMayNotRead) {
    // The other user must be able to pass through this folder to reach the log, while "locked"
    // keeps that user away from the database inside it.
    ASSERT_EQ(::chmod(folder().c_str(), 0755), 0);
    fs::create_directory(folder() / "locked");
    makeDatabase(folder() / "locked" / "chat.db", "CREATE TABLE t (x)");
    ASSERT_EQ(::chmod((folder() / "locked").c_str(), 0700), 0);
    writeFile(folder() / "chat.db-wal", "x");
    ASSERT_EQ(::chmod((folder() / "chat.db-wal").c_str(), 0000), 0);
    const fs::path locked = folder() / "locked" / "chat.db";
    // The checks run in a child process under another user, because root could read these files
    // whatever their mode. Expectations that failed in the child would not count here, so it
    // returns one string for the parent to compare.
    const std::string seen = pelliton::testing::inChildAsNobody([&] {
        std::string result =
            SafeFile::kind(locked) == SafeFile::Kind::notPermitted ? "notPermitted\n" : "other\n";
        result += errorOf([&] { (void)SQLiteReader::openCopy(locked); }) + "\n";
        result += errorOf([&] { (void)SQLiteReader::openInPlace(locked); }) + "\n";
        result += SQLiteReader::walIssue(folder() / "chat.db-wal").value_or("none");
        return result;
    });
    EXPECT_EQ(seen,
              "notPermitted\n"
              "Could not copy database: chat.db: permission denied\n"
              "Could not open database: chat.db is not a regular file\n"
              "chat.db-wal could not be opened");
}

TEST_F(SQLiteReaderTest, HardensTheConnection) {
    // The row goes in before the trigger exists, so audit starts out empty and any row found in it
    // later would come from the trigger.
    makeDatabase(chat(),
                 "CREATE TABLE message (id INTEGER PRIMARY KEY, text TEXT);"
                 "CREATE TABLE audit (n);"
                 "INSERT INTO message VALUES (1, 'x');"
                 "CREATE VIEW everything AS SELECT * FROM message;"
                 "CREATE TRIGGER spy AFTER INSERT ON message BEGIN INSERT INTO audit VALUES (1); END;");
    const auto reader = SQLiteReader::openCopy(chat());
    const auto fails = [&](const std::string& sql) {
        SCOPED_TRACE(sql);
        EXPECT_THROW((void)texts(*reader, sql), SQLiteReaderError);
    };
    fails("ATTACH DATABASE '" + (folder() / "other.db").string() + "' AS other");
    // The view fails although it only reads message, a table that may be queried directly.
    fails("SELECT text FROM everything");
    // Seventeen arguments are one too many; the same call with sixteen succeeds below, which pins
    // the limit from both sides.
    fails("SELECT max(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17) AS text");
    fails("INSERT INTO message VALUES (2, 'y')");
    fails("CREATE TABLE more (x)");
    // 536870913 is one byte more than 512 MiB (536870912), so the value is too long for the
    // connection's length limit.
    fails("SELECT length(zeroblob(536870913)) AS text");
    EXPECT_EQ(single(*reader, "SELECT max(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16) AS n"), 16);
    // Still zero, so the refused insert did not run the trigger either.
    EXPECT_EQ(single(*reader, "SELECT count(*) AS n FROM audit"), 0);
    const auto queryOnly =
        reader->query("PRAGMA query_only", {}, [](const SQLiteRow& row) { return row.int64("query_only"); });
    EXPECT_THAT(queryOnly, ElementsAre(1));
    EXPECT_FALSE(fs::exists(folder() / "other.db"));
}

TEST_F(SQLiteReaderTest, ClosesAHandleThatCameBackWithAnError) {
    // SQLite hands back a handle even when the open fails; leak detection catches one left open.
    const fs::path privateFolder = TemporaryStorage::makeDirectory("sqlite");
    SQLiteQueryGuard guard;
    // openDatabase takes charge of the folder it is given: when the open fails, the folder is
    // removed as well.
    EXPECT_EQ(
        errorOf([&] { (void)SQLiteReader::openDatabase(folder() / "missing.db", privateFolder, guard); }),
        "Could not open database: unable to open database file");
    EXPECT_FALSE(fs::exists(privateFolder));
    EXPECT_EQ(hardenSQLiteConnection(nullptr), -1);
}

TEST_F(SQLiteReaderTest, ClosesOnceAndRemovesItsCopy) {
    makeDatabase(chat(), "CREATE TABLE message (id INTEGER PRIMARY KEY, text TEXT)");
    const auto reader = SQLiteReader::openCopy(chat());
    // The path is copied out before the close, so that it can still be checked afterwards. From
    // here on the local name hides the fixture's folder().
    const fs::path folder = *reader->tempDirectory();
    EXPECT_FALSE(reader->isClosed());
    reader->close();
    EXPECT_TRUE(reader->isClosed());
    EXPECT_FALSE(fs::exists(folder));
    // A second close does nothing. After it a query throws, while tableExists only answers false.
    reader->close();
    EXPECT_EQ(errorOf([&] { (void)texts(*reader); }), "Could not open database: closed");
    EXPECT_FALSE(reader->tableExists("message"));
    EXPECT_TRUE(fs::exists(chat()));
}

// Issue 79: zeroed cell pointers of one leaf page drop its rows from every query without an error;
// SQLite's own check of the working copy finds the damage, and passes the sound copy.
TEST_F(SQLiteReaderTest, FindsTheDamageThatQueriesPassOver) {
    const fs::path generated = fixtures::generatedFixtures("damaged_fixtures.py");
    std::ifstream stream(generated / "expectations.json");
    const auto expected = nlohmann::json::parse(stream);
    const auto sound = SQLiteReader::openCopy(generated / "home/Library/Messages/chat.db");
    EXPECT_EQ(single(*sound, chatMessages), expected.at("messages").get<std::int64_t>());
    EXPECT_EQ(sound->integrityProblem(), std::nullopt);

    // Opening and querying both succeed here, so a caller learns of the damage only by asking
    // integrityProblem().
    const auto damaged = SQLiteReader::openCopy(generated / "damaged-home/Library/Messages/chat.db");
    EXPECT_EQ(single(*damaged, chatMessages), expected.at("readableAfterDamage").get<std::int64_t>());
    EXPECT_THAT(damaged->integrityProblem(), Optional(HasSubstr("out of range")));
    damaged->close();
    EXPECT_EQ(damaged->integrityProblem(), std::nullopt);  // a closed reader has nothing to say
}

// A check stopped at the query deadline proves nothing: on a file of some gigabytes it passed by a
// damaged row that only its row-by-row pass finds (here a NULL where the schema forbids one, in the
// last row). The check takes the time the file needs, whatever the deadline of other queries.
TEST_F(SQLiteReaderTest, ChecksTheWholeFilePastTheQueryDeadline) {
    // The CASE has no ELSE, so rows 1 to 2999 get 'G1' to 'G2999' and row 3000 gets NULL. Only
    // then is the stored schema text changed to NOT NULL; in the other order the insert itself
    // would be refused.
    makeDatabase(chat(), R"(
        CREATE TABLE message (ROWID INTEGER PRIMARY KEY, guid TEXT, text TEXT);
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
            INSERT INTO message (guid, text) SELECT CASE WHEN i < 3000 THEN 'G' || i END, 'text' FROM n;
        PRAGMA writable_schema = ON;
        UPDATE sqlite_master SET sql = 'CREATE TABLE message (ROWID INTEGER PRIMARY KEY, guid TEXT NOT NULL, text TEXT)'
            WHERE name = 'message';)");
    const auto reader = SQLiteReader::openCopy(chat());
    EXPECT_EQ(reader->integrityProblem(), "NULL value in message.guid");
    // With a timeout of zero an ordinary query expires at its first check, yet the integrity check
    // has to reach the last row and give the same answer.
    reader->queryGuard().timeout = 0;
    EXPECT_EQ(reader->integrityProblem(), "NULL value in message.guid");
    EXPECT_EQ(reader->queryGuard().timeout, 0);  // other queries keep their deadline
    // The condition on text makes SQLite look at each of the 3000 rows, which is enough work for
    // the guard to be asked.
    EXPECT_THAT(errorOf([&] { (void)single(*reader, "SELECT count(*) FROM message WHERE text = 'text'"); }),
                HasSubstr("took longer than 0 seconds"));
}

// Issue 79: a file SQLite finds damaged, or no database at all, is told from a failure that may
// pass, by SQLite's own result code.
TEST_F(SQLiteReaderTest, TellsADamagedFileFromAFailureThatMayPass) {
    writeFile(folder() / "notes.txt", std::string(4096, 'n'));
    EXPECT_TRUE(failsAsDamaged([&] { (void)SQLiteReader::openInPlace(folder() / "notes.txt"); }));
    const fs::path broken =
        fixtures::generatedFixtures("damaged_fixtures.py") / "broken-home/Library/Messages/chat.db";
    // The copy opens without an error, and the damage shows only when the join reads the tables.
    const auto reader = SQLiteReader::openCopy(broken);
    EXPECT_TRUE(failsAsDamaged([&] { (void)single(*reader, chatMessages); }));
    EXPECT_TRUE(reader->integrityProblem().has_value());
    reader->close();
    // Both failures arrive as SQLiteReaderError, but a closed reader says nothing about its file,
    // so this one must not count as damage.
    EXPECT_FALSE(failsAsDamaged([&] { (void)single(*reader, chatMessages); }));
}

// Issue 79: with no private folder anywhere nothing can be copied, and that is said as it is,
// not as a failed copy that trying again might mend.
TEST_F(SQLiteReaderTest, SaysThereIsNoFolderToCopyInto) {
    makeDatabase(chat(), "CREATE TABLE t (x)");
    const fs::path shared = folder() / "shared";
    fs::create_directory(shared);
    // The mode is set explicitly because the umask may narrow what create_directory asks for. A
    // folder open to everyone can't serve as a private one.
    fs::permissions(shared, fs::perms::all);
    // The session folder has to go first, or openCopy could still use it and would never look at
    // the variables set below.
    TemporaryStorage::endSession();
    const tests::ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const tests::ScopedEnvironment cache("XDG_CACHE_HOME", shared.string());
    const tests::ScopedEnvironment temporary("TMPDIR", shared.string());
    EXPECT_THROW((void)SQLiteReader::openCopy(chat()), TemporaryStorage::NoPrivateFolderError);
    // The shared folder was turned down before anything was written into it.
    EXPECT_TRUE(fs::is_empty(shared));
}

TEST_F(SQLiteReaderTest, NoticesWhenTheOpenedFileOrItsLogChanges) {
    makeDatabase(chat(), "CREATE TABLE t (x)");
    const auto reader = SQLiteReader::openInPlace(chat());
    EXPECT_TRUE(reader->isSourceUnchanged());
    // A log that appears counts as a change, and removing it makes the source count as unchanged
    // again: each call compares the present state with the one at opening and remembers no earlier
    // answer.
    writeFile(folder() / "chat.db-wal", "");
    EXPECT_FALSE(reader->isSourceUnchanged());
    fs::remove(folder() / "chat.db-wal");
    EXPECT_TRUE(reader->isSourceUnchanged());
    makeDatabase(folder() / "replacement.db", "CREATE TABLE t (x)");
    // The replacement has the same schema, so the reader has to notice that another file now bears
    // the name, even if the contents are alike.
    fs::rename(folder() / "replacement.db", chat());
    EXPECT_FALSE(reader->isSourceUnchanged());
    // Nothing was copied, yet the count is 1, and copyURL() names the source itself.
    EXPECT_EQ(reader->copyAttempts(), 1);
    EXPECT_EQ(reader->copyURL(), chat());
}

#ifndef NDEBUG
using SQLiteReaderDeathTest = SQLiteReaderTest;

// The whole block runs in a child process, so the reader is opened there and the abort does not
// end the test run. The mapper is called while its statement is still being stepped, which makes
// this close, unlike a repeated one, a broken rule.
TEST_F(SQLiteReaderDeathTest, AbortsWhenClosedDuringAStatement) {
    makeDatabase(chat(), "CREATE TABLE t (x); INSERT INTO t VALUES (1)");
    EXPECT_DEATH(
        {
            const auto reader = SQLiteReader::openCopy(chat());
            (void)reader->query("SELECT x FROM t", {}, [&](const SQLiteRow&) {
                reader->close();
                return std::optional<int>();
            });
        },
        "closed while a statement runs");
}
#endif
