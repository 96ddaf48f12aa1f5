/*
 * Ties a message's redaction to its text through UTF-16 ranges, search terms and a SHA-256 of the
 * text. `forSelection` and `forWords` build a redaction and stamp the hash; `resolve` compares it
 * with the current text and keeps, finds again or drops the ranges; `textRanges` and
 * `redactedSubstrings` turn the outcome into spans and strings. With `redactText` set and
 * `wordsOnly` clear, an empty range list means the whole text, so dropping ranges hides more, not
 * less. `textRanges` does not look at the hash, so `resolve` has to run first when the text may
 * have changed.
 */
#include "messages/bundle/RedactionResolution.h"

#include <algorithm>
#include <variant>

#include "messages/bundle/GraphemeRanges.h"
#include "messages/bundle/RedactionMatcher.h"
#include "messages/bundle/RedactionTerms.h"
#include "messages/bundle/detail/UTF16Text.h"
#include "platform/Unicode.h"

namespace pelliton {
std::string displayText(const Message& message) {
    if (!message.text.empty()) return message.text;
    return message.recoveredText.value_or(std::string());
}

namespace RedactionResolution {
std::pair<Redaction, bool> resolve(const Redaction& redaction, const Message& message) {
    const std::string text = displayText(message);
    Redaction result = redaction;
    // A words-only redaction gets its ranges here, then becomes an ordinary range redaction
    // stamped with the current hash, so resolving it again on the same text changes nothing.
    if (redaction.wordsOnly) {
        result.setRanges(RedactionMatcher::intRanges(redaction.terms, text));
        // Without a match `redactText` must go off, because empty ranges with it on would black
        // out the whole text.
        result.redactText = redaction.redactText && !result.ranges().empty();
        result.textSHA256 = sha256Hex(text);
        result.wordsOnly = false;
        return {result, false};
    }
    if (!redaction.redactText || redaction.ranges().empty()) return {result, false};
    const std::string hash = sha256Hex(text);
    // An absent stored hash never equals `hash`, so such a redaction goes on to the checks below.
    if (redaction.textSHA256 == hash) return {result, false};
    const auto fallBack = [&] {
        result.setRanges({});
        result.textSHA256 = hash;
        return std::pair{result, true};
    };
    // Without terms the ranges cannot be searched for. A stored hash that differs proves the text
    // changed; with no hash, the ranges are kept only if all lie inside the text. In a text of 10
    // units, 4 to 12 does not fit and the whole text is hidden.
    if (redaction.terms.empty()) {
        if (redaction.textSHA256) return fallBack();
        const auto length = static_cast<std::int64_t>(platform::Unicode::utf16Length(text));
        const bool fits =
            std::all_of(redaction.ranges().begin(), redaction.ranges().end(), [&](const auto& range) {
                return range.lowerBound() >= 0 && range.upperBound() <= length;
            });
        if (fits) return {result, false};
        return fallBack();
    }
    std::vector<HalfOpenRange> found = RedactionMatcher::intRanges(redaction.terms, text);
    if (found.empty()) return fallBack();
    result.setRanges(std::move(found));
    result.textSHA256 = hash;
    return {result, false};
}

Redaction forSelection(const Message& message, const std::vector<HalfOpenRange>& ranges,
                       bool redactAttachments) {
    const std::string text = displayText(message);
    const icu::UnicodeString wide = detail::toUTF16(text);
    Redaction result(message.evidenceID, ranges, true, redactAttachments);
    result.wordsOnly = false;
    result.textSHA256 = sha256Hex(text);
    for (const HalfOpenRange& range : ranges) {
        // Such a range yields no term, yet it stays in `result`, which received `ranges`
        // unfiltered.
        if (range.lowerBound() < 0 || range.lowerBound() == range.upperBound() ||
            range.upperBound() > wide.length())
            continue;
        const std::string piece = detail::toUTF8(wide.tempSubStringBetween(
            static_cast<int32_t>(range.lowerBound()), static_cast<int32_t>(range.upperBound())));
        if (std::holds_alternative<std::string>(RedactionMatcher::validate(piece))) continue;
        const std::string key = platform::Unicode::nfc(piece);
        // Compared in NFC, so the same word in composed and decomposed form is listed once, in the
        // spelling selected first.
        const bool listed =
            std::any_of(result.terms.begin(), result.terms.end(), [&](const std::string& term) {
                return platform::Unicode::nfc(term) == key;
            });
        if (!listed) result.terms.push_back(piece);
    }
    return result;
}

Redaction forWords(const std::vector<std::string>& words, const Message& message, bool redactAttachments) {
    Redaction result(message.evidenceID, {}, true, redactAttachments);
    result.wordsOnly = true;
    result.textSHA256 = sha256Hex(displayText(message));
    for (const std::string& word : words) {
        if (std::holds_alternative<RedactionMatcher::Accepted>(RedactionMatcher::validate(word)))
            result.terms.push_back(word);
    }
    return result;
}

std::vector<TextSpan> textRanges(const Redaction& redaction, std::string_view text) {
    if (!redaction.redactText || text.empty()) return {};
    const icu::UnicodeString wide = detail::toUTF16(text);
    if (wide.length() < 1) return {};
    std::vector<TextSpan> spans;
    for (const HalfOpenRange& range : redaction.ranges())
        spans.push_back({range.lowerBound(), range.upperBound() - range.lowerBound()});
    // No ranges means everything: a text of 5 units gives the single span {0, 5}.
    if (spans.empty()) spans.push_back({0, wide.length()});
    return GraphemeRanges::widenUTF16(spans, wide);
}

std::vector<std::string> redactedSubstrings(const Redaction* redaction, std::string_view text) {
    if (redaction == nullptr) return {};
    std::vector<std::string> pieces;
    if (redaction->redactText) {
        const icu::UnicodeString wide = detail::toUTF16(text);
        for (const TextSpan& span : textRanges(*redaction, text)) {
            pieces.push_back(detail::toUTF8(
                wide.tempSubString(static_cast<int32_t>(span.location), static_cast<int32_t>(span.length))));
        }
    }
    // The terms are added even when `redactText` is off, so they are still hidden in the texts
    // that hang off the message.
    pieces.insert(pieces.end(), redaction->terms.begin(), redaction->terms.end());
    return uniqueNonBlankStrings(pieces);
}

// The pointer leads into `redactions` and is valid only while that entry exists.
const Redaction* find(const std::map<std::string, Redaction>& redactions, const std::string& id) {
    const auto found = redactions.find(id);
    return found == redactions.end() ? nullptr : &found->second;
}

std::string blanked(std::string_view text, const std::vector<std::string>& hidden,
                    const RedactionTerms& terms) {
    // The pieces are searched in the scrubbed result, not in `text`, because the spans must fit
    // the string they are applied to.
    std::string result = terms.scrub(text);
    if (hidden.empty() || result.empty()) return result;
    const RedactionTerms hiddenTerms(hidden);
    return ExportScrubber::replace(hiddenTerms.ranges(result), result, ExportScrubber::replacement);
}
}  // namespace RedactionResolution
}  // namespace pelliton
