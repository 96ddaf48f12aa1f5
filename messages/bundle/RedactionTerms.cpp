/*
 * Finds redaction terms in UTF-8 text and replaces them, doing the search and the cutting in
 * UTF-16. `RedactionTerms::scrub` and `ExportScrubber::scrub` share one path: `termSpans` gets the
 * spans from the matcher and `ExportScrubber::replace` rebuilds the text around them. The two list
 * helpers at the end drop repeats by comparing NFC forms while returning the strings as passed.
 */
#include "messages/bundle/RedactionTerms.h"

#include <unordered_set>

#include "messages/bundle/GraphemeRanges.h"
#include "messages/bundle/detail/UTF16Text.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
std::vector<TextSpan> termSpans(const RedactionMatcher& matcher, const icu::UnicodeString& text) {
    return GraphemeRanges::widenUTF16(matcher.rangesUTF16(text), text);
}

std::string scrubbed(const RedactionMatcher& matcher, std::string_view text) {
    if (matcher.keys().empty() || text.empty()) return std::string(text);
    const icu::UnicodeString wide = detail::toUTF16(text);
    const std::vector<TextSpan> spans = termSpans(matcher, wide);
    // Text without a match is returned byte for byte, with no trip through UTF-16 and back.
    if (spans.empty()) return std::string(text);
    return ExportScrubber::replace(spans, text, ExportScrubber::replacement);
}
}  // namespace

std::vector<TextSpan> RedactionTerms::ranges(std::string_view text) const {
    if (isEmpty() || text.empty()) return {};
    return termSpans(matcher, detail::toUTF16(text));
}

bool RedactionTerms::matches(std::string_view text) const { return !isEmpty() && !ranges(text).empty(); }

std::string RedactionTerms::scrub(std::string_view text) const { return scrubbed(matcher, text); }

std::optional<std::string> RedactionTerms::scrubOptional(const std::optional<std::string>& text) const {
    if (!text) return std::nullopt;
    return scrub(std::string_view(*text));
}

Participant RedactionTerms::scrubParticipant(const Participant& participant) const {
    // With no accepted term the participant is returned as it came; otherwise only the two text
    // fields of the copy change.
    if (isEmpty()) return participant;
    Participant result = participant;
    result.handle = scrub(std::string_view(participant.handle));
    result.displayName = scrubOptional(participant.displayName);
    return result;
}

std::string ExportScrubber::replace(const std::vector<TextSpan>& spans, std::string_view text,
                                    std::string_view replacement) {
    if (spans.empty()) return std::string(text);
    const icu::UnicodeString wide = detail::toUTF16(text);
    const icu::UnicodeString replacementText = detail::toUTF16(replacement);
    icu::UnicodeString result;
    // `position` is the end of the last replaced span. In "call Ann now" the span {5, 3} copies
    // "call ", adds the replacement and moves `position` to 8, and the tail " now" follows. Spans
    // out of order would copy text twice.
    std::int64_t position = 0;
    for (const TextSpan& span : spans) {
        if (position < span.location) {
            result.append(
                wide, static_cast<int32_t>(position), static_cast<int32_t>(span.location - position));
        }
        result.append(replacementText);
        position = span.end();
    }
    // The length INT32_MAX stands for the rest of the string, as ICU cuts it to what is there.
    if (position < wide.length()) result.append(wide, static_cast<int32_t>(position), INT32_MAX);
    return detail::toUTF8(result);
}

std::string ExportScrubber::scrub(std::string_view text) const { return scrubbed(terms.matcher, text); }

std::vector<std::string> uniqueNonBlankStrings(const std::vector<std::string>& strings) {
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    for (const std::string& string : strings) {
        // Trimming serves only this test; a string that is kept retains its outer spaces.
        if (platform::Unicode::trimWhiteSpace(string).empty()) continue;
        if (seen.insert(platform::Unicode::nfc(string)).second) result.push_back(string);
    }
    return result;
}

// Unlike `uniqueNonBlankStrings`, this keeps a blank string, once per distinct form.
std::vector<std::string> uniqueStrings(const std::vector<std::string>& strings) {
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    for (const std::string& string : strings) {
        if (seen.insert(platform::Unicode::nfc(string)).second) result.push_back(string);
    }
    return result;
}
}  // namespace pelliton
