#include "engine/text/DateParser.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/records/TextFold.h"
#include "platform/Clock.h"
#include "platform/Fatal.h"
#include "platform/Regex.h"
#include "platform/Unicode.h"

namespace mirovan::DateParser {
namespace {
namespace Unicode = platform::Unicode;

constexpr std::array<std::int64_t, 12> maxDayOfMonth = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

/// Month names, stored folded, each mapped to its month number.
const std::unordered_map<std::string, std::int64_t>& monthNames() {
    static const auto table = [] {
        const std::initializer_list<std::string_view> months[12] = {
            {"jan",
             "january",
             "januar",
             "januari",
             "janner",
             "janvier",
             "janv",
             "enero",
             "ene",
             "gennaio",
             "gen",
             "janeiro"},
            {"feb",
             "february",
             "februar",
             "februari",
             "fevrier",
             "fev",
             "fevr",
             "febrero",
             "febbraio",
             "fevereiro"},
            {"mar", "march", "mars", "marts", "marz", "mrz", "maart", "mrt", "marzo", "marco"},
            {"apr", "april", "avril", "avr", "abril", "abr", "aprile"},
            {"may", "mai", "maj", "mei", "mayo", "mag", "maggio", "maio"},
            {"jun", "june", "juni", "juin", "junio", "giu", "giugno", "junho"},
            {"jul", "july", "juli", "juil", "juillet", "julio", "lug", "luglio", "julho"},
            {"aug", "august", "augusti", "augustus", "aout", "agosto", "ago"},
            {"sep",
             "sept",
             "september",
             "septembre",
             "septiembre",
             "setiembre",
             "set",
             "sett",
             "settembre",
             "setembro"},
            {"oct", "october", "okt", "oktober", "octobre", "octubre", "ott", "ottobre", "out", "outubro"},
            {"nov", "november", "novembre", "noviembre", "novembro"},
            {"dec",
             "december",
             "des",
             "desember",
             "dez",
             "dezember",
             "decembre",
             "dic",
             "diciembre",
             "dicembre",
             "dezembro"},
        };
        std::unordered_map<std::string, std::int64_t> result;
        for (std::int64_t month = 1; month <= 12; ++month) {
            for (const std::string_view word : months[month - 1]) {
                if (!result.emplace(word, month).second) platform::fatal("month name listed twice");
            }
        }
        return result;
    }();
    return table;
}

/// Words that may stand anywhere in a date with a month name: articles, ordinal endings, weekdays.
const std::unordered_set<std::string_view>& fillerWords() {
    static const std::unordered_set<std::string_view> words = {
        "de",  "del", "of",  "the",    "st",      "nd",        "rd",       "th",     "er",       "d",
        "le",  "el",  "den", "am",     "om",      "on",        "mon",      "tue",    "wed",      "thu",
        "fri", "sat", "sun", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday",
    };
    return words;
}

const platform::Regex& timeOfDayRegex() {
    static const platform::Regex regex(
        R"([T ]\d{1,2}:\d{2}(?::\d{2}(?:\.\d+)?)?\s*(?:Z|UTC|[+-]\d{2}:?\d{2})?$)");
    return regex;
}

bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool isDigitText(std::string_view text) { return std::ranges::all_of(text, Unicode::isASCIIDigit); }
bool isNumericSeparator(char32_t c) { return c == U'/' || c == U'.' || c == U'-' || c == U' '; }

bool containsLetter(std::u32string_view text) { return std::ranges::any_of(text, Unicode::isAlphabetic); }
bool containsLetter(std::string_view text) {
    if (Unicode::isASCII(text)) {
        return std::ranges::any_of(text, Unicode::isASCIILetter);
    }
    return containsLetter(Unicode::decode(text));
}

/// The value of a digit text; texts too long for any date saturate, which no range accepts.
std::int64_t numberOf(std::string_view digits) {
    // Date fields are a few digits: read in a plain loop, which costs less than the library's
    // search and conversion calls.
    std::size_t firstSignificant = 0;
    while (firstSignificant < digits.size() && digits[firstSignificant] == '0') ++firstSignificant;
    digits.remove_prefix(firstSignificant);
    if (digits.size() > 9) return 1'000'000'000;
    std::int64_t value = 0;
    for (const char c : digits) {
        if (!Unicode::isASCIIDigit(c)) break;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::int64_t expandedYear(std::int64_t twoDigits) {
    return twoDigits <= 69 ? 2000 + twoDigits : 1900 + twoDigits;
}

bool fitsMonth(std::int64_t month, std::int64_t day) {
    return month >= 1 && month <= 12 && day >= 1 && day <= maxDayOfMonth[month - 1];
}

std::optional<Partial> yearless(std::int64_t month, std::int64_t day) {
    if (!fitsMonth(month, day)) return std::nullopt;
    return Partial{.year = std::nullopt, .month = month, .day = day};
}

std::optional<Partial> complete(std::int64_t year, std::int64_t month, std::int64_t day) {
    if (month < 1 || month > 12 || day < 1 || day > 31 || !LocalDate::isValid(year, month, day)) {
        return std::nullopt;
    }
    return Partial{.year = year, .month = month, .day = day};
}

/// Trims marks and normalises no-break spaces; no value for an empty or over-long text.
std::optional<std::string> prepared(std::string_view text) {
    if (Unicode::isASCII(text)) {
        // The same steps where every character is one byte and no space needs replacing.
        const std::size_t first = text.find_first_not_of("* ");
        if (first == std::string_view::npos) return std::nullopt;
        std::string result(
            Unicode::trimSpaceOrLineBreak(text.substr(first, text.find_last_not_of("* ") + 1 - first)));
        if (result.empty() || Unicode::characterCount(result) > maxCharacters) return std::nullopt;
        return result;
    }
    std::u32string characters = Unicode::decode(text);
    const auto isMark = [](char32_t c) { return c == U'*' || c == U'\u2020' || c == U'\u2021' || c == U' '; };
    std::u32string_view rest = characters;
    while (!rest.empty() && isMark(rest.front())) rest.remove_prefix(1);
    while (!rest.empty() && isMark(rest.back())) rest.remove_suffix(1);
    std::u32string spaced(rest);
    std::ranges::replace_if(
        spaced, [](char32_t c) { return c == U'\u00A0' || c == U'\u202F'; }, U' ');
    std::string result(platform::Unicode::trimSpaceOrLineBreak(Unicode::encode(spaced)));
    if (result.empty() || Unicode::characterCount(result) > maxCharacters) return std::nullopt;
    return result;
}

void cutTimeOfDay(std::string& text) {
    if (text.find(':') == std::string::npos) return;
    const auto match = timeOfDayRegex().firstMatch(text);
    if (match && match->groups[0].location > 0) text.resize(match->groups[0].location);
}

/// «20240115» becomes «2024-01-15» when its digits make a plausible year, month and day.
void expandCompactForm(std::string& text) {
    if (text.size() != 8 || !isDigitText(text)) return;
    const auto year = numberOf(std::string_view(text).substr(0, 4));
    const auto month = numberOf(std::string_view(text).substr(4, 2));
    const auto day = numberOf(std::string_view(text).substr(6, 2));
    if (year < 1990 || year > 2100 || month < 1 || month > 12 || day < 1 || day > 31) return;
    text = text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6, 2);
}

/// Runs of ASCII digits and runs of letters of the folded text; everything else only separates.
std::vector<std::string> monthDateTokens(std::string_view folded) {
    enum class Kind { none, digits, letters };
    std::vector<std::string> tokens;
    std::u32string current;
    Kind currentKind = Kind::none;
    const auto finish = [&] {
        if (!current.empty()) tokens.push_back(Unicode::encode(current));
        current.clear();
    };
    for (const char32_t c : Unicode::decode(folded)) {
        const Kind kind = isDigit(c) ? Kind::digits : Unicode::isAlphabetic(c) ? Kind::letters : Kind::none;
        if (kind != currentKind) finish();
        currentKind = kind;
        if (kind != Kind::none) current.push_back(c);
    }
    finish();
    return tokens;
}

std::optional<Partial> parseWithMonthName(std::string_view text) {
    std::optional<std::int64_t> month;
    std::vector<std::string> numbers;
    for (std::string& token : monthDateTokens(TextFold::fold(text))) {
        if (fillerWords().contains(token)) continue;
        if (isDigit(static_cast<unsigned char>(token.front()))) {
            numbers.push_back(std::move(token));
            continue;
        }
        const auto found = monthNames().find(token);
        if (found == monthNames().end() || month) return std::nullopt;
        month = found->second;
    }
    if (!month) return std::nullopt;
    const auto isDayText = [](std::string_view digits) { return digits.size() == 1 || digits.size() == 2; };
    if (numbers.size() == 1) {
        if (!isDayText(numbers[0])) return std::nullopt;
        return yearless(*month, numberOf(numbers[0]));
    }
    if (numbers.size() != 2) return std::nullopt;
    const auto yearCount = std::ranges::count_if(numbers, [](const std::string& n) { return n.size() == 4; });
    if (yearCount > 1) return std::nullopt;
    std::string_view dayText = numbers[0];
    std::int64_t year = 0;
    if (yearCount == 1) {
        const bool yearFirst = numbers[0].size() == 4;
        year = numberOf(numbers[yearFirst ? 0 : 1]);
        dayText = numbers[yearFirst ? 1 : 0];
    } else {
        if (numbers[1].size() != 2) return std::nullopt;
        year = expandedYear(numberOf(numbers[1]));
    }
    if (!isDayText(dayText)) return std::nullopt;
    return complete(year, *month, numberOf(dayText));
}

/// The digit groups of a numeric date: how many there are and the first three, as slices of
/// the text.
struct NumericParts {
    std::array<std::string_view, 3> first{};
    std::size_t count = 0;
};

/// The digit groups of a numeric date, or no value for doubled, leading or mixed separators.
std::optional<NumericParts> numericParts(std::string_view text) {
    NumericParts parts;
    // The digits are single bytes: a group is the run of them since `start`.
    std::size_t start = 0;
    std::size_t length = 0;
    const auto finishPart = [&] {
        if (parts.count < parts.first.size()) parts.first[parts.count] = text.substr(start, length);
        ++parts.count;
        length = 0;
    };
    std::optional<char32_t> separator;
    bool hasSpace = false;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t at = offset;
        // ASCII is read byte by byte; only the rest needs decoding.
        const auto byte = static_cast<unsigned char>(text[offset]);
        char32_t c =
            byte < 0x80 ? static_cast<char32_t>(text[offset++]) : Unicode::nextCodePoint(text, offset);
        if (c == U'\u2212') c = U'-';
        if (isDigit(c)) {
            if (length == 0) start = at;
            ++length;
            continue;
        }
        if (!isNumericSeparator(c)) return std::nullopt;
        if (length != 0) {
            finishPart();
        } else if (c != U' ') {
            return std::nullopt;
        }
        if (c == U' ') {
            hasSpace = true;
        } else {
            if (separator && *separator != c) return std::nullopt;
            separator = c;
        }
    }
    if (length != 0) finishPart();
    if (separator && hasSpace) return std::nullopt;
    return parts;
}

/// The date the digit groups of a numeric date name in `order`.
std::optional<Partial> dateOfParts(const NumericParts& parts, DateOrder order) {
    if (parts.count == 2) {
        const std::string_view a = parts.first[0];
        const std::string_view b = parts.first[1];
        if (a.size() > 2 || b.size() > 2) return std::nullopt;
        if (order == DateOrder::dmy) return yearless(numberOf(b), numberOf(a));
        return yearless(numberOf(a), numberOf(b));
    }
    if (parts.count != 3) return std::nullopt;
    const std::string_view a = parts.first[0];
    const std::string_view b = parts.first[1];
    const std::string_view c = parts.first[2];
    if (a.size() > 4 || b.size() > 2 || c.size() > 4) return std::nullopt;
    if (a.size() == 4) {
        if (c.size() > 2) return std::nullopt;
        return complete(numberOf(a), numberOf(b), numberOf(c));
    }
    const auto yearOf = [](std::string_view digits) {
        return digits.size() == 2 ? expandedYear(numberOf(digits)) : numberOf(digits);
    };
    switch (order) {
        case DateOrder::dmy:
            if ((c.size() != 2 && c.size() != 4) || a.size() > 2) return std::nullopt;
            return complete(yearOf(c), numberOf(b), numberOf(a));
        case DateOrder::mdy:
            if ((c.size() != 2 && c.size() != 4) || a.size() > 2) return std::nullopt;
            return complete(yearOf(c), numberOf(a), numberOf(b));
        case DateOrder::ymd:
            if (a.size() != 2 || c.size() > 2) return std::nullopt;
            return complete(yearOf(a), numberOf(b), numberOf(c));
    }
    return std::nullopt;
}

std::optional<Partial> parseNumeric(std::string_view text, DateOrder order) {
    const auto parts = numericParts(text);
    if (!parts) return std::nullopt;
    return dateOfParts(*parts, order);
}

bool isInferenceTrimmed(char32_t c) {
    return c == U'*' || c == U'\u2020' || c == U'\u2021' || c == U' ' || c == U'\t';
}

/// The pieces of a sample between its separators: how many, the first three and whether all
/// are digits.
struct SamplePieces {
    std::array<std::string_view, 3> first{};
    std::size_t count = 0;
    bool allDigits = true;
};

SamplePieces piecesOfNumericSample(std::string_view sample) {
    SamplePieces pieces;
    std::size_t start = 0;
    // A plain scan: `find_first_of` looks each character up in the separator list.
    const auto isSeparator = [](char c) { return c == '/' || c == '.' || c == '-' || c == ' '; };
    while (start <= sample.size()) {
        std::size_t end = start;
        while (end < sample.size() && !isSeparator(sample[end])) ++end;
        if (end > start) {
            const std::string_view piece = sample.substr(start, end - start);
            if (pieces.count < pieces.first.size()) pieces.first[pieces.count] = piece;
            ++pieces.count;
            pieces.allDigits = pieces.allDigits && isDigitText(piece);
        }
        start = end + 1;
    }
    return pieces;
}
}  // namespace

bool isPlainNumeric(std::string_view text) {
    if (text.empty() || text.size() > maxCharacters) return false;
    bool separated = false;
    for (const char c : text) {
        if (c == '/' || c == '.' || c == '-') {
            separated = true;
        } else if (!Unicode::isASCIIDigit(c)) {
            return false;
        }
    }
    return separated;
}

namespace {
/// 1. Marks and spaces; 2. a trailing time of day; 3. the compact form. No value for an
/// empty or over-long text.
std::optional<std::string> preparedDate(std::string_view text) {
    if (isPlainNumeric(text)) return std::string(text);  // nothing to take away or expand
    auto preparedText = prepared(text);
    if (!preparedText) return std::nullopt;
    cutTimeOfDay(*preparedText);
    expandCompactForm(*preparedText);
    return preparedText;
}
}  // namespace

std::optional<Partial> parsePartial(std::string_view text, DateOrder order) {
    // Such a text has no marks, spaces, time of day, compact form or letters: the steps below
    // would leave it as it is.
    if (isPlainNumeric(text)) return parseNumeric(text, order);
    // Every date holds the digits of its day, and no step below makes a digit of an ASCII
    // character that is none: most descriptions are refused here without being prepared.
    if (Unicode::isASCII(text) && std::ranges::none_of(text, Unicode::isASCIIDigit)) return std::nullopt;
    // 1.–3. The text prepared; then a date with a month name (4, 5) or a numeric date (6).
    const auto s = preparedDate(text);
    if (!s) return std::nullopt;
    if (containsLetter(std::string_view(*s))) return parseWithMonthName(*s);
    return parseNumeric(*s, order);
}

std::optional<LocalDate> parse(std::string_view text, DateOrder order,
                               std::optional<std::int64_t> defaultYear) {
    const auto partial = parsePartial(text, order);
    if (!partial) return std::nullopt;
    const std::int64_t year = partial->year.value_or(defaultYear.value_or(platform::clock().currentYear()));
    if (!LocalDate::isValid(year, partial->month, partial->day)) return std::nullopt;
    return LocalDate{.year = year, .month = partial->month, .day = partial->day};
}

bool looksLikeDate(std::string_view text) {
    const std::string_view s = platform::Unicode::trimSpaceOrTab(text);
    if (containsLetter(s)) return parsePartial(s, DateOrder::dmy).has_value();
    // A day and month alone («15.01», «15-01») may be an amount or a range.
    // No step takes a comma away and no numeric date holds one: amounts with grouped digits
    // are refused at once.
    if (s.find(',') != std::string_view::npos) return false;
    const bool yearlessAllowed = s.ends_with('.') || s.find('/') != std::string_view::npos;
    // Preparing adds no letter, so the prepared text is read as a numeric date in each order,
    // as `parsePartial` would read it; it is prepared and split once for the three.
    const auto numeric = preparedDate(s);
    if (!numeric) return false;
    const auto parts = numericParts(*numeric);
    if (!parts) return false;
    for (const DateOrder order : {DateOrder::dmy, DateOrder::mdy, DateOrder::ymd}) {
        const auto partial = dateOfParts(*parts, order);
        if (partial && (partial->year || yearlessAllowed)) return true;
    }
    return false;
}

namespace {
/// The words that join the two dates of a range, folded; the dashes as they are printed.
constexpr std::array<std::string_view, 15> rangeConnectors{"to",
                                                           "til",
                                                           "till",
                                                           "bis",
                                                           "au",
                                                           "al",
                                                           "tot",
                                                           "a",
                                                           "hasta",
                                                           "ate",
                                                           "through",
                                                           "until",
                                                           "-",
                                                           "\u2013",
                                                           "\u2014"};

/// A date takes at most this many space-separated pieces («Mon 3 March 2025»).
constexpr std::size_t maxPeriodDatePieces = 4;

/// The pieces of `text` between spaces and tabs, a dash between two dates set apart as a piece of
/// its own («01.03.2025–31.03.2025»).
std::vector<std::string> periodPieces(std::string_view text) {
    std::vector<std::string> pieces(1);
    for (std::size_t offset = 0; offset < text.size();) {
        const char32_t c = Unicode::nextCodePoint(text, offset);
        const bool dash = c == U'\u2013' || c == U'\u2014';
        if (dash || Unicode::isSpaceOrTab(c)) {
            if (!pieces.back().empty()) pieces.emplace_back();
            if (!dash) continue;
            Unicode::encode(c, pieces.back());
            pieces.emplace_back();
            continue;
        }
        Unicode::encode(c, pieces.back());
    }
    if (pieces.back().empty()) pieces.pop_back();
    return pieces;
}

std::string joinedPieces(std::span<const std::string> pieces) {
    std::string joined;
    for (const std::string& piece : pieces) {
        if (!joined.empty()) joined += ' ';
        joined += piece;
    }
    return joined;
}

bool isRangeConnector(const std::string& piece) {
    return std::ranges::find(rangeConnectors, piece) != rangeConnectors.end() ||
           std::ranges::find(rangeConnectors, TextFold::fold(piece)) != rangeConnectors.end();
}
}  // namespace

bool isPeriodLine(std::string_view text) {
    // A label of words, then a date, a connector or none, and a date that ends the line.
    const std::vector<std::string> pieces = periodPieces(text);
    const std::span<const std::string> all(pieces);
    if (pieces.size() < 2 || pieces.size() > 4 * maxPeriodDatePieces) return false;
    for (std::size_t start = 0; start + 1 < pieces.size(); ++start) {
        if (start > 0 && std::ranges::any_of(pieces[start - 1], Unicode::isASCIIDigit)) return false;
        for (std::size_t length = 1; length <= maxPeriodDatePieces && start + length < pieces.size();
             ++length) {
            if (!looksLikeDate(joinedPieces(all.subspan(start, length)))) continue;
            std::size_t next = start + length;
            if (isRangeConnector(pieces[next])) ++next;
            const std::size_t rest = pieces.size() - next;
            if (rest >= 1 && rest <= maxPeriodDatePieces && looksLikeDate(joinedPieces(all.subspan(next))))
                return true;
        }
    }
    return false;
}

namespace {
/// How many numeric samples prove each order.
struct OrderCounts {
    std::int64_t total = 0;
    std::int64_t dotted = 0;
    std::int64_t yearFirst = 0;
    std::int64_t dayFirst = 0;
    std::int64_t monthFirst = 0;
};

OrderCounts countOrders(std::span<const std::string> samples) {
    OrderCounts counts;
    for (const std::string& sample : samples) {
        std::string decoded;
        std::string_view trimmed = sample;
        if (Unicode::isASCII(sample)) {
            // Every character one byte: trimmed and checked where it lies.
            const auto isTrimmed = [](char c) { return isInferenceTrimmed(static_cast<unsigned char>(c)); };
            while (!trimmed.empty() && isTrimmed(trimmed.front())) trimmed.remove_prefix(1);
            while (!trimmed.empty() && isTrimmed(trimmed.back())) trimmed.remove_suffix(1);
            if (trimmed.empty() || containsLetter(trimmed)) continue;
        } else {
            const std::u32string characters = Unicode::decode(sample);
            std::u32string_view rest = characters;
            while (!rest.empty() && isInferenceTrimmed(rest.front())) rest.remove_prefix(1);
            while (!rest.empty() && isInferenceTrimmed(rest.back())) rest.remove_suffix(1);
            if (rest.empty() || containsLetter(rest)) continue;
            decoded = Unicode::encode(rest);
            trimmed = decoded;
        }
        const SamplePieces pieces = piecesOfNumericSample(trimmed);
        if (pieces.count < 2 || !pieces.allDigits) continue;

        counts.total += 1;
        if (trimmed.find('.') != std::string_view::npos) counts.dotted += 1;
        if (pieces.first[0].size() == 4) {
            counts.yearFirst += 1;
            continue;
        }
        const std::int64_t a = numberOf(pieces.first[0]);
        const std::int64_t b = numberOf(pieces.first[1]);
        if (pieces.count == 3 && pieces.first[2].size() == 2 && a >= 32) {
            counts.yearFirst += 1;
        } else if (a >= 13 && a <= 31 && b <= 12) {
            counts.dayFirst += 1;
        } else if (b >= 13 && b <= 31 && a <= 12) {
            counts.monthFirst += 1;
        }
    }
    return counts;
}

/// The one order every sample can be read in, proven by at least one; none when they fit more than
/// one order, or none.
std::optional<DateOrder> provenBy(const OrderCounts& counts) {
    if (counts.total > 0 && counts.yearFirst == counts.total) return DateOrder::ymd;
    if (counts.yearFirst > 0) return std::nullopt;
    if (counts.dayFirst >= 1 && counts.monthFirst == 0) return DateOrder::dmy;
    if (counts.monthFirst >= 1 && counts.dayFirst == 0) return DateOrder::mdy;
    return std::nullopt;
}
}  // namespace

OrderInference inferOrder(std::span<const std::string> samples) {
    const OrderCounts counts = countOrders(samples);
    if (counts.total == 0) return {.order = DateOrder::dmy, .ambiguous = false};
    if (counts.yearFirst * 2 > counts.total) return {.order = DateOrder::ymd, .ambiguous = false};
    if (counts.dayFirst >= 1 && counts.monthFirst == 0) return {.order = DateOrder::dmy, .ambiguous = false};
    if (counts.monthFirst >= 1 && counts.dayFirst == 0) return {.order = DateOrder::mdy, .ambiguous = false};
    if (counts.dayFirst >= 1 && counts.monthFirst >= 1) {
        return {.order = counts.monthFirst > counts.dayFirst ? DateOrder::mdy : DateOrder::dmy,
                .ambiguous = true};
    }
    // Dates written with points are read day-first without doubt when most samples use them.
    return {.order = DateOrder::dmy, .ambiguous = counts.dotted * 2 <= counts.total};
}

std::optional<DateOrder> provenOrder(std::span<const std::string> samples) {
    return provenBy(countOrders(samples));
}
}  // namespace mirovan::DateParser
