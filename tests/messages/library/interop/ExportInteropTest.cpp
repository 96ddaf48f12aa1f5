// Exports a small conversation through the library's export step and has outside programs read
// the bundle: pdftotext, Debian's python with openpyxl, LibreOffice and sha256sum.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
    // The script uses only double quotes, because the shell command below wraps it in single
    // quotes. A single quote added here would end the argument early.
    static const std::string script =
        "import sys, openpyxl\n"
        "book = openpyxl.load_workbook(sys.argv[1])\n"
        "for sheet in book.worksheets:\n"
        "    print(sheet.title)\n"
        "    for row in sheet.iter_rows(values_only=True):\n"
        "        for value in row:\n"
        "            if value is not None: print(value)\n";
    // The option -W error turns Python warnings into exceptions, so a workbook that openpyxl
    // merely complains about does not yield its cells.
    return run("/usr/bin/python3 -W error -c '" + script + "' '" + workbook.string() + "'");
}

/// The rows of a CSV file LibreOffice wrote (no field of these sheets holds a line break).
std::vector<std::vector<std::string>> csvRows(const fs::path& file) {
    // Walks each line with one flag for being inside quotes. The line "a ""b"", c",d gives two
    // fields: a "b", c and then d.
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(readText(file));
    for (std::string line; std::getline(lines, line);) {
        // Starts with one empty field, so fields.back() is valid from the first character and an
        // empty line becomes a row with one empty field.
        std::vector<std::string> fields(1);
        bool quoted = false;
        for (std::size_t index = 0; index < line.size(); ++index) {
            const char c = line[index];
            // A doubled quote inside a quoted field stands for one quote character. This must be
            // tested before the single quote below, which would otherwise close the field. The
            // extra step of index skips the second quote.
            if (quoted && c == '"' && index + 1 < line.size() && line[index + 1] == '"') {
                fields.back() += '"';
                ++index;
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                // Opens the next field even if nothing follows, so a trailing comma leaves an
                // empty last field and the column positions hold.
                fields.emplace_back();
            } else {
                fields.back() += c;
            }
        }
        rows.push_back(std::move(fields));
    }
    return rows;
}

/// Every sheet of the workbook as LibreOffice shows it, one CSV file per sheet named
/// "<workbook>-<sheet>.csv" in `folder`.
void convertWithLibreOffice(const fs::path& workbook, const fs::path& folder) {
    // Separator 44, quote 34, UTF-8 (76), cells as shown (token 9), all sheets (-1).
    const std::string filter = "44,34,76,1,,0,false,true,true,false,false,-1";
    (void)run("libreoffice --headless '-env:UserInstallation=file://" + (folder / "profile").string() +
              "' --convert-to 'csv:Text - txt - csv (StarCalc):" + filter + "' --outdir '" + folder.string() +
              "' '" + workbook.string() + "'");
}

/// The UTC date and time of `date` cut to its second, in `pattern` (strftime).
std::string utcText(Date date, const char* pattern) {
    // gmtime_r counts from 1970, so the sum moves a date counted from the start of 2001 UTC onto
    // that scale. floor goes down for negative dates as well: -0.5 becomes -1, which is 23:59:59
    // on the day before, where a plain cast would give 0.
    const auto seconds = static_cast<std::time_t>(std::floor(date)) + 978'307'200;
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    // strftime leaves the buffer unspecified when the result does not fit, so a pattern must stay
    // within 63 characters of output. The ones used here need far fewer.
    char text[64];
    std::strftime(text, sizeof text, pattern, &parts);
    return text;
}

// Folds the case of the text before searching, so "Secret" and "SECRET" are found too. The search
// word itself has to stay in lower case.
bool holdsTerm(const std::string& text) {
    return platform::Unicode::caseFolded(text).find("secret") != std::string::npos;
}

// The helpers build a conversation, export it below m_scratch and return the summary, whose paths
// and counts the tests then compare with what the outside programs report. The LibreOffice test
// builds its own request, because it needs calls and fractional times.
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
        // The capital S differs from the redaction term "secret" below, so the export has to match
        // without regard to case.
        list[0].text = "Our Secret plan";
        Attachment photo;
        photo.id = "photo";
        photo.filename = "photo.png";
        photo.mimeType = "image/png";
        photo.localURL = FileURL::fromPath(picture.string());
        // This attachment gets no localURL, so it is the one expected in missingAttachmentCount,
        // while the photo with a real file is the one in attachmentCount.
        Attachment gone;
        gone.id = "gone";
        gone.filename = "gone.jpg";
        list[1].attachments = {photo, gone};
        const Conversation conversation{
            .id = "chat", .title = "Family", .participants = {exhibit_fixtures::alice()}};
        const ExportRequest request{.options = ExhibitOptions{.exhibitLabel = "EX-1",
                                                              .batesPrefix = "ABC",
                                                              .batesStart = 1,
                                                              .timeZone = workbook::TimeZone("UTC")},
                                    .destinationFolder = m_scratch / "out",
                                    .includeTextAppendix = true};
        const ExportEnvironment environment{.redactionTerms = {"secret"},
                                            .version = PellitonVersion::current()};
        return PellitonLibrary::performExport(
            request, conversation, MergedMessages{.messages = list}, {}, {}, noon + 86'400, environment, {});
    }

    /// Exports the texts as one conversation, one message each, with a plain-text copy.
    ExportSummary exportTexts(const std::string& title, const std::vector<std::string>& texts) {
        // The list position sets both the time, one minute apart from noon on, and the alternating
        // flag, so the messages are already in time order.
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
            .options = ExhibitOptions{.includeCoverPage = true, .timeZone = workbook::TimeZone("UTC")},
            .destinationFolder = m_scratch / "out",
            .includeTextAppendix = true};
        const ExportEnvironment environment{.version = PellitonVersion::current()};
        return PellitonLibrary::performExport(
            request, conversation, MergedMessages{.messages = list}, {}, {}, noon + 86'400, environment, {});
    }

    // GoogleTest makes a new fixture object for each test, so each has its own instance. It holds
    // the test picture, the exported bundle and, for the LibreOffice test, the profile and the CSV
    // files.
    workbook::testing::ScratchFolder m_scratch;
};

TEST_F(ExportInteropTest, WritesABundleWithoutTheRedactedTerm) {
    const ExportSummary summary = exportFamily();

    EXPECT_EQ(summary.folderURL, m_scratch / "out" / "EX-1 - Family - 2024-03-02");
    EXPECT_EQ(summary.messageCount, 3);
    EXPECT_EQ(summary.attachmentCount, 1);
    EXPECT_EQ(summary.missingAttachmentCount, 1);
    // Stops here if there are no pages, as the expected Bates range and the pdfinfo pattern are
    // both built from this count.
    ASSERT_GT(summary.pageCount, 0);
    char last[16];
    // Numbering starts at 1 with one number per page, so the last number equals the page count: 4
    // pages would give "ABC000001 to ABC000004". The buffer has room for the prefix and 12 digits.
    std::snprintf(last, sizeof last, "ABC%06lld", static_cast<long long>(summary.pageCount));
    EXPECT_EQ(summary.batesRange, std::string("ABC000001 to ") + last);
    // The line break after the count keeps a shorter number from matching the start of a longer
    // one, such as 1 against 12.
    EXPECT_THAT(run("pdfinfo '" + summary.pdfURL.string() + "'"),
                ContainsRegex("Pages: +" + std::to_string(summary.pageCount) + "\n"));

    const std::string pdfText = run("pdftotext '" + summary.pdfURL.string() + "' -");
    const std::string cells = workbookCells(summary.workbookURL);
    const std::string textCopy = readText(summary.folderURL / "Messages as text.txt");
    EXPECT_FALSE(holdsTerm(pdfText));
    EXPECT_FALSE(holdsTerm(cells));
    EXPECT_FALSE(holdsTerm(textCopy));
    // The placeholder has to be present as well, because the checks above would also pass if the
    // whole message had been dropped.
    EXPECT_THAT(pdfText, HasSubstr("[Redacted]"));
    EXPECT_THAT(cells, HasSubstr("Our [Redacted] plan"));
    EXPECT_THAT(textCopy, HasSubstr("Our [Redacted] plan"));
    for (const auto& entry : fs::recursive_directory_iterator(summary.folderURL)) {
        EXPECT_FALSE(holdsTerm(entry.path().filename().string())) << entry.path();
    }
    // sha256sum looks up relative names from the current directory, hence the cd. It prints FAILED
    // for a file whose sum differs or that it cannot read.
    EXPECT_THAT(run("cd '" + summary.folderURL.string() + "' && sha256sum --strict -c SHA256SUMS.txt"),
                Not(HasSubstr("FAILED")));
}

TEST_F(ExportInteropTest, LibreOfficeShowsTheSecondsThePDFShows) {
    // Times with every kind of fraction, near and just below a whole second, up to the last
    // second of the day: a cell a hair below its second is shown one second early.
    const double fractions[] = {0, 0.25, 0.5, 0.999, 0.000'001, 0.999'999};
    std::vector<Message> list;
    for (int index = 0; index < 36; ++index) {
        // Index 5 gives 305 + 35 + 0.999999 seconds after noon, which must show as 12:05:40 and
        // not 12:05:41. Successive times rise by at least 4 seconds, so sorting by time would keep
        // the list order that the row checks below rely on.
        const Date date = noon + 61 * index + 7 * (index % 9) + fractions[index % 6];
        list.push_back(exhibit_fixtures::message("id" + std::to_string(index), date, index % 2 == 0, "text"));
    }
    // This is 23:59:59.9, where rounding up would change the date as well as the time.
    list.push_back(exhibit_fixtures::message("late", noon + 43'199.9, false, "late"));
    const fs::path picture = exhibit_fixtures::writePNG(m_scratch / "photo.png");
    Attachment photo;
    photo.id = "photo";
    photo.filename = "photo.png";
    photo.mimeType = "image/png";
    photo.localURL = FileURL::fromPath(picture.string());
    // Message 5 has the fraction 0.999999, so the Attachments sheet is tested with a time that
    // rounding would push into the next second.
    list[5].attachments = {photo};
    // The call starts at 12:59:59.9999, so rounding instead of cutting would show 13:00:00. Its
    // duration is treated the other way: 61.5 seconds is rounded up.
    const std::vector<Call> calls{Call{.id = "c1",
                                       .date = noon + 3'599.9999,
                                       .duration = 61.5,
                                       .direction = CallDirection::incoming,
                                       .participant = exhibit_fixtures::alice(),
                                       .service = "Phone"}};
    const ExportRequest request{
        .includeCalls = true,
        .options = ExhibitOptions{.exhibitLabel = "EX-2", .timeZone = workbook::TimeZone("UTC")},
        .destinationFolder = m_scratch / "out"};
    const ExportSummary summary = PellitonLibrary::performExport(request,
                                                                 Conversation{.id = "chat", .title = "Times"},
                                                                 MergedMessages{.messages = list},
                                                                 calls,
                                                                 {},
                                                                 noon + 86'400,
                                                                 ExportEnvironment{},
                                                                 {});

    const std::string pdfText = run("pdftotext '" + summary.pdfURL.string() + "' -");
    convertWithLibreOffice(summary.workbookURL, m_scratch / "csv");
    // LibreOffice puts the workbook's name without its extension before the sheet name, so the CSV
    // paths are built from the stem.
    const std::string book = summary.workbookURL.stem().string();
    const auto messages = csvRows(m_scratch / "csv" / (book + "-Messages.csv"));
    const auto attachments = csvRows(m_scratch / "csv" / (book + "-Attachments.csv"));
    const auto callRows = csvRows(m_scratch / "csv" / (book + "-Calls.csv"));

    // One header row comes first, so message index stands in row index + 1. The assertion ends the
    // test before the loop could read past the last row.
    ASSERT_EQ(messages.size(), list.size() + 1);
    ASSERT_GE(messages[0].size(), 2u);
    EXPECT_EQ(messages[0][0], "Date");
    EXPECT_EQ(messages[0][1], "Time");
    for (std::size_t index = 0; index < list.size(); ++index) {
        const Date date = list[index].date;
        // Names the failing date with six decimals, enough to tell the 0.000001 and 0.999999
        // fractions apart.
        SCOPED_TRACE(std::to_string(date));
        // The PDF's own time stamp, and the same day and second in LibreOffice.
        EXPECT_THAT(pdfText, HasSubstr(utcText(date, "%-d %b %Y, %H:%M:%S")));
        EXPECT_EQ(messages[index + 1][0], utcText(date, "%Y-%m-%d"));
        EXPECT_EQ(messages[index + 1][1], utcText(date, "%H:%M:%S"));
    }
    ASSERT_EQ(attachments.size(), 2u);
    // This sheet holds date and time in a single cell, unlike the Messages and Calls sheets, which
    // split them into two columns.
    EXPECT_EQ(attachments[1][0], utcText(list[5].date, "%Y-%m-%d %H:%M:%S"));
    ASSERT_EQ(callRows.size(), 2u);
    EXPECT_THAT(pdfText, HasSubstr(utcText(calls[0].date, "%-d %b %Y, %H:%M:%S")));
    EXPECT_EQ(callRows[1][0], utcText(calls[0].date, "%Y-%m-%d"));
    EXPECT_EQ(callRows[1][1], utcText(calls[0].date, "%H:%M:%S"));
    EXPECT_EQ(callRows[1][6], "0:01:02");  // 61.5 seconds, which the PDF rounds to 1:02 too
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
    // The title mixes Chinese characters with Hebrew, so both scripts also pass through the title
    // and not only through message texts.
    const ExportSummary summary = exportTexts("家族 \u05DE\u05E9\u05E4\u05D7\u05D4", texts);
    EXPECT_EQ(summary.undrawableCharacterCount, 1);

    // pdftotext gives every line back as stored, once the embedding marks it puts around
    // right-to-left lines (U+202B, U+202C) are taken out.
    std::string pdfText = strippingBidiControls(run("pdftotext '" + summary.pdfURL.string() + "' -"));
    for (const std::string_view mark : {"\u202B", "\u202C"}) {
        // The search resumes at the same position after an erase, because the following text has
        // moved there. Two marks in a row are therefore both removed.
        for (std::size_t at = pdfText.find(mark); at != std::string::npos; at = pdfText.find(mark, at))
            pdfText.erase(at, mark.size());
    }
    // The last text is left out, as its undrawable character comes back from the PDF as U+FFFD and
    // is checked separately below. The line breaks on both sides require each text to stand alone
    // on one unbroken line.
    for (std::size_t index = 0; index + 1 < texts.size(); ++index)
        EXPECT_THAT(pdfText, HasSubstr("\n" + texts[index] + "\n"));
    EXPECT_THAT(pdfText, HasSubstr("One more \uFFFD in no font"));
    EXPECT_THAT(pdfText, HasSubstr("1 character could not be drawn"));
    // pdffonts lists the fonts the PDF uses, which shows that a CJK font was chosen and not just
    // that the text can be extracted.
    EXPECT_THAT(run("pdffonts '" + summary.pdfURL.string() + "'"), HasSubstr("NotoSansCJK"));
    // The workbook and the text copy keep the character no font has.
    EXPECT_THAT(workbookCells(summary.workbookURL), HasSubstr(texts.back()));
    EXPECT_THAT(readText(summary.folderURL / "Messages as text.txt"), HasSubstr(texts.back()));
}

TEST_F(ExportInteropTest, KeepsEveryMarkOutsideThePDF) {
    // Regression for issue 52: a letter under 30,000 marks took the layout quadratic time; the
    // PDF now draws 64 of them and counts the rest, the other files keep them all.
    std::string marked = "a";
    // Each mark takes two bytes in UTF-8, so the string grows to 60,001 bytes that all belong to
    // one visible letter.
    for (int mark = 0; mark < 30'000; ++mark) marked += "\u0301";
    const ExportSummary summary = exportTexts("Marks", {marked + " end", "after"});
    EXPECT_EQ(summary.undrawableCharacterCount, 30'000 - 64);
    const std::string pdfText = run("pdftotext '" + summary.pdfURL.string() + "' -");
    // The second message must still appear, which shows that the layout carried on past the
    // overloaded letter.
    EXPECT_THAT(pdfText, HasSubstr("after"));
    EXPECT_THAT(pdfText, HasSubstr("29936 characters could not be drawn"));
    // The comparison is byte for byte, so merging the letter and its first mark into one character
    // would fail it. The text has 30,005 characters, below the 32,767 a spreadsheet cell can hold;
    // raising the mark count much further would cross that limit.
    EXPECT_THAT(workbookCells(summary.workbookURL), HasSubstr(marked + " end"));
    EXPECT_THAT(readText(summary.folderURL / "Messages as text.txt"), HasSubstr(marked + " end"));
}
}  // namespace
}  // namespace pelliton
