#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages/library/LibraryError.h"
#include "messages/sources/SourceDiscovery.h"
#include "tests/messages/sources/SourceFixtures.h"
#include "tests/messages/support/FixtureGenerator.h"
#include "tests/tools/ProbeRun.h"

using namespace pelliton;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {
class LibraryVerbsTest : public pelliton::testing::FakeHomeTest {
protected:
    json run(const std::string& verb, std::vector<std::string> arguments) const {
        arguments.insert(arguments.end(),
                         {"--home", home().string(), "--backups", (folder() / "none").string()});
        const auto result = tests::runVerb(verb, arguments);
        EXPECT_EQ(result.status, 0);
        return result.output;
    }
};
}  // namespace

TEST_F(LibraryVerbsTest, DiscoversAndOpensThisComputersSource) {
    makeChatDB(pelliton::testing::threeMessages);
    const json found = run("discover", {});
    ASSERT_EQ(found["sources"].size(), 1u);
    EXPECT_EQ(found["sources"][0]["entry"]["id"], "mac");
    EXPECT_EQ(found["sources"][0]["entry"]["kind"]["databaseURL"], chatDB().string());
    EXPECT_EQ(found["accessDenied"], false);
    EXPECT_EQ(found["problems"], json::array());

    const json opened = run("source", {"mac", "--chat", "ONE", "--calls", "--fingerprints"});
    EXPECT_EQ(opened["entryID"], "mac");
    EXPECT_EQ(opened["conversations"].size(), 1u);
    ASSERT_EQ(opened["chat"]["messages"].size(), 3u);
    EXPECT_EQ(opened["chat"]["messages"][0]["id"], "mac:1");
    EXPECT_EQ(opened["calls"]["calls"], json::array());
    EXPECT_EQ(opened["fingerprints"][0]["fileName"], "chat.db");
}

TEST_F(LibraryVerbsTest, ReportsAnUnreadableSourceAsALibraryError) {
    fs::create_directories(chatDB());
    EXPECT_EQ(run("discover", {})["sources"][0]["unreadable"],
              json::parse(R"({"case": "messagesUnreadable", "detail": "chat.db is not a regular file",
                  "message": "The messages on this computer could not be read. Try again in a moment."})"));
    try {
        (void)run("source", {"mac"});
        FAIL() << "opened";
    } catch (const LibraryError&) {
        EXPECT_EQ(pelliton::Probe::errorObject(std::current_exception())["error"]["case"],
                  "messagesUnreadable");
    }
}

TEST_F(LibraryVerbsTest, OpensAnEncryptedBackupWithItsPasswordFile) {
    const fs::path root = fixtures::generatedFixtures("source_fixtures.py") / "sources";
    pelliton::testing::writeFile(folder() / "password", "backup password 1\n");
    const std::string entry = SourceDiscovery::backupEntryID((root / "encrypted").string());
    const auto result = tests::runVerb("source",
                                       {entry,
                                        "--home",
                                        home().string(),
                                        "--backups",
                                        root.string(),
                                        "--password-file",
                                        (folder() / "password").string(),
                                        "--calls"});
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.output["entryID"], entry);
    EXPECT_EQ(result.output["conversations"][0]["title"], "Ann Lee");
    EXPECT_EQ(result.output["calls"]["calls"].size(), 2u);
    const auto found = tests::runVerb("discover", {"--home", home().string(), "--backups", root.string()});
    EXPECT_EQ(found.output["sources"].size(), 8u);
}
