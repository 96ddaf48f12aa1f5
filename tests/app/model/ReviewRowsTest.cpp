/*
 * Checks the functions behind the review table: edits laid over a converted statement, the balance
 * check and issues that follow from them, and the choice and order of rows shown. The edit tests
 * build a base result, pass it to applyEdits with a map from transaction id to edit, and compare
 * the returned copy with the base. The remaining tests hand small lists straight to the flagging,
 * issue-target, search and sort functions. The tests share no state, so each one builds its own
 * statement.
 */
#include "app/model/ReviewRows.h"

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/model/LineEditing.h"
#include "app/model/ReviewBlocks.h"
#include "engine/analysis/Reconciler.h"
#include "engine/conversion/Converter.h"
#include "tests/support/Decimals.h"
#include "tests/support/RecordPrinters.h"

namespace mirovan {
namespace {
using ::testing::ElementsAre;

// Leaves balance, reference, rowIndices and page at their defaults. Tests that depend on one of
// these set it on the returned line, and tests about dates pass their own date.
Transaction line(std::int64_t id, std::string description, std::string_view amount,
                 LocalDate date = {2024, 1, 5}) {
    return Transaction{.id = id, .date = date, .description = std::move(description), .amount = dec(amount)};
}

Issue issue(IssueKind kind, IssueSeverity severity, std::string message) {
    return Issue{.kind = kind, .severity = severity, .message = std::move(message)};
}

// Keeps the order of the rows, so one comparison checks both which rows were chosen and how they
// were sorted.
std::vector<std::int64_t> idsOf(const std::vector<Transaction>& rows) {
    std::vector<std::int64_t> ids;
    for (const Transaction& row : rows) ids.push_back(row.id);
    return ids;
}

std::vector<std::string> messagesOf(const std::vector<Issue>& issues) {
    std::vector<std::string> messages;
    for (const Issue& each : issues) messages.push_back(each.message);
    return messages;
}

/// Opening 100, closing 150, two lines of 20: the statement misses by 10. It carries a sign-flip note
/// and its issues are stored out of severity order.
ConversionResult unbalancedStatement() {
    ConversionResult base;
    base.info.openingBalance = dec("100");
    base.info.closingBalance = dec("150");
    base.transactions = {line(0, "Salary", "20"), line(1, "Refund", "20")};
    // The check runs on the finished lines: 100 + 20 + 20 gives 140 against a printed 150, so the
    // outcome carries an unbalanced issue of 10.
    const Reconciler::Outcome outcome = Reconciler::reconcile(base.info, base.transactions, false);
    base.reconciliation = outcome.reconciliation;
    // The info note goes in before the error from the outcome. Tests can then tell a result that
    // was left alone from one whose issues were sorted again.
    base.issues = {issue(IssueKind::signsFlipped, IssueSeverity::info, "flipped")};
    for (const Issue& each : outcome.issues) base.issues.push_back(each);
    return base;
}

TEST(ReviewRowsTest, OrdersIssuesBySeverityThenInputOrder) {
    const std::vector<Issue> ordered =
        orderIssues({issue(IssueKind::noBalancesFound, IssueSeverity::info, "A"),
                     issue(IssueKind::unbalanced, IssueSeverity::error, "B"),
                     issue(IssueKind::inheritedDate, IssueSeverity::warning, "C"),
                     issue(IssueKind::unreadableDate, IssueSeverity::error, "D")});
    // B and D are both errors and keep their input order. The warning C and the info A follow,
    // although A came first.
    EXPECT_THAT(messagesOf(ordered), ElementsAre("B", "D", "C", "A"));
}

TEST(ReviewRowsTest, NoOrOnlyEmptyEditsGiveTheBaseUnchanged) {
    const ConversionResult base = unbalancedStatement();
    ASSERT_EQ(base.issues.front().kind, IssueKind::signsFlipped);  // out of severity order on purpose
    // Whole results are compared, so even a reordering of the issues would fail here.
    EXPECT_EQ(applyEdits(base, {}), base);
    // Entries in the map are not enough to start a new check: the edits for the known id 0 and the
    // unknown id 7 both have no field set.
    EXPECT_EQ(applyEdits(base, {{0, TxEdit{}}, {7, TxEdit{}}}), base);
}

TEST(ReviewRowsTest, EditForAnUnknownIdRecomputesTheCheckAndReordersIssues) {
    ConversionResult base = unbalancedStatement();
    base.reconciliation = {};  // a stale check shows that it is computed again
    // Id 42 matches no line, but its edit has a field set. That is enough to run the check again
    // while the transactions stay as they were.
    const ConversionResult edited = applyEdits(base, {{42, TxEdit{.description = "nothing"}}});
    EXPECT_EQ(edited.transactions, base.transactions);
    // The difference is the printed closing balance minus the computed one: 150 - 140 = 10.
    EXPECT_EQ(edited.reconciliation.status, ReconciliationStatus::unbalanced(dec("10")));
    // Still two issues: the new unbalanced issue takes the place of the one in the base instead of
    // joining it.
    ASSERT_EQ(edited.issues.size(), 2u);
    EXPECT_EQ(edited.issues[0].kind, IssueKind::unbalanced);
    EXPECT_EQ(edited.issues[1].kind, IssueKind::signsFlipped);
}

TEST(ReviewRowsTest, AmountEditThatBalancesRemovesUnbalancedAndKeepsOtherIssues) {
    ConversionResult base = unbalancedStatement();
    base.transactions[1].balance = dec("150");  // follows once the amount is 30
    base.transactions[1].reference = "R-1";
    base.transactions[1].rowIndices = {4, 5};
    base.transactions[1].page = 2;
    // With 30 in place of 20 the sum is 100 + 20 + 30 = 150, which meets both the closing balance
    // and the balance printed on the line.
    const ConversionResult edited = applyEdits(base, {{1, TxEdit{.amount = dec("30")}}});

    EXPECT_EQ(edited.reconciliation.status, ReconciliationStatus::balanced());
    ASSERT_EQ(edited.issues.size(), 1u);
    EXPECT_EQ(edited.issues[0].kind, IssueKind::signsFlipped);
    // The expected line is a copy of the base line with only the amount changed, so balance,
    // reference, row indices and page must all survive the edit.
    Transaction expected = base.transactions[1];
    expected.amount = dec("30");
    EXPECT_EQ(edited.transactions[1], expected);
    EXPECT_EQ(edited.transactions[0], base.transactions[0]);
    EXPECT_EQ(edited.info, base.info);
    EXPECT_EQ(edited.mapping, base.mapping);
}

// Issue 81: a typed -2.805 showed as -2.80 beside a red "Off by 0.00", and was exported as -2.81.
TEST(ReviewRowsTest, AnEditedThirdDecimalIsShownCheckedAndExportedAsTyped) {
    ConversionResult base;
    base.info.currency = "USD";
    base.info.openingBalance = dec("100.00");
    base.info.closingBalance = dec("97.20");
    // The base balances, 100.00 - 2.80 = 97.20, so a difference seen later can only come from the
    // edit.
    base.transactions = {line(0, "Taxi", "-2.80")};
    base.reconciliation = Reconciler::reconcile(base.info, base.transactions, false).reconciliation;

    // The edit starts as typed text, so the parsing step is covered as well as the steps after it.
    const SaveOutcome typed =
        saveEdit({.date = "2024-01-05", .description = "Taxi", .amount = "-2.805"}, DateOrder::ymd, 2024);
    // saveEdit returns a variant. Stopping here gives a clear failure before std::get would throw
    // on another alternative.
    ASSERT_TRUE(std::holds_alternative<TxEdit>(typed));
    const ConversionResult edited = applyEdits(base, {{0, std::get<TxEdit>(typed)}});
    EXPECT_EQ(rowCells(edited.transactions[0], RowState{}).amount, "-2.805");
    // 100.00 - 2.805 = 97.195, and 97.20 - 97.195 = 0.005. The label has to show the third
    // decimal, or a real difference would read as zero.
    EXPECT_EQ(totalsStatus(edited.reconciliation, edited.info.currency).label, "Off by 0.005 USD");
    EXPECT_EQ(totalsFigures(edited.reconciliation)[4].value, "97.195");

    const auto qif = Converter().export_(edited, ExportFormat::qif, ExportOptions{}, 0);
    // The line breaks on both sides pin the whole amount field, so an amount with more or fewer
    // digits cannot match.
    EXPECT_THAT(std::string(qif.begin(), qif.end()), ::testing::HasSubstr("\r\nT-2.805\r\n"));
}

// Issue 69: lines left out of a running-balance statement still count once a line is edited.
TEST(ReviewRowsTest, EditsKeepCountingTheLinesLeftOut) {
    ConversionResult base;
    base.transactions = {line(0, "Salary", "20"), line(1, "Refund", "20")};
    base.transactions[0].balance = dec("120");
    base.transactions[0].rowIndices = {0};
    base.transactions[1].balance = dec("140");
    base.transactions[1].rowIndices = {1};
    // The line left out continues the printed balances: 140 - 15 = 125. It is not among the
    // transactions, so only this list can bring it into the check.
    base.info.leftOutLines = {LeftOutLine{.rowIndex = 2, .amount = dec("-15"), .balance = dec("125")}};
    const ConversionResult edited = applyEdits(base, {{0, TxEdit{.description = "Wages"}}});
    // Without an opening balance, the first line implies one: 120 - 20 = 100. The two listed lines
    // lead to 140, the statement ends at 125, and 125 - 140 = -15.
    EXPECT_EQ(edited.reconciliation.status, ReconciliationStatus::unbalanced(dec("-15")));
    EXPECT_EQ(edited.reconciliation.closingBalance, dec("125"));
}

TEST(ReviewRowsTest, EditsReplaceOnlyTheirPresentFields) {
    const ConversionResult base = unbalancedStatement();
    // Date and description are set and the amount is absent, so the amount must stay at 20.
    const ConversionResult edited =
        applyEdits(base, {{0, TxEdit{.date = LocalDate{2024, 2, 29}, .description = "Wages"}}});
    EXPECT_EQ(edited.transactions[0].date, (LocalDate{2024, 2, 29}));
    EXPECT_EQ(edited.transactions[0].description, "Wages");
    EXPECT_EQ(edited.transactions[0].amount, dec("20"));
}

TEST(ReviewRowsTest, FlagsRunningBalanceMismatchesBeyondThoseWithAnIssue) {
    // Every printed balance jumps by 100 while each line adds 1: all 30 lines mismatch.
    ConversionResult base;
    base.info.openingBalance = dec("0");
    // The first line leads from 0 to 1 but prints 100. The second leads from 100 to 101 but prints
    // 200, and so on.
    for (std::int64_t id = 0; id < 30; ++id) {
        Transaction each = line(id, "Line", "1");
        each.balance = platform::Decimal(100 * (id + 1));
        base.transactions.push_back(each);
    }
    // The unknown id changes no line, but its set amount makes applyEdits run the check that finds
    // the mismatches.
    const ConversionResult checked = applyEdits(base, {{999, TxEdit{.amount = dec("1")}}});
    const auto withOwnIssue = std::count_if(checked.issues.begin(),
                                            checked.issues.end(),
                                            [](const Issue& each) { return each.transactionID.has_value(); });
    // Only 25 of the 30 mismatches get an issue of their own, so the issues alone cannot tell
    // which rows to flag.
    EXPECT_EQ(withOwnIssue, 25);
    const auto flagged = flaggedTransactionIDs(checked);
    // The other five ids must come from the mismatch list of the reconciliation.
    EXPECT_EQ(flagged.size(), 30u);
    EXPECT_TRUE(flagged.contains(29));
}

TEST(ReviewRowsTest, FlagsEveryTransactionAnIssueNames) {
    ConversionResult result;
    // The second issue names a row but no transaction, so it adds nothing to the set. Id 3 comes
    // from the first issue and id 5 from the mismatch list.
    result.issues = {Issue{.kind = IssueKind::unreadableAmount, .transactionID = 3}, Issue{.rowIndex = 8}};
    result.reconciliation.runningBalanceMismatches = {5};
    EXPECT_EQ(flaggedTransactionIDs(result), (std::unordered_set<std::int64_t>{3, 5}));
}

TEST(ReviewRowsTest, IssueTargetPrefersAnExistingIdThenTheRowThenTheNextRowedLine) {
    std::vector<Transaction> transactions = {line(0, "a", "1"), line(1, "b", "1"), line(2, "c", "1")};
    transactions[0].rowIndices = {2, 3};
    transactions[1].rowIndices = {7};
    // transactions[2] has no rows: it cannot follow any row.
    struct Case {
        std::optional<std::int64_t> transactionID;
        std::optional<std::int64_t> rowIndex;
        std::optional<std::int64_t> expected;
    };
    // Row 0 comes before every line with rows, so it leads to the line that starts at row 2, which
    // has id 0.
    const Case cases[] = {
        {{}, 3, 0},   // the line made from the row
        {{}, 5, 1},   // the next line made from rows, not the rowless one
        {{}, 9, {}},  // nothing follows, and the rowless line is no answer
        {{}, 0, 0},
        {2, 7, 2},    // an existing id wins over the row
        {9, 7, 1},    // an unknown id is passed over
        {9, {}, {}},  // an unknown id without a row
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        // In the trace, -1 stands for an absent id or row.
        SCOPED_TRACE(testing::Message() << c.transactionID.value_or(-1) << " " << c.rowIndex.value_or(-1));
        EXPECT_EQ(issueTargetTransaction(c.transactionID, c.rowIndex, transactions), c.expected);
    }
}

TEST(ReviewRowsTest, IssueTargetBreaksTiesByListOrder) {
    std::vector<Transaction> transactions = {line(0, "a", "1"), line(1, "b", "1"), line(2, "c", "1")};
    transactions[0].rowIndices = {9};
    transactions[1].rowIndices = {6, 8};
    transactions[2].rowIndices = {8, 6};
    // No line holds row 5. The nearest later row is 6, which ids 1 and 2 both hold, so the earlier
    // in the list wins. Id 0 is first in the list but only reaches row 9.
    EXPECT_EQ(issueTargetTransaction({}, 5, transactions), 1);
}

TEST(ReviewRowsTest, SearchFindsDescriptionsAmountsAndReferencesButNotBalances) {
    std::vector<Transaction> transactions = {line(0, "Abc Market", "-1234.50"),
                                             line(1, "Caf\u00e9 Lumi\u00e8re", "12.00"),
                                             line(2, "Rent", "-800", {2023, 12, 31}),
                                             line(3, "Paid twice", "5")};
    transactions[2].balance = dec("777.77");
    transactions[3].reference = "INV-\u00c0\u00d4";
    struct Case {
        const char* query;
        std::vector<std::int64_t> expected;
    };
    // Queries made of whitespace alone select every row, and whitespace around other queries is
    // dropped. Amounts match with or without the thousands comma, and "-800.00" finds an amount
    // given as "-800". The date is searched too: "2023-12" finds id 2.
    const Case cases[] = {
        {"  ", {0, 1, 2, 3}},
        {" \t\n", {0, 1, 2, 3}},
        {"ABC", {0}},
        {"1,234.50", {0}},
        {"-1,234", {0}},
        {"-1234.5", {0}},
        {"777.77", {}},    // only a balance holds it
        {"e\u0301", {1}},  // canonically equivalent to é
        {"LUMI\u00c8RE", {1}},
        {"2023-12", {2}},
        {"-800.00", {2}},
        {"inv-\u00e0\u00f4", {3}},
        {"\n rent \r\n", {2}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(idsOf(filteredSortedRows(transactions, nullptr, c.query, TxSort::statement)), c.expected);
    }
}

TEST(ReviewRowsTest, SearchReusesBlobsOnlyWhenThereIsOnePerTransaction) {
    const std::vector<Transaction> transactions = {line(0, "Alpha", "1"), line(1, "Beta", "2")};
    // The first blob disagrees with its transaction on purpose: "alpha" finds nothing below, which
    // proves that the blobs were searched and not the rows.
    const std::vector<std::string> given = {"x", "beta"};
    EXPECT_EQ(idsOf(filteredSortedRows(transactions, &given, "beta", TxSort::statement)),
              (std::vector<std::int64_t>{1}));
    EXPECT_EQ(idsOf(filteredSortedRows(transactions, &given, "alpha", TxSort::statement)),
              (std::vector<std::int64_t>{}));
    // One blob for two transactions cannot be paired by position, so the list is ignored and
    // "beta" is found from the transaction itself.
    const std::vector<std::string> wrongCount = {"alpha"};
    EXPECT_EQ(idsOf(filteredSortedRows(transactions, &wrongCount, "beta", TxSort::statement)),
              (std::vector<std::int64_t>{1}));
}

TEST(ReviewRowsTest, DateSortsKeepStatementOrderForEqualDates) {
    const std::vector<Transaction> transactions = {line(0, "a", "1", {2024, 3, 2}),
                                                   line(1, "b", "1", {2024, 1, 9}),
                                                   line(2, "c", "1", {2024, 3, 2}),
                                                   line(3, "d", "1", {2023, 12, 31})};
    EXPECT_EQ(idsOf(filteredSortedRows(transactions, nullptr, "", TxSort::dateAscending)),
              (std::vector<std::int64_t>{3, 1, 0, 2}));
    // Descending is not the reverse of ascending, which would give 2, 0, 1, 3. Ids 0 and 2 share a
    // date and stay in statement order both ways.
    EXPECT_EQ(idsOf(filteredSortedRows(transactions, nullptr, "", TxSort::dateDescending)),
              (std::vector<std::int64_t>{0, 2, 1, 3}));
    EXPECT_EQ(idsOf(filteredSortedRows(transactions, nullptr, "", TxSort::statement)),
              (std::vector<std::int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(idsOf(sortedRows(transactions, TxSort::dateAscending)),
              (std::vector<std::int64_t>{3, 1, 0, 2}));
}

TEST(ReviewRowsTest, SortRawValuesAreTheCaseNames) {
    // Going through all cases means a new sort order is covered without a change here.
    for (const TxSort sort : platform::allCases<TxSort>)
        EXPECT_EQ(platform::fromRaw<TxSort>(rawValue(sort)), sort);
    // The start of a name such as dateAscending is not accepted in its place.
    EXPECT_EQ(platform::fromRaw<TxSort>("date"), std::nullopt);
}
}  // namespace
}  // namespace mirovan
