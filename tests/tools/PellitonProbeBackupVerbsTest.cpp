/*
 * Runs the probe's backup verbs in-process and checks the JSON they print. The fixture collects
 * the registered verbs in a map, and run() looks one up by name, hands it a string stream and
 * parses what it wrote. Inputs come either from a folder of generated fixtures, whose
 * expectations.json supplies the password and the file key, or from small files written into a
 * private folder that is deleted after each test.
 */
#include "tools/PellitonProbeBackupVerbs.h"

#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/Files.h"
#include "tests/messages/support/FixtureGenerator.h"
#include "tests/support/TypedStreamArchive.h"

namespace pelliton::probe {
namespace {
class PellitonProbeBackupVerbsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GoogleTest builds a new fixture object for each test, so the map starts empty here. If a
        // name were registered twice, emplace would keep the first verb.
        registerBackupVerbs(
            [this](const std::string& name, Verb verb) { m_verbs.emplace(name, std::move(verb)); });
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    /// The verb's exit status and its JSON output.
    std::pair<int, nlohmann::json> run(const std::string& verb, const std::vector<std::string>& arguments) {
        // An unregistered name makes at() throw, and output that is not one JSON document makes
        // parse() throw. Either fails the test, so a verb must print JSON even when its status is
        // not 0.
        std::ostringstream out;
        const int status = m_verbs.at(verb)(arguments, out);
        return {status, nlohmann::json::parse(out.str())};
    }
    std::string writeFile(const std::string& name, std::string_view content) {
        const auto path = m_folder / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // a verb can read the whole content as soon as the path is returned. Binary mode keeps the
        // bytes as given.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    std::map<std::string, Verb> m_verbs;
    std::filesystem::path m_fixtures = fixtures::generatedFixtures("backup_fixtures.py");
    std::filesystem::path m_folder = platform::createPrivateTemporaryFolder("pelliton-probe-test");
};

TEST_F(PellitonProbeBackupVerbsTest, DecodesABodyFile) {
    const auto archive = tests::attributedStringArchive("hello");
    const auto file = writeFile("body", std::string(archive.begin(), archive.end()));
    const auto [status, result] = run("body", {file});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(result["decode"], "hello");
    EXPECT_EQ(result["unarchived"], "hello");
    EXPECT_EQ(result["classNames"], nlohmann::json({"NSAttributedString", "NSObject", "NSString"}));
    // Only the census answers for empty bytes: the empty set.
    EXPECT_EQ(run("body", {writeFile("empty", "")}).second,
              (nlohmann::json{{"classNames", nlohmann::json::array()}}));
}

TEST_F(PellitonProbeBackupVerbsTest, UnlocksTheKeyBagWithoutPrintingKeys) {
    std::ifstream stream(m_fixtures / "expectations.json");
    const auto password = nlohmann::json::parse(stream)["keybag"]["password"].get<std::string>();
    const auto manifest = (m_fixtures / "Manifest.plist").string();
    // The file ends in a newline that the password itself lacks, so unlocking also shows that the
    // line ending is not taken as part of the password.
    const auto right = run("keybag", {manifest, "--password-file", writeFile("right", password + "\n")});
    EXPECT_EQ(right.first, 0);
    // The whole object is compared, so one extra member, such as a key, would fail the test.
    EXPECT_EQ(right.second, (nlohmann::json{{"classes", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}}));
    const auto wrong = run("keybag", {manifest, "--password-file", writeFile("wrong", "not it")});
    EXPECT_EQ(wrong.first, 1);
    EXPECT_EQ(wrong.second, (nlohmann::json{{"error", "wrongPassword"}}));
}

TEST_F(PellitonProbeBackupVerbsTest, ReadsRecordsPathsAndDecrypts) {
    const auto record = run("mbfile", {(m_fixtures / "mbfile-nsdata.bin").string()}).second;
    EXPECT_EQ(record,
              (nlohmann::json{
                  {"size", 1048581}, {"protectionClass", 3}, {"encryptionKeyLength", 44}, {"keyClass", 3}}));
    // Unreadable bytes give an empty object, as does a path of \"..\" below, not an error.
    EXPECT_EQ(run("mbfile", {(m_fixtures / "garbage-1000.bin").string()}).second, nlohmann::json::object());
    EXPECT_EQ(run("backup-path", {"~/Library/SMS/a.jpg"}).second["relativePath"], "Library/SMS/a.jpg");
    EXPECT_EQ(run("backup-path", {".."}).second, nlohmann::json::object());

    std::ifstream stream(m_fixtures / "expectations.json");
    const auto keyFile = writeFile("key", nlohmann::json::parse(stream)["fileKey"].get<std::string>());
    const auto destination = (m_folder / "out").string();
    EXPECT_EQ(run("decrypt", {(m_fixtures / "encrypted-17.bin").string(), destination, "--key-file", keyFile})
                  .second,
              (nlohmann::json{{"length", 17}}));
    // The destination already holds the 17 bytes of the run before, so this one also has to
    // replace an existing file.
    EXPECT_EQ(run("decrypt",
                  {(m_fixtures / "tail-00.bin").string(), destination, "--key-file", keyFile, "--size", "20"})
                  .second,
              (nlohmann::json{{"length", 20}}));
}
}  // namespace
}  // namespace pelliton::probe
