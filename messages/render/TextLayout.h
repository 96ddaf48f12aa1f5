#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "messages/render/AttributedText.h"
#include "platform/Enum.h"

namespace pelliton {
/// Where lines may break: at suggested line breaks (clusters for a word wider than the line), or
/// at grapheme-cluster boundaries only.
enum class BreakMode { word, cluster };

[[nodiscard]] std::string_view rawValue(BreakMode mode);

/// One typeset line; `range` indexes `text`, which is the typeset string or, for texts over
/// 4,096 units, the chunk of it that holds the line.
struct LaidLine {
    std::shared_ptr<const AttributedText> text{};
    TextRange range{};
    double width = 0;  // up to the last non-white character, never below 0
    double ascent = 0;
    double descent = 0;
    double leading = 0;
};

namespace TextLayout {
/// The leading a row gives `line`, half above and half below its glyphs: at least 2 points.
[[nodiscard]] inline double rowLeading(const LaidLine& line) { return std::max(2.0, line.leading); }
/// The height of a row holding `line`, in whole points.
[[nodiscard]] inline double rowHeight(const LaidLine& line) {
    return std::ceil(line.ascent + line.descent + rowLeading(line));
}

/// Texts up to this many UTF-16 units are typeset whole (and may be recorded on a tape).
inline constexpr std::int64_t chunkLength = 4096;

/// Breaks the whole text into lines at most `width` points wide where the text allows; every
/// line holds at least one unit, the ranges tile each chunk and no cluster is split.
[[nodiscard]] std::vector<LaidLine> typesetLines(const std::shared_ptr<const AttributedText>& text,
                                                 BreakMode mode, double width);
/// The direction of the first strong character from `start` to the end of its paragraph: 0
/// left-to-right, 1 right-to-left, 2 none.
[[nodiscard]] int firstStrongDirection(std::int64_t start, const std::u16string& text);
/// The base direction of the paragraph holding `index`: its paragraph style, else its first
/// strong character, else none.
[[nodiscard]] std::optional<WritingDirection> paragraphDirection(const AttributedText& text,
                                                                 std::int64_t index);
}  // namespace TextLayout
}  // namespace pelliton

template <>
inline constexpr std::array platform::allCases<pelliton::BreakMode>{pelliton::BreakMode::word,
                                                                    pelliton::BreakMode::cluster};
