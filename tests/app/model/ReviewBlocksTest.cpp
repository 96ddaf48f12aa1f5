/*
 * Checks the texts, symbols, colours and identifiers derived from a converted statement for its
 * detail view. Each test fills in a small input by hand and compares what the functions make of
 * it, mostly through tables that vary a few inputs at a time. The tests go from the totals through
 * issues, header and column cards to the rows. Small helpers build fresh inputs, so no state is
 * shared and the order of the tests doesn't matter.
 */
#include "app/model/ReviewBlocks.h"

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Decimals.h"

namespace mirovan {
namespace {
// Leaves all but the status at its default, so a test states just the balances and counts its
// sentence depends on.
Reconciliation withStatus(ReconciliationStatus status) {
    Reconciliation reconciliation;
    reconciliation.status = status;
    return reconciliation;
}

TEST(ReviewBlocksTest, TotalsStatusBySentenceAndSign) {
    // The sentence follows the number of running balances checked: 0 drops the second half, 1
    // takes the singular "follows" and larger numbers take "follow".
    const std::tuple<std::int64_t, std::string> sentences[] = {
        {0, "Opening balance plus the transactions equals the closing balance."},
        {1,
         "Opening balance plus the transactions equals the closing balance, and 1 running balance follows."},
        {2,
         "Opening balance plus the transactions equals the closing balance, and 2 running balances follow."},
        {12,
         "Opening balance plus the transactions equals the closing balance, and 12 running balances follow."},
    };
    for (const auto& [checked, sentence] : sentences) {
        auto reconciliation = withStatus(ReconciliationStatus::balanced());
        // The closing balance selects these sentences. Without one the text says that no printed
        // closing balance exists, as the test after this one shows.
        reconciliation.closingBalance = dec("10");
        reconciliation.runningBalancesChecked = checked;
        const auto status = totalsStatus(reconciliation, "EUR");
        EXPECT_EQ(status.label, "Balanced");
        EXPECT_EQ(status.identifier, "detail.balancedBadge");
        EXPECT_EQ(status.symbol, (Symbol{"checkmark.circle.fill", Tint::green}));
        EXPECT_EQ(status.explanation, sentence);
    }

    // The label joins the stored difference, padded to two decimals, with the currency if it is
    // known. A difference of zero has no amount worth naming, so the label turns to words; 0.00 is
    // treated the same because the value counts and not its written form.
    const std::tuple<std::string, std::optional<std::string>, std::string> differences[] = {
        {"-12.5", "EUR", "Off by -12.50 EUR"},
        {"-12.5", std::nullopt, "Off by -12.50"},
        {"12.5", std::nullopt, "Off by 12.50"},  // the sign as stored, never the magnitude
        {"1234567.891", std::nullopt, "Off by 1,234,567.891"},
        {"0.005", "KWD", "Off by 0.005 KWD"},  // issue 81: never "Off by 0.00"
        {"0", "EUR", "Doesn't add up"},
        {"0.00", std::nullopt, "Doesn't add up"},
    };
    for (const auto& [difference, currency, label] : differences) {
        SCOPED_TRACE(label);
        const auto status =
            totalsStatus(withStatus(ReconciliationStatus::unbalanced(dec(difference))), currency);
        EXPECT_EQ(status.label, label);
        EXPECT_EQ(status.identifier, "detail.difference");
        EXPECT_EQ(status.symbol, (Symbol{"xmark.circle.fill", Tint::red}));
        // Just the beginning is fixed here, so the explanation may go on after it.
        EXPECT_TRUE(
            status.explanation.starts_with("The statement's numbers and the sum of its lines don't match."));
    }

    const auto cant = totalsStatus(withStatus(ReconciliationStatus::notCheckable()), "EUR");
    EXPECT_EQ(cant.label, "Can't check");
    EXPECT_EQ(cant.identifier, "detail.cantCheckBadge");
    EXPECT_EQ(cant.symbol, (Symbol{"questionmark.circle.fill", Tint::orange}));
    EXPECT_EQ(cant.explanation,
              "This statement shows no opening or closing balance to compare against, so the totals can't be "
              "verified.");
    // Issue 69: a one-line file showed its balances as read from the running balance beside a
    // sentence saying it shows none.
    auto fromLines = withStatus(ReconciliationStatus::notCheckable());
    // Both balances are present and the status is still not checkable: they were taken from the
    // lines, so comparing them with the same lines would prove nothing.
    fromLines.openingBalance = dec("1000");
    fromLines.closingBalance = dec("995.5");
    fromLines.balancesFromRunningBalance = true;
    EXPECT_EQ(
        totalsStatus(fromLines, "EUR").explanation,
        "The opening and closing balances come from the running balance of the lines themselves, so the "
        "totals can't be verified.");
    // Issue 69: a statement that can't be checked because lines were left out says so.
    EXPECT_EQ(
        totalsStatus(fromLines, "EUR", /*linesLeftOut=*/true).explanation,
        "Lines were left out of this statement, so the totals can't be verified from its running balance.");
}

// Issue 47: a statement balanced by its running balances alone claimed its opening and closing
// balances had been compared.
TEST(ReviewBlocksTest, SaysWhenOnlyRunningBalancesWereChecked) {
    // The columns are closing balance, whether the balances were read from the lines, running
    // balances checked, and sentence. A missing closing balance and one read from the lines both
    // count as not printed. With the number, "the line before it" changes to "the lines before
    // them".
    const std::tuple<std::optional<std::string>, bool, std::int64_t, std::string> cases[] = {
        {std::nullopt,
         false,
         1,
         "There is no printed closing balance to compare against, but 1 running balance follows from the "
         "line before it."},
        {"985.50",
         true,
         12,
         "There is no printed closing balance to compare against, but 12 running balances follow from the "
         "lines before them."},
    };
    for (const auto& [closing, fromRunningBalance, checked, sentence] : cases) {
        SCOPED_TRACE(sentence);
        auto reconciliation = withStatus(ReconciliationStatus::balanced());
        // Stays unset for nullopt, which stands for a statement without a closing balance.
        if (closing) reconciliation.closingBalance = dec(*closing);
        reconciliation.balancesFromRunningBalance = fromRunningBalance;
        reconciliation.runningBalancesChecked = checked;
        EXPECT_EQ(totalsStatus(reconciliation, "EUR").explanation, sentence);
    }

    auto reconciliation = withStatus(ReconciliationStatus::balanced());
    reconciliation.openingBalance = dec("1000");
    reconciliation.closingBalance = dec("985.5");
    reconciliation.computedClosing = dec("985.5");
    reconciliation.balancesFromRunningBalance = true;
    const auto figures = totalsFigures(reconciliation);
    // The labels of opening and closing name their origin. The computed closing keeps its plain
    // label, since it is calculated in either case.
    EXPECT_EQ(figures[0], (TotalsFigure{"Opening (running balance)", "1,000.00", Tint::primary}));
    EXPECT_EQ(figures[3], (TotalsFigure{"Closing (running balance)", "985.50", Tint::primary}));
    EXPECT_EQ(figures[4], (TotalsFigure{"Computed closing", "985.50", Tint::primary}));
}

TEST(ReviewBlocksTest, TotalsFiguresAlwaysFiveWithDashesForMissingBalances) {
    auto reconciliation = withStatus(ReconciliationStatus::notCheckable());
    reconciliation.closingBalance = dec("-1234.5");
    // A missing balance shows a dash, whereas the two sums show 0.00 when nothing was added. The
    // closing balance is negative and still has the primary tint; money in is the one coloured
    // figure.
    const auto figures = totalsFigures(reconciliation);
    const std::vector<TotalsFigure> expected = {
        {"Opening", "\u2014", Tint::primary},
        {"Money in", "0.00", Tint::green},
        {"Money out", "0.00", Tint::primary},
        {"Closing", "-1,234.50", Tint::primary},
        {"Computed closing", "\u2014", Tint::primary},
    };
    // Copied into a vector so that number, order and content are compared at once.
    EXPECT_EQ(std::vector<TotalsFigure>(figures.begin(), figures.end()), expected);

    // Zero and negative counts give no note at all, so no caller shows "0 edits".
    EXPECT_EQ(editNote(0), std::nullopt);
    EXPECT_EQ(editNote(-1), std::nullopt);
    EXPECT_EQ(editNote(1), "Totals include your 1 edit.");
    EXPECT_EQ(editNote(4), "Totals include your 4 edits.");
}

// Numbers the messages from 0, so the first row shows whether the given order was kept.
std::vector<Issue> someIssues(std::size_t count) {
    std::vector<Issue> issues;
    for (std::size_t index = 0; index < count; ++index) {
        issues.push_back(Issue{.message = "issue " + std::to_string(index)});
    }
    return issues;
}

TEST(ReviewBlocksTest, IssuesShownRowsAndToggle) {
    // Up to six issues are shown in full without a toggle. With seven, the collapsed list stops at
    // six and the toggle names the total of 7. The expanded flag has no effect at six or fewer, so
    // a list that has shrunk to three offers no "Show fewer".
    const std::tuple<std::size_t, bool, std::size_t, std::optional<std::string>> cases[] = {
        // issues, expanded, rows shown, toggle
        {0, false, 0, std::nullopt},
        {6, false, 6, std::nullopt},
        {7, false, 6, "Show all 7 issues"},
        {7, true, 7, "Show fewer"},
        {3, true, 3, std::nullopt},  // expanded, then rebuilt with fewer issues
        {9, false, 6, "Show all 9 issues"},
    };
    for (const auto& [count, expanded, shown, toggle] : cases) {
        SCOPED_TRACE(count);
        const auto issues = someIssues(count);
        const auto rows = shownIssues(issues, expanded);
        EXPECT_EQ(rows.size(), shown);
        // The first case has no rows, and front on an empty list is undefined.
        if (!rows.empty()) {
            EXPECT_EQ(rows.front().message, "issue 0");  // the given order
        }
        EXPECT_EQ(issuesToggleText(count, expanded), toggle);
        EXPECT_EQ(issuesHeader(count), "Issues (" + std::to_string(count) + ")");
    }

    // Either a row or a transaction is enough to lead to a line. Id 0 is valid, so the presence of
    // the value decides and not whether it differs from zero.
    EXPECT_FALSE(issueHasLine(Issue{}));
    EXPECT_TRUE(issueHasLine(Issue{.rowIndex = 4}));
    EXPECT_TRUE(issueHasLine(Issue{.transactionID = 0}));
    EXPECT_EQ(showLineLabel(Issue{.message = "Balance jumps."}), "Show the line for: Balance jumps.");

    EXPECT_EQ(severitySymbol(IssueSeverity::error), (Symbol{"xmark.octagon.fill", Tint::red}));
    EXPECT_EQ(severitySymbol(IssueSeverity::warning),
              (Symbol{"exclamationmark.triangle.fill", Tint::orange}));
    EXPECT_EQ(severitySymbol(IssueSeverity::info), (Symbol{"info.circle", Tint::secondary}));
}

TEST(ReviewBlocksTest, HeaderTitleAndFacts) {
    // Letters and digits remain and the last four are shown: ab-12 gives ab12, and a shorter
    // number such as 12 is shown whole. Dashes alone leave the bare ellipsis, while an absent or
    // empty number gives a dash.
    const std::tuple<std::optional<std::string>, std::string> accounts[] = {
        {"****1234", "\u20261234"},
        {"ab-12", "\u2026ab12"},
        {"12", "\u202612"},
        {"---", "\u2026"},
        {std::nullopt, "\u2014"},
        {"", "\u2014"},
    };
    for (const auto& [account, shown] : accounts) {
        const auto facts = headerFacts("march.pdf", StatementInfo{.accountNumber = account});
        // The facts have fixed places, in the order account, period, currency and file, and the
        // indices below rely on it.
        EXPECT_EQ(facts[0], (HeaderFact{"Account", shown}));
    }

    const StatementInfo known{.bankName = "Northwind Bank",
                              .currency = "EUR",
                              .periodStart = LocalDate{2024, 3, 1},
                              .periodEnd = LocalDate{2024, 3, 31}};
    // The bank's name is the title if it is known. The file name then remains visible as the last
    // fact, and without a bank it becomes the title itself.
    EXPECT_EQ(headerTitle("march.pdf", known), "Northwind Bank");
    const auto facts = headerFacts("march.pdf", known);
    EXPECT_EQ(facts[1], (HeaderFact{"Period", "2024-03-01 to 2024-03-31"}));
    EXPECT_EQ(facts[2], (HeaderFact{"Currency", "EUR"}));
    EXPECT_EQ(facts[3], (HeaderFact{"File", "march.pdf"}));

    EXPECT_EQ(headerTitle("march.pdf", StatementInfo{}), "march.pdf");
    EXPECT_EQ(headerFacts("march.pdf", StatementInfo{})[2].value, "\u2014");
    EXPECT_EQ(headerFacts("m.pdf", StatementInfo{.periodStart = LocalDate{2024, 3, 1}})[1].value,
              "from 2024-03-01");
}

// Row 1 has two cells for three columns, so column 2 has nothing to sample there. The transaction
// lists row 1 before row 0, which shows that samples follow the transaction's order and not the
// table's.
ConversionResult tableResult() {
    ConversionResult result;
    result.table.columns = {ColumnSpan{.header = ""}, ColumnSpan{.header = "Text"}, ColumnSpan{.header = ""}};
    result.table.rows = {TableRow{.cells = {"x", "y", "z"}}, TableRow{.cells = {" 2024-01-13\t", "   "}}};
    result.mapping.roles = {ColumnRole::date, ColumnRole::description, ColumnRole::amount};
    result.transactions = {Transaction{.id = 0, .rowIndices = {1, 0}}};
    return result;
}

TEST(ReviewBlocksTest, ColumnCardsTitlesLabelsAndSamples) {
    const auto result = tableResult();
    // The cards need one role for each column. Three match three here; with one role removed,
    // further down, they are not shown.
    EXPECT_TRUE(showsColumnCards(result));
    // Titles count columns from 1 for the reader, while identifiers keep the index from 0.
    EXPECT_EQ(columnTitle("", 0), "Column 1");
    EXPECT_EQ(columnTitle("Text", 1), "Text");
    EXPECT_EQ(columnTitle("", 2), "Column 3");
    EXPECT_EQ(columnIdentifier(0), "detail.column.0");
    EXPECT_EQ(columnIdentifier(2), "detail.column.2");
    // The spoken label includes the header if there is one; an empty header leaves the number and
    // the role.
    EXPECT_EQ(columnAccessibleLabel("Text", 1, ColumnRole::description), "Column 2, Text: Description");
    EXPECT_EQ(columnAccessibleLabel("", 1, ColumnRole::amount), "Column 2: Amount");

    std::vector<std::string_view> labels;
    // Walking the list of roles fixes their order as well as their words, so a role added to the
    // list fails here until its label is entered.
    for (const auto role : allColumnRoles) {
        labels.push_back(roleLabel(role));
    }
    EXPECT_EQ(labels,
              (std::vector<std::string_view>{"Date",
                                             "Value date",
                                             "Description",
                                             "Amount",
                                             "Money out (debit)",
                                             "Money in (credit)",
                                             "Balance",
                                             "Reference",
                                             "Ignore"}));
    EXPECT_EQ(dateOrderLabel(DateOrder::dmy), "Day/Month");
    EXPECT_EQ(dateOrderLabel(DateOrder::mdy), "Month/Day");
    EXPECT_EQ(dateOrderLabel(DateOrder::ymd), "Year first");

    // Samples come from the first transaction's first row; blank and missing cells give none.
    EXPECT_EQ(sampleValue(result, 0), "2024-01-13");
    // Column 1 holds only spaces in the sampled row and column 2 has no cell there. Row 0 would
    // offer y and z, but no other row is tried.
    EXPECT_EQ(sampleValue(result, 1), std::nullopt);
    EXPECT_EQ(sampleValue(result, 2), std::nullopt);

    auto lineBreak = result;
    lineBreak.table.rows[1].cells[1] = "\nA\n";
    EXPECT_EQ(sampleValue(lineBreak, 1), "\nA\n");  // line breaks are text

    auto noRows = result;
    // Row indices are checked before use. An empty list, 7 in a table of two rows, and -1 each
    // give no sample instead of a read out of range, and so does a result without transactions.
    noRows.transactions[0].rowIndices.clear();
    EXPECT_EQ(sampleValue(noRows, 0), std::nullopt);
    auto outside = result;
    outside.transactions[0].rowIndices = {7};
    EXPECT_EQ(sampleValue(outside, 0), std::nullopt);
    outside.transactions[0].rowIndices = {-1};
    EXPECT_EQ(sampleValue(outside, 0), std::nullopt);
    auto none = result;
    none.transactions.clear();
    EXPECT_EQ(sampleValue(none, 0), std::nullopt);

    auto fewerRoles = result;
    fewerRoles.mapping.roles.pop_back();
    EXPECT_FALSE(showsColumnCards(fewerRoles));

    auto comma = result;
    // A comma is chosen for the comma style alone. Another separator, such as the apostrophe
    // below, falls back to the point, so the choice has two possible values.
    EXPECT_EQ(decimalChoice(comma), ".");
    comma.mapping.numberStyle = NumberStyle::comma;
    EXPECT_EQ(decimalChoice(comma), ",");
    comma.mapping.numberStyle.decimalSeparator = "'";
    EXPECT_EQ(decimalChoice(comma), ".");
}

TEST(ReviewBlocksTest, RowMarkBackgroundAndBarByPrecedence) {
    // One row state with the three parts it should show. An absent value means that nothing is
    // drawn for that part.
    struct Case {
        RowState state;
        std::optional<std::string_view> mark;
        std::optional<Fill> background;
        std::optional<Tint> bar;
    };
    // Each part has its own precedence. For the mark, edited wins over flagged. For the
    // background, flashing wins over selected, and selected over flagged and edited. For the bar,
    // flagged wins over edited, and selection doesn't count. The first case therefore shows the
    // pencil on accent 0.18 beside a red bar.
    const Case cases[] = {
        {{.flagged = true, .edited = true, .selected = true},
         "pencil.circle.fill",
         Fill{Tint::accent, 0.18},
         Tint::red},
        {{.flagged = true, .selected = true},
         "exclamationmark.triangle.fill",
         Fill{Tint::accent, 0.18},
         Tint::red},
        {{.flagged = true, .flashing = true, .selected = true},
         "exclamationmark.triangle.fill",
         Fill{Tint::yellow, 0.35},
         Tint::red},
        {{.flagged = true}, "exclamationmark.triangle.fill", Fill{Tint::red, 0.14}, Tint::red},
        {{.edited = true}, "pencil.circle.fill", Fill{Tint::accent, 0.08}, Tint::accent},
        {{}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& [state, mark, background, bar] : cases) {
        const auto shown = rowMark(state);
        // The table compares the symbol's name; its tint and the help text are checked below, once
        // for each mark.
        EXPECT_EQ(shown ? std::optional(shown->symbol.name) : std::nullopt, mark);
        EXPECT_EQ(rowBackground(state), background);
        EXPECT_EQ(rowBar(state), bar);
    }
    EXPECT_EQ(rowMark({.edited = true}),
              (RowMark{{"pencil.circle.fill", Tint::accent}, "You edited this line"}));
    EXPECT_EQ(rowMark({.flagged = true}),
              (RowMark{{"exclamationmark.triangle.fill", Tint::red}, "Needs a look"}));
}

TEST(ReviewBlocksTest, RowCellsAndAccessibleLabel) {
    const Transaction coffee{.id = 3,
                             .date = LocalDate{2024, 1, 13},
                             .description = "Coffee Shop",
                             .amount = dec("-4.5"),
                             .balance = dec("995.5")};
    const auto cells = rowCells(coffee, {.edited = true});
    // The third cell is the page, which is absent because the row state names none. The negative
    // amount turns the tint red, while the balance has no tint of its own.
    EXPECT_EQ(cells, (RowCells{"2024-01-13", "Coffee Shop", std::nullopt, "-4.50", Tint::red, "995.50"}));
    EXPECT_EQ(rowAccessibleLabel(coffee, {}), "2024-01-13, Coffee Shop, amount -4.50, balance 995.50");
    // The additions come in a fixed order: page, edited, needs a look. Both flags are spoken,
    // although the row's mark has room for just one of them.
    EXPECT_EQ(rowAccessibleLabel(coffee, {.flagged = true, .edited = true, .page = 2}),
              "2024-01-13, Coffee Shop, amount -4.50, balance 995.50, page 2, edited, needs a look");

    auto noBalance = coffee;
    noBalance.balance.reset();
    noBalance.amount = dec("1234");
    // Page 0 is a given value and is shown as 0, unlike the absent page above.
    const auto plain = rowCells(noBalance, {.page = 0});
    EXPECT_EQ(plain.balance, "\u2014");
    EXPECT_EQ(plain.page, "0");
    EXPECT_EQ(plain.amount, "1,234.00");
    EXPECT_EQ(plain.amountTint, Tint::primary);
    // The cell shows a dash for the missing balance, but the label leaves the balance out. The
    // state here is empty, so no page is read out either.
    EXPECT_EQ(rowAccessibleLabel(noBalance, {}), "2024-01-13, Coffee Shop, amount 1,234.00");
}
}  // namespace
}  // namespace mirovan
