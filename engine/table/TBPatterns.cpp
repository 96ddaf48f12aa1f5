#include "engine/table/TBPatterns.h"

#include <algorithm>
#include <utility>

#include <unicode/uchar.h>

#include "platform/Unicode.h"

namespace mirovan::TBPatterns {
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
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || (byte >= '0' && byte <= '9');
    });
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
    // Dollar, euro, pound, yen, parentheses, plus, hyphen-minus, minus sign, en dash,
    // asterisk and dagger.
    static const platform::Regex regex(
        R"((?:\b(?:cr|dr|usd|eur|gbp|nok|sek|dkk|chf|cad|aud|nzd|jpy|pln|czk|kr)\b\.?))"
        R"(|[$\u20AC\u00A3\u00A5()+\-\u2212\u2013*\u2020])",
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
    const std::string folded = foldedLowercased(text);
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

bool isEntirelyDate(std::string_view text) {
    const std::size_t length = dateStartLength(text);
    return length > 0 && length == platform::Unicode::characterCount(foldedLowercased(text));
}

bool isDateCell(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" ,*");
    if (first == std::string_view::npos) return false;
    return isEntirelyDate(text.substr(first, text.find_last_not_of(" ,*") - first + 1));
}

bool isMoneyCell(std::string_view text) {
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
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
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

std::vector<std::string> foldedWords(std::string_view text) {
    const std::u32string scalars = platform::Unicode::decode(foldedLowercased(text));
    std::vector<std::string> words;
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
    for (const std::string& word : foldedWords(text)) {
        if (dateHeaderWords().contains(word)) mask |= dateHeaderBit;
        if (descriptionHeaderWords().contains(word)) mask |= descriptionHeaderBit;
        if (moneyHeaderWords().contains(word)) mask |= moneyHeaderBit;
    }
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
