/*
 * Runs the probe's backup verbs and compares their JSON answers: decoding a message body,
 * unlocking a key bag, reading file records, mapping backup paths and decrypting files. Generated
 * fixtures supply the encrypted input, and their expectations.json supplies the password and file
 * key that match it. Files a test makes itself go into a private folder that is removed
 * afterwards. A wrong password arrives as an exception that passes through the run helper, not as
 * an exit status.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "messages/backup/IPhoneBackupError.h"
#include "platform/Files.h"
#include "tests/messages/support/FixtureGenerator.h"
#include "tests/support/TypedStreamArchive.h"
#include "tests/tools/ProbeRun.h"

namespace pelliton::Probe {
namespace {
// GoogleTest builds a new object for each test, so each one starts with a temporary folder of its
// own.
class BackupVerbsTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    /// The verb's exit status and its JSON output.
    std::pair<int, nlohmann::json> run(const std::string& verb, const std::vector<std::string>& arguments) {
        const auto result = tests::runVerb(verb, arguments);
        return {result.status, result.output};
    }
    std::string writeFile(const std::string& name, std::string_view content) {
        const auto path = m_folder / name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a verb opens it.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    std::filesystem::path m_fixtures = fixtures::generatedFixtures("backup_fixtures.py");
    std::filesystem::path m_folder = platform::createPrivateTemporaryFolder("pelliton-probe-test");
};

TEST_F(BackupVerbsTest, DecodesABodyFile) {
    const auto archive = tests::attributedStringArchive("hello");
    // Built from iterators, so the zero bytes in the archive do not end the string early.
    const auto file = writeFile("body", std::string(archive.begin(), archive.end()));
    const auto [status, result] = run("body", {file});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(result["decode"], "hello");
    EXPECT_EQ(result["unarchived"], "hello");
    // The archive spells out NSObject in the first class chain and only refers back to it in that
    // of NSString, so the name is listed once.
    EXPECT_EQ(result["classNames"], nlohmann::json({"NSAttributedString", "NSObject", "NSString"}));
    // Only the census answers for empty bytes: the empty set.
    EXPECT_EQ(run("body", {writeFile("empty", "")}).second,
              (nlohmann::json{{"classNames", nlohmann::json::array()}}));
}

TEST_F(BackupVerbsTest, UnlocksTheKeyBagWithoutPrintingKeys) {
    std::ifstream stream(m_fixtures / "expectations.json");
    const auto password = nlohmann::json::parse(stream)["keybag"]["password"].get<std::string>();
    const auto manifest = (m_fixtures / "Manifest.plist").string();
    // The newline at the end of the file must not count as part of the password, or this unlock
    // would fail.
    const auto right = run("keybag", {manifest, "--password-file", writeFile("right", password + "\n")});
    EXPECT_EQ(right.first, 0);
    // The whole object is compared, so any further member in the output, key material included,
    // would fail the test.
    EXPECT_EQ(right.second, (nlohmann::json{{"classes", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}}));
    // The probe's main prints a wrong password as its error object.
    try {
        (void)run("keybag", {manifest, "--password-file", writeFile("wrong", "not it")});
        ADD_FAILURE() << "a wrong password unlocked the key bag";
    } catch (const IPhoneBackupError& error) {
        // std::current_exception is null outside a handler, so the error object has to be made
        // inside this one.
        EXPECT_EQ(errorObject(std::current_exception())["error"]["case"], "wrongPassword");
        EXPECT_EQ(error.kind(), IPhoneBackupError::Case::wrongPassword);
    }
}

TEST_F(BackupVerbsTest, ReadsRecordsPathsAndDecrypts) {
    const auto record = run("mbfile", {(m_fixtures / "mbfile-nsdata.bin").string()}).second;
    EXPECT_EQ(record,
              (nlohmann::json{
                  {"size", 1048581}, {"protectionClass", 3}, {"encryptionKeyLength", 44}, {"keyClass", 3}}));
    EXPECT_EQ(run("mbfile", {(m_fixtures / "garbage-1000.bin").string()}).second, nlohmann::json::object());
    EXPECT_EQ(run("backup-path", {"~/Library/SMS/a.jpg"}).second["relativePath"], "Library/SMS/a.jpg");
    // Input without a usable answer gives an empty object, not an error: here a path that is only
    // a step to the parent folder, above a file that yields no record.
    EXPECT_EQ(run("backup-path", {".."}).second, nlohmann::json::object());

    std::ifstream stream(m_fixtures / "expectations.json");
    const auto keyFile = writeFile("key", nlohmann::json::parse(stream)["fileKey"].get<std::string>());
    const auto destination = (m_folder / "out").string();
    EXPECT_EQ(run("decrypt", {(m_fixtures / "encrypted-17.bin").string(), destination, "--key-file", keyFile})
                  .second,
              (nlohmann::json{{"length", 17}}));
    // Both calls name the same destination, so this one must also cope with the file the first may
    // have left there. The length it reports is the 20 given with --size.
    EXPECT_EQ(run("decrypt",
                  {(m_fixtures / "tail-00.bin").string(), destination, "--key-file", keyFile, "--size", "20"})
                  .second,
              (nlohmann::json{{"length", 20}}));
}
}  // namespace
}  // namespace pelliton::Probe
