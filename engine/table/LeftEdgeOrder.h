#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "engine/records/TextItem.h"

namespace mirovan::TableBuilder {
/// Sorts words by left edge; words with equal left edges keep their order. The words are
/// moved once, by their sorted keys, and not at all when already in order.
inline void stableSortByLeftEdge(std::vector<TextItem>& words) {
    const auto byLeftEdge = [](const TextItem& a, const TextItem& b) {
        return a.rect.minX() < b.rect.minX();
    };
    std::vector<std::pair<double, std::size_t>> keys;
    keys.reserve(words.size());
    for (std::size_t index = 0; index < words.size(); ++index) {
        const double x = words[index].rect.minX();
        if (std::isnan(x)) {
            // NaN has no place in the order: the sort decides, as it always has.
            std::stable_sort(words.begin(), words.end(), byLeftEdge);
            return;
        }
        keys.emplace_back(x, index);
    }
    if (std::is_sorted(words.begin(), words.end(), byLeftEdge)) return;
    std::stable_sort(
        keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TextItem> sorted;
    sorted.reserve(words.size());
    for (const auto& key : keys) sorted.push_back(std::move(words[key.second]));
    words = std::move(sorted);
}
}  // namespace mirovan::TableBuilder
