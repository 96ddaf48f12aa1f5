/*
 * Derives the figures that the export writers share from one statement and its options. The
 * constructor settles the currency first and then the number of fraction digits, which every later
 * amount is formatted with; periods, balances and sorted lines are worked out anew on each call.
 * The free functions below turn those values into text: dates, decimals, cleaned descriptions,
 * transaction identifiers and file names. The context holds references and a span into its input,
 * so nothing obtained by reference from it may outlive that input.
 */
#include "engine/export/ExportContext.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>

#include "engine/analysis/Reconciler.h"
#include "engine/export/ExportText.h"
#include "platform/Unicode.h"

namespace mirovan {
namespace {
using platform::Decimal;

// The option wins over the statement's own currency. Text that is blank after trimming becomes
// USD, which keeps the result non-empty for the lookups that depend on it. " eur " gives "EUR".
std::string resolvedCurrency(const ExportInput& input, const ExportOptions& options) {
    std::string_view chosen = "USD";
    if (options.currency) {
        chosen = *options.currency;
    } else if (input.info.currency) {
        chosen = *input.info.currency;
    }
    std::string currency = platform::Unicode::uppercased(platform::Unicode::trimSpaceOrTab(chosen));
    return currency.empty() ? "USD" : currency;
}

/// The most fraction digits any figure of the statement was written with.
int writtenDigits(const ExportInput& input) {
    int digits = 0;
    const auto widen = [&digits](const std::optional<Decimal>& value) {
        if (value) digits = std::max(digits, value->scale());
    };
    widen(input.info.openingBalance);
    widen(input.info.closingBalance);
    for (const Transaction& transaction : input.transactions) {
        widen(transaction.amount);
        widen(transaction.balance);
    }
    return digits;
}

/// The exact sum of the amounts; none when it does not fit a decimal.
std::optional<Decimal> exactSum(std::span<const Transaction> transactions) {
    Decimal sum;
    for (const Transaction& transaction : transactions) {
        const auto next = sum.adding(transaction.amount);
        // Stops at the first sum that does not fit, so a caller never sees a partial total.
        if (!next) return std::nullopt;
        sum = *next;
    }
    return sum;
}

// Scans every line, because the statement need not list its transactions in date order; none when
// there are no transactions.
std::optional<LocalDate> earliestDate(std::span<const Transaction> transactions) {
    std::optional<LocalDate> earliest;
    for (const Transaction& transaction : transactions) {
        if (!earliest || transaction.date < *earliest) earliest = transaction.date;
    }
    return earliest;
}

std::optional<LocalDate> latestDate(std::span<const Transaction> transactions) {
    std::optional<LocalDate> latest;
    for (const Transaction& transaction : transactions) {
        if (!latest || transaction.date > *latest) latest = transaction.date;
    }
    return latest;
}

// `width` is a minimum with zero padding: 7 at width 2 gives "07", while a longer number is
// written in full. The buffer holds any 64-bit value at the widths used here, 2 and 4, so nothing
// is cut off.
void appendNumber(std::string& out, std::int64_t value, int width) {
    std::array<char, 32> buffer{};
    const int written =
        std::snprintf(buffer.data(), buffer.size(), "%0*lld", width, static_cast<long long>(value));
    out.append(buffer.data(), static_cast<std::size_t>(written));
}

// Fills the text from the right, four bits at a time, and keeps leading zeros. The result is 16
// characters long for any value, which lets the caller take a fixed-length prefix.
std::string hexDigits(std::uint64_t value) {
    static constexpr std::string_view digits = "0123456789ABCDEF";
    std::string text(16, '0');
    for (int position = 15; position >= 0; --position) {
        text[static_cast<std::size_t>(position)] = digits[value & 0xF];
        value >>= 4;
    }
    return text;
}

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char byte : bytes) {
        // The cast matters where char is signed: a byte above 0x7F would otherwise be
        // sign-extended and give a different hash from one platform to another.
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= 1099511628211ULL;
    }
    return hash;
}

bool isBidiControl(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

bool isControl(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

/// Letters, marks and numbers by general category.
bool isFileNameCharacter(char32_t c) {
    // The category becomes a single bit, so one test covers all three groups. Marks are included
    // so that a combining accent stays with its letter.
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// Removes only the last part: "jan.2024.pdf" becomes "jan.2024", and ".pdf" becomes empty, for
// which the caller has a further fallback.
std::string withoutLastExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string monthText(const LocalDate& date) {
    std::string text;
    appendNumber(text, date.year, 4);
    text += '-';
    appendNumber(text, date.month, 2);
    return text;
}

/// The amount as a line's identifier holds it: to the currency's digits, or to its own last non-zero
/// digit where that is further. The other lines decide how many digits the file writes, but not who
/// a line is: its identifier stays the same in every export that holds it.
std::string identifierAmount(const Decimal& amount, std::string_view currency) {
    int digits = amount.scale();
    // Drops trailing zeros from the count. For 12.500 the mantissa 12500 at scale 3 shrinks to 125
    // and leaves 1 digit, which the two digits of USD raise to "12.50"; 12.345 keeps all 3. So
    // 12.5 and 12.500 give the same identifier.
    for (auto rest = amount.mantissa(); digits > 0 && rest % 10 == 0; rest /= 10) --digits;
    return decimalText(amount, std::max(currencyMinorDigits(currency), digits), ".");
}
}  // namespace

// Members are initialised in the order the class declares them. `digits` reads `currency`, so
// `currency` must stay declared before it.
ExportContext::ExportContext(const ExportInput& input, const ExportOptions& options)
    : input(input),
      options(options),
      currency(resolvedCurrency(input, options)),
      // The currency's digits, or more where the statement wrote more: no figure is rounded.
      digits(std::max(currencyMinorDigits(currency), writtenDigits(input))),
      transactions(input.transactions) {}

std::string ExportContext::accountID() const {
    if (options.accountID) {
        // An option that is blank after trimming is treated as absent, and the account number is
        // tried next.
        const std::string_view chosen = platform::Unicode::trimSpaceOrTab(*options.accountID);
        if (!chosen.empty()) return std::string(chosen);
    }
    std::u32string kept;
    if (input.info.accountNumber) {
        ExportText::forEachScalar(*input.info.accountNumber, [&](char32_t c) {
            if (platform::Unicode::isLetterOrDigit(c)) kept.push_back(c);
        });
    }
    if (kept.empty()) return "0000";
    // The cut is made on whole scalars, so a multi-byte letter is never split. The min keeps the
    // subtraction from wrapping when fewer than four characters are left. "12-34 567" gives
    // "4567".
    return platform::Unicode::encode(
        std::u32string_view(kept).substr(kept.size() - std::min<std::size_t>(4, kept.size())));
}

std::optional<LocalDate> ExportContext::periodStart() const {
    return input.info.periodStart ? input.info.periodStart : earliestDate(transactions);
}

std::optional<LocalDate> ExportContext::periodEnd() const {
    return input.info.periodEnd ? input.info.periodEnd : latestDate(transactions);
}

// Transactions can lie outside the period the statement prints. With a period from 5 March and a
// line dated 3 March, the span starts on 3 March.
std::optional<LocalDate> ExportContext::spanStart() const {
    const auto start = periodStart();
    const auto earliest = earliestDate(transactions);
    if (!start) return earliest;
    if (!earliest) return start;
    return std::min(*start, *earliest);
}

std::optional<LocalDate> ExportContext::spanEnd() const {
    const auto end = periodEnd();
    const auto latest = latestDate(transactions);
    if (!end) return latest;
    if (!latest) return end;
    return std::max(*end, *latest);
}

// Completes and orients the stated balances by testing them against the sum of the transactions.
// Without a usable sum there is nothing to test against, so the stated figures are returned as
// they are.
ExportBalances ExportContext::balances() const {
    std::optional<Decimal> opening = input.info.openingBalance;
    std::optional<Decimal> closing = input.info.closingBalance;
    const auto sum = exactSum(transactions);
    if (!sum) return {opening, closing};
    // A statement that prints only running balances states its balances through them; a card's
    // are printed as the amount owed, which is how the review reads them too.
    if (!opening && !closing) {
        if (const auto ends = Reconciler::runningBalanceEnds(
                transactions, /*invertSign=*/options.accountKind == AccountKind::creditCard)) {
            opening = ends->opening;
            closing = ends->closing;
        }
    }
    if (opening && closing) {
        // Both sides are optionals, so an addition that does not fit compares unequal to the
        // closing balance and the test simply fails.
        if (opening->adding(*sum) == closing) return {opening, closing};
        // A card may print what is owed as positive. Opening 500, closing 620 and transactions of
        // -120 fail the first test (380), but -500 - 120 = -620 fits, so -500 and -620 are
        // returned.
        if (opening->negated().adding(*sum) == closing->negated())
            return {opening->negated(), closing->negated()};
        // Neither reading fits, so the printed figures are kept unchanged; balancesAgree lets a
        // writer find this out.
        return {opening, closing};
    }
    // An opening of 100 with transactions of -30 gives a closing of 70; the closing is none if
    // that sum does not fit.
    if (opening) return {opening, opening->adding(*sum)};
    if (closing) {
        // A card's closing balance may be an amount owed, and with no second figure to test its
        // sign against, no opening is derived from it.
        if (options.accountKind == AccountKind::creditCard) return {std::nullopt, closing};
        return {closing->subtracting(*sum), closing};
    }
    return {};
}

bool ExportContext::balancesAgree(const ExportBalances& written) const {
    if (!written.closing) return true;
    // `digits` keeps every figure whole, so the journal program adds exactly these values.
    const auto sum = exactSum(transactions);
    if (!sum) return false;
    // A missing opening counts as zero, so a lone closing balance agrees only when the
    // transactions add up to it exactly.
    return written.opening.value_or(Decimal()).adding(*sum) == written.closing;
}

// The list holds references to the input's transactions, not copies, and is valid only as long as
// they are.
std::vector<std::reference_wrapper<const Transaction>> ExportContext::sortedTransactions() const {
    std::vector<std::reference_wrapper<const Transaction>> sorted(transactions.begin(), transactions.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const Transaction& a, const Transaction& b) {
        return a.date < b.date;
    });
    return sorted;
}

std::string formatDate(std::int64_t year, std::int64_t month, std::int64_t day, std::string_view pattern) {
    std::string text;
    std::size_t position = 0;
    while (position < pattern.size()) {
        const std::string_view rest = pattern.substr(position);
        // The four-letter year must be tried before the two-letter one, or "yyyy" would match "yy"
        // twice and write 2024 as "2424". For 5 March 2024, "dd/MM/yy" gives "05/03/24". A lone
        // "d" or "M" is copied as it stands.
        if (rest.starts_with("yyyy")) {
            appendNumber(text, year, 4);
            position += 4;
        } else if (rest.starts_with("yy")) {
            appendNumber(text, year % 100, 2);
            position += 2;
        } else if (rest.starts_with("MM")) {
            appendNumber(text, month, 2);
            position += 2;
        } else if (rest.starts_with("dd")) {
            appendNumber(text, day, 2);
            position += 2;
        } else {
            text += pattern[position];
            ++position;
        }
    }
    return text;
}

LocalDate addingDays(const LocalDate& date, std::int64_t days) {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(*icu::TimeZone::getGMT(), status);
    // The calendar's add takes a 32-bit amount, so larger values are refused here instead of being
    // cut down by the cast.
    if (U_FAILURE(status) || days < INT32_MIN || days > INT32_MAX) return date;
    // Clears the current time that a new calendar starts with, so that only the fields set below
    // count.
    calendar.clear();
    // ICU counts months from 0, hence the minus one here and the plus one on the way out. Adding 2
    // days to 28 February 2024 gives 1 March.
    calendar.set(static_cast<std::int32_t>(date.year),
                 static_cast<std::int32_t>(date.month - 1),
                 static_cast<std::int32_t>(date.day),
                 12,
                 0,
                 0);
    calendar.add(UCAL_DATE, static_cast<std::int32_t>(days), status);
    const std::int32_t year = calendar.get(UCAL_EXTENDED_YEAR, status);
    const std::int32_t month = calendar.get(UCAL_MONTH, status);
    const std::int32_t day = calendar.get(UCAL_DATE, status);
    // ICU calls do nothing once the status holds an error, so one check after the last call covers
    // them all.
    if (U_FAILURE(status)) return date;
    return LocalDate{.year = year, .month = month + 1, .day = day};
}

// The key joins date, amount, cleaned description and reference, as in
// "2024-03-05|-12.50|Coffee|". Any change to how it is built changes the identifiers of lines
// already exported. An absent reference and an empty one give the same key.
std::string makeTransactionID(const Transaction& transaction, const ExportContext& context,
                              std::unordered_map<std::string, std::int64_t>& seen) {
    const LocalDate& date = transaction.date;
    std::string key;
    appendNumber(key, date.year, 4);
    key += '-';
    appendNumber(key, date.month, 2);
    key += '-';
    appendNumber(key, date.day, 2);
    key += '|';
    key += identifierAmount(transaction.amount, context.currency);
    key += '|';
    key += cleanExportText(transaction.description);
    key += '|';
    if (transaction.reference) key += *transaction.reference;

    // A new key starts at zero, so the first line gets "-1" and an identical second line "-2".
    // Pass the same map for all lines of one file, and an empty one for the next.
    const std::int64_t count = ++seen[key];
    std::string identifier;
    appendNumber(identifier, date.year, 4);
    appendNumber(identifier, date.month, 2);
    appendNumber(identifier, date.day, 2);
    // The first ten of the sixteen digits are the top 40 bits of the hash.
    identifier += std::string_view(hexDigits(fnv1a(key))).substr(0, 10);
    identifier += '-';
    identifier += std::to_string(count);
    return identifier;
}

std::string cleanExportText(std::string_view text) {
    std::string cleaned;
    cleaned.reserve(text.size());
    bool lastWasSpace = false;
    ExportText::forEachScalar(text, [&](char32_t c) {
        // Dropped before the space test, so such a control between two spaces does not split the
        // run in two.
        if (isBidiControl(c)) return;
        if (isControl(c) || platform::Unicode::isWhiteSpace(c)) {
            // Nothing is written while the result is still empty, which trims the start. "  A\t\nB
            // " becomes "A B".
            if (!cleaned.empty() && !lastWasSpace) {
                cleaned += ' ';
                lastWasSpace = true;
            }
            return;
        }
        ExportText::append(cleaned, c);
        lastWasSpace = false;
    });
    // The flag is set only after a space was appended, so the text is not empty here and the
    // character removed is that space.
    if (lastWasSpace) cleaned.pop_back();
    return cleaned;
}

std::string decimalText(const Decimal& value, int digits, std::string_view separator) {
    std::string text = value.formatted(digits, Decimal::Grouping::none, Decimal::Rounding::halfAwayFromZero);
    if (digits > 0) {
        // Relies on the formatted text having a point whenever `digits` is above 0; replace would
        // throw if none were found. 1234.5 with two digits and a comma gives "1234,50".
        const auto point = text.find('.');
        text.replace(point, 1, separator);
    }
    return text;
}

// The match is exact, so the code must already be upper case: "jpy" would get 2 digits, not 0.
// Codes in neither table get 2.
int currencyMinorDigits(std::string_view code) {
    static constexpr std::array<std::string_view, 15> noDigits = {"JPY",
                                                                  "KRW",
                                                                  "VND",
                                                                  "CLP",
                                                                  "ISK",
                                                                  "UGX",
                                                                  "XAF",
                                                                  "XOF",
                                                                  "XPF",
                                                                  "PYG",
                                                                  "RWF",
                                                                  "DJF",
                                                                  "GNF",
                                                                  "KMF",
                                                                  "VUV"};
    static constexpr std::array<std::string_view, 7> threeDigits = {
        "BHD", "KWD", "OMR", "JOD", "TND", "LYD", "IQD"};
    if (std::find(noDigits.begin(), noDigits.end(), code) != noDigits.end()) return 0;
    if (std::find(threeDigits.begin(), threeDigits.end(), code) != threeDigits.end()) return 3;
    return 2;
}

std::string suggestedFileName(const StatementInfo& info, ExportFormat format,
                              std::optional<std::string_view> sourceFileName) {
    // 1. The bank's name, else the source file's name, else "Statement".
    std::string base = info.bankName.value_or("");
    // The source name is consulted only when the bank's name is blank, and it can itself turn out
    // blank once its extension is gone.
    if (platform::Unicode::trimSpaceOrTab(base).empty() && sourceFileName)
        base = withoutLastExtension(*sourceFileName);
    if (platform::Unicode::trimSpaceOrTab(base).empty()) base = "Statement";

    // 2. Letters, marks and numbers kept; every run of anything else becomes one "-".
    std::string name;
    bool lastWasDash = false;
    ExportText::forEachScalar(base, [&](char32_t c) {
        if (isFileNameCharacter(c)) {
            ExportText::append(name, c);
            lastWasDash = false;
        } else if (!lastWasDash) {
            // "Acme Bank & Co." becomes "Acme-Bank-Co-" here, and the dash at the end is trimmed
            // below.
            name += '-';
            lastWasDash = true;
        }
    });
    const auto first = name.find_first_not_of('-');
    name = first == std::string::npos ? "" : name.substr(first, name.find_last_not_of('-') - first + 1);
    // A name made only of symbols has nothing left after trimming, so the fallback is applied a
    // second time.
    if (name.empty()) name = "Statement";
    name = platform::Unicode::characterPrefix(name, 60);

    // 3. The period's months, then the extension.
    const auto& start = info.periodStart;
    const auto& end = info.periodEnd;
    // A single month is written when only one end is known or both fall in the same month;
    // otherwise both are, as in "_2024-01_2024-03". Without a period the name carries no date.
    if (!start && end) {
        name += '_' + monthText(*end);
    } else if (start && (!end || (end->year == start->year && end->month == start->month))) {
        name += '_' + monthText(*start);
    } else if (start && end) {
        name += '_' + monthText(*start) + '_' + monthText(*end);
    }
    name += '.';
    name += fileExtension(format);
    return name;
}
}  // namespace mirovan
