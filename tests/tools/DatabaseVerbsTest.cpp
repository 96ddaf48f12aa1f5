/*
 * Checks what the probe prints about databases, write-ahead logs, timestamps and the earlier
 * versions of an edited message, mostly on small files written into the test's private folder. An
 * answer takes one of three forms: filled JSON, an empty result where there is nothing to report,
 * or an exception for bad arguments and databases that cannot be read. Exceptions pass through the
 * run helper untouched, so EXPECT_THROW can check their type.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages/database/SQLiteReaderError.h"
#include "tests/messages/database/DatabaseFixtures.h"
#include "tests/tools/ProbeRun.h"

using namespace pelliton;
using nlohmann::json;
using pelliton::testing::makeDatabase;
using pelliton::testing::writeFile;
namespace fs = std::filesystem;

namespace {
class DatabaseVerbsTest : public pelliton::testing::PrivateFolderTest {
protected:
    /// The printed JSON of a verb that succeeds.
    static json run(const std::string& verb, const std::vector<std::string>& arguments) {
        const auto result = tests::runVerb(verb, arguments);
        EXPECT_EQ(result.status, 0);
        return result.output;
    }
};
}  // namespace

TEST_F(DatabaseVerbsTest, DescribesHowTheReaderOpenedADatabase) {
    const fs::path chat = folder() / "chat.db";
    // In SQL a doubled quote inside a quoted name stands for one quote, so the second table is
    // called odd"name. Counting its rows works only if the verb doubles the quote again in its own
    // query.
    makeDatabase(chat,
                 "CREATE TABLE message (id INTEGER PRIMARY KEY, text TEXT);"
                 "CREATE TABLE \"odd\"\"name\" (x);"
                 "INSERT INTO message VALUES (1, 'a'); INSERT INTO message VALUES (2, 'b');"
                 "CREATE VIEW everything AS SELECT * FROM message;");
    const auto copied = run("sqlite", {chat.string(), "--count", "message", "--count", "odd\"name"});
    // The view is valid SQL, yet it has to be reported as not readable. The row counts hold one
    // entry for each --count option.
    EXPECT_EQ(copied, json::parse(R"({"mode": "copy", "immutable": false, "copyAttempts": 1, "walIssue": null,
                    "snapshotIssue": null, "tables": ["message", "odd\"name"],
                    "views": [{"name": "everything", "readable": false}], "attachRefused": true,
                    "queryOnly": true, "rows": {"message": 2, "odd\"name": 0}})"));
    // The option comes before the path here and after it above, so both orders have to parse.
    const auto inPlace = run("sqlite", {"--in-place", chat.string()});
    EXPECT_EQ(inPlace["mode"], "inPlace");
    // The kinds of failure stay apart: an unknown table gives a runtime_error, a missing file the
    // reader's own error, and a bad command line a UsageError.
    EXPECT_THROW((void)run("sqlite", {chat.string(), "--count", "missing"}), std::runtime_error);
    EXPECT_THROW((void)run("sqlite", {(folder() / "missing.db").string()}), SQLiteReaderError);
    EXPECT_THROW((void)run("sqlite", {}), Probe::UsageError);
    EXPECT_THROW((void)run("sqlite", {chat.string(), "--bogus"}), Probe::UsageError);
}

TEST_F(DatabaseVerbsTest, ChecksALog) {
    // The log does not exist yet, which counts as no issue.
    EXPECT_EQ(run("wal-check", {(folder() / "chat.db-wal").string()}), json::object());
    // A write-ahead log starts with a 32-byte header, so 20 bytes cannot hold one.
    writeFile(folder() / "chat.db-wal", std::string(20, 'x'));
    EXPECT_EQ(run("wal-check", {(folder() / "chat.db-wal").string()}),
              json({{"walIssue", "chat.db-wal has a damaged header"}}));
    EXPECT_THROW((void)run("wal-check", {}), Probe::UsageError);
}

TEST_F(DatabaseVerbsTest, ReadsATimestamp) {
    // Read as nanoseconds, 6e17 is 6e8 seconds after the start of 2001, or 6,944 days, 10 hours
    // and 40 minutes. The smaller number below is read as seconds and leads back to 1970.
    EXPECT_EQ(run("timestamp", {"6e17"}), json({{"date", 6e8}, {"utc", "2020-01-06T10:40:00Z"}}));
    EXPECT_EQ(run("timestamp", {"-978307200"}),
              json({{"date", -978307200.0}, {"utc", "1970-01-01T00:00:00Z"}}));
    // Zero counts as no date unless --allow-zero is given; then it is the start of 2001 itself.
    EXPECT_EQ(run("timestamp", {"0"}), json::object());
    EXPECT_EQ(run("timestamp", {"0", "--allow-zero"}),
              json({{"date", 0.0}, {"utc", "2001-01-01T00:00:00Z"}}));
    // Read as seconds, 1e11 would lie more than 3,000 years after 2001; the verb gives no date for
    // it.
    EXPECT_EQ(run("timestamp", {"1e11"}), json::object());
    EXPECT_THROW((void)run("timestamp", {"soon"}), Probe::UsageError);
    EXPECT_THROW((void)run("timestamp", {}), Probe::UsageError);
}

TEST_F(DatabaseVerbsTest, ListsEarlierVersions) {
    const fs::path file = folder() / "summary.plist";
    // Two entries: "old" with a date of 5 and "now" without a date.
    writeFile(file,
              R"(<plist version="1.0"><dict><key>ec</key><dict><key>0</key><array>)"
              R"(<dict><key>t</key><string>old</string><key>d</key><real>5</real></dict>)"
              R"(<dict><key>t</key><string>now</string></dict></array></dict></dict></plist>)");
    // The text passed with --text is the current one, so the entry equal to it is not an earlier
    // version and drops out. Without the option both entries are listed.
    EXPECT_EQ(run("summary-info", {file.string(), "--text", "now"}),
              json::parse(R"({"versions": [{"date": 5.0, "text": "old"}]})"));
    EXPECT_EQ(run("summary-info", {file.string()})["versions"].size(), 2u);
    writeFile(file, "not a property list");
    EXPECT_EQ(run("summary-info", {file.string()}), json::parse(R"({"versions": []})"));
    EXPECT_THROW((void)run("summary-info", {}), Probe::UsageError);
}
