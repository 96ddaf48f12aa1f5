/*
 * Finds where grapheme clusters begin and end in a text and stretches spans outward to those
 * edges. The string_view functions convert to UTF-16 and hand over to their UTF16 twins, so
 * offsets count UTF-16 units, not bytes of the input. Both twins borrow one ICU iterator per
 * thread and must set it to their text before asking it anything. Widening clamps each span to the
 * text, moves both ends to cluster edges, then sorts and merges what is left.
 */
#include "messages/bundle/GraphemeRanges.h"

#include <algorithm>
#include <limits>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>

#include "messages/bundle/detail/UTF16Text.h"
#include "platform/Fatal.h"

namespace pelliton::GraphemeRanges {
namespace {
/// ICU break iterators are not shared between threads: each thread clones one built once.
icu::BreakIterator& characterIterator() {
    // The language runs this initialiser once even when several threads arrive together. The root
    // locale keeps the cluster rules independent of the user's language.
    static const std::unique_ptr<icu::BreakIterator> prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> iterator(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) platform::fatal("grapheme ranges: no character break iterator");
        return iterator;
    }();
    thread_local const std::unique_ptr<icu::BreakIterator> iterator(prototype->clone());
    return *iterator;
}
}  // namespace

std::vector<std::int64_t> boundariesUTF16(const icu::UnicodeString& text) {
    std::vector<std::int64_t> result;
    result.reserve(static_cast<std::size_t>(text.length()) / 2 + 2);
    result.push_back(0);
    // An empty text has the single boundary 0. For "e", a combining acute and "x" the result is 0,
    // 2, 3, as the accent shares the letter's cluster.
    if (text.isEmpty()) return result;
    icu::BreakIterator& iterator = characterIterator();
    iterator.setText(text);
    for (int32_t end = iterator.next(); end != icu::BreakIterator::DONE; end = iterator.next())
        result.push_back(end);
    iterator.setText(icu::UnicodeString());
    return result;
}

std::vector<std::int64_t> boundaries(std::string_view text) { return boundariesUTF16(detail::toUTF16(text)); }

std::vector<TextSpan> widenUTF16(const std::vector<TextSpan>& spans, const icu::UnicodeString& text) {
    const std::int64_t length = text.length();
    if (length < 1 || spans.empty()) return {};
    // Only the cluster edges around each span are looked up, so widening costs no pass over
    // a long text.
    icu::BreakIterator& iterator = characterIterator();
    iterator.setText(text);
    // ICU moves an offset inside a surrogate pair to the pair's start first; snap it here so
    // an end inside a pair goes forward.
    const auto startAtOrBefore = [&](std::int64_t offset) -> std::int64_t {
        const int32_t position = text.getChar32Start(static_cast<int32_t>(offset));
        if (iterator.isBoundary(position)) return position;
        // preceding returns DONE, which is -1, when it finds no boundary; max turns that into the
        // start of the text.
        return std::max(iterator.preceding(position), 0);
    };
    const auto endAtOrAfter = [&](std::int64_t offset) -> std::int64_t {
        const int32_t position = text.getChar32Limit(static_cast<int32_t>(offset));
        if (iterator.isBoundary(position)) return position;
        const int32_t next = iterator.following(position);
        return next == icu::BreakIterator::DONE ? length : next;
    };
    std::vector<TextSpan> kept;
    kept.reserve(spans.size());
    for (const TextSpan& span : spans) {
        // Saturating: a span may come from stored data with any 64-bit values.
        const std::int64_t spanLength = std::max<std::int64_t>(span.length, 0);
        // A negative length has become zero, so the subtraction from the maximum cannot overflow,
        // and a span that would run past 64 bits ends at the maximum instead.
        const std::int64_t end = span.location > std::numeric_limits<std::int64_t>::max() - spanLength
                                     ? std::numeric_limits<std::int64_t>::max()
                                     : span.location + spanLength;
        if (end < 0) continue;
        // In a text of 10 units, location -3 with length 5 ends at 2 and is cut to 0..2, while
        // location 12 clamps to 10 and is dropped as empty.
        const std::int64_t lower = std::clamp<std::int64_t>(span.location, 0, length);
        const std::int64_t upper = std::min(end, length);
        if (lower >= upper) continue;
        const std::int64_t start = startAtOrBefore(lower);
        const std::int64_t stop = endAtOrAfter(upper);
        kept.push_back({start, stop - start});
    }
    iterator.setText(icu::UnicodeString());
    std::stable_sort(kept.begin(), kept.end(), [](const TextSpan& left, const TextSpan& right) {
        return left.location < right.location;
    });
    std::vector<TextSpan> merged;
    for (const TextSpan& span : kept) {
        // Relies on the sort above. Touching spans join too: {0, 2} and {2, 3} become {0, 5}.
        // Taking the larger end keeps a span nested in the previous one from shortening it.
        if (!merged.empty() && merged.back().end() >= span.location) {
            merged.back().length = std::max(merged.back().end(), span.end()) - merged.back().location;
        } else {
            merged.push_back(span);
        }
    }
    return merged;
}

std::vector<TextSpan> widen(const std::vector<TextSpan>& spans, std::string_view text) {
    if (spans.empty() || text.empty()) return {};
    return widenUTF16(spans, detail::toUTF16(text));
}
}  // namespace pelliton::GraphemeRanges
