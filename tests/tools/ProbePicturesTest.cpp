// pelliton-probe exporting pictures as a user would, in a child process whose memory is measured.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "messages/records/FileURL.h"
#include "tests/messages/sources/SourceFixtures.h"
#include "tests/messages/support/BlankPNG.h"
#include "tests/messages/support/OutsidePrograms.h"
#include "tests/tools/ProbeChild.h"

namespace {
namespace fs = std::filesystem;
using tests::ProbeChild;

/// Twenty messages of chat "ONE" that show one picture, as Messages stores an attachment
/// forwarded or sent to many: one attachment row joined to every message.
constexpr std::string_view twentyMessagesOnePicture = R"(
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20)
    INSERT INTO message (ROWID, guid, text, date, is_from_me, item_type, group_action_type, handle_id,
        other_handle)
        SELECT i, 'G' || i, 'Picture ' || i, 700000000000000000 + i * 60000000000, i % 2, 0, 0, 1, 0 FROM n;
    INSERT INTO chat_message_join SELECT 1, ROWID FROM message;
    INSERT INTO attachment
        VALUES (7, 'A7', '~/Library/Messages/Attachments/ab/huge.png', 'image/png', 291000, 'huge.png');
    INSERT INTO message_attachment_join SELECT ROWID, 7 FROM message;)";

class ProbePicturesTest : public pelliton::testing::FakeHomeTest {
protected:
    /// The probe exporting chat "ONE" of the fake home into "out", with a cover and a
    /// verification page.
    [[nodiscard]] ProbeChild exportChat() const {
        std::ofstream(folder() / "request.json") << R"({"options": {"batesStart": 1, "includeCoverPage": true,
            "includeVerificationPage": true, "timeZone": {"identifier": "UTC"}}})";
        return ProbeChild({"export",
                           "with:+12025550100",
                           "--to",
                           (folder() / "out").string(),
                           "--home",
                           home().string(),
                           "--backups",
                           (folder() / "none").string(),
                           "--request",
                           (folder() / "request.json").string()});
    }
};

TEST_F(ProbePicturesTest, ExportsAHugePictureOnTwentyMessagesWithinItsMemory) {
    // Issue 60: a PNG of 10,000 x 10,000 pixels (a few hundred kilobytes) on 20 messages took
    // 5.3 to 5.6 GB and minutes, decoded in full for every message, and was copied 20 times.
    // It is exported 20 times over one copy, drawn nowhere (a box says it is too large to
    // draw), counted exported, and the whole export stays within 600 MB, sanitizers included.
    makeChatDB(twentyMessagesOnePicture);
    fs::create_directories(home() / "Library/Messages/Attachments/ab");
    pelliton::testing::writeBlankPNG(home() / "Library/Messages/Attachments/ab/huge.png", 10'000, 10'000);
    ProbeChild probe = exportChat();
    const std::string printed = probe.output();
    rusage usage{};
    const int status = probe.wait(&usage);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << probe.rest();

    EXPECT_LT(usage.ru_maxrss, 600 * 1024) << "peak resident KiB";
    const nlohmann::json summary = nlohmann::json::parse(printed);
    EXPECT_EQ(summary["attachmentCount"], 20) << summary;
    EXPECT_EQ(summary["missingAttachmentCount"], 0) << summary;
    const auto path = [&summary](const char* key) {
        return fs::path(
            pelliton::FileURL::fromAbsoluteString(summary[key].get<std::string>()).value().path());
    };
    const fs::path bundle = path("folderURL");
    std::set<ino_t> copies;
    for (const auto& entry : fs::directory_iterator(bundle / "Attachments")) {
        struct stat status {};
        ASSERT_EQ(::stat(entry.path().c_str(), &status), 0);
        EXPECT_EQ(status.st_nlink, 20u);
        copies.insert(status.st_ino);
    }
    EXPECT_EQ(copies.size(), 1u);
    const std::string text = pelliton::testing::run("pdftotext '" + path("pdfURL").string() + "' -");
    std::size_t boxes = 0;
    for (std::size_t at = text.find("Picture too large to draw"); at != std::string::npos;
         at = text.find("Picture too large to draw", at + 1))
        ++boxes;
    EXPECT_EQ(boxes, 20u);
}

TEST_F(ProbePicturesTest, CountsAPictureItCannotDrawAsTheExhibitDoes) {
    // Issue 71: a 60,000,000 x 1 PNG on 8 messages was exported and listed in SHA256SUMS, and the
    // PDF said "43 attachments: 43 exported", while the export's summary gave 35 exported and 1
    // missing and the workbook 8 "not available in source". Every summary now counts as the PDF:
    // here 8 copies of the flat picture and a small one exported, one file not in the source.
    makeChatDB(R"(
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10)
        INSERT INTO message (ROWID, guid, text, date, is_from_me, item_type, group_action_type, handle_id,
            other_handle)
            SELECT i, 'G' || i, 'Picture ' || i, 700000000000000000 + i * 60000000000, i % 2, 0, 0, 1, 0 FROM n;
        INSERT INTO chat_message_join SELECT 1, ROWID FROM message;
        INSERT INTO attachment VALUES
            (7, 'A7', '~/Library/Messages/Attachments/ab/flat.png', 'image/png', 175000, 'flat.png'),
            (8, 'A8', '~/Library/Messages/Attachments/ab/leaf.png', 'image/png', 100, 'leaf.png'),
            (9, 'A9', '~/Library/Messages/Attachments/ab/gone.png', 'image/png', 100, 'gone.png');
        INSERT INTO message_attachment_join SELECT ROWID, 7 FROM message WHERE ROWID <= 8;
        INSERT INTO message_attachment_join VALUES (9, 8), (10, 9);)");
    const fs::path pictures = home() / "Library/Messages/Attachments/ab";
    fs::create_directories(pictures);
    pelliton::testing::writeBlankPNG(pictures / "flat.png", 60'000'000, 1);
    pelliton::testing::writeBlankPNG(pictures / "leaf.png", 40, 30);
    ProbeChild probe = exportChat();
    const std::string printed = probe.output();
    ASSERT_EQ(probe.wait(), 0) << printed << probe.rest();

    const nlohmann::json summary = nlohmann::json::parse(printed);
    EXPECT_EQ(summary["attachmentCount"], 9) << summary;
    EXPECT_EQ(summary["missingAttachmentCount"], 1) << summary;
    const auto path = [&summary](const char* key) {
        return pelliton::FileURL::fromAbsoluteString(summary[key].get<std::string>()).value().path();
    };
    const std::string counts = "10 attachments: 9 exported, 1 not available in source";
    EXPECT_NE(pelliton::testing::run("pdftotext '" + path("pdfURL") + "' -").find(counts), std::string::npos);
    const std::string workbookSummary =
        pelliton::testing::run("unzip -p '" + path("workbookURL") + "' xl/worksheets/sheet1.xml");
    EXPECT_NE(workbookSummary.find(counts), std::string::npos) << workbookSummary;
}
}  // namespace
