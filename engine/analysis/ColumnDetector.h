#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/records/ColumnRole.h"
#include "engine/records/ColumnSpan.h"
#include "engine/records/DateOrder.h"
#include "engine/records/LayoutMapping.h"
#include "engine/records/LocalDate.h"
#include "engine/records/StatementInfo.h"
#include "engine/records/StatementTable.h"
#include "engine/records/TableRow.h"
#include "engine/text/ParsedAmount.h"

/// Decides what each column of a statement table holds, from its header words and the shape of
/// its cells, and proposes the layout the parser reads the table with. Every operation is pure,
/// never throws and may run on several threads at once.
namespace mirovan::ColumnDetector {
/// The role a header names and how well it names it; no role scores 0.
struct HeaderScore {
    std::optional<ColumnRole> role;
    std::int64_t score = 0;  // 1000 + length for an exact header, else the longest contained word
    friend bool operator==(const HeaderScore&, const HeaderScore&) = default;
};

/// Sample lists hold at most this many cells of a column.
inline constexpr std::size_t maxSamples = 150;

/// One role per column, the date order, the decimal separator, the card-statement sign flip,
/// the year for dates without one and the layout fingerprint. `info` is what the metadata
/// extractor read from the same table; without it the default year comes from the other lines.
[[nodiscard]] LayoutMapping detect(const StatementTable& table, const std::optional<StatementInfo>& info);
/// The headers' folded words without numbers, «date|description|amount_eur|balance#4», or
/// «noheader#N» when no header has a word.
[[nodiscard]] std::string fingerprint(std::span<const ColumnSpan> columns);

// Year evidence.

/// The years `line` prints as part of a date, a period, a statement date or a statement number
/// («05.01.2025», «März 2024», «Auszug 11/2025», «Statement 2024»), one for each year printed so;
/// never a postcode, a bank code or another number that only looks like a year, nor a time of day.
[[nodiscard]] std::vector<std::int64_t> statementYears(std::string_view line, DateOrder order);
/// The latest date in `year` that lines naming the statement's date or print date print with a
/// year: rows printed without one end before it, or soon after.
[[nodiscard]] std::optional<LocalDate> latestDatePrinted(std::span<const TableRow> lines, DateOrder order,
                                                         std::int64_t year);

// Header evidence.

/// The eight (role, folded words) pairs; their order and the words' order break ties.
[[nodiscard]] const std::vector<std::pair<ColumnRole, std::vector<std::string>>>& headerVocabulary();
/// Folded phrases that start the header of a foreign-currency amount, a rate or a currency.
[[nodiscard]] const std::vector<std::string>& foreignAmountHeaders();
/// Folded phrases that name another currency or a rate wherever they stand in a header
/// («Betrag (Fremdwährung)»).
[[nodiscard]] const std::vector<std::string>& foreignCurrencyPhrases();
/// The best role of a header: an exact vocabulary word beats any word it contains, and a debit or
/// credit word beats an amount word it stands beside.
[[nodiscard]] HeaderScore headerRole(std::string_view header);
/// True when a header names a date other than the transaction's: a period's start or end, the
/// statement's, a creation or due date («Period start date», «Statement date», «Date created»).
[[nodiscard]] bool namesAnotherDate(std::string_view header);
/// True when the header's words are, or start with, a foreign-amount phrase (one of one to three
/// characters only as the whole header), or hold a foreign-currency phrase.
[[nodiscard]] bool isForeignAmountHeader(std::string_view header);

// Cell evidence. A share is the part of the samples passing a test, 0 for no samples.

/// The non-empty trimmed cells of a column in table order, evenly thinned to `maxSamples`.
[[nodiscard]] std::vector<std::string> columnSamples(std::size_t index, std::span<const TableRow> rows);
[[nodiscard]] double dateShare(std::span<const std::string> samples);
[[nodiscard]] double amountShare(std::span<const std::string> samples);
/// The samples that read as amounts (a fraction, or at most 7 digits) and not as dates.
[[nodiscard]] std::vector<std::string> amountLikeSamples(std::span<const std::string> samples);
/// The share of column `index`'s samples that read as amounts with a fraction part.
[[nodiscard]] double numericScore(std::size_t index, std::span<const std::vector<std::string>> samples);
/// `dateShare`, `amountShare` and the `numericScore` share of one column's samples.
struct CellShares {
    double date = 0;
    double amount = 0;
    double fraction = 0;
    friend bool operator==(const CellShares&, const CellShares&) = default;
};
/// The three shares at once, reading each sample once as a date and once as an amount.
[[nodiscard]] CellShares cellShares(std::span<const std::string> samples);
/// True when every one of two or more samples is the same text: one date on every row.
[[nodiscard]] bool holdsOneDate(std::span<const std::string> samples);
/// The share of samples holding at least one letter.
[[nodiscard]] double letterShare(std::span<const std::string> samples);
/// Characters per sample, truncated.
[[nodiscard]] std::int64_t averageLength(std::span<const std::string> samples);
/// True when the two columns are filled alternately, as money out and money in: at least two
/// rows fill either and at most one in ten of those fills both.
[[nodiscard]] bool isDebitCreditPair(std::size_t first, std::size_t second, std::span<const TableRow> rows);
/// The valid dates of the samples read in `order`; a missing year is the current year.
[[nodiscard]] std::vector<LocalDate> datesOfColumn(std::span<const std::string> samples, DateOrder order);
/// year × 372 + (month − 1) × 31 + day: orders dates, for window comparisons only.
[[nodiscard]] std::int64_t periodKey(const LocalDate& date);
/// True when `date` lies within 7 key units of the period from `start` to `end`.
[[nodiscard]] bool isInPeriodWindow(const LocalDate& date, const LocalDate& start, const LocalDate& end);
/// The samples that read as amounts with the decimal separator "." or ",".
[[nodiscard]] std::vector<ParsedAmount> amountSamples(std::span<const std::string> samples,
                                                      std::string_view decimalSeparator);

// Card-statement evidence.

/// Phrases that mark a card statement, as written (each is folded before matching).
[[nodiscard]] const std::vector<std::string>& cardCues();
/// Cues that count only together with another one.
[[nodiscard]] const std::vector<std::string>& weakCardCues();
/// The cues found as whole space-separated words in the already folded texts, in list order; a card
/// word that compounds join to others is found inside a word too.
[[nodiscard]] std::vector<std::string> matchedCardCues(std::span<const std::string> foldedTexts);
/// Previous and new balance phrases: every account prints them, so alone they name no card.
[[nodiscard]] const std::vector<std::string>& balanceCardCues();
/// True when a matched cue names a card by itself: neither a weak cue nor a balance phrase.
[[nodiscard]] bool hasStrongCardCue(std::span<const std::string> matched);
/// True when the matched cues name a card: a strong cue, or a weak cue beside any other.
[[nodiscard]] bool namesACard(std::span<const std::string> matched);
/// True when the statement reads as a card's, by the test the sign flip starts from: a card number
/// for its account, or card cues in the lines around its table or in its column headers.
[[nodiscard]] bool isCardStatement(const StatementTable& table, const std::optional<StatementInfo>& info);
/// True when the layout reads its amounts from one amount column, with no debit or credit column,
/// and more of them are positive than negative: spending printed as positive numbers, from the
/// card's side.
[[nodiscard]] bool printsSpendingPositive(const StatementTable& table, const LayoutMapping& layout);
}  // namespace mirovan::ColumnDetector
