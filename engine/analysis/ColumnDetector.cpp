#include "engine/analysis/ColumnDetector.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unicode/uchar.h>

#include "engine/analysis/MetadataExtractor.h"
#include "engine/records/TextFold.h"
#include "engine/table/TBPatterns.h"
#include "engine/text/AmountParser.h"
#include "engine/text/DateParser.h"
#include "platform/Regex.h"
#include "platform/Unicode.h"

namespace mirovan::ColumnDetector {
namespace {
bool isMoneyRole(ColumnRole role) {
    return role == ColumnRole::amount || role == ColumnRole::debit || role == ColumnRole::credit;
}

/// `text` with every time of day ("14:32", "07:05:09") blanked: "05 Apr 14:32" is a day, a month
/// and a time, not a two-digit year.
std::string withoutTimes(std::string_view text) {
    static const platform::Regex time("(?<![0-9])[0-9]{1,2}:[0-5][0-9](?::[0-5][0-9])?(?![0-9])");
    if (text.find(':') == std::string_view::npos) return std::string(text);
    return time.replacingAll(text, " ");
}

/// The dates printed with a year in `texts`: the statement's date candidates, and a day, a month
/// name and a two-digit year ("01 AUG 23"), which they leave out.
std::vector<LocalDate> datesWithYears(std::span<const std::string> texts, DateOrder order) {
    static const platform::Regex shortYearDate(
        "(?<![0-9])[0-9]{1,2}[ .-]?\\p{L}{3,9}\\.?[ .-]?[0-9]{2}(?![0-9])");
    std::vector<LocalDate> dates;
    const auto add = [&](std::string_view text) {
        const std::optional<DateParser::Partial> partial = DateParser::parsePartial(text, order);
        if (partial && partial->year && LocalDate::isValid(*partial->year, partial->month, partial->day))
            dates.push_back(LocalDate{.year = *partial->year, .month = partial->month, .day = partial->day});
    };
    for (const std::string& original : texts) {
        const std::string text = withoutTimes(original);
        for (const std::string& candidate : MetadataExtractor::dateCandidates(text)) add(candidate);
        for (const platform::Regex::Match& match : shortYearDate.allMatches(text)) add(match.group(text, 0));
    }
    return dates;
}

/// The characters of a numeric date: ASCII digits and the stops between them.
bool isAsciiDigitOrStop(char c) {
    return (c >= '0' && c <= '9') || c == '/' || c == '.' || c == '-' || c == ' ';
}

/// True when `word` is a month name of the date parser («März», «Jan.»).
bool isMonthName(std::string_view word) {
    return DateParser::parsePartial("1 " + std::string(word) + " 2000", DateOrder::dmy).has_value();
}

/// Words a year printed alone follows when it is the statement's: «Statement 2024», «Jahr 2024»,
/// and compounds that end in one of four letters or more («Steuerjahr 2024»).
bool isYearLabel(std::string_view foldedWord) {
    static const std::array<std::string_view, 22> labels{
        "statement", "period",  "periode", "periodo",    "zeitraum",      "year",   "jahr",     "annee",
        "anno",      "jaar",    "ano",     "auszug",     "kontoauszug",   "releve", "estratto", "afschrift",
        "extracto",  "extrato", "utdrag",  "kontoudtog", "kontoutskrift", "ar"};
    return std::any_of(labels.begin(), labels.end(), [&](std::string_view label) {
        return foldedWord == label || (label.size() >= 4 && foldedWord.ends_with(label));
    });
}

/// Lines whose dates give the day the statement was made: its date, its print date.
bool namesStatementDate(std::string_view text) {
    static const std::array<std::string_view, 12> stems{"statement",
                                                        "auszug",
                                                        "releve",
                                                        "estratto",
                                                        "afschrift",
                                                        "extracto",
                                                        "extrato",
                                                        "printed",
                                                        "gedruckt",
                                                        "imprime",
                                                        "stampato",
                                                        "afgedrukt"};
    const std::string folded = TextFold::fold(text);
    return std::any_of(stems.begin(), stems.end(), [&](std::string_view stem) {
        return folded.find(stem) != std::string::npos;
    });
}

bool isDateRole(ColumnRole role) { return role == ColumnRole::date || role == ColumnRole::valueDate; }

bool hasRole(const std::vector<ColumnRole>& roles, ColumnRole role) {
    return std::find(roles.begin(), roles.end(), role) != roles.end();
}

/// More of the amounts are positive than negative; zeros and amounts with a CR or DR mark count
/// as neither.
bool morePositiveThanNegative(std::span<const std::string> samples, std::string_view separator) {
    std::int64_t positive = 0;
    std::int64_t negative = 0;
    for (const ParsedAmount& amount : amountSamples(samples, separator)) {
        if (amount.value.isNegative()) {
            negative += 1;
        } else if (!amount.value.isZero() && !amount.marker) {
            positive += 1;
        }
    }
    return positive > negative;
}

/// The one column a layout reads signed amounts from: an amount column, with no debit or credit
/// column to give the direction.
std::optional<std::size_t> signedAmountColumn(const std::vector<ColumnRole>& roles) {
    const auto amount = std::find(roles.begin(), roles.end(), ColumnRole::amount);
    if (amount == roles.end() || hasRole(roles, ColumnRole::debit) || hasRole(roles, ColumnRole::credit)) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(amount - roles.begin());
}

/// The working state of one detection; nothing outlives the call.
class Detection {
public:
    Detection(const StatementTable& table, const std::optional<StatementInfo>& info)
        : m_table(table),
          m_info(info),
          m_columnCount(table.columns.size()),
          m_roles(m_columnCount, ColumnRole::ignore),
          m_fixed(m_columnCount, false),
          m_foreign(m_columnCount, false),
          m_headerRoles(m_columnCount) {
        m_lineTexts.reserve(table.otherLines.size());
        for (const TableRow& line : table.otherLines) m_lineTexts.push_back(line.text);
    }

    friend bool ColumnDetector::isCardStatement(const StatementTable&, const std::optional<StatementInfo>&);

    LayoutMapping run() {
        // 1. Evidence; 2-9. roles from headers, then dates, money and description from the cells;
        // 10-14. date order, decimal separator, sign, default year and fingerprint.
        gatherEvidence();
        applyHeaders();
        findFractionColumn();
        settleHeaderDates();
        findContentDates();
        preferTransactionDate();
        assignMoney(moneyCandidates());
        findDescription();
        LayoutMapping mapping;
        mapping.dateOrder = dateOrder();
        mapping.numberStyle.decimalSeparator = decimalSeparator();
        mapping.invertSign = invertSign(mapping.numberStyle.decimalSeparator);
        mapping.defaultYear = defaultYear(mapping.dateOrder);
        mapping.fingerprint = fingerprint(m_table.columns);
        mapping.roles = std::move(m_roles);
        return mapping;
    }

private:
    void gatherEvidence() {
        // The fraction share (the numeric score) comes with the others at no extra reading, so
        // it is kept here rather than computed when first asked for.
        for (std::size_t index = 0; index < m_columnCount; ++index) {
            m_samples.push_back(columnSamples(index, m_table.rows));
            const CellShares shares = cellShares(m_samples.back());
            m_dateShares.push_back(shares.date);
            m_amountShares.push_back(shares.amount);
            m_numericScores.push_back(shares.fraction);
        }
    }

    /// The header's role when the cells confirm it; a column without samples confirms anything.
    std::optional<ColumnRole> confirmedHeaderRole(std::size_t index) const {
        const std::string& header = m_table.columns[index].header;
        const std::optional<ColumnRole> role = headerRole(header).role;
        if (!role) return std::nullopt;
        const bool sampled = !m_samples[index].empty();
        const double dates = m_dateShares[index];
        const double amounts = m_amountShares[index];
        switch (*role) {
            case ColumnRole::date:
            case ColumnRole::valueDate:
                if (sampled && dates < 0.5) return std::nullopt;
                return role;
            case ColumnRole::amount:
            case ColumnRole::debit:
            case ColumnRole::credit:
            case ColumnRole::balance:
                if (sampled && amounts < 0.5) return std::nullopt;
                return role;
            case ColumnRole::description:
                if (sampled && (dates >= 0.6 || amounts >= 0.6)) return std::nullopt;
                return role;
            case ColumnRole::reference:
                if (sampled && dates >= 0.6 && hasDateHeaderWord(header)) return ColumnRole::date;
                return role;
            case ColumnRole::ignore: return std::nullopt;
        }
        return std::nullopt;
    }

    static bool hasDateHeaderWord(std::string_view header) {
        const auto& dateWords = TBPatterns::dateHeaderWords();
        const std::vector<std::string> words = TextFold::words(header);
        return std::any_of(
            words.begin(), words.end(), [&](const std::string& word) { return dateWords.contains(word); });
    }

    void applyHeaders() {
        for (std::size_t index = 0; index < m_columnCount; ++index) {
            if (isForeignAmountHeader(m_table.columns[index].header)) {
                m_fixed[index] = true;
                m_foreign[index] = true;
                continue;
            }
            m_headerRoles[index] = confirmedHeaderRole(index);
        }
        for (std::size_t index = 0; index < m_columnCount; ++index) {
            if (!m_headerRoles[index]) continue;
            m_roles[index] = *m_headerRoles[index];
            m_fixed[index] = true;
        }
    }

    double numericScoreOf(std::size_t index) const { return m_numericScores[index]; }

    void findFractionColumn() {
        // A rate or another currency's figures say nothing of how the statement's money is written.
        for (std::size_t index = 0; index < m_columnCount && !m_fractionColumnExists; ++index) {
            m_fractionColumnExists = !m_foreign[index] && numericScoreOf(index) >= 0.5;
        }
    }

    void settleHeaderDates() {
        for (ColumnRole& role : m_roles) {
            if (role != ColumnRole::date) continue;
            if (m_dateSeen) role = ColumnRole::valueDate;
            m_dateSeen = true;
        }
        std::vector<std::size_t> dateColumns;
        for (std::size_t index = 0; index < m_columnCount; ++index) {
            if (isDateRole(m_roles[index])) dateColumns.push_back(index);
        }
        if (dateColumns.size() < 2) return;
        const auto booking = std::find_if(dateColumns.begin(), dateColumns.end(), [&](std::size_t index) {
            return m_headerRoles[index] != ColumnRole::valueDate;
        });
        if (booking == dateColumns.end()) return;
        for (const std::size_t index : dateColumns) {
            m_roles[index] = index == *booking ? ColumnRole::date : ColumnRole::valueDate;
        }
    }

    void findContentDates() {
        for (std::size_t index = 0; index < m_columnCount; ++index) {
            if (m_fixed[index] || m_dateShares[index] < 0.6) continue;
            m_roles[index] = m_dateSeen ? ColumnRole::valueDate : ColumnRole::date;
            m_fixed[index] = true;
            m_dateSeen = true;
        }
    }

    /// Of the date columns not headed as value dates, the transactions' own takes the date role
    /// from one that names another date («Period start date») or that holds one date on every row
    /// while another lists many; otherwise the date column stays.
    void preferTransactionDate() {
        std::vector<std::size_t> candidates;
        for (std::size_t index = 0; index < m_columnCount; ++index) {
            if (isDateRole(m_roles[index]) && m_headerRoles[index] != ColumnRole::valueDate)
                candidates.push_back(index);
        }
        const auto current = std::find_if(candidates.begin(), candidates.end(), [&](std::size_t index) {
            return m_roles[index] == ColumnRole::date;
        });
        if (candidates.size() < 2 || current == candidates.end()) return;
        // Many days: three or more, so that two rows of a short list prove nothing.
        const bool someListsManyDates =
            std::any_of(candidates.begin(), candidates.end(), [&](std::size_t index) {
                const std::set<std::string> days(m_samples[index].begin(), m_samples[index].end());
                return days.size() >= 3;
            });
        const auto demotion = [&](std::size_t index) {
            const int otherDate = namesAnotherDate(m_table.columns[index].header) ? 2 : 0;
            const int oneDate = someListsManyDates && holdsOneDate(m_samples[index]) ? 1 : 0;
            return otherDate + oneDate;
        };
        std::size_t best = *current;
        for (const std::size_t index : candidates) {
            if (demotion(index) < demotion(best)) best = index;
        }
        if (best == *current) return;
        m_roles[*current] = ColumnRole::valueDate;
        m_roles[best] = ColumnRole::date;
    }

    std::vector<std::size_t> moneyCandidates() {
        std::vector<std::size_t> candidates;
        for (std::size_t index = 0; index < m_columnCount; ++index) {
            if (m_fixed[index] || m_samples[index].empty() || m_amountShares[index] < 0.6) continue;
            if (m_fractionColumnExists && numericScoreOf(index) < 0.2) continue;
            candidates.push_back(index);
        }
        return candidates;
    }

    void assignMoney(const std::vector<std::size_t>& candidates) {
        if (candidates.empty()) return;
        const bool balanceTaken = hasRole(m_roles, ColumnRole::balance);
        const bool moneyTaken = std::any_of(m_roles.begin(), m_roles.end(), isMoneyRole);
        if (!moneyTaken) {
            assignMoneyColumns(candidates, balanceTaken);
        } else if (!balanceTaken) {
            // Only a column that is unlabelled, or whose money header its cells refused, may be the
            // balance: a header outside every vocabulary names something else.
            const auto balance = std::find_if(candidates.rbegin(), candidates.rend(), [&](std::size_t index) {
                const std::string& header = m_table.columns[index].header;
                return platform::Unicode::trimSpaceOrTab(header).empty() ||
                       headerRole(header).role.has_value();
            });
            if (balance != candidates.rend()) {
                m_roles[*balance] = ColumnRole::balance;
                m_fixed[*balance] = true;
            }
        }
    }

    void assignMoneyColumns(const std::vector<std::size_t>& candidates, bool balanceTaken) {
        const std::span<const TableRow> rows = m_table.rows;
        const std::size_t count = candidates.size();
        if (count == 1) {
            m_roles[candidates[0]] = ColumnRole::amount;
        } else if (count == 2) {
            if (isDebitCreditPair(candidates[0], candidates[1], rows)) {
                m_roles[candidates[0]] = ColumnRole::debit;
                m_roles[candidates[1]] = ColumnRole::credit;
            } else {
                m_roles[candidates[0]] = ColumnRole::amount;
                if (!balanceTaken) m_roles[candidates[1]] = ColumnRole::balance;
            }
        } else {
            if (!balanceTaken) m_roles[candidates[count - 1]] = ColumnRole::balance;
            if (isDebitCreditPair(candidates[count - 3], candidates[count - 2], rows)) {
                m_roles[candidates[count - 3]] = ColumnRole::debit;
                m_roles[candidates[count - 2]] = ColumnRole::credit;
            } else {
                m_roles[candidates[0]] = ColumnRole::amount;
            }
        }
    }

    void findDescription() {
        if (m_columnCount == 0 || hasRole(m_roles, ColumnRole::description)) return;
        std::optional<std::size_t> best;
        std::int64_t bestLength = 0;
        for (std::size_t index = 0; index < m_columnCount; ++index) {
            const std::vector<std::string>& samples = m_samples[index];
            if (m_roles[index] != ColumnRole::ignore || samples.empty() || letterShare(samples) < 0.5)
                continue;
            const std::int64_t length = averageLength(samples);
            if (!best || length > bestLength) {
                best = index;
                bestLength = length;
            }
        }
        if (best) m_roles[*best] = ColumnRole::description;
    }

    /// The samples of every column holding one of the roles, in column order.
    std::vector<std::string> samplesOfRoles(bool (*wanted)(ColumnRole)) const {
        std::vector<std::string> samples;
        for (std::size_t index = 0; index < m_columnCount; ++index) {
            if (wanted(m_roles[index]))
                samples.insert(samples.end(), m_samples[index].begin(), m_samples[index].end());
        }
        return samples;
    }

    DateOrder dateOrder() const {
        const std::vector<std::string> samples = samplesOfRoles(isDateRole);
        const DateParser::OrderInference inferred = DateParser::inferOrder(samples);
        if (!inferred.ambiguous) return inferred.order;
        // The printed period decides between day-first and month-first.
        std::optional<DateOrder> adopted;
        double adoptedShare = 0;
        for (const DateOrder candidate : {DateOrder::dmy, DateOrder::mdy}) {
            const MetadataExtractor::Period period = MetadataExtractor::period(m_lineTexts, candidate);
            if (!period.start || !period.end || periodKey(*period.start) >= periodKey(*period.end)) continue;
            const std::vector<LocalDate> dates = datesOfColumn(samples, candidate);
            if (dates.empty()) continue;
            const auto inside = std::count_if(dates.begin(), dates.end(), [&](const LocalDate& date) {
                return isInPeriodWindow(date, *period.start, *period.end);
            });
            const double share = static_cast<double>(inside) / static_cast<double>(dates.size());
            if (!adopted || share > adoptedShare) {
                adopted = candidate;
                adoptedShare = share;
            }
        }
        return adopted && adoptedShare >= 0.9 ? *adopted : inferred.order;
    }

    std::string decimalSeparator() const {
        const std::vector<std::string> samples =
            samplesOfRoles([](ColumnRole role) { return isMoneyRole(role) || role == ColumnRole::balance; });
        const AmountParser::SeparatorInference inferred = AmountParser::inferDecimalSeparator(samples);
        if (inferred.decided) return inferred.separator;
        std::vector<std::string> lineAmounts;
        for (const std::string& text : m_lineTexts) {
            const std::vector<std::string> amounts = MetadataExtractor::amountTokens(text);
            lineAmounts.insert(lineAmounts.end(), amounts.begin(), amounts.end());
        }
        const AmountParser::SeparatorInference fromLines = AmountParser::inferDecimalSeparator(lineAmounts);
        return fromLines.decided ? fromLines.separator : inferred.separator;
    }

    bool isCardStatement() const {
        std::vector<std::string> cueTexts;
        for (const std::string& text : m_lineTexts) cueTexts.push_back(TextFold::fold(text));
        for (const ColumnSpan& column : m_table.columns) cueTexts.push_back(TextFold::fold(column.header));
        const std::vector<std::string> matched = matchedCardCues(cueTexts);
        return hasCardNumber() || namesACard(matched);
    }

    /// A masked card number («**** **** **** 1234») or a bare one of 15 or 16 digits. A bare number
    /// read from an account column is an account's, whatever its length.
    bool hasCardNumber() const {
        if (!m_info || !m_info->accountNumber) return false;
        std::int64_t digits = 0;
        std::int64_t masks = 0;
        std::int64_t cardCharacters = 0;
        std::int64_t letters = 0;
        for (const char32_t c : platform::Unicode::decode(*m_info->accountNumber)) {
            const bool numeric = platform::Unicode::isNumeric(c);
            const bool bullet = c == U'*' || c == U'\u2022';
            const bool cross = c == U'x' || c == U'X';
            if (numeric) digits += 1;
            if (bullet || cross) masks += 1;
            if (numeric || bullet) cardCharacters += 1;
            if (!cross && u_isalpha(static_cast<UChar32>(c))) letters += 1;
        }
        // The last four digits shown, or the first four and the last four of a card's 15 or 16.
        const bool masked = (digits == 4 && masks >= 11) ||
                            (masks >= 4 && letters == 0 && (digits + masks == 15 || digits + masks == 16));
        const bool cardLength = (cardCharacters == 15 || cardCharacters == 16) && letters == 0;
        return masked || (cardLength && !MetadataExtractor::accountIsFromAccountColumn(
                                            m_table.rows, m_table.otherLines, m_table.columns));
    }

    bool invertSign(std::string_view separator) const {
        const std::optional<std::size_t> column = signedAmountColumn(m_roles);
        return column && isCardStatement() && morePositiveThanNegative(m_samples[*column], separator);
    }

    /// The year to read dates printed without one in: the statement period's, else the year
    /// printed most often around the table; for rows that print no year, else that of the dates
    /// printed with a two-digit year ("01 AUG 23"), around the table or in its rows, and of years
    /// printed as often in dates, the one whose dates lie nearest the rows' first month; else the
    /// later.
    std::optional<std::int64_t> defaultYear(DateOrder order) const {
        if (m_info && m_info->periodStart) return m_info->periodStart->year;
        if (m_info && m_info->periodEnd) return m_info->periodEnd->year;
        std::map<std::int64_t, std::int64_t> counts;
        for (const std::string& text : m_lineTexts) {
            for (const std::int64_t year : statementYears(text, order)) counts[year] += 1;
        }
        // Rows that print their years need no more.
        const std::optional<std::int64_t> month = firstYearlessMonth(order);
        std::vector<LocalDate> printed =
            month ? datesWithYears(m_lineTexts, order) : std::vector<LocalDate>{};
        if (counts.empty() && month) {
            if (printed.empty()) printed = rowsOwnDates(order);
            for (const LocalDate& date : printed) counts[date.year] += 1;
        }
        // How far, in months, the rows' first month in `year` lies from the nearest date printed
        // in that year; none when no date is printed in it.
        const auto distance = [&](std::int64_t year) {
            std::optional<std::int64_t> nearest;
            for (const LocalDate& date : printed) {
                if (date.year != year) continue;
                const std::int64_t months = std::abs(*month - date.month);
                if (!nearest || months < *nearest) nearest = months;
            }
            return nearest;
        };
        std::optional<std::int64_t> best;
        std::int64_t bestCount = 0;
        // Ascending years, so a later year wins a tie that the printed dates leave open.
        for (const auto& [year, count] : counts) {
            if (count < bestCount) continue;
            if (count == bestCount && month) {
                const std::optional<std::int64_t> here = distance(year);
                const std::optional<std::int64_t> there = distance(*best);
                if (here && there && *here > *there) continue;
            }
            best = year;
            bestCount = count;
        }
        return best;
    }

    /// The dates with a year the rows print as their own: in their date cells, or begun in a date
    /// cell and ended in the next («Mar 3, 2024» split at its comma in a delimited file). A date a
    /// description quotes tells when something else happened, not the statement's year.
    std::vector<LocalDate> rowsOwnDates(DateOrder order) const {
        std::vector<std::string> texts = samplesOfRoles(isDateRole);
        for (const TableRow& row : m_table.rows) {
            const std::string_view text = platform::Unicode::trimWhiteSpace(row.text);
            const std::vector<std::string> candidates = MetadataExtractor::dateCandidates(text);
            if (candidates.empty() || !text.starts_with(candidates.front())) continue;
            const std::u32string characters = platform::Unicode::decode(candidates.front());
            if (std::none_of(characters.begin(), characters.end(), [](char32_t c) {
                    return u_isalpha(static_cast<UChar32>(c));
                })) {
                continue;
            }
            bool inCell = false;
            for (std::size_t index = 0; index < m_columnCount && index < row.cells.size(); ++index) {
                inCell =
                    inCell || (isDateRole(m_roles[index]) &&
                               platform::Unicode::trimWhiteSpace(row.cells[index]) == candidates.front());
            }
            if (!inCell) texts.push_back(candidates.front());
        }
        return datesWithYears(texts, order);
    }

    /// The month of the first date the date columns print without a year; none when every date
    /// prints its year.
    std::optional<std::int64_t> firstYearlessMonth(DateOrder order) const {
        for (const std::string& sample : samplesOfRoles(isDateRole)) {
            const std::optional<DateParser::Partial> partial = DateParser::parsePartial(sample, order);
            if (partial && !partial->year) return partial->month;
        }
        return std::nullopt;
    }

    const StatementTable& m_table;
    const std::optional<StatementInfo>& m_info;
    std::size_t m_columnCount;
    std::vector<std::string> m_lineTexts;
    std::vector<ColumnRole> m_roles;
    std::vector<bool> m_fixed;
    std::vector<bool> m_foreign;  // headed as another currency's amount, a rate or a currency
    std::vector<std::optional<ColumnRole>> m_headerRoles;
    std::vector<std::vector<std::string>> m_samples;
    std::vector<double> m_dateShares;
    std::vector<double> m_amountShares;
    std::vector<double> m_numericScores;
    bool m_fractionColumnExists = false;
    bool m_dateSeen = false;
};
}  // namespace

LayoutMapping detect(const StatementTable& table, const std::optional<StatementInfo>& info) {
    return Detection(table, info).run();
}

bool isCardStatement(const StatementTable& table, const std::optional<StatementInfo>& info) {
    return Detection(table, info).isCardStatement();
}

bool printsSpendingPositive(const StatementTable& table, const LayoutMapping& layout) {
    const std::optional<std::size_t> column = signedAmountColumn(layout.roles);
    return column &&
           morePositiveThanNegative(columnSamples(*column, table.rows), layout.numberStyle.decimalSeparator);
}

std::vector<std::int64_t> statementYears(std::string_view line, DateOrder order) {
    static const platform::Regex yearRegex("(?<![0-9])(20[0-9]{2})(?![0-9])");
    // «11/2025», «3.2024»: a statement number or a month, not the tail of a longer number.
    static const platform::Regex numberBefore("(?<![0-9.,/-])[0-9]{1,2} ?[/.-] ?$");
    // «2025/11», «2024-03»: a year and a month or number.
    static const platform::Regex numberAfter("^ ?[/.-] ?[0-9]{1,2}(?![0-9])");
    static const platform::Regex wordBefore("(\\p{L}{3,12})\\.? ?$");
    const std::string text = withoutTimes(line);
    std::vector<std::int64_t> years;
    const std::vector<platform::Regex::Match> matches = yearRegex.allMatches(text);
    if (matches.empty()) return years;
    const std::vector<LocalDate> dates = datesWithYears(std::span(&text, 1), order);
    // A numeric date names its year even with a day the month lacks («31/04/2024»).
    std::vector<std::string> numericDates = MetadataExtractor::dateCandidates(text);
    std::erase_if(numericDates, [](const std::string& candidate) {
        return std::any_of(candidate.begin(), candidate.end(), [](char c) { return !isAsciiDigitOrStop(c); });
    });
    for (const platform::Regex::Match& match : matches) {
        const std::string_view digits = match.group(text, 1);
        std::int64_t year = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), year);
        const std::string_view before = std::string_view(text).substr(0, match.groups[0].location);
        const std::string_view after =
            std::string_view(text).substr(match.groups[0].location + digits.size());
        const auto inDate = [&] {
            return std::any_of(dates.begin(),
                               dates.end(),
                               [&](const LocalDate& date) { return date.year == year; }) ||
                   std::any_of(numericDates.begin(), numericDates.end(), [&](const std::string& candidate) {
                       return candidate.find(digits) != std::string::npos;
                   });
        };
        const auto afterMonth = [&] {
            const std::optional<platform::Regex::Match> word = wordBefore.firstMatch(before);
            return word && isMonthName(word->group(before, 1));
        };
        const auto afterLabel = [&] {
            const std::vector<std::string> words = TextFold::words(before);
            return !words.empty() && isYearLabel(words.back());
        };
        if (inDate() || afterMonth() || numberBefore.contains(before) || numberAfter.contains(after) ||
            afterLabel()) {
            years.push_back(year);
        }
    }
    return years;
}

std::optional<LocalDate> latestDatePrinted(std::span<const TableRow> lines, DateOrder order,
                                           std::int64_t year) {
    std::optional<LocalDate> latest;
    for (const TableRow& line : lines) {
        if (!namesStatementDate(line.text)) continue;
        for (const LocalDate& date : datesWithYears(std::span(&line.text, 1), order)) {
            if (date.year == year && (!latest || *latest < date)) latest = date;
        }
    }
    return latest;
}

std::string fingerprint(std::span<const ColumnSpan> columns) {
    std::string joined;
    bool anyWord = false;
    for (std::size_t index = 0; index < columns.size(); ++index) {
        if (index > 0) joined.push_back('|');
        std::string part;
        for (const std::string& word : TextFold::words(columns[index].header)) {
            const std::u32string characters = platform::Unicode::decode(word);
            if (std::all_of(characters.begin(), characters.end(), platform::Unicode::isNumeric)) continue;
            if (!part.empty()) part.push_back('_');
            part += word;
        }
        anyWord = anyWord || !part.empty();
        joined += part;
    }
    return (anyWord ? joined + "#" : std::string("noheader#")) + std::to_string(columns.size());
}
}  // namespace mirovan::ColumnDetector
