#include "engine/reading/DocumentLanguages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/Cancellation.h"

namespace mirovan {
namespace {
thread_local DocumentLanguages* installed = nullptr;

bool tracing() { return std::getenv("MIROVAN_DEBUG_OCR") != nullptr; }

void trace(const std::string& line) { std::fwrite(line.data(), 1, line.size(), stderr); }

/// Digits, amounts and dates read alike in every language; only words with letters tell.
bool hasLetters(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        const auto lower = static_cast<unsigned char>(byte | 0x20);
        return byte >= 0x80 || (lower >= 'a' && lower <= 'z');
    });
}

double meanConfidence(std::span<const RecognisedWord> words) {
    double sum = 0;
    for (const RecognisedWord& word : words) sum += word.lineConfidence;
    return sum / static_cast<double>(words.size());
}
}  // namespace

DocumentLanguages::Scope::Scope(DocumentLanguages* languages)
    : m_previous(std::exchange(installed, languages)) {}

DocumentLanguages::Scope::~Scope() { installed = m_previous; }

DocumentLanguages::DocumentLanguages(std::string all) : m_all(std::move(all)) {}

std::shared_ptr<DocumentLanguages> DocumentLanguages::fixed(std::string languages) {
    auto document = std::make_shared<DocumentLanguages>(languages);
    document->m_learnt = std::move(languages);
    return document;
}

DocumentLanguages* DocumentLanguages::current() { return installed; }

DocumentLanguages::Plan DocumentLanguages::plan() {
    const std::lock_guard lock(m_mutex);
    if (!m_learnt.empty()) return Plan{.languages = m_learnt};
    if (m_learning) return Plan{.languages = m_all.substr(0, m_all.find('+')), .provisional = true};
    m_learning = true;
    return Plan{.languages = m_all, .learning = true};
}

std::string DocumentLanguages::settled() {
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait(lock, platform::currentStopToken(), [this] { return !m_learning; }))
        throw platform::Cancelled();
    return m_learnt;
}

void DocumentLanguages::learn(std::span<const RecognisedWord> words) {
    std::vector<std::pair<std::string, std::size_t>> counts;  // in order of first use
    std::size_t lettered = 0;
    for (const RecognisedWord& word : words) {
        if (word.language.empty() || !hasLetters(word.text)) continue;
        ++lettered;
        const auto found = std::find_if(
            counts.begin(), counts.end(), [&](const auto& count) { return count.first == word.language; });
        if (found == counts.end()) {
            counts.emplace_back(word.language, 1);
        } else {
            ++found->second;
        }
    }
    std::string learnt;
    if (lettered >= wordsToLearnFrom) {
        std::stable_sort(
            counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        for (const auto& [language, count] : counts) {
            if (static_cast<double>(count) < keptShare * static_cast<double>(lettered)) break;
            if (!learnt.empty()) learnt += '+';
            learnt += language;
        }
    }
    {
        const std::lock_guard lock(m_mutex);
        m_learning = false;
        if (!learnt.empty()) m_learnt = learnt;
        if (!words.empty()) m_firstConfidence = meanConfidence(words);
    }
    m_changed.notify_all();
    if (tracing() && !learnt.empty()) {
        trace("ocr languages " + learnt + " learnt from " + std::to_string(lettered) + " words\n");
    }
}

std::string DocumentLanguages::learntOrAll() const {
    const std::lock_guard lock(m_mutex);
    return m_learnt.empty() ? m_all : m_learnt;
}

void DocumentLanguages::giveUpLearning() {
    {
        const std::lock_guard lock(m_mutex);
        m_learning = false;
    }
    m_changed.notify_all();
}

bool DocumentLanguages::readsPoorly(std::span<const RecognisedWord> words) const {
    double learnt = 0;
    {
        const std::lock_guard lock(m_mutex);
        learnt = m_firstConfidence;
    }
    const bool poorly = words.empty() || meanConfidence(words) < learnt - poorConfidenceMargin;
    if (tracing()) {
        trace("ocr confidence " + std::to_string(words.empty() ? 0 : meanConfidence(words)) + " against " +
              std::to_string(learnt) + (poorly ? ": read again with every language\n" : "\n"));
    }
    return poorly;
}
}  // namespace mirovan
