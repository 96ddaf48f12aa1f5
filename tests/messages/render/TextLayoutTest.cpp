/*
 * Lays out texts at chosen widths and checks the lines that come back: their ranges, widths,
 * chunks and direction. A line's range counts UTF-16 units within its own chunk, and a long text
 * is split over several chunks. The tests therefore put the lines together again with joined() and
 * compare the result with the input, which shows that no unit was lost, repeated or moved. Limits
 * on widths allow half a point of tolerance.
 */
#include "messages/render/TextLayout.h"

#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "tests/messages/render/RenderTexts.h"

namespace pelliton {
namespace {
using testing::body;

std::u16string repeated(std::u16string_view piece, std::size_t count) {
    std::u16string result;
    for (std::size_t index = 0; index < count; ++index) result += piece;
    return result;
}

/// The lines' characters put back together, each line checked to hold at least one unit and
/// to follow the one before in its chunk.
std::u16string joined(const std::vector<LaidLine>& lines) {
    std::u16string result;
    const AttributedText* chunk = nullptr;
    std::int64_t expected = 0;
    for (const LaidLine& line : lines) {
        // A new text pointer marks a new chunk, where ranges start again at 0. The lines keep
        // their chunks alive, so two chunks cannot share an address here.
        if (line.text.get() != chunk) {
            chunk = line.text.get();
            expected = 0;
        }
        // These checks are EXPECT, not ASSERT, because a fatal assertion cannot be used in a
        // function that returns a value.
        EXPECT_EQ(line.range.location, expected);
        EXPECT_GE(line.range.length, 1);
        result += line.text->text.substr(static_cast<std::size_t>(line.range.location),
                                         static_cast<std::size_t>(line.range.length));
        expected = line.range.end();
    }
    return result;
}

TEST(TextLayoutTest, BreaksALongWordAtClustersWithinTheWidth) {
    const auto text = body(repeated(u"m", 200));
    const auto lines = TextLayout::typesetLines(text, BreakMode::word, 50);
    // The text has no space to break at, so more than five lines means that the word itself was
    // broken.
    ASSERT_GT(lines.size(), 5u);
    for (const LaidLine& line : lines) EXPECT_LE(line.width, 50.5);
    EXPECT_EQ(joined(lines), text->text);
}

TEST(TextLayoutTest, RangesTileParagraphsAndKeepLineSeparatorsInside) {
    // Ranges are location and length. In the first case the empty paragraph is a line of its own,
    // holding just its line feed at 2. In the third, CR and LF end one line together, giving three
    // units from 0, and the separator at the end of the text adds no empty line.
    const std::tuple<std::u16string, std::vector<TextRange>> cases[] = {
        {u"a\n\nb", {{0, 2}, {2, 1}, {3, 1}}},
        {u"x\u2028y", {{0, 2}, {2, 1}}},
        {u"a\r\nb\u2029c\u0085", {{0, 3}, {3, 2}, {5, 2}}},
        {u"a\r", {{0, 2}}},
    };
    for (const auto& [text, ranges] : cases) {
        const auto lines = TextLayout::typesetLines(body(text), BreakMode::word, 400);
        std::vector<TextRange> found;
        for (const LaidLine& line : lines) found.push_back(line.range);
        EXPECT_EQ(found, ranges);
    }
}

TEST(TextLayoutTest, EmptyTextGivesNoLines) {
    EXPECT_TRUE(TextLayout::typesetLines(body(u""), BreakMode::word, 100).empty());
}

TEST(TextLayoutTest, MeasuresInUnroundedPoints) {
    const auto lines = TextLayout::typesetLines(body(u"Hello world  "), BreakMode::word, 500);
    // The width may not be a whole number, as that would mean the measure had been rounded on the
    // way.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_GE(lines[0].width, 55);
    EXPECT_LE(lines[0].width, 62);
    EXPECT_NE(lines[0].width, std::floor(lines[0].width));
    EXPECT_GT(lines[0].ascent, 5);
    EXPECT_GT(lines[0].descent, 1);
}

TEST(TextLayoutTest, WrapsAtWordsAndDropsTrailingSpaceFromTheWidth) {
    const auto lines = TextLayout::typesetLines(body(u"Hello world again"), BreakMode::word, 60);
    ASSERT_EQ(lines.size(), 2u);
    // The range keeps the space after "world", 5 + 1 + 5 + 1 = 12 units, although that space does
    // not count towards the width.
    EXPECT_EQ(lines[0].range, (TextRange{0, 12}));
    EXPECT_LE(lines[0].width, 60.5);
}

TEST(TextLayoutTest, NeverSplitsAClusterEvenWhenNarrowerThanOne) {
    // Three surrogate pairs and two joiners make 8 units, so the clusters start at 0, 2 and 10. At
    // a width of one point each still gets a whole line.
    const std::u16string family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const std::u16string text = u"e\u0301" + family + u"\u05e9\u05bc";
    const auto lines = TextLayout::typesetLines(body(text), BreakMode::cluster, 1);
    std::vector<TextRange> found;
    for (const LaidLine& line : lines) found.push_back(line.range);
    EXPECT_EQ(found,
              (std::vector<TextRange>{{0, 2}, {2, static_cast<std::int64_t>(family.size())}, {10, 2}}));
}

TEST(TextLayoutTest, SurvivesHostileText) {
    // The first literal is written in pieces because a hex escape takes in every hex digit that
    // follows, and "b" and "c" are such digits.
    const std::u16string cases[] = {
        std::u16string(u"a\xD800"
                       u"b\xDC00"
                       u"c"),  // lone surrogates
        repeated(u"\U0001F469\u200D\U0001F4BB ", 300),
        repeated(u"\u0645\u0631\u062D\u0628\u0627", 900),
    };
    for (const auto& text : cases) {
        for (const BreakMode mode : platform::allCases<BreakMode>) {
            EXPECT_EQ(joined(TextLayout::typesetLines(body(text), mode, 30)), text);
        }
    }
    // The first closing mark has nothing to close, and two of the four opened isolates are never
    // closed.
    auto isolates = std::make_shared<AttributedText>(attributedText(
        "\u2069a \u2066b \u2067c \u2068\u05d0 \u2069\u2069 d\u2066", Fonts::standard().body, Ink::black));
    EXPECT_EQ(joined(TextLayout::typesetLines(isolates, BreakMode::word, 5)), isolates->text);
}

TEST(TextLayoutTest, LongHebrewParagraphIsChunkedAndStaysRightToLeft) {
    const std::u16string word = u"\u05e9\u05dc\u05d5\u05dd\u05e2\u05d5\u05dc\u05dd\u05d9";
    // The word has 9 units, so 10000 / 9 + 1 = 1112 copies give 10008 units, just over the length
    // asserted below.
    const auto text = body(repeated(word, 10000 / word.size() + 1));
    ASSERT_GT(text->length(), 10000);
    const auto lines = TextLayout::typesetLines(text, BreakMode::word, 300);
    std::set<const AttributedText*> chunks;
    for (const LaidLine& line : lines) {
        chunks.insert(line.text.get());
        EXPECT_LE(line.text->length(), 2 * TextLayout::chunkLength);
        // The direction is asked of the chunk, not of the whole text, so later chunks must give
        // the paragraph's direction too.
        EXPECT_EQ(TextLayout::paragraphDirection(*line.text, line.range.location),
                  WritingDirection::rightToLeft);
    }
    EXPECT_GE(chunks.size(), 3u);
    EXPECT_EQ(joined(lines), text->text);
}

TEST(TextLayoutTest, ChunksEndAtClusterBoundaries) {
    // Combining marks everywhere: a chunk end falls inside a cluster and moves back.
    const auto text = body(repeated(u"e\u0301\u0301", 2000));
    const auto lines = TextLayout::typesetLines(text, BreakMode::cluster, 200);
    // A cluster is 3 units here, so a chunk or line that ended inside one would leave a length
    // that 3 does not divide.
    for (const LaidLine& line : lines) EXPECT_EQ(line.range.length % 3, 0);
    EXPECT_EQ(joined(lines), text->text);
}

TEST(TextLayoutTest, FirstStrongDirectionSkipsNeutralsAndStopsAtParagraphs) {
    // The result is 0 for left to right, 1 for right to left and 2 when the paragraph has no
    // strong character. The last two calls read the same text: from 0 the search ends at the line
    // feed, from 3 it starts behind it and finds the Hebrew letter.
    EXPECT_EQ(TextLayout::firstStrongDirection(0, u"12, \u05d0b"), 1);
    EXPECT_EQ(TextLayout::firstStrongDirection(0, u"(\xDC00x"), 0);
    EXPECT_EQ(TextLayout::firstStrongDirection(0, u"12\n\u05d0"), 2);
    EXPECT_EQ(TextLayout::firstStrongDirection(3, u"12\n\u05d0"), 1);
}
}  // namespace
}  // namespace pelliton
