#include "engine/analysis/MetadataExtractor.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/records/TextFold.h"
#include "engine/text/AmountParser.h"
#include "engine/text/DateParser.h"
#include "engine/text/SectionKind.h"
#include "engine/text/StatementLabels.h"
#include "platform/Regex.h"
#include "platform/Unicode.h"

namespace mirovan::MetadataExtractor {
namespace {
using platform::Decimal;
using platform::Regex;
namespace Unicode = platform::Unicode;

constexpr std::array<std::string_view, 4> balanceWords{"balance", "saldo", "kontostand", "solde"};

constexpr std::array<std::string_view, 14> datePrepositions{
    "on", "as", "am", "per", "vom", "en", "au", "del", "op", "al", "pa", "den", "vid", "at"};

// The local names of currencies written with letters count as "kr" and "fr" do.
constexpr std::array<std::string_view, 12> amountUnits{
    "cr", "dr", "eur", "usd", "f", "kr", "fr", "chf", "zl", "kc", "lei", "ft"};

// Column headings between balance labels: each stands for one amount on the next line.
constexpr std::array<std::string_view, 28> flowWords{
    "money in",      "money out",    "total in",       "total out",
    "total credits", "total debits", "total deposits", "total withdrawals",
    "payments",      "purchases",    "deposits",       "withdrawals",
    "credits",       "debits",       "fees",           "interest",
    "innskudd",      "uttak",        "innbetalinger",  "utbetalinger",
    "insattningar",  "uttag",        "einzahlungen",   "auszahlungen",
    "ingresos",      "pagos",        "entrees",        "sorties",
};

constexpr std::size_t separatorSampleLines = 400;
/// Ranks below every label: a balance word alone closes only a statement that names no closing.
constexpr std::int64_t bareBalanceTier = 2;
/// Day keys below this belong to dates without a year.
constexpr std::int64_t firstKeyWithYear = 13 * 32;
/// Day keys below this fall in January to June.
constexpr std::int64_t firstKeyOfJuly = 7 * 32;
constexpr std::int64_t twelveMonths = 12 * 32;

template <std::size_t size>
bool isOneOf(std::string_view word, const std::array<std::string_view, size>& list) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

const Regex& shortDateRegex() {
    static const Regex regex(R"((?<![\d/.,])\d{1,2}[/.]\d{1,2}(?:[/.]\d{2,4})?(?![\d,]|[/.]\d))");
    return regex;
}

bool isNumericWord(std::string_view word) {
    const std::u32string characters = Unicode::decode(word);
    return std::all_of(characters.begin(), characters.end(), Unicode::isNumeric);
}

std::string replacingAll(std::string_view text, std::string_view target, std::string_view replacement) {
    std::string result;
    std::size_t from = 0;
    for (auto found = text.find(target); found != std::string_view::npos; found = text.find(target, from)) {
        result.append(text.substr(from, found - from));
        result.append(replacement);
        from = found + target.size();
    }
    result.append(text.substr(from));
    return result;
}

/// The decimal separator of the statement, worked out on first use and kept for one call.
class StatementSeparator {
public:
    explicit StatementSeparator(std::span<const std::string_view> lines) : m_lines(lines) {}

    std::optional<std::string_view> get() {
        if (!m_separator) {
            std::vector<std::string> samples;
            for (const std::string_view line :
                 m_lines.first(std::min(m_lines.size(), separatorSampleLines))) {
                std::vector<std::string> tokens = amountTokens(line);
                std::move(tokens.begin(), tokens.end(), std::back_inserter(samples));
            }
            const AmountParser::SeparatorInference inferred = AmountParser::inferDecimalSeparator(samples);
            m_separator = inferred.decided ? std::optional<std::string>(inferred.separator) : std::nullopt;
        }
        if (!*m_separator) return std::nullopt;
        return std::string_view(**m_separator);
    }

    /// `AmountParser::parseLoose` of the text with the separator. A hint of "." reads as no hint,
    /// so when "." and "," read the text alike the separator cannot matter and is not worked out.
    std::vector<ParsedAmount> amounts(std::string_view text) {
        std::vector<ParsedAmount> point = AmountParser::parseLoose(text, ".");
        std::vector<ParsedAmount> comma = AmountParser::parseLoose(text, ",");
        if (point == comma) return point;
        const std::optional<std::string_view> separator = get();
        if (!separator || *separator == ".") return point;
        if (*separator == ",") return comma;
        return AmountParser::parseLoose(text, separator);
    }

    /// The same amounts as `amounts`, each with the tokens it was read from.
    std::vector<AmountParser::LocatedAmount> locatedAmounts(std::string_view text) {
        const bool readAlike = AmountParser::parseLoose(text, ".") == AmountParser::parseLoose(text, ",");
        return AmountParser::locateLoose(text, readAlike ? std::string_view(".") : get().value_or("."));
    }

private:
    std::span<const std::string_view> m_lines;
    std::optional<std::optional<std::string>> m_separator;
};

/// A «balance on date amount» line, or no value when the line is none.
std::optional<DatedBalance> datedBalance(std::string_view line, const std::vector<std::string>& words,
                                         std::int64_t order, StatementSeparator& separator) {
    if (words.size() < 3 || words.size() > 12) return std::nullopt;
    if (!isOneOf(words[0], balanceWords) || !isOneOf(words[1], datePrepositions)) return std::nullopt;
    std::optional<std::string> date;
    if (const std::vector<std::string> candidates = dateCandidates(line); !candidates.empty()) {
        date = candidates.front();
    } else {
        date = shortDate(line);
    }
    if (!date) return std::nullopt;
    if (!DateParser::parsePartial(*date, DateOrder::dmy) &&
        !DateParser::parsePartial(*date, DateOrder::mdy)) {
        return std::nullopt;
    }
    const std::string rest = replacingAll(line, *date, " ");
    const std::vector<ParsedAmount> amounts = separator.amounts(rest);
    if (amounts.empty()) return std::nullopt;
    return DatedBalance{.dateText = *date,
                        .value = amounts.back().value,
                        .order = order,
                        .isKontostand = words[0] == "kontostand"};
}

/// A folded word that may belong to an amount: a number, a currency code or a unit.
bool isAmountWord(const std::string& word) {
    return isNumericWord(word) || isCurrencyCode(Unicode::asciiUppercased(word)) ||
           isOneOf(word, amountUnits);
}

/// The figure of a line that holds a balance word alone beside it («Balance 2,388.12», a summary's
/// heading joined to its value), or no value.
std::optional<Decimal> bareBalance(std::string_view line, const std::vector<std::string>& words,
                                   StatementSeparator& separator) {
    std::vector<std::string_view> others;
    for (const std::string& word : words) {
        if (!isAmountWord(word)) others.push_back(word);
    }
    if (others.size() != 1 || !isOneOf(others.front(), balanceWords)) return std::nullopt;
    const std::vector<ParsedAmount> amounts = separator.amounts(line);
    if (amounts.size() != 1) return std::nullopt;
    return amounts.front().value;
}

/// Whether the line after a label without amounts holds the label's amounts and little else.
bool isValueLine(std::span<const std::string> nextWords, std::size_t amountCount) {
    const auto others = static_cast<std::size_t>(std::count_if(
        nextWords.begin(), nextWords.end(), [](const std::string& word) { return !isAmountWord(word); }));
    return others == 0 || !StatementLabels::find(nextWords).empty() || (others <= 1 && amountCount >= 2);
}

/// The amount of a line's only label: the last of the run of amounts (with their currency codes
/// and units) that follows it. A word of something else ends the run and begins a figure of its
/// own («Previous Balance $1,284.17 Minimum Payment Due $35.00»), or a text column after a
/// balance column («Opening balance 0.00 1000.00 Transfer»). With no amount after the label, the
/// line's last amount.
Decimal onlyLabelsAmount(std::string_view line, std::size_t wordCount, const StatementLabels::Hit& hit,
                         const std::vector<ParsedAmount>& amounts, StatementSeparator& separator) {
    // 1. Where the amounts stand among the tokens; 2. the words of each token; 3. the first amount
    // after the label; 4. the amounts that follow it up to the first word that belongs to none.
    const Decimal last = amounts.back().value;
    if (amounts.size() == 1) return last;
    const std::vector<AmountParser::LocatedAmount> located = separator.locatedAmounts(line);
    const std::vector<std::string> tokens = AmountParser::looseTokens(line);
    if (located.size() != amounts.size()) return last;

    std::vector<std::vector<std::string>> tokenWords;
    std::vector<std::size_t> firstWord;  // of each token, counted among the line's words
    std::size_t words = 0;
    for (const std::string& token : tokens) {
        firstWord.push_back(words);
        words += tokenWords.emplace_back(TextFold::words(token)).size();
    }
    // Tokens whose words are not the line's cannot place the label.
    if (words != wordCount) return last;

    const auto labelEnd = static_cast<std::size_t>(std::max<std::int64_t>(hit.start + hit.count, 0));
    const auto own = std::find_if(located.begin(), located.end(), [&](const AmountParser::LocatedAmount& a) {
        return firstWord[a.firstToken] >= labelEnd;
    });
    if (own == located.end()) return last;

    // The amount each token belongs to, if any.
    std::vector<const AmountParser::LocatedAmount*> amountOf(tokens.size(), nullptr);
    for (const AmountParser::LocatedAmount& amount : located) {
        std::fill_n(
            amountOf.begin() + static_cast<std::ptrdiff_t>(amount.firstToken), amount.tokenCount, &amount);
    }
    const AmountParser::LocatedAmount* taken = &*own;
    for (std::size_t token = own->firstToken + own->tokenCount; token < tokens.size(); ++token) {
        if (amountOf[token]) {
            taken = amountOf[token];
        } else if (!std::all_of(tokenWords[token].begin(), tokenWords[token].end(), isAmountWord)) {
            break;
        }
    }
    return taken->amount.value;
}

/// Where a line stands and what its layout read on it.
struct LineKind {
    bool isRow = false;
    std::optional<Decimal> rowBalance{};  // a table row's balance in its layout's balance column
};

/// The (hit, amount) pairs of a label line: amounts on the line itself, else on the next line. A
/// table row's own label, its first, is the row's: a label later in its text (a note «carried
/// forward from February») never takes its amount away.
std::vector<std::pair<StatementLabels::Hit, Decimal>> labelledValues(
    std::span<const std::string_view> lines, std::size_t index, const LineKind& kind,
    const std::vector<std::string>& words, const std::vector<StatementLabels::Hit>& hits,
    StatementSeparator& separator) {
    std::vector<std::pair<StatementLabels::Hit, Decimal>> values;
    if (kind.rowBalance) {
        values.emplace_back(hits.front(), *kind.rowBalance);
        return values;
    }
    const std::vector<ParsedAmount> amounts = separator.amounts(lines[index]);
    if (!amounts.empty()) {
        if (hits.size() == amounts.size() && hits.size() > 1) {
            for (std::size_t k = 0; k < hits.size(); ++k) values.emplace_back(hits[k], amounts[k].value);
        } else if (hits.size() == 1 || kind.isRow) {
            values.emplace_back(
                hits.front(), onlyLabelsAmount(lines[index], words.size(), hits.front(), amounts, separator));
        }
        return values;
    }

    if (index + 1 >= lines.size()) return values;
    const std::string_view next = lines[index + 1];
    const std::vector<ParsedAmount> nextAmounts = separator.amounts(next);
    if (nextAmounts.empty()) return values;
    if (!isValueLine(TextFold::words(next), nextAmounts.size())) return values;
    const std::vector<StatementLabels::Hit> segments = labelSegments(words, hits);
    if (segments.size() == nextAmounts.size()) {
        for (std::size_t k = 0; k < segments.size(); ++k) {
            // A placeholder uses up its column's amount.
            if (!segments[k].phrase.empty()) values.emplace_back(segments[k], nextAmounts[k].value);
        }
    } else if (hits.size() == 1) {
        values.emplace_back(hits.front(), nextAmounts.front().value);
    }
    return values;
}

std::int64_t dayKey(const DateParser::Partial& date) {
    return (date.year.value_or(0) * 12 + date.month) * 32 + date.day;
}

/// The earliest and latest dated balances become an opening and a closing candidate; a lone
/// «Kontostand am» line is the closing balance.
void addDatedBalances(const std::vector<DatedBalance>& dated, DateOrder dateOrder, std::vector<Hit>& openings,
                      std::vector<Hit>& closings) {
    if (dated.empty()) return;
    const DateOrder fallback = dateOrder == DateOrder::dmy ? DateOrder::mdy : DateOrder::dmy;
    std::vector<std::pair<std::int64_t, const DatedBalance*>> keyed;
    for (const DateOrder order : {dateOrder, fallback}) {
        keyed.clear();
        for (const DatedBalance& balance : dated) {
            const auto date = DateParser::parsePartial(balance.dateText, order);
            if (!date) break;
            keyed.emplace_back(dayKey(*date), &balance);
        }
        if (keyed.size() == dated.size()) break;
    }
    if (keyed.size() != dated.size()) return;

    if (keyed.size() == 1) {
        const DatedBalance& only = *keyed.front().second;
        if (only.isKontostand) closings.push_back(Hit{.tier = 0, .value = only.value, .order = only.order});
        return;
    }
    const bool noYears =
        std::all_of(keyed.begin(), keyed.end(), [](const auto& k) { return k.first < firstKeyWithYear; });
    if (noYears) {
        const auto [smallest, largest] = std::minmax_element(
            keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // Months seven or more apart span a new year: November to February puts February last.
        if (largest->first / 32 - smallest->first / 32 >= 7) {
            for (auto& [key, balance] : keyed) {
                if (key < firstKeyOfJuly) key += twelveMonths;
            }
        }
    }
    std::stable_sort(
        keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (keyed.front().first == keyed.back().first) return;
    const DatedBalance& first = *keyed.front().second;
    const DatedBalance& last = *keyed.back().second;
    openings.push_back(Hit{.tier = 0, .value = first.value, .order = first.order});
    closings.push_back(Hit{.tier = 0, .value = last.value, .order = last.order});
}

/// The given order, else the order the lines' numeric date candidates show.
DateOrder dateOrderOf(std::span<const std::string_view> lines, std::optional<DateOrder> dateOrder) {
    if (dateOrder) return *dateOrder;
    std::vector<std::string> samples;
    for (const std::string_view line : lines) {
        for (std::string& candidate : dateCandidates(line)) {
            const std::u32string characters = Unicode::decode(candidate);
            if (std::none_of(characters.begin(), characters.end(), Unicode::isAlphabetic)) {
                samples.push_back(std::move(candidate));
            }
        }
    }
    return DateParser::inferOrder(samples).order;
}

/// The placeholders of the words between two hits: one per flow word, one for anything left.
void gapSegments(std::span<const std::string> words, std::vector<StatementLabels::Hit>& segments) {
    std::string padded = " ";
    for (const std::string& word : words) padded += word + " ";
    for (const std::string_view flowWord : flowWords) {
        const std::string target = " " + std::string(flowWord) + " ";
        if (padded.find(target) == std::string::npos) continue;
        padded = replacingAll(padded, target, " ");
        segments.push_back(StatementLabels::Hit{});
    }
    if (!Unicode::trimWhiteSpace(padded).empty()) segments.push_back(StatementLabels::Hit{});
}
}  // namespace

std::vector<std::string> amountTokens(std::string_view text) {
    std::vector<std::string> tokens;
    const std::string stripped = AmountParser::stripMarks(text);
    std::size_t from = 0;
    while (from <= stripped.size()) {
        const std::size_t space = std::min(stripped.find(' ', from), stripped.size());
        const std::string_view piece = std::string_view(stripped).substr(from, space - from);
        from = space + 1;
        if (piece.empty()) continue;
        const auto cleaned = AmountParser::clean(piece);
        if (!cleaned) continue;
        const auto parts = AmountParser::splitNumber(cleaned->body);
        if (!parts) continue;
        std::string number = parts->integerDigits;
        if (!parts->fractionDigits.empty()) number += "." + parts->fractionDigits;
        if (Decimal::parse(number)) tokens.emplace_back(piece);
    }
    return tokens;
}

std::optional<std::string> shortDate(std::string_view text) {
    const auto match = shortDateRegex().firstMatch(text);
    if (!match) return std::nullopt;
    return std::string(match->group(text, 0));
}

std::vector<StatementLabels::Hit> labelSegments(std::span<const std::string> words,
                                                std::span<const StatementLabels::Hit> hits) {
    std::vector<StatementLabels::Hit> segments;
    std::size_t next = 0;
    for (const StatementLabels::Hit& hit : hits) {
        // Hits that overlap partly leave no gap between them.
        const std::size_t start = std::clamp<std::size_t>(
            static_cast<std::size_t>(std::max<std::int64_t>(hit.start, 0)), next, words.size());
        gapSegments(words.subspan(next, start - next), segments);
        segments.push_back(hit);
        next = std::clamp<std::size_t>(
            static_cast<std::size_t>(std::max<std::int64_t>(hit.start + hit.count, 0)), next, words.size());
    }
    gapSegments(words.subspan(next), segments);
    return segments;
}

Balances balances(std::span<const std::string> otherLines, std::span<const std::string> rows,
                  std::optional<DateOrder> dateOrder, std::span<const RowBalance> rowBalances) {
    std::vector<std::string_view> lines;
    lines.reserve(otherLines.size() + rows.size());
    lines.insert(lines.end(), otherLines.begin(), otherLines.end());
    lines.insert(lines.end(), rows.begin(), rows.end());
    return detail::balancesOfLines(lines, otherLines.size(), dateOrder, rowBalances);
}

Balances detail::balancesOfLines(std::span<const std::string_view> lines, std::size_t firstRow,
                                 std::optional<DateOrder> dateOrder, std::span<const RowBalance> rowBalances,
                                 std::span<const std::size_t> transactionRows) {
    // 1. Every line's dated or labelled balance, other lines first; 2. the date order and the
    // dated balances by date; 3. the ranked opening and closing.
    StatementSeparator separator(lines);
    std::vector<Hit> openings;
    std::vector<Hit> closings;
    std::vector<DatedBalance> dated;
    std::vector<Hit> bareBalances;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const auto lineOrder = static_cast<std::int64_t>(index);
        // Most lines are transactions: neither a label line nor a dated balance, which a glance
        // tells without folding the line. Every balance word begins a label phrase, so a dated
        // balance passes the glance too.
        if (!StatementLabels::mayHoldLabel(lines[index])) continue;
        if (index >= firstRow && std::ranges::binary_search(transactionRows, index - firstRow)) continue;
        const std::vector<std::string> words = TextFold::words(lines[index]);
        if (auto balance = datedBalance(lines[index], words, lineOrder, separator)) {
            dated.push_back(std::move(*balance));
            continue;
        }
        const std::vector<StatementLabels::Hit> hits = StatementLabels::find(words);
        if (hits.empty()) {
            if (index >= firstRow) continue;
            if (const std::optional<Decimal> value = bareBalance(lines[index], words, separator))
                bareBalances.push_back(Hit{.tier = bareBalanceTier, .value = *value, .order = lineOrder});
            continue;
        }
        // «Daily ending balance» heads the balances of days, never the statement's.
        if (classifySection(lines[index]) == SectionKind::daily) continue;
        LineKind kind{.isRow = index >= firstRow};
        if (kind.isRow) {
            const auto printed = std::ranges::find(rowBalances, index - firstRow, &RowBalance::row);
            if (printed != rowBalances.end()) kind.rowBalance = printed->value;
        }
        for (const auto& [hit, value] : labelledValues(lines, index, kind, words, hits, separator)) {
            (hit.isOpen ? openings : closings)
                .push_back(Hit{.tier = hit.tier, .value = value, .order = lineOrder});
        }
    }
    // A balance word alone over a figure, as a summary heads the statement's balance, names it only
    // once: one repeated on every page carries a page's balance over.
    if (bareBalances.size() == 1) closings.push_back(bareBalances.front());
    // Only the dated balances read the date order, so without them it is not worked out.
    if (!dated.empty()) addDatedBalances(dated, dateOrderOf(lines, dateOrder), openings, closings);

    Balances result;
    // The smallest tier first; then the earliest line opens and the latest line closes, the
    // first appended winning a tie.
    const auto opening = std::min_element(openings.begin(), openings.end(), [](const Hit& a, const Hit& b) {
        return std::tie(a.tier, a.order) < std::tie(b.tier, b.order);
    });
    if (opening != openings.end()) result.opening = opening->value;
    const auto closing = std::min_element(closings.begin(), closings.end(), [](const Hit& a, const Hit& b) {
        return a.tier != b.tier ? a.tier < b.tier : a.order > b.order;
    });
    if (closing != closings.end()) result.closing = closing->value;
    return result;
}
}  // namespace mirovan::MetadataExtractor
