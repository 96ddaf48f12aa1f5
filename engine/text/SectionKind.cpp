#include "engine/text/SectionKind.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/records/TextFold.h"
#include "engine/text/StatementLabels.h"
#include "platform/Unicode.h"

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

/// A heading phrase split into its words.
struct HeadingPhrase {
    std::size_t section;  // where its list stands in the matching order
    SectionKind kind;
    std::vector<std::string_view> words;
};

/// The heading phrases, found by their first word; each word's list keeps the matching order.
struct PhraseIndex {
    std::unordered_map<std::string_view, SectionKind> exact;  // the first kind a whole text names
    std::unordered_map<std::string_view, std::vector<HeadingPhrase>> anywhere;  // daily, pending, ignore
    std::unordered_map<std::string_view, std::vector<HeadingPhrase>> leading;   // credits, debits
};

std::vector<std::string_view> wordsOf(std::string_view phrase) {
    std::vector<std::string_view> words;
    for (std::size_t start = 0; start < phrase.size();) {
        const std::size_t end = std::min(phrase.find(' ', start), phrase.size());
        if (end > start) words.push_back(phrase.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

/// The phrases in matching order: daily, pending, ignore, credits, debits, posted.
const PhraseIndex& phraseIndex() {
    static const PhraseIndex index = [] {
        const std::array<std::pair<SectionKind, std::span<const std::string_view>>, 6> sections{{
            {SectionKind::daily, dailyPhrases},
            {SectionKind::pending, pendingPhrases},
            {SectionKind::ignore, ignorePhrases},
            {SectionKind::credits, creditsPhrases},
            {SectionKind::debits, debitsPhrases},
            {SectionKind::posted, postedPhrases},
        }};
        PhraseIndex built;
        for (std::size_t section = 0; section < sections.size(); ++section) {
            const auto& [kind, texts] = sections[section];
            for (const std::string_view text : texts) {
                built.exact.emplace(text, kind);
                std::vector<std::string_view> words = wordsOf(text);
                // Posted headings match only whole; the first three lists anywhere, the next two
                // at the start.
                if (words.empty() || kind == SectionKind::posted) continue;
                auto& byFirstWord = section < 3 ? built.anywhere : built.leading;
                byFirstWord[words.front()].push_back(
                    HeadingPhrase{.section = section, .kind = kind, .words = std::move(words)});
            }
        }
        return built;
    }();
    return index;
}

constexpr std::size_t maxHeadingWords = 9;

void removeEnding(std::string& text, std::string_view ending) {
    if (text.ends_with(ending)) text.resize(text.size() - ending.size());
}

/// The kind the folded content words of a line of at most nine words name.
std::optional<SectionKind> classifyHeading(std::span<const std::string_view> heading) {
    const PhraseIndex& index = phraseIndex();

    // 1. The whole heading; only this reads it without its "continued" ending.
    std::string joined;
    for (const std::string_view word : heading) {
        if (!joined.empty()) joined += ' ';
        joined += word;
    }
    removeEnding(joined, " continued");
    removeEnding(joined, " cont");
    removeEnding(joined, " continuation");
    if (const auto found = index.exact.find(joined); found != index.exact.end()) return found->second;

    // 2. A daily, pending or ignore phrase anywhere: of all that occur, the first listed.
    const HeadingPhrase* anywhere = nullptr;
    for (std::size_t start = 0; start < heading.size(); ++start) {
        const auto listed = index.anywhere.find(heading[start]);
        if (listed == index.anywhere.end()) continue;
        const std::span<const std::string_view> rest = heading.subspan(start);
        for (const HeadingPhrase& phrase : listed->second) {
            if (phrase.words.size() > rest.size() ||
                !std::equal(phrase.words.begin(), phrase.words.end(), rest.begin())) {
                continue;
            }
            if (!anywhere || phrase.section < anywhere->section) anywhere = &phrase;
        }
    }
    if (anywhere) return anywhere->kind;

    // 3. A credits or debits phrase that leads a heading at most three words longer.
    if (heading.empty()) return std::nullopt;
    const auto listed = index.leading.find(heading.front());
    if (listed == index.leading.end()) return std::nullopt;
    for (const HeadingPhrase& phrase : listed->second) {
        if (phrase.words.size() <= heading.size() && heading.size() <= phrase.words.size() + 3 &&
            std::equal(phrase.words.begin(), phrase.words.end(), heading.begin())) {
            return phrase.kind;
        }
    }
    return std::nullopt;
}
}  // namespace

std::optional<SectionKind> classifySection(std::string_view text) {
    std::array<std::string_view, maxHeadingWords> heading;
    std::size_t headingSize = 0;
    if (platform::Unicode::isASCII(text)) {
        // The words `TextFold::words` gives, read in place: most lines that come here are no
        // heading, and reading them without a list of strings keeps their cost down. The
        // content words are those with a letter.
        const auto belongs = [](char c) {
            return platform::Unicode::isASCIILetter(c) || platform::Unicode::isASCIIDigit(c);
        };
        std::size_t wordCount = 0;
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (belongs(text[at]) && (at == 0 || !belongs(text[at - 1]))) ++wordCount;
        }
        if (wordCount == 0 || wordCount > maxHeadingWords) return std::nullopt;
        std::string lowered(text);
        for (char& c : lowered) c = platform::Unicode::asciiLowercased(c);
        const std::string_view folded = lowered;
        for (std::size_t at = 0; at < folded.size();) {
            if (!belongs(folded[at])) {
                ++at;
                continue;
            }
            const std::size_t start = at;
            while (at < folded.size() && belongs(folded[at])) ++at;
            const std::string_view word = folded.substr(start, at - start);
            if (!std::all_of(word.begin(), word.end(), platform::Unicode::isASCIIDigit))
                heading[headingSize++] = word;
        }
        return classifyHeading(std::span(heading).first(headingSize));
    }

    const std::vector<std::string> words = TextFold::words(text);
    if (words.empty() || words.size() > maxHeadingWords) return std::nullopt;
    for (const auto& word : words) {
        if (StatementLabels::isContentWord(word)) heading[headingSize++] = word;
    }
    return classifyHeading(std::span(heading).first(headingSize));
}
}  // namespace mirovan
