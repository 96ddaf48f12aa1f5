/*
 * Settles which languages the pictures of one document are read in, learning them from an early
 * picture so that later ones need not try every language. Pictures take numbered turns; the lowest
 * unfinished turn teaches, while the others read provisionally through `plan` or wait in `settle`.
 * `learn` publishes the result or passes the role on, `weighAgainst` adjusts the confidence mark
 * after a second reading, and `readsPoorly` compares later readings with that mark. The shared
 * state sits behind one mutex, and `m_changed` wakes the waiters; the document and turn in force
 * are kept per thread.
 */
#include "engine/reading/DocumentLanguages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/Cancellation.h"
#include "platform/Unicode.h"

namespace mirovan {
namespace {
// Thread-local, so a new thread starts with neither: work handed to another thread needs a `Scope`
// built there from the `Turn`.
thread_local DocumentLanguages* installed = nullptr;
thread_local std::optional<std::size_t> installedTurn;

bool tracing() { return std::getenv("MIROVAN_DEBUG_OCR") != nullptr; }

// One `fwrite` per line, so lines from several threads do not mix midway.
void trace(const std::string& line) { std::fwrite(line.data(), 1, line.size(), stderr); }

/// Digits, amounts and dates read alike in every language; only words with letters tell.
bool hasLetters(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        const auto lower = static_cast<unsigned char>(byte | 0x20);
        return byte >= 0x80 || (lower >= 'a' && lower <= 'z');
    });
}

/// True when `text` holds a letter outside plain ASCII ("ø", "é").
bool hasLettersBeyondASCII(std::string_view text) {
    const std::u32string scalars = platform::Unicode::decode(text);
    return std::any_of(scalars.begin(), scalars.end(), [](char32_t scalar) {
        return scalar >= 0x80 && platform::Unicode::isAlphabetic(scalar);
    });
}

// `words` must not be empty, or this divides zero by zero; callers check first.
double meanConfidence(std::span<const RecognisedWord> words) {
    double sum = 0;
    for (const RecognisedWord& word : words) sum += word.lineConfidence;
    return sum / static_cast<double>(words.size());
}
}  // namespace

// Installs a document without a turn, and keeps what was installed before so that scopes can nest;
// they must end in reverse order on the thread that opened them.
DocumentLanguages::Scope::Scope(DocumentLanguages* languages)
    : m_previous(std::exchange(installed, languages)),
      m_previousTurn(std::exchange(installedTurn, std::nullopt)) {}

DocumentLanguages::Scope::Scope(const Turn* turn)
    : m_previous(std::exchange(installed, turn != nullptr ? &turn->document() : nullptr)),
      m_previousTurn(
          std::exchange(installedTurn, turn != nullptr ? std::optional(turn->number()) : std::nullopt)) {}

DocumentLanguages::Scope::~Scope() {
    installed = m_previous;
    installedTurn = m_previousTurn;
}

DocumentLanguages::DocumentLanguages(std::string all) : m_all(std::move(all)) {}

// Filling `m_learnt` up front makes `plan` and `settle` answer with these languages at once, with
// no teacher.
std::shared_ptr<DocumentLanguages> DocumentLanguages::fixed(std::string languages) {
    auto document = std::make_shared<DocumentLanguages>(languages);
    document->m_learnt = std::move(languages);
    return document;
}

DocumentLanguages* DocumentLanguages::current() { return installed; }

std::shared_ptr<const DocumentLanguages::Turn> DocumentLanguages::takeTurn() {
    return installed != nullptr ? std::make_shared<const Turn>(*installed) : nullptr;
}

std::optional<std::size_t> DocumentLanguages::currentTurn() { return installedTurn; }

// The number is the turn's index in `m_finished`, so size and append share one lock. Only a
// reference is kept: the document must outlive the turn.
DocumentLanguages::Turn::Turn(DocumentLanguages& document) : m_document(document), m_number(0) {
    const std::lock_guard lock(document.m_mutex);
    m_number = document.m_finished.size();
    document.m_finished.push_back(false);
}

// Also runs when reading throws, so an abandoned turn cannot leave others waiting for it to teach.
DocumentLanguages::Turn::~Turn() { m_document.finish(m_number); }

// Never waits. With "eng+deu" and nothing learnt, the teacher gets "eng+deu" and any other turn
// gets "eng" provisionally; without a "+", `substr` yields the whole string.
DocumentLanguages::Plan DocumentLanguages::plan(std::size_t turn) {
    const std::lock_guard lock(m_mutex);
    if (!m_learnt.empty()) return Plan{.languages = m_learnt};
    if (turn == m_teacher) return Plan{.languages = m_all, .learning = true};
    return Plan{.languages = m_all.substr(0, m_all.find('+')), .provisional = true};
}

// Blocks until languages are learnt or this turn becomes the teacher. The wait returns false only
// when a stop is requested with neither true, hence `Cancelled`.
DocumentLanguages::Plan DocumentLanguages::settle(std::size_t turn) {
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait(
            lock, platform::currentStopToken(), [&] { return !m_learnt.empty() || m_teacher == turn; }))
        throw platform::Cancelled();
    if (!m_learnt.empty()) return Plan{.languages = m_learnt};
    return Plan{.languages = m_all, .learning = true};
}

void DocumentLanguages::learn(std::size_t turn, std::span<const RecognisedWord> words) {
    struct Count {
        std::string language;
        std::size_t words = 0;
        bool showsOwnLetters = false;
    };
    std::vector<Count> counts;  // in order of first use
    std::size_t lettered = 0;
    for (const RecognisedWord& word : words) {
        if (word.language.empty() || !hasLetters(word.text)) continue;
        ++lettered;
        auto found = std::find_if(counts.begin(), counts.end(), [&](const Count& count) {
            return count.language == word.language;
        });
        // `insert` may reallocate, so its returned iterator replaces the old one.
        if (found == counts.end()) found = counts.insert(counts.end(), Count{.language = word.language});
        ++found->words;
        found->showsOwnLetters = found->showsOwnLetters || hasLettersBeyondASCII(word.text);
    }
    // Of words in plain Latin letters, whichever model read the word before reads the next one
    // too, so such words say little of their language: beside the first preferred one, a language
    // is learnt where some of its words hold letters beyond them ("Srl" was read "Sri" by one
    // learnt from names alone).
    const std::string_view preferred = std::string_view(m_all).substr(0, m_all.find('+'));
    std::string learnt;
    if (lettered >= wordsToLearnFrom) {
        // The early `break` below relies on this descending order; being stable, the sort leaves
        // ties in order of first use.
        std::stable_sort(
            counts.begin(), counts.end(), [](const Count& a, const Count& b) { return a.words > b.words; });
        for (const Count& count : counts) {
            if (static_cast<double>(count.words) < keptShare * static_cast<double>(lettered)) break;
            if (count.language != preferred && !count.showsOwnLetters) continue;
            if (!learnt.empty()) learnt += '+';
            learnt += count.language;
        }
        // A page that shows none of that is in the language that read the most of it.
        if (learnt.empty() && !counts.empty() &&
            static_cast<double>(counts.front().words) >= keptShare * static_cast<double>(lettered))
            learnt = counts.front().language;
    }
    {
        const std::lock_guard lock(m_mutex);
        if (!words.empty()) m_firstConfidence = meanConfidence(words);
        if (!learnt.empty()) {
            m_learnt = learnt;
            // Names the turn whose second reading `readsPoorly` may wait for. The strings are
            // compared whole, so "deu+eng" counts as different from "eng+deu".
            if (learnt != m_all) m_weigher = turn;
        } else if (turn < m_finished.size()) {
            // Having taught nothing, this turn gives up the role at once instead of holding it
            // until its destructor runs.
            m_finished[turn] = true;
            handOnLocked();
        }
    }
    m_changed.notify_all();
    if (tracing() && !learnt.empty()) {
        trace("ocr languages " + learnt + " learnt from " + std::to_string(lettered) + " words\n");
    }
}

// Ignored unless `turn` is the one that taught. The mark only falls: 90 then 86 gives 86, while 90
// then 93 stays 90. An empty reading keeps the mark but still releases the waiters.
void DocumentLanguages::weighAgainst(std::size_t turn, std::span<const RecognisedWord> words) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_weigher != turn) return;
        if (!words.empty()) m_firstConfidence = std::min(m_firstConfidence, meanConfidence(words));
        m_weigher.reset();
    }
    m_changed.notify_all();
}

void DocumentLanguages::finish(std::size_t turn) {
    {
        const std::lock_guard lock(m_mutex);
        // A picture that taught and was not read again leaves its first reading's confidence.
        if (m_weigher == turn) m_weigher.reset();
        // `learn` may have marked the turn already.
        if (turn < m_finished.size() && !m_finished[turn]) {
            m_finished[turn] = true;
            handOnLocked();
        }
    }
    m_changed.notify_all();
}

// Call with `m_mutex` held. Turns can finish out of order, so several may be skipped: from 0,
// finished flags {true, true, false} lead to 2. Past the last, the next turn taken becomes the
// teacher.
void DocumentLanguages::handOnLocked() {
    while (m_teacher < m_finished.size() && m_finished[m_teacher]) ++m_teacher;
}

std::string DocumentLanguages::learntOrAll() const {
    const std::lock_guard lock(m_mutex);
    return m_learnt.empty() ? m_all : m_learnt;
}

// The turn that taught must call `weighAgainst` first, or a low reading here would wait for
// itself.
bool DocumentLanguages::readsPoorly(std::span<const RecognisedWord> words) {
    if (words.empty()) return true;
    const double confidence = meanConfidence(words);
    double learnt = 0;
    {
        // The first page read again in the learnt languages can only lower the mark: a page
        // above it as read in every language needs no wait.
        std::unique_lock lock(m_mutex);
        // If the mark were 90 and the margin 10, a page at 85 passes at once, but one at 78 waits:
        // should the mark drop to 86, the bar becomes 76 and it passes too.
        const auto known = [&] {
            return !m_weigher || confidence >= m_firstConfidence - poorConfidenceMargin;
        };
        if (!m_changed.wait(lock, platform::currentStopToken(), known)) throw platform::Cancelled();
        learnt = m_firstConfidence;
    }
    const bool poorly = confidence < learnt - poorConfidenceMargin;
    if (tracing()) {
        trace("ocr confidence " + std::to_string(confidence) + " against " + std::to_string(learnt) +
              (poorly ? ": read again with every language\n" : "\n"));
    }
    return poorly;
}

bool DocumentLanguages::hasLettersOrDigits(std::string_view text) {
    const std::u32string scalars = platform::Unicode::decode(text);
    return std::any_of(scalars.begin(), scalars.end(), platform::Unicode::isLetterOrDigit);
}

// Words of punctuation alone never count as unsure, however low their confidence.
bool DocumentLanguages::readsUnsurely(const RecognisedWord& word) {
    return word.confidence < sureWordConfidence && hasLettersOrDigits(word.text);
}
}  // namespace mirovan
