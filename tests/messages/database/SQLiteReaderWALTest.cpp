#include "messages/database/SQLiteReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/messages/database/DatabaseFixtures.h"

using namespace pelliton;
using pelliton::testing::writeFile;
namespace fs = std::filesystem;

namespace {
class SQLiteReaderWALTest : public pelliton::testing::PrivateFolderTest {
protected:
    [[nodiscard]] std::optional<std::string> issueOf(const std::string& bytes) const {
        writeFile(folder() / "chat.db-wal", bytes);
        return SQLiteReader::walIssue(folder() / "chat.db-wal");
    }
};

/// Writes a write-ahead log the way the published format describes it, so each test can
/// damage exactly one thing.
class SyntheticWAL {
public:
    explicit SyntheticWAL(std::uint32_t magic = 0x377F0682, std::uint32_t pageSizeField = 512)
        : m_bigEndian((magic & 1) != 0), m_pageSize(pageSizeField == 1 ? 65536 : pageSizeField) {
        std::string header;
        for (const std::uint32_t word : {magic, 3007000u, pageSizeField, 0u, salt1, salt2})
            append(header, word);
        add(header);
        append(header, m_s0);
        append(header, m_s1);
        m_bytes = header;
    }

    static constexpr std::uint32_t salt1 = 0x1234ABCD;
    static constexpr std::uint32_t salt2 = 0x55AA0F0F;

    /// One commit frame; with the current salts it continues the checksum chain.
    SyntheticWAL& frame(std::uint32_t pageNumber, char fill, std::uint32_t frameSalt1 = salt1,
                        std::uint32_t frameSalt2 = salt2) {
        return add(pageNumber, fill, 1, frameSalt1, frameSalt2);
    }
    /// One frame of a transaction that has not committed yet.
    SyntheticWAL& pending(std::uint32_t pageNumber, char fill, std::uint32_t frameSalt1 = salt1,
                          std::uint32_t frameSalt2 = salt2) {
        return add(pageNumber, fill, 0, frameSalt1, frameSalt2);
    }
    [[nodiscard]] const std::string& bytes() const { return m_bytes; }
    /// Where frame `index` (from 0) starts.
    [[nodiscard]] std::size_t frameOffset(std::size_t index) const { return 32 + index * (m_pageSize + 24); }

private:
    SyntheticWAL& add(std::uint32_t pageNumber, char fill, std::uint32_t databaseSize,
                      std::uint32_t frameSalt1, std::uint32_t frameSalt2) {
        std::string frameHeader;
        append(frameHeader, pageNumber);
        append(frameHeader, databaseSize);
        const std::string page(m_pageSize, fill);
        const std::uint32_t s0 = m_s0, s1 = m_s1;
        add(frameHeader);
        add(page);
        append(frameHeader, frameSalt1);
        append(frameHeader, frameSalt2);
        append(frameHeader, m_s0);
        append(frameHeader, m_s1);
        if (frameSalt1 != salt1 || frameSalt2 != salt2) std::tie(m_s0, m_s1) = std::tie(s0, s1);
        m_bytes += frameHeader + page;
        return *this;
    }
    void append(std::string& out, std::uint32_t word) const {
        for (const int shift : {24, 16, 8, 0}) out += static_cast<char>(word >> shift);
    }
    std::uint32_t word(const std::string& data, std::size_t offset) const {
        std::uint32_t value = 0;
        for (int index = 0; index < 4; ++index) {
            const auto byte = static_cast<std::uint8_t>(data[offset + (m_bigEndian ? index : 3 - index)]);
            value = value << 8 | byte;
        }
        return value;
    }
    void add(const std::string& data) {
        for (std::size_t offset = 0; offset + 8 <= data.size(); offset += 8) {
            m_s0 += word(data, offset) + m_s1;
            m_s1 += word(data, offset + 4) + m_s0;
        }
    }

    bool m_bigEndian;
    std::uint32_t m_pageSize;
    std::uint32_t m_s0 = 0;
    std::uint32_t m_s1 = 0;
    std::string m_bytes;
};

/// A connection writing `path` in WAL mode that never checkpoints, over an empty message table
/// already in the main file, so that the log holds exactly what the test writes.
sqlite3* openWriter(const fs::path& path) {
    sqlite3* writer = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
    pelliton::testing::execute(writer, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0");
    pelliton::testing::execute(writer, "CREATE TABLE message (id INTEGER PRIMARY KEY, text TEXT)");
    pelliton::testing::execute(writer, "PRAGMA wal_checkpoint(TRUNCATE)");
    return writer;
}

/// The page size a log's header names.
std::size_t pageSizeOf(const std::string& log) {
    std::size_t size = 0;
    for (std::size_t index = 8; index < 12; ++index) size = size << 8 | static_cast<std::uint8_t>(log[index]);
    return size;
}

std::vector<std::string> textsOf(SQLiteReader& reader) {
    return reader.query(
        "SELECT text FROM message ORDER BY id", {}, [](const SQLiteRow& row) { return row.string("text"); });
}

std::string flipped(std::string bytes, std::size_t offset) {
    bytes[offset] = static_cast<char>(bytes[offset] ^ 0x01);
    return bytes;
}
}  // namespace

TEST_F(SQLiteReaderWALTest, AcceptsValidLogsInBothByteOrders) {
    const std::tuple<std::string, std::string> cases[] = {
        {"little-endian", SyntheticWAL(0x377F0682).frame(1, 'a').frame(2, 'b').bytes()},
        {"big-endian", SyntheticWAL(0x377F0683).frame(1, 'a').frame(2, 'b').bytes()},
        {"page size 1 means 65536", SyntheticWAL(0x377F0682, 1).frame(1, 'a').bytes()},
        {"page size 65536", SyntheticWAL(0x377F0682, 65536).bytes()},
        {"empty", ""},
        {"stale tail", SyntheticWAL().frame(1, 'a').frame(2, 'b', 7, 8).frame(3, 'c', 7, 8).bytes()},
        {"tail piece of 15 bytes", SyntheticWAL().frame(1, 'a').bytes() + std::string(15, '\0')},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(issueOf(bytes), std::nullopt);
    }
    EXPECT_EQ(SQLiteReader::walIssue(folder() / "missing-wal"), std::nullopt);
}

// Issue 48: what follows the last commit is a writer's unfinished transaction, which SQLite
// ignores; it is no damage however broken its whole frames look, as long as none of them commits
// (issue 60).
TEST_F(SQLiteReaderWALTest, IgnoresWhatFollowsTheLastCommit) {
    const SyntheticWAL open = SyntheticWAL().frame(1, 'a').pending(2, 'b').pending(3, 'c');
    const std::string openBytes = open.bytes();
    const std::tuple<std::string, std::string> cases[] = {
        {"uncommitted frames", openBytes},
        {"an uncommitted frame rewritten in place", flipped(openBytes, open.frameOffset(1) + 24 + 100)},
        {"uncommitted page number 0 last", SyntheticWAL().frame(1, 'a').pending(0, 'b').bytes()},
        {"uncommitted current frame after stale",
         SyntheticWAL().frame(1, 'a').frame(2, 'b', 7, 8).pending(3, 'c').bytes()},
        // Issue 71: frames cut inside their header that cannot be the current log's commit.
        {"an uncommitted frame cut after 8 bytes", openBytes.substr(0, open.frameOffset(2) + 8)},
        {"an uncommitted frame cut after 12 bytes", openBytes.substr(0, open.frameOffset(2) + 12)},
        {"an older log's commit cut after 12 bytes",
         SyntheticWAL().frame(1, 'a').frame(2, 'b', 7, 8).bytes().substr(0, open.frameOffset(1) + 12)},
        {"a commit cut after 8 bytes behind an older log's frame",
         SyntheticWAL()
             .frame(1, 'a')
             .frame(2, 'b', 7, 8)
             .frame(3, 'c', 7, 8)
             .bytes()
             .substr(0, open.frameOffset(2) + 8)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(issueOf(bytes), std::nullopt);
    }
}

TEST_F(SQLiteReaderWALTest, ReportsEachKindOfDamage) {
    const SyntheticWAL committed = SyntheticWAL().frame(1, 'a').frame(2, 'b').frame(3, 'c');
    const std::string& valid = committed.bytes();
    const SyntheticWAL longTransaction =
        SyntheticWAL().frame(1, 'a').pending(2, 'b').pending(3, 'c').frame(4, 'd');
    const std::string header = "chat.db-wal has a damaged header";
    const std::string checksum = "chat.db-wal is damaged: a frame of the current log fails its checksum";
    const std::string afterDamage =
        "chat.db-wal is damaged: some frames after a damaged one cannot be applied";
    const std::string incomplete = "chat.db-wal is damaged: the last frame is incomplete";
    // Each damage hides a commit frame of the current log, so SQLite drops committed work.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"20 bytes", std::string(20, 'x'), header},
        {"wrong magic", flipped(valid, 3), header},
        {"page size 1000", SyntheticWAL(0x377F0682, 1000).bytes(), header},
        {"page size 256", SyntheticWAL(0x377F0682, 256).bytes(), header},
        {"page size 131072", SyntheticWAL(0x377F0682, 131072).bytes(), header},
        {"header checksum", flipped(valid, 27), header},
        {"flipped page byte", flipped(valid, committed.frameOffset(1) + 24 + 100), checksum},
        {"flipped byte inside a committed transaction",
         flipped(longTransaction.bytes(), longTransaction.frameOffset(1) + 24 + 7),
         checksum},
        {"page number 0", SyntheticWAL().frame(1, 'a').frame(0, 'b').frame(3, 'c').bytes(), checksum},
        {"page number 0 on the last commit", SyntheticWAL().frame(1, 'a').frame(0, 'b').bytes(), checksum},
        {"one salt matching", flipped(valid, committed.frameOffset(1) + 15), checksum},
        {"current after stale",
         SyntheticWAL().frame(1, 'a').frame(2, 'b', 7, 8).frame(3, 'c').bytes(),
         afterDamage},
        {"half of the last commit", valid.substr(0, valid.size() - 300), incomplete},
        {"half of a commit, one salt",
         SyntheticWAL().frame(1, 'a', 5, SyntheticWAL::salt2).bytes().substr(0, 100),
         incomplete},
        // Issue 98: a log cut inside any frame of the current log lost what followed the cut.
        {"half an uncommitted frame",
         longTransaction.bytes().substr(0, longTransaction.frameOffset(2) + 300),
         incomplete},
        {"half an uncommitted frame, one salt",
         SyntheticWAL().pending(1, 'a', 5, SyntheticWAL::salt2).bytes().substr(0, 100),
         incomplete},
        {"an uncommitted frame cut after its salts",
         longTransaction.bytes().substr(0, longTransaction.frameOffset(1) + 16),
         incomplete},
        {"a commit cut short after a broken uncommitted frame",
         flipped(longTransaction.bytes(), longTransaction.frameOffset(1) + 24 + 7)
             .substr(0, valid.size() + 40),
         checksum},
        {"a commit cut inside its header after a broken uncommitted frame",
         flipped(longTransaction.bytes(), longTransaction.frameOffset(1) + 24 + 7)
             .substr(0, longTransaction.frameOffset(3) + 8),
         checksum},
    };
    for (const auto& [name, bytes, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(issueOf(bytes), expected);
    }
}

TEST_F(SQLiteReaderWALTest, ChecksALogWrittenBySQLite) {
    pelliton::testing::makeDatabase(
        folder() / "chat.db",
        "INSERT INTO message VALUES (1, 'hello'); INSERT INTO message VALUES (2, 'again');",
        pelliton::testing::Journal::walKeptUncheckpointed,
        "CREATE TABLE message (id INTEGER PRIMARY KEY, text TEXT)");
    const fs::path wal = folder() / "chat.db-wal";
    ASSERT_GT(fs::file_size(wal), 32u);
    EXPECT_EQ(SQLiteReader::walIssue(wal), std::nullopt);
    const std::string bytes = pelliton::testing::readWholeFile(wal);
    EXPECT_EQ(issueOf(flipped(bytes, 32 + 24 + 10)),
              "chat.db-wal is damaged: a frame of the current log fails its checksum");
}

// Issue 60: SQLite applies a log only up to its first bad frame, so commits after it are lost
// from the copy; the loss is noted, with the damage the first bad frame shows.
TEST_F(SQLiteReaderWALTest, NotesCommitsThatSQLiteDrops) {
    const fs::path live = folder() / "live";
    fs::create_directory(live);
    sqlite3* writer = openWriter(live / "chat.db");
    for (const char* text : {"one", "two", "three"})
        pelliton::testing::execute(writer, std::string("INSERT INTO message (text) VALUES ('") + text + "')");
    // Copied while the writer still holds every commit in the log.
    const std::string database = pelliton::testing::readWholeFile(live / "chat.db");
    const std::string log = pelliton::testing::readWholeFile(live / "chat.db-wal");
    const std::size_t frameSize = pageSizeOf(log) + 24;
    ASSERT_EQ(log.size(), 32 + 3 * frameSize);  // one commit frame per row
    const auto frameOffset = [&](std::size_t index) { return 32 + index * frameSize; };

    const std::string incomplete = "chat.db-wal is damaged: the last frame is incomplete";
    // The issue each damage gives, if any, and what SQLite itself still applies.
    using Case = std::tuple<std::string, std::string, std::optional<std::string>, std::vector<std::string>>;
    const Case cases[] = {
        // Issue 71: cut inside its frame header, the last commit is noted once its commit field is
        // whole (8 bytes); with less nothing tells it from a writer's open frame.
        {"the last commit cut after 4 bytes",
         log.substr(0, frameOffset(2) + 4),
         std::nullopt,
         {"one", "two"}},
        {"the last commit cut after 8 bytes", log.substr(0, frameOffset(2) + 8), incomplete, {"one", "two"}},
        {"the last commit cut after 12 bytes",
         log.substr(0, frameOffset(2) + 12),
         incomplete,
         {"one", "two"}},
        {"the last commit cut after 16 bytes",
         log.substr(0, frameOffset(2) + 16),
         incomplete,
         {"one", "two"}},
        {"the last commit cut after 20 bytes",
         log.substr(0, frameOffset(2) + 20),
         incomplete,
         {"one", "two"}},
        {"the last commit cut short by 10 bytes",
         log.substr(0, log.size() - 10),
         "chat.db-wal is damaged: the last frame is incomplete",
         {"one", "two"}},
        {"the middle commit's first salt damaged",
         flipped(log, frameOffset(1) + 8),
         "chat.db-wal is damaged: a frame of the current log fails its checksum",
         {"one"}},
        {"the middle commit's salts both damaged",
         flipped(flipped(log, frameOffset(1) + 8), frameOffset(1) + 12),
         "chat.db-wal is damaged: some frames after a damaged one cannot be applied",
         {"one"}},
    };
    int copyNumber = 0;
    for (const auto& [name, damaged, issue, rows] : cases) {
        SCOPED_TRACE(name);
        const fs::path copy = folder() / ("copy" + std::to_string(++copyNumber));
        fs::create_directory(copy);
        writeFile(copy / "chat.db", database);
        writeFile(copy / "chat.db-wal", damaged);
        const auto reader = SQLiteReader::openCopy(copy / "chat.db");
        EXPECT_EQ(reader->walIssue(), issue);
        EXPECT_EQ(textsOf(*reader), rows);  // what SQLite itself still applies
    }
    EXPECT_EQ(sqlite3_close(writer), SQLITE_OK);
}

// Issue 98: a log written by SQLite, two frames to a transaction, cut inside the frame that
// follows a commit halfway through: every later transaction is gone, and the cut is noted
// whichever frame it falls in. Cut between two frames, or with a piece too short to hold a frame
// header's salts, the log says nothing of a loss, as SQLite applies all it holds.
TEST_F(SQLiteReaderWALTest, NotesALogCutInsideAnyFrame) {
    const fs::path live = folder() / "live";
    fs::create_directory(live);
    sqlite3* writer = openWriter(live / "chat.db");
    pelliton::testing::execute(writer, "CREATE INDEX message_text ON message (text)");
    pelliton::testing::execute(writer, "PRAGMA wal_checkpoint(TRUNCATE)");
    std::vector<std::string> texts;
    for (int row = 1; row <= 8; ++row) {
        texts.push_back("row " + std::to_string(row));
        pelliton::testing::execute(writer, "INSERT INTO message (text) VALUES ('" + texts.back() + "')");
    }
    const std::string database = pelliton::testing::readWholeFile(live / "chat.db");
    const std::string log = pelliton::testing::readWholeFile(live / "chat.db-wal");
    const std::size_t frameSize = pageSizeOf(log) + 24;
    ASSERT_EQ(log.size(), 32 + 16 * frameSize);  // a table page and an index page to each row
    const auto frameOffset = [&](std::size_t index) { return 32 + index * frameSize; };
    const std::vector<std::string> firstThree(texts.begin(), texts.begin() + 3);
    const std::vector<std::string> firstFour(texts.begin(), texts.begin() + 4);

    const std::string incomplete = "chat.db-wal is damaged: the last frame is incomplete";
    using Case = std::tuple<std::string, std::string, std::optional<std::string>, std::vector<std::string>>;
    const Case cases[] = {
        {"cut 100 bytes into the frame after the fourth commit",
         log.substr(0, frameOffset(8) + 100),
         incomplete,
         firstFour},
        {"cut 100 bytes into the fourth commit frame",
         log.substr(0, frameOffset(7) + 100),
         incomplete,
         firstThree},
        {"cut after the salts of the frame after the fourth commit",
         log.substr(0, frameOffset(8) + 16),
         incomplete,
         firstFour},
        {"cut between the fourth commit and the frame after it",
         log.substr(0, frameOffset(8)),
         {},
         firstFour},
        {"a piece of 15 bytes after the fourth commit",
         log.substr(0, frameOffset(8)) + std::string(15, '\0'),
         {},
         firstFour},
        {"whole", log, {}, texts},
    };
    int copyNumber = 0;
    for (const auto& [name, damaged, issue, rows] : cases) {
        SCOPED_TRACE(name);
        const fs::path copy = folder() / ("copy" + std::to_string(++copyNumber));
        fs::create_directory(copy);
        writeFile(copy / "chat.db", database);
        writeFile(copy / "chat.db-wal", damaged);
        const auto reader = SQLiteReader::openCopy(copy / "chat.db");
        EXPECT_EQ(reader->walIssue(), issue);
        EXPECT_EQ(textsOf(*reader), rows);  // what SQLite itself still applies
    }
    EXPECT_EQ(sqlite3_close(writer), SQLITE_OK);
}

TEST_F(SQLiteReaderWALTest, ReportsALogThatIsNoRegularFile) {
    fs::create_directory(folder() / "chat.db-wal");
    EXPECT_EQ(SQLiteReader::walIssue(folder() / "chat.db-wal"), "chat.db-wal is not a regular file");
    fs::create_symlink(folder() / "gone", folder() / "other.db-wal");
    EXPECT_EQ(SQLiteReader::walIssue(folder() / "other.db-wal"), "other.db-wal is not a regular file");
}

// Issue 48: while Messages holds a large transaction open, its pages spill into the log and
// are rewritten there until it commits; the committed rows read whole and nothing is damaged.
TEST_F(SQLiteReaderWALTest, ReadsCommittedRowsWhileAWriterHoldsATransactionOpen) {
    const fs::path database = folder() / "chat.db";
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &writer), SQLITE_OK);
    pelliton::testing::execute(writer, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0");
    pelliton::testing::execute(writer, "PRAGMA cache_size = 8");
    pelliton::testing::execute(writer, "CREATE TABLE message (id INTEGER PRIMARY KEY, text TEXT)");
    pelliton::testing::execute(
        writer,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
        "INSERT INTO message SELECT i, printf('committed %d', i) FROM n");
    const auto committedLog = fs::file_size(folder() / "chat.db-wal");
    pelliton::testing::execute(writer, "BEGIN");
    pelliton::testing::execute(
        writer,
        "WITH RECURSIVE n(i) AS (SELECT 301 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO message SELECT i, randomblob(400) FROM n");
    pelliton::testing::execute(writer, "UPDATE message SET text = randomblob(300) WHERE id > 300");
    ASSERT_GT(fs::file_size(folder() / "chat.db-wal"), committedLog + 100'000);  // spilled

    const auto reader = SQLiteReader::openCopy(database);
    const auto rows = textsOf(*reader);
    ASSERT_EQ(rows.size(), 300u);
    EXPECT_EQ(rows.back(), "committed 300");
    EXPECT_EQ(reader->walIssue(), std::nullopt);
    EXPECT_EQ(reader->snapshotIssue(), std::nullopt);
    reader->close();

    // Issue 60: caught halfway through writing a frame, the open transaction is still no damage.
    const fs::path copy = folder() / "copy";
    fs::create_directory(copy);
    writeFile(copy / "chat.db", pelliton::testing::readWholeFile(database));
    const std::string log = pelliton::testing::readWholeFile(folder() / "chat.db-wal");
    writeFile(copy / "chat.db-wal", log.substr(0, log.size() - (pageSizeOf(log) + 24) / 2));
    const auto halfWritten = SQLiteReader::openCopy(copy / "chat.db");
    EXPECT_EQ(halfWritten->walIssue(), std::nullopt);
    EXPECT_EQ(textsOf(*halfWritten).size(), 300u);
    pelliton::testing::execute(writer, "ROLLBACK");
    EXPECT_EQ(sqlite3_close(writer), SQLITE_OK);
}
