/*
 * Checks how file records are decoded and encoded against binary files made by a generator script,
 * and how a blob column is read through an in-memory SQLite database. The test class hands the
 * record tests their fixture folder, and the expected key comes from expectations.json in that
 * folder. Encoding is checked from two sides: the class must read back its own output, and a
 * Python script must read it too, so a mistake shared by encoder and decoder would still show.
 */
#include "messages/backup/BackupMBFileRecord.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "tests/messages/support/FixtureGenerator.h"

namespace pelliton {
namespace {
using Bytes = std::vector<std::uint8_t>;

// Takes two digits per step, so "0aff" gives the bytes 0x0A and 0xFF. Writing the bound as index +
// 1 < size keeps an empty string out of the loop, where size - 1 would wrap around, and drops an
// odd last digit.
Bytes fromHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t index = 0; index + 1 < hex.size(); index += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(index, 2), nullptr, 16)));
    }
    return bytes;
}

// GoogleTest builds a new object of this class for each test, so m_folder is set again before each
// test body runs.
class BackupMBFileRecordTest : public ::testing::Test {
protected:
    std::optional<BackupMBFileRecord> decoded(const std::string& name) {
        return BackupMBFileRecord::decode(fixtures::readBytes(m_folder / name));
    }
    Bytes expectedKey() {
        std::ifstream stream(m_folder / "expectations.json");
        return fromHex(nlohmann::json::parse(stream)["mbfileKey"].get<std::string>());
    }
    std::filesystem::path m_folder = fixtures::generatedFixtures("backup_fixtures.py");
};

TEST_F(BackupMBFileRecordTest, DecodesBothShapesOfTheEncryptionKey) {
    // The two files must give the same values, so callers need not know which form of the key a
    // record was stored in.
    for (const auto& name : {"mbfile-nsdata.bin", "mbfile-raw.bin"}) {
        SCOPED_TRACE(name);
        const auto record = decoded(name);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->size, 1048581);
        EXPECT_EQ(record->protectionClass, 3);
        ASSERT_TRUE(record->encryptionKey);
        EXPECT_EQ(record->encryptionKey->size(), 44u);
        EXPECT_EQ(*record->encryptionKey, expectedKey());
    }
}

TEST_F(BackupMBFileRecordTest, ReadsMissingFieldsAsTheirDefaults) {
    const auto noKey = decoded("mbfile-nokey.bin");
    ASSERT_TRUE(noKey);
    // A missing key leaves the record valid with an empty optional, while a missing size reads as
    // 0 and so looks the same as a stored 0.
    EXPECT_FALSE(noKey->encryptionKey);
    const auto noSize = decoded("mbfile-nosize.bin");
    ASSERT_TRUE(noSize);
    EXPECT_EQ(noSize->size, 0);
}

TEST_F(BackupMBFileRecordTest, RefusesOtherClassesAndGarbage) {
    EXPECT_FALSE(decoded("mbfile-rootclass.bin"));
    EXPECT_FALSE(decoded("mbfile-foreignclass.bin"));
    EXPECT_FALSE(decoded("garbage-1000.bin"));
    EXPECT_FALSE(BackupMBFileRecord::decode({}));
    const Bytes good = fixtures::readBytes(m_folder / "mbfile-nsdata.bin");
    // Tries each proper prefix; length 0 is covered by the empty input above. The results are
    // dropped because a cut record has no fixed answer: the loop asks only that decode returns,
    // since a crash or an escaping exception would fail the test.
    for (std::size_t length = 1; length < good.size(); ++length) {
        (void)BackupMBFileRecord::decode(std::span(good).first(length));
    }
    for (std::size_t index = 0; index < good.size(); ++index) {  // each byte damaged in turn
        Bytes damaged = good;
        // XOR with 0xFF flips all eight bits, so the byte is sure to change: 0x00 becomes 0xFF.
        // The fresh copy in each pass keeps the damage to one byte at a time.
        damaged[index] ^= 0xFF;
        (void)BackupMBFileRecord::decode(damaged);
    }
}

TEST_F(BackupMBFileRecordTest, EncodesARecordThatReadsBack) {
    const auto stored = decoded("mbfile-raw.bin");
    ASSERT_TRUE(stored);
    // The cases cover both ends of the integer range, a negative class, and a key of 300 bytes,
    // whose length does not fit in one byte. An empty key must come back as a present, empty value
    // and not as a missing one.
    const BackupMBFileRecord cases[] = {
        *stored,
        {.size = 0, .protectionClass = 0, .encryptionKey = std::nullopt},
        {.size = INT64_MIN, .protectionClass = INT64_MAX, .encryptionKey = Bytes{}},
        {.size = 5, .protectionClass = -1, .encryptionKey = Bytes(300, 0xAB)},
    };
    for (const auto& record : cases) {
        SCOPED_TRACE(record.size);
        // Comparing the optional result with a plain record is false when decoding failed, so no
        // separate check for a value is needed.
        EXPECT_EQ(BackupMBFileRecord::decode(record.encode()), record);
    }

    // Python's own property-list reader takes it for the keyed archive of an MBFile.
    const auto file = std::filesystem::path(::testing::TempDir()) / "mbfile-encoded.bin";
    {
        const Bytes bytes = stored->encode();
        // The stream is a temporary that is destroyed at the end of the statement, which flushes
        // and closes the file before Python opens it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // References in a keyed archive are indexes into $objects, so the script follows the root, the
    // class and the key through that list. A failed assert ends Python with a non-zero exit
    // status, which std::system passes on.
    const std::string check =
        "import plistlib, sys\n"
        "a = plistlib.load(open(sys.argv[1], 'rb'))\n"
        "o = a['$objects']\n"
        "r = o[a['$top']['root'].data]\n"
        "assert a['$archiver'] == 'NSKeyedArchiver'\n"
        "assert o[r['$class'].data]['$classname'] == 'MBFile'\n"
        "assert (r['Size'], r['ProtectionClass']) == (1048581, 3)\n"
        "assert len(o[r['EncryptionKey'].data]) == 44\n";
    const auto script = std::filesystem::path(::testing::TempDir()) / "mbfile-check.py";
    std::ofstream(script) << check;
    EXPECT_EQ(std::system(("/usr/bin/python3 " + script.string() + " " + file.string()).c_str()), 0);
    std::filesystem::remove(file);
    std::filesystem::remove(script);
}

// SQLite hands out a null pointer for a zero-length blob as well as for NULL, so the pointer alone
// cannot tell columns 0 and 1 apart.
TEST(BlobColumnTest, TellsNullFromAnEmptyBlob) {
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &database), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(database, "SELECT NULL, X'', X'0102'", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_FALSE(blobColumnData(0, statement));
    EXPECT_EQ(blobColumnData(1, statement), Bytes{});
    EXPECT_EQ(blobColumnData(2, statement), (Bytes{1, 2}));
    // The statement has to go first: sqlite3_close refuses to close a connection that still has
    // unfinalized statements.
    sqlite3_finalize(statement);
    sqlite3_close(database);
}
}  // namespace
}  // namespace pelliton
