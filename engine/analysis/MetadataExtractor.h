#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/records/ColumnSpan.h"
#include "engine/records/DateOrder.h"
#include "engine/records/LocalDate.h"
#include "engine/records/StatementInfo.h"
#include "engine/records/TableRow.h"
#include "engine/text/StatementLabels.h"
#include "platform/Decimal.h"

/// Reads a statement's facts from the text of its table: the bank's name, the account or card
/// number, the currency, the statement period and the opening and closing balances. Every
/// operation is pure and never fails; a fact that cannot be found is left absent.
namespace mirovan::MetadataExtractor {
/// One opening or closing balance candidate.
struct Hit {
    /// 0 names the balance itself, 1 a brought- or carried-forward marker, 2 a balance word alone.
    std::int64_t tier = 0;
    platform::Decimal value;
    std::int64_t order = 0;  // index of its line among the other lines followed by the rows
    friend bool operator==(const Hit&, const Hit&) = default;
};

/// One "balance on date" line, such as «Kontostand am 31.12.2023 1.234,56».
struct DatedBalance {
    std::string dateText;  // as written
    platform::Decimal value;
    std::int64_t order = 0;
    bool isKontostand = false;  // the line's first word is "kontostand"
    friend bool operator==(const DatedBalance&, const DatedBalance&) = default;
};

/// The statement period; a start only ever comes with an end.
struct Period {
    std::optional<LocalDate> start;
    std::optional<LocalDate> end;
    friend bool operator==(const Period&, const Period&) = default;
};

/// The balance a table row prints in its layout's balance column, for the row read as a balance line.
struct RowBalance {
    std::size_t row = 0;  // index among the rows
    platform::Decimal value;
    friend bool operator==(const RowBalance&, const RowBalance&) = default;
};

struct Balances {
    std::optional<platform::Decimal> opening;
    std::optional<platform::Decimal> closing;
    friend bool operator==(const Balances&, const Balances&) = default;
};

/// The facts of the table's other lines and rows; `accountCount` is always absent. Without a
/// date order, dates are read in the order the lines' own dates show. A column headed by an
/// account label that holds one value on every transaction row gives the account too, unless
/// the value is an IBAN whose check digits fail.
[[nodiscard]] StatementInfo extract(std::span<const TableRow> rows, std::span<const TableRow> otherLines,
                                    std::optional<DateOrder> dateOrder, std::span<const ColumnSpan> columns);

/// The bank's name from one of the first 14 lines, trimmed of addresses and currency markers.
[[nodiscard]] std::optional<std::string> bankName(std::span<const std::string> lines);
/// A valid IBAN, else a labelled number, else a masked card number, exactly as written.
[[nodiscard]] std::optional<std::string> accountNumber(std::span<const std::string> lines);
/// True when the account number `extract` reads from the table comes from an account column whose
/// header names no card: an account's number, which by itself says nothing of a card.
[[nodiscard]] bool accountIsFromAccountColumn(std::span<const TableRow> rows,
                                              std::span<const TableRow> otherLines,
                                              std::span<const ColumnSpan> columns);
/// True when the text, spaces removed, has 15 to 34 letters and digits whose ISO 13616
/// check digits hold.
[[nodiscard]] bool isValidIBAN(std::string_view text);
/// One of the 30 ISO 4217 codes the extractor knows, in upper case.
[[nodiscard]] bool isCurrencyCode(std::string_view text);
/// The most frequent ISO code (when `useCodes`), else the currency of the most frequent
/// symbol (when `useSymbols`); no value when the lines show neither.
[[nodiscard]] std::optional<std::string> currency(std::span<const std::string> lines, bool useCodes,
                                                  bool useSymbols);
/// The matches of «(?<![A-Za-z])[A-Z]{3}(?![A-Za-z])» in `text`, in order: three capital
/// letters that may name a currency.
[[nodiscard]] std::vector<std::string_view> currencyCodeCandidates(std::string_view text);

/// The date texts in `text`, in order, overlapping matches dropped.
[[nodiscard]] std::vector<std::string> dateCandidates(std::string_view text);
/// The first period range stated in the lines, else the end date of a statement-date line.
[[nodiscard]] Period period(std::span<const std::string> lines, std::optional<DateOrder> dateOrder);

/// Labelled and dated balances from the other lines followed by the rows. A row's own label, the
/// first on the row, takes the row's balance when `rowBalances` gives one, and else the amount
/// that follows it when a later label on the row pairs with no amount.
[[nodiscard]] Balances balances(std::span<const std::string> otherLines, std::span<const std::string> rows,
                                std::optional<DateOrder> dateOrder,
                                std::span<const RowBalance> rowBalances = {});
/// The space-separated tokens of a line that read as numbers, unchanged, in order.
[[nodiscard]] std::vector<std::string> amountTokens(std::string_view text);
/// The first short date («30.11.», «12/31»), or no value.
[[nodiscard]] std::optional<std::string> shortDate(std::string_view text);
/// The label hits of a line's words with a placeholder (empty phrase) for each amount
/// column between them, so the hits can be paired with the amounts of the next line.
[[nodiscard]] std::vector<StatementLabels::Hit> labelSegments(std::span<const std::string> words,
                                                              std::span<const StatementLabels::Hit> hits);

namespace detail {
/// `balances` of the other lines and rows already joined into one list, the rows from `firstRow`.
/// `transactionRows` (indices among the rows, ascending) are rows read as transactions: a balance
/// named in their text is theirs, never the statement's.
[[nodiscard]] Balances balancesOfLines(std::span<const std::string_view> lines, std::size_t firstRow,
                                       std::optional<DateOrder> dateOrder,
                                       std::span<const RowBalance> rowBalances = {},
                                       std::span<const std::size_t> transactionRows = {});
}  // namespace detail
}  // namespace mirovan::MetadataExtractor
