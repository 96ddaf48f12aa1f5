#include "engine/reading/Extractor.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/records/MirovanError.h"
#include "tests/fixtures/Fixtures.h"

namespace mirovan {
namespace {
using fixtures::Bytes;
using fixtures::Page;
using fixtures::Word;
using testing::ElementsAre;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

/// A page with one line of ordinary text, enough to count as a text page.
Page textPage(std::string line) {
    return Page{.words = {Word{.x = 72, .baseline = 100, .text = std::move(line)}}};
}

std::vector<std::string> textsOf(const ExtractedPage& page) {
    std::vector<std::string> texts;
    for (const auto& item : page.items) texts.push_back(item.text);
    return texts;
}

const TextItem& itemWithText(const ExtractedPage& page, std::string_view text) {
    const auto found = std::find_if(
        page.items.begin(), page.items.end(), [&](const TextItem& item) { return item.text == text; });
    if (found == page.items.end()) {
        ADD_FAILURE() << "no word " << text;
        static const TextItem none;
        return none;
    }
    return *found;
}

MirovanError errorOf(const Bytes& data, std::string_view fileName) {
    try {
        (void)Extractor::extract(data, fileName);
    } catch (const MirovanError& error) {
        return error;
    }
    ADD_FAILURE() << fileName << " was read";
    return MirovanError(MirovanError::Case::exportFailed);
}

TEST(ExtractorTest, ReadsTheWordsOfATextPDFWithTheirBoxes) {
    const Bytes pdf = fixtures::pdf({
        Page{.words = {Word{.x = 72, .baseline = 100, .text = "Opening balance 1,234.56"},
                       Word{.x = 300, .baseline = 400, .text = "Second line of words"}}},
        textPage("Page two has some words"),
        textPage("Page three has some words"),
    });
    const ExtractedDocument document = Extractor::extract(pdf, "statement.pdf");

    EXPECT_EQ(document.kind, DocumentKind::pdf);
    EXPECT_EQ(document.fileName, "statement.pdf");
    ASSERT_EQ(document.pages.size(), 3u);
    const ExtractedPage& first = document.pages[0];
    EXPECT_EQ(first.index, 0);
    EXPECT_EQ(first.size, (Size{612, 792}));
    EXPECT_FALSE(first.scanned);
    EXPECT_THAT(textsOf(first),
                ElementsAre("Opening", "balance", "1,234.56", "Second", "line", "of", "words"));
    const TextItem& opening = itemWithText(first, "Opening");
    EXPECT_NEAR(opening.rect.x, 72, 2);
    EXPECT_LT(opening.rect.y, 100);
    EXPECT_GT(opening.rect.maxY(), 100);
    EXPECT_NEAR(opening.rect.height, 14, 4);
    EXPECT_EQ(opening.source, TextSource::pdfText);
    EXPECT_EQ(opening.confidence, 1.0);
    EXPECT_NEAR(itemWithText(first, "Second").rect.x, 300, 2);
    EXPECT_LT(itemWithText(first, "balance").rect.x, itemWithText(first, "1,234.56").rect.x);
    EXPECT_EQ(document.pages[2].index, 2);
    EXPECT_EQ(document.pages[2].items.front().page, 2);
    EXPECT_TRUE(document.csvRows.empty());
}

TEST(ExtractorTest, SplitsWordsAtNoBreakSpaces) {
    const Bytes pdf =
        fixtures::pdf({Page{.words = {Word{.x = 72, .baseline = 100, .text = "Card 12.50\u00A0EUR"},
                                      Word{.x = 72, .baseline = 130, .text = "Fee 3.00\u202FUSD paid"}}}});
    const auto document = Extractor::extract(pdf, "nbsp.pdf");
    ASSERT_EQ(document.pages.size(), 1u);
    EXPECT_THAT(textsOf(document.pages[0]),
                ElementsAre("Card", "12.50", "EUR", "Fee", "3.00", "USD", "paid"));
    const auto& amount = itemWithText(document.pages[0], "12.50");
    const auto& currency = itemWithText(document.pages[0], "EUR");
    EXPECT_LT(amount.rect.maxX(), currency.rect.x);
    EXPECT_GT(amount.rect.width, 0);
}

TEST(ExtractorTest, ReportsRotatedPagesAsDisplayed) {
    // Page 2 is turned a quarter turn clockwise: its text then runs down the left side, and
    // the word drawn at the top-left of the unrotated page shows up at the top-right.
    const Bytes drawn =
        fixtures::pdf({textPage("Upright page with enough words"),
                       Page{.words = {Word{.x = 20, .baseline = 772, .text = "Bottom-left words here"},
                                      Word{.x = 72, .baseline = 100, .text = "Top-left words"}}}});
    const Bytes rotated = fixtures::qpdf(drawn, {"--rotate=+90:2"});
    const auto document = Extractor::extract(rotated, "rotated.pdf");
    ASSERT_EQ(document.pages.size(), 2u);
    const ExtractedPage& page = document.pages[1];
    EXPECT_EQ(page.size, (Size{792, 612}));
    // The bottom-left corner of the drawing is the top-left corner of the displayed page.
    const auto& corner = itemWithText(page, "Bottom-left");
    EXPECT_LT(corner.rect.x, 40);
    EXPECT_LT(corner.rect.y, 40);
    EXPECT_GT(corner.rect.height, corner.rect.width / 2);  // the text now runs downwards
    const auto& topLeft = itemWithText(page, "Top-left");
    EXPECT_NEAR(topLeft.rect.maxX(), 792 - 100 + 12, 6);
    EXPECT_NEAR(topLeft.rect.y, 72, 2);
}

TEST(ExtractorTest, MeasuresWordsFromTheCropBox) {
    const Bytes drawn =
        fixtures::pdf({Page{.words = {Word{.x = 72, .baseline = 100, .text = "Inside the crop box here"}}}});
    const Bytes cropped = fixtures::withCropBox(drawn, "[ 36 392 576 756 ]");
    const auto document = Extractor::extract(cropped, "cropped.pdf");
    ASSERT_EQ(document.pages.size(), 1u);
    EXPECT_EQ(document.pages[0].size, (Size{540, 364}));
    const auto& inside = itemWithText(document.pages[0], "Inside");
    EXPECT_NEAR(inside.rect.x, 72 - 36, 2);
    EXPECT_LT(inside.rect.y, 100 - 36);
    EXPECT_GT(inside.rect.maxY(), 100 - 36);
}

TEST(ExtractorTest, RefusesFilesByKindAndSize) {
    const Bytes text = bytesOf("Date,Amount\n01/02,3.00\n");
    const Bytes pdfStart = bytesOf("%PDF-1.4 and then nothing a PDF reader can use");
    const struct {
        std::string_view name;
        Bytes data;
        MirovanError expected;
    } cases[] = {
        {"empty.pdf", {}, MirovanError(MirovanError::Case::emptyDocument)},
        {"empty.csv", {}, MirovanError(MirovanError::Case::emptyDocument)},
        {"report.docx", text, MirovanError(MirovanError::Case::unsupportedFile, ".docx")},
        {"Statement.DOCX", text, MirovanError(MirovanError::Case::unsupportedFile, ".docx")},
        {"x.pdf", text, MirovanError(MirovanError::Case::unreadableFile, "x.pdf")},
        {"scan.bin", pdfStart, MirovanError(MirovanError::Case::unreadableFile, "scan.bin")},
        {"photo.png", text, MirovanError(MirovanError::Case::unreadableFile, "photo.png")},
        {"photo.HEIC", text, MirovanError(MirovanError::Case::unreadableFile, "photo.HEIC")},
        {"big.pdf",
         Bytes(Extractor::maxFileBytes + 1, ' '),
         MirovanError(MirovanError::Case::tooLarge, "more than 200 MB")},
        {"big.jpg",
         Bytes(Extractor::maxImageBytes + 1, 0),
         MirovanError(MirovanError::Case::tooLarge, "images over 60 MB")},
        {"big.txt",
         Bytes(Extractor::maxTextBytes + 1, 'a'),
         MirovanError(MirovanError::Case::tooLarge, "text files over 50 MB")},
    };
    for (const auto& [name, data, expected] : cases) {
        SCOPED_TRACE(name);
        const MirovanError error = errorOf(data, name);
        EXPECT_EQ(error.kind(), expected.kind());
        EXPECT_EQ(error.detail(), expected.detail());
    }
}

TEST(ExtractorTest, RefusesAPDFOfMoreThanFiveHundredPagesBeforeAnyProgress) {
    const std::vector<Page> pages(501, textPage("A page of the long statement"));
    std::vector<ConversionProgress> reports;
    try {
        (void)Extractor::extract(fixtures::pdf(pages), "long.pdf", [&](const ConversionProgress& report) {
            reports.push_back(report);
        });
        FAIL() << "a 501-page PDF was read";
    } catch (const MirovanError& error) {
        EXPECT_EQ(error.kind(), MirovanError::Case::tooLarge);
        EXPECT_STREQ(
            error.what(),
            "This file is too large to convert: more than 500 pages. Split it into smaller files (for "
            "example one per month) and add those.");
    }
    EXPECT_TRUE(reports.empty());
}

TEST(ExtractorTest, TriesTheEmptyPasswordOnly) {
    const Bytes plain = fixtures::pdf({textPage("Words of the locked statement")});
    const Bytes userLocked = fixtures::qpdf(plain, {"--encrypt", "secret", "owner", "256", "--"});
    const Bytes ownerOnly = fixtures::qpdf(plain, {"--encrypt", "", "owner", "256", "--"});

    const MirovanError error = errorOf(userLocked, "locked.pdf");
    EXPECT_EQ(error.kind(), MirovanError::Case::encryptedPDF);
    const auto document = Extractor::extract(ownerOnly, "owner.pdf");
    ASSERT_EQ(document.pages.size(), 1u);
    EXPECT_THAT(textsOf(document.pages[0]), ElementsAre("Words", "of", "the", "locked", "statement"));
}

TEST(ExtractorTest, SkipsPagesWithNonFiniteOrAbsurdCoordinates) {
    // A text matrix of 1e35 puts the words far outside any page; a crop box of 1e35 or of a
    // 310-digit number (infinity once read) leaves no usable page size. Such a page is left
    // out; the sound page after it is still read.
    const std::string huge = "1" + std::string(35, '0');
    const std::string infinite = "1" + std::string(310, '0');
    const std::string words = "(A damaged page with enough words) Tj ET";
    const fixtures::HandWrittenPage damaged[] = {
        {.content = "BT /F1 12 Tf " + huge + " 0 0 " + huge + " 0 0 Tm " + words},
        {.content = "BT /F1 12 Tf 72 700 Td " + words, .mediaBox = "[0 0 612 " + huge + "]"},
        {.content = "BT /F1 12 Tf 72 700 Td " + words, .mediaBox = "[0 0 " + infinite + " 792]"},
    };
    const fixtures::HandWrittenPage sound{
        .content = "BT /F1 12 Tf 72 700 Td (A sound page with enough words) Tj ET"};
    for (const auto& page : damaged) {
        SCOPED_TRACE(page.content + page.mediaBox);
        const auto document = Extractor::extract(fixtures::handWrittenPDF({page, sound}), "damaged.pdf");
        ASSERT_EQ(document.pages.size(), 1u);
        EXPECT_EQ(document.pages[0].index, 1);
        EXPECT_EQ(document.kind, DocumentKind::pdf);
    }
}

TEST(ExtractorTest, ReadsDelimitedTextInPlainTextModeOnlyForTxtAndNoExtension) {
    const Bytes columns = bytesOf("03/01   COFFEE SHOP   4.50\n04/01   BOOKS   12.00\n");
    const struct {
        std::string_view name;
        std::vector<std::string> firstRow;
    } cases[] = {
        {"notes.TXT", {"03/01", "COFFEE SHOP", "4.50"}},
        {"statement", {"03/01", "COFFEE SHOP", "4.50"}},
        {"notes.tsv", {"03/01   COFFEE SHOP   4.50"}},
        {"notes.tab", {"03/01   COFFEE SHOP   4.50"}},
        {"notes.csv", {"03/01   COFFEE SHOP   4.50"}},
    };
    for (const auto& [name, firstRow] : cases) {
        SCOPED_TRACE(name);
        const auto document = Extractor::extract(columns, name);
        EXPECT_EQ(document.kind, DocumentKind::csv);
        EXPECT_EQ(document.fileName, name);
        EXPECT_TRUE(document.pages.empty());
        ASSERT_EQ(document.csvRows.size(), 2u);
        EXPECT_EQ(document.csvRows[0], firstRow);
    }
}

TEST(ExtractorTest, RefusesDelimitedTextWithoutRows) {
    for (const std::string_view text : {"\n\n\n", ",,,\n,,\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(errorOf(bytesOf(text), "blank.csv").kind(), MirovanError::Case::emptyDocument);
    }
}

TEST(ExtractorTest, NamesTheFileItCannotRead) {
    try {
        (void)Extractor::extract(std::filesystem::path("/nonexistent/folder/statement.pdf"));
        FAIL() << "a missing file was read";
    } catch (const MirovanError& error) {
        EXPECT_EQ(error.kind(), MirovanError::Case::unreadableFile);
        EXPECT_EQ(error.detail(), "statement.pdf");
    }
}
}  // namespace
}  // namespace mirovan
