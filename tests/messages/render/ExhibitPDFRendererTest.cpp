/*
 * Renders exhibits to real PDF files and checks them from outside, with pdftotext, pdfinfo,
 * pdfimages, pdffonts and qpdf. Most tests fill a Fixture with messages, events, calls and
 * options, call its renderer, then compare the returned RenderResult with what those tools read
 * from the file. Others stop the render midway, aim it at a target that cannot be written, or feed
 * it extreme values. The last ones check the coding and hashing of the result types without a
 * file, and that a whole bundle comes out byte for byte the same with one worker thread as with
 * four.
 */
#include "messages/render/ExhibitPDFRenderer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "messages/bundle/BundleExporter.h"
#include "messages/bundle/TextAppendix.h"
#include "messages/records/KeyedCoding.h"
#include "messages/render/AttributedText.h"
#include "messages/render/PageImages.h"
#include "platform/Cancellation.h"
#include "platform/Unicode.h"
#include "tests/messages/render/ExhibitSelections.h"
#include "tests/messages/support/BlankPNG.h"
#include "workbook/ExportError.h"

namespace pelliton {
namespace {
using namespace exhibit_fixtures;

// Giving the same number to -f and -l limits pdftotext to one page, counted from 1. Direction
// controls are stripped so that they cannot split a phrase a test searches for. The path stands
// between single quotes: it may hold spaces but no single quote.
std::string pageText(const fs::path& pdf, std::int64_t page) {
    const std::string n = std::to_string(page);
    return strippingBidiControls(run("pdftotext -layout -f " + n + " -l " + n + " '" + pdf.string() + "' -"));
}

// Pads to at least six digits and never cuts: 7 gives "000007", while 1234567 stays as it is.
std::string sixDigits(std::int64_t n) {
    char buffer[24];  // room for every 64-bit number
    std::snprintf(buffer, sizeof buffer, "%06lld", static_cast<long long>(n));
    return buffer;
}

/// (title, page) of every outline entry, depth first, as qpdf reads them.
std::vector<std::pair<std::string, int>> outline(const fs::path& pdf) {
    const auto json = nlohmann::json::parse(run("qpdf --json --json-key=outlines '" + pdf.string() + "'"));
    std::vector<std::pair<std::string, int>> entries;
    // A std::function, because the lambda has to call itself through the captured name. An entry
    // is stored before its kids, so the list keeps the reading order of the outline: a section,
    // then what lies under it. The at() calls throw when a key is absent, which fails the test
    // instead of giving a shorter list.
    const std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& list) {
        for (const auto& entry : list) {
            entries.emplace_back(entry.at("title").get<std::string>(),
                                 entry.at("destpageposfrom1").get<int>());
            walk(entry.at("kids"));
        }
    };
    walk(json.at("outlines"));
    return entries;
}

/// The value pdfinfo prints for `key`.
std::string infoValue(const std::string& info, const std::string& key) {
    // The key must start a line, so it is not found inside another value. It goes into the pattern
    // unescaped and must therefore hold no regex characters. The value is group 2, since group 1
    // is the line start; a key that is not there gives an empty string.
    const std::regex line("(^|\n)" + key + ":\\s*([^\\n]*)");
    std::smatch match;
    return std::regex_search(info, match, line) ? match[2].str() : std::string();
}

TEST(ExhibitPDFRendererTest, RendersTheBasicSelection) {
    TemporaryFolder folder("exhibit-basic");
    Fixture fixture = basic(folder.path);
    const fs::path pdf = folder.path / "exhibit.pdf";
    std::vector<double> reports;
    const RenderResult result =
        fixture.renderer.render(fixture.selection,
                                fixture.sources,
                                fixture.options,
                                fixture.redactions,
                                std::map<std::string, std::string>{{"a-png", std::string(64, 'a')}},
                                *FileURL::fromPath(pdf.string()),
                                [&reports](double fraction) { reports.push_back(fraction); });

    const std::string info = run("pdfinfo '" + pdf.string() + "'");
    EXPECT_EQ(infoValue(info, "Pages"), std::to_string(result.pageCount)) << info;
    // 612 x 792 points is US Letter, 8.5 x 11 inches at 72 points each. Only the start is compared
    // because pdfinfo may add the name of the paper size after it.
    EXPECT_TRUE(infoValue(info, "Page size").starts_with("612 x 792 pts")) << info;
    EXPECT_EQ(infoValue(info, "Title"), "EX-1: Family");
    EXPECT_EQ(infoValue(info, "Creator"), "Pelliton development (0)");
    // Stamps start at 1 on the first page, cover included, so page 3 must carry both "Page 3 of"
    // the total and ABC000003.
    for (std::int64_t page = 1; page <= result.pageCount; ++page) {
        const std::string text = pageText(pdf, page);
        EXPECT_NE(text.find("Page " + std::to_string(page) + " of " + std::to_string(result.pageCount)),
                  std::string::npos)
            << page;
        EXPECT_NE(text.find("ABC" + sixDigits(page)), std::string::npos) << page;
    }
    EXPECT_EQ(pageText(pdf, 1).find("Family  \u00B7"), std::string::npos);
    const std::string all = strippingBidiControls(run("pdftotext '" + pdf.string() + "' -"));
    // The streamed excerpt is evaluated only when the check fails, and then find has a real
    // position. On success it would be npos, for which substr would throw. The excerpt starts up
    // to 300 characters before the leak, to show where it stands.
    EXPECT_EQ(all.find("secret"), std::string::npos)
        << all.substr(all.find("secret") - std::min<std::size_t>(all.find("secret"), 300), 400);
    EXPECT_EQ(all.find("zebra"), std::string::npos);
    EXPECT_NE(all.find("[Redacted]"), std::string::npos);
    // An ASSERT, because the next lines dereference the optional.
    ASSERT_TRUE(result.batesRange);
    EXPECT_EQ(result.batesRange->first, "ABC000001");
    EXPECT_EQ(result.batesRange->last, "ABC" + sixDigits(result.pageCount));
    // The cover takes page 1, so the first message page is 2 and its stamp is ABC000002.
    EXPECT_EQ(result.messagePages.at("m0"), 2);
    EXPECT_EQ(result.messageBates.at("m0"), "ABC000002");
    EXPECT_TRUE(result.messagePages.contains("e2"));
    EXPECT_EQ(result.missingAttachmentIDs, (std::set<std::string>{"a-gone"}));

    EXPECT_NE(run("qpdf --check '" + pdf.string() + "'").find("No syntax or stream encoding errors"),
              std::string::npos);
    const std::string images = run("pdfimages -list '" + pdf.string() + "'");
    std::int64_t rows = 0;
    bool portrait = false;
    std::istringstream lines(images);
    std::string line;
    // pdfimages -list prints a line of column names and a line of dashes before the images. The
    // loop drops both and also ends if the output is shorter.
    for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {
    }
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string page, number, type, width, height, color, comp, bpc, enc;
        // The columns are read in the order pdfimages prints them; those after the encoding are
        // left unread. An encoding of "jpeg" means the picture is stored as JPEG data in the PDF.
        fields >> page >> number >> type >> width >> height >> color >> comp >> bpc >> enc;
        ++rows;
        EXPECT_EQ(enc, "jpeg") << line;
        // Compared as numbers, since as strings "900" would count as more than "1000". One picture
        // taller than wide is enough.
        if (std::stoi(height) > std::stoi(width)) portrait = true;
    }
    EXPECT_EQ(rows, result.embeddedImageCount);
    EXPECT_EQ(rows, 2);
    EXPECT_TRUE(portrait) << images;
    const std::string fonts = run("pdffonts '" + pdf.string() + "'");
    // pdffonts prints yes or no for embedded, subset and Unicode map. A "no" padded to its column
    // shows up as " no  ", so this one search covers all three columns for every font.
    EXPECT_EQ(fonts.find(" no  "), std::string::npos) << fonts;

    const auto entries = outline(pdf);
    // The fixed indexes below and size() - 2 need this many entries: with exactly five, "Calls" is
    // entry 3 and "Verification" is entry 4.
    ASSERT_GE(entries.size(), 5u);
    EXPECT_EQ(entries[0], (std::pair<std::string, int>{"Cover", 1}));
    EXPECT_EQ(entries[1], (std::pair<std::string, int>{"Messages", 2}));
    EXPECT_EQ(entries[2].first, "March 2024");
    EXPECT_EQ(entries[entries.size() - 2].first, "Calls");
    EXPECT_EQ(entries.back().first, "Verification");
    EXPECT_NE(pageText(pdf, entries.back().second).find("Verification"), std::string::npos);
    // The page before must not have the word, which proves that the outline points to the first
    // page of the section and not to a later one.
    EXPECT_EQ(pageText(pdf, entries.back().second - 1).find("Verification"), std::string::npos);

    ASSERT_FALSE(reports.empty());
    // Equal neighbours are allowed, a step back is not. The last report must be exactly 1.0, not
    // merely close to it.
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), 1.0);
}

TEST(ExhibitPDFRendererTest, LeavesOutCoverCallsAndBlankStamps) {
    TemporaryFolder folder("exhibit-plain");
    Fixture fixture = basic(folder.path);
    fixture.options.includeCoverPage = false;
    // A prefix of nothing but spaces must count as no prefix: no range, no stamp for any message,
    // and no "ABC" in the text.
    fixture.options.batesPrefix = "  ";
    fixture.selection.calls.clear();
    const fs::path pdf = folder.path / "plain.pdf";
    const RenderResult result = fixture.renderer.render(fixture.selection,
                                                        fixture.sources,
                                                        fixture.options,
                                                        fixture.redactions,
                                                        RenderAttachments{},
                                                        *FileURL::fromPath(pdf.string()));
    EXPECT_FALSE(result.batesRange);
    EXPECT_TRUE(result.messageBates.empty());
    // Without a cover the messages move up to page 1, and so does their outline entry.
    EXPECT_EQ(result.messagePages.at("m0"), 1);
    const auto entries = outline(pdf);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], (std::pair<std::string, int>{"Messages", 1}));
    for (const auto& entry : entries) EXPECT_NE(entry.first, "Calls");
    EXPECT_EQ(run("pdftotext '" + pdf.string() + "' -").find("ABC"), std::string::npos);
}

TEST(ExhibitPDFRendererTest, StopsWhenCancelledWhileDrawing) {
    // Pages are laid out on a thread of their own while this one draws: a cancellation seen by
    // either side, or a failure on the drawing side, ends the render, on a short exhibit and on
    // one with far more pages than are kept in flight (the layout side is then waiting for room).
    enum class Stop { cancelAtFirstPage, cancelBeforeDrawing, failAtFirstPage };
    struct Case {
        int extraMessages;
        Stop stop;
    };
    for (const Case& test : {Case{0, Stop::cancelAtFirstPage},
                             Case{1500, Stop::cancelAtFirstPage},
                             Case{1500, Stop::cancelBeforeDrawing},
                             Case{1500, Stop::failAtFirstPage}}) {
        SCOPED_TRACE(::testing::Message() << test.extraMessages << " " << static_cast<int>(test.stop));
        TemporaryFolder folder("exhibit-cancel");
        Fixture fixture = basic(folder.path);
        // With 0 extra messages the loop adds nothing and the basic selection is used alone. The
        // 1,500 extra ones make the long exhibit.
        for (int i = 0; i < test.extraMessages; ++i)
            fixture.selection.messages.push_back(
                message("c" + std::to_string(i),
                        at(2024, 3, 6 + i / 40, 8 + i % 12, i % 60),
                        i % 2 == 0,
                        "Line " + std::to_string(i) + " of a long exchange"));
        fixture.renderer.cancellation = std::make_shared<workbook::ExportCancellation>();
        // The renderer and the progress callback share this one object, so a cancel() in the
        // callback reaches the render while it runs. Each case gets a new one, so a cancellation
        // does not carry over to the next case.
        const auto cancellation = fixture.renderer.cancellation;
        const fs::path pdf = folder.path / "cancelled.pdf";
        double last = 0;
        int drawnReports = 0;
        const auto render = [&] {
            (void)fixture.renderer.render(fixture.selection,
                                          fixture.sources,
                                          fixture.options,
                                          fixture.redactions,
                                          RenderAttachments{},
                                          *FileURL::fromPath(pdf.string()),
                                          [&](double fraction) {
                                              last = fraction;
                                              // Progress up to 0.35 belongs to measuring, so a
                                              // report above it comes from drawing. The count goes
                                              // up before the switch below stops the render, which
                                              // is why the page that triggers the stop is counted.
                                              if (fraction > 0.35) ++drawnReports;
                                              switch (test.stop) {
                                                  case Stop::cancelAtFirstPage:
                                                      if (fraction > 0.35) cancellation->cancel();
                                                      break;
                                                  case Stop::cancelBeforeDrawing:
                                                      // An exact comparison is meant here: the renderer
                                                      // has to report 0.35 itself between measuring and
                                                      // drawing. Without that report nothing would cancel,
                                                      // the render would finish, and the EXPECT_THROW
                                                      // below would fail.
                                                      if (fraction == 0.35) cancellation->cancel();
                                                      break;
                                                  case Stop::failAtFirstPage:
                                                      if (fraction > 0.35)
                                                          throw std::runtime_error("progress");
                                                      break;
                                              }
                                          });
        };
        // An exception thrown by the callback has to leave render as it was thrown, across the
        // shutdown of the layout thread. The other cases must end in platform::Cancelled.
        if (test.stop == Stop::failAtFirstPage) {
            EXPECT_THROW(render(), std::runtime_error);
        } else {
            EXPECT_THROW(render(), platform::Cancelled);
        }
        // A stopped render must not have reported completion.
        EXPECT_LT(last, 1.0);
        // No page is drawn after the one during which it was stopped.
        EXPECT_EQ(drawnReports, test.stop == Stop::cancelBeforeDrawing ? 0 : 1);
    }
}

TEST(ExhibitPDFRendererTest, ReportsAFullDiskAsNotWritten) {
    TemporaryFolder folder("exhibit-full");
    Fixture fixture = basic(folder.path);
    // On Linux /dev/full can be opened, but writing to it fails with ENOSPC. The error therefore
    // comes up only once data is written out, not when the file is opened. An exception of another
    // type would pass the catch below and fail the test.
    try {
        (void)fixture.renderer.render(fixture.selection,
                                      fixture.sources,
                                      fixture.options,
                                      fixture.redactions,
                                      RenderAttachments{},
                                      *FileURL::fromPath("/dev/full"));
        // Reached only if render returns normally.
        ADD_FAILURE() << "a full disk was reported as success";
    } catch (const workbook::ExportError& error) {
        EXPECT_EQ(error.kind(), workbook::ExportError::Case::fileNotWritten);
        EXPECT_EQ(error.payload(), "/dev/full");
        EXPECT_EQ(error.code(), ENOSPC);  // so that the user reads that the disk is full
    }
}

TEST(ExhibitPDFRendererTest, DrawsEveryCharacterItCanAndCountsTheRest) {
    // Regression for issue 52: a noncharacter in a message or in the case name put the drawing
    // context in an error state; the file ended at that page, with the export reported whole.
    TemporaryFolder folder("exhibit-undrawable");
    const std::pair<const char*, std::string> characters[] = {
        {"U+FFFE", "\uFFFE"},
        {"U+FFFF", "\uFFFF"},
        {"U+FDD0", "\uFDD0"},
        {"U+1FFFE", "\U0001FFFE"},
        {"U+10FFFF", "\U0010FFFF"},
        {"U+10FFFD, in no font", "\U0010FFFD"},
    };
    for (const auto& [name, character] : characters) {
        SCOPED_TRACE(name);
        Fixture fixture;
        fixture.options.timeZone = workbook::TimeZone::utc();
        fixture.options.includeCoverPage = true;
        fixture.options.caseName = "Doe " + character + " Zebra";
        // The term is in lower case while the case name says "Zebra", so the redaction must match
        // without regard to case.
        fixture.renderer.redactionTerms = RedactionTerms({"zebra"});
        auto& messages = fixture.selection.messages;
        // The odd message comes an hour before the 40 others. If drawing broke off at its page,
        // the later messages would be missing from the file.
        messages.push_back(message("odd", at(2024, 1, 1, 9), false, "odd " + character + " one"));
        for (int i = 0; i < 40; ++i)
            messages.push_back(message("m" + std::to_string(i),
                                       at(2024, 1, 1, 10, i),
                                       i % 2 == 0,
                                       "later message " + std::to_string(i)));
        const fs::path pdf = folder.path / "exhibit.pdf";
        const RenderResult result = fixture.renderer.render(fixture.selection,
                                                            {},
                                                            fixture.options,
                                                            {},
                                                            RenderAttachments{},
                                                            *FileURL::fromPath(pdf.string()));
        EXPECT_GE(result.pageCount, 4);
        // The count in the result alone proves little, as a file that ends early could still come
        // with the full number. pdfinfo counts the pages that are really there.
        EXPECT_EQ(infoValue(run("pdfinfo '" + pdf.string() + "'"), "Pages"),
                  std::to_string(result.pageCount));
        const std::string text = strippingBidiControls(run("pdftotext '" + pdf.string() + "' -"));
        // The line break at the end of the searched text keeps "later message 1" from being found
        // inside "later message 10".
        for (int i = 0; i < 40; ++i)
            EXPECT_NE(text.find("later message " + std::to_string(i) + "\n"), std::string::npos) << i;
        EXPECT_NE(text.find("odd \uFFFD one"), std::string::npos);
        // The message, the case name on the cover and on the verification page; the footers
        // repeat the case name without counting it again.
        EXPECT_EQ(result.undrawableCharacterCount, 3);
        EXPECT_NE(text.find("3 characters could not be drawn"), std::string::npos);
        // The case name is scrubbed on every page, the last page's footer among them.
        EXPECT_EQ(platform::Unicode::caseFolded(text).find("zebra"), std::string::npos);
        EXPECT_NE(pageText(pdf, result.pageCount).find("Doe \uFFFD [Redacted]"), std::string::npos);
    }
}

TEST(ExhibitPDFRendererTest, RefusesAFolderThatDoesNotExist) {
    Fixture fixture;
    fixture.options.timeZone = workbook::TimeZone::utc();
    // Built outside the EXPECT_THROW, so that only the render itself can supply the exception.
    const auto url = *FileURL::fromPath("/nonexistent-folder/exhibit.pdf");
    // A missing folder gives ExhibitRenderError, while the full disk above gives
    // workbook::ExportError; the two failures must stay apart.
    EXPECT_THROW(
        (void)fixture.renderer.render(fixture.selection, {}, fixture.options, {}, RenderAttachments{}, url),
        ExhibitRenderError);
}
}  // namespace
}  // namespace pelliton

namespace pelliton {
namespace {
using namespace exhibit_fixtures;

TEST(ExhibitPDFRendererTest, RendersAnExcerptWithItsMarkers) {
    TemporaryFolder folder("exhibit-excerpt");
    Fixture fixture;
    fixture.options.timeZone = workbook::TimeZone::utc();
    std::vector<Message> all;
    // One message every 600 seconds from 08:00, so m9 stands at 09:30. The full conversation is
    // built first and then picked from, which keeps the IDs in step with the positions.
    for (int i = 0; i < 40; ++i)
        all.push_back(message(
            "m" + std::to_string(i), at(2024, 5, 1, 8) + i * 600, i % 2 == 0, "line " + std::to_string(i)));
    // Picked m10 and m30 with one message of context: m9 to m11 and m29 to m31.
    for (int i : {9, 10, 11, 29, 30, 31})
        fixture.selection.messages.push_back(all[static_cast<std::size_t>(i)]);
    // Each count belongs to the gap before the named message: m0 to m8 are 9, m12 to m28 are 17,
    // and "#end" stands for the 8 after the last one, m32 to m39. With the 6 shown they add up to
    // 40. The renderer is handed these numbers, so they must fit the selection above.
    fixture.renderer.omittedBefore = {{"m9", 9}, {"m29", 17}, {"#end", 8}};
    // The arguments are the picked messages, the context on each side, the number shown and the
    // total. The last two reappear in the expected text as "6 of 40".
    fixture.renderer.scope.excerpt = ExportScope::ExcerptInfo({"m10", "m30"}, 1, 6, 40);
    const fs::path pdf = folder.path / "excerpt.pdf";
    const RenderResult result = fixture.renderer.render(
        fixture.selection, {}, fixture.options, {}, RenderAttachments{}, *FileURL::fromPath(pdf.string()));
    const std::string text = strippingBidiControls(run("pdftotext '" + pdf.string() + "' -"));
    for (const char* expected : {"\u2026 9 messages omitted from this excerpt \u2026",
                                 "\u2026 17 messages omitted",
                                 "\u2026 8 messages omitted",
                                 "Excerpt: 6 of 40 messages in the conversation are shown",
                                 "Selected"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    const auto entries = outline(pdf);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].first, "Messages (excerpt)");
    EXPECT_EQ(result.messagePages.size(), 6u);
}

TEST(ExhibitPDFRendererTest, SurvivesHostileRecords) {
    TemporaryFolder folder("exhibit-hostile");
    Fixture fixture;
    fixture.options.timeZone = workbook::TimeZone::utc();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Two messages and the event below share the ID "same", and 1e300 lies far outside any
    // calendar in both directions. Neither may end the render.
    Message far = message("same", 1e300, false, "far future");
    Message before = message("same", -1e300, true, "");
    before.isUnsent = true;
    // An empty ID, a date that is not a number, and two direction controls that are opened and
    // never closed.
    Message undated = message("", nan, false, "\u2067\u2066unbalanced");
    // The file exists but reads as empty, its name is empty and its size is negative. As no
    // picture comes out of it, the attachment is expected among the missing ones.
    undated.attachments = {Attachment({.id = "x",
                                       .filename = "",
                                       .mimeType = "image/png",
                                       .byteCount = -5,
                                       .localURL = FileURL::fromPath("/dev/null")})};
    // Joined emoji followed by Hebrew, so one short line needs several fonts and both directions.
    Message emoji = message(
        "e", at(2024, 1, 1, 0), false, "\U0001F468\u200D\U0001F469\u200D\U0001F467 \u05E9\u05DC\u05D5\u05DD");
    fixture.selection.messages = {before, far, undated, emoji};
    fixture.selection.conversation.events = {
        ConversationEvent{.id = "same", .date = nan, .kind = ConversationEvent::Kind::memberAdded}};
    // Durations that are not a number, infinite, huge or negative cannot simply be converted to
    // whole seconds: casting such a double to an integer is undefined in C++. All five calls share
    // one ID as well.
    for (const double duration : {nan, inf, -inf, 1e300, -1e300})
        fixture.selection.calls.push_back(Call{.id = "c",
                                               .date = at(2024, 1, 1, 0),
                                               .duration = duration,
                                               .direction = CallDirection::outgoing});
    const fs::path pdf = folder.path / "hostile.pdf";
    const RenderResult result = fixture.renderer.render(
        fixture.selection, {}, fixture.options, {}, RenderAttachments{}, *FileURL::fromPath(pdf.string()));
    EXPECT_GE(result.pageCount, 3);
    EXPECT_EQ(result.missingAttachmentIDs, (std::set<std::string>{"x"}));
    const std::string text = run("pdftotext '" + pdf.string() + "' -");
    // At least one of the unusable values has to be shown as "unknown".
    EXPECT_NE(text.find("unknown"), std::string::npos);
    EXPECT_NE(run("qpdf --check '" + pdf.string() + "'").find("No syntax or stream encoding errors"),
              std::string::npos);
}

/// A render of one message per picture (a PNG, named by its attachment ID) with a cover page,
/// and the PDF's text with its line breaks made spaces.
struct RenderedPictures {
    RenderResult result{};
    std::string text{};
    /// How often `sentence` stands whole in the text.
    [[nodiscard]] std::size_t count(std::string_view sentence) const {
        std::size_t found = 0;
        // The search goes on one character after the last hit; without the + 1 it would find the
        // same place for ever.
        for (std::size_t at = text.find(sentence); at != std::string::npos; at = text.find(sentence, at + 1))
            ++found;
        return found;
    }
};

RenderedPictures renderPictures(const fs::path& folder,
                                const std::vector<std::pair<std::string, fs::path>>& pictures) {
    Fixture fixture;
    fixture.options.timeZone = workbook::TimeZone::utc();
    fixture.options.includeCoverPage = true;
    for (const auto& [id, path] : pictures) {
        Message withPicture = message("m-" + id, at(2024, 1, 1, 9), false, "");
        // The ID is also what a test looks for in missingAttachmentIDs, so the IDs passed in must
        // differ from each other.
        withPicture.attachments = {Attachment({.id = id,
                                               .filename = path.filename().string(),
                                               .mimeType = "image/png",
                                               .localURL = FileURL::fromPath(path.string())})};
        fixture.selection.messages.push_back(withPicture);
    }
    const fs::path pdf = folder / "exhibit.pdf";
    // Members in a braced list are initialised from left to right, so render has written the PDF
    // before pdftotext reads it. Swapping the two members would read a file that is not there yet.
    RenderedPictures rendered{.result = fixture.renderer.render(fixture.selection,
                                                                {},
                                                                fixture.options,
                                                                {},
                                                                RenderAttachments{},
                                                                *FileURL::fromPath(pdf.string())),
                              .text = run("pdftotext '" + pdf.string() + "' -")};
    // pdftotext breaks a line wherever the box wraps its sentence. With spaces instead, count can
    // find the sentence in one piece.
    std::replace(rendered.text.begin(), rendered.text.end(), '\n', ' ');
    return rendered;
}

TEST(ExhibitPDFRendererTest, CountsPicturesTooLargeToDrawAsExported) {
    // Issue 60: a picture over the file cap was drawn as unreadable and counted missing, while
    // the cover counted it exported (it is in the bundle). A picture too large to draw is
    // exported everywhere, and its box says why it is not shown; an unreadable one stays missing.
    TemporaryFolder folder("exhibit-too-large");
    const fs::path overFileCap = writePNG(folder.path / "over-file-cap.png");
    // Growing the file leaves the valid PNG at its start, so only the size, one byte over the cap,
    // rules it out.
    fs::resize_file(overFileCap, PageImages::maxPictureBytes + 1);  // sparse
    const fs::path overBudget = folder.path / "over-budget.png";    // 10,000 x 10,000 pixels
    // There is a header but no pixel data, so the size of 100,000,000 pixels must be judged from
    // the header. Decoding first would make the picture unreadable instead of too large.
    std::ofstream(overBudget, std::ios::binary) << pelliton::testing::pngHeaderOnly(10'000, 10'000);
    const fs::path unreadable = folder.path / "unreadable.png";
    std::ofstream(unreadable) << "not a picture";
    const RenderedPictures rendered = renderPictures(folder.path,
                                                     {{"small", writePNG(folder.path / "leaf.png")},
                                                      {"over-file-cap", overFileCap},
                                                      {"over-budget", overBudget},
                                                      {"unreadable", unreadable}});

    EXPECT_EQ(rendered.result.missingAttachmentIDs, (std::set<std::string>{"unreadable"}));
    EXPECT_EQ(rendered.result.embeddedImageCount, 1);
    // One box each for the file over the byte cap and the picture over the pixel budget.
    EXPECT_EQ(rendered.count("too large to draw; the file is exported"), 2u) << rendered.text;
    EXPECT_EQ(rendered.count("Attachment could not be read from the export copy"), 1u) << rendered.text;
    // The cover counts all four, the unreadable one included: it cannot be drawn, but its file is
    // still exported.
    EXPECT_NE(rendered.text.find("4 attachments: 4 exported"), std::string::npos) << rendered.text;
}

TEST(ExhibitPDFRendererTest, SaysWhyAPictureIsNotDrawnInABoxThatHoldsTheSentence) {
    // Issue 71: the box that stands for a picture not drawn took the picture's own shape, so a
    // 60,000,000 x 1 PNG got a flat box striking its sentence through and a tall thin picture one
    // that cut it to "Pi…"; even the widest picture's box cut "Attachment could not be read from
    // the export…". A picture too small or flat to say why in its own place gets the box of a
    // missing picture; every box shows its sentence whole; a small picture that can be drawn is.
    // Issue 79: the flat PNG is valid, with a side longer than any reader decodes: too large to
    // draw, not unreadable.
    TemporaryFolder folder("exhibit-boxes");
    const fs::path flat = folder.path / "flat.png";
    // A complete PNG, unlike the two below that are only headers, so nothing but its shape keeps
    // it from being drawn.
    pelliton::testing::writeBlankPNG(flat, 60'000'000, 1);
    const fs::path thin = folder.path / "thin.png";  // over the pixel cap, from its header
    std::ofstream(thin, std::ios::binary) << pelliton::testing::pngHeaderOnly(1, 200'000'000);
    const fs::path hollow = folder.path / "hollow.png";  // a header and no pixels: fails once decoded
    // 1000 x 800 is 800,000 pixels, small enough to pass the size checks. It fails only for want
    // of pixel data, so it has to end up unreadable and missing, not too large.
    std::ofstream(hollow, std::ios::binary) << pelliton::testing::pngHeaderOnly(1000, 800);
    const RenderedPictures rendered = renderPictures(
        folder.path,
        {{"flat", flat}, {"thin", thin}, {"hollow", hollow}, {"small", writePNG(folder.path / "leaf.png")}});

    EXPECT_EQ(rendered.result.missingAttachmentIDs, (std::set<std::string>{"hollow"}));
    EXPECT_EQ(rendered.result.embeddedImageCount, 1);
    EXPECT_EQ(rendered.count("Attachment could not be read from the export copy"), 1u) << rendered.text;
    // These two are the flat and the thin picture. Finding the sentence whole twice shows that
    // neither box took the shape of its picture.
    EXPECT_EQ(rendered.count("Picture too large to draw; the file is exported"), 2u) << rendered.text;
    // An ellipsis after these beginnings would mean that a box had cut its sentence short.
    EXPECT_EQ(rendered.count("Pi…"), 0u) << rendered.text;
    EXPECT_EQ(rendered.count("export…"), 0u) << rendered.text;
    EXPECT_NE(rendered.text.find("4 attachments: 4 exported"), std::string::npos) << rendered.text;
}

TEST(ExhibitPDFRendererTest, RendersAnEmptySelectionWithOneEvent) {
    TemporaryFolder folder("exhibit-empty");
    Fixture fixture;
    fixture.options.timeZone = workbook::TimeZone::utc();
    // The event is the only content. It must still be drawn and get a page number under its own
    // ID, next to the note that there are no messages.
    fixture.selection.conversation.events = {ConversationEvent{
        .id = "ev", .date = at(2024, 2, 1, 9), .kind = ConversationEvent::Kind::photoChanged}};
    const fs::path pdf = folder.path / "empty.pdf";
    const RenderResult result = fixture.renderer.render(
        fixture.selection, {}, fixture.options, {}, RenderAttachments{}, *FileURL::fromPath(pdf.string()));
    EXPECT_EQ(result.messagePages.at("ev"), 1);
    const std::string text = run("pdftotext '" + pdf.string() + "' -");
    EXPECT_NE(text.find("No messages in the selected range."), std::string::npos);
    EXPECT_NE(text.find("The group photo was changed"), std::string::npos);
}

TEST(ExhibitPDFRendererTest, MapsALongBubbleToItsFirstPage) {
    TemporaryFolder folder("exhibit-long");
    Fixture fixture;
    fixture.options.timeZone = workbook::TimeZone::utc();
    for (int i = 0; i < 300; ++i)
        fixture.selection.messages.push_back(
            message("m" + std::to_string(i),
                    at(2024, 1, 1, 0) + i * 3600,
                    i % 3 == 0,
                    "Generated line " + std::to_string(i) + " with a few more words"));
    std::u16string hebrew;
    // Words of six letters with a space between them, so the text can wrap. The letters run from
    // U+05D0 to U+05E3.
    for (int i = 0; i < 10000; ++i)
        hebrew.push_back(i % 7 == 6 ? u' ' : static_cast<char16_t>(0x05D0 + i % 20));
    std::string hebrewText;
    // Writes UTF-8 by hand with the one-byte and two-byte forms only, which is enough as no unit
    // here reaches 0x800. U+05D0 becomes 0xD7 0x90.
    for (char16_t unit : hebrew) {
        if (unit < 0x80) {
            hebrewText.push_back(static_cast<char>(unit));
        } else {
            hebrewText.push_back(static_cast<char>(0xC0 | (unit >> 6)));
            hebrewText.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        }
    }
    // Only the text is replaced; the message keeps its ID, time and place, so m151 still follows
    // it directly.
    fixture.selection.messages[150].text = hebrewText;
    const fs::path pdf = folder.path / "long.pdf";
    // The reports of measuring are checked below as well: message 200 of 300 has to give 0.35 *
    // 200 / 300, about 0.2333, compared with a small tolerance because the value is rounded.
    std::vector<double> reports;
    const RenderResult result =
        fixture.renderer.render(fixture.selection,
                                {},
                                fixture.options,
                                {},
                                RenderAttachments{},
                                *FileURL::fromPath(pdf.string()),
                                [&reports](double fraction) { reports.push_back(fraction); });
    const std::int64_t first = result.messagePages.at("m150");
    // If the next message starts at first + 2 or later, the long bubble covers page first + 1 at
    // the least, which is the page read below for its "(continued)" mark.
    EXPECT_GT(result.messagePages.at("m151"), first + 1);  // the bubble runs over several pages
    const std::string page = run("pdftotext -f " + std::to_string(first) + " -l " + std::to_string(first) +
                                 " '" + pdf.string() + "' -");
    EXPECT_NE(page.find("Alice Example"), std::string::npos);
    const std::string next = run("pdftotext -f " + std::to_string(first + 1) + " -l " +
                                 std::to_string(first + 1) + " '" + pdf.string() + "' -");
    EXPECT_NE(next.find("(continued)"), std::string::npos);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), 1.0);
    // Measuring reports at message 200 even without a cancellation object.
    EXPECT_NE(
        std::find_if(
            reports.begin(), reports.end(), [](double r) { return std::abs(r - 0.35 * 200 / 300) < 1e-9; }),
        reports.end());
    EXPECT_NE(run("qpdf --check '" + pdf.string() + "'").find("No syntax or stream encoding errors"),
              std::string::npos);
}

TEST(ExhibitPDFRendererTest, CodesTheBatesRangeAndHashesResultsAsTheyCompare) {
    const BatesRange range{.first = "ABC000001", .last = "ABC000009"};
    // Writing puts "first" before "last"; reading below accepts the keys in either order.
    EXPECT_EQ(KeyedCoding::write(writeValue(range)), R"({"first":"ABC000001","last":"ABC000009"})");
    EXPECT_EQ(KeyedCoding::read<BatesRange>(R"({"last":"B","first":"A"})"), (BatesRange{"A", "B"}));
    for (const char* incomplete :
         {R"({"first":"A"})", R"({"last":"B"})", R"({"first":1,"last":"B"})", "[]"}) {
        SCOPED_TRACE(incomplete);
        // A missing key, a value of the wrong type and an array in place of an object must all
        // throw, so no range with a blank end is ever read.
        EXPECT_THROW((void)KeyedCoding::read<BatesRange>(incomplete), DecodingError);
    }
    // The stamps are not interchangeable: swapping them changes the hash.
    EXPECT_NE(std::hash<BatesRange>{}(range), std::hash<BatesRange>{}(BatesRange{range.last, range.first}));

    const RenderResult result{.pageCount = 3,
                              .batesRange = range,
                              .messagePages = {{"a", 1}, {"b", 2}},
                              .messageBates = {{"a", "ABC000001"}},
                              .missingAttachmentIDs = {"x"},
                              .embeddedImageCount = 1,
                              .undrawableCharacterCount = 2};
    RenderResult copy = result;
    // Equal values must have equal hashes, or a hashed container would not find a copy.
    EXPECT_EQ(std::hash<RenderResult>{}(copy), std::hash<RenderResult>{}(result));
    // Each field takes part, and a map's keys stay tied to their values.
    const std::function<void(RenderResult&)> changes[] = {
        [](RenderResult& r) { r.pageCount = 4; },
        [](RenderResult& r) { r.batesRange.reset(); },
        [](RenderResult& r) {
            // The same keys and the same values, only paired differently. A hash that mixed keys
            // and values separately would not notice.
            r.messagePages = {{"a", 2}, {"b", 1}};
        },
        [](RenderResult& r) { r.messageBates.clear(); },
        [](RenderResult& r) { r.missingAttachmentIDs.insert("y"); },
        [](RenderResult& r) { r.embeddedImageCount = 0; },
        [](RenderResult& r) { r.undrawableCharacterCount = 0; },
    };
    // Each change starts from a new copy of the result, so a field is tested alone and cannot hide
    // behind an earlier change. A field added to RenderResult needs an entry in the list above to
    // be covered.
    for (std::size_t index = 0; index < std::size(changes); ++index) {
        SCOPED_TRACE(index);
        RenderResult changed = result;
        changes[index](changed);
        EXPECT_NE(changed, result);
        EXPECT_NE(std::hash<RenderResult>{}(changed), std::hash<RenderResult>{}(result));
    }
}
/// The file's bytes.
std::string bytesOf(const fs::path& path) {
    // Binary mode and stream buffer iterators keep every byte, white space included. A file that
    // cannot be opened gives an empty string, so callers check for that before they compare.
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

TEST(ExhibitPDFRendererTest, ExportsTheSameFilesWithOneWorkerAsWithSeveral) {
    // Enough messages for parallel measuring and many page batches in flight at once, with
    // pictures, redactions, right-to-left and long wrapped texts, a cover, calls and stamps.
    TemporaryFolder folder("exhibit-workers");
    Fixture fixture = basic(folder.path);
    for (int i = 0; i < 480; ++i) {
        std::string text = "Reply " + std::to_string(i) + " about the garden and the shed";
        if (i % 7 == 0) text += " \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD and back";
        if (i % 11 == 0)
            for (int word = 0; word < 60; ++word) text += " word" + std::to_string(word);
        if (i % 13 == 0) text += "\n\nA second paragraph with the secret in it.";
        fixture.selection.messages.push_back(message("r" + std::to_string(i),
                                                     at(2024, 3, 6 + i / 40, 8 + i % 12, i % 60),
                                                     i % 4 == 0,
                                                     std::move(text)));
    }
    // The same picture is used a second time under an ID of its own, so it counts as another
    // attachment. The vector must already hold the added replies for index 40 to exist.
    fixture.selection.messages[40].attachments = fixture.selection.messages[7].attachments;
    fixture.selection.messages[40].attachments[0].id = "a-png-2";

    // The export date, version and terms are fixed once for both runs. A date taken during each
    // run would make the files differ for reasons unrelated to the threads.
    BundleRequest request{.selection = fixture.selection,
                          .options = fixture.options,
                          .redactions = fixture.redactions,
                          .exportDate = fixture.renderer.exportDate};
    request.info.scope.textAppendix = true;
    request.info.version = fixture.renderer.version;
    request.info.terms = fixture.renderer.redactionTerms;
    // Each run works on its own copies of the request and the renderer; just the pool and the
    // destination folder change. The renderer keeps a plain pointer to the pool, so the pool must
    // outlive the render.
    const auto exportWith = [&](platform::ThreadPool& pool, const std::string& name) {
        BundleRequest input = request;
        input.destination = folder.path / name;
        ExhibitPDFRenderer renderer = fixture.renderer;
        renderer.pool = &pool;
        RenderResult rendered;
        const BundleResult result = BundleExporter::export_(input, [&](const PDFRenderContext& context) {
            // The exporter gets only bundleOutput(), so the full result is kept in the captured
            // variable to be compared later.
            rendered = renderer.render(input.selection,
                                       fixture.sources,
                                       input.options,
                                       input.redactions,
                                       context.renderAttachments(),
                                       *FileURL::fromPath(context.pdfURL.string()));
            return rendered.bundleOutput();
        });
        return std::pair{result, rendered};
    };
    platform::ThreadPool one(1);
    platform::ThreadPool several(4);
    const auto [alone, aloneRendered] = exportWith(one, "one");
    const auto [shared, sharedRendered] = exportWith(several, "several");

    EXPECT_GT(aloneRendered.pageCount, 48);  // more than the batches kept in flight
    // The two pictures of the basic selection and the copy attached to message 40.
    EXPECT_EQ(aloneRendered.embeddedImageCount, 3);
    EXPECT_EQ(aloneRendered, sharedRendered);
    const std::string pdf = bytesOf(alone.pdfURL);
    // Without this, two files that could not be read would both be empty and pass as equal.
    ASSERT_FALSE(pdf.empty());
    // Compared inside EXPECT_TRUE so that a difference does not print two whole binary files. The
    // text appendix below uses EXPECT_EQ, where the printed difference can be read.
    EXPECT_TRUE(pdf == bytesOf(shared.pdfURL)) << "the PDFs differ";
    EXPECT_TRUE(bytesOf(alone.xlsxURL) == bytesOf(shared.xlsxURL)) << "the workbooks differ";
    const std::string text = bytesOf(alone.folderURL / TextAppendix::fileName);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text, bytesOf(shared.folderURL / TextAppendix::fileName));
    // The hashes recorded for the exported files must agree as well, not just the three files
    // compared above.
    EXPECT_EQ(alone.fileHashes, shared.fileHashes);
    // Every page still carries its own footer.
    const std::string last = pageText(alone.pdfURL, aloneRendered.pageCount);
    EXPECT_NE(last.find("Page " + std::to_string(aloneRendered.pageCount) + " of " +
                        std::to_string(aloneRendered.pageCount)),
              std::string::npos);
    EXPECT_NE(last.find("ABC" + sixDigits(aloneRendered.pageCount)), std::string::npos);
}

}  // namespace
}  // namespace pelliton
