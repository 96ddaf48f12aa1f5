#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <unicode/unistr.h>

#include "messages/bundle/TextSpan.h"

/// UTF-16 spans snapped outward to whole grapheme clusters, so no output cuts a character,
/// an emoji sequence or a letter with its accents in half.
namespace pelliton::GraphemeRanges {
/// 0, then the UTF-16 offset after each grapheme cluster; the last is the text's length.
[[nodiscard]] std::vector<std::int64_t> boundaries(std::string_view text);
/// `boundaries` of text already held as UTF-16.
[[nodiscard]] std::vector<std::int64_t> boundariesUTF16(const icu::UnicodeString& text);
/// The spans clamped to the text, widened to cluster boundaries, sorted by location and merged
/// where they overlap or touch; empty and wholly outside spans are dropped.
[[nodiscard]] std::vector<TextSpan> widen(const std::vector<TextSpan>& spans, std::string_view text);
/// `widen` over text already held as UTF-16.
[[nodiscard]] std::vector<TextSpan> widenUTF16(const std::vector<TextSpan>& spans,
                                               const icu::UnicodeString& text);
}  // namespace pelliton::GraphemeRanges
