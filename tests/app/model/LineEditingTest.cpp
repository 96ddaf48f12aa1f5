/*
 * Tests how text typed for a line's date, amount and description becomes stored values. The two
 * parsers give an empty optional for text they can't read, and saveEdit combines them with the
 * description clean-up to return either a TxEdit or the message to show. The last argument of the
 * date calls and of saveEdit is the year used when the text names none.
 */
#include "app/model/LineEditing.h"

#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "app/model/AppTexts.h"
#include "engine/text/DateParser.h"
#include "tests/support/Decimals.h"

namespace mirovan {
namespace {
// Turns a missing date into a word, so one table of strings can hold accepted and refused input
// alike.
std::string shown(const std::optional<LocalDate>& date) { return date ? date->isoText() : "none"; }

TEST(LineEditingTest, ReadsDatesYearFirstThenInTheStatementsOrder) {
    // Year-first text ignores the order, so 2026-3-5 is 5 March even under mdy, while 05/03/2026
    // changes its meaning with it. The years 1899 and 2201 are out of range in both notations.
    const std::tuple<std::string, DateOrder, std::string> cases[] = {
        {"2026-03-05", DateOrder::dmy, "2026-03-05"},
        {"  2026-3-5 \n", DateOrder::mdy, "2026-03-05"},
        {"2026-02-30", DateOrder::dmy, "none"},  // not a real day, and not read again in the order
        {"2026-02-29", DateOrder::dmy, "none"},
        {"2024-02-29", DateOrder::dmy, "2024-02-29"},
        {"05/03/2026", DateOrder::dmy, "2026-03-05"},
        {"05/03/2026", DateOrder::mdy, "2026-05-03"},
        {"05/03", DateOrder::dmy, "none"},  // two number runs and no month name
        {"5 March", DateOrder::dmy, "2026-03-05"},
        {"12 Mar", DateOrder::mdy, "2026-03-12"},
        {"1899-12-31", DateOrder::dmy, "none"},
        {"2201-01-01", DateOrder::dmy, "none"},
        {"31/12/1899", DateOrder::dmy, "none"},
        {"01/01/2201", DateOrder::dmy, "none"},
        {"2026-03-" + std::string(30, '9'), DateOrder::dmy, "none"},  // does not fit: no exception
        {"2026-" + std::string(30, '0') + "3-05", DateOrder::dmy, "2026-03-05"},  // leading zeros are allowed
        {"", DateOrder::dmy, "none"},
        {" \t ", DateOrder::dmy, "none"},
        {"2026--05", DateOrder::dmy, "none"},
        {"yesterday", DateOrder::dmy, "none"},
    };
    for (const auto& [text, order, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(shown(parseEditDate(text, order, 2026)), expected);
    }
    // A five-character first piece is no year-month-day text: the date parser decides.
    for (const auto order : {DateOrder::dmy, DateOrder::ymd}) {
        // Comparing with the parser's own answer proves the hand-over without fixing here what the
        // parser makes of such text.
        EXPECT_EQ(parseEditDate("+2026-03-05", order, 2026), DateParser::parse("+2026-03-05", order, 2026));
    }
}

TEST(LineEditingTest, ADateWithoutAYearTakesTheYearOfTheLine) {
    // Typed in another year than the statement's, the date stays in the statement's year.
    EXPECT_EQ(parseEditDate("12 Mar", DateOrder::dmy, 2019), (LocalDate{2019, 3, 12}));
    // A month given by name leaves nothing for the order to decide, so mdy reads this like dmy
    // would.
    EXPECT_EQ(parseEditDate("5 March", DateOrder::mdy, 2031), (LocalDate{2031, 3, 5}));
    // A typed year wins over the year of the line.
    EXPECT_EQ(parseEditDate("12 Mar 2024", DateOrder::dmy, 2019), (LocalDate{2024, 3, 12}));
}

TEST(LineEditingTest, ReadsAmountsInEitherStyle) {
    // A lone comma is the hard case. Followed by exactly three digits it groups thousands, so
    // 1,234 is 1234, unless the whole part is 0 as in 0,125. With one or two digits after it, it
    // is the decimal sign, as in 12,5. Where comma and point both occur, the last one marks the
    // decimals. Inner spaces, no-break spaces and the Unicode minus are accepted too.
    const std::tuple<std::string, std::string> cases[] = {
        {"1,234", "1234"},
        {"1,234,567", "1234567"},
        {"12,5", "12.5"},
        {"0,125", "0.125"},
        {"-0,125", "-0.125"},  // the sign is passed over before the "0," test
        {"+0,125", "0.125"},
        {"-1,234", "-1234"},
        {"1,23", "1.23"},
        {"1.234,56", "1234.56"},
        {"1,234.56", "1234.56"},
        {"\u221212.50", "-12.50"},
        {"- 12.50", "-12.50"},
        {"1 234,56", "1234.56"},
        {"1\u00a0234,56", "1234.56"},
        {" 12.50\n", "12.50"},
        {"-4.5", "-4.5"},
        {"0", "0"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto amount = parseEditAmount(text);
        // The fatal check returns before the dereference below, which would be undefined on an
        // empty optional.
        ASSERT_TRUE(amount.has_value());
        EXPECT_EQ(*amount, dec(expected));
    }
    // Unreadable text gives an empty optional and no exception. Fifty sevens are plain digits and
    // refused all the same, and a sign needs digits after it.
    for (const std::string& text : std::initializer_list<std::string>{
             "", "  ", "abc", "12.50.3", std::string(50, '7'), "1,2,3.4.5", "-"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseEditAmount(text), std::nullopt);
    }
}

TEST(LineEditingTest, SavingChecksTheDateFirstAndNormalisesTheDescription) {
    // Date and amount are both invalid here, so the order of the checks alone decides which
    // message comes back.
    const auto both = saveEdit({"2026-02-30", "Coffee", "12,3,4.5.6"}, DateOrder::dmy, 2026);
    ASSERT_TRUE(std::holds_alternative<std::string>(both));
    EXPECT_EQ(std::get<std::string>(both), AppTexts::editDateInvalid);
    // The constant above ties the result to the shared text and this literal fixes its wording, so
    // a change of wording has to be made here as well.
    EXPECT_EQ(std::get<std::string>(both), "That date isn't valid. Use YYYY-MM-DD, for example 2026-03-14.");

    const auto amount = saveEdit({"2026-02-28", "Coffee", "twelve"}, DateOrder::dmy, 2026);
    ASSERT_TRUE(std::holds_alternative<std::string>(amount));
    EXPECT_EQ(std::get<std::string>(amount),
              "That amount isn't valid. Use digits with a decimal point, for example -12.50.");

    const auto saved = saveEdit({" 2026-03-14 ", "  two \u00a0 words\n ", "-4,50"}, DateOrder::dmy, 2026);
    ASSERT_TRUE(std::holds_alternative<TxEdit>(saved));
    EXPECT_EQ(std::get<TxEdit>(saved),
              (TxEdit{.date = LocalDate{2026, 3, 14}, .description = "two words", .amount = dec("-4.50")}));

    // A description of nothing but white space is accepted and saved as empty text, unlike a bad
    // date or amount, which stops the save.
    const auto blank = saveEdit({"2026-03-14", " \t\u2003", "1"}, DateOrder::dmy, 2026);
    ASSERT_TRUE(std::holds_alternative<TxEdit>(blank));
    EXPECT_EQ(std::get<TxEdit>(blank).description, "");
}

TEST(LineEditingTest, NormalisesAnyWhiteSpace) {
    EXPECT_EQ(normalizedDescription("  two   words "), "two words");
    // Carriage return and line feed form one run and give one space. The line separator U+2028 and
    // the ideographic space U+3000 count as white space too.
    EXPECT_EQ(normalizedDescription("a\r\nb\u2028c\u3000d"), "a b c d");
    EXPECT_EQ(normalizedDescription("Caf\u00e9  M\u00fcller"), "Caf\u00e9 M\u00fcller");
    EXPECT_EQ(normalizedDescription(""), "");
}
}  // namespace
}  // namespace mirovan
