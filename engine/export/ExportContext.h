#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/records/ExportFormat.h"
#include "engine/records/ExportInput.h"
#include "engine/records/ExportOptions.h"
#include "engine/records/LocalDate.h"
#include "engine/records/StatementInfo.h"
#include "engine/records/Transaction.h"
#include "platform/Decimal.h"

namespace mirovan {
/// The opening and closing balance an export states; either may be absent.
struct ExportBalances {
    std::optional<platform::Decimal> opening;
    std::optional<platform::Decimal> closing;
    friend bool operator==(const ExportBalances&, const ExportBalances&) = default;
};

/// What every export writer reads: the statement, the options and the figures derived from them.
///
/// It refers to the input and options it was made from, which must outlive it; it lives for one export.
class ExportContext {
public:
    ExportContext(const ExportInput& input, const ExportOptions& options);
    ExportContext(ExportInput&&, const ExportOptions&) = delete;
    ExportContext(const ExportInput&, ExportOptions&&) = delete;

    const ExportInput& input;
    const ExportOptions& options;
    /// Upper case, never empty.
    std::string currency;
    /// Fraction digits of every amount in this export: the currency's, or the most any figure of
    /// the statement was written with when that is more.
    int digits = 2;
    /// The input's transactions, in statement order.
    std::span<const Transaction> transactions;

    /// The option's identifier, else the last four letters or digits of the account number, else "0000".
    [[nodiscard]] std::string accountID() const;
    /// The statement's period, else the span of the transaction dates; none without either.
    [[nodiscard]] std::optional<LocalDate> periodStart() const;
    [[nodiscard]] std::optional<LocalDate> periodEnd() const;
    /// The period and every transaction date together.
    [[nodiscard]] std::optional<LocalDate> spanStart() const;
    [[nodiscard]] std::optional<LocalDate> spanEnd() const;
    /// The statement's balances, negated together when that is the reading the transactions fit.
    [[nodiscard]] ExportBalances balances() const;
    /// True when a journal that starts at `written.opening` (zero when absent) and books the
    /// transactions ends at `written.closing`; true without a closing balance, since nothing is
    /// then asserted.
    [[nodiscard]] bool balancesAgree(const ExportBalances& written) const;
    /// The transactions by date; a stable sort, so one day's lines keep the statement order.
    [[nodiscard]] std::vector<std::reference_wrapper<const Transaction>> sortedTransactions() const;
};

/// "yyyy", "yy", "MM" and "dd" replaced by the date's parts; every other character copied.
[[nodiscard]] std::string formatDate(std::int64_t year, std::int64_t month, std::int64_t day,
                                     std::string_view pattern);
/// The date `days` days later (earlier when negative) in the Gregorian calendar; the date itself
/// when the calendar cannot compute it.
[[nodiscard]] LocalDate addingDays(const LocalDate& date, std::int64_t days);
/// A stable transaction identifier: the date, ten hexadecimal digits of a hash of the line, and
/// "-n" for the n-th identical line; `seen` counts the lines of one file.
[[nodiscard]] std::string makeTransactionID(const Transaction& transaction, const ExportContext& context,
                                            std::unordered_map<std::string, std::int64_t>& seen);
/// One line of text: white space and control characters become single spaces, bidirectional
/// controls vanish, and the ends are trimmed.
[[nodiscard]] std::string cleanExportText(std::string_view text);
/// The value rounded to `digits` fraction digits (halves away from zero), written without
/// grouping, with `separator` as the decimal point and no sign on zero.
[[nodiscard]] std::string decimalText(const platform::Decimal& value, int digits, std::string_view separator);
/// 0, 2 or 3 for an upper-case currency code.
[[nodiscard]] int currencyMinorDigits(std::string_view code);
/// A file name such as "Acme-Bank_2024-01_2024-03.csv".
[[nodiscard]] std::string suggestedFileName(const StatementInfo& info, ExportFormat format,
                                            std::optional<std::string_view> sourceFileName);
}  // namespace mirovan
