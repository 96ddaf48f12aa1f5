#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <pango/pango.h>

#include "messages/render/AttributedText.h"

namespace pelliton::PangoText {
struct LayoutDeleter {
    void operator()(PangoLayout* layout) const noexcept { g_object_unref(layout); }
};

/// A Pango layout of part of an attributed text with the maps between its UTF-16 units and the
/// layout's UTF-8 bytes (which hold the isolate controls put back around direction runs).
struct Layout {
    std::unique_ptr<PangoLayout, LayoutDeleter> layout{};
    std::vector<int> byteOfUnit{};           // for each unit of the range, then its end
    std::vector<std::int64_t> unitOfByte{};  // for each byte, then the end

    /// The byte range of units [start, end) of the range.
    [[nodiscard]] int byteAt(std::int64_t unit) const { return byteOfUnit[static_cast<std::size_t>(unit)]; }
};

/// The thread's Pango context: fonts at absolute sizes in points, hint metrics off, unrounded
/// glyph positions.
[[nodiscard]] PangoContext* threadContext();
/// A layout of `range` without wrapping; `direction` sets the base direction, none lets the
/// first strong character decide. Hyphens are never inserted.
[[nodiscard]] Layout makeLayout(const AttributedText& text, TextRange range,
                                std::optional<WritingDirection> direction,
                                PangoContext* context = threadContext());
/// The thread's context of one base direction, set up as the thread's and never changed: a
/// layout on it stays as made while it waits to be drawn.
[[nodiscard]] PangoContext* directionContext(WritingDirection direction);
/// The logical width of the layout in points.
[[nodiscard]] double width(PangoLayout* layout);
/// A Pango font description of the font.
[[nodiscard]] PangoFontDescription* fontDescription(const Font& font);
}  // namespace pelliton::PangoText
