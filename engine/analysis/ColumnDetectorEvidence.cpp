/*
 * Weighs the evidence for what each statement column holds and whether the statement is a card's.
 * Header tests reduce the header to folded words joined by spaces and compare them with fixed
 * phrase tables. Cell tests work on the texts `columnSamples` gathers and turn them into shares,
 * dates or amounts, except `isDebitCreditPair`, which needs whole rows. Card tests take two steps:
 * `matchedCardCues` lists the cues found, then `namesACard` or `hasStrongCardCue` weighs that
 * list. The functions share no changing state, just constant tables built on first use.
 */
#include "engine/analysis/ColumnDetector.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <unicode/uchar.h>

#include "engine/records/TextFold.h"
#include "engine/text/AmountParser.h"
#include "engine/text/DateParser.h"
#include "platform/Clock.h"
#include "platform/Unicode.h"

namespace mirovan::ColumnDetector {
namespace {
/// The header's folded words joined with single spaces.
std::string joinedWords(std::string_view header) {
    // A header without words leaves this empty, and the header tests return on that before they
    // search a table.
    std::string joined;
    for (const std::string& word : TextFold::words(header)) {
        // The space goes before each word but the first, so the result has none at either end. The
        // exact comparisons with table entries rely on that.
        if (!joined.empty()) joined.push_back(' ');
        joined += word;
    }
    return joined;
}

/// " " + text + " ", built by appending: GCC 12 warns falsely about `" " + std::string&&` at -O3.
std::string padded(std::string_view text) {
    // The outer spaces give the first and last words the same borders as the inner ones, so one
    // search for a word between two spaces works at every position.
    std::string result;
    result.reserve(text.size() + 2);
    result.push_back(' ');
    result.append(text);
    result.push_back(' ');
    return result;
}

/// Whether `paddedText` (as `padded` makes it) holds `padded(word)`, found without building it.
bool holdsPaddedWord(std::string_view paddedText, std::string_view word) {
    // `padded(word)` at `at - 1` is `word` at `at` between two spaces; `paddedText` begins with one.
    for (auto at = paddedText.find(word, 1); at != std::string_view::npos;
         at = paddedText.find(word, at + 1)) {
        // In " update date " the word "date" is first found at 3, after a "p", and rejected; the
        // search resumes at 4 and finds it at 8, between two spaces. The size test on `end` has to
        // come before the read at `end`.
        const std::size_t end = at + word.size();
        if (paddedText[at - 1] == ' ' && end < paddedText.size() && paddedText[end] == ' ') return true;
    }
    return false;
}

template <typename Test>
double share(std::span<const std::string> samples, Test test) {
    // Without this return an empty list would divide 0 by 0 and give NaN, which fails every
    // threshold it is compared with.
    if (samples.empty()) return 0;
    const auto passing = std::count_if(samples.begin(), samples.end(), test);
    return static_cast<double>(passing) / static_cast<double>(samples.size());
}

bool containsLetter(std::string_view text) {
    // Decoding comes first because a letter outside ASCII takes several bytes in UTF-8; the ICU
    // test needs the whole code point, so "Å" counts as a letter just as "A" does.
    const std::u32string characters = platform::Unicode::decode(text);
    return std::any_of(characters.begin(), characters.end(), [](char32_t c) {
        return u_isalpha(static_cast<UChar32>(c)) != 0;
    });
}

/// What one sample is: the amount test reads it once, where `looksLikeAmount` and `parse`
/// would each read it.
struct SampleReading {
    bool dateLike = false;
    bool amountLike = false;  // an amount (with a fraction, or at most 7 digits) and no date
    bool fraction = false;    // an amount with a fraction part
};

// The caller passes in the date verdict. A sample that does not parse as an amount keeps that
// verdict and leaves both amount flags false.
SampleReading readSample(std::string_view sample, bool dateLike) {
    SampleReading reading{.dateLike = dateLike};
    const auto amount = AmountParser::parse(sample);
    if (!amount) return reading;
    // Set without regard to `dateLike`: a date-like text that also parses as an amount with a
    // fraction counts here, though not as `amountLike`. `numericScore` ignores dates in the same
    // way, and the two must agree.
    reading.fraction = amount->hasFraction;
    bool amountShaped = amount->hasFraction;
    if (!amountShaped) {
        // Without a fraction the digit count decides: 1234567 has 7 digits and passes, 12345678
        // has 8 and does not. `amountShare` takes this decision from
        // `AmountParser::looksLikeAmount`, so a change to the limit here alone would make
        // `cellShares` disagree with it.
        const auto cleaned = AmountParser::clean(sample);
        amountShaped =
            cleaned &&
            std::count_if(cleaned->body.begin(), cleaned->body.end(), platform::Unicode::isASCIIDigit) <= 7;
    }
    reading.amountLike = amountShaped && !dateLike;
    return reading;
}

bool isFilled(const TableRow& row, std::size_t index) {
    // A row may hold fewer cells than the index asks for. The size test must come first, and such
    // a row counts as not filled.
    return index < row.cells.size() && !platform::Unicode::trimSpaceOrTab(row.cells[index]).empty();
}
}  // namespace

// `headerRole` walks the roles in this order, and a later word must score higher to replace an
// earlier one. "datum saldo" holds two words of five letters, so it comes out as balance, which is
// listed before date. Moving a role can therefore change the result for headers that tie.
const std::vector<std::pair<ColumnRole, std::vector<std::string>>>& headerVocabulary() {
    // Entries are compared with the folded header as they stand, so they must be written folded:
    // small letters, no accents, single spaces. Entries under four characters, such as "ut", "in"
    // or "kr", match only as the whole header; longer ones also match inside it. A static local is
    // initialised once even when several threads arrive together.
    static const std::vector<std::pair<ColumnRole, std::vector<std::string>>> vocabulary{
        {ColumnRole::valueDate,
         {"value date",
          "valuta",
          "valutadato",
          "valutadatum",
          "valeur",
          "date valeur",
          "fecha valor",
          "data valuta",
          "rentedato",
          "wertstellung",
          "valuedatum",
          "value dt",
          "valor data",
          "data valor",
          "effective date",
          "settlement date",
          "betalingsdato"}},
        {ColumnRole::balance,
         {"running balance",
          "balance",
          "saldo",
          "kontosaldo",
          "kontostand",
          "behallning",
          "solde",
          "bal",
          "balans",
          "saldo disponible",
          "saldo contabile",
          "saldo en cuenta",
          "closing balance",
          "saldo etter",
          "saldo efter"}},
        {ColumnRole::debit,
         {"debit",        "debits",   "withdrawals",  "withdrawal",   "paid out",    "money out",
          "payments out", "out",      "ut",           "uttak",        "ut av konto", "debet",
          "belastning",   "uttag",    "udgift",       "udbetalinger", "haevet",      "soll",
          "afschrijving", "af",       "retrait",      "retraits",     "cargo",       "cargos",
          "adeudo",       "addebiti", "addebito",     "uscite",       "debito",      "saida",
          "saidas",       "charges",  "debit amount", "betaald",      "uitgaven",    "belastet",
          "ausgaben",     "gasto",    "gastos",       "retiros",      "prelievi",    "levantamentos",
          "debitos",      "uttag kr", "ut av",        "money spent",  "spent",       "withdrawn",
          "belastung"}},
        {ColumnRole::credit, {"credit",        "credits",      "deposits",
                              "deposit",       "paid in",      "money in",
                              "payments in",   "in",           "inn",
                              "innskudd",      "inn pa konto", "kredit",
                              "insattning",    "insattningar", "indbetaling",
                              "indbetalinger", "haben",        "bij",
                              "storting",      "ontvangsten",  "credit amount",
                              "abono",         "abonos",       "accrediti",
                              "accredito",     "entrate",      "credito",
                              "entrada",       "entradas",     "depositos",
                              "versements",    "gutschrift",   "gutschriften",
                              "einnahmen",     "ingreso",      "ingresos",
                              "versamenti",    "inn kr",       "payments and credits"}},
        {ColumnRole::amount, {"amount",  "belop",   "belopp",     "beloeb",     "betrag",
                              "bedrag",  "montant", "importe",    "importo",    "valor",
                              "quantia", "sum",     "amount usd", "amount eur", "transaction amount",
                              "beloep",  "summa",   "umsatz",     "montante",   "kr",
                              "amt"}},
        {ColumnRole::date,
         {"date",
          "dato",
          "datum",
          "data",
          "fecha",
          "booking date",
          "bokforingsdato",
          "buchungstag",
          "buchungsdatum",
          "transaktionsdatum",
          "bokforingsdag",
          "transaction date",
          "posted",
          "posting date",
          "post date",
          "trans date",
          "fecha operacion",
          "date operation",
          "datum transactie",
          "boekdatum",
          "date de l operation",
          "fecha de operacion",
          "data operazione",
          "data movimento",
          "data lancamento",
          "bokfort",
          "bokf dato",
          "transdato",
          "buchung",
          "tag",
          "dia",
          "jour",
          "giorno",
          "dag",
          "dt",
          "day"}},
        {ColumnRole::reference,
         {"reference",   "number",   "check number", "cheque number", "serial",    "ref",    "referanse",
          "referens",    "referenz", "referentie",   "reference no",  "kid",       "ref no", "referencia",
          "riferimento", "check",    "cheque",       "check no",      "cheque no", "chq",    "transaction id",
          "id",          "trans id"}},
        {ColumnRole::description,
         {"description",
          "descriptions",
          "details",
          "narrative",
          "particulars",
          "transaction",
          "transactions",
          "text",
          "tekst",
          "beskrivelse",
          "forklaring",
          "beskrivning",
          "specifikation",
          "buchungstext",
          "verwendungszweck",
          "omschrijving",
          "libelle",
          "concepto",
          "descripcion",
          "descrizione",
          "descricao",
          "memo",
          "payee",
          "merchant",
          "name",
          "navn",
          "namn",
          "betalingsmottaker",
          "mottaker",
          "transaktion",
          "transaktioner",
          "movimiento",
          "movimenti",
          "movimientos",
          "operation",
          "operations",
          "vorgang",
          "bezeichnung",
          "type",
          "activity",
          "transaction details",
          "bokforingstext",
          "merchant name",
          "business",
          "forretning",
          "butikk",
          "mutaties",
          "lancamento",
          "historico",
          "causale",
          "detalle",
          "detail",
          "detaljer",
          "informasjon",
          "information",
          "informatie",
          "purpose",
          "tekst kr"}},
    };
    return vocabulary;
}

// These match from the start of a header up to a word's end. "original" therefore covers any
// header whose first word it is, while a compound such as "originalbetrag" needs its own entry.
// One match is enough, so the order has no effect.
const std::vector<std::string>& foreignAmountHeaders() {
    static const std::vector<std::string> headers{
        "original amount",
        "foreign amount",
        "orig amount",
        "local amount",
        "foreign currency",
        "fx amount",
        "exchange rate",
        "original currency",
        "currency amount",
        "amount currency",
        "original",
        "fx rate",
        "fx",
        // German, Dutch, French, Spanish, Italian, Portuguese, Norwegian, Swedish and Danish.
        "originalbetrag",
        "ursprungsbetrag",
        "fremdwahrungsbetrag",
        "devisenkurs",
        "kurs",
        "oorspronkelijk bedrag",
        "oorspr bedrag",
        "oorspronkelijke valuta",
        "oorspr valuta",
        "origineel bedrag",
        "koers",
        "montant d origine",
        "montant origine",
        "montant original",
        "montant en devise",
        "montant devise",
        "devise d origine",
        "devise origine",
        "importe original",
        "importe en divisa",
        "importe divisa",
        "moneda original",
        "divisa original",
        "importo originale",
        "importo in valuta",
        "importo valuta",
        "valuta originale",
        "divisa originale",
        "valor original",
        "valor em moeda estrangeira",
        "moeda original",
        "opprinnelig belop",
        "originalbelop",
        "valutabelop",
        "belop i valuta",
        "ursprungligt belopp",
        "originalbelopp",
        "belopp i utlandsk valuta",
        "oprindeligt belob",
        "originalbelob",
        "belob i valuta",
    };
    return headers;
}

// An entry here reaches further than one in `foreignAmountHeaders`: "betrag fremdwahrung" matches
// although the phrase stands second. It must still be bounded by whole words, so compounds need
// entries of their own.
const std::vector<std::string>& foreignCurrencyPhrases() {
    static const std::vector<std::string> phrases{
        "fremdwahrung",    "originalwahrung",   "wechselkurs",       "umrechnungskurs",   "vreemde valuta",
        "wisselkoers",     "devise etrangere",  "taux de change",    "moneda extranjera", "tipo de cambio",
        "valuta estera",   "tasso di cambio",   "moeda estrangeira", "taxa de cambio",    "utenlandsk valuta",
        "utlandsk valuta", "udenlandsk valuta", "valutakurs",        "vaxelkurs",         "vekselkurs",
    };
    return phrases;
}

// The order here is the order of the `matchedCardCues` result. A cue added here is strong, enough
// by itself to name a card, unless it is also added to `weakCardCues` or `balanceCardCues`.
const std::vector<std::string>& cardCues() {
    static const std::vector<std::string> cues{"previous balance",
                                               "new balance",
                                               "statement balance",
                                               "minimum payment",
                                               "minimum amount due",
                                               "payment due",
                                               "credit limit",
                                               "available credit",
                                               "purchases",
                                               "payments and credits",
                                               "cash advances",
                                               "interest charged",
                                               "annual percentage rate",
                                               "kredittgrense",
                                               "kreditgrense",
                                               "nytt saldo",
                                               "forrige saldo",
                                               "minste belop",
                                               "fakturabelop",
                                               "kreditkort",
                                               "kreditgrans",
                                               "kreditlimit",
                                               "kreditlimiet",
                                               "minimumsbelop",
                                               "forfallsdato",
                                               "credit card",
                                               "kreditkarte",
                                               "carte de credit",
                                               "tarjeta de credito",
                                               "carta di credito",
                                               "cartao de credito",
                                               "mastercard",
                                               "visa",
                                               "limite de credito",
                                               "limite de credit",
                                               "limite di credito",
                                               "kartenabrechnung",
                                               "kreditkartenabrechnung",
                                               "vorheriger saldo",
                                               "neuer saldo",
                                               "ny saldo",
                                               "foregaende saldo",
                                               "tidligere saldo",
                                               "vorig saldo",
                                               "nieuw saldo",
                                               "solde precedent",
                                               "nouveau solde",
                                               "saldo anterior",
                                               "nuevo saldo",
                                               "saldo precedente",
                                               "nuovo saldo",
                                               "novo saldo",
                                               "kortkop",
                                               "totalt belop",
                                               "samlet belop",
                                               "betalingsfrist"};
    return cues;
}

// Each entry must be spelled exactly as in `cardCues`, because the matched cue is looked up here
// by plain string comparison. A cue missing from `cardCues` is never matched, so listing it only
// here has no effect.
const std::vector<std::string>& weakCardCues() {
    static const std::vector<std::string> cues{"visa", "mastercard", "purchases"};
    return cues;
}

// This list sorts cues that `cardCues` has already matched, so a new balance phrase has to go into
// both lists. Added to `cardCues` alone, it would mark ordinary accounts as cards.
const std::vector<std::string>& balanceCardCues() {
    static const std::vector<std::string> cues{
        "previous balance", "new balance",      "statement balance", "nytt saldo",       "forrige saldo",
        "vorheriger saldo", "neuer saldo",      "ny saldo",          "foregaende saldo", "tidligere saldo",
        "vorig saldo",      "nieuw saldo",      "solde precedent",   "nouveau solde",    "saldo anterior",
        "nuevo saldo",      "saldo precedente", "nuovo saldo",       "novo saldo",
    };
    return cues;
}

HeaderScore headerRole(std::string_view header) {
    const std::string h = joinedWords(header);
    if (h.empty()) return {};
    const std::string paddedHeader = padded(h);
    HeaderScore best;
    // The best contained word of each money side, for a header that names its side beside the
    // word for an amount.
    HeaderScore debit;
    HeaderScore credit;
    for (const auto& [role, words] : headerVocabulary()) {
        for (const std::string& word : words) {
            std::int64_t score = 0;
            // The 1000 lifts an exact match above any contained word. "transaction date" scores
            // 1016 as a date, while the "transaction" inside it scores just 11 as a description.
            if (h == word) {
                score = 1000 + static_cast<std::int64_t>(word.size());
            } else if (word.size() >= 4 && holdsPaddedWord(paddedHeader, word)) {
                score = static_cast<std::int64_t>(word.size());
            } else {
                continue;
            }
            if (!best.role || score > best.score) best = {.role = role, .score = score};
            // `side` refers to `credit` for every role except debit, so the role test on the next
            // line is what keeps amount or date words out of it. For "bedrag af debet" the amount
            // leads with 6 and `debit` keeps 5 from "debet", "af" being too short to count; the
            // check after the loop then returns debit with 5.
            HeaderScore& side = role == ColumnRole::debit ? debit : credit;
            if ((role == ColumnRole::debit || role == ColumnRole::credit) && score > side.score)
                side = {.role = role, .score = score};
        }
    }
    // «Bedrag af (debet)» is the money-out column, whatever its amount word scores; a header that
    // names both sides («Betrag Soll/Haben») stays as scored.
    if (best.role == ColumnRole::amount && best.score < 1000 &&
        debit.role.has_value() != credit.role.has_value())
        return debit.role ? debit : credit;
    // Reached by exact headers and by headers whose best role is not amount, even when they hold a
    // side word: "saldo debet" ties at 5 and stays balance, the earlier role.
    return best;
}

// The words count at any length, unlike contained words in `headerRole`, so "end" and "due" match
// inside a longer header.
bool namesAnotherDate(std::string_view header) {
    // Words of a date that is not the transaction's: the period's start or end, the statement's,
    // the file's or the record's creation, a payment's due date.
    static const std::vector<std::string> otherDateWords{
        "period",  "periode",  "periodo",     "start",      "starting", "begin",      "beginning",
        "beginn",  "inicio",   "inizio",      "debut",      "end",      "ending",     "ende",
        "eind",    "slutt",    "statement",   "auszug",     "releve",   "extracto",   "estratto",
        "created", "creation", "creacion",    "creazione",  "erstellt", "aangemaakt", "opprettet",
        "due",     "echeance", "vencimiento", "scadenza",   "fallig",   "forfall",    "closing",
        "opening", "printed",  "print",       "export",     "exported", "download",   "downloaded",
        "report",  "birth",    "expiry",      "expiration",
    };
    const std::string h = joinedWords(header);
    if (h.empty()) return false;
    // A header that is a date word of its own («Transaction date», «Booking date») names the
    // transaction's.
    for (const auto& [role, words] : headerVocabulary()) {
        // Only the words of the date role are accepted here, and only as the whole header. The
        // check runs before the word search, so an exact date header returns false whatever words
        // it contains.
        if (role == ColumnRole::date && std::find(words.begin(), words.end(), h) != words.end()) return false;
    }
    const std::string paddedHeader = padded(h);
    // Whole words are compared, which is why "end" and "ending" are separate entries. "period
    // start date" already matches on "period".
    return std::any_of(otherDateWords.begin(), otherDateWords.end(), [&](const std::string& word) {
        return holdsPaddedWord(paddedHeader, word);
    });
}

// Compares the texts and parses nothing: one day written in two ways does not count as one date,
// and equal texts that are no dates do. A single sample gives false, since it cannot show a
// repetition.
bool holdsOneDate(std::span<const std::string> samples) {
    return samples.size() >= 2 && std::all_of(samples.begin(), samples.end(), [&](const std::string& sample) {
               return sample == samples.front();
           });
}

bool isForeignAmountHeader(std::string_view header) {
    const std::string h = joinedWords(header);
    if (h.empty()) return false;
    // Phrases of one to three characters («fx») count only as the whole header, as in `headerRole`.
    const bool startsWithPhrase = std::any_of(
        foreignAmountHeaders().begin(), foreignAmountHeaders().end(), [&](const std::string& phrase) {
            // The added space ends the phrase at a word border: "kurs eur" starts with "kurs ",
            // but "kurswert" does not. The header equal to the phrase has no such space, so it
            // needs the first comparison.
            return h == phrase || (phrase.size() >= 4 && h.starts_with(phrase + " "));
        });
    if (startsWithPhrase) return true;
    const std::string paddedHeader = padded(h);
    return std::any_of(foreignCurrencyPhrases().begin(),
                       foreignCurrencyPhrases().end(),
                       [&](const std::string& phrase) { return holdsPaddedWord(paddedHeader, phrase); });
}

std::vector<std::string> columnSamples(std::size_t index, std::span<const TableRow> rows) {
    // Views first, so a long statement copies only the cells it keeps.
    std::vector<std::string_view> texts;
    for (const TableRow& row : rows) {
        // Rows too short to have this column are skipped, so the samples do not line up with row
        // numbers.
        if (row.cells.size() <= index) continue;
        const std::string_view text = platform::Unicode::trimSpaceOrLineBreak(row.cells[index]);
        // The views point into the cells of `rows`, which outlive this function's work; the cells
        // that are kept become strings before it returns.
        if (!text.empty()) texts.push_back(text);
    }
    if (texts.size() <= maxSamples) return {texts.begin(), texts.end()};
    // The step is above 1 here, so no cell is taken twice. With 300 texts it is 2 and picks 0, 2,
    // 4 up to 298; with 200 it is 1.33 and the last pick is 198.
    const double step = static_cast<double>(texts.size()) / static_cast<double>(maxSamples);
    std::vector<std::string> samples;
    samples.reserve(maxSamples);
    for (std::size_t i = 0; i < maxSamples; ++i) {
        // The fraction is cut off after multiplying, so rounding does not add up over the loop.
        // The largest index is 149/150 of the size, always inside the list. `emplace_back` is
        // needed because a view converts to a string only explicitly.
        samples.emplace_back(texts[static_cast<std::size_t>(step * static_cast<double>(i))]);
    }
    return samples;
}

double dateShare(std::span<const std::string> samples) {
    return share(samples, [](const std::string& sample) { return DateParser::looksLikeDate(sample); });
}

std::vector<std::string> amountLikeSamples(std::span<const std::string> samples) {
    std::vector<std::string> kept;
    for (const std::string& sample : samples) {
        // Whole numbers are let in here, which is why texts that look like dates must be ruled out
        // separately.
        if (AmountParser::looksLikeAmount(sample, /*requireFraction=*/false) &&
            !DateParser::looksLikeDate(sample)) {
            kept.push_back(sample);
        }
    }
    return kept;
}

CellShares cellShares(std::span<const std::string> samples) {
    if (samples.empty()) return {};
    std::size_t dates = 0;
    std::size_t amounts = 0;
    std::size_t fractions = 0;
    // A column repeats its texts (the dates of one day, recurring descriptions): each distinct
    // text is read once. The map's nodes come from one arena, freed at once.
    std::pmr::monotonic_buffer_resource arena;
    // Declared after the arena so that it is destroyed before it. The keys are views of the
    // strings in `samples`, which must stay unchanged while the map is in use.
    std::pmr::unordered_map<std::string_view, SampleReading> readings(&arena);
    readings.reserve(samples.size());
    for (const std::string& sample : samples) {
        // A repeated text finds its existing entry and is not parsed again; a new one gets a
        // default reading, which the next line fills in.
        const auto [found, isNew] = readings.try_emplace(sample);
        if (isNew) found->second = readSample(sample, DateParser::looksLikeDate(sample));
        const SampleReading reading = found->second;
        // Counting is per sample, not per distinct text: if one text fills three of four samples
        // and passes, the share is 0.75. The shares would no longer match `dateShare` and its
        // companions if repeats were dropped.
        dates += reading.dateLike ? 1 : 0;
        amounts += reading.amountLike ? 1 : 0;
        fractions += reading.fraction ? 1 : 0;
    }
    const auto count = static_cast<double>(samples.size());
    return {.date = static_cast<double>(dates) / count,
            .amount = static_cast<double>(amounts) / count,
            .fraction = static_cast<double>(fractions) / count};
}

double amountShare(std::span<const std::string> samples) {
    if (samples.empty()) return 0;
    // The kept samples are divided by all samples, so texts, dates and long whole numbers lower
    // the share.
    return static_cast<double>(amountLikeSamples(samples).size()) / static_cast<double>(samples.size());
}

double numericScore(std::size_t index, std::span<const std::vector<std::string>> samples) {
    // `samples` holds one list for each column, and a column without a list scores 0, the same as
    // one without samples.
    if (index >= samples.size()) return 0;
    return share(samples[index], [](const std::string& sample) {
        // Whole numbers parse but do not count, so a column of check numbers or of round amounts
        // printed without decimals scores low here even when `amountShare` is high.
        const auto amount = AmountParser::parse(sample);
        return amount && amount->hasFraction;
    });
}

double letterShare(std::span<const std::string> samples) {
    return share(samples, [](const std::string& sample) { return containsLetter(sample); });
}

std::int64_t averageLength(std::span<const std::string> samples) {
    if (samples.empty()) return 0;
    std::int64_t total = 0;
    for (const std::string& sample : samples) {
        // Counts characters, not bytes, so accented letters do not make a column look longer than
        // it is.
        total += static_cast<std::int64_t>(platform::Unicode::characterCount(sample));
    }
    // Integer division drops the remainder: lengths 5 and 8 add up to 13 and give 6.
    return total / static_cast<std::int64_t>(samples.size());
}

bool isDebitCreditPair(std::size_t first, std::size_t second, std::span<const TableRow> rows) {
    std::int64_t either = 0;
    std::int64_t both = 0;
    for (const TableRow& row : rows) {
        const bool firstFilled = isFilled(row, first);
        const bool secondFilled = isFilled(row, second);
        // Rows that fill neither column are left out, so blank and continuation lines do not
        // dilute the one-in-ten test.
        if (firstFilled || secondFilled) either += 1;
        if (firstFilled && secondFilled) both += 1;
    }
    // With 20 filled rows, 2 may fill both columns and 3 may not. Below 10 filled rows a single
    // overlap fails, since 0.1 × 9 is less than 1. A column that is empty throughout still passes
    // beside one with two filled cells, because `both` stays 0.
    return either >= 2 && 0.1 * static_cast<double>(either) >= static_cast<double>(both);
}

std::vector<LocalDate> datesOfColumn(std::span<const std::string> samples, DateOrder order) {
    std::vector<LocalDate> dates;
    for (const std::string& sample : samples) {
        const auto partial = DateParser::parsePartial(sample, order);
        // Samples that do not parse, and below those that form no valid date, are dropped, so the
        // result may be shorter than `samples` and must not be matched to it by index.
        if (!partial) continue;
        // The year is filled in before the validity check, which matters for 29 February printed
        // without one.
        const std::int64_t year = partial->year.value_or(platform::clock().currentYear());
        if (LocalDate::isValid(year, partial->month, partial->day)) {
            dates.push_back({.year = year, .month = partial->month, .day = partial->day});
        }
    }
    return dates;
}

// Each month takes 31 units and a year 12 × 31 = 372, so later dates always have larger keys: 5
// January 2025 is 2025 × 372 + 0 + 5 = 753305. Differences are not days: 28 February 2025 and 1
// March 2025 lie 4 units apart.
std::int64_t periodKey(const LocalDate& date) { return date.year * 372 + (date.month - 1) * 31 + date.day; }

bool isInPeriodWindow(const LocalDate& date, const LocalDate& start, const LocalDate& end) {
    const std::int64_t key = periodKey(date);
    // Both ends are included. For a period of 1 to 31 March 2025 the keys 753363 to 753393 widen
    // to 753356 to 753400, which admits 25 February to 7 April. The short February makes the
    // margin before 1 March only four days.
    return periodKey(start) - 7 <= key && key <= periodKey(end) + 7;
}

std::vector<ParsedAmount> amountSamples(std::span<const std::string> samples,
                                        std::string_view decimalSeparator) {
    std::vector<ParsedAmount> amounts;
    for (const std::string& sample : samples) {
        // Samples that do not parse with this separator are left out, so the size of the result
        // against `samples` shows how well the separator fits.
        if (auto amount = AmountParser::parse(sample, decimalSeparator)) amounts.push_back(*amount);
    }
    return amounts;
}

std::vector<std::string> matchedCardCues(std::span<const std::string> foldedTexts) {
    // Words that name the card itself, which German and Scandinavian join to the words around them
    // («Firmenkreditkarte», «Kreditkartenabrechnung»): found inside a word too.
    static const std::vector<std::string> compoundWords{"kreditkarte", "kreditkort", "kartenabrechnung"};
    std::vector<std::string> paddedTexts;
    paddedTexts.reserve(foldedTexts.size());
    // Each text is padded and searched by itself, so a cue of several words is never found across
    // the end of one text and the start of the next.
    for (const std::string& text : foldedTexts) paddedTexts.push_back(padded(text));
    std::vector<std::string> matched;
    for (const std::string& cue : cardCues()) {
        const bool compound =
            std::find(compoundWords.begin(), compoundWords.end(), cue) != compoundWords.end();
        // An ordinary cue carries its border spaces: " visa " is not found in " visanummer ". A
        // compound word is searched bare, so "kreditkarte" is found in " firmenkreditkarte "; it
        // is not folded here and must be listed in folded form, spelled as in `cardCues`.
        const std::string needle = compound ? cue : padded(TextFold::fold(cue));
        const bool found = std::any_of(paddedTexts.begin(), paddedTexts.end(), [&](const std::string& text) {
            return text.find(needle) != std::string::npos;
        });
        // The cue goes in as `cardCues` spells it, not as the padded needle, since the later list
        // lookups compare exact strings. It goes in once however many texts hold it. The single
        // word "kreditkartenabrechnung" still gives three cues: itself, "kreditkarte" and
        // "kartenabrechnung".
        if (found) matched.push_back(cue);
    }
    return matched;
}

namespace {
// An exact comparison without folding, which works because the cues passed in are copies of
// `cardCues` entries.
bool isListed(const std::vector<std::string>& cues, const std::string& cue) {
    return std::find(cues.begin(), cues.end(), cue) != cues.end();
}
}  // namespace

// A strong cue is whatever is in neither of the other two lists: "credit limit" is enough, while
// "visa" with "new balance" is not. An empty list gives false.
bool hasStrongCardCue(std::span<const std::string> matched) {
    return std::any_of(matched.begin(), matched.end(), [](const std::string& cue) {
        return !isListed(weakCardCues(), cue) && !isListed(balanceCardCues(), cue);
    });
}

bool namesACard(std::span<const std::string> matched) {
    // A weak cue needs another beside it, which may be a balance phrase ("Visa" over "New balance").
    const bool cardWord = std::any_of(matched.begin(), matched.end(), [](const std::string& cue) {
        // True for weak and strong cues alike. It matters only when no strong cue was found, and
        // then it means that a weak one was.
        return !isListed(balanceCardCues(), cue);
    });
    // "visa" alone fails and "visa" with "mastercard" passes. "previous balance" with "new
    // balance" fails despite the count of two, because neither is a card word. The count stands
    // for different cues only because `matchedCardCues` lists each one once.
    return hasStrongCardCue(matched) || (cardWord && matched.size() >= 2);
}
}  // namespace mirovan::ColumnDetector
