#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "messages/render/AttributedText.h"

/// What of a text the exhibit can draw. A scalar that no installed font has, a noncharacter, a
/// control or an unpaired surrogate is drawn as U+FFFD; a grapheme cluster keeps its first
/// `maxClusterScalars` scalars, so one letter under thousands of marks costs the layout no more
/// than a short cluster. Both are counted as characters that could not be drawn.
namespace pelliton::DrawableText {
inline constexpr char32_t replacement = 0xFFFD;
/// A base and 64 marks.
inline constexpr std::int64_t maxClusterScalars = 65;

/// U+FDD0 to U+FDEF and the last two scalars of every plane.
[[nodiscard]] constexpr bool isNoncharacter(char32_t scalar) {
    return (scalar >= 0xFDD0 && scalar <= 0xFDEF) || (scalar & 0xFFFE) == 0xFFFE;
}
/// True when some installed font has a glyph for the scalar, as the layout's font fallback
/// finds it (answers are kept per thread).
[[nodiscard]] bool hasGlyph(char32_t scalar);

/// One scalar of a range as it is drawn.
struct Scalar {
    std::int64_t unit = 0;  // its first UTF-16 unit, from the start of the text
    int units = 1;
    char32_t drawn = 0;    // what the layout receives; `replacement` for one it cannot draw
    bool dropped = false;  // past the cluster's bound: the layout does not receive it
    [[nodiscard]] bool undrawable(char32_t original) const { return dropped || drawn != original; }
};

/// Calls `visit(scalar, original)` for every scalar of `range`, in order. Clusters are counted
/// from the range's start, which callers keep at a cluster boundary.
template <class Visit>
void forEachScalar(const std::u16string& text, TextRange range, Visit visit);

/// The scalars of `range` drawn as U+FFFD or dropped; paragraph separators are never drawn and
/// never counted.
[[nodiscard]] std::int64_t undrawableCount(const std::u16string& text, TextRange range);
/// The text with every noncharacter replaced by U+FFFD, for the PDF's document information.
[[nodiscard]] std::string withoutNoncharacters(std::string_view text);

namespace detail {
/// The scalar at `index` (an unpaired surrogate reads as the surrogate itself) and its units.
char32_t scalarAt(const std::u16string& text, std::size_t index, std::size_t end, int& units);
/// What the layout receives for `scalar`.
char32_t drawnScalar(char32_t scalar);
/// The end of each grapheme cluster of the range that holds more than `maxClusterScalars`
/// scalars, with the unit where its dropped part starts; empty when none does.
struct LongCluster {
    std::int64_t dropFrom = 0;
    std::int64_t end = 0;
};
std::vector<LongCluster> longClusters(const std::u16string& text, TextRange range);
}  // namespace detail

template <class Visit>
void forEachScalar(const std::u16string& text, TextRange range, Visit visit) {
    const auto end = static_cast<std::size_t>(range.end());
    const std::vector<detail::LongCluster> longOnes = detail::longClusters(text, range);
    std::size_t next = 0;
    for (auto index = static_cast<std::size_t>(range.location); index < end;) {
        int units = 1;
        const char32_t original = detail::scalarAt(text, index, end, units);
        const auto unit = static_cast<std::int64_t>(index);
        while (next < longOnes.size() && longOnes[next].end <= unit) ++next;
        const bool dropped = next < longOnes.size() && unit >= longOnes[next].dropFrom;
        visit(
            Scalar{.unit = unit, .units = units, .drawn = detail::drawnScalar(original), .dropped = dropped},
            original);
        index += static_cast<std::size_t>(units);
    }
}
}  // namespace pelliton::DrawableText
