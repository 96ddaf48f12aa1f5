/*
 * Checks the verbs that work directly on phone backups: listing them, opening one, extracting a
 * file and looking up contacts. The generated fixtures come with expectations.json, which supplies
 * the password, sizes and hashes, so these values are not repeated in the tests. run() expects
 * status 0 and returns the JSON, and passwordFile() writes the password to the private folder for
 * `--password-file`.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/messages/database/DatabaseFixtures.h"
#include "tests/messages/support/FixtureGenerator.h"
#include "tests/tools/ProbeRun.h"

namespace pelliton::Probe {
namespace {
namespace fs = std::filesystem;

class OpenedBackupVerbsTest : public testing::PrivateFolderTest {
protected:
    nlohmann::json run(const std::string& verb, const std::vector<std::string>& arguments) {
        const auto result = tests::runVerb(verb, arguments);
        EXPECT_EQ(result.status, 0);
        return result.output;
    }
    std::string passwordFile() {
        const fs::path file = folder() / "password";
        // Inside pelliton, `testing` means pelliton::testing and not GoogleTest's namespace, which
        // would need a leading `::`.
        testing::writeFile(file, expectations()["backups"]["password"].get<std::string>() + "\n");
        return file.string();
    }
    nlohmann::json expectations() {
        std::ifstream stream(m_fixtures / "expectations.json");
        return nlohmann::json::parse(stream);
    }
    fs::path backups() const { return m_fixtures / "backups"; }

private:
    fs::path m_fixtures = fixtures::generatedFixtures("backup_fixtures.py");
};

TEST_F(OpenedBackupVerbsTest, ScansAndOpensBackups) {
    const nlohmann::json scan = run("backups", {backups().string()});
    // Only a lower bound, as the two backups used here are `plain` and `encrypted`; further
    // fixtures do not break the test.
    EXPECT_GE(scan["backups"].size(), 2u);
    EXPECT_TRUE(scan["damaged"].empty());

    const nlohmann::json locked = run("backup", {(backups() / "encrypted").string()});
    EXPECT_EQ(locked["unlocked"], false);
    EXPECT_EQ(locked["summary"]["isEncrypted"], true);
    // Opening without a password still succeeds and gives the summary, but the key for the message
    // database is left out, not set to null.
    EXPECT_FALSE(locked.contains("smsDatabase"));

    const nlohmann::json opened =
        run("backup", {(backups() / "encrypted").string(), "--password-file", passwordFile()});
    EXPECT_EQ(opened["unlocked"], true);
    EXPECT_EQ(opened["smsDatabase"]["relativePath"], "Library/SMS/sms.db");
    EXPECT_EQ(opened["smsDatabase"]["hasEncryptionKey"], true);
}

TEST_F(OpenedBackupVerbsTest, ExtractsAFileAndReadsTheContacts) {
    const fs::path destination = folder() / "sms.db";
    const nlohmann::json file = run("backup-file",
                                    {(backups() / "encrypted").string(),
                                     "HomeDomain",
                                     "Library/SMS/sms.db",
                                     "--password-file",
                                     passwordFile(),
                                     "--to",
                                     destination.string()});
    // The expected file is keyed by domain and path joined with a slash, while the verb takes the
    // two as separate arguments.
    const nlohmann::json expected = expectations()["backups"]["encrypted"]["HomeDomain/Library/SMS/sms.db"];
    EXPECT_EQ(file["sha256"], expected["sha256"]);
    EXPECT_EQ(file["bytes"], expected["size"]);
    EXPECT_EQ(file["companions"], nlohmann::json({"sms.db-wal", "sms.db-shm"}));
    EXPECT_EQ(file["exported"], true);
    EXPECT_EQ(fs::file_size(destination), expected["size"].get<std::uintmax_t>());

    const nlohmann::json contacts =
        run("backup-contacts",
            {(backups() / "plain").string(), "--handle", "+1 555 010 0001", "--handle", "nobody@x"});
    // The number is looked up as typed, with its spaces, and the answer is keyed by that same
    // text. A handle that matches nobody gets an empty array, so each question has an answer.
    EXPECT_EQ(contacts["lookups"]["+1 555 010 0001"], nlohmann::json({"Ann"}));
    EXPECT_EQ(contacts["lookups"]["nobody@x"], nlohmann::json::array());
    EXPECT_EQ(contacts["names"]["desk@bolt.example"], "Bolt Ltd");
}
}  // namespace
}  // namespace pelliton::Probe
