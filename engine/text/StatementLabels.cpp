/*
 * Recognises the wording of balance labels, totals lines and page lines in several languages. The
 * four balance tables are indexed by first word on first use; `find` looks up the words of a line
 * there and keeps the outermost phrases. `classify` chooses one label among those hits and turns
 * to the totals and page wording only when there are none. `extraWords` measures how much of a
 * line the best single phrase leaves unexplained. `mayHoldLabel` is a cheap test on the raw line,
 * built from the same index, so a phrase added to the balance tables reaches it without further
 * work.
 */
#include "engine/text/StatementLabels.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/records/TextFold.h"
#include "engine/text/PhraseWords.h"
#include "platform/Unicode.h"

namespace mirovan::StatementLabels {
namespace {
// Entries must be written as `TextFold::words` gives a line's words, since `find` compares word by
// word: an apostrophe becomes a gap, as in "last month s balance" and "solde d ouverture". An
// entry spelled otherwise would never match.
constexpr std::array<std::string_view, 86> openingTier0{
    "opening balance",
    "last month s balance",
    "last statement balance",
    "balance last statement",
    "starting balance",
    "beginning balance",
    "previous balance",
    "previous statement balance",
    "prior balance",
    "inngaende saldo",
    "inngaende balanse",
    "saldo inn",
    "ingaende saldo",
    "ingaende balans",
    "indgaende saldo",
    "indgaende balance",
    "anfangssaldo",
    "vorheriger saldo",
    "vorheriger kontostand",
    "vorjahressaldo",
    "anfangsbestand",
    "alter kontostand",
    "alter saldo",
    "kontostand alt",
    "saldo vortrag",
    "beginsaldo",
    "begin saldo",
    "vorig saldo",
    "openingssaldo",
    "solde precedent",
    "ancien solde",
    "solde initial",
    "solde d ouverture",
    "solde de debut",
    "saldo anterior",
    "saldo inicial",
    "saldo iniziale",
    "saldo precedente",
    "saldo anteriore",
    "saldo inicio",
    "forrige saldo",
    "tidligere saldo",
    "saldo fra forrige",
    "forrige kontoutskrift",
    "foregaende saldo",
    "tidigare saldo",
    "saldo forra",
    "saldo forega ende",
    // The balance of the previous statement, as cards name their opening.
    "balance from last statement",
    "balance from previous statement",
    "balance previous statement",
    "saldo der letzten abrechnung",
    "saldo letzte abrechnung",
    "saldo letzter abrechnung",
    "saldo aus letzter abrechnung",
    "saldo der vorherigen abrechnung",
    "saldo vorherige abrechnung",
    "saldo vormonat",
    "saldo aus vormonat",
    "saldo des vormonats",
    "vormonatssaldo",
    "saldo forrige faktura",
    "saldo forrige utskrift",
    "saldo foregaende faktura",
    "saldo foregaende manad",
    "saldo fra sidste opgorelse",
    "saldo sidste opgorelse",
    "saldo forrige opgorelse",
    "saldo vorig overzicht",
    "saldo vorig afschrift",
    "saldo vorige afrekening",
    "saldo vorige maand",
    "solde du releve precedent",
    "solde releve precedent",
    "solde du mois precedent",
    "saldo del extracto anterior",
    "saldo extracto anterior",
    "saldo del mes anterior",
    "saldo mes anterior",
    "saldo estratto conto precedente",
    "saldo dell estratto conto precedente",
    "saldo del mese precedente",
    "saldo mese precedente",
    "saldo do extrato anterior",
    "saldo extrato anterior",
    "saldo do mes anterior",
};

// "saldo overfort" stands in this table twice.
constexpr std::array<std::string_view, 27> openingTier1{
    "saldo brought forward",
    "balance brought forward",
    "brought forward",
    "balance b f",
    "balance bf",
    "b f",
    "bf",
    "balance forward",
    "saldo overfort",
    "overfort fra forrige side",
    "overfort",
    "ubertrag",
    "saldovortrag",
    "report",
    "solde reporte",
    "report a nouveau",
    "saldo transportado",
    "transporte",
    "riporto",
    "saldo riportato",
    "overdrag",
    "saldo overgedragen",
    "overgedragen",
    "saldo overfort",
    "saldo flyttat",
    "overfort saldo",
    "saldo videre",
};

// Some entries are also part of an opening phrase: "kontostand" ends "alter kontostand". `find`
// drops the shorter hit inside the longer one, so that line stays an opening.
constexpr std::array<std::string_view, 46> closingTier0{
    "closing balance", "ending balance",  "new balance",      "statement balance", "final balance",
    "balance due",     "amount due",      "total balance",    "utgaende saldo",    "utgaende balanse",
    "saldo ut",        "utgaende balans", "slutsaldo",        "slutbalance",       "udgaende saldo",
    "nytt saldo",      "ny saldo",        "nuvarande saldo",  "saldo na",          "endsaldo",
    "schlusssaldo",    "endbestand",      "neuer kontostand", "neuer saldo",       "kontostand neu",
    "kontostand",      "aktueller saldo", "eindsaldo",        "nieuw saldo",       "nieuwe saldo",
    "slotsaldo",       "huidig saldo",    "nouveau solde",    "solde final",       "solde de cloture",
    "solde fin",       "solde actuel",    "saldo final",      "nuevo saldo",       "saldo nuevo",
    "saldo finale",    "nuovo saldo",     "saldo actual",     "saldo atual",       "novo saldo",
    "saldo attuale",
};

// Here it is the closing phrase that contains an opening one: "ubertrag auf" holds "ubertrag", and
// "overfort til neste side" holds "overfort". The longer closing phrase survives in `find`.
constexpr std::array<std::string_view, 18> closingTier1{
    "balance carried forward",
    "carried forward",
    "balance c f",
    "balance cf",
    "c f",
    "cf",
    "saldo videreford",
    "videreford",
    "overfort til neste side",
    "overfort til neste",
    "ubertrag auf",
    "saldo ubertrag",
    "a reporter",
    "solde a reporter",
    "a transportar",
    "saldo a transportar",
    "da riportare",
    "saldo da riportare",
};

// Looked up for the first content word of a line that has two to nine of them. It is separate from
// `totalsLines`, whose entries may also stand alone: "gesamt" by itself is no totals line, "gesamt
// belastungen" is.
constexpr std::array<std::string_view, 13> totalsWordList{
    "total",
    "totals",
    "subtotal",
    "totalt",
    "totaal",
    "totale",
    "totaux",
    "gesamt",
    "gesamtsumme",
    "summe",
    "sum",
    "sumas",
    "subtotale",
};

// Used twice: by `totalsOrPage` as a whole line or its beginning, and by `extraWords` as a phrase
// among the content words. A new entry affects both.
constexpr std::array<std::string_view, 33> totalsLines{
    "total",
    "totals",
    "subtotal",
    "sub total",
    "sum",
    "summe",
    "totalt",
    "totaal",
    "totale",
    "total money in",
    "total money out",
    "total payments",
    "total purchases",
    "total credits",
    "total debits",
    "page total",
    "sum innskudd",
    "sum uttak",
    "sum inn",
    "sum ut",
    "total in",
    "total out",
    "total deposits",
    "total withdrawals",
    "totaal af",
    "totaal bij",
    "total des",
    "total de",
    "turnover",
    "omsetning",
    "summa",
    "sumas",
    "importe total",
};

// "pagina" stands in this list twice.
constexpr std::array<std::string_view, 12> pageWords{
    "page",
    "side",
    "sida",
    "seite",
    "pagina",
    "pagina",
    "pag",
    "continued",
    "fortsettes",
    "fortsatt",
    "suite",
    "fortsetzung",
};

struct IndexedPhrase {
    std::vector<std::string> words;
    // Becomes `Hit::phrase`, and its length, spaces included, tells `find` whether the phrase is a
    // short abbreviation.
    std::string joined;
    std::int64_t tier = 0;
    bool isOpen = false;
};

using PhraseIndex = std::unordered_map<std::string, std::vector<IndexedPhrase>>;

// Appends to the lists already in the index, so the order of the calls is the order in which
// `find` meets phrases that share a first word.
void addPhrases(PhraseIndex& index, std::span<const std::string_view> phrases, std::int64_t tier,
                bool isOpen) {
    for (const std::string_view phrase : phrases) {
        IndexedPhrase entry{
            .words = PhraseWords::split(phrase), .joined = {}, .tier = tier, .isOpen = isOpen};
        // A phrase without words has no first word to be listed under.
        if (entry.words.empty()) continue;
        for (const auto& word : entry.words) {
            if (!entry.joined.empty()) entry.joined += ' ';
            entry.joined += word;
        }
        // The list is found, and its key copied, before `push_back` moves the entry away, so
        // reading the first word in the same expression is sound.
        index[entry.words.front()].push_back(std::move(entry));
    }
}

/// Opening phrases before closing ones, each in table order, listed under their first word.
const PhraseIndex& phraseIndex() {
    // Built on the first call and constant from then on, so the reference handed out stays valid
    // and `firstWordShapes` can be derived from it once.
    static const PhraseIndex index = [] {
        PhraseIndex built;
        addPhrases(built, openingTier0, 0, /*isOpen=*/true);
        addPhrases(built, openingTier1, 1, /*isOpen=*/true);
        addPhrases(built, closingTier0, 0, /*isOpen=*/false);
        addPhrases(built, closingTier1, 1, /*isOpen=*/false);
        return built;
    }();
    return index;
}

/// For each ASCII byte, bit n is set when a phrase's first word starts with that byte (lowered)
/// and has n bytes; words of 63 bytes or more share bit 63.
using FirstWordShapes = std::array<std::uint64_t, 128>;

// Shifting a 64-bit value by 64 or more is undefined, hence the cap. Long words sharing bit 63 can
// at worst cause a needless lookup in `mayHoldLabel`, not a missed phrase.
std::size_t shapeBit(std::size_t length) { return std::min<std::size_t>(length, 63); }

const FirstWordShapes& firstWordShapes() {
    static const FirstWordShapes shapes = [] {
        FirstWordShapes built{};
        // For the letter "b", the first words "b", "bf", "balance" and "beginning" set bits 1, 2,
        // 7 and 9. `word.front()` is valid because `addPhrases` lists no empty word.
        for (const auto& [word, phrases] : phraseIndex()) {
            // A plain `char` may be negative, which would make a wrong index.
            const auto first = static_cast<unsigned char>(word.front());
            // Only an ASCII line is checked against the shapes, and its words never start otherwise.
            if (first < built.size()) built[first] |= std::uint64_t{1} << shapeBit(word.size());
        }
        return built;
    }();
    return shapes;
}

bool isTotalsWord(std::string_view word) {
    // The set holds views of string literals, so it owns no text and nothing it refers to goes
    // away.
    static const std::unordered_set<std::string_view> words(totalsWordList.begin(), totalsWordList.end());
    return words.contains(word);
}

bool isPageWord(std::string_view word) {
    return std::find(pageWords.begin(), pageWords.end(), word) != pageWords.end();
}

std::vector<std::string> contentWords(const std::vector<std::string>& words) {
    std::vector<std::string> content;
    for (const auto& word : words) {
        if (isContentWord(word)) content.push_back(word);
    }
    return content;
}

// Takes the raw line, not its words, and one numeric character is enough. An ASCII line is tested
// byte by byte, without the cost of decoding it.
bool containsNumeric(std::string_view text) {
    if (platform::Unicode::isASCII(text))
        return std::any_of(text.begin(), text.end(), platform::Unicode::isASCIIDigit);
    const std::u32string scalars = platform::Unicode::decode(text);
    return std::any_of(scalars.begin(), scalars.end(), platform::Unicode::isNumeric);
}

/// The first hit with the greatest word count.
const Hit& longestHit(const std::vector<Hit>& hits) {
    return *std::max_element(
        hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.count < b.count; });
}

LineLabel labelOf(const Hit& hit) {
    return LineLabel{.kind = hit.isOpen ? LineLabel::Kind::opening : LineLabel::Kind::closing,
                     .tier = hit.tier};
}

// `words` holds the numeric words too, `content` does not, and both come from `text`. The limits
// on length count content words, so the amounts on a line do not make it too long.
std::optional<LineLabel> totalsOrPage(const std::vector<std::string>& words,
                                      const std::vector<std::string>& content, std::string_view text) {
    const std::string joined = PhraseWords::join(words);
    for (const std::string_view line : totalsLines) {
        if (joined == line) return LineLabel{.kind = LineLabel::Kind::totals};
        // The space after the phrase makes the match end at a word: "summary of charges" starts
        // with "sum", but an "m" follows. "total credits 1 250 00" passes, as it has two content
        // words. The size comparison keeps the index below within the string.
        if (content.size() <= 4 && joined.size() > line.size() && joined.starts_with(line) &&
            joined[line.size()] == ' ') {
            return LineLabel{.kind = LineLabel::Kind::totals};
        }
    }
    // A line of numbers alone has no first content word for the tests below.
    if (content.empty()) return std::nullopt;
    // Reaches longer lines than the loop above: "total of all card purchases this month" has seven
    // content words. It also looks past a leading number, since `content` has none.
    if (isTotalsWord(content.front()) && content.size() >= 2 && content.size() <= 9) {
        return LineLabel{.kind = LineLabel::Kind::totals};
    }
    // The number is required, so "page 3 of 12" is a page line while a lone "continued" is not.
    if (isPageWord(content.front()) && content.size() <= 4 && containsNumeric(text)) {
        return LineLabel{.kind = LineLabel::Kind::page};
    }
    return std::nullopt;
}
}  // namespace

// One character that is not numeric is enough: "12" is no content word, "12a" and "3rd" are. An
// empty word gives false.
bool isContentWord(std::string_view word) {
    // Among ASCII characters only the digits are numeric.
    if (platform::Unicode::isASCII(word)) {
        return std::any_of(
            word.begin(), word.end(), [](char c) { return !platform::Unicode::isASCIIDigit(c); });
    }
    const std::u32string scalars = platform::Unicode::decode(word);
    return std::any_of(
        scalars.begin(), scalars.end(), [](char32_t c) { return !platform::Unicode::isNumeric(c); });
}

// Stops with true at the first word that begins a phrase, whether or not the rest of the phrase
// follows; `find` has to settle that. "Balance 12.50" gives true through "balance", "Groceries
// 12.50" gives false, as no phrase begins with any of its words.
bool mayHoldLabel(std::string_view text) {
    // Looked up rather than compared, as every byte of every line comes here.
    static constexpr std::array<bool, 256> wordBytes = [] {
        std::array<bool, 256> bytes{};
        for (std::size_t byte = 0; byte < bytes.size(); ++byte) {
            const auto c = static_cast<char>(byte);
            bytes[byte] = platform::Unicode::isASCIILetter(c) || platform::Unicode::isASCIIDigit(c);
        }
        return bytes;
    }();
    const auto isWordByte = [](char c) { return wordBytes[static_cast<unsigned char>(c)]; };
    // The words `TextFold::words` would give an ASCII line: runs of letters and digits, lowered;
    // any other line may hold a label. Most words of a line share no first letter and length
    // with a phrase's first word, which tells without lowering and hashing them that they
    // begin no phrase.
    const FirstWordShapes& shapes = firstWordShapes();
    // Kept outside the loop so that its buffer is reused from word to word.
    std::string word;
    for (std::size_t at = 0; at < text.size();) {
        // Folding may turn such a character into a letter of a phrase, which this function does
        // not work out. A run of word bytes stops before one, so the next turn of the loop meets
        // it here.
        if (static_cast<unsigned char>(text[at]) >= 0x80) return true;
        if (!isWordByte(text[at])) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        while (at < text.size() && isWordByte(text[at])) ++at;
        // A word byte is ASCII, so this index stays within the 128 shapes.
        const auto first = static_cast<unsigned char>(platform::Unicode::asciiLowercased(text[start]));
        // "fee" is dropped here, since no phrase begins with a three-letter word in "f". "first"
        // passes, having the shape of "final", and is then refused by the lookup below.
        if ((shapes[first] >> shapeBit(at - start) & 1) == 0) continue;
        word.assign(text.substr(start, at - start));
        for (char& c : word) c = platform::Unicode::asciiLowercased(c);
        if (phraseIndex().contains(word)) return true;
    }
    return false;
}

// Works in three steps: collect all matches, drop those inside a longer one, drop repeats. The
// words must include the numeric ones, because `start` counts them, and a number between two words
// of a phrase prevents the match.
std::vector<Hit> find(std::span<const std::string> words) {
    // Counted only when a short abbreviation matches.
    std::optional<std::ptrdiff_t> contentCount;
    const auto countContent = [&] {
        if (!contentCount) {
            contentCount = std::count_if(
                words.begin(), words.end(), [](const std::string& word) { return isContentWord(word); });
        }
        return *contentCount;
    };
    const PhraseIndex& index = phraseIndex();

    // 1. Every phrase that matches at every start; short abbreviations ("bf", "c f") only
    // near the start of a line of at most two content words.
    std::vector<Hit> hits;
    for (std::size_t start = 0; start < words.size(); ++start) {
        const auto listed = index.find(words[start]);
        if (listed == index.end()) continue;
        for (const IndexedPhrase& phrase : listed->second) {
            const std::size_t count = phrase.words.size();
            // Has to come before `std::equal`, which would read beyond the last word when the
            // phrase is longer than the rest of the line.
            if (start + count > words.size()) continue;
            if (!std::equal(phrase.words.begin(),
                            phrase.words.end(),
                            words.begin() + static_cast<std::ptrdiff_t>(start))) {
                continue;
            }
            // The length counts the space, so "b f" has three characters and falls under the rule.
            // "bf 1 250 00" is a hit; "payment to bf" is not, with "bf" at index 2. Numeric words
            // count towards `start`, so "01 02 bf" is refused too, despite its single content
            // word.
            if (phrase.joined.size() < 4 && (start >= 2 || countContent() > 2)) continue;
            hits.push_back(Hit{.phrase = phrase.joined,
                               .tier = phrase.tier,
                               .isOpen = phrase.isOpen,
                               .start = static_cast<std::int64_t>(start),
                               .count = static_cast<std::int64_t>(count)});
        }
    }

    // 2. Only outermost hits: a hit inside another hit's different span goes.
    std::vector<Hit> outermost;
    for (const Hit& hit : hits) {
        // For "overfort til neste side" there are three hits from start 0, with 1, 3 and 4 words,
        // and the last alone remains. Hits with equal spans do not remove each other, otherwise a
        // hit would remove itself. Hits that merely overlap both stay.
        const bool inside = std::any_of(hits.begin(), hits.end(), [&](const Hit& other) {
            const bool sameSpan = other.start == hit.start && other.count == hit.count;
            return !sameSpan && other.start <= hit.start &&
                   other.start + other.count >= hit.start + hit.count;
        });
        if (!inside) outermost.push_back(hit);
    }
    // The sort is stable so that hits with the same start keep the order of the tables, on which
    // the next step relies.
    std::stable_sort(
        outermost.begin(), outermost.end(), [](const Hit& a, const Hit& b) { return a.start < b.start; });

    // 3. Of hits with the same span and kind, the one listed first in the tables stays.
    std::vector<Hit> kept;
    for (Hit& hit : outermost) {
        // A phrase that stands twice in a table is reported once. The kind is compared as well, so
        // an opening and a closing phrase over the same words would both stay for `classify` to
        // weigh.
        const bool seen = std::any_of(kept.begin(), kept.end(), [&](const Hit& other) {
            return other.start == hit.start && other.count == hit.count && other.isOpen == hit.isOpen;
        });
        if (!seen) kept.push_back(std::move(hit));
    }
    return kept;
}

std::optional<LineLabel> classify(std::string_view text) {
    const std::vector<std::string> words = TextFold::words(text);
    const std::vector<Hit> hits = find(words);
    // Balance wording goes first: "total balance" is a closing label although it begins with a
    // totals word.
    if (hits.empty()) return totalsOrPage(words, contentWords(words), text);

    // An opening hit beats a closing one, a lower tier a higher one, an earlier hit a tie;
    // but a strictly longer phrase beats them all.
    const Hit* priority = &hits.front();
    for (const Hit& hit : hits) {
        // Both comparisons are strict, so the earlier hit is kept when kind and tier are equal.
        if ((hit.isOpen && !priority->isOpen) ||
            (hit.isOpen == priority->isOpen && hit.tier < priority->tier)) {
            priority = &hit;
        }
    }
    const Hit& longest = longestHit(hits);
    // With "opening balance" and "balance carried forward" on one line, the opening has priority,
    // but three words beat two and the line is a closing of tier 1. With equal counts the priority
    // hit stays.
    return labelOf(longest.count > priority->count ? longest : *priority);
}

// Phrases are not added up; the one that covers the most content words sets the result. "closing
// balance on 31 march" has four content words, of which the label explains two, so the answer is
// 2. A line without a known phrase returns its full count of content words, and a line of numbers
// alone returns 0.
std::int64_t extraWords(std::string_view text) {
    const std::vector<std::string> words = TextFold::words(text);
    const std::vector<std::string> content = contentWords(words);
    const auto n = static_cast<std::int64_t>(content.size());
    const std::vector<Hit> hits = find(words);
    std::int64_t best = hits.empty() ? n : std::max<std::int64_t>(n - longestHit(hits).count, 0);

    // Searches the content words, where numbers no longer separate a phrase: "page 3 total" reads
    // as "page total" and leaves nothing over. An entry longer than the line is skipped.
    const auto lowerBy = [&](std::string_view entry) {
        const std::vector<std::string> entryWords = PhraseWords::split(entry);
        const auto size = static_cast<std::int64_t>(entryWords.size());
        if (size <= n && PhraseWords::containsRun(content, entryWords)) best = std::min(best, n - size);
    };
    // These run even when a balance label was found, as a totals phrase may cover more words than
    // the label does.
    for (const std::string_view line : totalsLines) lowerBy(line);
    for (const std::string_view word : pageWords) lowerBy(word);
    return best;
}
}  // namespace mirovan::StatementLabels
