#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/export/ExportContext.h"
#include "engine/records/ExportFormat.h"
#include "engine/records/ExportInput.h"
#include "engine/records/ExportOptions.h"

namespace mirovan {
/// The three forms of the OFX writer.
enum class OFXVariant {
    sgml,        // OFX 1.02 SGML
    sgmlIntuit,  // OFX 1.02 SGML with the financial-institution block and INTU.BID (QFX, QBO)
    xml,         // OFX 2.2 XML
};

/// The export writers: one entry, one writer per format. Each writer builds the whole file in memory.
namespace Exporter {
using Bytes = std::vector<std::uint8_t>;

/// The complete file of `input` in `format`. Only `xlsx` can fail, with the workbook writer's error.
[[nodiscard]] Bytes export_(const ExportInput& input, ExportFormat format, const ExportOptions& options);

// Delimited text.
[[nodiscard]] Bytes csv(const ExportContext& context);
[[nodiscard]] Bytes ynab(const ExportContext& context);
[[nodiscard]] Bytes actual(const ExportContext& context);
[[nodiscard]] Bytes lunchMoney(const ExportContext& context);
[[nodiscard]] Bytes xero(const ExportContext& context);
/// RFC 4180 fields joined by `delimiter`, every row ended by CR LF, as UTF-8.
[[nodiscard]] Bytes delimitedText(const std::vector<std::vector<std::string>>& rows,
                                  std::string_view delimiter, bool byteOrderMark);
/// Cleaned text, with an apostrophe in front when a spreadsheet would read it as a formula.
[[nodiscard]] std::string spreadsheetSafeText(std::string_view text);

// QIF.
[[nodiscard]] Bytes qif(const ExportContext& context);

// Double-entry journals.
[[nodiscard]] Bytes beancount(const ExportContext& context);
[[nodiscard]] Bytes ledger(const ExportContext& context);
/// A valid Beancount account name made from a typed one; `fallback` when nothing usable is left.
[[nodiscard]] std::string beancountAccount(std::string_view name, std::string_view fallback);
/// One account-name component in Beancount's grammar, possibly empty.
[[nodiscard]] std::string beancountComponent(std::string_view component);
/// A valid Beancount commodity; "USD" when the code cannot be made into one.
[[nodiscard]] std::string beancountCurrency(std::string_view code);
/// A readable Ledger account name made from a typed one; `fallback` when nothing is left.
[[nodiscard]] std::string ledgerAccount(std::string_view name, std::string_view fallback);

// OFX, QFX and QBO.
[[nodiscard]] Bytes ofx(const ExportContext& context, OFXVariant variant);
/// One element line: "<NAME>value" plus "</NAME>" unless `openOnly`, then `lineEnd`.
[[nodiscard]] std::string ofxTag(std::string_view name, std::string_view value, bool openOnly,
                                 std::string_view lineEnd);
/// "&", "<" and ">" as entities; everything else unchanged.
[[nodiscard]] std::string xmlEscape(std::string_view text);
/// "YYYYMMDDHHMMSS[0:GMT]" of an instant (seconds since 2001-01-01 00:00 UTC).
[[nodiscard]] std::string ofxDateTime(double instant);
/// The calendar date of an instant (seconds since 2001-01-01 00:00 UTC) in UTC.
[[nodiscard]] LocalDate utcCalendarDate(double instant);

// Excel workbook; built with the workbook writer.
[[nodiscard]] Bytes xlsx(const ExportContext& context);
}  // namespace Exporter
}  // namespace mirovan
