/*
 * Follows one conversation through the probe's index and conversation verbs, with a fake home
 * holding a Mac message database and a generated plain backup that shares the conversation. The
 * index must list it once with both sources, and reading it by its id must merge the messages and
 * drop the duplicates. An unknown id must end in a LibraryError.
 */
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
class ConversationVerbsTest : public pelliton::testing::FakeHomeTest {
protected:
    json run(const std::string& verb, std::vector<std::string> arguments) const {
        const fs::path plain = fixtures::generatedFixtures("source_fixtures.py") / "sources" / "plain";
        const auto result =
            tests::runVerb(verb, tests::withLocation(std::move(arguments), home(), folder() / "none", plain));
        // Not fatal, so the output is returned even after a bad status. An exception from the verb
        // leaves before this line, which the last check of the test relies on.
        EXPECT_EQ(result.status, 0);
        return result.output;
    }
};
}  // namespace

TEST_F(ConversationVerbsTest, ListsASharedConversationOnceAndReadsItFromBothSources) {
    makeChatDB(pelliton::testing::chatSharedWithPlainBackup);
    const json index = run("index", {});
    // Fatal, because indexing a const json array past its end is undefined behaviour.
    ASSERT_EQ(index["conversations"].size(), 1u);
    const json& listed = index["conversations"][0];
    EXPECT_EQ(listed["id"], "with:+12025550100");
    ASSERT_EQ(listed["sourceIDs"].size(), 2u);
    EXPECT_EQ(listed["sourceIDs"][0], "mac");
    EXPECT_TRUE(listed["sourceIDs"][1].get<std::string>().starts_with("backup-"));
    EXPECT_EQ(index["problems"], json::array());

    const json read = run("conversation", {"with:+12025550100", "--calls"});
    // Two copies were dropped, so the four texts below stand for six messages read from the two
    // sources.
    EXPECT_EQ(read["duplicatesRemoved"], 2);
    std::vector<std::string> texts;
    for (const auto& message : read["messages"]) texts.push_back(message["text"].get<std::string>());
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "two", "three", "only here"}));
    EXPECT_EQ(read["sources"]["mac:1"], json::parse(R"(["macMessages", "iPhoneBackup"])"));
    EXPECT_EQ(read["calls"]["readableSources"], 1);
    EXPECT_EQ(read["calls"]["calls"].size(), 1u);  // the backup's call with this person only
    EXPECT_EQ(read["calls"]["failures"], json::array());

    // Only a LibraryError is caught; an exception of another type reaches GoogleTest and fails the
    // test.
    try {
        (void)run("conversation", {"with:nobody"});
        FAIL() << "read";
    } catch (const LibraryError& error) {
        EXPECT_EQ(error.kind(), LibraryError::Case::conversationNotFound);
    }
}
