/*
 * Breaks a sentence into bold lines for a box and tells whether a set of sentences fits; the check
 * typesets through the function that supplies the lines, so both see the same breaks.
 */
#include "messages/render/UnavailableBox.h"

#include <memory>

#include "messages/render/AttributedText.h"
#include "messages/render/Ink.h"

namespace pelliton::UnavailableBox {
std::vector<LaidLine> lines(std::string_view sentence, const Fonts& fonts, double width) {
    return TextLayout::typesetLines(
        std::make_shared<const AttributedText>(attributedText(sentence, fonts.metaBold, Ink::black)),
        BreakMode::word,
        width - 8);
}

bool holds(const std::vector<std::string_view>& sentences, const Fonts& fonts, double width, double height) {
    // At 8 points or less the margins leave no room for text, so even an empty list of sentences
    // fails.
    if (width <= 8) return false;
    for (const std::string_view sentence : sentences) {
        double total = 0;
        for (const LaidLine& line : lines(sentence, fonts, width)) {
            if (line.width > width - 8) return false;
            total += TextLayout::rowHeight(line);
        }
        if (total > height) return false;
    }
    return true;
}
}  // namespace pelliton::UnavailableBox
