#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "engine/records/TextItem.h"

namespace mirovan::TableBuilder {
/// Sorts the values by the numbers `key` gives them; values with equal keys keep their
/// order. Each value is moved once, by its sorted key, and not at all when the values are
/// already in order.
template <class Value, class Key>
void stableSortByKey(std::vector<Value>& values, Key key) {
    const auto byKey = [&](const Value& a, const Value& b) { return key(a) < key(b); };
    if (std::any_of(
            values.begin(), values.end(), [&](const Value& value) { return std::isnan(key(value)); })) {
        // NaN has no place in the order: the sort decides, as it always has.
        std::stable_sort(values.begin(), values.end(), byKey);
        return;
    }
    if (std::is_sorted(values.begin(), values.end(), byKey)) return;
    // Ties broken by position: the one order a stable sort gives.
    std::vector<std::pair<double, std::size_t>> keys;
    keys.reserve(values.size());
    for (std::size_t index = 0; index < values.size(); ++index) keys.emplace_back(key(values[index]), index);
    std::sort(keys.begin(), keys.end());
    // Position i takes the value at keys[i].second: follow each cycle of that permutation,
    // holding one value aside, so no second vector of values is needed.
    constexpr std::size_t placed = static_cast<std::size_t>(-1);
    for (std::size_t start = 0; start < values.size(); ++start) {
        if (keys[start].second == placed || keys[start].second == start) continue;
        Value held = std::move(values[start]);
        std::size_t at = start;
        while (keys[at].second != start) {
            const std::size_t from = keys[at].second;
            values[at] = std::move(values[from]);
            keys[at].second = placed;
            at = from;
        }
        values[at] = std::move(held);
        keys[at].second = placed;
    }
}

/// The positions of the words in the order `stableSortByLeftEdge` gives them, leaving the
/// words where they are.
inline std::vector<std::size_t> leftEdgeOrder(const std::vector<TextItem>& words) {
    // Each word's edge with its position, read once: ties broken by position give the one
    // order a stable sort gives.
    std::vector<std::pair<double, std::size_t>> keys;
    keys.reserve(words.size());
    bool hasNaN = false;
    for (std::size_t index = 0; index < words.size(); ++index) {
        keys.emplace_back(words[index].rect.minX(), index);
        hasNaN = hasNaN || std::isnan(keys.back().first);
    }
    std::vector<std::size_t> order(words.size());
    if (hasNaN) {
        // The same comparisons in the same sort as `stableSortByKey` makes: the same order.
        const auto edge = [&](std::size_t index) { return words[index].rect.minX(); };
        for (std::size_t index = 0; index < order.size(); ++index) order[index] = index;
        std::stable_sort(
            order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return edge(a) < edge(b); });
        return order;
    }
    // Edges already in order leave the positions in order too.
    const auto byEdge = [](const std::pair<double, std::size_t>& a, const std::pair<double, std::size_t>& b) {
        return a.first < b.first;
    };
    if (!std::is_sorted(keys.begin(), keys.end(), byEdge)) std::sort(keys.begin(), keys.end());
    for (std::size_t index = 0; index < keys.size(); ++index) order[index] = keys[index].second;
    return order;
}

/// Sorts words by left edge; words with equal left edges keep their order.
inline void stableSortByLeftEdge(std::vector<TextItem>& words) {
    stableSortByKey(words, [](const TextItem& word) { return word.rect.minX(); });
}
}  // namespace mirovan::TableBuilder
