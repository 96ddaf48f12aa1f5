// Exports a small conversation through the library's export step and has outside programs read
// the bundle: pdftotext, Debian's python with openpyxl, and sha256sum.
#include <cstdio>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "messages/library/PellitonLibrary.h"
#include "messages/render/AttributedText.h"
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

    /// Exports the texts as one conversation, one message each, with a plain-text copy.
    ExportSummary exportTexts(const std::string& title, const std::vector<std::string>& texts) {
        std::vector<Message> list;
        for (std::size_t index = 0; index < texts.size(); ++index) {
            list.push_back(exhibit_fixtures::message("id" + std::to_string(index),
                                                     noon + 60.0 * static_cast<double>(index),
                                                     index % 2 == 1,
                                                     texts[index]));
        }
        const Conversation conversation{
            .id = "chat", .title = title, .participants = {exhibit_fixtures::alice()}};
        const ExportRequest request{
            .options = ExhibitOptions{.includeCoverPage = true, .timeZone = TimeZone("UTC")},
            .destinationFolder = m_scratch / "out",
            .includeTextAppendix = true};
        const ExportEnvironment environment{.version = PellitonVersion::current()};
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
TEST_F(ExportInteropTest, PrintsChineseJapaneseArabicAndHebrew) {
    // Regression for issue 48: CJK text printed as boxes of hex digits, with no word of it.
    const std::vector<std::string> texts = {
        "我们明天在北京见面。",
        "明日の午後三時に駅で会いましょう。",
        "نلتقي غدا في المحطة",
        "נתראה מחר בתחנה",
        "One more \U0010FFFD in no font",
    };
    const ExportSummary summary = exportTexts("家族 \u05DE\u05E9\u05E4\u05D7\u05D4", texts);
    EXPECT_EQ(summary.undrawableCharacterCount, 1);

    // pdftotext gives every line back as stored, once the embedding marks it puts around
    // right-to-left lines (U+202B, U+202C) are taken out.
    std::string pdfText = strippingBidiControls(run("pdftotext '" + summary.pdfURL.string() + "' -"));
    for (const std::string_view mark : {"\u202B", "\u202C"}) {
        for (std::size_t at = pdfText.find(mark); at != std::string::npos; at = pdfText.find(mark, at))
            pdfText.erase(at, mark.size());
    }
    for (std::size_t index = 0; index + 1 < texts.size(); ++index)
        EXPECT_THAT(pdfText, HasSubstr("\n" + texts[index] + "\n"));
    EXPECT_THAT(pdfText, HasSubstr("One more \uFFFD in no font"));
    EXPECT_THAT(pdfText, HasSubstr("1 character could not be drawn"));
    EXPECT_THAT(run("pdffonts '" + summary.pdfURL.string() + "'"), HasSubstr("NotoSansCJK"));
    // The workbook and the text copy keep the character no font has.
    EXPECT_THAT(workbookCells(summary.workbookURL), HasSubstr(texts.back()));
    EXPECT_THAT(readText(summary.folderURL / "Messages as text.txt"), HasSubstr(texts.back()));
}

TEST_F(ExportInteropTest, KeepsEveryMarkOutsideThePDF) {
    // Regression for issue 52: a letter under 30,000 marks took the layout quadratic time; the
    // PDF now draws 64 of them and counts the rest, the other files keep them all.
    std::string marked = "a";
    for (int mark = 0; mark < 30'000; ++mark) marked += "\u0301";
    const ExportSummary summary = exportTexts("Marks", {marked + " end", "after"});
    EXPECT_EQ(summary.undrawableCharacterCount, 30'000 - 64);
    const std::string pdfText = run("pdftotext '" + summary.pdfURL.string() + "' -");
    EXPECT_THAT(pdfText, HasSubstr("after"));
    EXPECT_THAT(pdfText, HasSubstr("29936 characters could not be drawn"));
    EXPECT_THAT(workbookCells(summary.workbookURL), HasSubstr(marked + " end"));
    EXPECT_THAT(readText(summary.folderURL / "Messages as text.txt"), HasSubstr(marked + " end"));
}
}  // namespace
}  // namespace pelliton
