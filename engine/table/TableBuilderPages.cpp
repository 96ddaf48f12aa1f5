#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

#include "engine/table/TableBuilder.h"
#include "platform/Unicode.h"

namespace mirovan::TableBuilder {
namespace {
bool isLineBreak(char32_t c) {
    return platform::Unicode::isSpaceOrLineBreak(c) && !platform::Unicode::isSpaceOrTab(c);
}

/// True when the text holds something besides white space; line breaks count as visible,
/// as the white-space set used here does not contain them.
bool hasVisibleText(std::string_view text) {
    const std::u32string scalars = platform::Unicode::decode(text);
    return std::any_of(scalars.begin(), scalars.end(), [](char32_t c) {
        return !platform::Unicode::isWhiteSpace(c) || isLineBreak(c);
    });
}

double height(const TextItem& word) { return word.rect.maxY() - word.rect.minY(); }
double width(const TextItem& word) { return word.rect.maxX() - word.rect.minX(); }
double centreX(const TextItem& word) { return (word.rect.minX() + word.rect.maxX()) / 2; }
double centreY(const TextItem& word) { return (word.rect.minY() + word.rect.maxY()) / 2; }

/// A line group while one page's words are grouped.
struct Acc {
    std::vector<TextItem> items;
    TextItem last;
    std::vector<double> hs;
    double medianHeight = 0;  // upper median of `hs`, kept as words join
};

constexpr double bandHeight = 1.5;
}  // namespace

double upperMedian(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::vector<TextItem> usableItems(std::span<const TextItem> words) {
    std::vector<TextItem> usable;
    for (const TextItem& word : words) {
        if (hasVisibleText(word.text) && height(word) > 0) usable.push_back(word);
    }
    return usable;
}

double skewScore(std::span<const TextItem> words, double slope) {
    if (words.empty()) return 0;
    double top = std::numeric_limits<double>::infinity();
    for (const TextItem& word : words) top = std::min(top, centreY(word));
    const double origin = top - 60;
    std::unordered_map<std::int64_t, double> bins;
    for (const TextItem& word : words) {
        const double level = centreY(word) - slope * centreX(word) - origin;
        bins[static_cast<std::int64_t>(std::floor(level / bandHeight))] += 1;
    }
    double score = 0;
    for (const auto& [bin, count] : bins) score += count * count;
    return score;
}

double skewSlope(std::span<const TextItem> words) {
    if (words.size() < 12) return 0;
    double best = 0;
    double bestScore = skewScore(words, 0);
    // Prefer a clearly better score; between near-equal ones, the gentler slope.
    for (double slope = -0.055; slope <= 0.055; slope += 0.0008) {
        const double score = skewScore(words, slope);
        if (score > 1.02 * bestScore || (score > bestScore && std::abs(slope) < std::abs(best))) {
            best = slope;
            bestScore = score;
        }
    }
    return best;
}

std::vector<TextItem> deskew(std::vector<TextItem> words) {
    const double slope = skewSlope(words);
    if (std::abs(slope) <= 0.0015 || std::abs(slope) >= 0.06) return words;
    for (TextItem& word : words) {
        const double x = centreX(word);
        const double y = centreY(word);
        const double w = width(word);
        const double h = height(word);
        word.rect = Rect{.x = x + slope * y - w / 2, .y = y - slope * x - h / 2, .width = w, .height = h};
    }
    return words;
}

std::vector<std::vector<TextItem>> groupLines(std::vector<TextItem> words) {
    std::stable_sort(words.begin(), words.end(), [](const TextItem& a, const TextItem& b) {
        return a.rect.minX() < b.rect.minX();
    });
    std::vector<Acc> groups;
    for (TextItem& word : words) {
        Acc* chosen = nullptr;
        double chosenDy = 0;
        for (Acc& group : groups) {
            const double tolerance = std::max(height(word), group.medianHeight);
            const double dy = std::abs(centreY(word) - centreY(group.last));
            const double overlap = group.last.rect.maxX() - word.rect.minX();
            const double narrow = std::min(width(word), width(group.last));
            if (dy <= 0.45 * tolerance && overlap <= 0.35 * narrow && (chosen == nullptr || dy < chosenDy)) {
                chosen = &group;
                chosenDy = dy;
            }
        }
        if (chosen != nullptr) {
            chosen->hs.push_back(height(word));
            chosen->medianHeight = upperMedian(chosen->hs);
            chosen->last = word;
            chosen->items.push_back(std::move(word));
        } else {
            const double h = height(word);
            groups.push_back(Acc{.items = {word}, .last = word, .hs = {h}, .medianHeight = h});
        }
    }
    std::vector<std::vector<TextItem>> lines;
    lines.reserve(groups.size());
    for (Acc& group : groups) lines.push_back(std::move(group.items));
    return lines;
}

std::vector<Line> pageLines(const ExtractedPage& page) {
    std::vector<TextItem> words = usableItems(page.items);
    if (page.scanned) words = deskew(std::move(words));
    std::vector<Line> lines;
    for (auto& group : groupLines(splitGluedTokens(std::move(words)))) {
        lines.push_back(makeLine(page.index, std::move(group)));
    }
    std::stable_sort(
        lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.midY < b.midY; });
    return lines;
}
}  // namespace mirovan::TableBuilder
