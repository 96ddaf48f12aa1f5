#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/analysis/MetadataExtractor.h"
#include "engine/analysis/StatementParserDetail.h"
#include "engine/records/LayoutMapping.h"
#include "engine/records/LeftOutLine.h"
#include "engine/records/TableRow.h"
#include "platform/Decimal.h"

/// The state the statement parser's row loop hands to its finishing steps.
namespace mirovan::StatementParser::detail {
struct RunState {
    /// The transactions being assembled, in row order: each amount counts only where its
    /// note has one, and the description is written when they are settled.
    std::vector<Transaction> drafts;
    std::vector<DraftNote> notes;  // one per draft
    /// Account identifiers met so far: digit strings, or "opening-" and a draft count where a
    /// second opening balance began another account.
    std::vector<std::string> knownAccounts;
    bool otherAccount = false;           // a second account has begun; no later row became a draft
    std::int64_t otherAccountCount = 0;  // dated rows with amounts of the other accounts
    std::int64_t pendingCount = 0;       // dated rows with amounts of pending sections
    std::optional<platform::Decimal> opening;
    std::int64_t openingTier = 0;
    std::optional<platform::Decimal> closing;
    std::int64_t closingTier = 0;
    /// Rows left out for a date or amount that could not be read, with the money they print.
    std::vector<LeftOutLine> leftOut;
    /// Opening and closing balance rows with the balance their balance column prints.
    std::vector<MetadataExtractor::RowBalance> balanceRows;
    /// Some row that names an opening or closing balance was read as a transaction, or as a line of one.
    bool balanceNamedInTransaction = false;
};

/// A digit of any script or another character with a numeric value.
[[nodiscard]] bool isNumberCharacter(char32_t c);
/// The number characters of `text`, in order, every other character dropped.
[[nodiscard]] std::string numberCharacters(std::string_view text);

/// Settles the drafts after the last row and builds the transactions, the balances and account
/// count of `result.info` and the closing issues, appended to `result.issues`.
void finish(RunState& state, std::span<const TableRow> rows, const Columns& columns,
            const LayoutMapping& mapping, Result& result);
}  // namespace mirovan::StatementParser::detail
