#include "engine/text/AmountParser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include "platform/Regex.h"
#include "platform/Unicode.h"

namespace mirovan::AmountParser {
namespace {
namespace Unicode = platform::Unicode;

// Every mantissa of this many digits fits the decimal type; a longer body could not be
// read without rounding, so it is no amount.
constexpr std::size_t maxBodyDigits = 38;
constexpr std::size_t maxIntegerDigits = 15;
constexpr std::size_t maxFractionDigits = 6;
constexpr std::size_t maxBareDigits = 9;

using platform::Unicode::isASCIIDigit;

std::size_t countDigits(std::string_view text) { return std::ranges::count_if(text, isASCIIDigit); }

// Cheap tests that rule out a pattern before the regex runs; amounts are read for every cell.
bool mayHoldCurrency(std::string_view text) {
    return std::ranges::any_of(text, [](char c) {
        return c == '$' || static_cast<unsigned char>(c) >= 0x80 || platform::Unicode::isASCIIUppercase(c) ||
               c == 'k' || c == 'z' || c == 'l';
    });
}

bool mayHoldMarker(std::string_view text) {
    // No letter outside ASCII folds to c, d or r, so the case-insensitive pattern needs these bytes.
    for (std::size_t index = 0; index + 1 < text.size(); ++index) {
        const char first = text[index];
        const char second = text[index + 1];
        if ((first == 'c' || first == 'C' || first == 'd' || first == 'D') &&
            (second == 'r' || second == 'R')) {
            return true;
        }
    }
    return false;
}

/// One of space ' ( ) + , - . — compared directly, as this is asked of every character.
bool isNumberPunctuation(char c) {
    switch (c) {
        case ' ':
        case '\'':
        case '(':
        case ')':
        case '+':
        case ',':
        case '-':
        case '.': return true;
        default: return false;
    }
}

bool exceedsCharacters(std::string_view text, std::size_t limit) {
    return text.size() > limit && Unicode::characterCount(text) > limit;
}

std::string trimmedSpaces(std::string_view text) {
    return std::string(platform::Unicode::trimSpaceOrTab(text));
}

bool startsWith(std::string_view text, char c) { return !text.empty() && text.front() == c; }
bool endsWith(std::string_view text, char c) { return !text.empty() && text.back() == c; }

/// Typographic characters and their ASCII stand-ins, applied in this order; 0 removes.
struct Replacement {
    char32_t from;
    char32_t to;
};
constexpr Replacement replacements[] = {
    {U'\u2212', U'-'},   // minus sign
    {U'\u2013', U'-'},   // en dash
    {U'\u2014', U'-'},   // em dash
    {U'\u2012', U'-'},   // figure dash
    {U'\uFE63', U'-'},   // small hyphen-minus
    {U'\uFF0D', U'-'},   // full-width hyphen-minus
    {U'\u00A0', U' '},   // no-break space
    {U'\u202F', U' '},   // narrow no-break space
    {U'\u2009', U' '},   // thin space
    {U'\u2007', U' '},   // figure space
    {U'\u2008', U' '},   // punctuation space
    {U'\u200A', U' '},   // hair space
    {U'\u200B', 0},      // zero-width space
    {U'\u2019', U'\''},  // right single quotation mark
    {U'\u02BC', U'\''},  // modifier letter apostrophe
    {U'\u2018', U'\''},  // left single quotation mark
    {U'\uFF0E', U'.'},   // full-width full stop
    {U'\uFF0C', U','},   // full-width comma
};

/// The ASCII stand-in of `c`, 0 to remove it, or `c` itself.
char32_t replacementOf(char32_t c) {
    if (c < 0x80) return c;  // no ASCII character has a stand-in
    for (const Replacement& replacement : replacements) {
        if (c == replacement.from) return replacement.to;
    }
    return c;
}

/// `text` with each character's stand-in, read where it lies: characters without one are
/// copied as they are instead of being decoded and encoded again, and each malformed
/// sequence becomes U+FFFD, as decoding makes it.
std::string replacedInPlace(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const char32_t c = Unicode::nextCodePoint(text, at);
        const char32_t replaced = replacementOf(c);
        if (replaced == 0) continue;
        if (replaced == c && c != U'\uFFFD') {
            result.append(text.substr(start, at - start));
        } else {
            Unicode::encode(replaced, result);
        }
    }
    return result;
}

/// `text` without the marks at its ends: "*", space, "†" and "‡". Malformed bytes never hide
/// one, as none of the marks' bytes continues a sequence begun before it.
std::string_view withoutEndMarks(std::string_view text) {
    constexpr std::string_view marks[] = {"*", " ", "\u2020", "\u2021"};
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        for (const std::string_view mark : marks) {
            if (text.starts_with(mark)) {
                text.remove_prefix(mark.size());
                trimmed = true;
            }
            if (text.ends_with(mark)) {
                text.remove_suffix(mark.size());
                trimmed = true;
            }
        }
    }
    return text;
}

/// The one-character currency symbols of the currency pattern.
constexpr std::u32string_view currencySymbols = U"€£¥₹₩₽₺₪฿₫₴₦¢";

/// `s` with its currency marks replaced by spaces, as the currency pattern replaces them.
std::string withoutCurrency(const std::string& s) {
    // Without "$" and ASCII letters the pattern can only match the one-character symbols:
    // they are replaced here directly, which costs far less than running it.
    const bool symbolsOnly = s.find('$') == std::string::npos &&
                             std::ranges::none_of(s, Unicode::isASCIILetter) && Unicode::isValidUTF8(s);
    if (!symbolsOnly) return currencyRegex().replacingAll(s, " ");
    std::string result;
    result.reserve(s.size());
    for (std::size_t at = 0; at < s.size();) {
        const std::size_t start = at;
        if (currencySymbols.find(Unicode::nextCodePoint(s, at)) != std::u32string_view::npos) {
            result.push_back(' ');
        } else {
            result.append(s, start, at - start);
        }
    }
    return result;
}

AmountMarker markerOfWord(std::string_view word) {
    return Unicode::lowercased(word) == "cr" ? AmountMarker::credit : AmountMarker::debit;
}

/// Takes the first CR/DR marker out of `s`; no value when there is none.
std::optional<AmountMarker> removeMarker(std::string& s) {
    if (!mayHoldMarker(s)) return std::nullopt;
    const auto match = crDrRegex().firstMatch(s);
    if (!match) return std::nullopt;
    const std::string_view word = match->groups[1].found ? match->group(s, 1) : match->group(s, 2);
    const auto marker = markerOfWord(word);
    const auto& whole = match->groups[0];
    s.replace(whole.location, whole.length, " ");
    s = trimmedSpaces(s);
    return marker;
}

bool isCrDr(std::string_view run) {
    return run.size() == 2 && (run[0] == 'c' || run[0] == 'C' || run[0] == 'd' || run[0] == 'D') &&
           (run[1] == 'r' || run[1] == 'R');
}

// Letters that currency removal or a CR/DR marker can take away, as whole runs of ASCII
// letters: the codes and local names in their one spelling, the "$" prefixes, the first
// letters of "zł" and "Kč", and CR/DR in any case. Before a "$" the prefix takes only the
// run's last letters, and the space it leaves can free a CR/DR in front of it.
bool isRemovableLetterRun(std::string_view run, bool beforeDollar) {
    static const std::unordered_set<std::string_view> runs = {
        "USD", "EUR", "GBP", "NOK", "SEK", "DKK", "CHF", "JPY", "CAD", "AUD", "NZD", "PLN", "CZK", "HUF",
        "RON", "BGN", "HRK", "ISK", "TRY", "RUB", "CNY", "INR", "BRL", "MXN", "ZAR", "SGD", "HKD", "KRW",
        "THB", "AED", "SAR", "ILS", "CLP", "COP", "ARS", "PEN", "UAH", "KWD", "BHD", "RSD", "EGP", "TWD",
        "MYR", "IDR", "PHP", "VND", "kr",  "Kr",  "KR",  "Fr",  "Ft",  "lei", "z",   "K",
    };
    static const std::unordered_set<std::string_view> dollarPrefixes = {
        "US", "CA", "AU", "NZ", "HK", "A", "C", "S", "R"};
    if (runs.contains(run) || isCrDr(run) || dollarPrefixes.contains(run)) return true;
    if (!beforeDollar) return false;
    for (std::size_t prefix = 1; prefix <= 2 && prefix < run.size(); ++prefix) {
        if (dollarPrefixes.contains(run.substr(run.size() - prefix)) &&
            isCrDr(run.substr(0, run.size() - prefix))) {
            return true;
        }
    }
    return false;
}

// Non-ASCII characters that can leave a money text: currency symbols, the second letters of
// "zł" and "Kč", and white space (trimmed, or taken with a CR/DR marker).
bool isRemovableCharacter(char32_t c) {
    return std::u32string_view(U"€£¥₹₩₽₺₪฿₫₴₦¢łč").find(c) !=
               std::u32string_view::npos ||
           Unicode::isWhiteSpace(c);
}

/// False when something in the stripped text can never be taken away and is no part of a
/// number body, so `clean` would refuse it; the steps of `clean` only remove characters.
bool mayBeAmount(std::string_view s) {
    for (std::size_t at = 0; at < s.size();) {
        const auto byte = static_cast<unsigned char>(s[at]);
        if (platform::Unicode::isASCIILetter(s[at])) {
            std::size_t end = at;
            while (end < s.size() && platform::Unicode::isASCIILetter(s[end])) ++end;
            if (!isRemovableLetterRun(s.substr(at, end - at), end < s.size() && s[end] == '$')) return false;
            at = end;
            continue;
        }
        if (byte >= 0x80) {
            std::size_t next = at;
            const char32_t c = Unicode::nextCodePoint(s, next);
            if (!isRemovableCharacter(c)) return false;
            at = next;
            continue;
        }
        if (!isASCIIDigit(s[at]) && !isNumberPunctuation(s[at]) && s[at] != '$' &&
            !(s[at] >= '\t' && s[at] <= '\r')) {
            return false;
        }
        ++at;
    }
    return true;
}

bool isBodyCharacter(char c) { return isASCIIDigit(c) || c == '.' || c == ',' || c == ' ' || c == '\''; }

bool hasBodyShape(std::string_view s) {
    if (s.empty() || !isASCIIDigit(s.back())) return false;
    if (!isASCIIDigit(s.front()) && s.front() != '.' && s.front() != ',') return false;
    return std::ranges::all_of(s, isBodyCharacter);
}

std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        pieces.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

/// Whether the groups of `text` between its `groupSeparator`s are plausible: none empty, the
/// first of one to three digits and every later one of three, or the Indian grouping
/// «12,34,567». Read in one pass, without splitting the text.
bool isPlausibleGrouping(std::string_view text, char groupSeparator) {
    std::size_t first = 0;
    std::size_t later = 0;      // groups after the first
    std::size_t lastSize = 0;   // of the latest group after the first
    bool laterAllThree = true;  // every later group so far
    bool middleAllTwo = true;   // every later group but the latest
    std::size_t start = 0;
    for (std::size_t index = 0;; ++index) {
        const auto end = text.find(groupSeparator, start);
        const std::size_t size = (end == std::string_view::npos ? text.size() : end) - start;
        if (size == 0) return false;
        if (index == 0) {
            first = size;
        } else {
            if (later >= 1 && lastSize != 2) middleAllTwo = false;
            laterAllThree = laterAllThree && size == 3;
            lastSize = size;
            ++later;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (first < 1 || first > 3) return false;
    if (laterAllThree) return true;
    // Indian grouping: «12,34,567».
    if (groupSeparator != ',' || later < 2 || lastSize != 3 || first > 2) return false;
    return middleAllTwo;
}

/// The integer digits of `text`, grouping removed, or no value for an implausible number.
std::optional<std::string> integerDigits(std::string_view text, bool integerOnly) {
    if (text.empty()) {
        if (integerOnly) return std::nullopt;
        return "0";
    }
    std::string groupCharacters;
    for (const char c : text) {
        if (!isASCIIDigit(c) && groupCharacters.find(c) == std::string::npos) groupCharacters.push_back(c);
    }
    if (groupCharacters.size() > 1) return std::nullopt;
    std::string digits;
    if (groupCharacters.empty()) {
        digits = text;
    } else {
        if (!isPlausibleGrouping(text, groupCharacters.front())) return std::nullopt;
        digits.reserve(text.size());
        for (const char c : text) {
            if (c != groupCharacters.front()) digits.push_back(c);
        }
    }
    if (digits.size() > maxIntegerDigits) return std::nullopt;
    if (integerOnly) {
        if (digits.size() >= 2 && digits.front() == '0') return std::nullopt;
        if (groupCharacters.empty() && digits.size() > maxBareDigits) return std::nullopt;
    }
    return digits;
}

std::optional<NumberParts> integerOnlyParts(std::string_view body, std::optional<char> vote) {
    auto digits = integerDigits(body, /*integerOnly=*/true);
    if (!digits) return std::nullopt;
    return NumberParts{.integerDigits = std::move(*digits), .fractionDigits = {}, .separatorVote = vote};
}

std::optional<NumberParts> decimalSplit(std::string_view body, char separator, std::optional<char> vote) {
    const auto position = body.rfind(separator);
    const std::string_view fraction = body.substr(position + 1);
    if (fraction.empty() || fraction.size() > maxFractionDigits ||
        !std::ranges::all_of(fraction, isASCIIDigit)) {
        return std::nullopt;
    }
    auto digits = integerDigits(body.substr(0, position), /*integerOnly=*/false);
    if (!digits) return std::nullopt;
    return NumberParts{
        .integerDigits = std::move(*digits), .fractionDigits = std::string(fraction), .separatorVote = vote};
}

char otherSeparator(char separator) { return separator == '.' ? ',' : '.'; }

/// The one separator `k` occurs once: its position and the digits around it decide.
std::optional<NumberParts> splitAtSingleSeparator(std::string_view body, char k, std::string_view hint) {
    const auto position = body.find(k);
    const std::string_view before = body.substr(0, position);
    if (countDigits(body.substr(position + 1)) != 3) return decimalSplit(body, k, k);
    const bool plainlyDecimal = before.empty() || countDigits(before) > 3 ||
                                before.find_first_of(" '") != std::string_view::npos || before.front() == '0';
    if (plainlyDecimal || std::string_view(&k, 1) == hint) return decimalSplit(body, k, std::nullopt);
    return integerOnlyParts(body, std::nullopt);
}

std::optional<platform::Decimal> decimalOf(const NumberParts& parts) {
    if (parts.fractionDigits.empty()) return platform::Decimal::parse(parts.integerDigits);
    return platform::Decimal::parse(parts.integerDigits + "." + parts.fractionDigits);
}

std::optional<platform::Decimal> signedValue(const CleanedAmount& cleaned, const NumberParts& parts) {
    auto value = decimalOf(parts);
    if (value && cleaned.negative) value = value->negated();
    return value;
}

std::vector<std::string_view> tokensAtSpaces(std::string_view text) {
    std::vector<std::string_view> tokens;
    for (const std::string_view piece : splitKeepingEmpty(text, ' ')) {
        if (!piece.empty()) tokens.push_back(piece);
    }
    return tokens;
}

std::string joinedWithSpaces(std::span<const std::string_view> tokens) {
    std::string joined;
    for (const std::string_view token : tokens) {
        if (!joined.empty()) joined += ' ';
        joined += token;
    }
    return joined;
}

/// An amount with a fraction made of exactly `candidate`, as free text requires.
std::optional<ParsedAmount> looseAmount(std::string_view candidate,
                                        std::optional<std::string_view> decimalSeparator) {
    const auto cleaned = clean(candidate);
    if (!cleaned) return std::nullopt;
    const auto parts = splitNumber(cleaned->body, decimalSeparator);
    if (!parts || parts->fractionDigits.empty()) return std::nullopt;
    const auto amount = signedValue(*cleaned, *parts);
    if (!amount) return std::nullopt;
    return ParsedAmount{.value = *amount,
                        .marker = cleaned->marker,
                        .hasFraction = true,
                        .explicitSign = cleaned->explicitSign};
}
}  // namespace

const platform::Regex& currencyRegex() {
    static const platform::Regex regex(
        R"((?:(?:US|CA|AU|NZ|HK|A|C|S|R)?\$|[€£¥₹₩₽₺₪฿₫₴₦¢]|)"
        R"((?<![A-Za-z])(?:USD|EUR|GBP|NOK|SEK|DKK|CHF|JPY|CAD|AUD|NZD|PLN|CZK|HUF|RON|BGN|HRK|ISK|TRY|RUB|CNY|INR|)"
        R"(BRL|MXN|ZAR|SGD|HKD|KRW|THB|AED|SAR|ILS|CLP|COP|ARS|PEN|UAH|KWD|BHD|RSD|EGP|TWD|MYR|IDR|PHP|VND)(?![A-Za-z])|)"
        R"((?<![A-Za-z])(?:kr|Kr|KR|Fr|zł|Kč|lei|Ft)\.?(?![A-Za-z])))");
    return regex;
}

const platform::Regex& crDrRegex() {
    static const platform::Regex regex(
        R"((?:^\s*(CR|DR)\.?(?=[\s0-9(.,-]|$))|(?:(?<=[\s0-9).,-]|^)(CR|DR)\.?\s*$))",
        platform::Regex::Options::caseInsensitive);
    return regex;
}

bool isPlainNumberText(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return isASCIIDigit(c) || isNumberPunctuation(c); });
}

std::string stripMarks(std::string_view text) {
    if (isPlainNumberText(text)) {
        std::string result(platform::Unicode::trimSpaceOrLineBreak(text));
        // A point typed before the decimal comma («1.,50») is a slip, not a grouping.
        for (auto position = result.find(".,"); position != std::string::npos;
             position = result.find(".,", position)) {
            result.erase(position, 1);
        }
        return result;
    }
    if (Unicode::isASCII(text)) {
        // No ASCII character has a replacement, and the marks are one byte each.
        const std::size_t first = text.find_first_not_of("* ");
        if (first == std::string_view::npos) return {};
        return std::string(platform::Unicode::trimSpaceOrLineBreak(
            text.substr(first, text.find_last_not_of("* ") + 1 - first)));
    }
    // Trimmed and replaced on the bytes: the same as on the decoded characters, encoded again.
    return std::string(platform::Unicode::trimSpaceOrLineBreak(replacedInPlace(withoutEndMarks(text))));
}

std::optional<CleanedAmount> clean(std::string_view text) {
    std::string s = stripMarks(text);
    if (!mayBeAmount(s)) return std::nullopt;
    return detail::cleanStripped(std::move(s));
}

namespace detail {
std::optional<CleanedAmount> cleanStripped(std::string s) {
    // 1. Marks and typographic characters (done by the caller); 2. currency; 3. length;
    // 4. CR/DR marker; 5. parentheses; 6.–8. leading and trailing sign; 9. the shape of what remains.
    if (mayHoldCurrency(s)) s = withoutCurrency(s);
    s = trimmedSpaces(s);
    if (s.empty() || exceedsCharacters(s, maxCleanedCharacters)) return std::nullopt;

    CleanedAmount result;
    if (!isPlainNumberText(s)) {
        result.marker = removeMarker(s);
        if (result.marker) {
            result.negative = result.marker == AmountMarker::debit;
            result.explicitSign = true;
        }
    }
    if (startsWith(s, '(') && endsWith(s, ')')) {
        s = trimmedSpaces(std::string_view(s).substr(1, s.size() - 2));
        result.negative = true;
        result.explicitSign = true;
    }
    bool leading = false;
    if (startsWith(s, '-') || startsWith(s, '+')) {
        if (s.front() == '-') result.negative = true;
        s = trimmedSpaces(std::string_view(s).substr(1));
        leading = true;
    }
    bool trailing = false;
    if (endsWith(s, '-') || endsWith(s, '+')) {
        if (leading) return std::nullopt;
        if (s.back() == '-') result.negative = true;
        s = trimmedSpaces(std::string_view(s).substr(0, s.size() - 1));
        trailing = true;
    }
    if ((leading || trailing) && (startsWith(s, '-') || startsWith(s, '+'))) return std::nullopt;
    if (leading || trailing) result.explicitSign = true;

    if (!hasBodyShape(s) || countDigits(s) > maxBodyDigits) return std::nullopt;
    result.body = std::move(s);
    return result;
}
}  // namespace detail

std::optional<NumberParts> splitNumber(std::string_view body,
                                       std::optional<std::string_view> decimalSeparator) {
    const auto lastPoint = body.rfind('.');
    const auto lastComma = body.rfind(',');
    const bool hasPoint = lastPoint != std::string_view::npos;
    const bool hasComma = lastComma != std::string_view::npos;
    if (hasPoint && hasComma) {
        const char separator = lastPoint > lastComma ? '.' : ',';
        return decimalSplit(body, separator, separator);
    }
    if (!hasPoint && !hasComma) return integerOnlyParts(body, std::nullopt);
    const char k = hasPoint ? '.' : ',';
    if (std::ranges::count(body, k) >= 2) return integerOnlyParts(body, otherSeparator(k));
    return splitAtSingleSeparator(body, k, decimalSeparator.value_or("."));
}

std::optional<ParsedAmount> parse(std::string_view text, std::optional<std::string_view> decimalSeparator) {
    // Most cells of a statement hold the plainest shape: read it without the general cleaning.
    if (auto plain = detail::parsePlainMoney(text)) return plain;
    return detail::parseByRules(text, decimalSeparator);
}

std::optional<ParsedAmount> detail::parsePlainMoney(std::string_view text) {
    // -?(\d{1,15}|\d{1,3}(,\d{3})+)\.\d\d, at most 15 integer digits, or the same with "." and
    // "," swapped: the general rules take it as it stands, the separator before the last two
    // digits as the decimal one whatever the hint.
    const bool negative = text.starts_with('-');
    const std::string_view body = text.substr(negative ? 1 : 0);
    if (body.size() < 4 || (body[body.size() - 3] != '.' && body[body.size() - 3] != ',') ||
        !isASCIIDigit(body[body.size() - 2]) || !isASCIIDigit(body.back())) {
        return std::nullopt;
    }
    const char groupSeparator = otherSeparator(body[body.size() - 3]);
    const std::string_view integer = body.substr(0, body.size() - 3);
    // The value in cents, as `Decimal::parse` of the digits without their grouping would read
    // it: 15 integer digits and 2 fraction digits fit a 64-bit integer.
    std::int64_t cents = 0;
    std::size_t digitCount = 0;
    std::size_t groupLength = 0;
    bool grouped = false;
    for (std::size_t index = 0; index < integer.size(); ++index) {
        const char c = integer[index];
        if (c == groupSeparator) {
            // The first group has one to three digits, every later one three.
            if (groupLength == 0 || (grouped ? groupLength != 3 : groupLength > 3)) return std::nullopt;
            grouped = true;
            groupLength = 0;
            continue;
        }
        if (!isASCIIDigit(c) || ++digitCount > maxIntegerDigits) return std::nullopt;
        cents = cents * 10 + (c - '0');
        ++groupLength;
    }
    if (groupLength == 0 || (grouped && groupLength != 3)) return std::nullopt;
    cents = cents * 100 + (body[body.size() - 2] - '0') * 10 + (body.back() - '0');
    const auto value = platform::Decimal::fromParts(cents, 2);
    if (!value) return std::nullopt;
    return ParsedAmount{.value = negative ? value->negated() : *value,
                        .marker = std::nullopt,
                        .hasFraction = true,
                        .explicitSign = negative};
}

std::optional<ParsedAmount> detail::parseByRules(std::string_view text,
                                                 std::optional<std::string_view> decimalSeparator) {
    const auto cleaned = clean(text);
    if (!cleaned) return std::nullopt;
    const auto parts = splitNumber(cleaned->body, decimalSeparator);
    if (!parts) return std::nullopt;
    const auto amount = signedValue(*cleaned, *parts);
    if (!amount) return std::nullopt;
    return ParsedAmount{.value = *amount,
                        .marker = cleaned->marker,
                        .hasFraction = !parts->fractionDigits.empty(),
                        .explicitSign = cleaned->explicitSign};
}

std::optional<platform::Decimal> value(std::string_view text,
                                       std::optional<std::string_view> decimalSeparator) {
    const auto parsed = parse(text, decimalSeparator);
    if (!parsed) return std::nullopt;
    return parsed->value;
}

bool looksLikeAmount(std::string_view text, bool requireFraction) {
    const auto parsed = parse(text);
    if (!parsed) return false;
    if (parsed->hasFraction) return true;
    if (requireFraction) return false;
    return countDigits(clean(text)->body) < 8;
}

SeparatorInference inferDecimalSeparator(std::span<const std::string> samples) {
    std::int64_t points = 0;
    std::int64_t commas = 0;
    for (const std::string& sample : samples) {
        // The plainest amount shapes («-1,234.56», «995.50», «1.234,56») always prove the
        // separator before their last two digits.
        if (detail::parsePlainMoney(sample)) {
            (sample[sample.size() - 3] == '.' ? points : commas) += 1;
            continue;
        }
        const auto cleaned = clean(sample);
        if (!cleaned) continue;
        const auto parts = splitNumber(cleaned->body);
        if (!parts || !parts->separatorVote) continue;
        (*parts->separatorVote == '.' ? points : commas) += 1;
    }
    return SeparatorInference{.separator = commas > points ? "," : ".",
                              .decided = points + commas > 0 && points != commas};
}

namespace {
/// Calls `found` with each amount of the free text and the tokens it was read from.
template <typename Found>
void readLoose(std::string_view text, std::optional<std::string_view> decimalSeparator, Found&& found) {
    const std::string stripped = stripMarks(text);
    const auto tokens = tokensAtSpaces(stripped);
    // Tokens before the next one with a digit can start no amount.
    std::vector<std::size_t> nextWithDigit(tokens.size() + 1, tokens.size());
    for (std::size_t index = tokens.size(); index-- > 0;) {
        nextWithDigit[index] = countDigits(tokens[index]) > 0 ? index : nextWithDigit[index + 1];
    }
    std::size_t index = 0;
    while (index < tokens.size()) {
        std::size_t consumed = 1;
        const std::size_t widest = std::min<std::size_t>(4, tokens.size() - index);
        for (std::size_t width = widest; width >= 1 && nextWithDigit[index] < index + width; --width) {
            const auto amount =
                looseAmount(joinedWithSpaces(std::span(tokens).subspan(index, width)), decimalSeparator);
            if (amount) {
                found(*amount, index, width);
                consumed = width;
                break;
            }
        }
        index += consumed;
    }
}
}  // namespace

std::vector<ParsedAmount> parseLoose(std::string_view text,
                                     std::optional<std::string_view> decimalSeparator) {
    std::vector<ParsedAmount> amounts;
    readLoose(text, decimalSeparator, [&](const ParsedAmount& amount, std::size_t, std::size_t) {
        amounts.push_back(amount);
    });
    return amounts;
}

std::vector<LocatedAmount> locateLoose(std::string_view text,
                                       std::optional<std::string_view> decimalSeparator) {
    std::vector<LocatedAmount> amounts;
    readLoose(text, decimalSeparator, [&](const ParsedAmount& amount, std::size_t first, std::size_t count) {
        amounts.push_back(LocatedAmount{.amount = amount, .firstToken = first, .tokenCount = count});
    });
    return amounts;
}

std::vector<std::string> looseTokens(std::string_view text) {
    const std::string stripped = stripMarks(text);
    const auto tokens = tokensAtSpaces(stripped);
    return {tokens.begin(), tokens.end()};
}
}  // namespace mirovan::AmountParser
