/*
 * Checks the SHA-256 digests of source files and the fingerprint records built from them. Files
 * are written to the test's own folder, hashed, and compared with an outside program, with an
 * in-memory digest or with known values. The remaining tests cover failures, duplicates and the
 * JSON form.
 */
#include "messages/bundle/SourceFingerprint.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "messages/bundle/ExportHasher.h"
#include "messages/records/KeyedCoding.h"
#include "platform/Files.h"
#include "tests/messages/database/DatabaseFixtures.h"
#include "tests/messages/support/OutsidePrograms.h"

using namespace pelliton;
using pelliton::testing::sha256sum;
using pelliton::testing::writeFile;
namespace fs = std::filesystem;

namespace {
// The alias gives the fingerprint tests their own suite name while they share this fixture and its
// folder.
class ExportHasherTest : public pelliton::testing::PrivateFolderTest {};
using SourceFingerprintTest = ExportHasherTest;
}  // namespace

TEST_F(ExportHasherTest, FileDigestsEqualSha256sumAtTheChunkEdges) {
    // An empty file, exactly 1 MiB and one byte more: sizes where a reader working in blocks could
    // lose or repeat data.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1048576}, std::size_t{1048577}}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        // Without the shifted part the bytes would repeat every 256. With it, byte 0 is 0 but byte
        // 4096 is 1, so blocks read in the wrong order change the digest.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 + (i >> 12));
        const fs::path file = folder() / ("f" + std::to_string(size));
        writeFile(file, bytes);
        // The outside program guards against an error shared by both of our own digest paths.
        EXPECT_EQ(ExportHasher::fileSHA256(file), sha256sum(file));
        EXPECT_EQ(ExportHasher::fileSHA256(file), ExportHasher::sha256Hex(bytes));
    }
    EXPECT_EQ(ExportHasher::sha256Hex(std::string_view("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(ExportHasherTest, RefusesAMissingFileAndAFolder) {
    EXPECT_THROW((void)ExportHasher::fileSHA256(folder() / "missing"), platform::FileError);
    EXPECT_THROW((void)ExportHasher::fileSHA256(folder()), platform::FileError);
}

TEST(ExportHasherHexTest, GivesTwoLowerCaseDigitsPerByte) {
    platform::SHA256::Digest digest{};
    // A value below 16 keeps its leading zero, so 0x0A becomes "0a" and the parts join to 64
    // digits.
    digest[0] = 0x0A;
    digest[31] = 0xFF;
    const auto parts = ExportHasher::hex(digest);
    ASSERT_EQ(parts.size(), 32u);
    EXPECT_EQ(parts[0], "0a");
    EXPECT_EQ(parts[1], "00");
    EXPECT_EQ(parts[31], "ff");
}

TEST_F(SourceFingerprintTest, FingerprintsFilesInOrderAndFailsWhole) {
    writeFile(folder() / "chat.db", "abc");
    writeFile(folder() / "chat.db-wal", "");
    // The records follow the order of the given files. The first argument is stored as the source
    // path as it is, and the file name is taken from each file.
    const auto fingerprints =
        SourceFingerprint::ofFiles("/src", {folder() / "chat.db", folder() / "chat.db-wal"});
    EXPECT_EQ(fingerprints,
              (std::vector<SourceFingerprint>{
                  {"/src",
                   "chat.db",
                   "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
                   false,
                   {},
                   {}},
                  {"/src", "chat.db-wal", ExportHasher::sha256Hex(std::string_view("")), false, {}, {}}}));
    // One missing file fails the whole call, even though the first could be hashed, so no partial
    // list is returned.
    EXPECT_THROW((void)SourceFingerprint::ofFiles("/src", {folder() / "chat.db", folder() / "gone"}),
                 platform::FileError);
}

TEST(SourceFingerprintCodingTest, KeepsFirstOccurrencesAndCodesOptionalFieldsOnlyWhenPresent) {
    const SourceFingerprint plain{"/s", "a", "1"};
    const SourceFingerprint stored{"/s", "a", "1", true, "2", "ab/abcd"};
    // Whole records are compared: plain and stored share path, name and digest, yet both stay
    // because their other fields differ.
    EXPECT_EQ(uniqueSourceFingerprints({plain, stored, plain, stored, SourceFingerprint{"/s", "b", "1"}}),
              (std::vector<SourceFingerprint>{plain, stored, SourceFingerprint{"/s", "b", "1"}}));
    EXPECT_EQ(KeyedCoding::write(writeValue(plain)),
              R"({"fileName":"a","isDecryptedCopy":false,"sha256":"1","sourcePath":"/s"})");
    EXPECT_EQ(readValue(writeValue(stored), static_cast<SourceFingerprint*>(nullptr)), stored);
    // A missing isDecryptedCopy reads as false, whereas a missing sha256 is an error.
    EXPECT_EQ(KeyedCoding::read<SourceFingerprint>(R"({"sourcePath":"/s","fileName":"a","sha256":"1"})"),
              plain);
    EXPECT_THROW((void)KeyedCoding::read<SourceFingerprint>(R"({"sourcePath":"/s","fileName":"a"})"),
                 DecodingError);
}
