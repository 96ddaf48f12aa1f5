#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/records/ExtractedPage.h"
#include "engine/records/TextItem.h"

namespace mirovan::testing {
/// Points per character of a synthetic word: wide enough that neighbours need explicit gaps.
inline constexpr double characterWidth = 6.0;
inline constexpr double wordHeight = 10.0;

/// A word whose left edge is `x` and whose top edge is `y`, 6 points per character wide.
inline TextItem word(std::string text, double x, double y = 100, double height = wordHeight) {
    const double width = characterWidth * static_cast<double>(text.size());
    return TextItem{.text = std::move(text), .rect = {.x = x, .y = y, .width = width, .height = height}};
}

/// Words placed left to right from x 40, each `gap` points after the previous one.
inline std::vector<TextItem> spaced(const std::vector<std::string>& texts, double gap, double y = 100) {
    std::vector<TextItem> words;
    double x = 40;
    for (const std::string& text : texts) {
        words.push_back(word(text, x, y));
        x = words.back().rect.maxX() + gap;
    }
    return words;
}

/// One printed row: each word's text with its left edge.
using Row = std::vector<std::pair<std::string, double>>;

/// A page whose rows stand 14 points apart from y 100.
inline ExtractedPage page(const std::vector<Row>& rows, std::int64_t index = 0, bool scanned = false) {
    ExtractedPage built{
        .index = index, .size = {.width = 612, .height = 792}, .items = {}, .scanned = scanned};
    double y = 100;
    for (const Row& row : rows) {
        for (const auto& [text, x] : row) {
            TextItem item = word(text, x, y);
            item.page = index;
            built.items.push_back(std::move(item));
        }
        y += 14;
    }
    return built;
}
}  // namespace mirovan::testing
