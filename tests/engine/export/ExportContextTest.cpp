/*
 * Checks how ExportContext settles what an export needs from a statement and its options:
 * currency, digits, account ID, balances, period and line order. The later tests cover the free
 * functions for dates, identifiers, clean text, money and file names. Tests fill a Statement, ask
 * it for a context and compare what that returns. Much of it is a matter of precedence, where an
 * option, a printed value and a derived one compete, so the case tables pair present, blank and
 * missing values.
 */
#include "engine/export/ExportContext.h"

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/export/ExportFixtures.h"

namespace mirovan {
namespace {
using platform::Decimal;
using testing::day;
using testing::line;

// Each call of context() builds a new context from the fields as they are then, so set the fields
// first and call it afterwards.
struct Statement {
    ExportInput input;
    ExportOptions options = testing::options();
    [[nodiscard]] ExportContext context() const { return ExportContext(input, options); }
};

// The lines differ only in amount and carry no balance, so sums and digits are all that can affect
// the result.
Statement withAmounts(std::initializer_list<std::string_view> amounts) {
    Statement statement;
    for (const auto amount : amounts)
        statement.input.transactions.push_back(line(day(2024, 3, 1), "x", amount));
    return statement;
}

// An option that is set wins, then the statement's currency, then USD. The code is trimmed and
// upper-cased before its digits are looked up; the lookup knows only upper case and would give
// "jpy" two digits instead of none.
TEST(ExportContextTest, ResolvesTheCurrency) {
    const std::tuple<std::optional<std::string>, std::optional<std::string>, std::string_view, int> cases[] =
        {
            {" eur\t", "GBP", "EUR", 2},
            {"", "GBP", "USD", 2},  // a blank option still wins over the statement
            {std::nullopt, "gbp", "GBP", 2},
            {std::nullopt, std::nullopt, "USD", 2},
            {"jpy", std::nullopt, "JPY", 0},
            {"KWD", std::nullopt, "KWD", 3},
            {"\u00A0chf\u3000", std::nullopt, "CHF", 2},  // space separators count as white space
        };
    for (const auto& [option, statementCurrency, expected, digits] : cases) {
        SCOPED_TRACE(option.value_or("(none)"));
        Statement statement;
        statement.options.currency = option;
        statement.input.info.currency = statementCurrency;
        const auto context = statement.context();
        EXPECT_EQ(context.currency, expected);
        // There are no transactions or balances here, so the digits are the currency's own.
        EXPECT_EQ(context.digits, digits);
    }
}

// A number from the statement is stripped to its letters and digits and cut to the last four, or
// becomes 0000 when nothing is left. The four are characters, not bytes: in "rÄÖ1" two of them
// take two bytes each in UTF-8. Unlike a blank currency, a blank account option gives way to the
// statement.
TEST(ExportContextTest, DerivesTheAccountID) {
    const std::tuple<std::optional<std::string>, std::optional<std::string>, std::string_view> cases[] = {
        {std::nullopt, "DE89 3704 0044 0532 0130 00", "3000"},
        {std::nullopt, "12", "12"},
        {std::nullopt, std::nullopt, "0000"},
        {std::nullopt, "**** ----", "0000"},
        {" 987654 ", "DE89", "987654"},  // trimmed, never shortened
        {"  ", "1234 5678", "5678"},
        {std::nullopt, "Konto Nr. ÄÖ-1", "rÄÖ1"},
    };
    for (const auto& [option, number, expected] : cases) {
        SCOPED_TRACE(number.value_or("(none)"));
        Statement statement;
        statement.options.accountID = option;
        statement.input.info.accountNumber = number;
        EXPECT_EQ(statement.context().accountID(), expected);
    }
}

// Balances fit when opening plus the sum of the lines equals closing. If they don't fit as
// printed, both signs are turned: 100 + 50 is not 50, but -100 + 50 is -50. If neither way fits,
// the printed figures stay and the disagreement is reported. A single missing balance is derived,
// as in 200 - (-30) = 230, except for a card's opening. With no balances at all nothing
// contradicts the lines, so they agree.
TEST(ExportContextTest, ChoosesTheBalancesTheTransactionsFit) {
    using Balance = std::optional<std::string_view>;
    // Columns are printed opening, printed closing, the amount of the only line, the account kind,
    // then the expected opening, closing and agreement. Empty braces stand for a balance that is
    // absent.
    const std::tuple<Balance, Balance, std::string_view, AccountKind, Balance, Balance, bool> cases[] = {
        {"100", "150", "50", AccountKind::checking, "100", "150", true},
        {"100", "50", "50", AccountKind::checking, "-100", "-50", true},  // printed with the other sign
        {"100", "120", "5", AccountKind::checking, "100", "120", false},
        {"100", {}, "5", AccountKind::checking, "100", "105", true},
        {{}, "200", "-30", AccountKind::checking, "230", "200", true},
        {{}, {}, "-30", AccountKind::checking, {}, {}, true},
        // A card with only a closing balance: the journal starts at zero and cannot reach 200.
        {{}, "200", "-30", AccountKind::creditCard, {}, "200", false},
        {{}, "-30", "-30", AccountKind::creditCard, {}, "-30", true},
    };
    for (const auto& [opening, closing, sum, kind, expectedOpening, expectedClosing, agree] : cases) {
        SCOPED_TRACE(std::string(opening.value_or("-")) + " " + std::string(closing.value_or("-")));
        Statement statement = withAmounts({sum});
        statement.options.accountKind = kind;
        if (opening) statement.input.info.openingBalance = dec(*opening);
        if (closing) statement.input.info.closingBalance = dec(*closing);
        const auto context = statement.context();
        const auto balances = context.balances();
        EXPECT_EQ(balances.opening, expectedOpening ? std::optional(dec(*expectedOpening)) : std::nullopt);
        EXPECT_EQ(balances.closing, expectedClosing ? std::optional(dec(*expectedClosing)) : std::nullopt);
        EXPECT_EQ(context.balancesAgree(balances), agree);
    }
}

// Issue 47: a statement that prints only running balances exported a balance of zero.
TEST(ExportContextTest, TakesTheBalancesFromTheRunningBalanceWhenNoneIsPrinted) {
    // The closing is the newest line's running balance. The opening is the oldest line's balance
    // before its own amount, 1000.00 - 0.00. For checking, 1000.00 - 4.50 - 10.00 = 985.50. The
    // card's printed figures rise from 1000.00 to 1014.50, and turned round they give -1000.00 -
    // 14.50 = -1014.50.
    const std::tuple<AccountKind, std::string_view, std::string_view> cases[] = {
        {AccountKind::checking, "1000.00", "985.50"},
        // A card prints what is owed, so its balances are written the other way round.
        {AccountKind::creditCard, "-1000.00", "-1014.50"},
    };
    for (const auto& [kind, opening, closing] : cases) {
        SCOPED_TRACE(rawValue(kind));
        Statement statement;
        statement.options.accountKind = kind;
        // The amounts are the same for both kinds and only the running balances differ: spending
        // lowers a checking balance but raises what a card owes.
        const bool card = kind == AccountKind::creditCard;
        // Listed newest first.
        statement.input.transactions = {
            line(day(2024, 3, 3), "Grocer", "-10.00", card ? "1014.50" : "985.50"),
            line(day(2024, 3, 2), "Shop", "-4.50", card ? "1004.50" : "995.50"),
            line(day(2024, 3, 1), "Fee", "0.00", "1000.00"),
        };
        // As the list runs backwards in time, the opening has to come from its last line and the
        // closing from its first. Taken the other way round, the two would be swapped.
        const auto context = statement.context();
        const auto balances = context.balances();
        EXPECT_EQ(balances.opening, dec(opening));
        EXPECT_EQ(balances.closing, dec(closing));
        EXPECT_TRUE(context.balancesAgree(balances));
    }
}

TEST(ExportContextTest, DecidesAgreementOnFiguresWrittenWhole) {
    // Issue 81: the lines are written to their third digit, so 100 + 0.005 + 0.005 is 100.01 in the
    // journal too, and no rounding makes 100.02 fit.
    Statement statement = withAmounts({"0.005", "0.005"});
    statement.input.info.openingBalance = dec("100");
    statement.input.info.closingBalance = dec("100.01");
    EXPECT_EQ(statement.context().digits, 3);
    EXPECT_TRUE(statement.context().balancesAgree(statement.context().balances()));
    // 100.02 is what the sum would be if each 0.005 were first rounded up to 0.01, so accepting it
    // would mean that lines are rounded before they are added.
    EXPECT_FALSE(statement.context().balancesAgree(ExportBalances{dec("100"), dec("100.02")}));
}

// The digits are the larger of the currency's own and the longest fraction among the lines and
// balances, and they hold for the whole statement. One line of -4.125 raises USD to three, and an
// opening of 100.0001 raises EUR to four, while -4.1 in KWD still gets three.
TEST(ExportContextTest, WritesEveryFigureToItsLastPrintedDigit) {
    // Issue 81: the currency's digits are the least; a statement printed with more keeps them all.
    const std::
        tuple<std::optional<std::string>, std::vector<std::string_view>, std::optional<std::string_view>, int>
            cases[] = {
                {"USD", {"-4.125", "-2.80"}, std::nullopt, 3},
                {"KWD", {"-4.1", "2"}, std::nullopt, 3},
                {"JPY", {"-1500"}, std::nullopt, 0},
                {"JPY", {"-1500.50"}, std::nullopt, 2},  // whatever the currency
                {"EUR", {"-12.5"}, std::nullopt, 2},
                {"EUR", {"-12.50"}, "100.0001", 4},  // a balance counts as much as a line
            };
    for (const auto& [currency, amounts, opening, digits] : cases) {
        SCOPED_TRACE(::testing::PrintToString(amounts));
        Statement statement;
        statement.options.currency = currency;
        for (const auto amount : amounts)
            statement.input.transactions.push_back(line(day(2024, 3, 1), "x", amount));
        if (opening) statement.input.info.openingBalance = dec(*opening);
        EXPECT_EQ(statement.context().digits, digits);
    }
}

// periodStart and periodEnd prefer the printed period and fall back on the earliest and latest
// transaction. The span covers both: a period of 1 to 3 March with lines on 28 February and 5
// March spans 28 February to 5 March.
TEST(ExportContextTest, SpansThePeriodAndEveryTransaction) {
    Statement statement;
    // With neither a period nor lines there is no date to give, and the result is empty rather
    // than a default date.
    EXPECT_EQ(statement.context().periodStart(), std::nullopt);
    EXPECT_EQ(statement.context().spanEnd(), std::nullopt);

    // The later line is listed first, so taking the list's ends instead of its earliest and latest
    // dates would fail here.
    statement.input.transactions = {line(day(2024, 3, 5), "a", "1"), line(day(2024, 2, 28), "b", "1")};
    EXPECT_EQ(statement.context().periodStart(), day(2024, 2, 28));
    EXPECT_EQ(statement.context().periodEnd(), day(2024, 3, 5));

    statement.input.info.periodStart = day(2024, 3, 1);
    statement.input.info.periodEnd = day(2024, 3, 3);
    const auto context = statement.context();
    EXPECT_EQ(context.periodStart(), day(2024, 3, 1));
    EXPECT_EQ(context.spanStart(), day(2024, 2, 28));
    EXPECT_EQ(context.periodEnd(), day(2024, 3, 3));
    EXPECT_EQ(context.spanEnd(), day(2024, 3, 5));
}

// The sort has to be stable. The date is the only key, and lines of one day keep the order of the
// statement, as "first" and "second" on 5 March do.
TEST(ExportContextTest, SortsByDateKeepingOneDaysOrder) {
    Statement statement;
    statement.input.transactions = {line(day(2024, 3, 5), "first", "1"),
                                    line(day(2024, 3, 1), "early", "1"),
                                    line(day(2024, 3, 5), "second", "1"),
                                    line(day(2023, 12, 31), "earliest", "1")};
    std::vector<std::string> order;
    for (const Transaction& transaction : statement.context().sortedTransactions()) {
        order.push_back(transaction.description);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"earliest", "early", "first", "second"}));
}

// Only yyyy, yy, MM and dd are replaced, and anything else is copied as it stands. Matching takes
// the longest token first, so "yyyyy" is yyyy followed by a plain y. Capital Y and D and single
// letters are not tokens.
TEST(ExportContextTest, FormatsDatesByPattern) {
    const std::tuple<std::string_view, std::string_view> cases[] = {
        {"dd.MM.yy", "05.03.24"},
        {"yyyyy", "2024y"},
        {"YYYY-MM-DD", "YYYY-03-DD"},
        {"MM/dd/yyyy", "03/05/2024"},
        {"", ""},
        {"d/M/y", "d/M/y"},
    };
    for (const auto& [pattern, expected] : cases) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(formatDate(2024, 3, 5, pattern), expected);
    }
    // Years are padded with zeros to four digits, and yy takes the last two of them.
    EXPECT_EQ(formatDate(7, 1, 2, "yyyy yy"), "0007 07");
}

// The first two cases differ only in the leap year: the day before 1 March is the 29th in 2024 and
// the 28th in 2023.
TEST(ExportContextTest, AddsDaysAcrossMonthsAndYears) {
    EXPECT_EQ(addingDays(day(2024, 3, 1), -1), day(2024, 2, 29));
    EXPECT_EQ(addingDays(day(2023, 3, 1), -1), day(2023, 2, 28));
    EXPECT_EQ(addingDays(day(2024, 12, 31), 1), day(2025, 1, 1));
    EXPECT_EQ(addingDays(day(2024, 1, 1), -1), day(2023, 12, 31));
    EXPECT_EQ(addingDays(day(2024, 3, 31), 1), day(2024, 4, 1));
}

// An identifier is the date's eight digits, the first ten hex digits of the key's hash, and a
// counter. The key joins date, amount, cleaned description and reference. The counter comes from
// seen, so one map has to serve all lines of an export; with a new map for each line, two equal
// purchases on one day would get the same identifier.
TEST(ExportContextTest, MakesStableTransactionIDs) {
    Statement statement;
    const auto context = statement.context();
    std::unordered_map<std::string, std::int64_t> seen;
    const auto coffee = line(day(2024, 3, 5), "  Coffee\n", "-12.5");
    // FNV-1a of "2024-03-05|-12.50|Coffee|" is 6174FBA020DD6EC2.
    EXPECT_EQ(makeTransactionID(coffee, context, seen), "202403056174FBA020-1");
    // The amount is padded and the description cleaned before hashing, so this line has the same
    // key as the first and becomes the second of its kind.
    EXPECT_EQ(makeTransactionID(line(day(2024, 3, 5), "Coffee", "-12.50"), context, seen),
              "202403056174FBA020-2");

    // The reference enters uncleaned: letter case and spacing make other keys.
    const auto first = makeTransactionID(line(day(2024, 3, 5), "Coffee", "-12.5", {}, "ab"), context, seen);
    const auto second = makeTransactionID(line(day(2024, 3, 5), "Coffee", "-12.5", {}, "AB"), context, seen);
    const auto third = makeTransactionID(line(day(2024, 3, 5), "Coffee", "-12.5", {}, " ab"), context, seen);
    // A counter of 1 on all three shows that none was taken for a repeat of another or of the
    // lines before, which have no reference.
    EXPECT_TRUE(first.ends_with("-1") && second.ends_with("-1") && third.ends_with("-1"));
    EXPECT_NE(first, second);
    EXPECT_NE(first, third);
    EXPECT_EQ(first.size(), 20U);
}

// Issue 81: a statement with one amount to the third decimal is written with three throughout, yet
// its other lines keep the identifiers they have in any other export, or a re-import duplicates them.
TEST(ExportContextTest, ALinesIdentifierDoesNotFollowTheDigitsOfTheOthers) {
    // Each call starts with an empty map, so the counter is 1 and two identifiers differ only if
    // their keys do.
    const auto idOf = [](const Statement& statement, std::string_view amount) {
        std::unordered_map<std::string, std::int64_t> seen;
        return makeTransactionID(line(day(2024, 3, 5), "Coffee", amount), statement.context(), seen);
    };
    const Statement plain = withAmounts({"-12.50"});
    const Statement third = withAmounts({"-12.50", "1234.567"});
    // Without this the test could pass for the wrong reason: it proves something only if the extra
    // line really raised the digits to three.
    ASSERT_EQ(third.context().digits, 3);
    // The same identifier as in a statement of two digits, so the key still holds -12.50 and not
    // -12.500.
    EXPECT_EQ(idOf(third, "-12.50"), "202403056174FBA020-1");
    EXPECT_EQ(idOf(third, "-12.500"), idOf(plain, "-12.5"));
    // A figure past the currency's digits is no longer rounded into another's identifier.
    EXPECT_NE(idOf(third, "1.125"), idOf(third, "1.13"));
    // Trailing zeros do not enter the key, so the same amount printed with more of them keeps its
    // identifier.
    EXPECT_EQ(idOf(third, "1.1250"), idOf(third, "1.125"));
}

// White space and control characters become a space, runs of them shrink to one, and the ends are
// trimmed. Bidirectional controls are removed without leaving a space, and this must not upset the
// trimming: in the first case the spaces on both sides of one still disappear. A byte that is not
// valid UTF-8 is replaced by U+FFFD, so the output stays valid.
TEST(ExportContextTest, CleansTextToOneLine) {
    const std::tuple<std::string_view, std::string_view> cases[] = {
        {"  Coffee\n\tShop \u202E ", "Coffee Shop"},
        {"a\u00A0\u2028b", "a b"},           // no-break space and line separator
        {"x\u0007y\u0085z\u007F", "x y z"},  // C0, C1 and DEL controls
        {"\u2066Isolated\u2069", "Isolated"},
        {"ab\u202Dcd", "abcd"},  // bidirectional controls leave no trace
        {" \n\t ", ""},
        {"Café", "Café"},
        {"bad \xFF byte", "bad \uFFFD byte"},
    };
    for (const auto& [raw, expected] : cases) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(cleanExportText(raw), expected);
    }
}

// Halves move away from zero on both sides: 12.5 gives 13, where rounding to even would give 12,
// and -12.5 gives -13. A negative amount that rounds to zero loses its sign, so -0.004 is 0.00.
// The last case has more digits than a double can hold and would fail if the value passed through
// one.
TEST(ExportContextTest, WritesMoneyRoundedHalfAwayFromZero) {
    const std::tuple<std::string_view, int, std::string_view, std::string_view> cases[] = {
        {"1234.5", 2, ",", "1234,50"},
        {"-0.005", 2, ".", "-0.01"},
        {"-0.004", 2, ".", "0.00"},
        {"12.5", 0, ".", "13"},
        {"-12.5", 0, ".", "-13"},
        {"0.0005", 3, ".", "0.001"},
        {"1500", 2, ".", "1500.00"},
        {"123456789012345678.125", 2, ".", "123456789012345678.13"},
    };
    for (const auto& [value, digits, separator, expected] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(decimalText(dec(value), digits, separator), expected);
    }
}

// The lookup is exact and answers 2 for any code it does not list, an unknown one as well as one
// in lower case. Callers have to upper-case the code first.
TEST(ExportContextTest, KnowsTheMinorUnitsOfCurrencies) {
    EXPECT_EQ(currencyMinorDigits("JPY"), 0);
    EXPECT_EQ(currencyMinorDigits("VUV"), 0);
    EXPECT_EQ(currencyMinorDigits("BHD"), 3);
    EXPECT_EQ(currencyMinorDigits("EUR"), 2);
    EXPECT_EQ(currencyMinorDigits("jpy"), 2);  // codes arrive upper-cased
    EXPECT_EQ(currencyMinorDigits("XYZ"), 2);
}

// A name is made of the bank, the months of the period and the format's extension. Runs of spaces
// and punctuation become one hyphen and none is left at the end, so "Acme Bank, N.A." becomes
// Acme-Bank-N-A. The month is written once when both ends fall in the same one or only one end is
// known.
TEST(ExportContextTest, SuggestsFileNames) {
    const auto bank = [](std::string name) {
        StatementInfo info;
        info.bankName = std::move(name);
        return info;
    };
    const auto period = [&](std::optional<LocalDate> start, std::optional<LocalDate> end) {
        StatementInfo info = bank("Acme Bank, N.A.");
        info.periodStart = start;
        info.periodEnd = end;
        return info;
    };
    EXPECT_EQ(suggestedFileName(period(day(2024, 1, 1), day(2024, 3, 31)), ExportFormat::ynab, std::nullopt),
              "Acme-Bank-N-A_2024-01_2024-03.csv");
    EXPECT_EQ(suggestedFileName(period(std::nullopt, day(2024, 3, 31)), ExportFormat::qbo, std::nullopt),
              "Acme-Bank-N-A_2024-03.qbo");
    EXPECT_EQ(suggestedFileName(period(day(2024, 3, 1), day(2024, 3, 31)), ExportFormat::ofx1, std::nullopt),
              "Acme-Bank-N-A_2024-03.ofx");
    EXPECT_EQ(suggestedFileName(period(day(2024, 3, 1), std::nullopt), ExportFormat::beancount, std::nullopt),
              "Acme-Bank-N-A_2024-03.beancount");
    // Nothing usable is left of "!!!" and there is no source file to fall back on, so the fixed
    // word Statement is used.
    EXPECT_EQ(suggestedFileName(bank("!!!"), ExportFormat::csv, std::nullopt), "Statement.csv");
    // A blank bank name gives way to the source file's name. Only its last extension is dropped,
    // and the dot that remains becomes a hyphen.
    EXPECT_EQ(suggestedFileName(bank(" "), ExportFormat::qif, "March.statement.pdf"), "March-statement.qif");
    EXPECT_EQ(suggestedFileName(StatementInfo{}, ExportFormat::xlsx, std::nullopt), "Statement.xlsx");
    // Accented letters count as letters and are kept.
    EXPECT_EQ(suggestedFileName(bank("Société Générale"), ExportFormat::ledger, std::nullopt),
              "Société-Générale.ledger");
    // The bank's part is cut to 60 characters, and the extension is added after the cut so that it
    // survives whole.
    EXPECT_EQ(suggestedFileName(bank(std::string(70, 'a')), ExportFormat::csv, std::nullopt),
              std::string(60, 'a') + ".csv");
}
}  // namespace
}  // namespace mirovan
