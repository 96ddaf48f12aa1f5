/*
 * Builds small workbooks through XLSXWriter and checks the bytes, files and leftovers. The usual
 * path makes sheets from fixed rows or from a callback that gives a row per index, lets the writer
 * return bytes or write a destination, and unpacks the result with ZipArchive for text comparison.
 * The callback doubles as a probe, since it runs in the middle of an export and can cancel it or
 * look at its temporary files. Tests that inspect the temporary directory first point TMPDIR at a
 * scratch folder, so an empty listing there means nothing was left behind.
 */
#include "workbook/XLSXWriter.h"

#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/Cancellation.h"
#include "tests/workbook/TemporaryFolder.h"
#include "tests/workbook/ZipReading.h"
#include "workbook/ExportError.h"
#include "workbook/detail/XLSXParts.h"

namespace workbook {
namespace {
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ScratchFolder;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using testing::ZipArchive;

// Counted in seconds from 2001-01-01 UTC: 8,473 days make 732,067,200, and the remaining 34,013
// seconds are 09:26:53.
const double march14 = 732'101'213;  // 2024-03-14T09:26:53Z

// Titles count from 1. Only the second column wraps, so a count below 2 gives no wrapping column,
// and 0 gives an empty list.
std::vector<XLSXColumn> columns(std::size_t count) {
    std::vector<XLSXColumn> result;
    for (std::size_t index = 0; index < count; ++index) {
        result.push_back({.title = "Column " + std::to_string(index + 1), .width = 12.5, .wrap = index == 1});
    }
    return result;
}

// Sorted because directory iteration has no fixed order. Names that start with a dot are included,
// so a hidden .part file left next to a destination makes an exact comparison fail.
std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

void writeText(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A missing file gives an empty string instead of an error, so callers compare with known
// non-empty text.
std::string readText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

/// Points the temporary directory at a scratch folder for one test.
class TemporaryDirectoryScope {
public:
    // The environment belongs to the whole process. Tests declare this object after their
    // ScratchFolder, so it is destroyed first and the variable is restored while the folder object
    // still exists.
    explicit TemporaryDirectoryScope(const std::filesystem::path& path) {
        // Copied into a string before setenv, because changing the variable can invalidate the
        // pointer that getenv returned.
        if (const char* old = std::getenv("TMPDIR")) m_old = old;
        ::setenv("TMPDIR", path.c_str(), 1);
    }
    ~TemporaryDirectoryScope() {
        if (m_old) {
            ::setenv("TMPDIR", m_old->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }

private:
    // Has no value when TMPDIR was not set at all, which differs from being set to an empty
    // string: the destructor then removes the variable.
    std::optional<std::string> m_old;
};

TEST(XLSXWriterTest, WritesAllPartsOfAWorkbookWithOnlyAHeaderRow) {
    const XLSXWriter writer{
        .timeZone = TimeZone("UTC"), .modified = march14, .title = "Bank statement", .creator = "Mirovan"};
    const std::vector<XLSXSheet> sheets = {XLSXSheet("Transactions", columns(5), {})};
    const ZipArchive archive(writer.data(sheets));
    std::vector<std::string> names;
    for (const auto& record : archive.central) names.push_back(record.name);
    EXPECT_THAT(names,
                ::testing::ElementsAre("[Content_Types].xml",
                                       "_rels/.rels",
                                       "docProps/core.xml",
                                       "xl/workbook.xml",
                                       "xl/_rels/workbook.xml.rels",
                                       "xl/styles.xml",
                                       "xl/worksheets/sheet1.xml"));
    // A DOS date holds the years since 1980 from bit 9 up, the month from bit 5 and the day below
    // that: 44 * 512 + 3 * 32 + 14 = 22,638.
    EXPECT_EQ(archive.central[0].dosDate, (2024 - 1980) * 512 + 3 * 32 + 14);

    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    EXPECT_EQ(
        archive.content("_rels/.rels"),
        declaration +
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
            R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
            R"(</Relationships>)");
    EXPECT_EQ(
        archive.content("docProps/core.xml"),
        declaration +
            R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
            R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" )"
            R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><dc:title>Bank statement</dc:title>)"
            R"(<dc:creator>Mirovan</dc:creator><dcterms:created xsi:type="dcterms:W3CDTF">2024-03-14T09:26:53Z</dcterms:created>)"
            R"(<dcterms:modified xsi:type="dcterms:W3CDTF">2024-03-14T09:26:53Z</dcterms:modified></cp:coreProperties>)");
    // The hidden name covers the filter range. Its localSheetId counts from 0 while sheetId counts
    // from 1, so the two differ by one for the same sheet. Five columns and no data rows give
    // $A$1:$E$1.
    EXPECT_EQ(
        archive.content("xl/workbook.xml"),
        declaration +
            R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
            R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
            R"(<bookViews><workbookView activeTab="0"/></bookViews><sheets>)"
            R"(<sheet name="Transactions" sheetId="1" r:id="rId1"/></sheets><definedNames>)"
            R"(<definedName name="_xlnm._FilterDatabase" localSheetId="0" hidden="1">&apos;Transactions&apos;!$A$1:$E$1</definedName>)"
            R"(</definedNames></workbook>)");
    // Without data, the dimension and filter stop at E1, yet the frozen pane still points at A2,
    // the row below the header. The header of the wrapping column has style 1 like the others, so
    // wrapping does not change headers.
    EXPECT_EQ(
        archive.content("xl/worksheets/sheet1.xml"),
        declaration +
            R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
            R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
            R"(<dimension ref="A1:E1"/><sheetViews><sheetView workbookViewId="0" tabSelected="1">)"
            R"(<pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/>)"
            R"(<selection pane="bottomLeft" activeCell="A2" sqref="A2"/></sheetView></sheetViews>)"
            R"(<sheetFormatPr defaultRowHeight="15"/><cols>)"
            R"(<col min="1" max="1" width="12.5" customWidth="1"/><col min="2" max="2" width="12.5" customWidth="1"/>)"
            R"(<col min="3" max="3" width="12.5" customWidth="1"/><col min="4" max="4" width="12.5" customWidth="1"/>)"
            R"(<col min="5" max="5" width="12.5" customWidth="1"/></cols><sheetData><row r="1">)"
            R"(<c r="A1" t="inlineStr" s="1"><is><t xml:space="preserve">Column 1</t></is></c>)"
            R"(<c r="B1" t="inlineStr" s="1"><is><t xml:space="preserve">Column 2</t></is></c>)"
            R"(<c r="C1" t="inlineStr" s="1"><is><t xml:space="preserve">Column 3</t></is></c>)"
            R"(<c r="D1" t="inlineStr" s="1"><is><t xml:space="preserve">Column 4</t></is></c>)"
            R"(<c r="E1" t="inlineStr" s="1"><is><t xml:space="preserve">Column 5</t></is></c>)"
            R"(</row></sheetData><autoFilter ref="A1:E1"/>)"
            R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>)");
    EXPECT_THAT(archive.content("xl/styles.xml"), HasSubstr(R"(<cellXfs count="7">)"));
    EXPECT_THAT(
        archive.content("[Content_Types].xml"),
        HasSubstr(
            R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>)"));
}

TEST(XLSXWriterTest, WritesSeveralSheetsWithEscapedNamesAndRows) {
    const XLSXWriter writer{.modified = march14, .creator = "A <B>"};
    const std::vector<XLSXSheet> sheets = {
        XLSXSheet(
            "Q&A's", columns(2), {{XLSXCell::text("x"), XLSXCell::number(1), XLSXCell::text("dropped")}, {}}),
        XLSXSheet("",
                  {},
                  2,
                  [](std::int64_t index) {
                      // The column list is empty, yet the first cell is written and the 9 is
                      // dropped: a sheet without columns is treated as one column wide.
                      return XLSXSheet::Row{XLSXCell::number(double(index)), XLSXCell::number(9)};
                  }),
    };
    const ZipArchive archive(writer.data(sheets));
    const std::string core = archive.content("docProps/core.xml");
    EXPECT_THAT(core, Not(HasSubstr("dc:title")));
    EXPECT_THAT(core, HasSubstr("<dc:creator>A &lt;B&gt;</dc:creator>"));
    const std::string workbook = archive.content("xl/workbook.xml");
    EXPECT_THAT(
        workbook,
        HasSubstr(
            R"(<sheet name="Q&amp;A&apos;s" sheetId="1" r:id="rId1"/><sheet name="Sheet2" sheetId="2" r:id="rId2"/>)"));
    // Two escapes apply in order: the formula doubles the apostrophe inside the quoted name,
    // giving 'Q&A''s', and XML then escapes the ampersand and the apostrophes. Row 3 is the header
    // plus two data rows, the empty one included.
    EXPECT_THAT(workbook,
                HasSubstr(R"(hidden="1">&apos;Q&amp;A&apos;&apos;s&apos;!$A$1:$B$3</definedName>)"));
    EXPECT_THAT(workbook,
                HasSubstr(R"(localSheetId="1" hidden="1">&apos;Sheet2&apos;!$A$1:$A$3</definedName>)"));
    // Sheets take the first relationship ids, so with two of them the styles part gets rId3.
    EXPECT_THAT(
        archive.content("xl/_rels/workbook.xml.rels"),
        HasSubstr(
            R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"));

    const std::string first = archive.content("xl/worksheets/sheet1.xml");
    EXPECT_THAT(first,
                HasSubstr(R"(<row r="2"><c r="A2" t="inlineStr"><is><t xml:space="preserve">x</t></is></c>)"
                          R"(<c r="B2"><v>1</v></c></row><row r="3"></row></sheetData>)"));
    EXPECT_THAT(first, Not(HasSubstr("dropped")));
    const std::string second = archive.content("xl/worksheets/sheet2.xml");
    EXPECT_THAT(second, Not(HasSubstr("tabSelected")));
    EXPECT_THAT(second, Not(HasSubstr("<cols>")));
    EXPECT_THAT(second, HasSubstr(R"(<dimension ref="A1:A3"/>)"));
    // Index 0 lands in row 2, because row 1 is kept for the header even when there are no titles
    // to put in it.
    EXPECT_THAT(
        second,
        HasSubstr(
            R"(<sheetData><row r="1"></row><row r="2"><c r="A2"><v>0</v></c></row><row r="3"><c r="A3"><v>1</v></c></row></sheetData>)"));
}

TEST(XLSXWriterTest, MakesSheetNamesValidAndUnique) {
    const std::string forty(40, 'n');
    const std::string thirtyOne(31, 'm');
    // Each case runs against the names the earlier ones took, so order matters. Characters such as
    // / and [ become dashes, with CR LF counting as one, while a tab stays and \x07 vanishes.
    // Spaces and apostrophes are trimmed from the ends; when nothing is left, as at index 3, the
    // name is Sheet4. The limit of 31 characters includes the suffix, so the repeated 31-character
    // name is cut to 27 to fit " (2)". Comparison ignores case, beyond ASCII too, but the result
    // keeps the given spelling.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Data", "Data"},
        {"data", "data (2)"},
        {"Q1/Q2: [plan]*", "Q1-Q2- -plan--"},
        {" '' ", "Sheet4"},
        {forty, std::string(31, 'n')},
        {thirtyOne, thirtyOne},
        {thirtyOne, std::string(27, 'm') + " (2)"},
        {"Summary", "Summary"},
        {"SUMMARY", "SUMMARY (2)"},
        {"summary", "summary (3)"},
        {"a\r\nb\u2028c\td", "a-b-c\td"},
        {"\x07'x'", "x"},
        {"ÉTÉ", "ÉTÉ"},
        {"été", "été (2)"},
    };
    // Shared by the whole loop: sanitizedSheetName records here the names it gives out, which is
    // how "Data" makes the later "data" a duplicate.
    std::set<std::string> taken;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].first);
        EXPECT_EQ(detail::sanitizedSheetName(cases[index].first, index, taken), cases[index].second);
    }
}

TEST(XLSXWriterTest, ReplacesAnExistingFileInOneStep) {
    const ScratchFolder folder;
    const auto destination = folder / "book.xlsx";
    writeText(destination, "old");
    const XLSXWriter writer;
    writer.write(std::vector{XLSXSheet("A", columns(1), {{XLSXCell::text("new")}})}, destination);
    EXPECT_THAT(ZipArchive::fromFile(destination).content("xl/worksheets/sheet1.xml"), HasSubstr(">new<"));
    EXPECT_THAT(folderEntries(folder.path()), ::testing::ElementsAre("book.xlsx"));
}

TEST(XLSXWriterTest, RefusesAFolderAtTheDestinationAndKeepsIt) {
    // Regression (#12): the folder used to be removed before the new file was moved in.
    const ScratchFolder folder;
    const auto destination = folder / "book.xlsx";
    // The folder is not empty, so losing it would also lose keep.txt, which is read back after the
    // failed write.
    std::filesystem::create_directory(destination);
    writeText(destination / "keep.txt", "kept");
    const XLSXWriter writer;
    EXPECT_THAT([&] { writer.write(std::vector{XLSXSheet("A", columns(1), {})}, destination); },
                ThrowsMessage<ExportError>(StrEq("The file was not written: " + destination.string())));
    EXPECT_EQ(readText(destination / "keep.txt"), "kept");
    EXPECT_THAT(folderEntries(folder.path()), ::testing::ElementsAre("book.xlsx"));
}

TEST(XLSXWriterTest, RefusesASheetLongerThanASpreadsheetHoldsBeforeWritingAnything) {
    // Spreadsheet programs read 1,048,576 rows and drop the rest without a word.
    const ScratchFolder folder;
    const auto destination = folder / "long.xlsx";
    bool asked = false;
    // The limit counts data rows, so this is the smallest refused count. The message says
    // 1,048,575 because the header takes one of the 1,048,576 rows.
    const XLSXSheet longest("Messages", columns(1), XLSXWriter::maxRowsPerSheet + 1, [&](std::int64_t) {
        asked = true;
        return XLSXSheet::Row{};
    });
    const XLSXWriter writer;
    EXPECT_THAT(
        [&] {
            // The short sheet comes first, so a writer that checked each sheet only on reaching it
            // would already have started the file.
            writer.write(std::vector{XLSXSheet("Summary", columns(1), {}), longest}, destination);
        },
        ThrowsMessage<ExportError>(
            StrEq("The sheet \"Messages\" has more than 1,048,575 rows (not supported).")));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(folderEntries(folder.path()).empty());
}

// Two promises make the timing exact. At row 700 the callback wakes the canceller and waits until
// the cancel has been made, so the writer cannot run ahead of it. Row 700 lies in the chunk from
// 500 to 999, which is completed; the cancel is seen before row 1,000 is asked for.
TEST(XLSXWriterTest, StopsALongSheetWithinOneChunkOfACancel) {
    const ScratchFolder folder;
    const auto destination = folder / "long.xlsx";
    writeText(destination, "old");
    const auto cancellation = std::make_shared<ExportCancellation>();
    std::promise<void> cancelAsked;
    std::promise<void> cancelled;
    // Declared after the promises it uses, so the thread is joined before they are destroyed.
    std::jthread canceller([&] {
        cancelAsked.get_future().wait();
        cancellation->cancel();
        cancelled.set_value();
    });
    std::int64_t lastRow = -1;
    const XLSXSheet sheet("Long", columns(3), 1'000'000, [&](std::int64_t index) {
        // A promise can be set only once, so this relies on the writer asking for row 700 a single
        // time.
        if (index == 700) {
            cancelAsked.set_value();
            cancelled.get_future().wait();
        }
        lastRow = index;
        return XLSXSheet::Row{XLSXCell::number(double(index)), XLSXCell::text("row"), XLSXCell::empty()};
    });
    const XLSXWriter writer{.cancellation = cancellation};
    EXPECT_THROW(writer.write(std::vector{sheet}, destination), platform::Cancelled);
    EXPECT_EQ(lastRow, 999);  // noticed at the next 500-row boundary, not before
    EXPECT_EQ(readText(destination), "old");
    EXPECT_THAT(folderEntries(folder.path()), ::testing::ElementsAre("long.xlsx"));
}

TEST(XLSXWriterTest, StopsWhenTheCurrentTaskIsCancelled) {
    const ScratchFolder folder;
    const TemporaryDirectoryScope temporary(folder.path());
    std::stop_source stop;
    const platform::TaskScope task(stop.get_token());
    // With 2,000 rows, chunk boundaries still follow the request made at row 10, so there is a
    // point at which the writer can notice it.
    const XLSXSheet sheet("Long", columns(1), 2'000, [&](std::int64_t index) {
        if (index == 10) stop.request_stop();
        return XLSXSheet::Row{XLSXCell::number(double(index))};
    });
    // This cancellation object is present but never cancelled, so the exception has to come from
    // the stop token of the current task.
    const XLSXWriter writer{.cancellation = std::make_shared<ExportCancellation>()};
    EXPECT_THROW((void)writer.data(std::vector{sheet}), platform::Cancelled);
    EXPECT_TRUE(folderEntries(folder.path()).empty());
}

TEST(XLSXWriterTest, KeepsItsTemporaryFilesPrivateAndRemovesThem) {
    // Regression (#12): the temporary folder used to get the default permissions.
    const ScratchFolder folder;
    const TemporaryDirectoryScope temporary(folder.path());
    std::vector<std::pair<std::string, mode_t>> seen;
    // The callback runs while the temporary files exist, so it can list them. One data row means
    // one call and one listing.
    const XLSXSheet sheet("A", columns(1), 1, [&](std::int64_t) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
            // Zeroed first, so a failed lstat would be recorded as mode 0 and fail the checks
            // below. The mask drops the file type and keeps the permission bits.
            struct stat status {};
            ::lstat(entry.path().c_str(), &status);
            seen.emplace_back(std::filesystem::relative(entry.path(), folder.path()), status.st_mode & 07777);
        }
        return XLSXSheet::Row{XLSXCell::number(1)};
    });
    const auto bytes = XLSXWriter{}.data(std::vector{sheet});
    EXPECT_FALSE(bytes.empty());
    ASSERT_EQ(seen.size(), 2u);
    // The folder's path is a prefix of the path of the file inside it, so sorting puts the folder
    // first.
    std::sort(seen.begin(), seen.end());
    // The name carries the process id, which tells a later export whose folder it is, then a
    // random UUID: the 4 marks the version and [89AB] the variant.
    EXPECT_THAT(
        seen[0].first,
        ::testing::MatchesRegex("pelliton-xlsx-" + std::to_string(::getpid()) +
                                "-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}"));
    EXPECT_EQ(seen[0].second, 0700u);
    EXPECT_THAT(seen[1].first, ::testing::MatchesRegex(seen[0].first + "/\\.[0-9A-F-]{36}\\.xlsx\\.part"));
    EXPECT_EQ(seen[1].second, 0600u);
    EXPECT_TRUE(folderEntries(folder.path()).empty());
}
TEST(XLSXWriterTest, RemovesFoldersLeftByWritersThatAreGone) {
    const ScratchFolder folder;
    const TemporaryDirectoryScope temporary(folder.path());
    // A child that exits at once gives a process id that was real but no longer runs. _exit skips
    // the exit handlers inherited from the test program, and waitpid reaps the child, since an
    // unreaped one still occupies its id.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string uuid = "-0F8E1B2A-1C2D-4E3F-8A9B-0C1D2E3F4A5B";
    const std::filesystem::path gone = folder / ("pelliton-xlsx-" + std::to_string(child) + uuid);
    // The parent of the test process is still running, so a folder with its id counts as in use.
    const std::filesystem::path running = folder / ("pelliton-xlsx-" + std::to_string(::getppid()) + uuid);
    // Without a process id the owner cannot be determined, and the folder has to stay.
    const std::filesystem::path unnamed = folder / ("pelliton-xlsx" + uuid);
    for (const auto& path : {gone, running, unnamed}) {
        std::filesystem::create_directory(path);
        writeText(path / ".book.xlsx.part", "part");
    }

    EXPECT_FALSE(XLSXWriter{}.data(std::vector{XLSXSheet("A", columns(1), {})}).empty());
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_TRUE(std::filesystem::exists(running / ".book.xlsx.part"));
    EXPECT_TRUE(std::filesystem::exists(unnamed / ".book.xlsx.part"));
}
}  // namespace
}  // namespace workbook
