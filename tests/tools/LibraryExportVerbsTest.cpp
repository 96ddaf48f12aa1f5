#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "messages/library/LibraryError.h"
#include "messages/records/DecodingError.h"
#include "tests/messages/sources/SourceFixtures.h"
#include "tests/tools/ProbeRun.h"
#include "tools/pelliton/ProbeSupport.h"

using namespace pelliton;
namespace fs = std::filesystem;

namespace {
class LibraryExportVerbsTest : public pelliton::testing::FakeHomeTest {
protected:
    void SetUp() override {
        FakeHomeTest::SetUp();
        makeChatDB(pelliton::testing::threeMessages);
    }
    std::vector<std::string> arguments(std::vector<std::string> given) const {
        given.insert(given.end(),
                     {"--to",
                      (folder() / "out").string(),
                      "--home",
                      home().string(),
                      "--backups",
                      (folder() / "none").string()});
        return given;
    }
    std::string requestFile(const std::string& json) const {
        const fs::path file = folder() / "request.json";
        std::ofstream(file) << json;
        return file.string();
    }
};
}  // namespace

TEST(IsoDateArgumentTest, ReadsUTCAndOffsetsAsSecondsSince2001) {
    const std::pair<std::string, double> cases[] = {
        {"2001-01-01T00:00:00Z", 0},
        {"2024-03-02T10:30:00Z", 731'068'200},
        {"2024-03-02T12:30:00+02:00", 731'068'200},
        {"2024-03-02T05:00:00-05:30", 731'068'200},
        {"2000-12-31T23:59:59.5Z", -0.5},
        {"2024-02-29T00:00:00Z", 730'857'600},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_DOUBLE_EQ(Probe::isoDateArgument(text), expected);
    }
}

TEST(IsoDateArgumentTest, RefusesAnythingElse) {
    for (const std::string text : {"2024-03-02",
                                   "2024-03-02T10:30:00",
                                   "2024-03-02 10:30:00Z",
                                   "2023-02-29T00:00:00Z",
                                   "2024-03-02T24:00:00Z",
                                   "2024-03-02T10:30:00+0200",
                                   "2024-03-02T10:30:00.Z",
                                   "2024-03-02T10:30:00Zjunk",
                                   "+024-03-02T10:30:00Z",
                                   "731068200"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)Probe::isoDateArgument(text), Probe::UsageError);
    }
}

TEST_F(LibraryExportVerbsTest, RefusesBadUsageBeforeOpeningAnything) {
    const std::vector<std::vector<std::string>> cases = {
        {"with:x", "--home", home().string()},  // no --to
        {"--to", "out", "--home", home().string()},
        {"with:x", "--to", "out"},
        {"with:x", "--to", "out", "--home", home().string(), "--password", "backup-1"},
        {"with:x", "--to", "out", "--home", home().string(), "--export-date", "yesterday"},
    };
    for (const auto& given : cases) {
        SCOPED_TRACE(::testing::PrintToString(given));
        EXPECT_THROW((void)tests::runVerb("export", given), Probe::UsageError);
    }
}

TEST_F(LibraryExportVerbsTest, RequiresTheOptionsAndWellFormedFieldsInTheRequestFile) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"context": 1})", "options"},
        {R"({"options": {"batesStart": 1, "includeCoverPage": false, "includeVerificationPage": false,
             "timeZone": {"identifier": "UTC"}}, "dateRange": [3, 1]})",
         "dateRange"},
        {R"({"options": {"batesStart": 1, "includeCoverPage": false, "includeVerificationPage": false,
             "timeZone": {"identifier": "UTC"}}, "paperSize": "legal"})",
         "paperSize"},
    };
    for (const auto& [json, key] : cases) {
        SCOPED_TRACE(json);
        try {
            (void)tests::runVerb("export", arguments({"with:x", "--request", requestFile(json)}));
            ADD_FAILURE() << "accepted";
        } catch (const DecodingError& error) {
            EXPECT_THAT(error.what(), ::testing::HasSubstr(key));
        }
    }
}

TEST_F(LibraryExportVerbsTest, AnUnknownConversationIsTheLibrarysError) {
    const std::string request = requestFile(
        R"({"options": {"batesStart": 1, "includeCoverPage": false, "includeVerificationPage": false,
            "timeZone": {"identifier": "UTC"}}})");
    try {
        (void)tests::runVerb("export", arguments({"with:nobody", "--request", request}));
        FAIL() << "exported";
    } catch (const LibraryError& error) {
        EXPECT_EQ(error.kind(), LibraryError::Case::conversationNotFound);
    }
    EXPECT_FALSE(fs::exists(folder() / "out"));
}
