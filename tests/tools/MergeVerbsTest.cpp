/*
 * Checks the `merge` verb, which reads lists of messages from a JSON file and prints them merged,
 * with the aliases of dropped copies and the sources of each kept message. message() makes one
 * complete record, writeLists() stores the lists in a private folder, and the same file then goes
 * through both the default merge and `--older`, so the different counts come from the merge alone.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/Files.h"
#include "tests/tools/ProbeRun.h"

namespace pelliton::Probe {
namespace {
class MergeVerbsTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string writeLists(const nlohmann::json& lists) {
        const auto path = m_folder / "lists.json";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the verb opens it.
        std::ofstream(path, std::ios::binary) << nlohmann::json{{"lists", lists}}.dump();
        return path.string();
    }

    // GoogleTest makes a new fixture object for each test, so each test gets a folder of its own,
    // which TearDown removes.
    std::filesystem::path m_folder = platform::createPrivateTemporaryFolder("pelliton-merge-test");
};

nlohmann::json message(std::string id, double date, std::optional<std::string> guid, std::string source) {
    nlohmann::json value{{"id", id},
                         {"date", date},
                         {"sender", {{"handle", "+12025550123"}, {"isMe", false}}},
                         {"isFromMe", false},
                         {"service", "iMessage"},
                         {"text", "hi"},
                         {"attachments", nlohmann::json::array()},
                         {"isEdited", false},
                         {"isUnsent", false},
                         {"reactions", nlohmann::json::array()},
                         {"source", source},
                         {"evidenceID", "id:" + id},
                         {"previousVersions", nlohmann::json::array()},
                         {"bodyUndecodable", false},
                         {"mergedIDs", {id}},
                         {"reactionEvents", nlohmann::json::array()},
                         {"recoveredTextSources", nlohmann::json::array()}};
    // Without a GUID the key is left out altogether; it is not written as null.
    if (guid) value["guid"] = *guid;
    return value;
}

TEST_F(MergeVerbsTest, PrintsTheMergedMessagesOfEitherMerge) {
    // mac:1 and backup-a:7 share the GUID `G` and become one message, while backup-a:8 has none
    // and stays. Three messages so become two, with one duplicate removed and backup-a:7 as an
    // alias of mac:1.
    const auto file = writeLists(
        {{message("mac:1", 10, "G", "macMessages")},
         {message("backup-a:7", 10, "G", "iPhoneBackup"), message("backup-a:8", 11, {}, "iPhoneBackup")}});
    const auto result = tests::runVerb("merge", {file});
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(result.output["messages"].size(), 2u);
    EXPECT_EQ(result.output["duplicatesRemoved"], 1);
    EXPECT_EQ(result.output["aliases"], nlohmann::json({{"backup-a:7", "mac:1"}}));
    EXPECT_EQ(result.output["sources"]["mac:1"], nlohmann::json({"macMessages", "iPhoneBackup"}));
    // The older merger also folds the GUID-less copy of one list into the group by its text.
    const auto older = tests::runVerb("merge", {file, "--older"});
    EXPECT_EQ(older.output["duplicatesRemoved"], 2);
    EXPECT_THROW((void)tests::runVerb("merge", {file, "--newer"}), UsageError);
}
}  // namespace
}  // namespace pelliton::Probe
