#pragma once

#include <string_view>
#include <vector>

#include "messages/render/Fonts.h"
#include "messages/render/TextLayout.h"

/// The box the page drawer draws where a picture laid out for a page cannot be drawn after all:
/// its sentence in `metaBold`, broken at words to the box's width less 4 points each side.
namespace pelliton::UnavailableBox {
/// The sentence's lines in a box `width` points wide.
[[nodiscard]] std::vector<LaidLine> lines(std::string_view sentence, const Fonts& fonts, double width);
/// True when a box of `width` x `height` points shows each sentence whole: every line within the
/// width, all lines within the height.
[[nodiscard]] bool holds(const std::vector<std::string_view>& sentences, const Fonts& fonts, double width,
                         double height);
}  // namespace pelliton::UnavailableBox
