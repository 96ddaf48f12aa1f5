// The quick ways of cutting glued words, grouping lines and ordering words against the
// plain ways they stand for, on tricky and on random input.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/table/CheckLists.h"
#include "engine/table/LeftEdgeOrder.h"
#include "engine/table/TableBuilderDetail.h"
#include "platform/Regex.h"
#include "platform/Unicode.h"
#include "tests/engine/table/PositionedWords.h"

namespace mirovan {
namespace {
namespace detail = TableBuilder::detail;
using testing::word;

/// The glued-word cut as the two patterns state it.
std::vector<TextItem> referenceSplit(const std::vector<TextItem>& words) {
    // The alternatives are tried from left to right, and the lookahead wants two letters right
    // after the date without taking them into the match. "12.03.Shop" has no year, so the first
    // form fails and the third takes "12.03."; in "12/034Shop" a digit follows "12/03", so nothing
    // matches.
    static const platform::Regex dateGluedToLetters(
        R"(^(\d{1,2}[./-]\d{1,2}[./-]\d{2,4}|\d{4}-\d{2}-\d{2}|\d{1,2}\.\d{1,2}\.|\d{1,2}/\d{2})(?=\p{L}{2}))");
    // Group 1 runs up to the letter that directly precedes the amount, with at most one minus
    // between them. "Rent1234,567.89" does not match: a leading group has at most three digits,
    // and "1234" leaves no letter next to a valid amount.
    static const platform::Regex lettersGluedToAmount(R"(^(.*\p{L})(-?\d{1,3}(?:[.,]\d{3})*[.,]\d{2})$)");
    std::vector<TextItem> split;
    for (const TextItem& item : words) {
        // The limit counts characters, not bytes, and applies before both patterns: "1.2.Ab" with
        // six is looked at, anything shorter is passed on whole.
        if (platform::Unicode::characterCount(item.text) >= 6) {
            // Either group holds the first part of the word: group 0 is the bare date, as the
            // lookahead adds nothing to it, and group 1 is the text before the amount.
            std::size_t group = 0;
            std::optional<platform::Regex::Match> match = dateGluedToLetters.firstMatch(item.text);
            // The date has precedence and a word is cut once at most. "12/03Shop4.50" becomes
            // "12/03" and "Shop4.50"; the second part is not looked at again.
            if (!match) {
                match = lettersGluedToAmount.firstMatch(item.text);
                group = 1;
            }
            if (match) {
                // splitItem wants a position in characters, so the matched text is counted rather
                // than measured: "Café" is 4 characters but 5 bytes. The geometry of the parts is
                // left to splitItem, so this reference decides only where to cut.
                auto [first, second] = detail::splitItem(
                    item, platform::Unicode::characterCount(match->group(item.text, group)));
                split.push_back(std::move(first));
                split.push_back(std::move(second));
                continue;
            }
        }
        split.push_back(item);
    }
    return split;
}

/// Random text over the characters that decide the patterns: digits (ASCII and
/// Arabic-Indic), separators, ASCII and other letters, spaces of several widths, line
/// breaks and broken UTF-8.
class TextMaker {
public:
    // A fixed seed makes the input repeat from run to run. The standard leaves the algorithms of
    // the distributions open, so another standard library may draw other texts from the same seed.
    explicit TextMaker(std::uint32_t seed) : m_random(seed) {}

    std::string text() {
        // Each entry is equally likely, so the doubled "-" comes up twice as often as the others.
        // "\xc3" opens a two-byte character that the next piece seldom completes, and "\xff"
        // occurs nowhere in valid UTF-8.
        static const std::vector<std::string> pieces{
            "0",      "1",      "2", "3",  "7",  "9",  "12",   "2024", "123", ".", ",",
            "/",      "-",      "-", "a",  "b",  "Z",  "x",    "é",    "ß",   "Ω", "\u0661",
            "\u00A0", "\u202F", " ", "\n", "\r", "\t", "\xff", "\xc3", "*",   "(", "€",
        };
        // Pieces drawn one by one rarely form a whole date or amount, so one text in three starts
        // from these, which lie on or close to what the patterns accept.
        static const std::vector<std::string> seeds{
            "12.03.2024Coffee",
            "Coffee12.50",
            "ABC-12.50",
            "12.03.Shop",
            "12/03Shop",
            "2024-03-12Rent",
            "Café1.234,50",
            "1,234,567.89Ab",
            "Rent1,234.56",
            "1.2.34Ab",
            "12-3-2024xy",
            "x1,234.5678",
        };
        std::string result;
        if (below(3) == 0) {
            // A known shape, changed in one or two places.
            result = seeds[below(seeds.size())];
            // The size is read anew for each edit, and an emptied text ends the loop because
            // below() needs a bound of at least 1.
            for (std::size_t edits = 1 + below(2); edits > 0 && !result.empty(); --edits) {
                // The position is a byte offset, so an edit can fall inside "é" and leave half a
                // character behind.
                const std::size_t at = below(result.size());
                const std::string& piece = pieces[below(pieces.size())];
                switch (below(3)) {
                    case 0: result.insert(at, piece); break;
                    case 1: result.erase(at, 1); break;
                    default: result.replace(at, 1, piece); break;
                }
            }
            return result;
        }
        for (std::size_t count = 1 + below(12); count > 0; --count) result += pieces[below(pieces.size())];
        return result;
    }

    // Gives 0 to bound - 1, both included. The bound must be at least 1: for 0 the subtraction
    // wraps around and the draw covers the whole range of size_t.
    std::size_t below(std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(m_random);
    }
    double between(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(m_random);
    }

private:
    // All draws share this one state, so an additional draw anywhere changes every later text and
    // coordinate of the same maker.
    std::mt19937 m_random;
};

// The size check returns from this helper before the loop could index past the shorter list.
// Coordinates are compared exactly, not within a tolerance, so both ways must arrive at the same
// double.
void expectSameWords(const std::vector<TextItem>& fast, const std::vector<TextItem>& reference) {
    ASSERT_EQ(fast.size(), reference.size());
    for (std::size_t index = 0; index < fast.size(); ++index) {
        EXPECT_EQ(fast[index].text, reference[index].text);
        EXPECT_EQ(fast[index].rect.x, reference[index].rect.x);
        EXPECT_EQ(fast[index].rect.width, reference[index].rect.width);
    }
}

TEST(TableBuilderFastPathsTest, CutsGluedWordsAsThePatternsDo) {
    // Most entries sit next to a limit of a pattern: one letter after the date, a fifth digit in
    // the year, a third fraction digit, two minus signs. Two literals are written in halves
    // because a hex escape swallows every hex digit after it, and "Ab" or "12" would become part
    // of "\xff".
    const std::vector<std::string> tricky{
        "12.03.2024Coffee",
        "12.03.2024A",
        "1.2.34Ab",
        "1.2.345Ab",
        "1.2.23456Ab",
        "123.4.56Ab",
        "12.345.67Ab",
        "2024-03-12Rent",
        "2024-3-12Rent",
        "2024/03/12Rent",
        "20245-03-12Ab",
        "12.03.Shop",
        "12.3.Sh",
        "1.2.Ab",
        "12/03Shop",
        "12/034Shop",
        "12/3Shop",
        "1/22Ab",
        "12/03/24Ab",
        "12-03-2024Ab",
        "12-03.2024Ab",
        "Coffee12.50",
        "ABC-12.50",
        "AB--12.50",
        "Total12.5",
        "Total12.500",
        "Rent1,234.56",
        "Rent1,23.56",
        "Rent1234,567.89",
        "Rent12,345,678.90",
        "Rent1.234.567,89",
        "a1,234.56",
        "ab-0.05",
        "Ab12.50x12.50",
        "Ab12.50\n",
        "Ab\n12.50",
        "Ab12.50\r",
        "Café1.234,50",
        "Straße99.99",
        "Ab\u0661\u0662.50",
        "\u0661\u0662.03.2024Ab",
        "12.03.2024\u00e9t",
        "12.03.2024\xff"
        "Ab",
        "Ab\xff"
        "12.50",
        "123456",
        "abcdef",
        "12.03.2024 Ab",
        "Ab 12.50",
        "1.234,56",
        "-12.50",
        "A12.50",
        "Ab.12.50",
        "Ab,12.50",
        "Ab12..50",
    };
    std::vector<TextItem> words;
    for (const std::string& text : tricky) words.push_back(word(text, 10));
    TextMaker maker(20240312);
    for (int count = 0; count < 4000; ++count) words.push_back(word(maker.text(), maker.between(0, 500)));
    for (const TextItem& item : words) {
        SCOPED_TRACE(item.text);
        // Each word goes in alone, so a difference is reported under the text that caused it.
        expectSameWords(detail::splitGluedTokens({item}), referenceSplit({item}));
    }
}

/// Line grouping as first written: the last word copied, the median sorted anew.
std::vector<std::vector<TextItem>> referenceGroups(std::vector<TextItem> words) {
    // A height is added to hs with every item, so the median is never taken of an empty list.
    struct Group {
        std::vector<TextItem> items;
        TextItem last;
        std::vector<double> hs;
    };
    const auto height = [](const TextItem& item) { return item.rect.maxY() - item.rect.minY(); };
    const auto width = [](const TextItem& item) { return item.rect.maxX() - item.rect.minX(); };
    const auto centre = [](const TextItem& item) { return (item.rect.minY() + item.rect.maxY()) / 2; };
    // The grouping below is greedy and relies on meeting words from left to right: the last word
    // of a group is then the one a new word would follow. Equal left edges keep their input order.
    std::stable_sort(words.begin(), words.end(), [](const TextItem& a, const TextItem& b) {
        return a.rect.minX() < b.rect.minX();
    });
    std::vector<Group> groups;
    for (const TextItem& item : words) {
        Group* chosen = nullptr;
        double chosenDy = 0;
        for (Group& group : groups) {
            // The larger of the two heights sets the tolerance, so a small word can still join a
            // line of large ones. With both at 10 points the centres may lie 4.5 points apart.
            const double tolerance = std::max(height(item), detail::upperMedian(group.hs));
            // The distance is taken to the last word, not to the group as a whole, so a slanted
            // line holds together as long as each step is small.
            const double dy = std::abs(centre(item) - centre(group.last));
            // Negative when there is a gap, which always passes. Otherwise the overlap may reach
            // 35 % of the narrower word: 3.5 points for widths of 20 and 10.
            const double overlap = group.last.rect.maxX() - item.rect.minX();
            const double narrow = std::min(width(item), width(group.last));
            // The strict comparison of dy leaves a tie with the earlier group. A dy that is not a
            // number fails the first test, so such a word opens a group of its own.
            if (dy <= 0.45 * tolerance && overlap <= 0.35 * narrow && (chosen == nullptr || dy < chosenDy)) {
                chosen = &group;
                chosenDy = dy;
            }
        }
        if (chosen != nullptr) {
            chosen->items.push_back(item);
            chosen->last = item;
            chosen->hs.push_back(height(item));
        } else {
            // Groups stay in the order in which their first words were met, from left to right and
            // not from top to bottom. The test compares that order too.
            groups.push_back(Group{.items = {item}, .last = item, .hs = {height(item)}});
        }
    }
    std::vector<std::vector<TextItem>> lines;
    for (Group& group : groups) lines.push_back(std::move(group.items));
    return lines;
}

// The tests number their words "w0", "w1" and so on, so equal texts mean the same words in the
// same order. Comparing coordinates would fail on NaN, which does not equal itself.
std::vector<std::vector<std::string>> groupTexts(const std::vector<std::vector<TextItem>>& groups) {
    std::vector<std::vector<std::string>> texts;
    for (const auto& group : groups) {
        texts.emplace_back();
        for (const TextItem& item : group) texts.back().push_back(item.text);
    }
    return texts;
}

TEST(TableBuilderFastPathsTest, GroupsLinesAsFirstWritten) {
    TextMaker maker(7);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    for (int round = 0; round < 200; ++round) {
        std::vector<TextItem> words;
        const std::size_t count = maker.below(50);
        // About one word in 25 is 40 points high and tolerates 18 points, more than the distance
        // of two rows. It can fit several groups at once, which puts the choice of the nearest to
        // the test.
        for (std::size_t index = 0; index < count; ++index) {
            // Rows 12 points apart, words on a coarse grid so that edges and centres tie.
            TextItem item =
                word("w" + std::to_string(index),
                     5.0 * static_cast<double>(maker.below(40)),
                     12.0 * static_cast<double>(maker.below(6)) + 0.5 * static_cast<double>(maker.below(5)),
                     maker.below(25) == 0 ? 40.0 : 4.0 + 2.0 * static_cast<double>(maker.below(5)));
            item.rect.width = 2.0 + 3.0 * static_cast<double>(maker.below(10));
            if (maker.below(40) == 0) item.rect.height = -item.rect.height;
            // Odd coordinates are kept to every tenth round, so that the other rounds compare
            // ordinary grouping undisturbed.
            if (round % 10 == 0 && maker.below(15) == 0) {
                const double odd[] = {nan, infinity, -infinity};
                switch (maker.below(3)) {
                    case 0: item.rect.x = odd[maker.below(3)]; break;
                    case 1: item.rect.y = odd[maker.below(3)]; break;
                    default: item.rect.height = odd[maker.below(3)]; break;
                }
            }
            words.push_back(std::move(item));
        }
        SCOPED_TRACE(round);
        EXPECT_EQ(groupTexts(detail::groupLines(words)), groupTexts(referenceGroups(words)));
    }
}

TEST(TableBuilderFastPathsTest, OrdersWordsByLeftEdgeKeepingTies) {
    TextMaker maker(99);
    for (int round = 0; round < 300; ++round) {
        std::vector<TextItem> words;
        const std::size_t count = maker.below(40);
        for (std::size_t index = 0; index < count; ++index) {
            // Up to 39 words share eight left edges, so most rounds hold many ties whose order has
            // to survive.
            TextItem item = word("w" + std::to_string(index), static_cast<double>(maker.below(8)));
            if (maker.below(3) == 0) item.rect.width = -item.rect.width;
            if (round % 7 == 0 && maker.below(10) == 0)
                item.rect.x = std::numeric_limits<double>::quiet_NaN();
            words.push_back(std::move(item));
        }
        // Already ordered input as well as shuffled.
        if (round % 4 == 0) {
            std::stable_sort(words.begin(), words.end(), [](const TextItem& a, const TextItem& b) {
                return a.rect.minX() < b.rect.minX();
            });
        }
        // Copied before the words are sorted in place below; both results are held against this
        // copy.
        std::vector<TextItem> reference = words;
        std::stable_sort(reference.begin(), reference.end(), [](const TextItem& a, const TextItem& b) {
            return a.rect.minX() < b.rect.minX();
        });
        // The positions in that order, leaving the words where they are.
        std::vector<TextItem> ordered;
        // The positions refer to the unsorted words, so they must be used before the in-place sort
        // moves anything.
        for (const std::size_t position : TableBuilder::leftEdgeOrder(words))
            ordered.push_back(words[position]);
        TableBuilder::stableSortByLeftEdge(words);
        SCOPED_TRACE(round);
        // The braces wrap the words as a single group, so groupTexts serves here as well.
        EXPECT_EQ(groupTexts({words}), groupTexts({reference}));
        EXPECT_EQ(groupTexts({ordered}), groupTexts({reference}));
    }
}
TEST(TableBuilderFastPathsTest, ReadsCheckNumbersAsThePatternDoes) {
    static const platform::Regex checkNumber(R"(^\d{3,7}\*?$)");
    // The lengths 2, 3, 7 and 8 stand on both sides of the pattern's limits; the others vary the
    // asterisk, line breaks, spaces and digits outside ASCII.
    std::vector<std::string> numbers{"123",
                                     "1234567",
                                     "12",
                                     "12345678",
                                     "1234*",
                                     "1234**",
                                     "*1234",
                                     "1234\n",
                                     "1234*\n",
                                     "1234\r\n",
                                     "12\u066134",
                                     "\u0661\u0662\u0663",
                                     "1234 ",
                                     " 1234",
                                     "",
                                     "*",
                                     "12a4",
                                     "1234\xff"};
    TextMaker maker(3);
    for (int count = 0; count < 2000; ++count) {
        std::string text;
        // Lengths run from 0 to 9, past both ends of the 3 to 7 digits allowed.
        for (std::size_t length = maker.below(10); length > 0; --length) {
            static const std::string pieces[] = {"1", "2", "9", "0", "*", "\n", "\u0661", "a", " "};
            text += pieces[maker.below(std::size(pieces))];
        }
        numbers.push_back(text);
    }
    for (const std::string& number : numbers) {
        SCOPED_TRACE(number);
        // The line is put together by hand, with one phrase spanning all three words. The date and
        // the amount stay the same throughout, so only the number can change the outcome.
        const detail::Line line{.phrases = {detail::Phrase{.firstWord = 0, .wordCount = 3}},
                                .words = {word(number, 10), word("03/02", 100), word("150.00", 200)}};
        // Only acceptance is compared, not the contents of the cells.
        EXPECT_EQ(CheckLists::entryCells(line).has_value(), checkNumber.contains(number));
    }
}
}  // namespace
}  // namespace mirovan
