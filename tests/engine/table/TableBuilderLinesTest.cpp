/*
 * Checks how positioned words become a line: glued words are cut in two, neighbours are joined
 * into phrases, and the date, header count, geometry and confidence are read from the result. The
 * cutting functions are called directly, while the rest goes through makeLine. Gaps are mostly
 * given as multiples of the word height, because the joining limits scale with it, so a case can
 * be read against a limit without converting to points. Several cases come in pairs that differ
 * only in the gap or in one word, and together they fix where a rule begins and ends.
 */
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/table/TableBuilderDetail.h"
#include "tests/engine/table/PositionedWords.h"

namespace mirovan {
namespace {
namespace detail = TableBuilder::detail;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::spaced;
using testing::word;

std::vector<std::string> texts(const std::vector<TextItem>& words) {
    std::vector<std::string> result;
    for (const auto& item : words) result.push_back(item.text);
    return result;
}

std::vector<std::string> phraseTexts(const detail::Line& line) {
    std::vector<std::string> result;
    for (const auto& phrase : line.phrases) result.push_back(phrase.text);
    return result;
}

/// A line of words `gap` × the word height apart.
detail::Line lineOf(const std::vector<std::string>& words, double gapInHeights) {
    // spaced() takes its gap in points, hence the multiplication.
    return detail::makeLine(0, spaced(words, gapInHeights * testing::wordHeight));
}

TEST(TableBuilderLinesTest, CutsGluedWords) {
    // A minus goes with the amount and a closing full stop with the date. The last four words come
    // back as a single item, unchanged.
    const std::tuple<std::string, std::vector<std::string>> cases[] = {
        {"12.03.2024Coffee", {"12.03.2024", "Coffee"}},
        {"Coffee12.50", {"Coffee", "12.50"}},
        {"ABC-12.50", {"ABC", "-12.50"}},
        {"12.03.Shop", {"12.03.", "Shop"}},
        {"12/03Shop", {"12/03", "Shop"}},
        {"2024-03-12Rent", {"2024-03-12", "Rent"}},
        {"Café1.234,50", {"Café", "1.234,50"}},
        {"12.03.2024A", {"12.03.2024A"}},  // one letter after the date
        {"1.2Ab", {"1.2Ab"}},              // fewer than six characters
        {"Total12.5", {"Total12.5"}},      // one fraction digit
        {"Coffee", {"Coffee"}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(texts(detail::splitGluedTokens({word(text, 10)})), expected);
    }
}

TEST(TableBuilderLinesTest, CutsAWordByEstimatedCharacterWidths) {
    TextItem glued = word("12.03.2024Coffee", 100);
    // Ten times the estimated 8.184, so one unit of estimated width is 10 points here.
    glued.rect.width = 81.84;
    glued.page = 3;
    glued.source = TextSource::ocr;
    glued.confidence = 0.7;
    const auto split = detail::splitGluedTokens({glued});
    ASSERT_EQ(split.size(), 2U);
    // Eight digits and two full stops make 5.004 and "Coffee" makes 3.18, which puts the cut at
    // 150.04.
    const double cut = 100 + 5.004 / 8.184 * 81.84;  // digits 0.556, full stops 0.278, C 0.68, others 0.5
    EXPECT_DOUBLE_EQ(split[0].rect.minX(), 100);
    // The first part ends a fifth of the word height before the cut, which leaves a gap of 2
    // points; the second part keeps the right edge of the whole word.
    EXPECT_DOUBLE_EQ(split[0].rect.width, cut - 100 - 0.2 * 10);
    EXPECT_DOUBLE_EQ(split[1].rect.minX(), cut);
    EXPECT_DOUBLE_EQ(split[1].rect.maxX(), 181.84);
    // Both parts keep the vertical position, page, source and confidence of the word they came
    // from.
    for (const TextItem& part : split) {
        EXPECT_DOUBLE_EQ(part.rect.minY(), 100);
        EXPECT_DOUBLE_EQ(part.rect.height, 10);
        EXPECT_EQ(part.page, 3);
        EXPECT_EQ(part.source, TextSource::ocr);
        EXPECT_DOUBLE_EQ(part.confidence, 0.7);
    }
}

TEST(TableBuilderLinesTest, NeverCutsAPartNarrowerThanOnePoint) {
    TextItem narrow = word("AB12.50", 0, 100, 40);
    // A fifth of the height of 40 is 8 points, more than the whole word is wide, so the lower
    // limit of 1 has to take effect.
    narrow.rect.width = 3;
    const auto [head, tail] = detail::splitItem(narrow, 2);
    EXPECT_EQ(head.text, "AB");
    EXPECT_EQ(tail.text, "12.50");
    EXPECT_DOUBLE_EQ(head.rect.width, 1.0);  // its share minus a fifth of the height is negative
    EXPECT_GE(tail.rect.width, 1.0);

    // Cutting after all seven characters leaves an empty second part, and even that has a width of
    // 1.
    const auto [all, none] = detail::splitItem(narrow, 7);
    EXPECT_EQ(all.text, "AB12.50");
    EXPECT_EQ(none.text, "");
    EXPECT_DOUBLE_EQ(none.rect.width, 1.0);
}

TEST(TableBuilderLinesTest, JoinsNumbersSplitByWideSpacing) {
    // Parts of a number may stand further apart than words: 0.7 joins "1" and "234.56", while 0.6
    // already separates "Coffee" and "Shop". Brackets and signs do not get in the way.
    const std::tuple<std::vector<std::string>, double, std::vector<std::string>> cases[] = {
        {{"1", "234.56"}, 0.7, {"1 234.56"}},
        {{"1", "234.56"}, 0.95, {"1", "234.56"}},
        {{"1234", "567.89"}, 0.7, {"1234", "567.89"}},  // four leading digits
        {{"(12", "345.00)"}, 0.7, {"(12 345.00)"}},
        {{"-1", "234-"}, 0.7, {"-1 234-"}},
        {{"Coffee", "Shop"}, 0.5, {"Coffee Shop"}},
        {{"Coffee", "Shop"}, 0.6, {"Coffee", "Shop"}},
    };
    for (const auto& [words, gap, expected] : cases) {
        SCOPED_TRACE(words[0] + " " + words[1]);
        EXPECT_EQ(phraseTexts(lineOf(words, gap)), expected);
    }
    // Once joined, the two words are judged as one amount, and the line counts as having money.
    const auto money = lineOf({"1", "234.56"}, 0.7);
    EXPECT_TRUE(money.phrases[0].isMoney);
    EXPECT_TRUE(money.hasMoney);
}

TEST(TableBuilderLinesTest, KeepsALeadingDateApartFromTheDescription) {
    // A gap of 0.3 would normally join, so it is the date that separates the words in the first
    // case. A date spread over several words is not broken up.
    const std::tuple<std::vector<std::string>, double, std::vector<std::string>> cases[] = {
        {{"12.03.2024", "Coffee"}, 0.3, {"12.03.2024", "Coffee"}},
        {{"12", "Mar", "2024"}, 0.3, {"12 Mar 2024"}},
        {{"12.03.2024", "Coffee"}, 0.1, {"12.03.2024 Coffee"}},  // at most 0.15 × h always joins
        {{"12", "Mar", "2024", "Coffee"}, 0.3, {"12 Mar 2024 Coffee"}},
        {{"12/03", "24,"}, 0.3, {"12/03 24,"}},
        // Only the first phrase keeps its date apart.
        {{"Ref", "12.03.2024", "Coffee"}, 0.3, {"Ref 12.03.2024 Coffee"}},
    };
    for (const auto& [words, gap, expected] : cases) {
        SCOPED_TRACE(words[0] + " " + words[1]);
        EXPECT_EQ(phraseTexts(lineOf(words, gap)), expected);
    }
    // The phrase runs on past its date, yet it is still found as the date phrase.
    EXPECT_EQ(lineOf({"12", "Mar", "2024", "Coffee"}, 0.3).dateIdx, 0);

    // A date in the second phrase does not split from the word after it.
    auto words = spaced({"Card"}, 0);
    // The gap of 3 points is 0.3 of the word height, the same at which a leading date stands
    // apart. The shift by 60 makes this a second phrase.
    auto rest = spaced({"12.03.2024", "Coffee"}, 3);
    for (auto& item : rest) item.rect.x += 60;
    words.insert(words.end(), rest.begin(), rest.end());
    EXPECT_THAT(phraseTexts(detail::makeLine(0, words)), ElementsAre("Card", "12.03.2024 Coffee"));
}

TEST(TableBuilderLinesTest, FindsTheDatePhrase) {
    const std::tuple<std::vector<std::string>, std::optional<std::int64_t>, bool> cases[] = {
        {{"12.03.2024", "Coffee", "4.50"}, 0, true},
        {{"Coffee", "12.03.2024", "4.50"}, 1, false},
        {{"4.50", "12.03.2024"}, std::nullopt, false},  // a money phrase first
        {{"Ref", "4.50", "12.03.2024"}, std::nullopt, false},
        {{"A1", "B2", "*12/03,"}, 2, false},
        {{"A1", "B2", "C3", "12/03"}, std::nullopt, false},  // never past the third phrase
        {{"Coffee"}, std::nullopt, false},
    };
    for (const auto& [words, dateIdx, startsDate] : cases) {
        // The remainder keeps the index valid for the case with one word, whose name then repeats
        // it.
        SCOPED_TRACE(words[0] + " " + words[1 % words.size()]);
        // Two word heights keep every word a phrase of its own, so the expected index can be
        // counted off the words; the assertion below makes sure of it.
        const auto line = lineOf(words, 2);
        ASSERT_EQ(line.phrases.size(), words.size());
        EXPECT_EQ(line.dateIdx, dateIdx);
        EXPECT_EQ(line.startsDate, startsDate);
    }

    // "Booked on 12.03.2024" is not entirely a date, and "4.50" holds none.
    auto words = spaced({"Ref", "12"}, 2);
    // Within each part the words are 2 points apart and join; the shifts by 100 and 300 keep the
    // three parts separate phrases.
    auto booked = spaced({"Booked", "on", "12.03.2024"}, 2);
    for (auto& item : booked) item.rect.x += 100;
    auto amount = spaced({"4.50"}, 0);
    amount[0].rect.x += 300;
    words.insert(words.end(), booked.begin(), booked.end());
    words.insert(words.end(), amount.begin(), amount.end());
    const auto line = detail::makeLine(0, words);
    EXPECT_THAT(phraseTexts(line), ElementsAre("Ref 12", "Booked on 12.03.2024", "4.50"));
    EXPECT_EQ(line.dateIdx, std::nullopt);
}

TEST(TableBuilderLinesTest, CountsHeaderPhrasesOnlyWithoutDateOrMoney) {
    const auto header = lineOf({"Date", "Description", "Amount"}, 3);
    EXPECT_FALSE(header.startsDate);
    EXPECT_FALSE(header.hasMoney);
    // The value grows with the number of header phrases: three give 3, and "Date" beside "Coffee"
    // gives 1.
    EXPECT_EQ(header.headerMask, 3);

    // A single date or amount brings the count to 0, however many header words stand beside it.
    EXPECT_EQ(lineOf({"12.03.2024", "Description", "Amount"}, 3).headerMask, 0);
    EXPECT_EQ(lineOf({"Date", "Amount", "12.50"}, 3).headerMask, 0);
    EXPECT_EQ(lineOf({"Date", "Coffee"}, 3).headerMask, 1);
}

TEST(TableBuilderLinesTest, FillsTheLineGeometryTextAndConfidence) {
    // The words come in out of order, and "Coffee" and "Shop" share a left edge, so both the
    // sorting and the treatment of ties show in the text.
    std::vector<TextItem> words{
        word("4.50", 200, 101, 12), word("Coffee", 100, 99, 10), word("Shop", 100, 100, 8)};
    words[1].confidence = 0.4;
    words[2].confidence = 0.9;
    const auto line = detail::makeLine(2, words);
    EXPECT_EQ(line.page, 2);
    EXPECT_EQ(line.text, "Coffee Shop 4.50");  // equal left edges keep their order
    EXPECT_DOUBLE_EQ(line.minY, 99);
    EXPECT_DOUBLE_EQ(line.maxY, 113);
    // The mean of the words' centres, 105, and not the middle between minY and maxY, which would
    // be 106.
    EXPECT_DOUBLE_EQ(line.midY, (107 + 104 + 104) / 3.0);
    EXPECT_DOUBLE_EQ(line.h, 10);
    // The lowest confidence among the words counts, for the line as for each phrase; the amount's
    // phrase therefore keeps 1.0.
    EXPECT_DOUBLE_EQ(line.conf, 0.4);
    EXPECT_TRUE(line.hasMoney);
    EXPECT_TRUE(line.tableMoney);
    ASSERT_EQ(line.phrases.size(), 2U);
    EXPECT_DOUBLE_EQ(line.phrases[0].minX, 100);
    // "Coffee" reaches to 136 and "Shop" only to 124: the right edge is the furthest of all words,
    // not that of the last one.
    EXPECT_DOUBLE_EQ(line.phrases[0].maxX, 136);
    EXPECT_DOUBLE_EQ(line.phrases[0].conf, 0.4);
    EXPECT_DOUBLE_EQ(line.phrases[1].conf, 1.0);

    // The median of two heights is the larger one.
    EXPECT_DOUBLE_EQ(detail::makeLine(0, {word("a", 0, 0, 8), word("b", 50, 0, 12)}).h, 12);
}

TEST(TableBuilderLinesTest, GivesEachPhraseTheJoinedTextsOfItsWords) {
    // A phrase's text joins its words' texts as the line's text does: a space before each
    // text that follows a non-empty start. Lines with words without text, with spaces inside
    // words and with letters outside ASCII, each against that join.
    const auto joined = [](std::span<const TextItem> words) {
        std::string text;
        for (const TextItem& item : words) {
            // The test is on the text so far, not on the word. A leading empty word adds nothing,
            // while one after "Rent" adds a space, and "March" then adds another.
            if (!text.empty()) text += ' ';
            text += item.text;
        }
        return text;
    };
    const std::vector<TextItem> lines[] = {
        {word("Card", 40), word("payment", 67), word("Grocer", 112), word("12.50", 300)},
        {word("Beløp", 40), word("Ærø", 79), word("1.234,50", 300), word("€", 360)},
        {word("New York", 40), word("Deli", 91), word("4.50", 300)},
        {word("", 40), word("Card", 40), word("12.50", 300), word("", 340)},
        {word("Rent", 40), word("", 66), word("March", 66), word("", 300), word("700.00", 300)},
    };
    for (const std::vector<TextItem>& words : lines) {
        const auto line = detail::makeLine(0, words);
        SCOPED_TRACE(line.text);
        EXPECT_EQ(line.text, joined(line.words));
        // With a single phrase its text would equal the line's, and the comparison per phrase
        // would prove little.
        ASSERT_GE(line.phrases.size(), 2U);
        for (const detail::Phrase& phrase : line.phrases)
            EXPECT_EQ(phrase.text, joined(line.wordsOf(phrase)));
    }
    EXPECT_THAT(phraseTexts(detail::makeLine(0, lines[0])), ElementsAre("Card payment Grocer", "12.50"));
    // The empty word at 66 leaves two spaces in the first phrase; the one at 300 opens the second
    // phrase and leaves none.
    EXPECT_THAT(phraseTexts(detail::makeLine(0, lines[4])), ElementsAre("Rent  March", "700.00"));
}
}  // namespace
}  // namespace mirovan
