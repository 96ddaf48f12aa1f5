/*
 * Sorts a line of statement text into a section kind by comparing its words with six phrase lists.
 * `sectionTable` pairs the lists with their kinds and splits the phrases into words once, on first
 * use. `classifySection` folds the line, drops its numeric words, and runs four passes from strict
 * to loose: the whole heading, a phrase anywhere inside it, a daily phrase with gaps, and a phrase
 * at its start. The first pass that matches decides, so the order of the passes and the order of
 * the table both shape the result.
 */
#include "engine/text/SectionKind.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "engine/records/TextFold.h"
#include "engine/text/PhraseWords.h"
#include "engine/text/StatementLabels.h"

namespace mirovan {
namespace {
// "saldo diario" stands in this list twice.
constexpr std::array<std::string_view, 16> dailyPhrases{
    "daily balance",
    "daily balances",
    "daily ledger",
    "daily closing balance",
    "balance summary",
    "balance by date",
    "saldo diario",
    "saldos diarios",
    "saldo giornaliero",
    "tagessalden",
    "taglicher saldo",
    "dagssaldo",
    "dagsaldo",
    "saldo per dag",
    "soldes quotidiens",
    "saldo diario",
};

// Found anywhere in a heading, not just at its start, so a one-word entry such as "holds" claims a
// heading of up to nine words that contains it. Add common words here with care.
constexpr std::array<std::string_view, 25> pendingPhrases{
    "pending",
    "pending transactions",
    "authorization",
    "authorizations",
    "authorisation",
    "authorisations",
    "reserved",
    "reserved transactions",
    "reservert",
    "reserverade",
    "reserveret",
    "vorgemerkt",
    "vorgemerkte",
    "vorgemerkte umsatze",
    "not yet posted",
    "unposted",
    "upcoming",
    "en attente",
    "pendiente",
    "pendientes",
    "in sospeso",
    "pendente",
    "pendentes",
    "holds",
    "recent transactions not yet posted",
};

// Tried before the leading match on debits. "interest charge calculation details" is caught here
// by its first three words; otherwise "interest" in the debits list would lead it and open a
// money-out section.
constexpr std::array<std::string_view, 15> ignorePhrases{
    "year to date",
    "totals year to date",
    "fees and interest totals",
    "interest charge calculation",
    "interest charges",
    "rewards summary",
    "membership rewards",
    "rewards",
    "important messages",
    "account messages",
    "your account messages",
    "notice of changes",
    "interest you ve earned",
    "interest earned",
    "fees and interest totals year to date",
};

// Matches as the whole heading or as its beginning with up to three more words, see `leads`.
constexpr std::array<std::string_view, 32> creditsPhrases{
    "deposits",
    "deposits and additions",
    "deposits and other additions",
    "deposits and interest",
    "deposits and credits",
    "other credits",
    "additions",
    "credits",
    "payments and credits",
    "payments and other credits",
    "payments credits",
    "money in",
    "paid in",
    "incoming",
    "incoming payments",
    "innskudd",
    "innbetalinger",
    "insattningar",
    "indbetalinger",
    "einzahlungen",
    "gutschriften",
    "eingange",
    "ingresos",
    "abonos",
    "versements",
    "credits et versements",
    "ontvangsten",
    "entrate",
    "accrediti",
    "depositos",
    "creditos",
    "refunds",
};

// Matched like the credits, but after them. The bare "interest" is no threat to "interest earned
// this period", since the ignore list has claimed that heading in an earlier pass.
constexpr std::array<std::string_view, 45> debitsPhrases{
    "withdrawals",
    "withdrawals and other subtractions",
    "other withdrawals",
    "other subtractions",
    "subtractions",
    "debits",
    "checks",
    "checks paid",
    "cheques",
    "cheques paid",
    "checks and substitute checks",
    "fees",
    "service fees",
    "fees charged",
    "other fees",
    "charges",
    "new charges",
    "purchases",
    "purchase",
    "purchases and adjustments",
    "cash advances",
    "interest charged",
    "interest",
    "money out",
    "paid out",
    "outgoing",
    "outgoing payments",
    "uttak",
    "utbetalinger",
    "udbetalinger",
    "abbuchungen",
    "belastungen",
    "ausgange",
    "cargos",
    "retiros",
    "retraits",
    "afschrijvingen",
    "uscite",
    "addebiti",
    "levantamentos",
    "other transactions",
    "other debits",
    "atm withdrawals",
    "debit card purchases",
    "electronic withdrawals",
};

// These words are too general for a partial match, so they count just as the whole heading.
// "transaction history 2024" still fits, because the year is dropped before the comparison.
constexpr std::array<std::string_view, 21> postedPhrases{
    "posted",           "posted transactions",
    "transactions",     "transaction history",
    "account activity", "activity",
    "activity detail",  "transaction detail",
    "details",          "detail",
    "detail continued", "transactions cont",
    "buchungen",        "umsatze",
    "transaktioner",    "bevegelser",
    "bevaegelser",      "movimientos",
    "mouvements",       "movimenti",
    "operations",
};

struct SectionEntry {
    SectionKind kind;
    // A view of one of the constant arrays above, which live as long as the program, so the static
    // table may hold it.
    std::span<const std::string_view> texts;
    std::vector<std::vector<std::string>> phrases;  // the texts split into their words
};

SectionEntry entry(SectionKind kind, std::span<const std::string_view> phrases) {
    SectionEntry built{.kind = kind, .texts = phrases, .phrases = {}};
    for (const std::string_view phrase : phrases) built.phrases.push_back(PhraseWords::split(phrase));
    return built;
}

/// The heading phrases in matching order: daily, pending, ignore, credits, debits, posted.
const std::array<SectionEntry, 6>& sectionTable() {
    // `classifySection` picks sections by position: the front entry as daily, the first three for
    // the contained match, the next two for the leading match. A new or moved entry means changing
    // those ranges too.
    static const std::array<SectionEntry, 6> table{
        entry(SectionKind::daily, dailyPhrases),
        entry(SectionKind::pending, pendingPhrases),
        entry(SectionKind::ignore, ignorePhrases),
        entry(SectionKind::credits, creditsPhrases),
        entry(SectionKind::debits, debitsPhrases),
        entry(SectionKind::posted, postedPhrases),
    };
    return table;
}

void removeEnding(std::string& text, std::string_view ending) {
    if (text.ends_with(ending)) text.resize(text.size() - ending.size());
}

/// True when `phrase` continues in `words` from `at`, one word apart at most from the word before:
/// «daily ending balance» holds "daily balance".
bool continuesSpread(std::span<const std::string> words, std::size_t at,
                     std::span<const std::string> phrase) {
    // The whole phrase has been used up, which ends the recursion with a match.
    if (phrase.empty()) return true;
    // Tries the next word and the one after it. For "daily ending balance" with "daily" matched,
    // "ending" fails and "balance" fits; in "daily account ending balance" the word "balance" is
    // two words away and out of reach. If the first fitting place leads nowhere, the second is
    // still tried.
    for (std::size_t next = at; next < words.size() && next <= at + 1; ++next) {
        if (words[next] == phrase.front() && continuesSpread(words, next + 1, phrase.subspan(1))) return true;
    }
    return false;
}

/// True when the daily phrase names the day («daily balance», «saldo diario»), not only a summary
/// («balance by date»): only those are read with a word inside them.
bool namesTheDay(std::span<const std::string> phrase) {
    // Compared as whole words, so these must be spelled exactly as in the daily phrases, without
    // accents.
    static constexpr std::array<std::string_view, 7> dayWords{
        "daily", "diario", "diarios", "giornaliero", "taglicher", "quotidiens", "dag"};
    return std::any_of(phrase.begin(), phrase.end(), [](const std::string& word) {
        return std::find(dayWords.begin(), dayWords.end(), word) != dayWords.end();
    });
}

bool containsSpread(std::span<const std::string> words, std::span<const std::string> phrase) {
    // A one-word phrase has no gap to hold another word, and the contained match has dealt with it
    // already.
    if (phrase.size() < 2 || !namesTheDay(phrase)) return false;
    for (std::size_t at = 0; at < words.size(); ++at) {
        if (words[at] == phrase.front() && continuesSpread(words, at + 1, phrase.subspan(1))) return true;
    }
    return false;
}

// True when the heading begins with the phrase and has at most three words more. "deposits for
// this month" fits "deposits" (4 <= 1 + 3), "deposits made during the month" does not (5 > 4). The
// size check comes before `std::equal`, which would otherwise read past the end of a shorter
// heading.
bool leads(std::span<const std::string> words, std::span<const std::string> phrase) {
    return !phrase.empty() && phrase.size() <= words.size() && words.size() <= phrase.size() + 3 &&
           std::equal(phrase.begin(), phrase.end(), words.begin());
}
}  // namespace

std::optional<SectionKind> classifySection(std::string_view text) {
    const std::vector<std::string> words = TextFold::words(text);
    // The limit counts numeric words as well, since they are removed only afterwards. A longer
    // line is taken for running text, not a heading.
    if (words.empty() || words.size() > 9) return std::nullopt;

    std::vector<std::string> heading;
    for (const auto& word : words) {
        if (StatementLabels::isContentWord(word)) heading.push_back(word);
    }

    // Only the exact match reads the heading without its "continued" ending.
    std::string joined = PhraseWords::join(heading);
    // The endings come off one after the other, so "withdrawals cont continued" also becomes
    // "withdrawals". The leading space keeps a heading that is nothing but "continued" from
    // becoming empty.
    removeEnding(joined, " continued");
    removeEnding(joined, " cont");
    removeEnding(joined, " continuation");

    const auto& table = sectionTable();
    // The one pass that reads all six lists, and the only way to reach the posted kind.
    for (const SectionEntry& section : table) {
        for (const std::string_view phrase : section.texts) {
            if (phrase == joined) return section.kind;
        }
    }
    // Daily, pending and ignore phrases count anywhere in the heading. This has to run before the
    // leading match: "deposits pending" is a pending section, though it begins with a credits
    // phrase.
    for (const SectionEntry& section : std::span(table).first(3)) {
        for (const auto& phrase : section.phrases) {
            if (PhraseWords::containsRun(heading, phrase)) return section.kind;
        }
    }
    // A daily-balance phrase with a word inside it («Daily ending balance»), so that the
    // section's pairs of dates and balances are never read as rows.
    for (const auto& phrase : table.front().phrases) {
        if (containsSpread(heading, phrase)) return SectionKind::daily;
    }
    // Credits, then debits. The posted list is left out, so "transactions for march" matches
    // nothing and gives no value.
    for (const SectionEntry& section : std::span(table).subspan(3, 2)) {
        for (const auto& phrase : section.phrases) {
            if (leads(heading, phrase)) return section.kind;
        }
    }
    return std::nullopt;
}
}  // namespace mirovan
