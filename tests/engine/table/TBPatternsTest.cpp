#include "engine/table/TBPatterns.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <thread>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mirovan {
namespace {
using ::testing::ElementsAre;

TEST(TBPatternsTest, MeasuresTheDateAtTheStart) {
    const std::tuple<std::string_view, std::size_t> cases[] = {
        {"12.03.2024", 10},
        {"2024-03-12", 10},
        {"31.12.", 6},
        {"12/03", 5},
        {"12/03/2024", 10},
        {"12.03", 0},  // a full stop or a year must follow day and month
        {"12 marzo 2024", 8},
        {"12mar", 5},
        {"March 5", 7},
        {"Tuesday 5 March", 15},
        {"Mon, 12 Mar 2024", 11},  // the weekday counts; the year after a month name does not
        {"Monday", 0},
        {"mar", 0},
        {"1234", 0},
        {"", 0},
        {"12.03.2024 Coffee", 10},
        {"5. März 2024", 7},  // folded to "5. marz"
        {"1 août", 6},
        {"12/03/24,", 8},
        {"12/3.", 0},        // a slash date may not be followed by a full stop
        {"123.03.2024", 0},  // three day digits
        {"12 mars", 7},      // the longest month name is taken, not "mar"
        {"12 marsvin", 0},   // a month name must not run on into letters
        {"Dec. 31 Salary", 7},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TBPatterns::dateStartLength(text), expected);
    }
}

TEST(TBPatternsTest, TellsWhetherTheWholeTextIsADate) {
    EXPECT_TRUE(TBPatterns::isEntirelyDate("12.03.2024"));
    EXPECT_TRUE(TBPatterns::isEntirelyDate("Tuesday 5 March"));
    EXPECT_TRUE(TBPatterns::isEntirelyDate("12 MARZO"));
    EXPECT_FALSE(TBPatterns::isEntirelyDate("12.03.2024 Coffee"));
    EXPECT_FALSE(TBPatterns::isEntirelyDate("Mon, 12 Mar 2024"));
    EXPECT_FALSE(TBPatterns::isEntirelyDate(""));
}

TEST(TBPatternsTest, AcceptsMoneyCells) {
    for (const std::string_view text : {
             "1,234.56",  "1.234,56",   "1 234,56",  "1\u00A0234,56", "1\u202F234,56", "1’234.56",
             "1'234.56",  "(1.234,56)", "-45.00 CR", "45.00 dr",      "45.00 Cr.",     "USD 10.00",
             "€1,234.56", "100,00 kr",  "−12.50",    "12.50*",
             "1.234.,56",  // ".," counts as one comma
             "0,00",      "1234567.89", " 12.50\t",
         }) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(TBPatterns::isMoneyCell(text));
    }
}

TEST(TBPatternsTest, RejectsTextThatIsNotOneMoneyValue) {
    for (const std::string_view text : {
             "12.5",
             "1234",
             "12/03/24",
             "",
             "   ",
             "()",
             "12.345",
             "1,23,456.00",
             "12.50 EURO",
             "12.50kr",  // a currency code is removed only as a whole word
             "12.50\n",
             "123456789012345678901.00",  // longer than 20 characters
             "1 234 567 890 123 456,00",
         }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(TBPatterns::isMoneyCell(text));
    }
}

TEST(TBPatternsTest, FindsMoneyAtTheEndOfALine) {
    EXPECT_TRUE(TBPatterns::endsWithMoney("Total 1,234.56"));
    EXPECT_TRUE(TBPatterns::endsWithMoney("1,234.56 EUR"));
    EXPECT_TRUE(TBPatterns::endsWithMoney("Coffee  4.50  "));
    EXPECT_FALSE(TBPatterns::endsWithMoney("Page 2 of 3"));
    EXPECT_FALSE(TBPatterns::endsWithMoney("4.50 Coffee"));
    EXPECT_FALSE(TBPatterns::endsWithMoney(""));
    EXPECT_FALSE(TBPatterns::endsWithMoney("   "));
}

TEST(TBPatternsTest, MasksHeaderWords) {
    const std::tuple<std::string_view, int> cases[] = {
        {"Date", 1},
        {"Description", 2},
        {"Amount", 4},
        {"Booking date", 1},
        {"Debit / Credit", 4},
        {"Libellé", 2},
        {"Date Description Amount", 7},
        {"Rate 2024", 0},
        {"", 0},
        {"Verwendungszweck", 2},
        {"Valutadato", 1},
        {"DEBITO", 4},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TBPatterns::headerWordMask(text), expected);
    }
}

TEST(TBPatternsTest, FoldsWordsWithoutDigits) {
    EXPECT_THAT(TBPatterns::foldedWords("Value-date 2024"), ElementsAre("value", "date"));
    EXPECT_THAT(TBPatterns::foldedWords("Beschreibung/Über"), ElementsAre("beschreibung", "uber"));
    EXPECT_THAT(TBPatterns::foldedWords("abc123def"), ElementsAre("abc", "def"));
    EXPECT_THAT(TBPatterns::foldedWords(" 42 - "), ElementsAre());
}

TEST(TBPatternsTest, ListsEachMonthNameOnceLongestFirst) {
    const std::vector<std::string> words = [] {
        std::vector<std::string> list;
        const std::string& joined = TBPatterns::monthNames();
        std::size_t start = 0;
        for (std::size_t end = joined.find('|');; end = joined.find('|', start)) {
            list.push_back(joined.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return list;
    }();
    EXPECT_EQ(words.size(), 104u);
    EXPECT_EQ(std::set<std::string>(words.begin(), words.end()).size(), words.size());
    EXPECT_TRUE(std::is_sorted(
        words.begin(), words.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); }));
}

TEST(TBPatternsTest, HoldsTheFixedWordSets) {
    EXPECT_EQ(TBPatterns::dateHeaderWords().size(), 19u);
    EXPECT_EQ(TBPatterns::descriptionHeaderWords().size(), 39u);
    EXPECT_EQ(TBPatterns::moneyHeaderWords().size(), 62u);
}

TEST(TBPatternsTest, FindsCarriedForwardAndPageFooterLines) {
    EXPECT_TRUE(TBPatterns::carriedForwardRegex().contains("balance brought forward"));
    EXPECT_TRUE(TBPatterns::carriedForwardRegex().contains("saldo anterior 1.234,56"));
    EXPECT_TRUE(TBPatterns::carriedForwardRegex().contains("b/f 12.00"));
    EXPECT_FALSE(TBPatterns::carriedForwardRegex().contains("coffee shop"));
    EXPECT_TRUE(TBPatterns::pageFooterRegex().contains("page 2"));
    EXPECT_TRUE(TBPatterns::pageFooterRegex().contains("statement 2 of 3"));
    EXPECT_TRUE(TBPatterns::pageFooterRegex().contains("seite 1 von 4"));
    EXPECT_TRUE(TBPatterns::pageFooterRegex().contains("3/7"));
    EXPECT_FALSE(TBPatterns::pageFooterRegex().contains("pages of history"));
    EXPECT_FALSE(TBPatterns::pageFooterRegex().contains("3/7 coffee"));
}

TEST(TBPatternsTest, AnswersTheSameFromManyThreadsAtOnce) {
    // The patterns are built on first use; racing threads must all see them complete.
    std::array<std::size_t, 8> lengths{};
    std::array<bool, 8> money{};
    std::vector<std::jthread> threads;
    for (std::size_t index = 0; index < lengths.size(); ++index) {
        threads.emplace_back([&lengths, &money, index] {
            lengths[index] = TBPatterns::dateStartLength("12 marzo 2024");
            money[index] = TBPatterns::isMoneyCell("1 234,56");
        });
    }
    threads.clear();
    for (std::size_t index = 0; index < lengths.size(); ++index) {
        EXPECT_EQ(lengths[index], 8u);
        EXPECT_TRUE(money[index]);
    }
}
}  // namespace
}  // namespace mirovan
