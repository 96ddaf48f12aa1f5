/*
 * Checks how the `export` verb reads its arguments and request file, how it reports failures, and
 * what a finished export says about a locked backup and picks that matched nothing. It also checks
 * isoDateArgument, which turns date text into seconds since 2001. The fixture puts a chat database
 * with three messages into a fake home; arguments() completes a command line and requestFile()
 * stores the request JSON for `--request`. Refusals show up as three exception types: UsageError
 * for the command line, DecodingError for the request file and LibraryError for the library.
 */
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "messages/library/LibraryError.h"
#include "messages/records/DecodingError.h"
#include "tests/messages/sources/SourceFixtures.h"
#include "tests/messages/support/FixtureGenerator.h"
#include "tests/messages/support/OutsidePrograms.h"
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
    // Appends the fixed options after the given arguments, so a conversation ID stays in first
    // place. The output folder `out` is not created here, which lets a test check whether the verb
    // made it.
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
        // The stream is a temporary that closes at the end of this statement, so the JSON is fully
        // written before the path is returned. The file name is fixed, so a second call in one
        // test replaces the first request.
        std::ofstream(file) << json;
        return file.string();
    }
};
}  // namespace

TEST(IsoDateArgumentTest, ReadsUTCAndOffsetsAsSecondsSince2001) {
    // 2024-03-02 is 8,461 days after 2001-01-01: 23 years of 365 days, 5 leap days and 61 days of
    // 2024. That makes 731,030,400 seconds, and 10:30 adds 37,800. The two offset forms name the
    // same instant: 12:30 minus 2:00, and 05:00 plus 5:30.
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
    // Several of these are nearly right: 2023 has no 29 February, hour 24 does not exist, the
    // offset lacks its colon, and the fraction has no digits. "+024" has the four characters of a
    // year, but a sign is not a digit.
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
    // The lists are written out in full because arguments() would add the very `--to` and `--home`
    // whose absence is being tested.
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
    // The second and third requests have complete options, so only the field named beside them can
    // be at fault: a range that runs backwards from 3 to 1, and an unknown paper size.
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
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the
            // test.
            ADD_FAILURE() << "accepted";
        } catch (const DecodingError& error) {
            // The message must name the offending key, so that whoever wrote the request can find
            // it.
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
    // The failed lookup must leave no trace: not even the output folder may exist.
    EXPECT_FALSE(fs::exists(folder() / "out"));
}

TEST_F(LibraryExportVerbsTest, NamesALockedBackupAndCountsThePicksThatMatchedNothing) {
    // The conversation is read from this computer; a locked backup may hold more of it.
    const fs::path locked = fixtures::generatedFixtures("source_fixtures.py") / "sources" / "encrypted";
    const std::vector<std::string> location{
        "--home", home().string(), "--backups", (folder() / "none").string(), "--extra", locked.string()};
    const auto listed = tests::runVerb("library", location).output;
    ASSERT_EQ(listed["conversations"].size(), 1u);
    const std::string conversationID = listed["conversations"][0]["id"];
    std::string lockedTitle;
    for (const auto& source : listed["sources"]) {
        if (source["isLocked"] == true) lockedTitle = source["title"];
    }
    // An empty title would weaken the check of the PDF text below, because the searched sentence
    // would then match whatever title stood before it.
    ASSERT_FALSE(lockedTitle.empty());
    const auto read = tests::runVerb("messages",
                                     [&] {
                                         std::vector<std::string> given{conversationID};
                                         given.insert(given.end(), location.begin(), location.end());
                                         return given;
                                     }())
                          .output;
    const std::string picked = read["messages"][0]["id"];

    // Two picks are asked for: the first message really read from this computer, and an ID that
    // belongs to no source. Exactly one therefore stays unmatched, and the export still succeeds.
    const std::string request = requestFile(R"({"options": {"batesStart": 1, "includeCoverPage": false,
        "includeVerificationPage": true, "timeZone": {"identifier": "UTC"}},
        "pickedMessageIDs": [")" + picked + R"(", "backup-000000000000:99"]})");
    std::vector<std::string> given{conversationID, "--request", request, "--to", (folder() / "out").string()};
    given.insert(given.end(), location.begin(), location.end());
    const auto exported = tests::runVerb("export", given);

    ASSERT_EQ(exported.status, 0);
    EXPECT_EQ(exported.output["unreadSources"], nlohmann::json::array({lockedTitle}));
    EXPECT_EQ(exported.output["unmatchedPicks"], 1);
    fs::path pdf;
    // The verb chooses the names below `out`, so the PDF is found by its extension.
    for (const auto& entry : fs::recursive_directory_iterator(folder() / "out")) {
        if (entry.path().extension() == ".pdf") pdf = entry.path();
    }
    // Line breaks are turned into spaces, because a sentence that wraps on the page would
    // otherwise not be found as one string.
    const std::string text = pelliton::testing::run("pdftotext -raw '" + pdf.string() + "' - | tr '\\n' ' '");
    EXPECT_THAT(text, ::testing::HasSubstr(lockedTitle + ": this backup is locked and was not read"));
    EXPECT_THAT(text, ::testing::HasSubstr("1 picked message(s) were not found among the messages read"));
}
