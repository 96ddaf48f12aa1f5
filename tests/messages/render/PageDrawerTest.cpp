/*
 * Draws pages into PDFs with PageDrawer and inspects the results from outside: pdftotext for the
 * text layer, pdftoppm for pixels, and pdfimages, pdffonts and qpdf for what the file contains.
 * Document owns the folder, the cairo surface and the drawer; a test fills pages with rows, calls
 * draw(), and must call close() before a tool reads the file, since cairo completes a PDF when its
 * surface is finished. The later tests also look between the two drawing steps, at the layouts,
 * glyph runs and redaction boxes that preparePages() returns, or compare whole PDFs held in
 * memory.
 */
#include "messages/render/PageDrawer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <cairo-pdf.h>
#include <gtest/gtest.h>

#include "messages/render/PageImages.h"
#include "messages/render/PangoText.h"
#include "messages/render/TextLayout.h"
#include "tests/messages/support/BlankPNG.h"
#include "tests/messages/support/OutsidePrograms.h"

namespace pelliton {
namespace {
namespace fs = std::filesystem;

using pelliton::testing::run;

/// A greyscale rendering of page 1 at 72 dpi: one byte per point.
struct GreyPage {
    int width = 0;
    int height = 0;
    // Rows from the top of the page down, each of width bytes with no padding.
    std::string pixels;
    // The cast makes white read as 255 where char is signed, not as -1. On a page 612 wide, (200,
    // 96) is byte 96 * 612 + 200 = 58952. There is no bounds check, so x and y must lie on the
    // page.
    [[nodiscard]] int at(int x, int y) const { return static_cast<unsigned char>(pixels[y * width + x]); }
};

// Without an output name pdftoppm writes the image to standard output, so the PGM arrives as a
// string and no file is left behind.
GreyPage render(const fs::path& pdf) {
    const std::string pgm = run("pdftoppm -r 72 -gray -f 1 -l 1 '" + pdf.string() + "'");
    GreyPage page;
    int maximum = 0;
    int consumed = 0;
    // %n stores how many characters the header took and does not count towards the result, so a
    // complete header gives 3.
    if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &page.width, &page.height, &maximum, &consumed) != 3) {
        ADD_FAILURE() << "no PGM from pdftoppm";
        return page;
    }
    // A single whitespace byte separates the header from the pixels. The header "P5 612 792 255"
    // is 14 characters long, so its pixels would start at offset 15.
    page.pixels = pgm.substr(static_cast<std::size_t>(consumed) + 1);
    return page;
}

// A one-file PDF for a test to draw into. Members are initialised in the order they are declared,
// so folder has to stay ahead of path, and geometry ahead of the constructor body that reads its
// size. The folder name holds just the process id, so two documents alive together would share the
// folder and the file.
struct Document {
    fs::path folder = fs::path(::testing::TempDir()) / ("page-drawer-" + std::to_string(::getpid()));
    fs::path path = folder / "exhibit.pdf";
    PageGeometry geometry{.size = size(ExhibitPageSize::usLetter)};
    cairo_surface_t* surface = nullptr;
    cairo_t* context = nullptr;
    std::unique_ptr<PageDrawer> drawer;

    Document() {
        // The folder has to exist before cairo opens the file inside it.
        fs::create_directories(folder);
        surface = cairo_pdf_surface_create(path.c_str(), geometry.size.width, geometry.size.height);
        context = cairo_create(surface);
        drawer = std::make_unique<PageDrawer>(context, geometry, Fonts::standard(), "Chat with Ada Lovelace");
    }
    // Closes first, so a test that stopped at a failed ASSERT still releases its surface before
    // the folder goes.
    ~Document() {
        close();
        fs::remove_all(folder);
    }
    // Prepares the whole batch and then draws it page by page. The total printed in the footer is
    // the number of pages in this call, so a test passes its pages together.
    void draw(const std::vector<Page>& pages, const std::optional<std::string>& bates = {}) {
        const auto prepared = drawer->preparePages(pages);
        for (std::size_t index = 0; index < prepared.size(); ++index) {
            // The index counts from 0 and the printed page number from 1.
            drawer->drawPage(prepared[index],
                             static_cast<std::int64_t>(index) + 1,
                             static_cast<std::int64_t>(pages.size()),
                             bates);
        }
    }
    void close() {
        // A null context marks the document as closed, so the destructor can call this again after
        // the test has.
        if (!context) return;
        cairo_destroy(context);
        // Finishing writes out the rest of the PDF, and a write error shows in the surface status;
        // the check therefore sits between finishing and destroying. The drawer stays alive, so
        // its counters can still be read afterwards.
        cairo_surface_finish(surface);
        EXPECT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(surface);
        context = nullptr;
    }
    // Needs a closed document. The final "-" sends the extracted text to standard output.
    std::string text() { return run("pdftotext -layout '" + path.string() + "' -"); }
};

// Breaks the text at the given width and stacks the lines into one row, with baselines measured
// from the row's top.
Row textRow(std::shared_ptr<const AttributedText> text, double x, double width) {
    Row row{.height = 0};
    std::vector<LineSpec> specs;
    double baseline = 0;
    for (const LaidLine& line : TextLayout::typesetLines(text, BreakMode::word, width)) {
        // A baseline lies one ascent below the line's top, and the descent then leads to the next
        // top. With an ascent of 10 and a descent of 3, two lines get baselines 10 and 23, and the
        // row is 26 high.
        baseline += line.ascent;
        specs.push_back({line.range, x, baseline});
        baseline += line.descent;
    }
    row.height = baseline;
    // The text is moved only now, after typesetting has finished with it. The line ranges stay
    // valid because the row carries the same text.
    row.ops.push_back({DrawOp::Text{std::move(text), std::move(specs)}});
    return row;
}

TEST(PageDrawerTest, EmptyPageHasItsFooterAndHeader) {
    Document document;
    document.draw({Page{.showsHeader = true}, Page{.showsHeader = false}});
    document.close();
    const std::string text = document.text();
    EXPECT_NE(text.find("Page 1 of 2"), std::string::npos);
    EXPECT_NE(text.find("Page 2 of 2"), std::string::npos);
    EXPECT_EQ(text.find("Chat with Ada Lovelace"), text.rfind("Chat with Ada Lovelace"));  // page 1 only
    // Needed beside the check above, which would also pass if the title were missing: find and
    // rfind would both return npos.
    EXPECT_NE(text.find("Chat with Ada Lovelace"), std::string::npos);
}

TEST(PageDrawerTest, TruncatesALongBatesLabelWithAnEllipsis) {
    Document document;
    document.draw({Page{}}, std::string("SMITH-v-JONES-PLAINTIFF-PRODUCTION-VOLUME-0000001"));
    document.close();
    const std::string text = document.text();
    // Checks just the start of the label, since the exact cut depends on the width of the glyphs.
    EXPECT_NE(text.find("SMITH-v-"), std::string::npos);
    EXPECT_NE(text.find("\u2026"), std::string::npos);
    EXPECT_EQ(text.find("0000001"), std::string::npos);  // the hidden tail is not in the text layer
}

TEST(PageDrawerTest, PaintsABlackBoxBehindWhiteRedactionText) {
    Document document;
    AttributedText text = attributedText("Meet at ", Fonts::standard().body, Ink::black);
    // The redacted run brings its own style, so the line changes ink twice: black, then the label,
    // then black again.
    text.append(redactedText("[Redacted]", Fonts::standard().body));
    text.append(attributedText(" tonight", Fonts::standard().body, Ink::black));
    Page page;
    page.rows.push_back({textRow(std::make_shared<AttributedText>(text), 72, 400), 100});
    document.draw({page});
    document.close();
    EXPECT_NE(document.text().find("Meet at [Redacted] tonight"), std::string::npos);
    const GreyPage image = render(document.path);
    // The box spans the label: dark above and below its glyphs, across its width.
    int dark = 0;
    int light = 0;
    for (int x = 120; x < 172; ++x) {
        dark += image.at(x, 100) < 60 && image.at(x, 112) < 60 ? 1 : 0;
        light += image.at(x, 105) > 128 ? 1 : 0;  // white glyph strokes inside the box
    }
    // 172 - 120 = 52 columns were sampled, so each one must be dark at both heights; a gap one
    // point wide fails.
    EXPECT_EQ(dark, 52);
    // A loose limit, because the number of light pixels depends on glyph shapes and smoothing.
    EXPECT_GT(light, 5);
    EXPECT_GT(image.at(100, 100), 200);  // no box under "Meet at"
}

TEST(PageDrawerTest, DrawsOneRoundedBubbleOverItsRowsAndSpacers) {
    Document document;
    // The rows below carry equal copies of this bubble and are to be painted as one shape. It
    // spans x 100 to 300, so the samples at x 200 run down its middle.
    const Bubble bubble{.id = 1, .x = 100, .width = 200, .color = Ink::paleBlue};
    Page page;
    page.rows.push_back({Row{.height = 20, .bubble = bubble}, 100});
    page.rows.push_back({Row{.height = 30, .isSpacer = true, .bubble = bubble}, 120});
    page.rows.push_back({Row{.height = 20, .bubble = bubble}, 150});
    page.rows.push_back({Row{.height = 40, .isSpacer = true, .bubble = bubble}, 170});  // does not extend it
    document.draw({page});
    document.close();
    const GreyPage image = render(document.path);
    // The first row starts at 100, which puts the top edge at 94: y 96 is inside and y 92 is still
    // white.
    EXPECT_LT(image.at(200, 96), 250);  // 6 points above the first row
    EXPECT_EQ(image.at(200, 92), 255);
    // The last row that counts ends at 150 + 20 = 170, so the bottom edge is at 176: y 174 is
    // inside and y 179 outside. Had the trailing spacer counted, the bubble would have gone on
    // past 210.
    EXPECT_LT(image.at(200, 174), 250);  // 6 points below the last row that is no spacer
    EXPECT_EQ(image.at(200, 179), 255);
    // This point lies inside the bubble's bounding rectangle, from x 100 and y 94, so it is white
    // only if the corner is cut away.
    EXPECT_EQ(image.at(101, 95), 255);  // a rounded corner
}

TEST(PageDrawerTest, EmbedsPicturesAsJPEGAndPlaceholdersForUnreadableOnes) {
    Document document;
    const fs::path png = document.folder / "picture.png";
    cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 200);
    cairo_t* context = cairo_create(source);
    // Half-transparent red: JPEG has no alpha channel, so this picture cannot be stored in that
    // format just as it is.
    cairo_set_source_rgba(context, 1, 0, 0, 0.5);
    cairo_paint(context);
    cairo_destroy(context);
    cairo_surface_write_to_png(source, png.c_str());
    cairo_surface_destroy(source);
    const fs::path broken = document.folder / "notes.jpg";
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before it is drawn.
    std::ofstream(broken) << "not a picture";
    // A PNG header of 10,000 x 10,000 pixels: too large to decode, though it is exported.
    const fs::path huge = document.folder / "huge.png";
    std::ofstream(huge, std::ios::binary) << testing::pngHeaderOnly(10'000, 10'000);

    // Makes a row with a single picture, placed at y on the page. The id is what failedImages
    // reports if the picture cannot be read.
    const auto image = [](const fs::path& path, double y, const std::string& id) {
        Row row{.height = 80};
        row.ops.push_back({DrawOp::Image{*FileURL::fromPath(path.string()), {72, 0, 300, 64}, id}});
        return PlacedRow{row, y};
    };
    Page page;
    page.rows.push_back(image(png, 100, "a1"));
    // Two rows share the id "a2", which must still be reported as one failure.
    page.rows.push_back(image(broken, 200, "a2"));
    page.rows.push_back(image(broken, 300, "a2"));
    page.rows.push_back(image(document.folder / "missing.heic", 400, "a3"));
    page.rows.push_back(image(huge, 500, "a4"));
    page.rows.push_back(image(png, 600, "a5"));  // the same picture again
    document.draw({page});
    document.close();
    // Counts drawings, not files: a1 and a5 show the same picture and make 2.
    EXPECT_EQ(document.drawer->embeddedImages, 2);
    // The oversized "a4" is absent: it gets a placeholder of its own and is not counted as a
    // failure.
    EXPECT_EQ(document.drawer->failedImages, (std::set<std::string>{"a2", "a3"}));
    // The page has six picture rows, and they cost three decodes.
    EXPECT_EQ(document.drawer->pictures().decodeCount(), 3);  // the picture drawn twice once
    const std::string list = run("pdfimages -list '" + document.path.string() + "'");
    EXPECT_NE(list.find("jpeg"), std::string::npos) << list;
    const std::string text = document.text();
    EXPECT_NE(text.find("Attachment could not be read from the export copy"), std::string::npos) << text;
    EXPECT_NE(text.find("Picture too large to draw; the file is exported"), std::string::npos) << text;
    const std::string fonts = run("pdffonts '" + document.path.string() + "'");
    std::size_t fontLines = 0;
    // pdffonts prints column titles, a line of dashes and then one row per font. The search starts
    // at the line break after the dashes and moves from one break to the next.
    for (std::size_t line = fonts.find('\n', fonts.find("----")); line != std::string::npos;
         line = fonts.find('\n', line + 1)) {
        const std::string row = fonts.substr(line + 1, fonts.find('\n', line + 1) - line - 1);
        // The output ends in a line break, so the last pass finds an empty row.
        if (row.empty()) continue;
        ++fontLines;
        EXPECT_NE(row.find(" yes "), std::string::npos) << row;
    }
    // Without this, a table with no fonts would pass, as the loop would have checked nothing.
    EXPECT_GT(fontLines, 0u);
    run("qpdf --check '" + document.path.string() + "'");
}
}  // namespace
}  // namespace pelliton

namespace pelliton {
namespace {
TEST(PageDrawerTest, BreaksALongWordWithoutAddingHyphens) {
    Document document;
    // One word of 200 letters offers no place to break between words, so at a width of 50 it has
    // to be split inside.
    const auto word = std::make_shared<AttributedText>(
        attributedText(std::string(200, 'm'), Fonts::standard().body, Ink::black));
    Page page;
    page.rows.push_back({textRow(word, 72, 50), 80});
    document.draw({page});
    document.close();
    const std::string text = document.text();
    // Counts over the whole page, so neither the document title nor the footer may contain an "m";
    // the hyphen check below needs the same of "-".
    EXPECT_EQ(std::count(text.begin(), text.end(), 'm'), 200);
    EXPECT_EQ(text.find('-'), std::string::npos);
}
TEST(PageDrawerTest, PreparedLinesKeepTheirOwnBaseDirection) {
    // Lines of both directions prepared in one batch, on the same threads: each layout waits to
    // be drawn with the direction it was made with.
    const auto hebrew = std::make_shared<const AttributedText>(
        attributedText("\u05E9\u05DC\u05D5\u05DD abc", Fonts::standard().body, Ink::black));
    const auto latin = std::make_shared<const AttributedText>(
        attributedText("abc \u05E9\u05DC\u05D5\u05DD", Fonts::standard().body, Ink::black));
    Page page;
    // Even rows start with Hebrew and odd rows with Latin, so neighbouring lines differ in
    // direction. The last row starts at 80 + 12 * 39 = 548, well within the page.
    for (int index = 0; index < 40; ++index)
        page.rows.push_back({textRow(index % 2 ? latin : hebrew, 62, 400), 80.0 + 12 * index});
    Document document;
    // Passing the page twice puts 80 lines into one batch.
    const auto prepared = document.drawer->preparePages({page, page});
    for (const PreparedPage& preparedPage : prepared) {
        for (std::size_t row = 0; row < preparedPage.lines.size(); ++row) {
            // lines is indexed by row, then by drawing operation, then by line; both levels are
            // checked before the first line is taken.
            ASSERT_FALSE(preparedPage.lines[row].empty());
            ASSERT_FALSE(preparedPage.lines[row][0].empty());
            PangoLayout* layout = preparedPage.lines[row][0][0].layout.get();
            // A Pango layout takes its base direction from its context. If two layouts shared a
            // context whose direction was changed in between, the earlier one would now report the
            // wrong direction.
            EXPECT_EQ(pango_context_get_base_dir(pango_layout_get_context(layout)),
                      row % 2 ? PANGO_DIRECTION_LTR : PANGO_DIRECTION_RTL)
                << row;
        }
    }
}

TEST(PageDrawerTest, DrawsPreparedGlyphRunsAsPangoWould) {
    // Each line drawn from its prepared runs and again through Pango's own renderer must give
    // the same PDF bytes: both directions, shaping, emoji sequences, marks, colour changes
    // inside a line, redactions, characters no font has, controls and ignorables.
    const Fonts fonts = Fonts::standard();
    AttributedText colours = attributedText("Meet at ", fonts.body, Ink::black);
    colours.append(redactedText("[Redacted]", fonts.body));
    colours.append(attributedText(" tonight \u05E9\u05DC\u05D5\u05DD", fonts.metaBold, Ink::darkGrey));
    const struct {
        const char* name;
        AttributedText text;
    } cases[] = {
        {"plain", attributedText("Plain words on a line, 12:30", fonts.body, Ink::black)},
        {"right to left",
         attributedText("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", fonts.body, Ink::black)},
        {"mixed",
         attributedText(
             "abc \u05E9\u05DC\u05D5\u05DD 123 \u0645\u0631\u062D\u0628\u0627 def", fonts.body, Ink::black)},
        {"arabic joining",
         attributedText("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
                        fonts.body,
                        Ink::black)},
        {"emoji",
         attributedText("\U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F44D\U0001F3FD \U0001F600",
                        fonts.body,
                        Ink::black)},
        {"marks", attributedText("e\u0301 n\u0303 a\u0308\u0323 fi ffl", fonts.meta, Ink::black)},
        {"colours and redaction", colours},
        {"no font", attributedText("box \U0010FFFD here", fonts.body, Ink::black)},
        {"control", attributedText("bell \u0007 here", fonts.body, Ink::black)},
        {"ignorables", attributedText("soft\u00AD zero\u200Bwidth \uFEFF", fonts.body, Ink::black)},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Page page;
        page.rows.push_back({textRow(std::make_shared<AttributedText>(testCase.text), 62, 450), 100});
        // Makes the complete PDF in memory with a new surface and drawer, so nothing carries over
        // from one drawing to the other. The flag decides whether the prepared glyph runs are kept
        // or dropped.
        const auto draw = [&](bool throughPango) {
            std::string bytes;
            // cairo takes a plain function pointer, so the lambda captures nothing and reaches the
            // string through its closure argument. The string has to outlive the surface, which
            // may write until it is finished.
            cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
                [](void* closure, const unsigned char* data, unsigned int length) {
                    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
                    return CAIRO_STATUS_SUCCESS;
                },
                &bytes,
                612,
                792);
            // cairo would otherwise stamp the current time, and two PDFs made in different seconds
            // would differ.
            cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, "2024-01-01T00:00:00Z");
            cairo_t* context = cairo_create(surface);
            PageDrawer drawer(context, PageGeometry{.size = size(ExhibitPageSize::usLetter)}, fonts, "Chat");
            std::vector<PreparedPage> prepared = drawer.preparePages({page});
            for (auto& line : prepared[0].lines[0][0]) {
                // If the runs were missing to begin with, both drawings would take the same path
                // and comparing them would prove nothing.
                EXPECT_NE(line.runs, nullptr);
                if (throughPango) line.runs = nullptr;
            }
            drawer.drawPage(prepared[0], 1, 1, std::nullopt);
            cairo_destroy(context);
            // Finishing sends the last bytes to the string, so it has to come before the return.
            cairo_surface_finish(surface);
            EXPECT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
            cairo_surface_destroy(surface);
            return bytes;
        };
        const std::string prepared = draw(false);
        // Two empty results would compare equal, so an empty one is ruled out first.
        ASSERT_FALSE(prepared.empty());
        // Compares inside EXPECT_TRUE because EXPECT_EQ would print both PDFs in full on a
        // failure.
        EXPECT_TRUE(prepared == draw(true)) << "the PDFs differ";
    }
}

/// The x spans, from the line's origin, of the visible characters of the redacted runs drawn on a
/// prepared line (the text has no isolates, so the layout holds the line's characters as they are).
std::vector<std::pair<double, double>> redactedGlyphSpans(const AttributedText& text, const TextRange& line,
                                                          PangoLayout* layout) {
    std::vector<std::pair<double, double>> spans;
    for (const StyleRun& run : text.styles) {
        if (!run.style.redacted) continue;
        // Walks the overlap of the run and the line. A run over units 10 to 20 on a line over 15
        // to 40 gives units 15 to 19; with no overlap the loop does not run.
        for (std::int64_t unit = std::max(run.range.location, line.location);
             unit < std::min(run.range.end(), line.end());
             ++unit) {
            // The label's thin spaces show nothing, so they are not required to be covered.
            if (text.text[static_cast<std::size_t>(unit)] == u'\u2009') continue;
            // Pango counts bytes of UTF-8 while the ranges count UTF-16 units, so the text before
            // the unit is converted to find its byte offset. After four Hebrew letters and a
            // space, unit 5 is byte 9.
            const AttributedText before = text.substring({line.location, unit - line.location});
            PangoRectangle box{};
            pango_layout_index_to_pos(layout, static_cast<int>(before.utf8().size()), &box);
            // Pango gives a negative width for a right-to-left character, so the two edges are put
            // in order before they are stored. PANGO_SCALE turns its units back into points.
            const double x1 = static_cast<double>(box.x) / PANGO_SCALE;
            const double x2 = static_cast<double>(box.x + box.width) / PANGO_SCALE;
            spans.emplace_back(std::min(x1, x2), std::max(x1, x2));
        }
    }
    return spans;
}

TEST(PageDrawerTest, BoxesOnlyTheGlyphsOfTheRedactedText) {
    // Regression (issue 60): the label's thin space that a line break left at the end of a line,
    // or that the bidirectional algorithm moved to the far end of a right-to-left line, got a
    // bar of its own over nothing. Each text is set at many widths, so that lines break before,
    // inside and after the labels; every box must lie on a "[Redacted]" (with at most its thin
    // spaces beside it), and every redacted character must be covered.
    const Font body = Fonts::standard().body;
    // Joins the words with single spaces; an empty word stands for a redacted label. So {"at", "",
    // "tonight"} reads "at [Redacted] tonight".
    const auto message = [&](std::initializer_list<std::string_view> words) {
        AttributedText text;
        for (const std::string_view word : words) {
            if (!text.text.empty()) text.append(attributedText(" ", body, Ink::black));
            text.append(word.empty() ? redactedText("[Redacted]", body)
                                     : attributedText(word, body, Ink::black));
        }
        return std::make_shared<const AttributedText>(text);
    };
    const std::string_view hebrew = "\u05E9\u05DC\u05D5\u05DD";
    const std::string_view arabic = "\u0645\u0631\u062D\u0628\u0627";
    // Two empty words in a row put labels side by side, with an ordinary space between them where
    // a line may break.
    const struct {
        const char* name;
        std::shared_ptr<const AttributedText> text;
    } cases[] = {
        {"left to right",
         message({"Meet",
                  "me",
                  "near",
                  "the",
                  "old",
                  "harbour",
                  "at",
                  "",
                  "tonight",
                  "",
                  "",
                  "and",
                  "bring",
                  "the",
                  "",
                  "papers"})},
        {"right to left", message({hebrew, "", hebrew, hebrew, "", "", hebrew, hebrew, ""})},
        {"right to left with latin",
         message({arabic, "hello", "", "", "world", hebrew, "", "(ok)", "123", ""})},
        {"left to right with hebrew", message({"Call", hebrew, "", hebrew, "now", "", hebrew, "please", ""})},
    };
    // Measured in the same font as the labels, as the most that a box may extend past the glyphs
    // on either side.
    const double thinSpace = PangoText::width(
        PangoText::makeLayout(attributedText("\u2009", body, Ink::black), {0, 1}, {}).layout.get());
    // Serves every case and width, because the loop only prepares pages and draws none of them.
    Document document;
    for (const auto& testCase : cases) {
        // 91 widths for each text, from 40, where few words fit on a line, to 400.
        for (int width = 40; width <= 400; width += 4) {
            SCOPED_TRACE(std::string(testCase.name) + " at width " + std::to_string(width));
            Page page;
            page.rows.push_back({textRow(testCase.text, 72, width), 100});
            const std::vector<PreparedPage> prepared = document.drawer->preparePages({page});
            const std::vector<PreparedLine>& lines = prepared[0].lines[0][0];
            // The specs are read back from the prepared page, as the row now owns them. Line and
            // spec share an index, and the spec tells which part of the text the line shows.
            const auto& specs = std::get<DrawOp::Text>(prepared[0].page.rows[0].row.ops[0].value).lines;
            for (std::size_t index = 0; index < lines.size(); ++index) {
                SCOPED_TRACE("line " + std::to_string(index));
                const auto glyphs =
                    redactedGlyphSpans(*testCase.text, specs[index].range, lines[index].layout.get());
                std::vector<std::pair<double, double>> boxes;
                for (const PreparedLine::Box& box : lines[index].redactionBoxes) {
                    // x1 may lie to the right of x2, so the edges are put in order first.
                    const double left = std::min(box.x1, box.x2);
                    const double right = std::max(box.x1, box.x2);
                    // A box without width paints nothing and needs no glyph beneath it.
                    if (right - left <= 0) continue;
                    boxes.emplace_back(left, right);
                    // The limits start crossed, so if no redacted glyph overlaps the box, first
                    // stays above last and the check below fails.
                    double first = 1e9;
                    double last = -1e9;
                    for (const auto& [x1, x2] : glyphs) {
                        // Skips glyphs beside the box; merely touching its edge is no overlap.
                        if (std::min(right, x2) <= std::max(left, x1)) continue;
                        first = std::min(first, x1);
                        last = std::max(last, x2);
                    }
                    // 0.01 allows for rounding. With glyphs from 100 to 150 and a thin space 2
                    // wide, a box may reach from 97.99 to 152.01.
                    EXPECT_TRUE(first <= last && left >= first - thinSpace - 0.01 &&
                                right <= last + thinSpace + 0.01)
                        << "a box over nothing redacted: " << left << " to " << right;
                }
                // The sweep below passes over the boxes once, so they have to be in order of their
                // left edges.
                std::sort(boxes.begin(), boxes.end());
                for (const auto& [first, last] : glyphs) {
                    // Moves right through boxes that begin at or before the point reached so far.
                    // For a glyph from 10 to 16 and boxes 8 to 12 and 12 to 20, covered goes from
                    // 10 to 12 to 20. A gap between boxes would leave it short of the glyph's
                    // right edge.
                    double covered = first;
                    for (const auto& [left, right] : boxes) {
                        if (left <= covered + 0.01) covered = std::max(covered, right);
                    }
                    EXPECT_GE(covered, last - 0.01) << "a redacted character not blacked out at " << first;
                }
            }
        }
    }
}

}  // namespace
}  // namespace pelliton
