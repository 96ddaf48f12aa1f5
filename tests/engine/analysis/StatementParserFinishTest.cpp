/*
 * Checks how parsed rows are finished into a result: amounts worked out from the running balance,
 * signs, ids, descriptions, opening and closing balances, and the issues raised on the way. Each
 * test fills a StatementSheet in memory, may adjust its mapping or columns, and then parses it and
 * compares the result. Cells stand in the order date, text, amount, balance unless a test sets up
 * its own columns. Expected row indexes count the added rows from 0, while transaction ids count
 * only the lines that became transactions, so the two drift apart once a line is left out.
 */
#include "engine/analysis/StatementParser.h"

#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/analysis/MetadataExtractor.h"
#include "platform/Unicode.h"
#include "tests/engine/analysis/StatementSheet.h"
#include "tests/support/Decimals.h"
#include "tests/support/RecordPrinters.h"

namespace mirovan {
namespace {
using platform::Decimal;

// Keeps the order of the transactions. A line that was left out shows up as a shorter list, not as
// a gap.
std::vector<Decimal> amounts(const StatementParser::Result& result) {
    std::vector<Decimal> values;
    for (const Transaction& transaction : result.transactions) values.push_back(transaction.amount);
    return values;
}

// Keeps the order in which the parser reported the issues, so callers can compare whole lists and
// not just counts.
std::vector<Issue> issuesOfKind(const StatementParser::Result& result, IssueKind kind) {
    std::vector<Issue> found;
    for (const Issue& issue : result.issues) {
        if (issue.kind == kind) found.push_back(issue);
    }
    return found;
}

/// One dated line per amount, with the given running balances; an empty amount is a cell
/// that does not read.
StatementSheet balancedSheet(const std::vector<std::string>& amountCells,
                             const std::vector<std::string>& balances) {
    // The balances are indexed alongside the amounts without a check, so there must be at least as
    // many of them.
    StatementSheet statement = plainSheet();
    for (std::size_t index = 0; index < amountCells.size(); ++index) {
        // Days start at 13, which cannot be read as a month. Index 5 gives 18/01/2024, the date
        // the expected messages quote; more than 19 rows would run past the end of January.
        statement.row({std::to_string(13 + index) + "/01/2024",
                       "Shop " + std::to_string(index),
                       amountCells[index].empty() ? "??" : amountCells[index],
                       balances[index]});
    }
    return statement;
}

// GoogleTest builds a new fixture for each test, so the clock member is in place before the test
// body runs and is released after it.
class StatementParserFinishTest : public ::testing::Test {
    ClockIn2024 m_clock;
};

// Amounts from the running balance.

TEST_F(StatementParserFinishTest, WorksOutAMissingAmountFromTheRunningBalance) {
    // The balance moves by -10, -5, +10 and -3. The first three moves show whether amounts follow
    // the balance or run against it, and the last one gives the missing amount: 92.00 - 95.00 =
    // -3.00, or 3.00 when the signs run the other way.
    const std::vector<std::string> balances{"100.00", "90.00", "85.00", "95.00", "92.00"};
    // (amounts, the worked-out amount)
    const std::tuple<std::vector<std::string>, std::string_view> cases[] = {
        {{"100.00", "-10.00", "-5.00", "10.00", ""}, "-3.00"},
        {{"100.00", "10.00", "5.00", "-10.00", ""}, "3.00"},  // a card statement printing the balance owed
    };
    for (const auto& [amountCells, expected] : cases) {
        SCOPED_TRACE(expected);
        const auto result = balancedSheet(amountCells, balances).parse();
        // The checks below index the fifth transaction, so a shorter list has to end the test
        // here.
        ASSERT_EQ(result.transactions.size(), 5U);
        EXPECT_EQ(result.transactions[4].amount, dec(expected));
        // The worked-out amount replaces the warning that the cell did not read.
        EXPECT_EQ(
            result.issues,
            (std::vector<Issue>{Issue{.kind = IssueKind::lowConfidenceText,
                                      .severity = IssueSeverity::info,
                                      .message = "The amount on this line was not readable, so it was worked "
                                                 "out from the running balance: \"Shop 4\".",
                                      .rowIndex = 4}}));
    }
}

// Covers two reasons to leave an unreadable amount alone: the readable lines disagree about the
// sign, or the balance did not move. In both cases the line yields no transaction and keeps its
// warnings.
TEST_F(StatementParserFinishTest, WorksOutNothingWithoutAClearDirection) {
    // Three pairs go up and one goes down: 3 is less than 4 times 1.
    const auto mixed = balancedSheet({"100.00", "-10.00", "-5.00", "10.00", "3.00", ""},
                                     {"100.00", "90.00", "85.00", "95.00", "92.00", "80.00"})
                           .parse();
    // The sixth line is missing from the list. Its balance moved from 92.00 to 80.00, but with
    // three pairs against one the sign of that 12.00 is not settled.
    EXPECT_EQ(amounts(mixed), (std::vector<Decimal>{dec("100"), dec("-10"), dec("-5"), dec("10"), dec("3")}));
    EXPECT_EQ(
        issuesOfKind(mixed, IssueKind::unreadableAmount),
        (std::vector<Issue>{
            Issue{.kind = IssueKind::unreadableAmount,
                  .severity = IssueSeverity::warning,
                  .message = "The amount on this line couldn't be read: \"18/01/2024 Shop 5 ?? 80.00\".",
                  .rowIndex = 5},
            Issue{.kind = IssueKind::unreadableAmount,
                  .severity = IssueSeverity::warning,
                  .message = "No amount was found for the line dated 2024-01-18: \"Shop 5\".",
                  .rowIndex = 5},
        }));

    // A balance equal to the one above gives no amount of 0.
    const auto flat = balancedSheet({"100.00", "-10.00", "-5.00", "10.00", ""},
                                    {"100.00", "90.00", "85.00", "95.00", "95.00"})
                          .parse();
    // Here the three readable pairs all agree, so the direction is clear and only the unmoved
    // balance, 95.00 after 95.00, stops the amount from being worked out.
    EXPECT_EQ(flat.transactions.size(), 4U);
    EXPECT_EQ(issuesOfKind(flat, IssueKind::lowConfidenceText), std::vector<Issue>{});
    // One issue is for the cell that did not read and one for the dated line left without an
    // amount, the same pair that is spelled out for the mixed sheet.
    EXPECT_EQ(issuesOfKind(flat, IssueKind::unreadableAmount).size(), 2U);
}

// Issue 78: a broker's cash account, newest first, whose balances do not chain everywhere (the
// dividend in dollars moves the balance by its value in euros). Three pairs of equal fees fit the
// balances read oldest first downwards, and the two fund conversions, which print no change and
// keep the balance of the line printed after them, took the fee printed above them.
TEST_F(StatementParserFinishTest, WorksOutAmountsInTheOrderTheListIsPrinted) {
    // Oldest first: (date, description, change, balance).
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> lines{
        {"01/03/2025", "Deposit", "1000.00", "1000.00"},
        {"04/03/2025", "Connection fee", "-0.50", "999.50"},
        {"05/03/2025", "Connection fee", "-0.50", "999.00"},
        {"06/03/2025", "Connection fee", "-0.50", "998.50"},
        {"07/03/2025", "Dividend USD", "10.00", "1007.70"},
        {"10/03/2025", "Fund conversion: sell", "", "1007.70"},
        {"12/03/2025", "Transaction fee", "-0.04", "1007.66"},
        {"13/03/2025", "Fund conversion: buy", "", "1007.66"},
        {"14/03/2025", "Transaction fee", "-0.09", "1007.57"},
        {"15/03/2025", "Interest", "??", "1010.77"},  // does not read: its balance moved by 3.20
        {"16/03/2025", "Connection fee", "-0.50", "1010.27"},
        {"17/03/2025", "Connection fee", "-0.50", "1009.77"},
    };
    // The same lines are printed both ways round, and every expectation below holds for both, so
    // the result must not depend on the direction of the list.
    for (const bool newestFirst : {true, false}) {
        SCOPED_TRACE(newestFirst ? "newest first" : "oldest first");
        StatementSheet statement = plainSheet();
        for (std::size_t index = 0; index < lines.size(); ++index) {
            // Newest first walks the table from its end: index 0 takes the last entry, index 11
            // the first.
            const auto& [date, text, change, balance] = lines[newestFirst ? lines.size() - 1 - index : index];
            statement.row({date, text, change, balance});
        }
        const auto result = statement.parse();
        // Descriptions that repeat, such as the fees, overwrite each other here. Only the ones
        // that occur once can be looked up reliably.
        std::map<std::string, Decimal> byDescription;
        for (const Transaction& transaction : result.transactions)
            byDescription[transaction.description] = transaction.amount;
        // Against the older line, the sell conversion's balance is unchanged at 1007.70, so there
        // is nothing to work out. Against the line printed above it in the newest-first list,
        // 1007.66, it would wrongly get 0.04. The lookup uses count because operator[] would add
        // the entry it is asked for.
        EXPECT_EQ(byDescription.count("Fund conversion: sell"), 0U);
        EXPECT_EQ(byDescription.count("Fund conversion: buy"), 0U);
        // 1010.77 - 1007.57 = 3.20, measured from the fee of 14/03, the next older line.
        EXPECT_EQ(byDescription["Interest"], dec("3.20"));
        const auto workedOut = issuesOfKind(result, IssueKind::lowConfidenceText);
        // Exactly one amount is worked out in the whole list. The assertion also guards the index
        // below.
        ASSERT_EQ(workedOut.size(), 1U);
        EXPECT_EQ(workedOut[0].message,
                  "The amount on this line was not readable, so it was worked out from the running balance: "
                  "\"Interest\".");
        // The conversions are reported as lines without an amount.
        std::vector<std::string> noAmount;
        for (const Issue& issue : issuesOfKind(result, IssueKind::unreadableAmount)) {
            // A cell that does not read raises an issue of the same kind with other wording, so
            // the start of the message picks out the lines that ended up without an amount.
            if (issue.message.starts_with("No amount")) noAmount.push_back(issue.message);
        }
        EXPECT_EQ(noAmount.size(), 2U);
    }
}

// Building the transactions.

TEST_F(StatementParserFinishTest, NumbersTransactionsAndNamesLinesWithoutAmountsInRowOrder) {
    // Two up and one down: too few to work out the two missing amounts.
    const auto parsed = balancedSheet({"100.00", "-10.00", "", "10.00", "3.00", ""},
                                      {"100.00", "90.00", "85.00", "95.00", "92.00", "80.00"})
                            .parse();
    // The gaps would be 85.00 - 90.00 = -5.00 and 80.00 - 92.00 = -12.00. The readable lines fit
    // the balance at -10 and 10 but contradict it at 3, so both stay out.
    EXPECT_EQ(amounts(parsed), (std::vector<Decimal>{dec("100"), dec("-10"), dec("10"), dec("3")}));
    std::vector<std::int64_t> ids;
    for (const Transaction& transaction : parsed.transactions) ids.push_back(transaction.id);
    // Ids run on without a gap although rows 2 and 5 gave no transaction. They are positions in
    // the list of transactions, not row indexes.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{0, 1, 2, 3}));
    std::vector<std::optional<std::int64_t>> missing;
    for (const Issue& issue : issuesOfKind(parsed, IssueKind::unreadableAmount)) {
        if (issue.message.starts_with("No amount")) missing.push_back(issue.rowIndex);
    }
    EXPECT_EQ(missing, (std::vector<std::optional<std::int64_t>>{2, 5}));
}

TEST_F(StatementParserFinishTest, FlipsOnlyUnsettledSignsForCardStatements) {
    StatementSheet statement = plainSheet();
    // The flip applies to a bare amount only: -12.00 becomes 12.00. DR, CR and the heading
    // \"Purchases\" each settle the sign themselves, so those amounts come out as -12.00, 12.00
    // and -12.00 and are not turned again. The heading row itself gives no transaction.
    statement.mapping.invertSign = true;
    statement.row({"13/01/2024", "Plain", "-12.00", ""})
        .row({"14/01/2024", "Marked", "12.00 DR", ""})
        .row({"15/01/2024", "Marked credit", "12.00 CR", ""})
        .row({"Purchases", "", "", ""})
        .row({"16/01/2024", "Under a heading", "12.00", ""});
    EXPECT_EQ(amounts(statement.parse()),
              (std::vector<Decimal>{dec("12.00"), dec("-12.00"), dec("12.00"), dec("-12.00")}));
}

// Issue 69: the lines left out never counted against the running balance, so a statement that
// lost its last lines still balanced. The parser keeps the money they print.
TEST_F(StatementParserFinishTest, KeepsTheMoneyOfTheLinesItLeavesOut) {
    StatementSheet statement = plainSheet();
    statement
        .row({"", "Shop A", "7.50", "102.50"})  // no date, and no line above to take one from
        .row({"13/01/2024", "Shop 0", "-5.00", "95.00"})
        .row({"14/01/2024", "Shop 1", "??", "90.00"})  // no amount
        .row({"15/01/2024", "Shop 2", "-10.00", "80.00"})
        .row({"16/01/2024", "Shop 3", "??", ""})  // no amount and no balance: nothing to keep
        .row({"17/01/2024", "Shop 4", "-1.00", "79.00"})
        .row({"31/02/2024x", "Shop 5", "-4.00", "76.00"})  // a date that is none
        .row({"", "Shop 6", "-6.00", "70.00"});            // the only line that took the date above
    // The flip reaches the amounts of left-out lines too: 7.50 is kept as -7.50 and -4.00 as 4.00.
    // Balances are kept as printed, so 102.50 stays positive.
    statement.mapping.invertSign = true;
    const auto result = statement.parse();
    // Rows 1, 3 and 5 become transactions. Of the other five, row 4 prints no money that could be
    // read, which leaves four lines to keep.
    ASSERT_EQ(result.transactions.size(), 3U);
    // Amounts are signed as their transactions' would have been, the card's flip applied.
    EXPECT_EQ(result.info.leftOutLines,
              (std::vector<LeftOutLine>{{.rowIndex = 0, .amount = dec("-7.50"), .balance = dec("102.50")},
                                        {.rowIndex = 2, .balance = dec("90.00")},
                                        {.rowIndex = 6, .amount = dec("4.00"), .balance = dec("76.00")},
                                        {.rowIndex = 7, .amount = dec("6.00"), .balance = dec("70.00")}}));

    // Printed opening and closing balances count every line themselves, and without a running
    // balance nothing could count them: neither keeps them.
    StatementSheet printed = statement;
    // Each variation works on its own copy of the sheet, so the added lines do not reach the next
    // one.
    printed.other("Opening balance 110.00").other("Closing balance 70.00");
    EXPECT_TRUE(printed.parse().info.leftOutLines.empty());
    StatementSheet withoutBalances = statement;
    // The balance is the last column, so ignoring the last role takes away the running balance and
    // leaves the rows as they were.
    withoutBalances.mapping.roles.back() = ColumnRole::ignore;
    EXPECT_TRUE(withoutBalances.parse().info.leftOutLines.empty());
}

// A line with no text is described by its reference. Eight digits read as a check number, while
// nine digits or a reference with letters get \"Ref\". Text wins when there is any, and the
// reference is still stored in its own field. With neither, the description is empty and the
// reference unset.
TEST_F(StatementParserFinishTest, DescribesLinesWithoutTextByTheirReference) {
    StatementSheet statement = sheet({{"Date", ColumnRole::date},
                                      {"Text", ColumnRole::description},
                                      {"Ref", ColumnRole::reference},
                                      {"Amount", ColumnRole::amount}});
    statement.row({"13/01/2024", "", "12345678", "-1.00"})
        .row({"14/01/2024", "", "123456789", "-1.00"})
        .row({"15/01/2024", "", "A-17", "-1.00"})
        .row({"16/01/2024", "Coffee\n \u00A0shop", "A-18", "-1.00"})
        .row({"17/01/2024", "", "", "-1.00"});
    const auto result = statement.parse();
    const std::vector<std::tuple<std::string, std::optional<std::string>>> expected{
        {"Check 12345678", "12345678"},
        {"Ref 123456789", "123456789"},
        {"Ref A-17", "A-17"},
        {"Coffee shop", "A-18"},
        {"", std::nullopt},
    };
    ASSERT_EQ(result.transactions.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(result.transactions[index].description, std::get<0>(expected[index]));
        EXPECT_EQ(result.transactions[index].reference, std::get<1>(expected[index]));
    }
}

/// A transaction's description as defined: the lines joined with spaces, decoded, every run of
/// white space made one space, encoded again (so malformed bytes become U+FFFD).
std::string referenceDescription(const std::vector<std::string>& lines) {
    // Joining comes before decoding, so white space at the end of one line, the joining space and
    // white space at the start of the next collapse as a single run.
    std::string joined;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0) joined += ' ';
        joined += lines[index];
    }
    std::u32string single;
    bool pendingSpace = false;
    for (const char32_t c : platform::Unicode::decode(joined)) {
        if (platform::Unicode::isWhiteSpace(c)) {
            // A space is only noted here and written when the next visible character arrives.
            // Leading white space is dropped because nothing has been written yet, and trailing
            // white space because nothing follows: \" a \\t b \" gives \"a b\".
            pendingSpace = !single.empty();
            continue;
        }
        if (pendingSpace) single.push_back(U' ');
        pendingSpace = false;
        single.push_back(c);
    }
    return platform::Unicode::encode(single);
}

TEST_F(StatementParserFinishTest, CollapsesWhiteSpaceInDescriptionsAsDefined) {
    // Each row's description cell is one line of the first transaction's description; the
    // cells are trimmed when read, so the white space that matters is inside them.
    constexpr std::string_view pieces[] = {
        "Cafe",    "x",      " ",      "  ",       "\t",           "\n",         "\r\n",   "\v",
        "\f",      "\u00A0", "\u202F", "\u2028",   "\u3000",       "\u0085",     "\u200B", "\u00E9",
        "e\u0301", "\xFF",   "\xC3",   "\xE2\x82", "\xED\xA0\x80", "\U0001F600", "\x1C",   "-",
    };
    // A fixed seed makes the generator repeat the same numbers on every run, so a failing round
    // can be reproduced.
    std::mt19937 random(141226);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<std::size_t> length(0, 8);
    std::uniform_int_distribution<std::size_t> lineCount(1, 3);
    for (int round = 0; round < 300; ++round) {
        StatementSheet statement = plainSheet();
        std::vector<std::string> cells;
        // Each sheet has one to three lines, and each line is the letter \"a\" followed by up to
        // eight random pieces, including several kinds of white space and malformed UTF-8.
        for (std::size_t line = lineCount(random); line > 0; --line) {
            std::string text = "a";  // so no cell is blank and every one is a description line
            for (std::size_t count = length(random); count > 0; --count) text += pieces[piece(random)];
            cells.push_back(text);
        }
        statement.row({"13/01/2024", cells[0], "-1.00", ""});
        // Rows with neither date nor amount continue the description of the transaction above,
        // which is why a single transaction is expected however many rows there are.
        for (std::size_t line = 1; line < cells.size(); ++line) statement.row({"", cells[line], "", ""});
        const auto result =
            StatementParser::parse(statement.columns, statement.rows, {}, statement.mapping, {});
        ASSERT_EQ(result.transactions.size(), 1U);
        std::vector<std::string> lines;
        // The reference has to start from the same trimmed text as the parser. Since each cell
        // begins with \"a\", trimming can only shorten its end.
        for (const std::string& cell : cells) lines.emplace_back(platform::Unicode::trimWhiteSpace(cell));
        // Stops at the first mismatch and prints the cells that caused it, since the random text
        // cannot be told from the round alone.
        ASSERT_EQ(result.transactions[0].description, referenceDescription(lines))
            << testing::PrintToString(cells);
    }
}

// The dates carry no year, and the period and opening balance stand only in the other lines, so
// the outcome draws on facts from outside the rows. Passing those facts in must give an equal
// result as a whole, not just equal transactions.
TEST_F(StatementParserFinishTest, ReadsTheSameWithTheFactsGivenOrReadItself) {
    StatementSheet statement = plainSheet();
    statement.other("Statement period 01.01.2024 - 31.01.2024")
        .other("Opening balance 100.00")
        .row({"13/01", "Shop", "-10.00", "90.00"})
        .row({"14/01", "Rent", "-5.00", "85.00"})
        .row({"", "Closing balance", "", "85.00"});
    const auto facts =
        MetadataExtractor::extract(statement.rows, statement.otherLines, std::nullopt, statement.columns);
    EXPECT_EQ(StatementParser::parse(
                  statement.columns, statement.rows, statement.otherLines, statement.mapping, facts),
              statement.parse());
}

// Balances and accounts.

TEST_F(StatementParserFinishTest, LetsTheMetadataBalancesWinForOneAccount) {
    // Builds two statements that differ in one line only, the opening balance printed outside the
    // table. Any difference in the result comes from that line.
    const auto statement = [](bool withMetadata) {
        StatementSheet result = plainSheet();
        if (withMetadata) result.other("Opening balance 500.00");
        result.row({"", "Opening balance", "", "400.00"})
            .row({"13/01/2024", "Coffee", "-4.50", "395.50"})
            .row({"", "Closing balance", "", "395.50"});
        return result.parse();
    };
    const auto fromMetadata = statement(true);
    EXPECT_EQ(fromMetadata.info.openingBalance, dec("500.00"));
    // Each balance is chosen by itself: the opening one comes from the line outside the table,
    // while the closing one, printed only in a row, still comes from there.
    EXPECT_EQ(fromMetadata.info.closingBalance, dec("395.50"));
    EXPECT_EQ(statement(false).info.openingBalance, dec("400.00"));
}

TEST_F(StatementParserFinishTest, TakesTheRowsBalancesWhenAnotherAccountFollows) {
    StatementSheet statement = plainSheet();
    statement.other("Opening balance 500.00").other("Closing balance 900.00");
    statement.row({"", "Opening balance", "", "400.00"})
        .row({"13/01/2024", "Coffee", "-4.50", "395.50"})
        .row({"", "Opening balance", "", "100.00"})
        .row({"14/01/2024", "Rent", "-50.00", "50.00"});
    const auto result = statement.parse();
    // The second \"Opening balance\" row starts another account, so the balances outside the
    // table, 500.00 and 900.00, are not used. The opening balance is the first account's, and the
    // closing one stays unset because no row prints it.
    EXPECT_EQ(result.info.openingBalance, dec("400.00"));
    EXPECT_EQ(result.info.closingBalance, std::nullopt);
    EXPECT_EQ(result.info.accountCount, 2);
}

// Closing issues.

TEST_F(StatementParserFinishTest, WarnsAboutAmountsThatLookCutOff) {
    // The make-up of one generated statement and the number of warnings it should raise.
    struct Case {
        int twoDecimal = 0;
        int oneDecimal = 0;      // on transaction lines
        bool totalLine = false;  // a one-decimal total: counted, never reported
        std::size_t warnings = 0;
    };
    // The cases fit a limit of ten two-decimal amounts for each one-decimal amount: 10 to 1 warns
    // and 9 to 1 does not. A total counts towards the limit, so 19 to 2 stays quiet while 20 to 2
    // warns, and then only about the transaction line.
    const Case cases[] = {
        {.twoDecimal = 10, .oneDecimal = 1, .warnings = 1},
        {.twoDecimal = 9, .oneDecimal = 1, .warnings = 0},
        {.twoDecimal = 20, .oneDecimal = 3, .warnings = 0},
        {.twoDecimal = 10, .totalLine = true, .warnings = 0},
        {.twoDecimal = 19, .oneDecimal = 1, .totalLine = true, .warnings = 0},
        {.twoDecimal = 20, .oneDecimal = 1, .totalLine = true, .warnings = 1},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(std::to_string(testCase.twoDecimal) + " and " + std::to_string(testCase.oneDecimal));
        StatementSheet statement = plainSheet();
        if (testCase.totalLine) statement.row({"", "Total", "7.5", ""});
        for (int index = 0; index < testCase.twoDecimal; ++index)
            statement.row({"13/01/2024", "Shop", "-1.25", ""});
        // Taken before the one-decimal rows are added, so it is the row index of the first of
        // them. In the last case that is 21, after the total and twenty shops.
        const auto firstCafe = static_cast<std::int64_t>(statement.rows.size());
        for (int index = 0; index < testCase.oneDecimal; ++index)
            statement.row({"14/01/2024", "Cafe", "-2.5", ""});
        const auto result = statement.parse();
        const auto found = issuesOfKind(result, IssueKind::lowConfidenceText);
        // Has to stop the test on a wrong count, because the first element is read below.
        ASSERT_EQ(found.size(), testCase.warnings);
        if (testCase.warnings > 0) {
            EXPECT_EQ(
                found[0],
                (Issue{.kind = IssueKind::lowConfidenceText,
                       .severity = IssueSeverity::warning,
                       .message = "The amount \"-2.5\" has one decimal while all the others have two, so it "
                                  "may be cut off in the file. Check it against your statement.",
                       .rowIndex = firstCafe}));
        }
    }
}

// The second argument of a row is how well the scan was read. 0.5 is reported and 0.6 is not, so
// the limit lies above 0.5 and no higher than 0.6.
TEST_F(StatementParserFinishTest, PointsOutLinesOfABlurryScan) {
    StatementSheet statement = plainSheet();
    statement.row({"13/01/2024", "Coffee", "-4.50", ""}, 0.9)
        .row({"14/01/2024", "Tea", "-2.00", ""}, 0.5)
        .row({"15/01/2024", "Cake", "-3.00", ""}, 0.6);
    EXPECT_EQ(statement.parse().issues,
              (std::vector<Issue>{Issue{.kind = IssueKind::lowConfidenceText,
                                        .severity = IssueSeverity::info,
                                        .message =
                                            "The scan was blurry on this line, so check the date and amount: "
                                            "\"Tea\".",
                                        .transactionID = 1,
                                        .rowIndex = 1}}));
}

// The issues follow the parser's steps, not the rows: the pending section starts at row 2, yet it
// is reported before the blurry line at row 1. The first row is just as blurry but gives no
// transaction, so it gets only the issue about its amount.
TEST_F(StatementParserFinishTest, OrdersTheClosingIssuesAsFound) {
    StatementSheet statement = plainSheet();
    statement.row({"13/01/2024", "Rent", "", ""}, 0.4)
        .row({"14/01/2024", "Coffee", "-4.50", ""}, 0.4)
        .row({"Pending", "", "", ""})
        .row({"15/01/2024", "Hotel", "-80.00", ""});
    const auto result = statement.parse();
    std::vector<IssueKind> kinds;
    for (const Issue& issue : result.issues) kinds.push_back(issue.kind);
    EXPECT_EQ(kinds,
              (std::vector<IssueKind>{
                  IssueKind::unreadableAmount, IssueKind::pendingIgnored, IssueKind::lowConfidenceText}));
    // The blurry line is row 1 but transaction 0, because the row before it was left out. The
    // issue has to carry both numbers correctly.
    EXPECT_EQ(result.issues.back().transactionID, 0);
    EXPECT_EQ(result.issues.back().rowIndex, 1);
}

TEST_F(StatementParserFinishTest, ReadsOddTablesWithoutFailing) {
    // Amounts and balances at the edge of the decimal range, broken text, short and long rows,
    // and fewer roles than columns: every problem becomes an issue, never an exception.
    const std::string huge = "99999999999999999999999999999999999999";
    StatementSheet statement = plainSheet();
    // Adds a fifth column without adding a role for it. The rows then hold one, four or six cells
    // against five columns.
    statement.columns.push_back(ColumnSpan{.minX = 4, .maxX = 5, .header = "Extra"});
    statement.row({"13/01/2024", "Big", huge, huge})
        .row({"14/01/2024", "Bigger", huge + ".99", "-" + huge})
        .row({"15/01/2024", "Small", "0.000001", "0.1"})
        .row({"16/01/2024", "\xff\xfe broken", "-1.00", "", "spare", "cells"})
        .row({"17/01/2024"})
        .row({"", "", "-" + huge, ""})
        .row({"\xc3", "\xc3", "\xc3", "\xc3"});
    // Declared outside the assertion so that the checks after it can use what was parsed.
    StatementParser::Result result;
    ASSERT_NO_THROW(result = statement.parse());
    // Which of these rows survive is left open. Whatever does must be numbered from 0 without
    // gaps, and at least one transaction has to remain, so giving up on the whole table would fail
    // the test.
    for (std::size_t index = 0; index < result.transactions.size(); ++index) {
        EXPECT_EQ(result.transactions[index].id, static_cast<std::int64_t>(index));
    }
    EXPECT_FALSE(result.transactions.empty());
}
}  // namespace
}  // namespace mirovan
