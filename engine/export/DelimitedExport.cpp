/*
 * Turns a statement's transactions into delimited text, in one configurable CSV layout and four
 * fixed layouts for budgeting and accounting imports. Each exporter builds the whole table in
 * memory as rows of strings, header first, and hands it to delimitedText, which quotes fields
 * where needed and returns the bytes. Descriptions and references pass through spreadsheetSafeText
 * on the way in, while dates and amounts are formatted directly. The exporters only read the
 * context and keep no state between calls.
 */
#include <algorithm>

#include "engine/export/Exporter.h"

namespace mirovan::Exporter {
namespace {
using Row = std::vector<std::string>;

std::string isoDate(const LocalDate& date) {
    return formatDate(date.year, date.month, date.day, "yyyy-MM-dd");
}

// The fixed layouts write a point whatever the decimal separator option says; only csv honours
// that option.
std::string amountText(const ExportContext& context, const platform::Decimal& amount) {
    return decimalText(amount, context.digits, ".");
}

// A missing reference becomes an empty cell, so the row keeps its column count.
std::string referenceText(const Transaction& transaction) {
    return transaction.reference ? spreadsheetSafeText(*transaction.reference) : std::string();
}

// A delimiter, quote or line break inside a field would otherwise be read as structure, and outer
// spaces may be trimmed by a reader. Empty fields return first, which also makes front() and
// back() valid below.
bool needsQuotes(std::string_view field, std::string_view delimiter) {
    if (field.empty()) return false;
    // Searching for an empty delimiter matches at position 0, which would quote every non-empty
    // field.
    if (!delimiter.empty() && field.find(delimiter) != std::string_view::npos) return true;
    return field.find_first_of("\"\n\r") != std::string_view::npos || field.front() == ' ' ||
           field.back() == ' ';
}

void appendField(std::string& out, std::string_view field, std::string_view delimiter) {
    if (!needsQuotes(field, delimiter)) {
        out += field;
        return;
    }
    out += '"';
    // A quote inside the field is doubled, so a"b is written as "a""b".
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}
}  // namespace

// Cleaning runs first, so the test sees the character that will really lead the cell: "  =A1" is
// trimmed to "=A1" and then written as "'=A1". Amounts must not come through here, because the
// minus of -5.00 would gain an apostrophe and the number would become text.
std::string spreadsheetSafeText(std::string_view text) {
    std::string cleaned = cleanExportText(text);
    // Spreadsheets run a cell that starts like a formula; the apostrophe keeps it text.
    if (!cleaned.empty() && std::string_view("=+-@\t\r").find(cleaned.front()) != std::string_view::npos) {
        cleaned.insert(cleaned.begin(), '\'');
    }
    return cleaned;
}

// Rows are written at whatever length they have, so a caller must give each row as many cells as
// its header. Every row ends in CRLF, the last one included.
Bytes delimitedText(const std::vector<Row>& rows, std::string_view delimiter, bool byteOrderMark) {
    // The three bytes are the UTF-8 byte order mark, from which spreadsheet programs recognise the
    // encoding.
    std::string text = byteOrderMark ? "\xEF\xBB\xBF" : "";
    for (const Row& row : rows) {
        for (std::size_t index = 0; index < row.size(); ++index) {
            if (index > 0) text += delimiter;
            appendField(text, row[index], delimiter);
        }
        text += "\r\n";
    }
    return Bytes(text.begin(), text.end());
}

Bytes csv(const ExportContext& context) {
    const ExportOptions& options = context.options;
    const auto transactions = context.transactions;
    // Both column flags are settled before any row is built, and they must steer the header and
    // the rows alike, or cells would slip under the wrong heading.
    const bool hasBalance = options.includeBalance &&
                            std::any_of(transactions.begin(), transactions.end(), [](const Transaction& t) {
                                return t.balance.has_value();
                            });
    // An empty reference counts as none, so a statement with only empty ones gets no Reference
    // column.
    const bool hasReference = std::any_of(transactions.begin(), transactions.end(), [](const Transaction& t) {
        return t.reference && !t.reference->empty();
    });
    const std::string& separator = options.csvDecimalSeparator;
    // A delimiter equal to the decimal separator would split every amount.
    const std::string delimiter = options.csvDelimiter == separator ? ";" : options.csvDelimiter;

    std::vector<Row> rows;
    rows.reserve(transactions.size() + 1);
    Row header = {"Date", "Description", "Amount"};
    if (hasBalance) header.emplace_back("Balance");
    if (hasReference) header.emplace_back("Reference");
    rows.push_back(std::move(header));
    for (const Transaction& transaction : transactions) {
        const LocalDate& date = transaction.date;
        Row row = {formatDate(date.year, date.month, date.day, options.csvDatePattern),
                   spreadsheetSafeText(transaction.description),
                   decimalText(transaction.amount, context.digits, separator)};
        // Once the column exists, a transaction without a balance still gets an empty cell to hold
        // its place.
        if (hasBalance) {
            row.push_back(transaction.balance ? decimalText(*transaction.balance, context.digits, separator)
                                              : "");
        }
        if (hasReference) row.push_back(referenceText(transaction));
        rows.push_back(std::move(row));
    }
    return delimitedText(rows, delimiter, /*byteOrderMark=*/true);
}

Bytes ynab(const ExportContext& context) {
    std::vector<Row> rows{{"Date", "Payee", "Memo", "Outflow", "Inflow"}};
    rows.reserve(context.transactions.size() + 1);
    for (const Transaction& transaction : context.transactions) {
        const auto& amount = transaction.amount;
        // The sign decides the column before rounding: -0.004 is an outflow of 0.00.
        rows.push_back({isoDate(transaction.date),
                        spreadsheetSafeText(transaction.description),
                        referenceText(transaction),
                        amount.isNegative() ? amountText(context, amount.negated()) : "",
                        amount.sign() > 0 ? amountText(context, amount) : ""});
    }
    return delimitedText(rows, ",", /*byteOrderMark=*/false);
}

// Keeps the amount's own sign in a single column.
Bytes actual(const ExportContext& context) {
    std::vector<Row> rows{{"Date", "Payee", "Notes", "Amount"}};
    rows.reserve(context.transactions.size() + 1);
    for (const Transaction& transaction : context.transactions) {
        rows.push_back({isoDate(transaction.date),
                        spreadsheetSafeText(transaction.description),
                        referenceText(transaction),
                        amountText(context, transaction.amount)});
    }
    return delimitedText(rows, ",", /*byteOrderMark=*/false);
}

// The category and tags cells stay empty but must be present, so that each row matches the six
// headings. A purchase of -12.50 is written as 12.50.
Bytes lunchMoney(const ExportContext& context) {
    std::vector<Row> rows{{"date", "payee", "amount", "category", "notes", "tags"}};
    rows.reserve(context.transactions.size() + 1);
    for (const Transaction& transaction : context.transactions) {
        // Lunch Money counts spending as positive.
        rows.push_back({isoDate(transaction.date),
                        spreadsheetSafeText(transaction.description),
                        amountText(context, transaction.amount.negated()),
                        "",
                        referenceText(transaction),
                        ""});
    }
    return delimitedText(rows, ",", /*byteOrderMark=*/false);
}

// The amount is the second column here, and the description goes under Description while Payee
// stays empty. Reordering the header means reordering the cells below with it.
Bytes xero(const ExportContext& context) {
    std::vector<Row> rows{{"*Date", "*Amount", "Payee", "Description", "Reference", "Check Number"}};
    rows.reserve(context.transactions.size() + 1);
    for (const Transaction& transaction : context.transactions) {
        const LocalDate& date = transaction.date;
        rows.push_back({formatDate(date.year, date.month, date.day, "dd/MM/yyyy"),
                        amountText(context, transaction.amount),
                        "",
                        spreadsheetSafeText(transaction.description),
                        referenceText(transaction),
                        ""});
    }
    return delimitedText(rows, ",", /*byteOrderMark=*/false);
}
}  // namespace mirovan::Exporter
