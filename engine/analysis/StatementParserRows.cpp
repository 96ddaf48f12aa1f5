#include "engine/analysis/StatementParser.h"

#include <algorithm>
#include <array>
#include <span>
#include <type_traits>
#include <utility>

#include "engine/analysis/MetadataExtractor.h"
#include "engine/analysis/StatementParserDetail.h"
#include "engine/analysis/StatementParserRun.h"
#include "engine/records/TextFold.h"
#include "engine/text/AmountParser.h"
#include "engine/text/DateParser.h"
#include "platform/Clock.h"
#include "platform/Regex.h"
#include "platform/Unicode.h"

namespace mirovan::StatementParser {
namespace {
namespace Unicode = platform::Unicode;
using platform::Decimal;

// Only this many rows decide whether a column holds CR/DR marks or repeats an amount.
constexpr std::size_t markerSampleRows = 300;
constexpr std::size_t minimumMarkerCells = 3;
constexpr std::size_t minimumAccountDigits = 6;
constexpr std::size_t maximumAccountLineWords = 8;

std::string withoutFullStops(std::string text) {
    std::erase(text, '.');
    return text;
}

}  // namespace

namespace detail {
bool isNumberCharacter(char32_t c) { return Unicode::isNumeric(c); }

std::string numberCharacters(std::string_view text) {
    std::u32string digits;
    for (char32_t c : Unicode::decode(text)) {
        if (isNumberCharacter(c)) digits.push_back(c);
    }
    return Unicode::encode(digits);
}

DateReader::DateReader(const LayoutMapping& mapping, const StatementInfo& info,
                       std::optional<LocalDate> printedDate)
    : m_order(mapping.dateOrder),
      m_periodStart(info.periodStart),
      m_periodEnd(info.periodEnd),
      m_layoutHasDefaultYear(mapping.defaultYear.has_value()) {
    if (info.periodStart) {
        m_defaultYear = info.periodStart->year;
    } else if (mapping.defaultYear) {
        m_defaultYear = *mapping.defaultYear;
    } else if (info.periodEnd) {
        m_defaultYear = info.periodEnd->year;
    } else {
        m_defaultYear = platform::clock().currentYear();
        m_defaultYearIsCurrent = true;
    }
    // Rows printed without a year end by the statement's date, or soon after it: a card's rows
    // may reach into the next month. A period across New Year dates them by its own months.
    const auto endOfNextMonth = [](const LocalDate& date) {
        return date.month == 12 ? LocalDate{.year = date.year + 1, .month = 1, .day = 31}
                                : LocalDate{.year = date.year, .month = date.month + 1, .day = 31};
    };
    if (info.periodStart && info.periodEnd && info.periodStart->year != info.periodEnd->year) return;
    if (info.periodEnd) {
        m_latest = endOfNextMonth(*info.periodEnd);
    } else if (m_defaultYearIsCurrent) {
        const platform::CalendarDay today = platform::clock().today();
        m_latest = LocalDate{.year = today.year, .month = today.month, .day = today.day};
    } else if (printedDate && !info.periodStart) {
        m_latest = endOfNextMonth(*printedDate);
    }
}

void DateReader::settleYears(std::span<const TableRow> rows, std::span<const std::size_t> dateColumns) {
    if (!m_latest || m_settled) return;
    m_settled = true;
    std::vector<DateParser::Partial> yearless;
    for (const TableRow& row : rows) {
        for (const std::size_t column : dateColumns) {
            const std::string_view text = cellView(row.cells, column);
            if (text.empty()) continue;
            const std::optional<DateParser::Partial> partial = partialOf(text);
            if (partial && !partial->year) yearless.push_back(*partial);
            break;
        }
    }
    if (yearless.empty()) return;
    // Newest first when more steps between neighbours less than half a year apart go back than forward.
    std::size_t forward = 0;
    std::size_t back = 0;
    for (std::size_t index = 1; index < yearless.size(); ++index) {
        const DateParser::Partial& before = yearless[index - 1];
        const DateParser::Partial& after = yearless[index];
        const std::int64_t months = after.month - before.month;
        if (months > 0 && months < 6) ++forward;
        if (months < 0 && months > -6) ++back;
        if (months == 0 && after.day > before.day) ++forward;
        if (months == 0 && after.day < before.day) ++back;
    }
    m_newestFirst = back > forward;
    // The latest date the rows reach from the default year, and the whole years it lies past the bound.
    std::int64_t offset = 0;
    std::optional<std::int64_t> lastMonth;
    std::optional<LocalDate> latest;
    for (const DateParser::Partial& partial : yearless) {
        offset = turned(offset, lastMonth, partial.month);
        const LocalDate date{.year = m_defaultYear + offset, .month = partial.month, .day = partial.day};
        if (!latest || *latest < date) latest = date;
        lastMonth = partial.month;
    }
    std::int64_t shift = m_latest->year - latest->year;
    if (std::pair(latest->month, latest->day) > std::pair(m_latest->month, m_latest->day)) --shift;
    m_yearShift = std::min<std::int64_t>(shift, 0);
}

std::int64_t DateReader::turned(std::int64_t offset, std::optional<std::int64_t> lastMonth,
                                std::int64_t month) const {
    if (!lastMonth) return offset;
    if (m_newestFirst) return *lastMonth <= 3 && month >= 10 ? offset - 1 : offset;
    return *lastMonth >= 10 && month <= 3 ? offset + 1 : offset;
}

std::optional<DateParser::Partial> DateReader::partialOf(std::string_view text) {
    // Each text with a month name is read once; a plain numeric date reads faster than the
    // memo finds it.
    if (DateParser::isPlainNumeric(text)) return DateParser::parsePartial(text, m_order);
    return m_partials.get(text,
                          [this](std::string_view date) { return DateParser::parsePartial(date, m_order); });
}

std::optional<LocalDate> DateReader::parseDate(std::string_view text) {
    // The year rules below run for every row, repeated texts too.
    const std::optional<DateParser::Partial> partial = partialOf(text);
    if (!partial) return std::nullopt;
    std::int64_t year = 0;
    if (partial->year) {
        year = *partial->year;
    } else {
        const std::int64_t month = partial->month;
        if (m_periodStart && m_periodEnd && m_periodStart->year != m_periodEnd->year) {
            year = month < m_periodStart->month ? m_periodEnd->year : m_periodStart->year;
        } else if (!m_settled && !m_periodStart && m_periodEnd && !m_layoutHasDefaultYear &&
                   month - m_periodEnd->month >= 7) {
            // Months well after the statement's end lie in the year before it.
            year = m_periodEnd->year - 1;
        } else {
            m_yearOffset = turned(m_yearOffset, m_lastMonth, month);
            year = m_defaultYear + m_yearShift + m_yearOffset;
            if (m_defaultYearIsCurrent && std::ranges::find(m_guessedYears, year) == m_guessedYears.end()) {
                m_guessedYears.insert(std::ranges::upper_bound(m_guessedYears, year), year);
            }
        }
        m_lastMonth = month;
    }
    if (!LocalDate::isValid(year, partial->month, partial->day)) return std::nullopt;
    return LocalDate{.year = year, .month = partial->month, .day = partial->day};
}

std::vector<std::size_t> columnsWithRole(ColumnRole role, std::span<const ColumnRole> roles) {
    std::vector<std::size_t> indices;
    for (std::size_t index = 0; index < roles.size(); ++index) {
        if (roles[index] == role) indices.push_back(index);
    }
    return indices;
}

Columns columnSets(std::span<const ColumnRole> roles, std::span<const TableRow> rows) {
    return Columns{
        .date = columnsWithRole(ColumnRole::date, roles),
        .valueDate = columnsWithRole(ColumnRole::valueDate, roles),
        .description = columnsWithRole(ColumnRole::description, roles),
        .amount = columnsWithRole(ColumnRole::amount, roles),
        .debit = columnsWithRole(ColumnRole::debit, roles),
        .credit = columnsWithRole(ColumnRole::credit, roles),
        .balance = columnsWithRole(ColumnRole::balance, roles),
        .reference = columnsWithRole(ColumnRole::reference, roles),
        .markers = markerColumns(roles, rows),
    };
}

std::string_view cellView(std::span<const std::string> cells, std::size_t index) {
    if (index >= cells.size()) return {};
    return Unicode::trimWhiteSpace(cells[index]);
}

std::string cellText(std::span<const std::string> cells, std::size_t index) {
    return std::string(cellView(cells, index));
}

std::vector<std::string> cellTexts(std::span<const std::size_t> indices, std::span<const std::string> cells) {
    std::vector<std::string> texts;
    texts.reserve(indices.size());
    for (std::size_t index : indices) texts.push_back(cellText(cells, index));
    return texts;
}

std::vector<std::string> columnTexts(std::span<const TableRow> rows, std::size_t index) {
    std::vector<std::string> texts;
    texts.reserve(rows.size());
    for (const TableRow& row : rows) texts.push_back(cellText(row.cells, index));
    return texts;
}

std::string joinedCells(std::span<const std::string> cells, std::span<const std::size_t> indices) {
    std::string joined;
    for (std::size_t index : indices) {
        const std::string_view text = cellView(cells, index);
        if (text.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += text;
    }
    return joined;
}

std::string lineText(const TableRow& row) {
    if (!row.text.empty()) return row.text;
    std::string joined;
    for (std::size_t index = 0; index < row.cells.size(); ++index) {
        if (index > 0) joined += ' ';
        joined += row.cells[index];
    }
    return joined;
}

std::optional<AmountMarker> markerWord(std::string_view text) {
    static const std::array<std::pair<std::string_view, AmountMarker>, 7> words{{
        {"cr", AmountMarker::credit},
        {"dr", AmountMarker::debit},
        {"db", AmountMarker::debit},
        {"deb", AmountMarker::debit},
        {"cre", AmountMarker::credit},
        {"crd", AmountMarker::credit},
        {"dbt", AmountMarker::debit},
    }};
    const std::string folded = withoutFullStops(TextFold::fold(text));
    for (const auto& [word, marker] : words) {
        if (folded == word) return marker;
    }
    return std::nullopt;
}

bool isMarkerColumn(std::size_t index, std::span<const ColumnRole> roles, std::span<const TableRow> rows) {
    if (index >= roles.size() || roles[index] != ColumnRole::ignore) return false;
    std::size_t kept = 0;
    std::size_t marks = 0;
    for (const TableRow& row : rows.first(std::min(rows.size(), markerSampleRows))) {
        const std::string_view text = cellView(row.cells, index);
        if (text.empty()) continue;
        ++kept;
        if (markerWord(text)) ++marks;
    }
    return kept >= minimumMarkerCells && marks * 10 >= kept * 9;
}

std::vector<std::size_t> markerColumns(std::span<const ColumnRole> roles, std::span<const TableRow> rows) {
    std::vector<std::size_t> indices;
    for (std::size_t index = 0; index < roles.size(); ++index) {
        if (isMarkerColumn(index, roles, rows)) indices.push_back(index);
    }
    return indices;
}

std::optional<Decimal> plainNumber(std::string_view text, std::string_view decimalSeparator) {
    // A plain amount carries no marker, so its value is the number the rules below give too.
    if (const auto plain = AmountParser::detail::parsePlainMoney(text)) return plain->value;
    const auto cleaned = AmountParser::clean(text);
    if (!cleaned) return std::nullopt;
    const auto parts = AmountParser::splitNumber(cleaned->body, decimalSeparator);
    if (!parts) return std::nullopt;
    std::optional<Decimal> value;
    if (parts->fractionDigits.empty()) {
        value = Decimal::parse(parts->integerDigits);
    } else {
        std::string number;
        number.reserve(parts->integerDigits.size() + 1 + parts->fractionDigits.size());
        number += parts->integerDigits;
        number += '.';
        number += parts->fractionDigits;
        value = Decimal::parse(number);
    }
    if (!value) return std::nullopt;
    return cleaned->negative ? value->negated() : *value;
}

namespace {
/// A figure of a row's amount columns, and whether its text, a mark or a heading settled its sign.
struct Figure {
    Decimal value;
    bool signSettled = false;
    std::size_t column = 0;
    std::optional<Decimal> original{};  // the size printed in the transaction's own currency
};

bool isIn(std::span<const std::size_t> indices, std::size_t index) {
    return std::ranges::find(indices, index) != indices.end();
}

/// The figure among `figures` whose size `value` repeats, if any.
Figure* repeatedFigure(std::span<Figure> figures, const Decimal& value) {
    const auto found = std::ranges::find_if(figures, [&value](const Figure& figure) {
        return figure.value.magnitude() == value.magnitude() || figure.original == value.magnitude();
    });
    return found == figures.end() ? nullptr : &*found;
}
}  // namespace

std::vector<std::size_t> repeatingColumns(const Columns& columns, std::span<const TableRow> rows,
                                          std::string_view decimalSeparator) {
    if (columns.amount.empty()) return {};
    std::vector<std::size_t> candidates(columns.amount.begin() + 1, columns.amount.end());
    candidates.insert(candidates.end(), columns.debit.begin(), columns.debit.end());
    candidates.insert(candidates.end(), columns.credit.begin(), columns.credit.end());
    std::vector<std::size_t> repeating;
    for (const std::size_t candidate : candidates) {
        const bool isAmount = isIn(columns.amount, candidate);
        std::size_t compared = 0;
        std::size_t repeats = 0;
        for (const TableRow& row : rows.first(std::min(rows.size(), markerSampleRows))) {
            const std::string_view text = cellView(row.cells, candidate);
            if (text.empty()) continue;
            const auto value =
                isAmount ? AmountParser::value(text, decimalSeparator) : plainNumber(text, decimalSeparator);
            if (!value) continue;
            std::vector<Figure> figures;
            for (const std::size_t amount : columns.amount) {
                if (isAmount && amount >= candidate) break;
                const std::string_view amountText = cellView(row.cells, amount);
                if (amountText.empty()) continue;
                if (const auto figure = AmountParser::value(amountText, decimalSeparator))
                    figures.push_back({.value = *figure});
            }
            if (figures.empty()) continue;
            ++compared;
            if (repeatedFigure(figures, *value)) ++repeats;
        }
        if (compared > 0 && repeats * 10 >= compared * 9) repeating.push_back(candidate);
    }
    return repeating;
}

namespace {
/// The first column beside the money and dates whose texts, nine in ten of them, are currency codes.
std::optional<std::size_t> currencyColumn(const Columns& columns, std::span<const TableRow> sample) {
    std::size_t width = 0;
    for (const TableRow& row : sample) width = std::max(width, row.cells.size());
    for (std::size_t index = 0; index < width; ++index) {
        if (isIn(columns.amount, index) || isIn(columns.debit, index) || isIn(columns.credit, index) ||
            isIn(columns.balance, index) || isIn(columns.effectiveDate(), index))
            continue;
        std::size_t kept = 0;
        std::size_t codes = 0;
        for (const TableRow& row : sample) {
            const std::string_view text = cellView(row.cells, index);
            if (text.empty()) continue;
            ++kept;
            if (MetadataExtractor::isCurrencyCode(text)) ++codes;
        }
        if (kept > 0 && codes * 10 >= kept * 9) return index;
    }
    return std::nullopt;
}

/// Whether column `later` holds the figures of column `earlier` in another currency.
bool converts(std::size_t earlier, std::size_t later, std::optional<std::size_t> currency,
              std::span<const TableRow> sample, std::string_view decimalSeparator) {
    std::size_t compared = 0;
    std::size_t repeats = 0;
    std::optional<std::string_view> sameCode;  // the one code of the rows whose figures agree
    bool codesAgree = currency.has_value();
    std::vector<std::string_view> otherCodes;
    for (const TableRow& row : sample) {
        const std::string_view earlierText = cellView(row.cells, earlier);
        const std::string_view laterText = cellView(row.cells, later);
        if (earlierText.empty() || laterText.empty()) continue;
        const auto earlierValue = AmountParser::value(earlierText, decimalSeparator);
        const auto laterValue = AmountParser::value(laterText, decimalSeparator);
        if (!earlierValue || !laterValue) continue;
        ++compared;
        const std::string_view code = currency ? cellView(row.cells, *currency) : std::string_view();
        if (earlierValue->magnitude() == laterValue->magnitude()) {
            ++repeats;
            if (code.empty() || (sameCode && *sameCode != code)) codesAgree = false;
            sameCode = code;
        } else {
            otherCodes.push_back(code);
        }
    }
    if (compared == 0) return false;
    if (repeats * 10 >= compared * 9) return true;
    return codesAgree && sameCode && std::ranges::none_of(otherCodes, [&](std::string_view code) {
               return code.empty() || code == *sameCode;
           });
}
}  // namespace

std::vector<Conversion> conversionColumns(const Columns& columns, std::span<const TableRow> rows,
                                          std::string_view decimalSeparator) {
    if (columns.amount.size() < 2) return {};
    const auto sample = rows.first(std::min(rows.size(), markerSampleRows));
    const std::optional<std::size_t> currency = currencyColumn(columns, sample);
    std::vector<Conversion> conversions;
    for (auto later = columns.amount.begin() + 1; later != columns.amount.end(); ++later) {
        for (auto earlier = columns.amount.begin(); earlier != later; ++earlier) {
            if (!converts(*earlier, *later, currency, sample, decimalSeparator)) continue;
            // A currency column names the currency of the amount printed just before it; the
            // other figure is the account's. Without one, a conversion follows its original.
            std::optional<std::size_t> described;
            for (const std::size_t amount : columns.amount) {
                if (currency && amount < *currency) described = amount;
            }
            const std::size_t account = described == *later ? *earlier : *later;
            conversions.push_back({.earlier = *earlier, .later = *later, .account = account});
            break;
        }
    }
    return conversions;
}

RowAmount rowAmount(std::span<const std::string> cells, const Columns& columns, const LayoutMapping& mapping,
                    std::optional<Decimal> sectionSign) {
    // 1. The amount columns' figures; 2. the debit and credit cells, counted at once; 3. the
    // figures kept back, whose signs the debit and credit cells may have given. A repeating
    // column's cell that shows a figure already counted is that figure printed again.
    const std::string_view separator = mapping.numberStyle.decimalSeparator;
    RowAmount result;
    const auto add = [&result](const Decimal& value) {
        const auto sum = result.amount ? result.amount->adding(value) : std::optional<Decimal>(value);
        // A sum past the decimal range cannot be shown truthfully, so the row counts as unreadable.
        if (!sum) {
            result.unreadable = true;
            return;
        }
        result.amount = sum;
    };
    // Only a layout with a repeating column keeps the figures until the debit and credit cells are
    // read; every other layout counts them at once.
    const bool mayRepeat = !columns.repeating.empty() || !columns.conversions.empty();
    std::vector<Figure> figures;

    for (std::size_t column : columns.amount) {
        const std::string_view text = cellView(cells, column);
        if (text.empty()) continue;
        const auto parsed = AmountParser::parse(text, separator);
        if (!parsed) {
            result.unreadable = true;
            continue;
        }
        const Decimal magnitude = parsed->value.magnitude();
        Figure figure{
            .value = parsed->value, .signSettled = parsed->marker || parsed->explicitSign, .column = column};
        if (parsed->marker) {
            // The card-statement flip later turns the inverted case back, so a marked amount
            // always ends negative for debit.
            const bool negative = (*parsed->marker == AmountMarker::debit) != mapping.invertSign;
            figure.value = negative ? magnitude.negated() : magnitude;
        } else if (!parsed->explicitSign) {
            std::optional<AmountMarker> marker;
            for (std::size_t markerColumn : columns.markers) {
                marker = markerWord(cellView(cells, markerColumn));
                if (marker) break;
            }
            if (marker) {
                figure.value = *marker == AmountMarker::debit ? magnitude.negated() : magnitude;
                figure.signSettled = true;
                result.signFinal = true;
            } else if (sectionSign) {
                figure.value = sectionSign->isNegative() ? magnitude.negated() : magnitude;
                figure.signSettled = true;
                result.signFinal = true;
            }
        }
        const auto conversion = std::ranges::find(columns.conversions, column, &Conversion::later);
        if (!mayRepeat) {
            add(figure.value);
        } else if (conversion != columns.conversions.end()) {
            // A figure and its conversion are one sum of money, counted in the account's currency.
            const auto original = std::ranges::find(figures, conversion->earlier, &Figure::column);
            if (original == figures.end()) {
                figures.push_back(figure);
            } else if (conversion->account == column && original->value.magnitude() != magnitude) {
                if (!figure.signSettled && original->signSettled && original->value.isNegative())
                    figure.value = magnitude.negated();
                figure.signSettled = figure.signSettled || original->signSettled;
                figure.original = original->value.magnitude();
                *original = figure;
            }
        } else if (!isIn(columns.repeating, column) || !repeatedFigure(figures, figure.value)) {
            figures.push_back(figure);
        }
    }
    // Debit and credit columns give the direction; a sign printed in the cell does not.
    const auto takeDirected = [&](std::span<const std::size_t> directedColumns, bool negative) {
        for (std::size_t column : directedColumns) {
            const std::string_view text = cellView(cells, column);
            if (text.empty()) continue;
            const auto number = plainNumber(text, separator);
            if (!number) {
                result.unreadable = true;
                continue;
            }
            const Decimal value = negative ? number->magnitude().negated() : number->magnitude();
            Figure* repeat = isIn(columns.repeating, column) ? repeatedFigure(figures, value) : nullptr;
            if (!repeat) {
                add(value);
            } else if (!repeat->signSettled) {
                // An unsigned amount takes its direction from the column that repeats it.
                repeat->value = value;
                repeat->signSettled = true;
            }
        }
    };
    takeDirected(columns.debit, /*negative=*/true);
    takeDirected(columns.credit, /*negative=*/false);
    for (const Figure& figure : figures) add(figure.value);
    return result;
}

std::optional<Decimal> rowBalance(std::span<const std::string> cells,
                                  std::span<const std::size_t> balanceColumns,
                                  std::string_view decimalSeparator) {
    for (std::size_t column : balanceColumns) {
        const std::string_view text = cellView(cells, column);
        if (text.empty()) continue;
        if (auto number = plainNumber(text, decimalSeparator)) return number;
    }
    return std::nullopt;
}

bool isRecognised(const TableRow& row) { return row.confidence < 1.0; }

std::optional<std::string> mendedRecognisedDate(std::string_view text) {
    // One stop of a dotted day and month read as a colon, semicolon or comma, or its closing stop
    // doubled; a speck after a day and month written with a slash. The stop that is left shows
    // which the statement prints, so a time of day ("10:05") never reads as a date.
    static const platform::Regex dotted(R"(^(\d{1,2})[.:;,](\d{1,2})[.:;,]{1,2}$)");
    static const platform::Regex slashed(R"(^(\d{1,2})/(\d{1,2})[.:;,]$)");
    std::string mended;
    if (const auto match = dotted.firstMatch(text); match && text.find('.') != std::string_view::npos) {
        mended = std::string(match->group(text, 1)) + '.' + std::string(match->group(text, 2)) + '.';
    } else if (const auto slash = slashed.firstMatch(text)) {
        mended = std::string(slash->group(text, 1)) + '/' + std::string(slash->group(text, 2));
    }
    if (mended.empty() || mended == text) return std::nullopt;
    return mended;
}

std::optional<std::string> mendedRecognisedFigure(std::string_view text, std::string_view decimalSeparator) {
    // The cents are the last two digits after a mark; every mark before them must stand three
    // digits apart, as thousands separators do, so a figure that lost a mark ("2.24435") or
    // reads a letter for a digit is left as it was.
    static const platform::Regex figure(
        R"(^([-(]?)(\d+|\d{1,3}(?:[.,:; ']\d{3})+)[.,:; ](\d{2})(\)?-?)[.,:;']*$)");
    const auto match = figure.firstMatch(text);
    if (!match) return std::nullopt;
    std::string mended(match->group(text, 1));
    for (const char c : match->group(text, 2)) {
        if (c >= '0' && c <= '9') mended += c;
    }
    mended += decimalSeparator;
    mended += match->group(text, 3);
    mended += match->group(text, 4);
    if (mended == text) return std::nullopt;
    return mended;
}

std::vector<std::string> mendedRecognisedCells(const TableRow& row, const Columns& columns,
                                               std::string_view decimalSeparator) {
    std::vector<std::string> cells;
    for (const auto* money : {&columns.amount, &columns.debit, &columns.credit, &columns.balance}) {
        for (const std::size_t column : *money) {
            const std::string_view text = cellView(row.cells, column);
            if (text.empty() || plainNumber(text, decimalSeparator)) continue;
            const auto mended = mendedRecognisedFigure(text, decimalSeparator);
            if (!mended) continue;
            if (cells.empty()) cells = row.cells;
            cells[column] = *mended;
        }
    }
    return cells;
}

std::optional<std::string> accountLabel(std::string_view line) {
    static const std::array<std::string_view, 9> labelWords{
        "account", "konto", "conto", "compte", "cuenta", "rekening", "kortnummer", "kontonummer", "iban"};
    const auto words = TextFold::words(line);
    if (words.empty() || words.size() > maximumAccountLineWords) return std::nullopt;
    const bool named = std::ranges::any_of(words, [](const std::string& word) {
        return std::ranges::find(labelWords, word) != labelWords.end();
    });
    if (!named) return std::nullopt;
    std::string identifier = detail::numberCharacters(line);
    if (Unicode::decode(identifier).size() < minimumAccountDigits) return std::nullopt;
    return identifier;
}

namespace {
// Agrees with "[.,](\d+)(?!\d)": StatementParserRowsTest.CountsFractionDigitsAsThePatternDoes.
/// `fractionDigitCount` over the text's code points, as bytes for ASCII text or decoded.
template <typename Scalars>
std::optional<std::int64_t> fractionDigitsOf(Scalars scalars) {
    const auto at = [&scalars](std::size_t index) {
        return static_cast<char32_t>(
            static_cast<std::make_unsigned_t<typename Scalars::value_type>>(scalars[index]));
    };
    const auto trimmed = [](char32_t c) {
        return c == U' ' || c == U'*' || c == U'+' || c == U'-' || c == U'\u2212' || c == U'(' || c == U')';
    };
    while (!scalars.empty() && trimmed(at(0))) scalars.remove_prefix(1);
    while (!scalars.empty() && trimmed(at(scalars.size() - 1))) scalars.remove_suffix(1);
    // The first piece: the trimmed text starts with no space, so it runs to the first one.
    scalars = scalars.substr(0, scalars.find(' '));
    for (std::size_t start = 0; start + 1 < scalars.size(); ++start) {
        if (at(start) != U'.' && at(start) != U',') continue;
        std::size_t end = start + 1;
        std::int64_t utf16Digits = 0;
        while (end < scalars.size() && Unicode::isDecimalDigit(at(end))) {
            utf16Digits += at(end) > 0xFFFF ? 2 : 1;
            ++end;
        }
        if (end == start + 1) continue;
        for (std::size_t rest = end; rest < scalars.size(); ++rest) {
            if (detail::isNumberCharacter(at(rest))) return std::nullopt;
        }
        return utf16Digits;
    }
    return std::nullopt;
}
}  // namespace

std::optional<std::int64_t> fractionDigitCount(std::string_view text) {
    // A scan for the first "[.,]" followed by decimal digits (the pattern "[.,](\d+)(?!\d)"
    // in the first space-separated piece), without the cost of a regular expression. Malformed
    // bytes read as U+FFFD, which is neither trimmed, a separator nor a digit.
    if (Unicode::isASCII(text)) return fractionDigitsOf(text);
    const std::u32string decoded = Unicode::decode(text);
    return fractionDigitsOf(std::u32string_view(decoded));
}
}  // namespace detail
}  // namespace mirovan::StatementParser
