/*
 * Checks how TableBuilder::fromCSV turns rows of text cells into a StatementTable with columns,
 * transaction rows and other lines. The tests follow one decision: which row heads the table, if
 * one does. Lines above that header, and the header itself, are expected among the other lines,
 * and the lines below it among the rows, apart from repeated headers and closing small print.
 * Without a table, the lines with text come back as other lines. The y of a line is its running
 * number among the lines with text, so the tests use it to tell which input row ended up where.
 */
#include "engine/table/TableBuilder.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mirovan {
namespace {
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Rows = std::vector<std::vector<std::string>>;
using Cells = std::vector<std::string>;

// One text per column, in column order, with an empty string for a column without a heading. The
// length of the result therefore also checks the table's width.
std::vector<std::string> headers(const StatementTable& table) {
    std::vector<std::string> texts;
    for (const ColumnSpan& column : table.columns) texts.push_back(column.header);
    return texts;
}

// Reduces rows to their y values, so a single comparison shows which input lines were kept and in
// which order. The values are small whole numbers, so comparing doubles exactly is sound.
std::vector<double> positions(const std::vector<TableRow>& rows) {
    std::vector<double> ys;
    for (const TableRow& row : rows) ys.push_back(row.y);
    return ys;
}

// The simplest table fixes the coordinates the other tests rely on: column i spans i to i + 1, the
// page is 0 and the confidence is 1.0. The header line takes number 0, so the first transaction
// has y 1.
TEST(TableBuilderCSVTest, BuildsColumnsFromTheHeaderRow) {
    const StatementTable table = TableBuilder::fromCSV(
        {{"Date", "Description", "Amount"}, {"03/01/2024", "Coffee", "4.50"}, {"04/01/2024", "Bus", "2.80"}});
    EXPECT_THAT(table.columns,
                ElementsAre(ColumnSpan{.minX = 0, .maxX = 1, .header = "Date"},
                            ColumnSpan{.minX = 1, .maxX = 2, .header = "Description"},
                            ColumnSpan{.minX = 2, .maxX = 3, .header = "Amount"}));
    EXPECT_THAT(table.rows,
                ElementsAre(TableRow{.page = 0,
                                     .y = 1,
                                     .cells = {"03/01/2024", "Coffee", "4.50"},
                                     .text = "03/01/2024 Coffee 4.50",
                                     .confidence = 1.0},
                            TableRow{.page = 0,
                                     .y = 2,
                                     .cells = {"04/01/2024", "Bus", "2.80"},
                                     .text = "04/01/2024 Bus 2.80",
                                     .confidence = 1.0}));
    // The header is reported twice, as the columns' headings and as an other line, so the line's
    // text is not lost from the result.
    EXPECT_THAT(table.otherLines,
                ElementsAre(TableRow{.page = 0,
                                     .y = 0,
                                     .cells = {"Date", "Description", "Amount"},
                                     .text = "Date Description Amount",
                                     .confidence = 1.0}));
}

// The line of three empty cells gets no number and appears nowhere: the title is 0, the header 1
// and the transaction 2, although the transaction is the fourth input row.
TEST(TableBuilderCSVTest, NumbersOnlyRowsWithTextAndKeepsTitlesAsOtherLines) {
    const StatementTable table = TableBuilder::fromCSV({{"Account statement"},
                                                        {"", "", ""},
                                                        {"Date", "Description", "Amount"},
                                                        {"03/01/2024", "Coffee", "4.50"}});
    EXPECT_EQ(positions(table.otherLines), (std::vector<double>{0, 1}));
    EXPECT_EQ(table.otherLines[0].text, "Account statement");
    // Other lines are padded to the table's width as well, so the one-cell title gets two empty
    // cells.
    EXPECT_THAT(table.otherLines[0].cells, ElementsAre("Account statement", "", ""));
    EXPECT_EQ(table.otherLines[1].text, "Date Description Amount");
    EXPECT_EQ(positions(table.rows), (std::vector<double>{2}));
}

// The heading is found by its place directly above the first transaction, not by its words. The
// bank's line above it does not become part of the header and joins it in the other lines, which
// makes two.
TEST(TableBuilderCSVTest, TakesTheRowAboveTheDataAsAHeaderWithoutKnownWords) {
    const StatementTable table = TableBuilder::fromCSV(
        {{"Bank of Nowhere"}, {"When", "What", "How much"}, {"2024-03-01", "Coffee", "4.50"}});
    EXPECT_THAT(headers(table), ElementsAre("When", "What", "How much"));
    EXPECT_EQ(table.otherLines.size(), 2u);
    EXPECT_EQ(table.rows.size(), 1u);
}

// "12.50" rules out the line directly above the transaction, and the search does not climb on to
// the "When" line. The table still has three columns, but their headings are empty. Both upper
// lines become other lines, so the transaction keeps number 2.
TEST(TableBuilderCSVTest, LeavesHeadersEmptyWhenTheRowAboveTheDataHoldsMoney) {
    const StatementTable table = TableBuilder::fromCSV(
        {{"When", "What", "How much"}, {"Total", "", "12.50"}, {"2024-03-01", "Coffee", "4.50"}});
    EXPECT_THAT(headers(table), ElementsAre("", "", ""));
    EXPECT_EQ(table.otherLines.size(), 2u);
    EXPECT_EQ(positions(table.rows), (std::vector<double>{2}));
}

// A transaction on the first line leaves no place for a header above it. The header words on the
// second line are not taken up as headings, and that line is kept as a row.
TEST(TableBuilderCSVTest, StartsAtRowZeroWithoutAHeader) {
    const StatementTable table =
        TableBuilder::fromCSV({{"2024-03-01", "Coffee", "4.50"}, {"Date", "Description", "Amount"}});
    EXPECT_THAT(headers(table), ElementsAre("", "", ""));
    EXPECT_THAT(table.otherLines, IsEmpty());
    EXPECT_EQ(table.rows.size(), 2u);  // nothing to repeat, so nothing is dropped
}

TEST(TableBuilderCSVTest, HeadsTheTableWithTheHeaderWhoseRowsFollowIt) {
    // A preamble of keys over one row of the statement's values was taken as the header, and its
    // values as the first transaction.
    const Rows table = {{"Buchungstag", "Verwendungszweck", "Betrag"},
                        {"02.04.2024", "Miete", "-950,00"},
                        {"03.04.2024", "Gehalt", "2.450,00"}};
    // Takes the preamble by value, so each case appends the shared table to its own copy and
    // `table` stays unchanged for the cases after it.
    const auto with = [&](Rows above) {
        above.insert(above.end(), table.begin(), table.end());
        return above;
    };
    // Here otherLines holds the expected texts in input order. The real header comes last, because
    // it too is an other line.
    const struct {
        const char* name;
        Rows rows;
        std::vector<std::string> otherLines;
    } cases[] = {
        // Each key is read with its value.
        {"keys over values",
         with({{"Ums\u00E4tze ab", "Enddatum", "Saldo", "W\u00E4hrung"},
               {"01.04.2024", "30.04.2024", "2.868,39", "EUR"},
               {"", "", "", ""}}),
         {"Ums\u00E4tze ab 01.04.2024",
          "Enddatum 30.04.2024",
          "Saldo 2.868,39",
          "W\u00E4hrung EUR",
          "Buchungstag Verwendungszweck Betrag"}},
        {"values without keys",
         with({{"Saldo am", "30.04.2024", "2.868,39"}}),
         {"Saldo am 30.04.2024 2.868,39", "Buchungstag Verwendungszweck Betrag"}},
        {"key and value lines",
         with({{"Kontonummer", "1234567890"}, {"Enddatum", "30.04.2024"}}),
         {"Kontonummer 1234567890", "Enddatum 30.04.2024", "Buchungstag Verwendungszweck Betrag"}},
        {"no preamble", table, {"Buchungstag Verwendungszweck Betrag"}},
    };
    // In the first case four keys over four values become four lines, each key joined to the value
    // in its column, and the blank line adds none. With the header that makes five other lines.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const StatementTable built = TableBuilder::fromCSV(CSVRows(each.rows));
        EXPECT_EQ(headers(built).at(0), "Buchungstag");
        std::vector<std::string> others;
        for (const TableRow& line : built.otherLines) others.push_back(line.text);
        EXPECT_EQ(others, each.otherLines);
        // ASSERT leaves the whole test when it fails, so the cell below is not read from a missing
        // row, but the cases after this one do not run either.
        ASSERT_EQ(built.rows.size(), 2u);
        EXPECT_EQ(built.rows[0].cells.at(0), "02.04.2024");
    }

    // A header printed again over a later section heads the same table, however few rows the
    // first section holds.
    const StatementTable sections = TableBuilder::fromCSV({{"Date", "Description", "Amount"},
                                                           {"03/01/2024", "Coffee", "4.50"},
                                                           {"Date", "Description", "Amount"},
                                                           {"04/01/2024", "Bus", "2.80"},
                                                           {"05/01/2024", "Tea", "1.80"}});
    // The repeated header uses up number 2 without becoming a row, hence the gap between 1 and 3.
    EXPECT_EQ(positions(sections.rows), (std::vector<double>{1, 3, 4}));
}

// A section line or a pending row without a date, between the rows or above them, was taken for the
// header of a second table: the rows above it went to the other lines and the columns took the
// section line's texts.
TEST(TableBuilderCSVTest, KeepsEveryLineBetweenTheRowsInTheTable) {
    const Cells header = {"Date", "Description", "Credit", "Debit", "Balance"};
    const Cells shopA = {"30/09/2015", "Shop A", "", "10.99", "989.01"};
    // Two cells in a five-column table, with a date inside the second cell but not at its start.
    const Cells section = {"Posted transactions", "since 02/10/2015"};
    // As wide as a transaction and with an amount, but without a date. In the second case it
    // stands directly above the first dated row, where a line can be taken as the header, yet the
    // real header must win.
    const Cells pending = {"Pending", "Pending", "Shop B", "", "29.7"};
    const Cells shopC = {"03/10/2015", "Shop C", "", "20.00", "969.01"};
    const Cells salary = {"04/10/2015", "Salary", "500.00", "", "1469.01"};
    const struct {
        const char* name;
        Rows rows;
    } cases[] = {
        {"section line after the first row", {header, shopA, section, shopC, salary}},
        {"pending row above the rows", {header, pending, shopA, shopC, salary}},
        {"pending row after the first row", {header, shopA, pending, shopC, salary}},
        {"section line and pending row", {header, shopA, section, pending, shopC, salary}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const StatementTable built = TableBuilder::fromCSV(CSVRows(each.rows));
        // Compares all five headings, so a header taken from the two-cell section line or from the
        // pending row would show up here.
        EXPECT_EQ(headers(built), header);
        EXPECT_EQ(built.otherLines.size(), 1u);
        // Only the header leaves the rows. With both the section line and the pending row there
        // are six input lines, so five rows are expected.
        EXPECT_EQ(built.rows.size(), each.rows.size() - 1);
    }
}

// Information above the real header: keys over one row of values above a table of one
// transaction, with a line between them or without; a row of `key : value` cells; a card export's
// wider first heading over its limit line.
TEST(TableBuilderCSVTest, SetsInformationAboveTheRealHeaderAside) {
    // The preamble has five columns and the real header four, so the widest line is not the one
    // that heads the table.
    const Cells keys = {"Ums\u00E4tze ab", "Enddatum", "Kontonummer", "Saldo", "W\u00E4hrung"};
    const Cells values = {"01.04.2024", "30.04.2024", "1234567890", "2.868,39", "EUR"};
    const Cells header = {"Buchungstag", "Wertstellung", "Verwendungszweck", "Betrag"};
    const Cells rent = {"02.04.2024", "02.04.2024", "Miete", "-950,00"};
    const Cells salary = {"03.04.2024", "03.04.2024", "Gehalt", "2.450,00"};
    // The lines expected from pairing keys and values column by column: the third key with the
    // third value gives "Kontonummer 1234567890".
    const std::vector<std::string> preamble = {"Ums\u00E4tze ab 01.04.2024",
                                               "Enddatum 30.04.2024",
                                               "Kontonummer 1234567890",
                                               "Saldo 2.868,39",
                                               "W\u00E4hrung EUR"};
    const Cells options = {"Weitere gew\u00E4hlte Suchoptionen:", "keine"};
    const struct {
        const char* name;
        Rows rows;
        // Rows expected below the real header. The values line starts with a date and holds an
        // amount, so counting it as a transaction would make this number one too high.
        std::size_t rowCount;
    } cases[] = {
        {"one transaction", {keys, values, header, rent}, 1},
        {"a line after the values", {keys, values, options, header, rent, salary}, 2},
        {"a line after the values, one transaction", {keys, values, options, header, rent}, 1},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const StatementTable built = TableBuilder::fromCSV(CSVRows(each.rows));
        EXPECT_EQ(headers(built).at(0), "Buchungstag");
        std::vector<std::string> others;
        for (const TableRow& line : built.otherLines) others.push_back(line.text);
        // A superset is enough, because the other lines also hold the real header and, in two
        // cases, the options line. Their order is not checked here.
        EXPECT_THAT(others, ::testing::IsSupersetOf(preamble));
        EXPECT_EQ(built.rows.size(), each.rowCount);
    }

    // The first line's dates stand behind their keys, inside the cells. It must neither head the
    // table nor count as a row, which leaves the two dated lines.
    const StatementTable keyValue = TableBuilder::fromCSV(
        {{"Bank code : 1001", "Download start date : 01/04/2020", "Download end date : 30/04/2020"},
         {"Date", "Label", "Debit", "Credit"},
         {"02/04/2020", "Rent", "950.00", ""},
         {"03/04/2020", "Salary", "", "2450.00"}});
    EXPECT_THAT(headers(keyValue), ElementsAre("Date", "Label", "Debit", "Credit"));
    EXPECT_EQ(keyValue.rows.size(), 2u);

    // The first heading has five cells and the real one four. The table keeps the width of its
    // longest line, so a fifth column with an empty heading remains. The limit line holds an
    // amount but is not a row. In the literals, a universal character name takes exactly four hex
    // digits, so the D after the accented E stays a letter.
    const StatementTable card =
        TableBuilder::fromCSV({{"FECHA", "CONCEPTO", "LOCALIDAD", "SIT. MOV.", "IMPORTE"},
                               {"L\u00CDMITE DE CR\u00C9DITO", "3.000,00"},
                               {"FECHA", "CONCEPTO", "LOCALIDAD", "IMPORTE"},
                               {"02/04/2024", "MERCADONA", "MADRID", "-45,20"},
                               {"03/04/2024", "REPSOL", "TOLEDO", "-60,00"}});
    EXPECT_THAT(headers(card), ElementsAre("FECHA", "CONCEPTO", "LOCALIDAD", "IMPORTE", ""));
    EXPECT_EQ(card.rows.size(), 2u);

    // A statement of one transaction with its totals under a heading of their own keeps its header.
    const StatementTable totals = TableBuilder::fromCSV({{"Date", "Description", "Amount"},
                                                         {"03/01/2024", "Coffee", "-4.50"},
                                                         {"Total debits", "Total credits"},
                                                         {"4.50", "0.00"}});
    EXPECT_THAT(headers(totals), ElementsAre("Date", "Description", "Amount"));
    // The transaction, the totals' heading and the totals' values: the lines below the header stay
    // rows even though two of them have no date.
    EXPECT_EQ(totals.rows.size(), 3u);
}

// Four sentences of small print after three rows made the date column too thin to be one.
TEST(TableBuilderCSVTest, KeepsSmallPrintAfterTheRowsOutOfTheTable) {
    // By line number: 0 is the header, 1, 3 and 4 are full transactions, 2 is a section line, 5
    // carries on a description, 6 is a dated line in a single cell, and 7 to 10 are small print.
    // The last sentence has two empty cells after it and must be treated like the others.
    const Rows statement = {{"Date", "Description", "Amount"},
                            {"01/03/2024", "Coffee", "-3.50"},
                            {"Pending"},
                            {"02/03/2024", "Bus", "-2.80"},
                            {"03/03/2024", "Salary", "1500.00"},
                            {"", "Salary for March"},
                            {"04/03/2024 TESCO STORES 14 948.20 DR"},
                            {"The data in this file is provided for your own use."},
                            {"Balances shown do not include pending transactions."},
                            {"Please contact us if you do not recognise a transaction."},
                            {"Thank you for banking with us.", "", ""}};
    const StatementTable built = TableBuilder::fromCSV(CSVRows(statement));
    // A section line between the rows, a description carried on after them and a dated line stay rows.
    EXPECT_EQ(positions(built.rows), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(positions(built.otherLines), (std::vector<double>{0, 7, 8, 9, 10}));
}

TEST(TableBuilderCSVTest, DropsRepeatedHeaderRows) {
    const StatementTable table = TableBuilder::fromCSV({{"Date", "Description", "Amount"},
                                                        {"03/01/2024", "Coffee", "4.50"},
                                                        {"DATE", "DESCRIPTION", "AMOUNT"},
                                                        {"Date", "Description"},
                                                        {"04/01/2024", "Bus", "2.80"}});
    EXPECT_EQ(positions(table.rows), (std::vector<double>{1, 3, 4}));
}

TEST(TableBuilderCSVTest, DropsRepeatedHeadersInAnyScript) {
    const StatementTable table = TableBuilder::fromCSV({{"Datum", "Übersicht", "Betrag"},
                                                        {"03.01.2024", "Kaffee", "4,50"},
                                                        {"DATUM", "ÜBERSICHT", "BETRAG"}});
    EXPECT_EQ(positions(table.rows), (std::vector<double>{1}));
}

TEST(TableBuilderCSVTest, RecognisesTransactionRowsByDateAndAmount) {
    // An amount needs a decimal point or comma with a digit on at least one side: "-.5" and "+5."
    // pass, while "." and "45" do not. A second point, as in "1.2.3", spoils it, but an exponent
    // is accepted. In a cell with several words the last piece decides.
    const std::tuple<std::string, bool> cases[] = {
        {"45", false},  // a whole number is no amount
        {"45.00", true},
        {"-4.5", true},
        {"4,50", true},
        {"1.5e3", true},
        {"Coffee 4.50", true},  // the last piece is money
        {"4.50 Coffee", false},
        {"1.2.3", false},
        {"-.5", true},
        {"+5.", true},
        {".", false},
    };
    for (const auto& [amount, isTransaction] : cases) {
        SCOPED_TRACE(amount);
        // Without a transaction row and without header words there is no table at all.
        const StatementTable table =
            TableBuilder::fromCSV({{"When", "What", "How much"}, {"2024-03-01", "x", amount}});
        EXPECT_EQ(table.rows.size(), isTransaction ? 1u : 0u);
        // Rows and columns come and go together: a rejected amount leaves no table at all rather
        // than an empty one with headings.
        EXPECT_EQ(table.columns.empty(), !isTransaction);
    }
}

// "Date" and "Amount" do not save a line when another of its cells starts with a date. With no
// transaction to fall back on, both lines become other lines.
TEST(TableBuilderCSVTest, ScoresHeadersOnlyWithoutDatesOrMoney) {
    // A cell starting with a date spoils the row as a header.
    const StatementTable dated =
        TableBuilder::fromCSV({{"Date", "01/03/2024 Opening", "Amount"}, {"x", "y", "z"}});
    EXPECT_THAT(dated.columns, IsEmpty());
    EXPECT_EQ(dated.otherLines.size(), 2u);
    // "Balance at 01/03/2024" does not start with a date and counts as a header cell.
    const StatementTable balance = TableBuilder::fromCSV({{"Date", "Balance at 01/03/2024"}, {"x", "y"}});
    EXPECT_THAT(headers(balance), ElementsAre("Date", "Balance at 01/03/2024"));
    EXPECT_EQ(balance.rows.size(), 1u);  // a header without data rows: every row after it
}

// The longest line sets the width, here five cells against a header of four. Shorter rows are
// filled up with empty cells, and the extra column gets an empty heading.
TEST(TableBuilderCSVTest, PadsShortRowsAndKeepsLongOnes) {
    const StatementTable table = TableBuilder::fromCSV({{"Date", "Description", "Amount", "Balance"},
                                                        {"03/01/2024", "", "4.50"},
                                                        {"04/01/2024", "Bus", "2.80", "10.00", "note"}});
    EXPECT_THAT(table.columns, ::testing::SizeIs(5));
    EXPECT_THAT(table.rows[0].cells, ElementsAre("03/01/2024", "", "4.50", "", ""));
    // Empty cells are skipped when the text is joined, so there is one space between the date and
    // the amount, not two.
    EXPECT_EQ(table.rows[0].text, "03/01/2024 4.50");
    EXPECT_THAT(table.rows[1].cells, ElementsAre("04/01/2024", "Bus", "2.80", "10.00", "note"));
    EXPECT_EQ(table.columns[4].header, "");
}

// A date and an amount within a single cell do not make a table when no line has a second cell.
// The line without cells gets no number, so the last line is 1.
TEST(TableBuilderCSVTest, MakesEveryRowAnOtherLineWithoutATable) {
    const StatementTable narrow = TableBuilder::fromCSV({{"Statement"}, {}, {"03/01/2024 Coffee 4.50"}});
    EXPECT_THAT(narrow.columns, IsEmpty());
    EXPECT_THAT(narrow.rows, IsEmpty());
    EXPECT_EQ(positions(narrow.otherLines), (std::vector<double>{0, 1}));
    EXPECT_THAT(narrow.otherLines[1].cells, ElementsAre("03/01/2024 Coffee 4.50"));

    // Two columns alone are not enough either: there is no known heading and no transaction.
    const StatementTable plain = TableBuilder::fromCSV({{"a", "b"}, {"c", "d"}});
    EXPECT_THAT(plain.columns, IsEmpty());
    EXPECT_EQ(plain.otherLines.size(), 2u);

    // Empty input gives a default-constructed result rather than an error.
    EXPECT_EQ(TableBuilder::fromCSV({}), StatementTable{});
    // A cell of spaces is text: the row is kept.
    EXPECT_EQ(TableBuilder::fromCSV({{" "}}).otherLines.size(), 1u);
}
}  // namespace
}  // namespace mirovan
