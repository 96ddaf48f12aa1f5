/*
 * Cuts text into words at spaces, puts words back together, and searches word lists whole word by
 * whole word, never inside one.
 */
#include "engine/text/PhraseWords.h"

#include <algorithm>

namespace mirovan::PhraseWords {
std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        // After the last space `find` gives npos; capped to the size, `end + 1` ends the loop
        // instead of wrapping to 0.
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string join(std::span<const std::string> words) {
    std::string joined;
    for (const auto& word : words) {
        if (!joined.empty()) joined += ' ';
        joined += word;
    }
    return joined;
}

bool containsRun(std::span<const std::string> words, std::span<const std::string> run) {
    // Without this check an empty run would match, since `std::equal` holds for empty ranges.
    if (run.empty() || run.size() > words.size()) return false;
    for (std::size_t start = 0; start + run.size() <= words.size(); ++start) {
        if (std::equal(run.begin(), run.end(), words.begin() + static_cast<std::ptrdiff_t>(start)))
            return true;
    }
    return false;
}
}  // namespace mirovan::PhraseWords
