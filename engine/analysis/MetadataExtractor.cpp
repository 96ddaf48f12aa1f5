#include "engine/analysis/MetadataExtractor.h"

#include <algorithm>
#include <array>
#include <map>
#include <span>
#include <utility>

#include "engine/analysis/ColumnDetector.h"
#include "engine/records/TextFold.h"
#include "engine/text/AmountParser.h"
#include "engine/text/DateParser.h"
#include "engine/text/StatementLabels.h"
#include "platform/Regex.h"
#include "platform/Unicode.h"

namespace mirovan::MetadataExtractor {
namespace {
using platform::Regex;
namespace Unicode = platform::Unicode;

// The currencies with three fraction digits end the list: a statement naming one is written with them.
constexpr std::array<std::string_view, 37> currencyCodes{
    "USD", "EUR", "GBP", "NOK", "SEK", "DKK", "CHF", "JPY", "CAD", "AUD", "NZD", "PLN", "CZK",
    "HUF", "RON", "BGN", "ISK", "TRY", "CNY", "INR", "BRL", "MXN", "ZAR", "SGD", "HKD", "KRW",
    "THB", "AED", "SAR", "ILS", "BHD", "KWD", "OMR", "JOD", "TND", "LYD", "IQD",
};

constexpr std::array<std::string_view, 4> currencySymbols{"$", "€", "£", "¥"};

// "¥" stands for more than one currency, so it has no pair.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> symbolCurrencies{{
    {"$", "USD"},
    {"€", "EUR"},
    {"£", "GBP"},
}};

constexpr std::array<std::string_view, 61> bankWords{
    "bank",
    "banken",
    "banque",
    "banco",
    "sparebank",
    "sparkasse",
    "volksbank",
    "raiffeisen",
    "credit union",
    "building society",
    "kasse",
    "bankas",
    "nordea",
    "dnb",
    "danske",
    "handelsbanken",
    "swedbank",
    "rabobank",
    "santander",
    "bbva",
    "chase",
    "barclays",
    "hsbc",
    "lloyds",
    "natwest",
    "monzo",
    "revolut",
    "commerzbank",
    "unicredit",
    "intesa",
    "caixa",
    "millennium",
    "citibank",
    "capital one",
    "american express",
    "amex",
    "discover",
    "wise",
    "n26",
    "starling",
    "ing",
    "abn amro",
    "postbank",
    "bnp",
    "societe generale",
    "credit agricole",
    "klarna",
    "nationwide",
    "tsb",
    "halifax",
    "paypal",
    "schwab",
    "fidelity",
    "usaa",
    "ally",
    "navy federal",
    "td",
    "rbc",
    "bmo",
    "scotiabank",
    "cibc",
};

// "kontonummer" stands in this list twice. The labels that name a card rather than any account
// come last.
constexpr std::array<std::string_view, 34> accountLabels{
    "account number", "account no",   "account nr",   "account",          "acct",     "a c no",
    "konto",          "kontonummer",  "kontonr",      "kontonummer",      "cuenta",   "numero de cuenta",
    "conto",          "numero conto", "compte",       "numero de compte", "rekening", "rekeningnummer",
    "iban",           "conta",        "card number",  "card no",          "card",     "kreditkort",
    "kort",           "karte",        "kartennummer", "tarjeta",          "carta",    "carte",
    "kaart",          "kaartnummer",  "cartao",       "kortnummer",
};

constexpr std::size_t cardLabelCount = 14;

constexpr std::array<std::string_view, 4> statementWords{
    "statement", "kontoutskrift", "kontoauszug", "account"};

constexpr std::size_t bankNameLinesSearched = 14;
constexpr std::size_t accountRowsSearched = 3;

const Regex& ibanRegex() {
    static const Regex regex(R"(\b[A-Z]{2}\d{2}(?: ?[A-Z0-9]{2,4}){3,8}\b)");
    return regex;
}

const Regex& maskedNumberRegex() {
    static const Regex regex(
        "(?:[Xx*\u2022\u00B7]{2,}[ -]?){1,4}\\d{3,6}|\\d{4}[ -](?:[Xx*\u2022\u00B7]{2,}[ -]?){1,3}\\d{4}");
    return regex;
}

const Regex& digitRunRegex() {
    static const Regex regex("[0-9Xx*\u2022\u00B7][0-9Xx*\u2022\u00B7\\-\\. ]{5,28}[0-9]");
    return regex;
}

const Regex& accountLabelRegex() {
    static const Regex regex(
        R"((?i)(account|konto|conto|compte|cuenta|rekening|card|kort|karte|tarjeta|carta|carte|kaart|conta)\w*\s*(?:number|no\.?|nr\.?|nummer|numero|numéro)?)");
    return regex;
}

const Regex& trailingCurrencyRegex() {
    static const Regex regex("[\\s(\\[]+(?:[A-Z]{3}|[$€£¥])[)\\]]?$");
    return regex;
}

const Regex& spaceBeforeDigitRegex() {
    static const Regex regex(R"(\s\d)");
    return regex;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

/// `text` without leading and trailing characters that occur in `characters` (ASCII only).
std::string_view trimmedOf(std::string_view text, std::string_view characters) {
    const auto first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

std::string paddedWords(const std::vector<std::string>& words) {
    std::string padded = " ";
    for (const std::string& word : words) {
        padded += word;
        padded += ' ';
    }
    return padded;
}

/// A bank word as `namesBank` looks for it, worked out once for every line.
struct BankWord {
    std::string_view word;
    std::string padded;      // between spaces, as a whole word of a padded line
    bool endsWords = false;  // long enough to count at the end of a longer word
};

const std::vector<BankWord>& listedBankWords() {
    static const std::vector<BankWord> listed = [] {
        std::vector<BankWord> made;
        for (const std::string_view word : bankWords) {
            made.push_back({.word = word,
                            .padded = " " + std::string(word) + " ",
                            .endsWords = Unicode::characterCount(word) >= 4});
        }
        return made;
    }();
    return listed;
}

bool namesBank(const std::vector<std::string>& words, const std::string& padded) {
    return std::any_of(listedBankWords().begin(), listedBankWords().end(), [&](const BankWord& bankWord) {
        if (contains(padded, bankWord.padded)) return true;
        // «sparebanken», «citybank»: a longer bank word at a word's end.
        return bankWord.endsWords && std::any_of(words.begin(), words.end(), [&](const std::string& w) {
                   return endsWith(w, bankWord.word);
               });
    });
}

bool isCurrencyMarker(std::string_view text) {
    return isCurrencyCode(text) ||
           std::find(currencySymbols.begin(), currencySymbols.end(), text) != currencySymbols.end();
}

/// «Monzo Bank (GBP)» → «Monzo Bank»; «Chase (USD) (EUR)» → «Chase».
std::string withoutTrailingCurrencyMarkers(std::string name) {
    while (true) {
        const auto match = trailingCurrencyRegex().firstMatch(name);
        if (!match || match->groups[0].location == 0) break;
        const std::string_view marker = trimmedOf(match->group(name, 0), " ()[]");
        if (Unicode::characterCount(marker) > 3 || !isCurrencyMarker(marker)) break;
        name = std::string(trimmedOf(std::string_view(name).substr(0, match->groups[0].location), " ,;:|-"));
    }
    return name;
}

std::optional<std::string> bankNameOfLine(std::string_view line) {
    const std::string_view trimmed = Unicode::trimWhiteSpace(line);
    const std::size_t length = Unicode::characterCount(trimmed);
    if (length < 3 || length > 70) return std::nullopt;
    const std::vector<std::string> words = TextFold::words(trimmed);
    const std::string padded = paddedWords(words);
    const bool statementLine = std::any_of(words.begin(), words.end(), [](const std::string& word) {
        return std::any_of(statementWords.begin(), statementWords.end(), [&](std::string_view s) {
            return contains(word, s);
        });
    });
    // «Account statement» is no bank name, «Nordea Bank account statement» is.
    if (statementLine && !contains(padded, " bank ")) return std::nullopt;
    if (!namesBank(words, padded)) return std::nullopt;

    std::string_view name = trimmed;
    if (const auto dash = name.find(" - "); dash != std::string_view::npos) name = name.substr(0, dash);
    // An address or a number follows the name: «Revolut Ltd 7 Westferry Circus».
    if (const auto digit = spaceBeforeDigitRegex().firstMatch(name))
        name = name.substr(0, digit->groups[0].location);
    std::string result = withoutTrailingCurrencyMarkers(std::string(trimmedOf(name, " ,;:|")));
    if (Unicode::characterCount(result) < 2) return std::nullopt;
    return result;
}

std::optional<std::string> ibanInLines(const std::vector<std::string_view>& lines) {
    for (const std::string_view line : lines) {
        for (const Regex::Match& match : ibanRegex().allMatches(line)) {
            const std::string_view text = match.group(line, 0);
            if (isValidIBAN(text)) return std::string(text);
        }
    }
    return std::nullopt;
}

std::size_t numericCount(std::string_view text) {
    const std::u32string characters = Unicode::decode(text);
    return static_cast<std::size_t>(std::count_if(characters.begin(), characters.end(), Unicode::isNumeric));
}

/// Where the number after an account label starts: after the first colon, else after the label.
std::size_t labelledNumberStart(std::string_view line) {
    if (const auto colon = line.find(':'); colon != std::string_view::npos) return colon + 1;
    if (const auto label = accountLabelRegex().firstMatch(line)) {
        return label->groups[0].location + label->groups[0].length;
    }
    return 0;
}

/// The space-separated pieces of `text`, as views into it.
std::vector<std::string_view> spaceSeparated(std::string_view text) {
    std::vector<std::string_view> pieces;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t space = std::min(text.find(' ', from), text.size());
        if (space > from) pieces.push_back(text.substr(from, space - from));
        from = space + 1;
    }
    return pieces;
}

/// The line with every piece that reads as money with a fraction («-4.50», «995,50») overwritten
/// by "|", which no number pattern takes: a line's amount or balance is never part of an account
/// number, however close it stands to one.
std::string withoutMoney(std::string_view line) {
    std::string masked(line);
    for (const std::string_view piece : spaceSeparated(line)) {
        if (!AmountParser::looksLikeAmount(piece, /*requireFraction=*/true)) continue;
        const auto offset = static_cast<std::size_t>(piece.data() - line.data());
        masked.replace(offset, piece.size(), piece.size(), '|');
    }
    return masked;
}

/// A row the parser reads as a transaction: a date and an amount beside it. Its numbers are the
/// line's own (a reference, an amount, a balance), never the statement's account.
bool isTransactionLine(std::string_view text) {
    if (dateCandidates(text).empty()) return false;
    const std::vector<std::string_view> pieces = spaceSeparated(text);
    return std::any_of(pieces.begin(), pieces.end(), [](std::string_view piece) {
        return !DateParser::looksLikeDate(piece) &&
               AmountParser::looksLikeAmount(piece, /*requireFraction=*/false);
    });
}

/// A number found in a line and where it stands.
struct PlacedNumber {
    std::string number;
    std::size_t at = 0;  // byte offset of the number's first character in the line
};

/// A masked number, else a run of at least five digits that is no date, from `start` on.
std::optional<PlacedNumber> placedNumberAfter(std::string_view text, std::size_t start) {
    // Same length as the text, so every position still points at the same character.
    const std::string line = withoutMoney(text);
    const auto placed = [&line](std::string_view number) {
        return PlacedNumber{.number = std::string(number),
                            .at = static_cast<std::size_t>(number.data() - line.data())};
    };
    if (const auto masked = maskedNumberRegex().firstMatch(line, start)) {
        return placed(Unicode::trimWhiteSpace(masked->group(line, 0)));
    }
    for (std::size_t from = start; const auto run = digitRunRegex().firstMatch(line, from);) {
        const Regex::Range& range = run->groups[0];
        const std::string_view candidate = trimmedOf(run->group(line, 0), " -.");
        if (numericCount(candidate) >= 5 && !DateParser::looksLikeDate(candidate)) return placed(candidate);
        from = range.location + std::max<std::size_t>(range.length, 1);
    }
    return std::nullopt;
}

std::optional<std::string> numberAfterLabel(std::string_view text, std::size_t start) {
    auto placed = placedNumberAfter(text, start);
    if (!placed) return std::nullopt;
    return std::move(placed->number);
}

bool isAccountLabel(std::string_view foldedPhrase) {
    return std::find(accountLabels.begin(), accountLabels.end(), foldedPhrase) != accountLabels.end();
}

/// The ends of the account labels in the line («Account», «Account no.», «Kontonummer»), in order.
std::vector<std::size_t> accountLabelEnds(std::string_view line) {
    std::vector<std::size_t> ends;
    for (const Regex::Match& match : accountLabelRegex().allMatches(line)) {
        // The pattern takes in longer words too («Contact», «Kontoauszug»): only a listed label counts.
        const std::string spaced = TextFold::spacedWords(match.group(line, 0));
        const bool listed =
            std::any_of(accountLabels.begin(), accountLabels.end(), [&](std::string_view label) {
                return spaced.size() > label.size() + 1 && spaced[label.size() + 1] == ' ' &&
                       std::string_view(spaced).substr(1, label.size()) == label;
            });
        if (listed) ends.push_back(match.groups[0].location + match.groups[0].length);
    }
    return ends;
}

/// Whether only a colon, a number sign, full stops and spaces stand between `labelEnd` and `at`.
bool directlyAfter(std::string_view line, std::size_t labelEnd, std::size_t at) {
    return labelEnd <= at &&
           line.substr(labelEnd, at - labelEnd).find_first_not_of(" \t:#.") == std::string_view::npos;
}

std::optional<std::string> labelledNumberInLine(std::string_view text) {
    const std::string spaced = TextFold::spacedWords(text);
    const bool labelled =
        std::any_of(accountLabels.begin(), accountLabels.end(), [&](std::string_view label) {
            return TextFold::containsSpacedPhrase(spaced, label);
        });
    if (!labelled) return std::nullopt;
    auto first = placedNumberAfter(text, labelledNumberStart(withoutMoney(text)));
    if (!first) return std::nullopt;
    // A number that no account label names («Sort code 20-44-91», «BLZ: 100 500 00») gives way to
    // one that a later account label does («Account 50817726»).
    const std::vector<std::size_t> labelEnds = accountLabelEnds(text);
    const bool named = std::any_of(labelEnds.begin(), labelEnds.end(), [&](std::size_t end) {
        return directlyAfter(text, end, first->at);
    });
    if (!named) {
        for (const std::size_t end : labelEnds) {
            if (end <= first->at) continue;
            auto later = placedNumberAfter(text, end);
            if (later && directlyAfter(text, end, later->at)) return std::move(later->number);
        }
    }
    return std::move(first->number);
}

bool isCardLabel(std::string_view foldedPhrase) {
    const auto cardLabels = std::span(accountLabels).last<cardLabelCount>();
    return std::find(cardLabels.begin(), cardLabels.end(), foldedPhrase) != cardLabels.end();
}

/// The one value of a column headed by an account label.
struct AccountColumn {
    std::string_view value;
    bool namesCard = false;  // the header names a card, not any account
};

/// A value that looks like an IBAN but fails its check digits: a mistyped or made-up IBAN, none
/// of whose digits are an account number.
bool isBrokenIBAN(std::string_view value) {
    const std::vector<Regex::Match> matches = ibanRegex().allMatches(value);
    return !matches.empty() && std::none_of(matches.begin(), matches.end(), [&](const Regex::Match& match) {
        return isValidIBAN(match.group(value, 0));
    });
}

/// A row the statement's account stands on when a column holds it: a transaction. A balance line
/// may leave it out.
bool needsTheAccount(const TableRow& row) {
    if (!isTransactionLine(row.text)) return false;
    return !StatementLabels::mayHoldLabel(row.text) ||
           StatementLabels::find(TextFold::words(row.text)).empty();
}

/// The cells of the columns headed by an account label that hold one value on every transaction
/// row: the bank's own account, printed on each line. A counterparty's number or a reference
/// changes from row to row, and a value on some rows only belongs to those rows: neither gives one.
std::vector<AccountColumn> accountColumnValues(std::span<const ColumnSpan> columns,
                                               std::span<const TableRow> rows) {
    std::vector<AccountColumn> values;
    for (std::size_t column = 0; column < columns.size(); ++column) {
        const std::string header = TextFold::spacedWords(columns[column].header);
        const std::string_view label = Unicode::trimSpaceOrTab(header);
        if (!isAccountLabel(label)) continue;
        std::optional<std::string_view> value;
        bool onEveryRow = true;
        for (const TableRow& row : rows) {
            const std::string_view cell =
                column < row.cells.size() ? Unicode::trimWhiteSpace(row.cells[column]) : std::string_view();
            const bool fits = cell.empty() ? !needsTheAccount(row) : !value || *value == cell;
            if (!fits) {
                onEveryRow = false;
                break;
            }
            if (!cell.empty()) value = cell;
        }
        if (!value || !onEveryRow || isBrokenIBAN(*value)) continue;
        values.push_back(AccountColumn{.value = *value, .namesCard = isCardLabel(label)});
    }
    return values;
}

std::optional<std::string> maskedNumberIn(const std::vector<std::string_view>& texts) {
    for (const std::string_view text : texts) {
        if (const auto masked = maskedNumberRegex().firstMatch(text)) {
            return std::string(Unicode::trimWhiteSpace(masked->group(text, 0)));
        }
    }
    return std::nullopt;
}

/// An account number and the column it was read from, if any.
struct FoundAccount {
    std::string number;
    std::optional<AccountColumn> column{};
};

std::optional<FoundAccount> accountIn(const std::vector<std::string_view>& lines,
                                      const std::vector<AccountColumn>& columns = {}) {
    // 1. A valid IBAN anywhere; 2. a number after an account label; 3. a masked card number anywhere.
    // An account column's value stands after the lines, its header the label.
    const auto fromLines = [](std::optional<std::string> number) -> std::optional<FoundAccount> {
        if (!number) return std::nullopt;
        return FoundAccount{.number = std::move(*number)};
    };
    const auto fromColumns = [&columns](const auto& read) -> std::optional<FoundAccount> {
        for (const AccountColumn& column : columns) {
            if (auto number = read(column.value))
                return FoundAccount{.number = std::move(*number), .column = column};
        }
        return std::nullopt;
    };
    if (auto iban = fromLines(ibanInLines(lines))) return iban;
    if (auto iban = fromColumns([](std::string_view value) { return ibanInLines({value}); })) return iban;
    for (const std::string_view line : lines) {
        if (auto number = fromLines(labelledNumberInLine(line))) return number;
    }
    if (auto number = fromColumns([](std::string_view value) { return numberAfterLabel(value, 0); })) {
        return number;
    }
    if (auto masked = fromLines(maskedNumberIn(lines))) return masked;
    return fromColumns([](std::string_view value) { return maskedNumberIn({value}); });
}

/// The other lines and those of the first rows that are no transactions: the lines an account
/// number may be read from.
std::vector<std::string_view> accountLinesOf(std::span<const std::string_view> otherTexts,
                                             std::span<const std::string_view> rowTexts) {
    std::vector<std::string_view> accountLines(otherTexts.begin(), otherTexts.end());
    for (const std::string_view row : rowTexts.first(std::min(rowTexts.size(), accountRowsSearched))) {
        if (!isTransactionLine(row)) accountLines.push_back(row);
    }
    return accountLines;
}
/// Calls `visit` with each of `currencyCodeCandidates` in turn, without listing them: every
/// row is searched, and most rows of capitals hold some.
template <typename Visit>
void visitCurrencyCodeCandidates(std::string_view text, Visit&& visit) {
    // Matches of (?<![A-Za-z])[A-Z]{3}(?![A-Za-z]), found byte by byte: the letters are ASCII,
    // and a neighbour that is not an ASCII byte belongs to a character that is no ASCII letter.
    const auto isCapital = [&](std::size_t at) { return platform::Unicode::isASCIIUppercase(text[at]); };
    for (std::size_t index = 0; index + 3 <= text.size();) {
        // Most characters are no capital, and a match holds three in a row: a character that is
        // none rules out every match that would take it in.
        if (!isCapital(index + 2)) {
            index += 3;
        } else if (!isCapital(index + 1)) {
            index += 2;
        } else if (!isCapital(index) || (index > 0 && platform::Unicode::isASCIILetter(text[index - 1])) ||
                   (index + 3 < text.size() && platform::Unicode::isASCIILetter(text[index + 3]))) {
            ++index;
        } else {
            visit(text.substr(index, 3));
            index += 3;
        }
    }
}

/// `currency` of lines held elsewhere.
std::optional<std::string> currencyOf(std::span<const std::string_view> lines, bool useCodes,
                                      bool useSymbols) {
    // The codes only decide when they are used.
    if (useCodes) {
        // Ordered by code, so the first of the most frequent is the smallest on a tie.
        std::map<std::string, std::int64_t, std::less<>> codeCounts;
        const auto count = [&codeCounts](std::string_view code) {
            if (!isCurrencyCode(code)) return;
            const auto found = codeCounts.find(code);
            if (found != codeCounts.end()) {
                ++found->second;
            } else {
                codeCounts.emplace(std::string(code), 1);
            }
        };
        for (const std::string_view line : lines) visitCurrencyCodeCandidates(line, count);
        if (!codeCounts.empty()) {
            return std::max_element(codeCounts.begin(),
                                    codeCounts.end(),
                                    [](const auto& a, const auto& b) { return a.second < b.second; })
                ->first;
        }
    }
    if (!useSymbols) return std::nullopt;

    std::array<std::int64_t, symbolCurrencies.size()> symbolCounts{};
    for (const std::string_view line : lines) {
        for (std::size_t index = 0; index < symbolCurrencies.size(); ++index) {
            if (contains(line, symbolCurrencies[index].first)) ++symbolCounts[index];
        }
    }
    // On a tie the earlier pair wins.
    const auto best = std::max_element(symbolCounts.begin(), symbolCounts.end());
    if (*best == 0) return std::nullopt;
    return std::string(symbolCurrencies[static_cast<std::size_t>(best - symbolCounts.begin())].second);
}

/// True when `text` holds no word but a credit or debit mark ("12.34 CR"), as a money cell does.
bool holdsFigureAlone(std::string_view text) {
    static const std::array<std::string_view, 7> marks{"cr", "dr", "db", "deb", "cre", "crd", "dbt"};
    for (std::size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) >= 0x80) {
            // A letter of another script is a word ("東京"); a sign or a no-break space is not.
            if (platform::Unicode::isAlphabetic(platform::Unicode::nextCodePoint(text, at))) return false;
            continue;
        }
        if (!platform::Unicode::isASCIILetter(text[at])) {
            ++at;
            continue;
        }
        std::string word;
        for (; at < text.size() && platform::Unicode::isASCIILetter(text[at]); ++at)
            word += platform::Unicode::asciiLowercased(text[at]);
        if (std::find(marks.begin(), marks.end(), word) == marks.end()) return false;
    }
    return true;
}

/// The cells of the rows that hold a currency code, outside a foreign amount's columns and its
/// currency column: `money` a code alone or beside its figure ("EUR", "-12,50 EUR"), and lines
/// without cells whole; `quoted` any other text, a description's.
struct CodeCells {
    std::vector<std::string_view> money;
    std::vector<std::string_view> quoted;
};

CodeCells codeCells(std::span<const TableRow> rows, std::span<const ColumnSpan> columns) {
    std::vector<bool> foreign(columns.size(), false);
    for (std::size_t index = 0; index < columns.size(); ++index) {
        foreign[index] = ColumnDetector::isForeignAmountHeader(columns[index].header) ||
                         (index > 0 && ColumnDetector::isForeignAmountHeader(columns[index - 1].header));
    }
    CodeCells cells;
    for (const TableRow& row : rows) {
        // A line without cells has no columns to tell a description by.
        if (row.cells.empty()) cells.money.emplace_back(row.text);
        for (std::size_t index = 0; index < row.cells.size(); ++index) {
            if (index < foreign.size() && foreign[index]) continue;
            const std::string_view cell = row.cells[index];
            std::string rest(cell);
            bool holdsCode = false;
            visitCurrencyCodeCandidates(cell, [&](std::string_view code) {
                if (!isCurrencyCode(code)) return;
                holdsCode = true;
                rest.replace(
                    static_cast<std::size_t>(code.data() - cell.data()), code.size(), code.size(), ' ');
            });
            if (holdsCode) (holdsFigureAlone(rest) ? cells.money : cells.quoted).push_back(cell);
        }
    }
    return cells;
}

/// EUR when a column of the statement's own money is headed in euros ("Débit euros", "Betrag in
/// Euro"); the name is no code, so the code search never finds it.
std::optional<std::string> headedCurrency(std::span<const ColumnSpan> columns) {
    for (const ColumnSpan& column : columns) {
        if (column.header.empty() || ColumnDetector::isForeignAmountHeader(column.header)) continue;
        for (const std::string& word : TextFold::words(column.header)) {
            if (word == "euro" || word == "euros") return std::string("EUR");
        }
    }
    return std::nullopt;
}

/// The rows' currency: the most frequent code of their money cells; without one, the code that
/// descriptions quote when they quote no other. A description that names two currencies
/// ("HOSTING 9.95 USD, 1 USD = 0.88241 EUR") says nothing of which is the account's.
std::optional<std::string> rowCurrency(std::span<const TableRow> rows, std::span<const ColumnSpan> columns) {
    const CodeCells cells = codeCells(rows, columns);
    if (auto code = currencyOf(cells.money, /*useCodes=*/true, /*useSymbols=*/false)) return code;
    std::optional<std::string_view> quoted;
    bool several = false;
    for (const std::string_view cell : cells.quoted) {
        visitCurrencyCodeCandidates(cell, [&](std::string_view code) {
            if (!isCurrencyCode(code)) return;
            if (quoted && *quoted != code) several = true;
            quoted = code;
        });
    }
    if (!quoted || several) return std::nullopt;
    return std::string(*quoted);
}
}  // namespace

StatementInfo extract(std::span<const TableRow> rows, std::span<const TableRow> otherLines,
                      std::optional<DateOrder> dateOrder, std::span<const ColumnSpan> columns) {
    // The other lines are few and copied for the searches that read them alone; the rows are many
    // and read in place, with the other lines before them, through one list of views.
    std::vector<std::string> other;
    other.reserve(otherLines.size());
    for (const TableRow& line : otherLines) other.push_back(line.text);
    std::vector<std::string_view> lines(other.begin(), other.end());
    lines.reserve(otherLines.size() + rows.size());
    for (const TableRow& row : rows) lines.emplace_back(row.text);
    const std::span<const std::string_view> all(lines);
    const std::span<const std::string_view> otherTexts = all.first(otherLines.size());
    const std::span<const std::string_view> rowTexts = all.subspan(otherLines.size());

    StatementInfo info;
    info.bankName = bankName(other);
    if (auto account = accountIn(accountLinesOf(otherTexts, rowTexts), accountColumnValues(columns, rows))) {
        info.accountNumber = std::move(account->number);
    }

    // Codes in the other lines win over symbols anywhere, and symbols over codes in the rows.
    info.currency = currencyOf(otherTexts, /*useCodes=*/true, /*useSymbols=*/false);
    if (!info.currency) info.currency = headedCurrency(columns);
    if (!info.currency) info.currency = currencyOf(all, /*useCodes=*/false, /*useSymbols=*/true);
    if (!info.currency) info.currency = rowCurrency(rows, columns);

    const Period statementPeriod = period(other, dateOrder);
    info.periodStart = statementPeriod.start;
    info.periodEnd = statementPeriod.end;

    const Balances found = detail::balancesOfLines(all, otherLines.size(), dateOrder);
    info.openingBalance = found.opening;
    info.closingBalance = found.closing;
    return info;
}

std::optional<std::string> bankName(std::span<const std::string> lines) {
    for (const std::string& line : lines.first(std::min(lines.size(), bankNameLinesSearched))) {
        if (auto name = bankNameOfLine(line)) return name;
    }
    return std::nullopt;
}

std::optional<std::string> accountNumber(std::span<const std::string> lines) {
    auto account = accountIn(std::vector<std::string_view>(lines.begin(), lines.end()));
    if (!account) return std::nullopt;
    return std::move(account->number);
}

bool accountIsFromAccountColumn(std::span<const TableRow> rows, std::span<const TableRow> otherLines,
                                std::span<const ColumnSpan> columns) {
    std::vector<std::string_view> otherTexts;
    for (const TableRow& line : otherLines) otherTexts.emplace_back(line.text);
    std::vector<std::string_view> rowTexts;
    for (const TableRow& row : rows.first(std::min(rows.size(), accountRowsSearched))) {
        rowTexts.emplace_back(row.text);
    }
    const auto account = accountIn(accountLinesOf(otherTexts, rowTexts), accountColumnValues(columns, rows));
    return account && account->column && !account->column->namesCard;
}

bool isValidIBAN(std::string_view text) {
    std::string compact;
    for (const char c : text) {
        if (c == ' ') continue;
        compact.push_back(platform::Unicode::asciiUppercased(c));
    }
    // Anything but ASCII letters and digits fails below, so bytes count as characters here.
    if (compact.size() < 15 || compact.size() > 34) return false;
    std::rotate(compact.begin(), compact.begin() + 4, compact.end());
    int remainder = 0;
    for (const char c : compact) {
        if (platform::Unicode::isASCIIDigit(c)) {
            remainder = (remainder * 10 + (c - '0')) % 97;
        } else if (platform::Unicode::isASCIIUppercase(c)) {
            remainder = (remainder * 100 + (c - 55)) % 97;
        } else {
            return false;
        }
    }
    return remainder == 1;
}

bool isCurrencyCode(std::string_view text) {
    return std::find(currencyCodes.begin(), currencyCodes.end(), text) != currencyCodes.end();
}

std::vector<std::string_view> currencyCodeCandidates(std::string_view text) {
    std::vector<std::string_view> codes;
    visitCurrencyCodeCandidates(text, [&codes](std::string_view code) { codes.push_back(code); });
    return codes;
}

std::optional<std::string> currency(std::span<const std::string> lines, bool useCodes, bool useSymbols) {
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    return currencyOf(views, useCodes, useSymbols);
}
}  // namespace mirovan::MetadataExtractor
