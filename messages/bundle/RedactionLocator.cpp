/*
 * Searches the parts of one message for redaction terms and reports the ranges found in each part.
 * locate builds one matcher from the terms and visits the text, recovered text, earlier versions
 * and reactions in that order, leaving out parts without a hit; matchCounts sums its result.
 */
#include "messages/bundle/RedactionLocator.h"

#include "messages/bundle/RedactionMatcher.h"

namespace pelliton::RedactionLocator {
std::vector<Match> locate(const std::vector<std::string>& terms, const Message& message) {
    const RedactionMatcher matcher(terms);
    std::vector<Match> matches;
    // Empty when no terms were given or all were rejected.
    if (matcher.keys().empty()) return matches;
    const auto visit = [&](Place place, const std::string& text) {
        if (text.empty()) return;
        std::vector<HalfOpenRange> ranges;
        for (const TextSpan& span : matcher.ranges(text)) ranges.emplace_back(span.location, span.end());
        if (!ranges.empty()) matches.push_back({place, std::move(ranges)});
    };
    visit({Place::Kind::text, 0}, message.text);
    // A recovered text identical to the text is skipped, so that matchCounts does not count the
    // same words twice.
    if (message.recoveredText && *message.recoveredText != message.text)
        visit({Place::Kind::recoveredText, 0}, *message.recoveredText);
    for (std::size_t index = 0; index < message.previousVersions.size(); ++index)
        visit({Place::Kind::earlierVersion, static_cast<std::int64_t>(index)},
              message.previousVersions[index].text);
    for (std::size_t index = 0; index < message.reactions.size(); ++index)
        visit({Place::Kind::reaction, static_cast<std::int64_t>(index)}, message.reactions[index]);
    return matches;
}

std::vector<Match> locate(const std::string& term, const Message& message) {
    return locate(std::vector<std::string>{term}, message);
}

std::pair<std::int64_t, std::int64_t> matchCounts(const std::vector<std::string>& terms,
                                                  const Message& message) {
    std::pair<std::int64_t, std::int64_t> counts{0, 0};
    for (const Match& match : locate(terms, message)) {
        // Ranges that touch have been merged by the matcher, so the term "ab" in "abab" counts
        // once.
        const auto count = static_cast<std::int64_t>(match.ranges.size());
        switch (match.place.kind) {
            case Place::Kind::text:
            case Place::Kind::recoveredText: counts.first += count; break;
            case Place::Kind::earlierVersion: counts.second += count; break;
            case Place::Kind::reaction: break;
        }
    }
    return counts;
}
}  // namespace pelliton::RedactionLocator
