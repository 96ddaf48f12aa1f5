#include "engine/conversion/Converter.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/analysis/ColumnDetector.h"
#include "engine/analysis/ConversionTexts.h"
#include "engine/analysis/MetadataExtractor.h"
#include "engine/analysis/Reconciler.h"
#include "engine/analysis/StatementParser.h"
#include "engine/conversion/LayoutMemory.h"
#include "engine/export/Exporter.h"
#include "engine/reading/Extractor.h"
#include "engine/records/ExportInput.h"
#include "engine/records/TextFold.h"
#include "engine/table/TableBuilder.h"
#include "engine/text/DateParser.h"
#include "platform/Cancellation.h"

namespace mirovan {
namespace {
constexpr std::string_view noHeaderMark = "noheader#";
// Between a key's bank and its fingerprint; folded header words never hold it.
constexpr std::string_view bankMark = "@";

Issue noTableIssue() {
    return Issue{.kind = IssueKind::noTableFound,
                 .severity = IssueSeverity::error,
                 .message = std::string(ConversionTexts::noTableFound)};
}

int severityRank(IssueSeverity severity) {
    switch (severity) {
        case IssueSeverity::info: return 0;
        case IssueSeverity::warning: return 1;
        case IssueSeverity::error: return 2;
    }
    return 0;
}

/// The date order the cells of the layout's date columns can only be read in, if there is one.
std::optional<DateOrder> provenDateOrder(const StatementTable& table, std::span<const ColumnRole> roles) {
    std::vector<std::string> samples;
    for (std::size_t index = 0; index < roles.size(); ++index) {
        if (roles[index] != ColumnRole::date && roles[index] != ColumnRole::valueDate) continue;
        std::vector<std::string> column = ColumnDetector::columnSamples(index, table.rows);
        samples.insert(
            samples.end(), std::make_move_iterator(column.begin()), std::make_move_iterator(column.end()));
    }
    return DateParser::provenOrder(samples);
}

StatementInfo readInfo(const StatementTable& table) {
    return MetadataExtractor::extract(table.rows, table.otherLines, std::nullopt, table.columns);
}

// Of the second reading of the facts only the period is used, and the period comes from the
// other lines alone, so that is all that is read again.
MetadataExtractor::Period rereadPeriod(const StatementTable& table, DateOrder dateOrder) {
    std::vector<std::string> lines;
    lines.reserve(table.otherLines.size());
    for (const TableRow& line : table.otherLines) lines.push_back(line.text);
    return MetadataExtractor::period(lines, dateOrder);
}

/// What the statement facts given to a run are.
enum class GivenInfo {
    tablesFacts,  // exactly `readInfo(table)`, which the parser need not read again
    other,        // anything else: the parser reads the table's facts itself
};

/// One reading of a table: the parser's result, the facts merged with it and their reconciliation.
struct Reading {
    StatementParser::Result parsed{};
    StatementInfo info{};
    Reconciler::Outcome outcome{};
};

Reading readTable(const StatementTable& table, const LayoutMapping& layout, const StatementInfo& info,
                  GivenInfo given) {
    auto parsed = given == GivenInfo::tablesFacts
                      ? StatementParser::parse(table.columns, table.rows, table.otherLines, layout, info)
                      : StatementParser::parse(table.columns, table.rows, table.otherLines, layout);
    for (Issue& issue : StatementParser::strayRowIssues(table.rows, table.otherLines, layout, info))
        parsed.issues.push_back(std::move(issue));

    StatementInfo withPeriod = info;
    // Given the table's facts, the parser's balances are those facts, read again where the layout's
    // balance column prints a balance row's balance.
    if (given == GivenInfo::tablesFacts) {
        withPeriod.openingBalance = parsed.info.openingBalance;
        withPeriod.closingBalance = parsed.info.closingBalance;
    }
    const MetadataExtractor::Period reread = rereadPeriod(table, layout.dateOrder);
    if (reread.start) withPeriod.periodStart = reread.start;
    if (reread.end) withPeriod.periodEnd = reread.end;
    StatementInfo merged = Converter::mergeInfo(withPeriod, parsed.info);
    auto outcome = Reconciler::reconcile(merged, parsed.transactions, layout.invertSign);
    return Reading{.parsed = std::move(parsed), .info = std::move(merged), .outcome = std::move(outcome)};
}

bool reportsSwap(const std::vector<Issue>& issues) {
    return std::any_of(issues.begin(), issues.end(), [](const Issue& issue) {
        return issue.message == ConversionTexts::swapText;
    });
}

/// The reading of a card printed from the holder's side: its amounts show spending negative, and
/// they add up against its balances only with money in and out swapped because the balances are
/// the amount owed. Under the card's flip the amounts keep their printed signs and the balances
/// are read as owed. None for every other statement, which its layout reads as it says.
std::optional<Reading> holderSideCardReading(const StatementTable& table, const LayoutMapping& layout,
                                             const StatementInfo& info, GivenInfo given) {
    if (!layout.invertSign || ColumnDetector::printsSpendingPositive(table, layout) ||
        !ColumnDetector::isCardStatement(table, info)) {
        return std::nullopt;
    }
    LayoutMapping printed = layout;
    printed.invertSign = false;
    Reading reading = readTable(table, printed, info, given);
    if (!reportsSwap(reading.outcome.issues)) return std::nullopt;
    reading.outcome = Reconciler::reconcile(reading.info, reading.parsed.transactions, /*invertSign=*/true);
    return reading;
}

// A run's result without its document and table: the caller copies or moves them in, so a
// result that is dropped never pays for them.
ConversionResult runWithoutSources(const StatementTable& table, const LayoutMapping& layout,
                                   const StatementInfo& info, GivenInfo given) {
    if (table.columns.empty()) {
        ConversionResult result{.mapping = layout, .info = info};
        result.reconciliation.status = ReconciliationStatus::notCheckable();
        result.issues = {noTableIssue()};
        return result;
    }
    std::optional<Reading> cardReading = holderSideCardReading(table, layout, info, given);
    Reading reading = cardReading ? std::move(*cardReading) : readTable(table, layout, info, given);
    std::vector<Issue> issues = std::move(reading.parsed.issues);
    issues.insert(issues.end(),
                  std::make_move_iterator(reading.outcome.issues.begin()),
                  std::make_move_iterator(reading.outcome.issues.end()));

    return ConversionResult{.mapping = layout,
                            .info = std::move(reading.info),
                            .transactions = std::move(reading.parsed.transactions),
                            .reconciliation = std::move(reading.outcome.reconciliation),
                            .issues = Converter::sortIssues(std::move(issues)),
                            .usedSavedLayout = false};
}
}  // namespace

Converter::Converter(std::shared_ptr<LayoutMemory> memory) : m_memory(std::move(memory)) {}

ConversionResult Converter::convert(std::span<const std::uint8_t> bytes, std::string_view fileName,
                                    const ProgressCallback& progress) const {
    return analyzeExtracted(Extractor::extract(bytes, fileName, progress), progress);
}

ConversionResult Converter::convert(const std::filesystem::path& url,
                                    const ProgressCallback& progress) const {
    return analyzeExtracted(Extractor::extract(url, progress), progress);
}

ConversionResult Converter::analyzeExtracted(ExtractedDocument document,
                                             const ProgressCallback& progress) const {
    platform::checkCancellation();
    if (progress) {
        const auto pages = static_cast<std::int64_t>(document.pages.size());
        progress(ConversionProgress{.phase = ConversionProgress::Phase::analyzing,
                                    .page = pages,
                                    .pageCount = pages,
                                    .fraction = 0.95});
    }
    return analyzeOwned(std::move(document));
}

ConversionResult Converter::analyze(const ExtractedDocument& document) const {
    return analyzeOwned(document);
}

// 1. Build the table; 2. read the statement facts; 3. detect the layout and key it;
// 4. prefer a saved layout for the key; 5. parse and reconcile; 6. retry with the signs
// flipped when only that would balance.
ConversionResult Converter::analyzeOwned(ExtractedDocument document) const {
    StatementTable table = TableBuilder::build(document);
    const StatementInfo info = readInfo(table);
    LayoutMapping detected = ColumnDetector::detect(table, info);
    detected.fingerprint = layoutKey(detected.fingerprint, info.bankName);

    if (const auto saved = savedLayout(table, detected, info)) {
        ConversionResult result = runWithoutSources(table, *saved, info, GivenInfo::tablesFacts);
        result.document = std::move(document);
        result.table = std::move(table);
        result.usedSavedLayout = true;
        return result;
    }
    ConversionResult first = runWithoutSources(table, detected, info, GivenInfo::tablesFacts);
    first.document = std::move(document);
    first.table = std::move(table);
    return retryWithSignsFlipped(std::move(first), info);
}

std::optional<LayoutMapping> Converter::savedLayout(const StatementTable& table,
                                                    const LayoutMapping& detected,
                                                    const StatementInfo& info) const {
    if (table.columns.empty() || detected.fingerprint.find(noHeaderMark) != std::string::npos || !m_memory) {
        return std::nullopt;
    }
    const auto saved = m_memory->mapping(detected.fingerprint);
    if (!saved || saved->roles.size() != table.columns.size()) return std::nullopt;
    LayoutMapping layout = detected;
    layout.roles = saved->roles;
    // A saved order settles dates that read either way; these may be another bank's that do not.
    layout.dateOrder = provenDateOrder(table, saved->roles).value_or(saved->dateOrder);
    layout.numberStyle = saved->numberStyle;
    if (info.bankName) layout.invertSign = saved->invertSign;
    return layout;
}

// The reconciler reports the swap only while the flip is off, so a retry always turns it on. A card
// printed from the holder's side keeps its amounts under the flip: nothing was flipped to warn of.
ConversionResult Converter::retryWithSignsFlipped(ConversionResult first, const StatementInfo& info) const {
    if (!reportsSwap(first.issues)) return first;
    LayoutMapping flipped = first.mapping;
    flipped.invertSign = true;
    ConversionResult second = runWithoutSources(first.table, flipped, info, GivenInfo::tablesFacts);
    if (second.reconciliation.status.kind() != ReconciliationStatus::Case::balanced) return first;
    const bool amountsFlipped = second.transactions != first.transactions;
    // The second run read the same document and table, so the first result hands them over.
    second.document = std::move(first.document);
    second.table = std::move(first.table);
    if (!amountsFlipped) return second;
    second.issues.insert(second.issues.begin(),
                         Issue{.kind = IssueKind::signsFlipped,
                               .severity = IssueSeverity::warning,
                               .message = std::string(ConversionTexts::signsFlipped)});
    second.issues = sortIssues(std::move(second.issues));
    return second;
}

ConversionResult Converter::run(const ExtractedDocument& document, const StatementTable& table,
                                const LayoutMapping& layout, const StatementInfo& info) const {
    ConversionResult result = runWithoutSources(table, layout, info, GivenInfo::other);
    result.document = document;
    result.table = table;
    return result;
}

ConversionResult Converter::apply(LayoutMapping layout, const ConversionResult& result) const {
    if (layout.fingerprint.empty()) layout.fingerprint = result.mapping.fingerprint;
    const StatementInfo info = readInfo(result.table);
    ConversionResult applied = runWithoutSources(result.table, layout, info, GivenInfo::tablesFacts);
    applied.document = result.document;
    applied.table = result.table;
    applied.usedSavedLayout = result.usedSavedLayout;
    return applied;
}

ConversionResult Converter::redetect(const ConversionResult& result) const {
    const StatementInfo info = readInfo(result.table);
    if (result.table.columns.empty()) return result;
    LayoutMapping layout = ColumnDetector::detect(result.table, info);
    layout.fingerprint = layoutKey(layout.fingerprint, info.bankName);
    ConversionResult redetected = runWithoutSources(result.table, layout, info, GivenInfo::tablesFacts);
    redetected.document = result.document;
    redetected.table = result.table;
    return redetected;
}

std::vector<std::uint8_t> Converter::export_(const ConversionResult& result, ExportFormat format,
                                             ExportOptions options, double generatedAt) const {
    if (!options.currency) options.currency = result.info.currency;
    const ExportInput input{
        .info = result.info, .transactions = result.transactions, .generatedAt = generatedAt};
    return Exporter::export_(input, format, options);
}

void Converter::remember(const ConversionResult& result) const {
    if (!m_memory || result.mapping.fingerprint.empty()) return;
    (void)m_memory->remember(result.mapping);
}

bool Converter::readsAsCard(const ConversionResult& result) {
    if (!result.mapping.invertSign) return false;
    // A swap of signs alone says only that money in and out were the wrong way round.
    const bool flippedBySwap =
        std::any_of(result.issues.begin(), result.issues.end(), [](const Issue& issue) {
            return issue.kind == IssueKind::signsFlipped;
        });
    return !flippedBySwap || ColumnDetector::isCardStatement(result.table, result.info);
}

std::string Converter::layoutKey(std::string_view fingerprint, const std::optional<std::string>& bankName) {
    if (!bankName || fingerprint.empty()) return std::string(fingerprint);
    std::string joined;
    for (const auto& word : TextFold::words(*bankName)) {
        if (!joined.empty()) joined += '_';
        joined += word;
    }
    if (joined.empty()) return std::string(fingerprint);
    return joined + std::string(bankMark) + std::string(fingerprint);
}

bool Converter::layoutKeyNamesBank(std::string_view key) {
    return key.find(bankMark) != std::string_view::npos;
}

StatementInfo Converter::mergeInfo(const StatementInfo& first, const StatementInfo& second) {
    const auto either = [](const auto& a, const auto& b) { return a ? a : b; };
    StatementInfo merged{
        .bankName = either(first.bankName, second.bankName),
        .accountNumber = either(first.accountNumber, second.accountNumber),
        .currency = either(first.currency, second.currency),
        .periodStart = either(first.periodStart, second.periodStart),
        .periodEnd = either(first.periodEnd, second.periodEnd),
    };
    // With several accounts the parser's own reading of the balances is the one that belongs
    // to the account it kept.
    if (second.accountCount && *second.accountCount >= 2) {
        merged.openingBalance = second.openingBalance;
        merged.closingBalance = second.closingBalance;
        merged.accountCount = second.accountCount;
    } else {
        merged.openingBalance = either(first.openingBalance, second.openingBalance);
        merged.closingBalance = either(first.closingBalance, second.closingBalance);
        merged.accountCount = first.accountCount;
    }
    // Only the parser leaves lines out.
    merged.leftOutLines = second.leftOutLines;
    return merged;
}

std::vector<Issue> Converter::sortIssues(std::vector<Issue> issues) {
    std::stable_sort(issues.begin(), issues.end(), [](const Issue& a, const Issue& b) {
        return severityRank(a.severity) > severityRank(b.severity);
    });
    return issues;
}
}  // namespace mirovan
