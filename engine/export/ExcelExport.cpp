/*
 * Builds an Excel workbook with one sheet of transactions and one sheet of summary figures. The
 * rows of both sheets are assembled first from the export context, then moved into sheet
 * definitions with their columns, and the writer turns those into bytes. Amounts and balances
 * become numeric cells so that the workbook can calculate with them, and missing values become
 * empty cells. Calendar dates are converted in UTC throughout.
 */
#include <charconv>
#include <optional>
#include <vector>

#include "engine/export/Exporter.h"
#include "workbook/XLSXWriter.h"

namespace mirovan::Exporter {
namespace {
using workbook::XLSXCell;
using workbook::XLSXColumn;
using workbook::XLSXSheet;

/// The amount as the workbook shows it: written with the export's digits, then read as a double
/// with `from_chars`, which ignores the process locale; 0 when the text cannot be read.
double workbookNumber(const platform::Decimal& value, int digits) {
    // Formatting first rounds exactly as the text exports do, so 12.5 with two digits passes
    // through "12.50" and the workbook agrees with them.
    const std::string text = decimalText(value, digits, ".");
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be consumed; a number followed by leftover characters counts as
    // unreadable.
    return error == std::errc() && end == text.data() + text.size() ? number : 0;
}

// A missing value leaves the cell empty, because a 0 would look like a stated balance.
XLSXCell numberCell(const std::optional<platform::Decimal>& value, int digits) {
    return value ? XLSXCell::number(workbookNumber(*value, digits)) : XLSXCell::empty();
}

// The cell holds the instant at which the day starts in `zone`. The workbook writer is given the
// same zone, so both sides agree on which day that instant belongs to.
XLSXCell dateCell(const std::optional<LocalDate>& date, const workbook::TimeZone& zone) {
    if (!date) return XLSXCell::empty();
    return XLSXCell::date(
        zone.startOfDay(date->year, static_cast<int>(date->month), static_cast<int>(date->day)));
}

void appendSummaryRow(std::string label, XLSXCell value, std::vector<XLSXSheet::Row>& rows) {
    rows.push_back({XLSXCell::text(std::move(label)), std::move(value)});
}

/// The sum of the amounts on one side of zero; none in the unlikely case it does not fit.
std::optional<platform::Decimal> sideTotal(std::span<const Transaction> transactions, int side) {
    platform::Decimal total;
    for (const Transaction& transaction : transactions) {
        // `side` is compared with the sign directly, so callers pass 1 or -1. Amounts of 100.00,
        // -30.00 and -20.00 total 100.00 for side 1 and -50.00 for side -1; zero amounts count for
        // neither.
        if (transaction.amount.sign() != side) continue;
        const auto next = total.adding(transaction.amount);
        // Returning none keeps a partial sum from passing as the total; the summary then shows an
        // empty cell.
        if (!next) return std::nullopt;
        total = *next;
    }
    return total;
}
}  // namespace

Bytes xlsx(const ExportContext& context) {
    const workbook::TimeZone utc("UTC");
    const int digits = context.digits;

    std::vector<XLSXSheet::Row> transactionRows;
    transactionRows.reserve(context.transactions.size());
    for (const Transaction& transaction : context.transactions) {
        // Cells are matched to columns by position, so this order must follow the column list of
        // the Transactions sheet below.
        transactionRows.push_back({
            dateCell(transaction.date, utc),
            XLSXCell::text(transaction.description),
            XLSXCell::number(workbookNumber(transaction.amount, digits)),
            numberCell(transaction.balance, digits),
            XLSXCell::text(transaction.reference.value_or("")),
        });
    }

    // Taken once, so that the opening and closing rows come from the same reading of the signs.
    const ExportBalances balances = context.balances();
    std::vector<XLSXSheet::Row> summaryRows;
    appendSummaryRow("Bank", XLSXCell::text(context.input.info.bankName.value_or("")), summaryRows);
    appendSummaryRow("Account (last 4)", XLSXCell::text(context.accountID()), summaryRows);
    appendSummaryRow("Currency", XLSXCell::text(context.currency), summaryRows);
    appendSummaryRow("Period start", dateCell(context.periodStart(), utc), summaryRows);
    appendSummaryRow("Period end", dateCell(context.periodEnd(), utc), summaryRows);
    appendSummaryRow("Opening balance", numberCell(balances.opening, digits), summaryRows);
    appendSummaryRow("Total in", numberCell(sideTotal(context.transactions, 1), digits), summaryRows);
    appendSummaryRow("Total out", numberCell(sideTotal(context.transactions, -1), digits), summaryRows);
    appendSummaryRow("Closing balance", numberCell(balances.closing, digits), summaryRows);
    appendSummaryRow(
        "Transactions", XLSXCell::number(static_cast<double>(context.transactions.size())), summaryRows);

    // The row vectors are moved from here and must not be read afterwards.
    const std::vector<XLSXSheet> sheets = {
        XLSXSheet("Transactions",
                  {
                      {.title = "Date", .width = 12, .wrap = false},
                      {.title = "Description", .width = 60, .wrap = true},
                      {.title = "Amount", .width = 14, .wrap = false},
                      {.title = "Balance", .width = 14, .wrap = false},
                      {.title = "Reference", .width = 24, .wrap = false},
                  },
                  std::move(transactionRows)),
        XLSXSheet(
            "Summary",
            {{.title = "Item", .width = 24, .wrap = false}, {.title = "Value", .width = 24, .wrap = false}},
            std::move(summaryRows)),
    };
    const workbook::XLSXWriter writer{
        .timeZone = utc,
        .modified = context.input.generatedAt,
        .title = "Bank statement",
        .creator = "Mirovan",
        .cancellation = nullptr,
    };
    return writer.data(sheets);
}
}  // namespace mirovan::Exporter
