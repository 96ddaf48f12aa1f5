#include "engine/table/TBPatterns.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <unicode/uchar.h>

#include "platform/Unicode.h"

namespace mirovan::TBPatterns {
namespace Unicode = platform::Unicode;
namespace {
constexpr auto caseInsensitive = platform::Regex::Options::caseInsensitive;

// "agosto" and "mar" are listed twice; duplicates are removed when the alternation is built.
constexpr std::string_view monthWordList =
    "january february march april may june july august september october november december "
    "januar februar mars marts maj mai juni juli augusti oktober desember januari maart mei augustus "
    "mrz marz dezember janvier fevrier avril juin juillet aout septembre octobre novembre decembre "
    "enero febrero marzo abril mayo junio julio agosto septiembre setiembre octubre noviembre diciembre "
    "gennaio febbraio aprile maggio giugno luglio agosto settembre ottobre dicembre "
    "janeiro fevereiro marco maio junho julho setembro outubro dezembro "
    "jan feb mar apr jun jul aug sep sept oct okt nov dec dez des ene abr ago set out dic gen mag giu "
    "lug sett ott mrt mar janv fevr fev avr juil";

// The month names an English ordinal day («12th Feb», «1st Mar») stands before: its suffix is
// English, and with the other languages' short names it would date text such as "2nd gen".
constexpr std::array<std::string_view, 24> englishMonthWordList{
    "january",   "february", "march",    "april",    "may",  "june", "july", "august",
    "september", "october",  "november", "december", "jan",  "feb",  "mar",  "apr",
    "jun",       "jul",      "aug",      "sep",      "sept", "oct",  "nov",  "dec",
};

bool isEnglishMonthWord(std::string_view word) {
    return std::find(englishMonthWordList.begin(), englishMonthWordList.end(), word) !=
           englishMonthWordList.end();
}

// The money cell's length limit, checked before the pattern runs.
constexpr std::size_t maxMoneyCellCharacters = 20;

std::vector<std::string> splitAtSpaces(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string foldedLowercased(std::string_view text) {
    return platform::Unicode::lowercased(platform::Unicode::foldCaseAndDiacritics(text));
}

// The space separators of every width and the tab: white space that is not a line break.
std::u32string_view trimSpacesNotLineBreaks(std::u32string_view text) {
    while (!text.empty() && platform::Unicode::isSpaceOrTab(text.front())) text.remove_prefix(1);
    while (!text.empty() && platform::Unicode::isSpaceOrTab(text.back())) text.remove_suffix(1);
    return text;
}

bool isCombiningMark(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; }

// True when the text is plain ASCII without a digit. Such text can hold no \d, before or
// after folding, so the date and money patterns need not run on it.
bool isAsciiWithoutDigits(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x80 || Unicode::isASCIIDigit(c);
    });
}

using platform::Unicode::isASCII;

// Agrees with `dateStartRegexes`: TBPatternsTest.ReadsPlainTextExactlyAsThePatternsDo.
// The date-start patterns spelled out for ASCII text, where a digit is 0-9, white space is
// tab to carriage return and space, and a letter is A-Z or a-z. Each step follows the
// pattern's own backtracking, so the lengths are the ones the patterns give.
/// The month words that begin with the lower-case ASCII letter `c`, in the order of `monthWords`:
/// a word that begins with any other byte never starts ASCII text.
std::span<const std::string_view> monthWordsStartingWith(char c) {
    static const std::array<std::vector<std::string_view>, 26> byLetter = [] {
        std::array<std::vector<std::string_view>, 26> buckets;
        for (const std::string_view word : monthWords()) {
            if (!word.empty() && Unicode::isASCIILowercase(word.front()))
                buckets[word.front() - 'a'].push_back(word);
        }
        return buckets;
    }();
    if (!Unicode::isASCIILowercase(c)) return {};
    return byLetter[static_cast<std::size_t>(c - 'a')];
}

class AsciiDateScanner {
public:
    explicit AsciiDateScanner(std::string_view text) : m_text(text) {}

    /// Length of the weekday prefix, or 0.
    [[nodiscard]] std::size_t weekdayPrefix() const {
        static constexpr std::array<std::string_view, 7> starts{
            "mon", "tue", "wed", "thu", "fri", "sat", "sun"};
        if (std::none_of(starts.begin(), starts.end(), [&](std::string_view start) {
                return startsWithWord(0, start);
            }))
            return 0;
        std::size_t at = 3;
        while (isLetter(at)) ++at;
        if (is(at, '.')) ++at;
        if (is(at, ',')) ++at;
        const std::size_t spaces = at;
        while (isSpace(at)) ++at;
        return at > spaces ? at : 0;
    }

    /// The longest match of the seven patterns at `from`, or 0.
    [[nodiscard]] std::size_t dateLength(std::size_t from) const {
        return std::max({dayMonthYear(from),
                         yearMonthDay(from),
                         dottedDayMonth(from),
                         slashedDayMonth(from),
                         dayMonthName(from),
                         monthNameDay(from),
                         ordinalDayMonthName(from)});
    }

private:
    static constexpr std::string_view separators = "./-";

    [[nodiscard]] bool is(std::size_t at, char c) const { return at < m_text.size() && m_text[at] == c; }
    [[nodiscard]] bool isDigit(std::size_t at) const {
        return at < m_text.size() && Unicode::isASCIIDigit(m_text[at]);
    }
    [[nodiscard]] bool isLetter(std::size_t at) const {
        return at < m_text.size() && Unicode::isASCIILetter(m_text[at]);
    }
    [[nodiscard]] bool isSpace(std::size_t at) const {
        return at < m_text.size() && (m_text[at] == ' ' || (m_text[at] >= '\t' && m_text[at] <= '\r'));
    }
    [[nodiscard]] bool isSeparator(std::size_t at) const {
        return at < m_text.size() && separators.find(m_text[at]) != std::string_view::npos;
    }
    /// `word` is lower case; the text may be in any case.
    [[nodiscard]] bool startsWithWord(std::size_t at, std::string_view word) const {
        if (at > m_text.size() || m_text.size() - at < word.size()) return false;
        for (std::size_t index = 0; index < word.size(); ++index) {
            if (Unicode::asciiLowercased(m_text[at + index]) != word[index]) return false;
        }
        return true;
    }
    /// The month words that may start at `at`: those that begin with its letter.
    [[nodiscard]] std::span<const std::string_view> monthsAt(std::size_t at) const {
        return at < m_text.size() ? monthWordsStartingWith(Unicode::asciiLowercased(m_text[at]))
                                  : std::span<const std::string_view>();
    }
    [[nodiscard]] std::size_t digitRun(std::size_t at) const {
        std::size_t end = at;
        while (isDigit(end)) ++end;
        return end - at;
    }

    // A run of \d{min,max} that must stop at a character other than a digit: longer runs
    // fail, since every shorter take leaves a digit where the pattern wants something else.
    [[nodiscard]] std::optional<std::size_t> run(std::size_t at, std::size_t min, std::size_t max) const {
        const std::size_t length = digitRun(at);
        if (length < min || length > max) return std::nullopt;
        return at + length;
    }

    // ^\d{1,2}[./-]\d{1,2}[./-]\d{2,4}(?!\d)
    [[nodiscard]] std::size_t dayMonthYear(std::size_t from) const {
        auto at = run(from, 1, 2);
        if (!at || !isSeparator(*at)) return 0;
        at = run(*at + 1, 1, 2);
        if (!at || !isSeparator(*at)) return 0;
        at = run(*at + 1, 2, 4);
        return at ? *at - from : 0;
    }
    // ^\d{4}[./-]\d{1,2}[./-]\d{1,2}(?!\d)
    [[nodiscard]] std::size_t yearMonthDay(std::size_t from) const {
        auto at = run(from, 4, 4);
        if (!at || !isSeparator(*at)) return 0;
        at = run(*at + 1, 1, 2);
        if (!at || !isSeparator(*at)) return 0;
        at = run(*at + 1, 1, 2);
        return at ? *at - from : 0;
    }
    // ^\d{1,2}\.\d{1,2}\.(?!\d)
    [[nodiscard]] std::size_t dottedDayMonth(std::size_t from) const {
        auto at = run(from, 1, 2);
        if (!at || !is(*at, '.')) return 0;
        at = run(*at + 1, 1, 2);
        if (!at || !is(*at, '.') || isDigit(*at + 1)) return 0;
        return *at + 1 - from;
    }
    // ^\d{1,2}/\d{1,2}(?![\d/.,])
    [[nodiscard]] std::size_t slashedDayMonth(std::size_t from) const {
        auto at = run(from, 1, 2);
        if (!at || !is(*at, '/')) return 0;
        at = run(*at + 1, 1, 2);
        if (!at || is(*at, '/') || is(*at, '.') || is(*at, ',')) return 0;
        return *at - from;
    }
    // ^\d{1,2}\.?\s?(?:months)\.?(?![\p{L}])
    [[nodiscard]] std::size_t dayMonthName(std::size_t from) const {
        auto at = run(from, 1, 2);
        if (!at) return 0;
        std::size_t next = *at;
        if (is(next, '.')) ++next;
        if (isSpace(next)) ++next;
        for (const std::string_view month : monthsAt(next)) {
            if (!startsWithWord(next, month)) continue;
            const std::size_t end = next + month.size();
            // With the full stop taken the next character must not be a letter; given back,
            // the full stop itself is no letter.
            if (is(end, '.')) return (isLetter(end + 1) ? end : end + 1) - from;
            if (!isLetter(end)) return end - from;
        }
        return 0;
    }
    // ^\d{1,2}(?:st|nd|rd|th)\s?(?:english months)\.?(?![\p{L}])
    [[nodiscard]] std::size_t ordinalDayMonthName(std::size_t from) const {
        static constexpr std::array<std::string_view, 4> suffixes{"st", "nd", "rd", "th"};
        const auto at = run(from, 1, 2);
        if (!at || std::none_of(suffixes.begin(), suffixes.end(), [&](std::string_view suffix) {
                return startsWithWord(*at, suffix);
            }))
            return 0;
        std::size_t next = *at + 2;
        if (isSpace(next)) ++next;
        for (const std::string_view month : monthsAt(next)) {
            if (!isEnglishMonthWord(month) || !startsWithWord(next, month)) continue;
            const std::size_t end = next + month.size();
            if (is(end, '.')) return (isLetter(end + 1) ? end : end + 1) - from;
            if (!isLetter(end)) return end - from;
        }
        return 0;
    }
    // ^(?:months)\.?\s?\d{1,2}(?![\d])
    [[nodiscard]] std::size_t monthNameDay(std::size_t from) const {
        for (const std::string_view month : monthsAt(from)) {
            if (!startsWithWord(from, month)) continue;
            std::size_t next = from + month.size();
            if (is(next, '.')) ++next;
            if (isSpace(next)) ++next;
            if (const auto end = run(next, 1, 2)) return *end - from;
        }
        return 0;
    }

    std::string_view m_text;
};

/// `text` is ASCII in any case: the scanner compares words without case, as folding would.
std::size_t asciiDateStartLength(std::string_view text) {
    const AsciiDateScanner scanner(text);
    const std::size_t prefix = scanner.weekdayPrefix();
    const std::size_t date = scanner.dateLength(prefix);
    return date == 0 ? 0 : prefix + date;
}

// The marker pattern's words, matched in any case between word boundaries: the marks, the codes,
// and the local names of currencies that are written with letters (the non-ASCII ones, «zł» and
// «kč», only the patterns read).
constexpr std::array<std::string_view, 21> markerWords{
    "cr",  "dr",  "usd", "eur", "gbp", "nok", "sek", "dkk", "chf", "cad", "aud",
    "nzd", "jpy", "pln", "czk", "huf", "ron", "kr",  "fr",  "ft",  "lei",
};

bool isWordCharacter(char c) { return Unicode::isASCIILetter(c) || Unicode::isASCIIDigit(c) || c == '_'; }

bool isMarkerWord(std::string_view word) {
    char lower[3] = {};
    for (std::size_t index = 0; index < word.size() && index < 3; ++index) {
        const char c = word[index];
        lower[index] = Unicode::asciiLowercased(c);
    }
    const std::string_view folded(lower, std::min<std::size_t>(word.size(), 3));
    return word.size() <= 3 && std::find(markerWords.begin(), markerWords.end(), folded) != markerWords.end();
}

/// The money pattern on ASCII text: digit runs joined by single separators, the last run two
/// digits after a full stop or comma; either one run before it, or a first run of one to three
/// digits and runs of three after full stops, commas, apostrophes or spaces.
bool isAsciiMoneyValue(std::string_view text) {
    std::size_t runs = 0;
    std::size_t firstRun = 0;
    std::size_t lastRun = 0;
    char lastSeparator = 0;
    bool middleRunsOfThree = true;  // every run but the first and the last
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at;
        while (end < text.size() && Unicode::isASCIIDigit(text[end])) ++end;
        if (end == at) return false;
        if (runs >= 2 && lastRun != 3) middleRunsOfThree = false;
        lastRun = end - at;
        if (runs++ == 0) firstRun = lastRun;
        if (end == text.size()) break;
        lastSeparator = text[end];
        if (std::string_view(".,' ").find(lastSeparator) == std::string_view::npos) return false;
        at = end + 1;
        if (at == text.size()) return false;
    }
    if (runs < 2 || lastRun != 2 || (lastSeparator != '.' && lastSeparator != ',')) return false;
    return runs == 2 || (firstRun <= 3 && middleRunsOfThree);
}

// Agrees with `isMoneyCellByPatterns`: TBPatternsTest.ReadsPlainTextExactlyAsThePatternsDo.
/// `isMoneyCell` on ASCII text, step by step as the patterns read it: ".," read as ",", the
/// markers taken out (a marker word must fill a whole run of word characters), the ends
/// trimmed, then the money pattern.
bool asciiIsMoneyCell(std::string_view text) {
    // The money pattern ends in two digits after a separator, and no marker holds a digit: text
    // that ends in three digits, most often a date such as "01.01.2024", is no money cell.
    if (text.size() >= 3 && std::all_of(text.end() - 3, text.end(), Unicode::isASCIIDigit)) return false;
    const auto isMarkerSign = [](char c) {
        return c == '$' || c == '(' || c == ')' || c == '+' || c == '-' || c == '*';
    };
    const auto mayStay = [](char c) {
        return Unicode::isASCIIDigit(c) || c == '.' || c == ',' || c == '\'' || c == ' ' || c == '\t';
    };
    std::string unmarked;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (c == '.' && at + 1 < text.size() && text[at + 1] == ',') {
            ++at;
            continue;
        }
        if (isMarkerSign(c)) {
            ++at;
            continue;
        }
        // A run of word characters starts here; the full stop dropped before a comma never
        // stands right before one.
        if (isWordCharacter(c) && (at == 0 || !isWordCharacter(text[at - 1]))) {
            std::size_t end = at;
            bool digitsOnly = true;
            while (end < text.size() && isWordCharacter(text[end])) {
                digitsOnly = digitsOnly && Unicode::isASCIIDigit(text[end]);
                ++end;
            }
            if (!digitsOnly) {
                // Letters and underscores stay unless the run is one marker word, and no
                // money value holds them.
                if (end - at > 3 || !isMarkerWord(text.substr(at, end - at))) return false;
                // The marker's optional full stop; before a comma it goes anyway.
                at = end < text.size() && text[end] == '.' ? end + 1 : end;
                continue;
            }
            unmarked.append(text, at, end - at);
            at = end;
            continue;
        }
        // Anything else stays too; only these may stand in a money value or around it.
        if (!mayStay(c)) return false;
        unmarked += c;
        ++at;
    }
    const std::size_t first = unmarked.find_first_not_of(" \t");
    if (first == std::string::npos) return false;
    const std::string_view candidate =
        std::string_view(unmarked).substr(first, unmarked.find_last_not_of(" \t") + 1 - first);
    return candidate.size() <= maxMoneyCellCharacters && isAsciiMoneyValue(candidate);
}
}  // namespace

const std::string& monthNames() {
    static const std::string alternation = [] {
        std::vector<std::string> words;
        for (std::string& word : splitAtSpaces(monthWordList)) {
            if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(std::move(word));
        }
        std::stable_sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
            return a.size() > b.size();
        });
        std::string joined;
        for (const std::string& word : words) {
            if (!joined.empty()) joined += '|';
            joined += word;
        }
        return joined;
    }();
    return alternation;
}

const std::vector<std::string_view>& monthWords() {
    static const std::vector<std::string_view> words = [] {
        std::vector<std::string_view> list;
        const std::string_view joined = monthNames();
        for (std::size_t start = 0; start <= joined.size();) {
            const std::size_t end = std::min(joined.find('|', start), joined.size());
            list.push_back(joined.substr(start, end - start));
            start = end + 1;
        }
        return list;
    }();
    return words;
}

namespace {
/// The English month names of `monthNames`, in its order, joined with "|".
std::string englishMonthNames() {
    std::string joined;
    for (const std::string_view word : monthWords()) {
        if (!isEnglishMonthWord(word)) continue;
        if (!joined.empty()) joined += '|';
        joined += word;
    }
    return joined;
}
}  // namespace

const std::vector<platform::Regex>& dateStartRegexes() {
    static const std::vector<platform::Regex> regexes = [] {
        const std::string& months = monthNames();
        std::vector<platform::Regex> list;
        list.emplace_back(R"(^\d{1,2}[./-]\d{1,2}[./-]\d{2,4}(?!\d))", caseInsensitive);
        list.emplace_back(R"(^\d{4}[./-]\d{1,2}[./-]\d{1,2}(?!\d))", caseInsensitive);
        list.emplace_back(R"(^\d{1,2}\.\d{1,2}\.(?!\d))", caseInsensitive);
        list.emplace_back(R"(^\d{1,2}/\d{1,2}(?![\d/.,]))", caseInsensitive);
        list.emplace_back(R"(^\d{1,2}\.?\s?(?:)" + months + R"()\.?(?![\p{L}]))", caseInsensitive);
        list.emplace_back(R"(^(?:)" + months + R"()\.?\s?\d{1,2}(?![\d]))", caseInsensitive);
        list.emplace_back(R"(^\d{1,2}(?:st|nd|rd|th)\s?(?:)" + englishMonthNames() + R"()\.?(?![\p{L}]))",
                          caseInsensitive);
        return list;
    }();
    return regexes;
}

const platform::Regex& weekdayPrefixRegex() {
    static const platform::Regex regex(R"(^(?:mon|tue|tues|wed|thu|thur|thurs|fri|sat|sun)[a-z]*\.?,?\s+)",
                                       caseInsensitive);
    return regex;
}

const platform::Regex& moneyCellRegex() {
    // Group separators: full stop, comma, apostrophe, right single quotation mark, space,
    // no-break space and narrow no-break space.
    static const platform::Regex regex(
        R"(^\d{1,3}(?:[.,'\u2019 \u00A0\u202F]\d{3})*[.,]\d{2}$|^\d+[.,]\d{2}$)", caseInsensitive);
    return regex;
}

const platform::Regex& currencyMarkerRegex() {
    // Dollar, euro, pound, yen, parentheses, plus, asterisk, dagger, and every dash an amount
    // takes for its minus (hyphen-minus, minus sign, en dash, em dash, figure dash, small and
    // full-width hyphen-minus).
    static const platform::Regex regex(
        R"((?:\b(?:cr|dr|usd|eur|gbp|nok|sek|dkk|chf|cad|aud|nzd|jpy|pln|czk|huf|ron|kr|fr|ft|lei|z\u0142|k\u010D)\b\.?))"
        R"(|[$\u20AC\u00A3\u00A5()+*\u2020\-\u2212\u2013\u2014\u2012\uFE63\uFF0D])",
        caseInsensitive);
    return regex;
}

const platform::Regex& carriedForwardRegex() {
    static const platform::Regex regex(
        "(?:forward|brought|carried|bf\\b|b/f|c/f|overf|overfort|videre|transfer|report|reporte|riporto|"
        "transporte|ubertrag|ubertrag|saldo anterior|vorige|opening|previous balance|saldo inicial|"
        "startsaldo)",
        caseInsensitive);
    return regex;
}

const platform::Regex& pageFooterRegex() {
    static const platform::Regex regex(
        R"((?:\bpage\b|\bpagina\b|\bside\b|\bsida\b|\bseite\b|\bpagina\b|\bpag\b|\bpg\b|continued|)"
        R"(fortsatt|fortsetter|suite|weiter|\d+\s*(?:of|av|von|de|di|/)\s*\d+\s*$))",
        caseInsensitive);
    return regex;
}

const std::unordered_set<std::string>& dateHeaderWords() {
    static const std::unordered_set<std::string> words{
        "date",    "dato",  "datum",      "data",           "fecha",           "buchungstag", "valuta",
        "booking", "bokf",  "bokfort",    "bokford",        "posted",          "posting",     "trans",
        "value",   "valor", "valutadato", "bokforingsdato", "transactiedatum",
    };
    return words;
}

const std::unordered_set<std::string>& descriptionHeaderWords() {
    static const std::unordered_set<std::string> words{
        "description",   "details",
        "detail",        "particulars",
        "narrative",     "transaction",
        "transactions",  "text",
        "tekst",         "beskrivelse",
        "forklaring",    "beskrivning",
        "transaktion",   "transaktioner",
        "specifikation", "verwendungszweck",
        "buchungstext",  "omschrijving",
        "beschrijving",  "libelle",
        "concepto",      "descripcion",
        "descrizione",   "causale",
        "descricao",     "historico",
        "movimiento",    "payee",
        "memo",          "reference",
        "referanse",     "referens",
        "referenz",      "betalingsinformatie",
        "mededelingen",  "operazione",
        "lancamento",    "movimento",
        "operation",
    };
    return words;
}

const std::unordered_set<std::string>& moneyHeaderWords() {
    // "debito" is listed twice.
    static const std::unordered_set<std::string> words{
        "amount",     "belop",      "beloep",      "belob",       "belopp",     "betrag",  "bedrag",
        "montant",    "importe",    "importo",     "montante",    "debit",      "credit",  "debet",
        "kredit",     "withdrawal", "withdrawals", "deposit",     "deposits",   "paid",    "money",
        "uttak",      "innskudd",   "haben",       "soll",        "debe",       "haber",   "addebiti",
        "accrediti",  "debito",     "credito",     "debito",      "saldo",      "balance", "solde",
        "kontostand", "charges",    "payments",    "credits",     "debits",     "inn",     "ut",
        "ud",         "ind",        "uit",         "in",          "out",        "af",      "bij",
        "retraits",   "depots",     "cargos",      "abonos",      "entrate",    "uscite",  "saidas",
        "entradas",   "uttag",      "insattning",  "indbetaling", "udbetaling", "eingang", "ausgang",
    };
    return words;
}

std::size_t dateStartLength(std::string_view text) {
    // Every date pattern needs a digit.
    if (isAsciiWithoutDigits(text)) return 0;
    // Folding plain ASCII only lowers its case.
    if (isASCII(text)) return asciiDateStartLength(text);
    const std::string folded = foldedLowercased(text);
    return isASCII(folded) ? asciiDateStartLength(folded) : detail::dateStartLengthByPatterns(folded);
}

namespace detail {
std::size_t dateStartLengthByPatterns(std::string_view folded) {
    std::string_view rest = folded;
    std::size_t prefixLength = 0;
    if (const auto weekday = weekdayPrefixRegex().prefixMatch(rest)) {
        prefixLength = weekday->groups[0].utf16Length;
        rest.remove_prefix(weekday->groups[0].length);
    }
    std::size_t dateLength = 0;
    for (const platform::Regex& regex : dateStartRegexes()) {
        if (const auto match = regex.firstMatch(rest)) {
            dateLength = std::max(dateLength, match->groups[0].utf16Length);
        }
    }
    return dateLength == 0 ? 0 : prefixLength + dateLength;
}
}  // namespace detail

bool isEntirelyDate(std::string_view text) {
    const std::size_t length = dateStartLength(text);
    return length > 0 && length == platform::Unicode::characterCount(foldedLowercased(text));
}

bool isDateCell(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" ,*");
    if (first == std::string_view::npos) return false;
    return isEntirelyDate(text.substr(first, text.find_last_not_of(" ,*") - first + 1));
}

namespace {
/// «-1,234.56» or «995.50»: an optional minus, digits in one run or in "," groups of three after
/// one to three, "." and two digits. The commonest money cell, which the steps below always accept.
bool isPlainMoney(std::string_view text) {
    const std::string_view body = text.starts_with('-') ? text.substr(1) : text;
    if (body.size() < 4 || body.size() > maxMoneyCellCharacters || body[body.size() - 3] != '.' ||
        !Unicode::isASCIIDigit(body[body.size() - 2]) || !Unicode::isASCIIDigit(body.back())) {
        return false;
    }
    std::size_t groupLength = 0;
    bool grouped = false;
    for (const char c : body.substr(0, body.size() - 3)) {
        if (c == ',') {
            if (groupLength == 0 || (grouped ? groupLength != 3 : groupLength > 3)) return false;
            grouped = true;
            groupLength = 0;
        } else if (Unicode::isASCIIDigit(c)) {
            ++groupLength;
        } else {
            return false;
        }
    }
    return groupLength > 0 && (!grouped || groupLength == 3);
}
}  // namespace

bool isMoneyCell(std::string_view text) {
    if (isPlainMoney(text)) return true;
    // The steps below only remove characters, and a money value needs digits and a full stop
    // or comma. Most texts that are no money have neither separator: two quick searches
    // turn them away before a look at every character.
    if (text.find('.') == std::string_view::npos && text.find(',') == std::string_view::npos) return false;
    bool digit = false;
    bool ascii = true;
    for (const char c : text) {
        digit = digit || Unicode::isASCIIDigit(c);
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    if (ascii && !digit) return false;
    return ascii ? asciiIsMoneyCell(text) : detail::isMoneyCellByPatterns(text);
}

namespace detail {
bool isMoneyCellByPatterns(std::string_view text) {
    // The steps below only remove characters, and a money value needs digits and a full stop
    // or comma.
    if (text.find_first_of(".,") == std::string_view::npos || isAsciiWithoutDigits(text)) return false;
    // ".," is read as one comma.
    std::string commas;
    commas.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '.' && index + 1 < text.size() && text[index + 1] == ',') continue;
        commas += text[index];
    }
    // Plain ASCII without letters or any of the ASCII marker characters holds no marker.
    const bool mayHoldMarker = std::any_of(commas.begin(), commas.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x80 || Unicode::isASCIILetter(c) ||
               std::string_view("$()+-*").find(c) != std::string_view::npos;
    });
    const std::string unmarked = mayHoldMarker ? currencyMarkerRegex().replacingAll(commas, "") : commas;
    const std::u32string scalars = platform::Unicode::decode(unmarked);
    const std::u32string_view trimmed = trimSpacesNotLineBreaks(scalars);
    if (trimmed.empty()) return false;
    const std::string candidate = platform::Unicode::encode(trimmed);
    if (platform::Unicode::characterCount(candidate) > maxMoneyCellCharacters) return false;
    return moneyCellRegex().matches(candidate);
}
}  // namespace detail

std::vector<std::string> foldedWords(std::string_view text) {
    const std::string folded = foldedLowercased(text);
    std::vector<std::string> words;
    if (platform::Unicode::isASCII(folded)) {
        // One byte a character and no combining marks: the words are the runs of letters.
        const std::string_view rest = folded;
        std::size_t start = 0;
        for (std::size_t at = 0; at <= rest.size(); ++at) {
            if (at < rest.size() && platform::Unicode::isASCIILetter(rest[at])) continue;
            if (at > start) words.emplace_back(rest.substr(start, at - start));
            start = at + 1;
        }
        return words;
    }
    const std::u32string scalars = platform::Unicode::decode(folded);
    std::u32string word;
    for (const char32_t c : scalars) {
        // A combining mark belongs to the character it follows.
        if (platform::Unicode::isAlphabetic(c) || (!word.empty() && isCombiningMark(c))) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(platform::Unicode::encode(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(platform::Unicode::encode(word));
    return words;
}

int headerWordMask(std::string_view text) {
    int mask = 0;
    const auto addWord = [&](const std::string& word) {
        if (dateHeaderWords().contains(word)) mask |= dateHeaderBit;
        if (descriptionHeaderWords().contains(word)) mask |= descriptionHeaderBit;
        if (moneyHeaderWords().contains(word)) mask |= moneyHeaderBit;
    };
    if (isASCII(text)) {
        // Folding plain ASCII only lowers its case, so the words are its runs of letters,
        // lowered: read one by one, without folding the text or keeping a list of them.
        std::string word;
        for (std::size_t at = 0; at < text.size();) {
            if (!Unicode::isASCIILetter(text[at])) {
                ++at;
                continue;
            }
            word.clear();
            for (; at < text.size() && Unicode::isASCIILetter(text[at]); ++at)
                word += Unicode::asciiLowercased(text[at]);
            addWord(word);
        }
        return mask;
    }
    for (const std::string& word : foldedWords(text)) addWord(word);
    return mask;
}

bool lastPieceIsMoney(std::string_view text) {
    const std::size_t end = text.find_last_not_of(' ');
    if (end == std::string_view::npos) return false;
    const std::size_t space = text.rfind(' ', end);
    const std::size_t start = space == std::string_view::npos ? 0 : space + 1;
    return isMoneyCell(text.substr(start, end + 1 - start));
}

bool endsWithMoney(std::string_view text) {
    if (isMoneyCell(text)) return true;
    // Text without a space is its own last piece and has just been checked.
    return text.find(' ') != std::string_view::npos && lastPieceIsMoney(text);
}
}  // namespace mirovan::TBPatterns
