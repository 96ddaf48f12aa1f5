/*
 * Checks how Reconciler weighs a statement's opening balance, transactions, closing balance and
 * printed running balances against each other. Small builders turn decimal text into
 * StatementInfo, Transaction, LeftOutLine and Issue values, which go to Reconciler::reconcile
 * together with a flag that flips the signs. The outcome is then compared in two parts: the
 * reconciliation with its status, balances and mismatched ids, and the ordered list of issues
 * shown to the user. In an unbalanced status the number is the stated closing minus the computed
 * one, or zero when only the running balances disagree. The expected messages are spelled out in
 * full, so a change of wording in the engine has to be made here too.
 */
#include "engine/analysis/Reconciler.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/analysis/ConversionTexts.h"
#include "tests/support/Decimals.h"
#include "tests/support/RecordPrinters.h"

namespace mirovan {
namespace {
using platform::Decimal;

// Keeps a missing value apart from zero: no text gives an empty optional, while "0" gives a real
// amount that takes part in the checks.
std::optional<Decimal> optionalDec(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    return dec(*text);
}

// An empty opening or closing stands for a balance the statement doesn't print, which sends the
// reconciler down a different path from a printed zero. Without a currency the amounts in messages
// carry no code.
StatementInfo info(std::optional<std::string_view> opening, std::optional<std::string_view> closing,
                   std::optional<std::string> currency = std::nullopt) {
    StatementInfo result;
    result.currency = std::move(currency);
    result.openingBalance = optionalDec(opening);
    result.closingBalance = optionalDec(closing);
    return result;
}

// Sets only what the arithmetic needs. Date and row indices keep their defaults, so tests that
// depend on order in time or on table position add them through dated or onRows.
Transaction line(std::int64_t id, Decimal amount, std::optional<Decimal> balance) {
    Transaction transaction;
    transaction.id = id;
    transaction.amount = amount;
    transaction.balance = balance;
    return transaction;
}

/// Transactions numbered from 0: amount and, optionally, the printed balance.
std::vector<Transaction> lines(
    std::initializer_list<std::pair<std::string_view, std::optional<std::string_view>>> rows) {
    std::vector<Transaction> transactions;
    for (const auto& [amount, balance] : rows) {
        // The id is taken from the size before the push, so it equals the line's index. The
        // expected mismatch lists and the transactionID checks below rely on that.
        transactions.push_back(
            line(static_cast<std::int64_t>(transactions.size()), dec(amount), optionalDec(balance)));
    }
    return transactions;
}

// Leaving out the transaction id describes an issue about the whole statement or a group of lines,
// and comparing against it also proves that the real issue names no single line.
Issue issue(IssueKind kind, IssueSeverity severity, std::string message,
            std::optional<std::int64_t> transactionID = std::nullopt) {
    Issue result;
    result.kind = kind;
    result.severity = severity;
    result.message = std::move(message);
    result.transactionID = transactionID;
    return result;
}

// Taken from the shared constant instead of being typed again. The wording itself is pinned once,
// in SwapTextIsTheSharedConstant.
const std::string swapText(ConversionTexts::swapText);
const std::string mismatchText =
    "The balance printed on this line doesn't follow from the line before it. The amount or the balance may "
    "have "
    "been read wrongly.";
const std::string noBalancesText =
    "This statement shows no opening or closing balance and no running balance, so the totals can't be "
    "checked. "
    "Look over the transactions yourself before relying on them.";

// 100 + 10 + 5 gives 115, and 120 - 115 leaves a difference of 5. Neither reading of the signs
// reaches 120, since swapping them gives 85, so the general message is expected and not the one
// about swapped money in and out.
TEST(ReconcilerTest, QuotesTheTotalOfTheLinesWhenTheNumbersDontAddUp) {
    const auto outcome =
        Reconciler::reconcile(info("100.00", "120.00", "USD"), lines({{"10", {}}, {"5", {}}}), false);
    EXPECT_EQ(outcome.reconciliation.status, ReconciliationStatus::unbalanced(dec("5.00")));
    EXPECT_EQ(outcome.reconciliation.computedClosing, dec("115"));
    ASSERT_EQ(outcome.issues.size(), 1u);
    EXPECT_EQ(outcome.issues[0],
              issue(IssueKind::unbalanced,
                    IssueSeverity::error,
                    "The numbers don't add up. 100.00 USD at the start plus the 2 transactions comes to "
                    "115.00 USD, but the statement says 120.00 USD at the end. The difference is 5.00 "
                    "USD, so a transaction may be missing, read wrongly or counted twice."));
}

// As read, 100 + 20 is 120 and misses the closing by 80 - 120 = -40; with the sign swapped, 100 -
// 20 hits 80 exactly. The swap only changes the message: status and computed closing still
// describe the lines as read, so nothing is flipped behind the user's back.
TEST(ReconcilerTest, ReportsTotalsThatOnlyAddUpWithSignsSwapped) {
    const auto outcome = Reconciler::reconcile(info("100", "80"), lines({{"20", {}}}), false);
    EXPECT_EQ(outcome.reconciliation.status, ReconciliationStatus::unbalanced(dec("-40")));
    EXPECT_EQ(outcome.reconciliation.computedClosing, dec("120"));
    ASSERT_EQ(outcome.issues.size(), 1u);
    EXPECT_EQ(outcome.issues[0], issue(IssueKind::unbalanced, IssueSeverity::error, swapText));

    // The same statement with the flip turned on counts the 20 as -20, which reaches 80 and leaves
    // nothing to report.
    const auto flipped = Reconciler::reconcile(info("100", "80"), lines({{"20", {}}}), true);
    EXPECT_EQ(flipped.reconciliation.status, ReconciliationStatus::balanced());
    EXPECT_EQ(flipped.reconciliation.computedClosing, dec("80"));
    EXPECT_TRUE(flipped.issues.empty());
}

// The mirror of the previous test: with the flip on the line would give 80, but unflipped it gives
// the stated 120. Here the unflipped reading is accepted as balanced, and the computed closing
// follows the reading that fits.
TEST(ReconcilerTest, InvertedSignsThatOnlyBalanceAsReadAreBalanced) {
    // With the flip on, the second factor is +1: agreeing with it is no swap to report.
    const auto outcome = Reconciler::reconcile(info("100", "120"), lines({{"20", {}}}), true);
    EXPECT_EQ(outcome.reconciliation.status, ReconciliationStatus::balanced());
    EXPECT_EQ(outcome.reconciliation.computedClosing, dec("120"));
    EXPECT_TRUE(outcome.issues.empty());
}

// Each amount can be read on its own, but their sum needs one digit more than either has. The
// result must be an explicit "not checkable" with a single issue, not a wrong total or an
// unbalanced status.
TEST(ReconcilerTest, SaysSoWhenTheSumsAreTooLargeToCheck) {
    const std::string_view huge = "99999999999999999999999999999999999999";
    const auto outcome = Reconciler::reconcile(info("1", "2"), lines({{huge, {}}, {huge, {}}}), false);
    EXPECT_EQ(outcome.reconciliation.status, ReconciliationStatus::notCheckable());
    ASSERT_EQ(outcome.issues.size(), 1u);
    EXPECT_EQ(outcome.issues[0].kind, IssueKind::unreadableAmount);
    EXPECT_EQ(
        outcome.issues[0].message,
        "The amounts on this statement are too large to add up exactly, so the totals can't be checked. "
        "Check the amount column.");
}

// Pins the text and its length together, so an edit to the wording has to update both
// expectations.
TEST(ReconcilerTest, SwapTextIsTheSharedConstant) {
    EXPECT_EQ(
        ConversionTexts::swapText,
        "The totals only add up if money in and money out are swapped, so the signs are probably the wrong "
        "way "
        "round. If the Money in and Money out columns are mixed up, change them in the Columns bar; if this "
        "is a card statement, turn on \"Card statement (flip signs)\".");
    EXPECT_EQ(ConversionTexts::swapText.size(), 260u);
}

// Read from the bottom up, 100 leads to 100, adding 20 gives 120 and adding 10 gives 130. Read
// from the top down, 130 + 20 doesn't give 120, so the reversed order wins. Only two checks are
// counted because the oldest balance is used up in working out the opening, 100 - 100 = 0.
TEST(ReconcilerTest, ChoosesTheReversedReadingForNewestFirstStatements) {
    const auto outcome =
        Reconciler::reconcile(info({}, {}), lines({{"10", "130"}, {"20", "120"}, {"100", "100"}}), false);
    EXPECT_EQ(outcome.reconciliation.status, ReconciliationStatus::balanced());
    EXPECT_EQ(outcome.reconciliation.runningBalancesChecked, 2);
    EXPECT_TRUE(outcome.reconciliation.runningBalanceMismatches.empty());
    // The balances are read oldest first: from the last line up.
    EXPECT_EQ(outcome.reconciliation.openingBalance, dec("0"));
    EXPECT_EQ(outcome.reconciliation.closingBalance, dec("130"));
    EXPECT_EQ(outcome.reconciliation.computedClosing, dec("130"));
    EXPECT_TRUE(outcome.issues.empty());
}

// One wrong balance causes two mismatches, because the next newer line is checked against the
// wrong value as printed: 120 + 10 isn't 555, and 555 + 10 isn't 140. The 999 does the same to
// itself and to the 160 above it, giving ids 3, 2, 1 and 0 in reading order, which must come out
// sorted as on the statement.
TEST(ReconcilerTest, ReversedReadingListsMismatchesInStatementOrder) {
    // Newest first; lines 1 and 3 print balances that don't follow from the older line below.
    const auto outcome = Reconciler::reconcile(info({}, {}),
                                               lines({{"10", "160"},
                                                      {"10", "999"},
                                                      {"10", "140"},
                                                      {"10", "555"},
                                                      {"10", "120"},
                                                      {"10", "110"},
                                                      {"10", "100"}}),
                                               false);
    EXPECT_EQ(outcome.reconciliation.runningBalancesChecked, 6);
    EXPECT_EQ(outcome.reconciliation.runningBalanceMismatches, (std::vector<std::int64_t>{0, 1, 2, 3}));
    // The ends do agree, 90 + 70 = 160, so there is no difference to quote. The zero marks a
    // statement that is unbalanced only because too many of its running balances fail.
    EXPECT_EQ(outcome.reconciliation.status, ReconciliationStatus::unbalanced(Decimal()));
    ASSERT_EQ(outcome.issues.size(), 4u);
    EXPECT_EQ(outcome.issues[0].transactionID, 0);
    EXPECT_EQ(outcome.issues[3].transactionID, 3);
}

// Balances alternate between 0 and 1000 while each amount is 1, so no line follows from its
// neighbour in either direction or with either sign. The limit applies to the issues only; the
// reconciliation still lists all 30 ids.
TEST(ReconcilerTest, ListsTwentyFiveMismatchesThenCountsTheRest) {
    std::vector<Transaction> transactions;
    for (std::int64_t id = 0; id < 30; ++id) {
        transactions.push_back(line(id, Decimal(1), Decimal(1000 * (id % 2))));
    }
    // The printed opening of 500 gives the first line something to be checked against, which is
    // why 30 checks are expected for 30 lines and not 29.
    const auto outcome = Reconciler::reconcile(info("500", {}), transactions, false);
    EXPECT_EQ(outcome.reconciliation.runningBalancesChecked, 30);
    EXPECT_EQ(outcome.reconciliation.runningBalanceMismatches.size(), 30u);
    EXPECT_EQ(outcome.reconciliation.status, ReconciliationStatus::unbalanced(Decimal()));
    ASSERT_EQ(outcome.issues.size(), 26u);
    for (std::int64_t id = 0; id < 25; ++id) {
        EXPECT_EQ(outcome.issues[static_cast<std::size_t>(id)],
                  issue(IssueKind::runningBalanceMismatch, IssueSeverity::warning, mismatchText, id));
    }
    // The summary stands for 30 - 25 = 5 lines, so it carries no transaction id and comes after
    // the individual warnings.
    EXPECT_EQ(outcome.issues[25],
              issue(IssueKind::runningBalanceMismatch,
                    IssueSeverity::warning,
                    "5 more lines have a balance that doesn't follow from the line before."));
}

// The totals agree, 100 + 30 = 130, and printed totals outweigh the running balances for the
// status. The lines are still flagged: 110 + 10 isn't 999, 999 + 5 isn't 888, and 888 + 5 isn't
// 130. The last is flagged although its balance equals the correct closing, because each check
// starts from the balance printed before it.
TEST(ReconcilerTest, WarnsAboutRunningBalancesEvenWhenTheTotalsBalance) {
    const auto outcome = Reconciler::reconcile(
        info("100", "130"), lines({{"10", "110"}, {"10", "999"}, {"5", "888"}, {"5", "130"}}), false);
    EXPECT_EQ(outcome.reconciliation.status, ReconciliationStatus::balanced());
    EXPECT_EQ(outcome.reconciliation.runningBalancesChecked, 4);
    EXPECT_EQ(outcome.reconciliation.runningBalanceMismatches, (std::vector<std::int64_t>{1, 2, 3}));
    ASSERT_EQ(outcome.issues.size(), 3u);
    EXPECT_EQ(outcome.issues[0].kind, IssueKind::runningBalanceMismatch);
    EXPECT_EQ(outcome.issues[0].transactionID, 1);
}

// The lines come to 120 against a stated 200, and 110 + 10 doesn't give the printed 150. The order
// matters to the reader, who should see the verdict on the whole statement before the details of
// single lines.
TEST(ReconcilerTest, StatusIssueComesBeforeTheRunningBalanceWarnings) {
    const auto outcome =
        Reconciler::reconcile(info("100", "200"), lines({{"10", "110"}, {"10", "150"}}), false);
    ASSERT_EQ(outcome.issues.size(), 2u);
    EXPECT_EQ(outcome.issues[0].kind, IssueKind::unbalanced);
    EXPECT_EQ(outcome.issues[1].kind, IssueKind::runningBalanceMismatch);
    EXPECT_EQ(outcome.issues[1].transactionID, 1);
}

// The opening is worked out backwards from the first printed balance by taking off the amounts up
// to and including that line: 110 - 10 = 100.
TEST(ReconcilerTest, DerivesTheOpeningBalanceFromTheFirstPrintedBalance) {
    // No opening balance: the first balance line sets the start and is not a check.
    const auto balanced =
        Reconciler::reconcile(info({}, {}), lines({{"10", "110"}, {"-5", "105"}, {"20", "125"}}), false);
    EXPECT_EQ(balanced.reconciliation.status, ReconciliationStatus::balanced());
    EXPECT_EQ(balanced.reconciliation.runningBalancesChecked, 2);
    EXPECT_EQ(balanced.reconciliation.openingBalance, dec("100"));
    EXPECT_EQ(balanced.reconciliation.closingBalance, dec("125"));
    EXPECT_TRUE(balanced.reconciliation.balancesFromRunningBalance);
    EXPECT_EQ(balanced.reconciliation.computedClosing, dec("125"));
    EXPECT_TRUE(balanced.issues.empty());

    // With a closing balance the derived start is checked and quoted.
    const auto quoted = Reconciler::reconcile(
        info({}, "1100", "EUR"), lines({{"10", {}}, {"10", "1020"}, {"-3.5", {}}}), false);
    // Two lines lead up to the first balance, so the start is 1020 - 10 - 10 = 1000. Adding all
    // three lines gives 1016.50, and 1100 - 1016.50 leaves 83.50.
    EXPECT_EQ(quoted.reconciliation.status, ReconciliationStatus::unbalanced(dec("83.5")));
    EXPECT_EQ(quoted.reconciliation.computedClosing, dec("1016.5"));
    // Because a closing is printed, the derived start is used for the sum and the message but
    // isn't stored as the statement's opening balance.
    EXPECT_FALSE(quoted.reconciliation.openingBalance.has_value());
    ASSERT_EQ(quoted.issues.size(), 1u);
    EXPECT_EQ(
        quoted.issues[0].message,
        "The numbers don't add up. 1,000.00 EUR at the start plus the 3 transactions comes to 1,016.50 EUR, "
        "but the statement says 1,100.00 EUR at the end. The difference is 83.50 EUR, so a transaction may "
        "be "
        "missing, read wrongly or counted twice.");
}

// Amounts and balances printed with different numbers of decimals are compared by value, and
// the opening balance worked out from the first balance keeps the decimals it is written with.
TEST(ReconcilerTest, ChecksRunningBalancesPrintedWithDifferentDecimals) {
    struct Case {
        const char* name;
        std::vector<Transaction> transactions;
        std::vector<std::int64_t> mismatches;
        std::string computedClosing;
    };
    // In the second case only id 1 fails, since 115.001 - 0.5 is the 114.501 printed next. In the
    // third case the lines without a balance are carried along: 110.25 + 1.125 + 1 = 112.375,
    // while the start is 110.25 - 10 - 0.25 = 100.
    const Case cases[] = {
        {"whole amounts, balances to the tenth of a cent",
         lines({{"10", "110.000"}, {"5", "115"}, {"-0.5", "114.50"}}),
         {},
         "114.500"},
        {"one balance off by a tenth of a cent",
         lines({{"10", "110.000"}, {"5", "115.001"}, {"-0.5", "114.501"}}),
         {1},
         "114.500"},
        {"no balance on some lines",
         lines({{"0.25", {}}, {"10", "110.25"}, {"1.125", {}}, {"1", "112.375"}}),
         {},
         "112.375"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The closing of 999 matches none of the cases. It is there to have the totals computed
        // from the derived start, and the resulting status is deliberately left unchecked.
        const auto outcome = Reconciler::reconcile(info({}, "999"), test.transactions, false);
        EXPECT_EQ(outcome.reconciliation.runningBalanceMismatches, test.mismatches);
        ASSERT_TRUE(outcome.reconciliation.computedClosing.has_value());
        // Compared as text because equality by value wouldn't notice lost decimals: 114.5 and
        // 114.500 are the same number but not the same string. The second case also shows that the
        // sum comes from the amounts, not from the balance that is off.
        EXPECT_EQ(outcome.reconciliation.computedClosing->toString(), test.computedClosing);
    }
}

// A sum that only one way of reading the balances makes too large is still reported, not wrapped.
TEST(ReconcilerTest, SaysSoWhenABalanceReadingIsTooLargeToCheck) {
    // Read from the top with the signs as printed, the start is nines less nines, which is zero,
    // and nothing grows out of range. Undoing the first amount with its sign swapped would need
    // nines plus nines instead.
    const std::string_view nines = "99999999999999999999999999999999999999";
    const auto outcome = Reconciler::reconcile(
        info({}, {}), lines({{nines, nines}, {"1", "100000000000000000000000000000000000000"}}), false);
    EXPECT_EQ(outcome.reconciliation.status, ReconciliationStatus::notCheckable());
    ASSERT_EQ(outcome.issues.size(), 1u);
    EXPECT_EQ(outcome.issues[0].kind, IssueKind::unreadableAmount);
}

// Issue 47: many bank files print a running balance on each line and no opening or closing line.
TEST(ReconcilerTest, ReadsTheBalancesFromTheRunningBalanceInDateOrder) {
    struct Case {
        const char* name;
        std::vector<Transaction> transactions;
        bool invertSign = false;
        std::optional<std::pair<std::string_view, std::string_view>> expected;  // opening, closing
    };
    // Walks the days in step with the transactions and without a bounds check, so the list must
    // hold at least one day for each transaction.
    const auto dated = [](std::vector<Transaction> transactions, std::initializer_list<int> days) {
        auto day = days.begin();
        for (Transaction& transaction : transactions) transaction.date = LocalDate{2024, 3, *day++};
        return transactions;
    };
    // The end values come from undoing amounts before the first balance in time and adding those
    // after the last. With balances inside, 111 - 10 - 1 = 100 and 106 + 2 = 108. With one balance
    // and newest first, the 7 is the oldest line, so 110 - 10 - 7 = 93 and 110 - 5 = 105. For the
    // card the signs are flipped: 530 - 30 = 500, then 530 - 20 = 510.
    const Case cases[] = {
        {"oldest first", dated(lines({{"10", "110"}, {"-5", "105"}}), {1, 2}), false, {{"100", "105"}}},
        {"newest first", dated(lines({{"-5", "105"}, {"10", "110"}}), {2, 1}), false, {{"100", "105"}}},
        // The lines around the printed balances are carried to the ends.
        {"balances inside",
         dated(lines({{"1", {}}, {"10", "111"}, {"-5", "106"}, {"2", {}}}), {1, 2, 3, 4}),
         false,
         {{"100", "108"}}},
        // One balance follows from nothing, so the dates say which end is the newest.
        {"one balance, newest first",
         dated(lines({{"-5", {}}, {"10", "110"}, {"7", {}}}), {3, 2, 1}),
         false,
         {{"93", "105"}}},
        // A card's balance is what is owed: money in lowers it.
        {"card", dated(lines({{"-30", "530"}, {"20", "510"}}), {1, 2}), true, {{"500", "510"}}},
        {"no balance printed", dated(lines({{"10", {}}, {"5", {}}}), {1, 2}), false, {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The ends are asked for directly and also read out of a full reconcile without printed
        // balances. Both must agree, so that other callers of runningBalanceEnds see the same
        // figures as the reconciliation.
        const auto ends = Reconciler::runningBalanceEnds(each.transactions, each.invertSign);
        const auto outcome = Reconciler::reconcile(info({}, {}), each.transactions, each.invertSign);
        // Without a printed balance there is no fixed point to count from, so the function returns
        // nothing and the reconciliation must not claim that its balances came from the lines.
        if (!each.expected) {
            EXPECT_EQ(ends, std::nullopt);
            EXPECT_FALSE(outcome.reconciliation.openingBalance.has_value());
            EXPECT_FALSE(outcome.reconciliation.balancesFromRunningBalance);
            continue;
        }
        const Reconciler::RunningBalanceEnds expected{dec(each.expected->first), dec(each.expected->second)};
        EXPECT_EQ(ends, expected);
        EXPECT_EQ(outcome.reconciliation.openingBalance, expected.opening);
        EXPECT_EQ(outcome.reconciliation.closingBalance, expected.closing);
        EXPECT_TRUE(outcome.reconciliation.balancesFromRunningBalance);
    }
    // A printed balance is never replaced by one read from the lines.
    const auto printed = Reconciler::reconcile(info("100", {}), cases[0].transactions, false);
    // One printed balance is enough to stop the filling in of both ends. The closing stays empty
    // although the lines would give 105, and the flag stays false so that a mix of sources is
    // never presented as read from the running balance.
    EXPECT_EQ(printed.reconciliation.openingBalance, dec("100"));
    EXPECT_FALSE(printed.reconciliation.closingBalance.has_value());
    EXPECT_FALSE(printed.reconciliation.balancesFromRunningBalance);
}

// Issue 58: a statement that shows a balance, printed or running, but none to check against was
// told it shows no balance at all, right under a totals card that showed it.
TEST(ReconcilerTest, NothingToCheckIsNotCheckable) {
    const std::string nothingToCompare =
        "This statement shows no opening or closing balance to compare against, so the totals can't be "
        "verified.";
    // Issue 69: balances read from the running balance are shown, but cannot check the lines.
    const std::string fromTheLines =
        "The opening and closing balances come from the running balance of the lines themselves, so the "
        "totals can't be verified.";
    // The messages differ by what the statement does show: balances taken from its own lines, one
    // printed end without a partner, or nothing at all. One running balance can supply both ends
    // but leaves no second balance to test them, so it still proves nothing.
    const struct {
        const char* name;
        StatementInfo info;
        std::vector<Transaction> transactions;
        const std::string& message;
    } cases[] = {
        {"one balance, no opening or closing", info({}, {}), lines({{"10", "110"}, {"5", {}}}), fromTheLines},
        {"opening only, no running balances", info("100", {}), lines({{"10", {}}}), nothingToCompare},
        {"closing only, no running balances", info({}, "100"), lines({{"10", {}}}), nothingToCompare},
        {"no balance of any kind", info({}, {}), lines({{"10", {}}}), noBalancesText},
        {"nothing at all", info({}, {}), {}, noBalancesText},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto outcome = Reconciler::reconcile(testCase.info, testCase.transactions, false);
        EXPECT_EQ(outcome.reconciliation.status, ReconciliationStatus::notCheckable());
        // A computed closing would look like a checked figure, so it stays empty whenever the
        // status is not checkable.
        EXPECT_FALSE(outcome.reconciliation.computedClosing.has_value());
        ASSERT_EQ(outcome.issues.size(), 1u);
        // The severity is info because nothing is known to be wrong. Lines left out of the
        // statement raise the same kind of issue to a warning, as
        // CannotCheckWhatTheLinesLeftOutHide shows.
        EXPECT_EQ(outcome.issues[0],
                  issue(IssueKind::noBalancesFound, IssueSeverity::info, testCase.message));
    }
}

/// The transactions on the given table rows, one each.
std::vector<Transaction> onRows(std::vector<Transaction> transactions,
                                std::initializer_list<std::int64_t> rows) {
    // Takes one row per transaction in order, without a bounds check, so the list must be at least
    // as long as the transactions. Gaps in the numbers are where left-out lines belong.
    auto row = rows.begin();
    for (Transaction& transaction : transactions) transaction.rowIndices = {*row++};
    return transactions;
}

/// A statement whose running balance is its only balance, with lines left out on the given rows.
StatementInfo leavingOut(std::vector<LeftOutLine> leftOut, std::optional<std::string_view> opening = {},
                         std::optional<std::string_view> closing = {}) {
    // The left-out lines travel in the StatementInfo, apart from the transactions, so the
    // reconciler can use their balances without adding their amounts to the totals.
    StatementInfo result = info(opening, closing);
    result.leftOutLines = std::move(leftOut);
    return result;
}

LeftOutLine leftOut(std::int64_t row, std::optional<std::string_view> amount,
                    std::optional<std::string_view> balance) {
    // The row index is what places the line among the kept ones. Amount and balance may each be
    // missing, and a missing amount is not the same as 0.00, which is known to change nothing.
    return {.rowIndex = row, .amount = optionalDec(amount), .balance = optionalDec(balance)};
}

// Issue 69: the opening and closing of a running-balance statement came from the first and last
// lines kept, so lines left out at either end never counted and the statement stayed "Balanced".
TEST(ReconcilerTest, CountsTheLinesLeftOutInTheRunningBalance) {
    // 100 + 10 - 5 + 20 on rows 1 to 3.
    const std::vector<Transaction> kept =
        onRows(lines({{"10", "110"}, {"-5", "105"}, {"20", "125"}}), {1, 2, 3});
    // The ends take the left-out lines into account while the computed closing adds only the kept
    // ones, so the difference is what was left out. Before the first line, 100 - 50 = 50 is the
    // start, 50 + 25 = 75 is computed, and 125 - 75 = 50 is missing. After the last line an amount
    // isn't needed: the balance of 95 against 125 already gives -30.
    const struct {
        const char* name;
        StatementInfo info;
        std::vector<Transaction> transactions;
        ReconciliationStatus status;
        std::optional<std::pair<std::string_view, std::string_view>> shown;  // opening and closing
        std::optional<std::string_view> computedClosing;
    } cases[] = {
        {"a line left out after the last",
         leavingOut({leftOut(4, "-30", "95")}),
         kept,
         ReconciliationStatus::unbalanced(dec("-30")),
         {{"100", "95"}},
         "125"},
        {"a line left out before the first",
         leavingOut({leftOut(0, "50", "100")}),
         kept,
         ReconciliationStatus::unbalanced(dec("50")),
         {{"50", "125"}},
         "75"},
        {"a line left out between two",
         leavingOut({leftOut(2, "7", "117")}),
         onRows(lines({{"10", "110"}, {"-5", "112"}, {"20", "132"}}), {1, 3, 4}),
         ReconciliationStatus::unbalanced(dec("7")),
         {{"100", "132"}},
         "125"},
        {"a line without an amount after the last",
         leavingOut({leftOut(4, {}, "95")}),
         kept,
         ReconciliationStatus::unbalanced(dec("-30")),
         {{"100", "95"}},
         "125"},
        {"a line that changes nothing",
         leavingOut({leftOut(4, "0.00", "125")}),
         kept,
         ReconciliationStatus::balanced(),
         {{"100", "125"}},
         "125"},
        {"newest first",
         leavingOut({leftOut(0, "-30", "95")}),
         onRows(lines({{"20", "125"}, {"-5", "105"}, {"10", "110"}}), {1, 2, 3}),
         ReconciliationStatus::unbalanced(dec("-30")),
         {{"100", "95"}},
         "125"},
        {"a printed opening",
         leavingOut({leftOut(4, "-30", "95")}, "100"),
         kept,
         ReconciliationStatus::unbalanced(dec("-30")),
         {},
         "125"},
        {"a printed closing",
         leavingOut({leftOut(0, "50", "100")}, {}, "125"),
         kept,
         ReconciliationStatus::unbalanced(dec("50")),
         {},
         "75"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto outcome = Reconciler::reconcile(testCase.info, testCase.transactions, false);
        const Reconciliation& reconciliation = outcome.reconciliation;
        EXPECT_EQ(reconciliation.status, testCase.status);
        EXPECT_EQ(reconciliation.computedClosing, optionalDec(testCase.computedClosing));
        // An empty shown means one end was printed. The other end is still taken from the running
        // balance for the sum, but the reconciliation isn't marked as having read its balances
        // from there.
        EXPECT_EQ(reconciliation.balancesFromRunningBalance, testCase.shown.has_value());
        if (testCase.shown) {
            EXPECT_EQ(reconciliation.openingBalance, dec(testCase.shown->first));
            EXPECT_EQ(reconciliation.closingBalance, dec(testCase.shown->second));
        }
        const bool balanced = testCase.status == ReconciliationStatus::balanced();
        // Stops the test here when the issue list is unexpectedly empty, because the checks below
        // read its first element.
        ASSERT_EQ(outcome.issues.empty(), balanced) << ::testing::PrintToString(outcome.issues);
        if (!balanced) {
            EXPECT_EQ(outcome.issues[0].kind, IssueKind::unbalanced);
            EXPECT_TRUE(outcome.issues[0].message.starts_with("The numbers don't add up."))
                << outcome.issues[0].message;
        }
    }

    // The message quotes the balances the running balance gives.
    EXPECT_EQ(
        Reconciler::reconcile(leavingOut({leftOut(4, "-30", "95")}), kept, false).issues[0].message,
        "The numbers don't add up. 100.00 at the start plus the 3 transactions comes to 125.00, but the "
        "statement says 95.00 at the end. The difference is -30.00, so a transaction may be missing, read "
        "wrongly or counted twice.");
    // Without lines left out, the same statement balances.
    EXPECT_EQ(Reconciler::reconcile(info({}, {}), kept, false).reconciliation.status,
              ReconciliationStatus::balanced());
}

// Left-out lines can hide the very figure a check needs. The answer is then "not checkable" with a
// warning that points to those lines, instead of a balanced status or a difference that can't be
// backed up.
TEST(ReconcilerTest, CannotCheckWhatTheLinesLeftOutHide) {
    const std::string leftOutText =
        "Lines were left out of this statement, so the totals can't be verified from its running balance. "
        "Check the lines that were left out against your statement.";
    const std::vector<Transaction> kept =
        onRows(lines({{"10", "110"}, {"-5", "105"}, {"20", "125"}}), {1, 2, 3});
    // In the first two cases the start would be 100 less an unknown amount, and a printed closing
    // of 125 doesn't help because the sum has no beginning. In the last case the left-out 105 does
    // follow from 110 - 5, yet that compares no two kept lines.
    const struct {
        const char* name;
        StatementInfo info;
        std::vector<Transaction> transactions;
    } cases[] = {
        // Its own amount leads up to the first balance, and nothing says what it was.
        {"a line without an amount before the first", leavingOut({leftOut(0, {}, "100")}), kept},
        {"the same with a printed closing", leavingOut({leftOut(0, {}, "100")}, {}, "125"), kept},
        // One kept balance checks nothing, whatever the lines left out print.
        {"one balance kept", leavingOut({leftOut(2, "-5", "105")}), onRows(lines({{"10", "110"}}), {1})},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto outcome = Reconciler::reconcile(testCase.info, testCase.transactions, false);
        EXPECT_EQ(outcome.reconciliation.status, ReconciliationStatus::notCheckable());
        EXPECT_FALSE(outcome.reconciliation.computedClosing.has_value());
        ASSERT_EQ(outcome.issues.size(), 1u);
        EXPECT_EQ(outcome.issues[0], issue(IssueKind::noBalancesFound, IssueSeverity::warning, leftOutText));
    }
}

// An empty list is still checked when both balances are printed: nothing happened, so they must be
// equal. The totals in and out are zero, not missing.
TEST(ReconcilerTest, ChecksStatementsWithoutTransactions) {
    const auto same = Reconciler::reconcile(info("50.00", "50.00"), {}, false);
    EXPECT_EQ(same.reconciliation.status, ReconciliationStatus::balanced());
    EXPECT_EQ(same.reconciliation.computedClosing, dec("50"));
    EXPECT_EQ(same.reconciliation.totalIn, Decimal());
    EXPECT_EQ(same.reconciliation.totalOut, Decimal());
    EXPECT_TRUE(same.issues.empty());

    // With no lines the computed closing is the opening itself, so 60 - 50 = 10 is the difference,
    // and the message counts "0 transactions".
    const auto differ = Reconciler::reconcile(info("50.00", "60.00"), {}, false);
    EXPECT_EQ(differ.reconciliation.status, ReconciliationStatus::unbalanced(dec("10")));
    ASSERT_EQ(differ.issues.size(), 1u);
    EXPECT_NE(differ.issues[0].message.find("plus the 0 transactions comes to 50.00,"), std::string::npos)
        << differ.issues[0].message;
}

// A single cent is enough to fail. Amounts are exact decimals, so there is no rounding error that
// a tolerance would have to absorb.
TEST(ReconcilerTest, ToleratesNoDifferenceAtAll) {
    const auto outcome = Reconciler::reconcile(info("100.00", "100.01"), lines({{"0.00", {}}}), false);
    EXPECT_EQ(outcome.reconciliation.status, ReconciliationStatus::unbalanced(dec("0.01")));
}

// Money out is summed as a positive figure, 3.25 + 0.75 = 4.00, and a zero line adds to neither
// side. Both totals are filled in even though this statement has no balance to check them with.
TEST(ReconcilerTest, SumsMoneyInAndOutApartFromZeroAmounts) {
    const auto outcome = Reconciler::reconcile(
        info({}, {}), lines({{"10.50", {}}, {"-3.25", {}}, {"0", {}}, {"-0.75", {}}}), false);
    EXPECT_EQ(outcome.reconciliation.totalIn, dec("10.50"));
    EXPECT_EQ(outcome.reconciliation.totalOut, dec("4.00"));
}

// Issue 81: after Client Adler's 2,000.00 was edited to 200.00 the card said the lines came to
// 1,319.29, the total with money in and out swapped, because that total missed by less.
TEST(ReconcilerTest, QuotesTheLinesAsReadEvenWhenTheSwappedTotalIsNearer) {
    // The lines sum to 200.00 - 519.29 = -319.29, so as read they reach 680.71 and miss the
    // closing by 1,800.00. Swapped they would reach 1,319.29 and miss by only 1,161.42. Being
    // nearer isn't enough: the other reading counts only when it fits exactly.
    const auto edited = lines(
        {{"200.00", {}}, {"-45.20", {}}, {"-400.00", {}}, {"-12.59", {}}, {"-61.50", {}}, {"0.00", {}}});
    const auto outcome = Reconciler::reconcile(info("1000.00", "2480.71"), edited, false);
    EXPECT_EQ(outcome.reconciliation.computedClosing, dec("680.71"));
    EXPECT_EQ(outcome.reconciliation.status, ReconciliationStatus::unbalanced(dec("1800.00")));
    ASSERT_EQ(outcome.issues.size(), 1u);
    EXPECT_EQ(outcome.issues[0].message,
              "The numbers don't add up. 1,000.00 at the start plus the 6 transactions comes to 680.71, but "
              "the statement says 2,480.71 at the end. The difference is 1,800.00, so a transaction may be "
              "missing, read wrongly or counted twice.");

    // Lowering an amount further lowers the computed closing.
    auto lower = edited;
    // Taking 100 off an incoming amount must take 100 off the computed closing, from 680.71 to
    // 580.71. Under a swapped reading it would rise instead.
    lower[0].amount = dec("100.00");
    EXPECT_EQ(Reconciler::reconcile(info("1000.00", "2480.71"), lower, false).reconciliation.computedClosing,
              dec("580.71"));

    // A card's lines are read with the flip, whichever total is nearer.
    const auto card = Reconciler::reconcile(info("100", "10"), lines({{"-100", {}}}), true);
    // Flipped, the -100 counts as +100, giving 200 and a difference of 10 - 200 = -190. Unflipped
    // it would give 0 and miss by only 10, yet the reading the caller asked for is kept.
    EXPECT_EQ(card.reconciliation.computedClosing, dec("200"));
    EXPECT_EQ(card.reconciliation.status, ReconciliationStatus::unbalanced(dec("-190")));
}

// As printed, 100 + 10 isn't 90, but 100 - 10 = 90 and 90 - 5 = 85 both hold. One swap message
// replaces a warning on each line, since a single cause explains them all.
TEST(ReconcilerTest, RunningBalancesThatOnlyFollowSwappedAreASwap) {
    // No closing balance: only the running balances speak, and they follow money in and out swapped.
    const auto outcome = Reconciler::reconcile(info("100", {}), lines({{"10", "90"}, {"5", "85"}}), false);
    // Without a stated closing there is no difference to measure, so the status carries zero and
    // the computed closing stays empty. Once the flip makes the balances follow, the closing is
    // computed as 85.
    EXPECT_EQ(outcome.reconciliation.status, ReconciliationStatus::unbalanced(Decimal()));
    EXPECT_FALSE(outcome.reconciliation.computedClosing.has_value());
    EXPECT_EQ(outcome.reconciliation.runningBalancesChecked, 2);
    ASSERT_EQ(outcome.issues.size(), 1u);
    EXPECT_EQ(outcome.issues[0].message, swapText);

    const auto flipped = Reconciler::reconcile(info("100", {}), lines({{"10", "90"}, {"5", "85"}}), true);
    EXPECT_EQ(flipped.reconciliation.status, ReconciliationStatus::balanced());
    EXPECT_EQ(flipped.reconciliation.computedClosing, dec("85"));
    EXPECT_TRUE(flipped.issues.empty());
}

TEST(ReconcilerTest, FormatsAmountsForMessages) {
    // Amounts are padded to at least two decimals, but longer fractions keep their digits, so
    // 0.005 isn't shortened to 0.01 or 0.00. Thousands are grouped in the whole part only, the
    // sign stays in front, and a currency, when given, follows after a space.
    const std::tuple<std::string_view, std::optional<std::string_view>, std::string_view> cases[] = {
        {"-12", {}, "-12.00"},
        {"-1000", "USD", "-1,000.00 USD"},
        // Issue 81: every written digit, never rounded.
        {"0.125", {}, "0.125"},
        {"1234567.891", "EUR", "1,234,567.891 EUR"},
        {"0.005", "KWD", "0.005 KWD"},
    };
    for (const auto& [value, currency, expected] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(Reconciler::formatAmount(dec(value), currency), expected);
    }
}
}  // namespace
}  // namespace mirovan
