// Exports a small conversation through the library's export step and has outside programs read
// the bundle: pdftotext, Debian's python with openpyxl, and sha256sum.
#include <cstdio>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "messages/library/PellitonLibrary.h"
#include "platform/Unicode.h"
#include "tests/messages/render/ExhibitSelections.h"
#include "tests/messages/support/ExportTesting.h"
#include "tests/workbook/TemporaryFolder.h"

namespace pelliton {
namespace {
namespace fs = std::filesystem;
using exhibit_fixtures::run;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

using pelliton::testing::noon;
using pelliton::testing::readText;

/// Every cell value of every sheet, one per line, as openpyxl reads them (warnings are errors).
std::string workbookCells(const fs::path& workbook) {
    static const std::string script =
        "import sys, openpyxl\n"
        "book = openpyxl.load_workbook(sys.argv[1])\n"
        "for sheet in book.worksheets:\n"
        "    print(sheet.title)\n"
        "    for row in sheet.iter_rows(values_only=True):\n"
        "        for value in row:\n"
        "            if value is not None: print(value)\n";
    return run("/usr/bin/python3 -W error -c '" + script + "' '" + workbook.string() + "'");
}

bool holdsTerm(const std::string& text) {
    return platform::Unicode::caseFolded(text).find("secret") != std::string::npos;
}

class ExportInteropTest : public ::testing::Test {
protected:
    ExportSummary exportFamily() {
        const fs::path picture = exhibit_fixtures::writePNG(m_scratch / "photo.png");
        std::vector<Message> list;
        for (int index = 0; index < 3; ++index) {
            list.push_back(exhibit_fixtures::message("id" + std::to_string(index),
                                                     noon + 60 * index,
                                                     index == 2,
                                                     "text " + std::to_string(index)));
        }
        list[0].text = "Our Secret plan";
        Attachment photo;
        photo.id = "photo";
        photo.filename = "photo.png";
        photo.mimeType = "image/png";
        photo.localURL = FileURL::fromPath(picture.string());
        Attachment gone;
        gone.id = "gone";
        gone.filename = "gone.jpg";
        list[1].attachments = {photo, gone};
        const Conversation conversation{
            .id = "chat", .title = "Family", .participants = {exhibit_fixtures::alice()}};
        const ExportRequest request{.options = ExhibitOptions{.exhibitLabel = "EX-1",
                                                              .batesPrefix = "ABC",
                                                              .batesStart = 1,
                                                              .timeZone = TimeZone("UTC")},
                                    .destinationFolder = m_scratch / "out",
                                    .includeTextAppendix = true};
        const ExportEnvironment environment{.redactionTerms = {"secret"},
                                            .version = PellitonVersion::current()};
        return PellitonLibrary::performExport(
            request, conversation, MergedMessages{.messages = list}, {}, {}, noon + 86'400, environment, {});
    }

    testing::ScratchFolder m_scratch;
};

TEST_F(ExportInteropTest, WritesABundleWithoutTheRedactedTerm) {
    const ExportSummary summary = exportFamily();

    EXPECT_EQ(summary.folderURL, m_scratch / "out" / "EX-1 - Family - 2024-03-02");
    EXPECT_EQ(summary.messageCount, 3);
    EXPECT_EQ(summary.attachmentCount, 1);
    EXPECT_EQ(summary.missingAttachmentCount, 1);
    ASSERT_GT(summary.pageCount, 0);
    char last[16];
    std::snprintf(last, sizeof last, "ABC%06lld", static_cast<long long>(summary.pageCount));
    EXPECT_EQ(summary.batesRange, std::string("ABC000001 to ") + last);
    EXPECT_THAT(run("pdfinfo '" + summary.pdfURL.string() + "'"),
                ContainsRegex("Pages: +" + std::to_string(summary.pageCount) + "\n"));

    const std::string pdfText = run("pdftotext '" + summary.pdfURL.string() + "' -");
    const std::string cells = workbookCells(summary.workbookURL);
    const std::string textCopy = readText(summary.folderURL / "Messages as text.txt");
    EXPECT_FALSE(holdsTerm(pdfText));
    EXPECT_FALSE(holdsTerm(cells));
    EXPECT_FALSE(holdsTerm(textCopy));
    EXPECT_THAT(pdfText, HasSubstr("[Redacted]"));
    EXPECT_THAT(cells, HasSubstr("Our [Redacted] plan"));
    EXPECT_THAT(textCopy, HasSubstr("Our [Redacted] plan"));
    for (const auto& entry : fs::recursive_directory_iterator(summary.folderURL)) {
        EXPECT_FALSE(holdsTerm(entry.path().filename().string())) << entry.path();
    }
    EXPECT_THAT(run("cd '" + summary.folderURL.string() + "' && sha256sum --strict -c SHA256SUMS.txt"),
                Not(HasSubstr("FAILED")));
}
}  // namespace
}  // namespace pelliton
