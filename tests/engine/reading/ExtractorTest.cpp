/*
 * Feeds the extractor files built by fixtures and checks what comes back: words with their boxes
 * from PDFs, rows from delimited text, or the error for a file that is refused. A typical test
 * makes the bytes, calls Extractor::extract, and picks out what to compare with textsOf,
 * itemWithText or errorOf. Several limit tests also pass a progress callback, whose reports show
 * how early a refusal came. The reference namespace reads a PDF a second time through
 * poppler-cpp's own word list, and the last test holds the extractor to the same words and boxes.
 */
#include "engine/reading/Extractor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include "engine/records/KeyedCoding.h"
#include "engine/records/MirovanError.h"
#include "platform/Cancellation.h"
#include "platform/Files.h"
#include "platform/Unicode.h"
#include "tests/fixtures/Fixtures.h"
#include "tests/fixtures/StatementPDF.h"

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

// Returns the first word whose text matches exactly, as a reference into `page`, so the page must
// outlive it. A miss is recorded as a failure without ending the test, and the caller goes on with
// a blank item.
const TextItem& itemWithText(const ExtractedPage& page, std::string_view text) {
    const auto found = std::find_if(
        page.items.begin(), page.items.end(), [&](const TextItem& item) { return item.text == text; });
    if (found == page.items.end()) {
        ADD_FAILURE() << "no word " << text;
        // Static because it is returned by reference; a plain local would be gone before the
        // caller could look at it.
        static const TextItem none;
        return none;
    }
    return *found;
}

// Turns the thrown error into a value that can be compared. Only MirovanError is caught, so
// another exception leaves the helper and fails the test by itself. When nothing is thrown, the
// failure is recorded and exportFailed is returned, a kind that no test here expects, so the
// caller's comparison fails as well.
MirovanError errorOf(const Bytes& data, std::string_view fileName) {
    try {
        (void)Extractor::extract(data, fileName);
    } catch (const MirovanError& error) {
        return error;
    }
    ADD_FAILURE() << fileName << " was read";
    return MirovanError(MirovanError::Case::exportFailed);
}

// The reference for the words of text pages: poppler-cpp's own word list (UTF-16 text and a
// box per character), split at white space the way the extractor did when it read that list.
namespace reference {
// The smallest box around the rectangles added so far. The `empty` flag makes the first rectangle
// replace the zeros; without it, every box would stretch to the origin of the page. It also lets
// `append` tell a word without characters from one with a box.
struct Box {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool empty = true;
    void add(const poppler::rectf& rect) {
        if (empty) {
            *this = Box{rect.left(), rect.top(), rect.right(), rect.bottom(), false};
            return;
        }
        minX = std::min(minX, rect.left());
        minY = std::min(minY, rect.top());
        maxX = std::max(maxX, rect.right());
        maxY = std::max(maxY, rect.bottom());
    }
};

// Finite is not enough: 1e35 is a finite double but no place on a page, so the size is capped at a
// million either way.
bool isSane(double coordinate) { return std::isfinite(coordinate) && std::abs(coordinate) <= 1.0e6; }

// Joins UTF-16 units into code points. A high surrogate followed by a low one becomes one code
// point: D835 DFCF gives 0x10000 + (0x35 << 10) + 0x3CF = 0x1D7CF. A surrogate without its partner
// becomes the replacement character U+FFFD, so what is passed on can be encoded as UTF-8.
std::u32string scalarsOf(const poppler::ustring& text) {
    std::u32string scalars;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            scalars.push_back(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            // The low half has been used up; without this step it would be seen again as a lone
            // surrogate.
            ++i;
        } else {
            scalars.push_back(unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
        }
    }
    return scalars;
}

/// False for a damaged page.
bool append(std::u32string_view text, const Box& box, std::int64_t index, std::vector<TextItem>& words) {
    // Two separators in a row, or one at either end, leave an empty piece. That is normal and is
    // dropped without condemning the page.
    if (text.empty() || box.empty) return true;
    // This comes before the size test so that an absurd coordinate marks the whole page as
    // damaged, instead of passing for a word without area that is merely left out.
    if (!isSane(box.minX) || !isSane(box.minY) || !isSane(box.maxX) || !isSane(box.maxY)) return false;
    const double width = box.maxX - box.minX;
    const double height = box.maxY - box.minY;
    // A word without width or height is dropped, and the page goes on.
    if (!(width > 0) || !(height > 0)) return true;
    words.push_back(TextItem{.text = platform::Unicode::encode(text),
                             .rect = Rect{.x = box.minX, .y = box.minY, .width = width, .height = height},
                             .page = index});
    return true;
}

// Reads one page into the form the extractor returns, or gives nothing when the crop box or a
// single word has unusable coordinates. One bad word therefore loses the whole page, including
// words already collected.
std::optional<ExtractedPage> page(const poppler::page& page, int index) {
    const poppler::rectf crop = page.page_rect(poppler::crop_box);
    if (!isSane(crop.left()) || !isSane(crop.top()) || !isSane(crop.width()) || !isSane(crop.height()) ||
        !(crop.width() > 0) || !(crop.height() > 0)) {
        return std::nullopt;
    }
    // The crop box is given as the page was drawn, before its rotation. For a quarter turn either
    // way the sides are swapped, so a 612 × 792 page is reported as 792 × 612. Upside-down pages
    // keep their sides.
    const bool sideways =
        page.orientation() == poppler::page::landscape || page.orientation() == poppler::page::seascape;
    ExtractedPage result{
        .index = index,
        .size = sideways ? Size{crop.height(), crop.width()} : Size{crop.width(), crop.height()}};
    for (const poppler::text_box& box : page.text_list()) {
        const poppler::ustring units = box.text();
        // The text is still in UTF-16 units here. Half of a surrogate pair is not a character by
        // itself, so it is kept away from the white space test.
        const bool hasSeparator = std::any_of(units.begin(), units.end(), [](auto unit) {
            return !(unit >= 0xD800 && unit <= 0xDFFF) && platform::Unicode::isWhiteSpace(unit);
        });
        if (!hasSeparator) {
            Box whole;
            // Without a separator poppler's own box for the word is taken as it is. A union of
            // character boxes could differ from it, and the last test compares boxes exactly.
            whole.add(box.bbox());
            if (!append(scalarsOf(units), whole, index, result.items)) return std::nullopt;
            continue;
        }
        const std::u32string text = scalarsOf(units);
        std::size_t start = 0;
        Box wordBox;
        // Runs one step past the last character so that the end of the text closes the last word
        // as a separator would. For 12.50, a no-break space and EUR, i = 5 closes characters 0 to
        // 4, the next word starts at 6, and i = 9 closes it.
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || platform::Unicode::isWhiteSpace(text[i])) {
                // After a trailing separator `start` equals the length of the text. A view may
                // still be cut there and gives an empty piece, which `append` ignores.
                if (!append(std::u32string_view(text).substr(start, i - start), wordBox, index, result.items))
                    return std::nullopt;
                start = i + 1;
                // The next word needs a fresh box, or it would also cover the words before it.
                wordBox = Box{};
            } else {
                // The index counts code points, not UTF-16 units, because `text` has had its
                // surrogate pairs joined. With unit positions, the boxes after a pair would be one
                // place off.
                wordBox.add(box.char_bbox(i));
            }
        }
    }
    return result;
}

/// The pages of a text PDF that opens, with the empty password where it needs one.
std::vector<ExtractedPage> pages(const Bytes& pdf) {
    // poppler-cpp reads from this buffer without copying it, so `pdf` has to stay alive and
    // unchanged as long as the document. The cast to int limits this helper to files under 2 GB.
    std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
        reinterpret_cast<const char*>(pdf.data()), static_cast<int>(pdf.size())));
    if (!document) {
        ADD_FAILURE() << "poppler-cpp cannot open the fixture";
        return {};
    }
    // The result is not needed: a document that stays locked yields no pages, and the page count
    // comparison in the test then shows it.
    if (document->is_locked()) (void)document->unlock("", "");
    std::vector<ExtractedPage> pages;
    for (int i = 0; i < document->pages(); ++i) {
        const std::unique_ptr<poppler::page> popplerPage(document->create_page(i));
        // A page that cannot be made is passed over, as is a damaged one below. Each page that is
        // kept carries its own `i`, so the numbering shows the gap.
        if (!popplerPage) continue;
        if (auto read = page(*popplerPage, i)) pages.push_back(std::move(*read));
    }
    return pages;
}
}  // namespace reference

/// A one-page PDF in Helvetica whose /ToUnicode map sends the codes in `mappings` (a CMap's
/// bfchar lines) wherever they say: to code points poppler-cpp's conversion stumbles over.
Bytes pdfWithUnicodeMap(const std::string& mappings, const std::string& content) {
    // The number announced before beginbfchar is counted from line breaks, so each line in
    // `mappings`, the last one too, must end with one. Two lines without a final break would be
    // announced as one.
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Odd def /CMapType 2 def\n"
        "1 begincodespacerange <00> <FF> endcodespacerange\n" +
        std::to_string(std::count(mappings.begin(), mappings.end(), '\n')) + " beginbfchar\n" + mappings +
        "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end";
    // Objects refer to each other by their place in this list, counted from 1: catalog 1, page
    // tree 2, font 3, character map 4, page 5, content 6. Inserting or moving an entry means
    // renumbering every reference such as `5 0 R`. The stream lengths are taken from the strings,
    // so those may change freely.
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [5 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 4 0 R >>",
        "<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents 6 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    return fixtures::pdfOfObjects(objects);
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
    // Positions count downwards from the top of the page, so the baseline at 100 lies between the
    // top edge of the box, which is the smaller number, and its bottom edge.
    EXPECT_LT(opening.rect.y, 100);
    EXPECT_GT(opening.rect.maxY(), 100);
    EXPECT_NEAR(opening.rect.height, 14, 4);
    EXPECT_EQ(opening.source, TextSource::pdfText);
    EXPECT_EQ(opening.confidence, 1.0);
    EXPECT_NEAR(itemWithText(first, "Second").rect.x, 300, 2);
    EXPECT_LT(itemWithText(first, "balance").rect.x, itemWithText(first, "1,234.56").rect.x);
    // The page number is held twice, on the page and on each of its words, and both count from 0.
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
    // The two halves must have boxes of their own. If each had been given the box of the whole
    // run, the amount would reach past the start of the currency.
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
    // The letter page lies on its side once turned, so its width and height change places.
    EXPECT_EQ(page.size, (Size{792, 612}));
    // The bottom-left corner of the drawing is the top-left corner of the displayed page.
    const auto& corner = itemWithText(page, "Bottom-left");
    EXPECT_LT(corner.rect.x, 40);
    EXPECT_LT(corner.rect.y, 40);
    EXPECT_GT(corner.rect.height, corner.rect.width / 2);  // the text now runs downwards
    const auto& topLeft = itemWithText(page, "Top-left");
    // A clockwise quarter turn sends a point x from the left and y from the top to 792 - y from
    // the left and x from the top. The baseline at 100 lands at 692, and the letters, about 12
    // points high, reach on to about 704. The old left margin of 72 becomes the distance from the
    // top.
    EXPECT_NEAR(topLeft.rect.maxX(), 792 - 100 + 12, 6);
    EXPECT_NEAR(topLeft.rect.y, 72, 2);
}

TEST(ExtractorTest, MeasuresWordsFromTheCropBox) {
    const Bytes drawn =
        fixtures::pdf({Page{.words = {Word{.x = 72, .baseline = 100, .text = "Inside the crop box here"}}}});
    // The box runs from 36 to 576 across and from 392 to 756 up the page, which makes 540 × 364.
    // Its top edge is 792 - 756 = 36 below the top of the page, so both offsets happen to be 36
    // and the expected positions are the drawn ones less 36.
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
    // The three big files are one byte over their limits and filled with bytes that are no PDF or
    // JPEG, yet the expected error is about size: the size is judged before the content. Bytes
    // that begin like a PDF under an unknown extension are reported as unreadable, not as an
    // unsupported type. For an unsupported type the detail is the extension in lower case; for an
    // unreadable file it is the name as given.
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
        // Kind and detail are compared one by one so that a failure shows which of them differs.
        EXPECT_EQ(error.kind(), expected.kind());
        EXPECT_EQ(error.detail(), expected.detail());
    }
}

TEST(ExtractorTest, RefusesAPDFOfMoreThanFiveHundredPagesBeforeAnyProgress) {
    // Issue 59: pages without text, which would be scanned, are refused by the page limit too;
    // issue 69: by that limit alone, whatever their size, and in the same words.
    const std::pair<const char*, Page> kinds[] = {{"text", textPage("A page of the long statement")},
                                                  {"scanned", Page{}},
                                                  {"scanned legal", Page{.width = 612, .height = 1008}}};
    // 501 is the first page count over the limit. Text, blank and larger blank pages must all meet
    // the same refusal.
    for (const auto& [kind, page] : kinds) {
        SCOPED_TRACE(kind);
        std::vector<ConversionProgress> reports;
        try {
            (void)Extractor::extract(fixtures::pdf(std::vector<Page>(501, page)),
                                     "long.pdf",
                                     [&](const ConversionProgress& report) { reports.push_back(report); });
            ADD_FAILURE() << "a 501-page PDF was read";
        } catch (const MirovanError& error) {
            EXPECT_EQ(error.kind(), MirovanError::Case::tooLarge);
            EXPECT_STREQ(
                error.what(),
                "This file is too large to convert: more than 500 pages. Split it into smaller files (for "
                "example one per month) and add those.");
        }
        // Not even a first report may have been sent, which shows that the page count is checked
        // before reading begins.
        EXPECT_TRUE(reports.empty());
    }
}

/// A page of `characters` digits drawn five at a time on one spot, the pile poppler's word
/// layout is slowest on.
fixtures::HandWrittenPage overlappingText(std::size_t characters) {
    std::string content = "BT /F1 12 Tf\n";
    // Rounds down to whole words of five digits: 200,000 characters make 40,000 words, and 95,000
    // make 19,000.
    for (std::size_t word = 0; word < characters / 5; ++word) {
        char digits[8];
        // The remainder keeps the number at five digits, so the text and its end mark fit the
        // buffer of eight. Numbers repeat only after 100,000 words.
        std::snprintf(digits, sizeof digits, "%05zu", word % 100'000);
        // Tm sets the text position outright, so each word lands on the same spot. Without it each
        // Tj would carry on where the last one ended and there would be no pile.
        content += "1 0 0 1 100 700 Tm (" + std::string(digits) + ") Tj\n";
    }
    return {.content = content + "ET"};
}

TEST(ExtractorTest, RefusesAPageOfTooManyCharactersBeforeLayingItOut) {
    const fixtures::HandWrittenPage sound{.content = "BT /F1 12 Tf 72 700 Td (A sound first page) Tj ET"};
    // The pile holds twice the permitted number of characters and comes second, so a sound first
    // page does not save the file: it is refused whole, not returned in part.
    const Bytes file = fixtures::handWrittenPDF({sound, overlappingText(200'000)});
    const MirovanError error = errorOf(file, "piled.pdf");
    EXPECT_EQ(error, MirovanError(MirovanError::Case::tooLarge, "pages with more than 100,000 characters"));
}

// Issue 52: a PDF of 500 pages of overlapping text ran for minutes and a TIFF of 50 huge frames
// for a minute before either was refused or found to hold nothing.
TEST(ExtractorTest, RefusesAFileOnceWhatItReadsPassesTheBudget) {
    struct Case {
        const char* name;
        Bytes data;
        ReadingBudget::Limits limits;
        std::string detail;
    };
    // Each case lowers a single limit and leaves the others at their defaults, so small files are
    // enough to pass it. A page of the text file has 23 letters, 28 characters with its spaces, so
    // a limit of 100 is passed by the fourth or fifth of its 40 pages. Three frames of only 200 ×
    // 200 pixels are over a limit of two pages, so even a small frame counts as a whole one.
    const Case cases[] = {
        {"text.pdf",
         fixtures::pdf(std::vector<Page>(40, textPage("A page of the long statement"))),
         {.characters = 100},
         "more than 100 characters of text"},
        // Frames are counted from their headers, before any is decoded.
        {"frames.tiff",
         fixtures::blankTiff(3, 200, 200),
         {.imagePages = 2},
         "scans of more than 2 pages at 300 dpi"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Counted afresh for each case; the bound of 20 below applies to one file, not to both
        // together.
        std::size_t reports = 0;
        try {
            (void)Extractor::extract(
                each.data, each.name, [&](const ConversionProgress&) { ++reports; }, each.limits);
            ADD_FAILURE() << "read in full";
        } catch (const MirovanError& error) {
            EXPECT_EQ(error, MirovanError(MirovanError::Case::tooLarge, each.detail));
        }
        // A file refused only after all its pages had been read would have sent more reports than
        // this.
        EXPECT_LT(reports, 20u);
    }
}

// Issue 69: a page larger than A4 counted as two, so a scan of 251 to 500 legal pages was
// refused as "scans of more than 500 pages", a count the file did not have, after half of them had
// been recognised.
TEST(ExtractorTest, CountsEveryScannedPageAsOneWhateverItsSize) {
    const ReadingBudget::Limits twoPages{.pages = 2};
    // These pages hold their line as a picture, so the words below can only come from recognising
    // it. A legal page is 1008 points high, against 842 for A4.
    const Page legal{.width = 612, .height = 1008, .scannedLines = {"12/03 RENT 900.00"}};
    const ExtractedDocument document =
        Extractor::extract(fixtures::pdf({legal, legal}), "legal.pdf", {}, twoPages);
    EXPECT_EQ(document.kind, DocumentKind::scannedPDF);
    ASSERT_EQ(document.pages.size(), 2u);
    // Both pages must give words; a page that was counted but then skipped would be empty here.
    for (const ExtractedPage& page : document.pages) EXPECT_FALSE(page.items.empty());

    // One page more is refused from the count, before any page is drawn.
    std::size_t reports = 0;
    try {
        (void)Extractor::extract(
            fixtures::pdf({legal, legal, legal}),
            "legal.pdf",
            [&](const ConversionProgress&) { ++reports; },
            twoPages);
        ADD_FAILURE() << "three pages were read";
    } catch (const MirovanError& error) {
        EXPECT_EQ(error, MirovanError(MirovanError::Case::tooLarge, "more than 2 pages"));
    }
    // The third page is over the limit before work on the first has begun, so nothing is
    // recognised in vain.
    EXPECT_EQ(reports, 0u);
}

TEST(ExtractorTest, RefusesATIFFOfHugeFramesBeforeDecodingOne) {
    // Fifty frames of a hundred megapixels, each the picture of ten pages scanned at 300 dpi.
    std::size_t reports = 0;
    // At about ten pages a frame, fifty frames come to some 500 pages, well over the 200 named in
    // the message. Each frame has 10,000 × 9,999 = 99,990,000 pixels, and decoding even one would
    // be slow.
    try {
        (void)Extractor::extract(fixtures::blankTiff(50, 10'000, 9'999),
                                 "frames.tiff",
                                 [&](const ConversionProgress&) { ++reports; });
        FAIL() << "read in full";
    } catch (const MirovanError& error) {
        EXPECT_STREQ(
            error.what(),
            "This file is too large to convert: scans of more than 200 pages at 300 dpi. Split it into "
            "smaller files (for example one per month) and add those.");
    }
    // No report at all means that the refusal came before work on the first frame was announced.
    EXPECT_EQ(reports, 0u);
}

TEST(ExtractorTest, StopsReadingAPageWhenItsTaskIsCancelled) {
    // A stop asked for at the first report, before the page is read, ends its reading unlaid out.
    std::stop_source stop;
    // The extractor is not handed the token as an argument; it learns of the stop through this
    // scope, which therefore has to stay open during the call.
    const platform::TaskScope task(stop.get_token());
    // 95,000 characters stay just under the limit of 100,000. One page over it would be refused as
    // too large, and the cancellation would never be tested.
    const Bytes file = fixtures::handWrittenPDF({overlappingText(95'000)});
    // The stop is requested from inside the progress callback, so the extraction is already
    // running when it comes. It must end in Cancelled, not in a MirovanError or a partial
    // document.
    EXPECT_THROW(
        (void)Extractor::extract(file, "slow.pdf", [&](const ConversionProgress&) { stop.request_stop(); }),
        platform::Cancelled);
}

TEST(ExtractorTest, LaysOutAtMostAFewCharactersPiledOnOneSpot) {
    // 5,000 different numbers on one spot, which poppler would lay out one by one, beside fake
    // bold (each glyph four times, a fraction of a point apart) and a plain line, read in full.
    std::string content = "BT /F1 12 Tf 72 700 Td (Plain words above the pile) Tj ET\nBT /F1 12 Tf\n";
    // The four copies start at 72, 72.25, 72.5 and 72.75. They overlap like the pile does but must
    // survive the cap, and the word list below expects them as a single word.
    for (int copy = 0; copy < 4; ++copy)
        content += "1 0 0 1 " + std::to_string(72 + copy * 0.25) + " 650 Tm (Bold) Tj\n";
    // The numbers run from 10000 to 14999, so that each has five digits and no two are alike:
    // 25,000 characters in all.
    for (int number = 0; number < 5'000; ++number)
        content += "1 0 0 1 300 400 Tm (" + std::to_string(10'000 + number) + ") Tj\n";
    const auto document =
        Extractor::extract(fixtures::handWrittenPDF({{.content = content + "ET"}}), "piled.pdf");
    ASSERT_EQ(document.pages.size(), 1u);
    std::size_t pileCharacters = 0;
    std::vector<std::string> words;
    for (const std::string& text : textsOf(document.pages[0])) {
        // Digits tell the pile from the rest, as neither the plain line nor the bold word has one.
        // Pieces of the pile may be joined or cut in any way, so their characters are added up and
        // their texts are not compared.
        if (text.find_first_of("0123456789") == std::string::npos) {
            words.push_back(text);
        } else {
            pileCharacters += text.size();
        }
    }
    EXPECT_THAT(words, ElementsAre("Plain", "words", "above", "the", "pile", "Bold"));
    EXPECT_GT(pileCharacters, 0u);
    // The pile's five-digit numbers cross at most five em squares, of 64 characters each.
    EXPECT_LE(pileCharacters, 5u * 64u);
}

TEST(ExtractorTest, SizesAPileByTheFontAndScaleItIsDrawnAt) {
    // One pile at 12 points on the page keeps as many characters however that size comes about:
    // a 12-point font, the same after a run of 2-point text, a 2-point font under a sixfold
    // scale. Each number is moved back to the same spot.
    const auto pile = [](std::string_view at) {
        std::string numbers;
        for (int number = 0; number < 5'000; ++number)
            numbers += std::string(at) + " Tm (" + std::to_string(10'000 + number) + ") Tj\n";
        return numbers;
    };
    // Adds up the characters of words that contain a digit, so the word drawn by `tiny` does not
    // disturb the count.
    const auto pileCharacters = [](const std::string& content) {
        const auto document =
            Extractor::extract(fixtures::handWrittenPDF({{.content = content}}), "piled.pdf");
        std::size_t characters = 0;
        for (const ExtractedPage& page : document.pages) {
            for (const std::string& text : textsOf(page)) {
                if (text.find_first_of("0123456789") != std::string::npos) characters += text.size();
            }
        }
        return characters;
    };
    // Leaves the font size at 2 before the pile begins. A cap based on the first size seen on the
    // page, not on the current one, would give a different count below.
    const std::string tiny = "BT /F1 2 Tf 1 0 0 1 72 700 Tm (tiny) Tj\n";
    const std::size_t plain = pileCharacters("BT /F1 12 Tf\n" + pile("1 0 0 1 300 396") + "ET");
    EXPECT_GT(plain, 0u);
    // At most five em squares, of 64 characters each.
    EXPECT_LE(plain, 5u * 64u);
    EXPECT_EQ(pileCharacters(tiny + "/F1 12 Tf\n" + pile("1 0 0 1 300 396") + "ET"), plain);
    // The scale multiplies font size and position alike: 2 × 6 = 12 points, at 50 × 6 = 300 and 66
    // × 6 = 396, which is the spot used by the other two. The scale is set between q and Q so that
    // it ends with the pile.
    EXPECT_EQ(pileCharacters(tiny + "ET\nq 6 0 0 6 0 0 cm BT /F1 2 Tf\n" + pile("1 0 0 1 50 66") + "ET Q"),
              plain);
}

TEST(ExtractorTest, CountsThePileOfEachPageAfresh) {
    // Twelve numbers on one spot of every page: under the cap on each page, over it together.
    std::string content = "BT /F1 12 Tf\n";
    // Twelve numbers of five digits make 60 characters, just under the 64 allowed to one em
    // square. Four pages make 240, so a count carried over from page to page would cut the later
    // ones short.
    for (int number = 0; number < 12; ++number)
        content += "1 0 0 1 300 400 Tm (" + std::to_string(10'000 + number) + ") Tj\n";
    const fixtures::HandWrittenPage page{.content = content + "ET"};
    const auto document = Extractor::extract(fixtures::handWrittenPDF({page, page, page, page}), "piles.pdf");
    ASSERT_EQ(document.pages.size(), 4u);
    for (const ExtractedPage& read : document.pages) {
        std::size_t digits = 0;
        for (const std::string& text : textsOf(read)) digits += text.size();
        // The page draws nothing but the pile, so all its text can be counted. Exactly 60 means
        // that not one character was dropped.
        EXPECT_EQ(digits, 60u) << "page " << read.index;
    }
}

TEST(ExtractorTest, TriesTheEmptyPasswordOnly) {
    const Bytes plain = fixtures::pdf({textPage("Words of the locked statement")});
    // qpdf takes the user password, the owner password and the key length in that order. A user
    // password is needed to open the file at all, while an owner password only governs what may be
    // done with it, so the first file is refused and the second is read.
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
        // The sound page keeps its place in the file, 1 counted from 0, though it is the only page
        // returned. Code that uses `index` must not take it for a position in `pages`.
        EXPECT_EQ(document.pages[0].index, 1);
        // A page left out as damaged must not make the document count as a scan.
        EXPECT_EQ(document.kind, DocumentKind::pdf);
    }
}

TEST(ExtractorTest, ReadsDelimitedTextInPlainTextModeOnlyForTxtAndNoExtension) {
    // The columns are three spaces apart and there is no comma or tab. Plain text mode splits at
    // such gaps but keeps the single space inside COFFEE SHOP. The other extensions look for a
    // delimiter, find none, and keep the line as one cell.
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
        // Plain text is reported as csv too; the kind does not tell which way the rows were split.
        EXPECT_EQ(document.kind, DocumentKind::csv);
        EXPECT_EQ(document.fileName, name);
        EXPECT_TRUE(document.pages.empty());
        ASSERT_EQ(document.csvRows.size(), 2u);
        EXPECT_EQ(document.csvRows[0], firstRow);
    }
}

TEST(ExtractorTest, RefusesDelimitedTextWithoutRows) {
    // The first text has only line breaks, the second only empty cells. Rows whose cells are all
    // empty count as no rows.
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
        // Only the last part of the path is named, not the folders above it.
        EXPECT_EQ(error.detail(), "statement.pdf");
    }
}

TEST(ExtractorTest, ShowsAFileNameOfAnotherEncodingAsText) {
    // A Latin-1 "é" in the name: the document and the error name the file in valid UTF-8, so
    // both can be written out as JSON.
    const std::filesystem::path folder = platform::createPrivateTemporaryFolder("extractor-test");
    // The single byte E9 is not valid UTF-8 when an ordinary letter follows. It must turn into one
    // U+FFFD, with the letters around it kept.
    const std::filesystem::path path = folder / "st\xe9ment.csv";
    platform::writeFileAtomically(path,
                                  std::string_view("Date,Description,Amount\n2024-01-02,Coffee,-3.50\n"));
    const ExtractedDocument document = Extractor::extract(path);
    EXPECT_EQ(document.fileName, "st\uFFFDment.csv");
    // The document is encoded and written as JSON in full, because a stray byte in the name would
    // only show up there.
    EXPECT_NO_THROW((void)KeyedCoding::write(KeyedCoding::encode(document)));
    // With the file gone, the same path now leads to the error, whose detail has to be cleaned in
    // the same way as the document's name.
    std::filesystem::remove(path);
    try {
        (void)Extractor::extract(path);
        FAIL() << "a missing file was read";
    } catch (const MirovanError& error) {
        EXPECT_EQ(error.detail(), "st\uFFFDment.csv");
    }
    std::filesystem::remove_all(folder);
}

TEST(ExtractorTest, ReadsTheSameWordsAsPopplerCppsWordList) {
    const Bytes drawn = fixtures::pdf({
        Page{.words = {Word{.x = 72, .baseline = 100, .text = "Opening balance 1,234.56"},
                       Word{.x = 300, .baseline = 400, .text = "Second line of words"},
                       Word{.x = 420, .baseline = 100, .text = "small print", .points = 5},
                       Word{.x = 72, .baseline = 700, .text = "BIG words", .points = 30}}},
        // Drawn right to left and bottom up, in two columns: reading order is not drawing order.
        Page{.words = {Word{.x = 400, .baseline = 300, .text = "right lower"},
                       Word{.x = 72, .baseline = 300, .text = "left lower"},
                       Word{.x = 400, .baseline = 120, .text = "right upper"},
                       Word{.x = 72, .baseline = 120, .text = "left upper"},
                       Word{.x = 200, .baseline = 120, .text = "middle"}}},
        Page{.words = {Word{.x = 72, .baseline = 100, .text = "Card 12.50\u00A0EUR Fee 3.00\u202FUSD paid"},
                       Word{.x = 72, .baseline = 130, .text = "Crème brûlée Ærøskøbing Straße €12,50"},
                       Word{.x = 72, .baseline = 160, .text = "Ελληνικά кириллица ǅ ﬁnal"},
                       Word{.x = 72,
                            .baseline = 190,
                            .text = "e\u0301t\u00e9 \U0001D7CF\U0001D7D0 end\u2003em\u2009thin"},
                       Word{.x = 72, .baseline = 220, .text = "tab\there and\u200Bzero width"}}},
    });
    // The capital between each x and y is a code that the font's map below sends somewhere odd, so
    // each such word has ordinary letters on both sides of the trouble. The letters Q, R and S are
    // not in the map: there, the replacement text of the marked content stands in for what is
    // drawn.
    const std::string oddWords =
        "BT /F1 12 Tf 72 700 Td (Plain words to count xAy xCy xEy xGy xIy xKy xMy) Tj ET "
        "BT /F1 12 Tf 72 600 Td /Span << /ActualText <FEFF0078D8000079> >> BDC (xQy) Tj EMC ( ) Tj "
        "/Span << /ActualText <FEFF007800000079> >> BDC (xRy) Tj EMC ( ) Tj "
        "/Span << /ActualText <FEFF0078DC000079> >> BDC (xSy) Tj EMC ( xNy xOy) Tj ET";
    const std::string words = "(A damaged page with enough words) Tj ET";
    const std::string huge = "1" + std::string(35, '0');
    // The rotated case turns each of the three pages by a different angle, and the cropped one
    // moves the origin, so the boxes are compared under each change of coordinates. The damaged
    // case has two pages that both readers must leave out before a sound one.
    const struct {
        std::string name;
        Bytes pdf;
    } cases[] = {
        {"statement", fixtures::statementPDF(fixtures::sampleStatement(90))},
        {"drawn", drawn},
        {"rotated", fixtures::qpdf(drawn, {"--rotate=+90:1", "--rotate=180:2", "--rotate=270:3"})},
        {"cropped", fixtures::withCropBox(drawn, "[ 36 392 576 756 ]")},
        {"locked", fixtures::qpdf(drawn, {"--encrypt", "", "owner", "256", "--"})},
        // NUL, lone surrogates, a pair, a no-break space, two code points for one glyph, a tab,
        // through the font's map and through marked content's replacement text.
        {"odd code points",
         pdfWithUnicodeMap("<41> <0000>\n<43> <D800>\n<45> <DC00>\n<47> <D835DFCF>\n<49> <00A0>\n"
                           "<4B> <00650301>\n<4D> <0009>\n<4E> <0078D800>\n<4F> <00780000>\n",
                           oddWords)},
        {"damaged",
         fixtures::handWrittenPDF(
             {{.content = "BT /F1 12 Tf " + huge + " 0 0 " + huge + " 0 0 Tm " + words},
              {.content = "BT /F1 12 Tf 72 700 Td " + words, .mediaBox = "[0 0 612 " + huge + "]"},
              {.content = "BT /F1 12 Tf 72 700 Td (A sound page with enough words) Tj ET"}})},
    };
    for (const auto& [name, pdf] : cases) {
        SCOPED_TRACE(name);
        const std::vector<ExtractedPage> expected = reference::pages(pdf);
        const ExtractedDocument document = Extractor::extract(pdf, name + ".pdf");
        // Fatal on a mismatch, because the loop below indexes both lists with the same `i`.
        ASSERT_EQ(document.pages.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            const ExtractedPage& page = document.pages[i];
            // Two empty pages would agree in everything that follows and prove nothing, so an
            // empty page fails here.
            ASSERT_FALSE(page.items.empty());
            EXPECT_EQ(page.index, expected[i].index);
            EXPECT_EQ(page.size, expected[i].size);
            EXPECT_FALSE(page.scanned);
            // The texts are compared before the full items so that a wrong split shows up as a
            // readable list of words, not only as differing boxes.
            EXPECT_THAT(textsOf(page), testing::ElementsAreArray(textsOf(expected[i])));
            EXPECT_EQ(page.items, expected[i].items);  // boxes to the last bit, in the same order
        }
    }
}
}  // namespace
}  // namespace mirovan
