#include "engine/table/TableBuilder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/table/LeftEdgeOrder.h"
#include "engine/table/TableBuilderDetail.h"
#include "platform/Unicode.h"

namespace mirovan::TableBuilder::detail {
namespace {
bool isLineBreak(char32_t c) {
    return platform::Unicode::isSpaceOrLineBreak(c) && !platform::Unicode::isSpaceOrTab(c);
}

/// True when the text holds something besides white space; line breaks count as visible,
/// as the white-space set used here does not contain them.
bool hasVisibleText(std::string_view text) {
    // Most words start with a printable ASCII character other than the space, which no white
    // space set holds.
    if (!text.empty() && text.front() > ' ' && text.front() < 0x7F) return true;
    // In plain ASCII only the space and the tab are white space that is not a line break.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return text.find_first_not_of(" \t") != std::string_view::npos;
    }
    const std::u32string scalars = platform::Unicode::decode(text);
    return std::any_of(scalars.begin(), scalars.end(), [](char32_t c) {
        return !platform::Unicode::isWhiteSpace(c) || isLineBreak(c);
    });
}

/// A recognised word's box reaches at most this share of its height over its neighbour's.
constexpr double boxReachPerHeight = 0.3;

double height(const TextItem& word) { return word.rect.maxY() - word.rect.minY(); }
double width(const TextItem& word) { return word.rect.maxX() - word.rect.minX(); }
double centreX(const TextItem& word) { return (word.rect.minX() + word.rect.maxX()) / 2; }
double centreY(const TextItem& word) { return (word.rect.minY() + word.rect.maxY()) / 2; }

/// What a word is compared with in a line group being gathered, kept apart from the words
/// so the groups scan quickly.
struct GroupProbe {
    double medianHeight = 0;  // upper median of the group's word heights
    bool hasNaN = false;      // some word's height is NaN, so the heights are not kept sorted
    // Of the last word:
    double centreY = 0;
    double maxX = 0;
    double width = 0;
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
    usable.reserve(words.size());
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
    // The words are visited from left to right, and each moves once, into its group.
    const std::vector<std::size_t> order = leftEdgeOrder(words);
    // Each group's words in joining order; they become the lines.
    std::vector<std::vector<TextItem>> groups;
    // The lists below are needed only while a page is grouped: each thread keeps them, and
    // their room, from page to page.
    thread_local std::vector<GroupProbe> probes;
    // Per group, its words' heights sorted, while none is NaN.
    thread_local std::vector<std::vector<double>> ascendingHeights;
    // The groups whose last word has a centre, by that centre: a word only fits a group
    // within 0.45 of the largest height seen of its centre. Groups without a centre (NaN)
    // fit no word.
    thread_local std::vector<std::pair<double, std::size_t>> byCentre;
    probes.clear();
    byCentre.clear();
    for (std::vector<double>& heights : ascendingHeights) heights.clear();
    const auto centreOrder = [](const std::pair<double, std::size_t>& a,
                                const std::pair<double, std::size_t>& b) {
        return a.first < b.first || (a.first == b.first && a.second < b.second);
    };
    double tallest = 0;  // the largest height of a grouped word, NaN aside
    for (const std::size_t position : order) {
        const TextItem& word = words[position];
        const double wordHeight = height(word);
        const double wordCentre = centreY(word);
        const double wordMinX = word.rect.minX();
        const double wordMaxX = word.rect.maxX();
        const double wordWidth = width(word);
        std::size_t chosen = probes.size();
        double chosenDy = 0;
        // The chosen group's entry in `byCentre` when the search below met it, else the end.
        auto chosenEntry = byCentre.end();
        const auto consider = [&](std::size_t index) {
            const GroupProbe& group = probes[index];
            const double tolerance = std::max(wordHeight, group.medianHeight);
            const double dy = std::abs(wordCentre - group.centreY);
            const double overlap = group.maxX - wordMinX;
            const double narrow = std::min(wordWidth, group.width);
            // The nearest centre wins; on equal distance the group opened first.
            if (dy <= 0.45 * tolerance && overlap <= 0.35 * narrow &&
                (chosen == probes.size() || dy < chosenDy || (dy == chosenDy && index < chosen))) {
                chosen = index;
                chosenDy = dy;
                return true;
            }
            return false;
        };
        const double reach = 0.45 * std::max(wordHeight, tallest);
        if (std::isfinite(wordCentre) && std::isfinite(reach)) {
            // A margin far above rounding keeps every group the comparison above accepts.
            const double margin = 1e-9 * (std::abs(wordCentre) + reach);
            const auto first = std::lower_bound(byCentre.begin(),
                                                byCentre.end(),
                                                std::pair{wordCentre - reach - margin, std::size_t{0}},
                                                centreOrder);
            for (auto entry = first; entry != byCentre.end() && entry->first <= wordCentre + reach + margin;
                 ++entry) {
                if (consider(entry->second)) chosenEntry = entry;
            }
        } else if (!std::isnan(wordCentre) && !std::isnan(wordHeight)) {
            for (std::size_t index = 0; index < probes.size(); ++index) consider(index);
        }
        if (chosen == probes.size()) {
            // Room for a typical line's words at once, rather than growing word by word; eleven
            // words stay below 1 KiB, which the allocator serves from its quick small-size lists.
            constexpr std::size_t typicalLineWords = 11;
            groups.emplace_back();
            groups.back().reserve(typicalLineWords);
            probes.emplace_back();
            if (ascendingHeights.size() < groups.size())
                ascendingHeights.emplace_back().reserve(typicalLineWords);
        }
        std::vector<TextItem>& group = groups[chosen];
        GroupProbe& probe = probes[chosen];
        const bool joins = !group.empty();
        group.push_back(std::move(words[position]));
        probe.hasNaN = probe.hasNaN || std::isnan(wordHeight);
        if (probe.hasNaN) {
            // NaN has no place in the order: the sort of the heights in joining order
            // decides, as it always has.
            std::vector<double> heights;
            for (const TextItem& member : group) heights.push_back(height(member));
            probe.medianHeight = upperMedian(std::move(heights));
        } else {
            auto& sorted = ascendingHeights[chosen];
            sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), wordHeight), wordHeight);
            probe.medianHeight = sorted[sorted.size() / 2];
        }
        const std::pair entry{wordCentre, chosen};
        if (joins && !std::isnan(probe.centreY)) {
            // Each group has one entry: the one the search met, if it met it.
            auto at =
                chosenEntry != byCentre.end()
                    ? chosenEntry
                    : std::lower_bound(
                          byCentre.begin(), byCentre.end(), std::pair{probe.centreY, chosen}, centreOrder);
            if (std::isnan(wordCentre)) {
                byCentre.erase(at);
            } else {
                // Words of one line mostly share their centre: the entry rarely moves far.
                *at = entry;
                for (; at != byCentre.begin() && centreOrder(*at, *(at - 1)); --at)
                    std::iter_swap(at, at - 1);
                for (; at + 1 != byCentre.end() && centreOrder(*(at + 1), *at); ++at)
                    std::iter_swap(at, at + 1);
            }
        } else if (!std::isnan(wordCentre)) {
            byCentre.insert(std::upper_bound(byCentre.begin(), byCentre.end(), entry, centreOrder), entry);
        }
        if (!std::isnan(wordHeight)) tallest = std::max(tallest, wordHeight);
        probe.centreY = wordCentre;
        probe.maxX = wordMaxX;
        probe.width = wordWidth;
    }
    // A page of unusually many lines leaves no lasting room behind.
    constexpr std::size_t keptGroups = 1024;
    if (ascendingHeights.size() > keptGroups) {
        ascendingHeights.resize(keptGroups);
        ascendingHeights.shrink_to_fit();
        probes = {};
        byCentre = {};
    }
    return groups;
}

std::vector<std::vector<TextItem>> groupRecognisedLines(std::vector<TextItem> words) {
    // A recognised word's box is drawn from its text line's baseline and letter height, which
    // the recogniser may misjudge for a line of one short word ("J" of "TO J BLOGGS"): its
    // centre then lies off its row's by more than the centres of a PDF's line ever do, though
    // its box still lies mostly within the row. A line's band runs from the upper median of its
    // words' tops to that of their bottoms, so one such word does not move it.
    struct Band {
        std::vector<double> tops;  // sorted
        std::vector<double> bottoms;
        double lastMaxX = 0;
        double lastWidth = 0;
    };
    std::vector<std::vector<TextItem>> groups;
    std::vector<Band> bands;
    for (const std::size_t position : leftEdgeOrder(words)) {
        TextItem& word = words[position];
        const double top = word.rect.minY();
        const double bottom = word.rect.maxY();
        std::size_t chosen = bands.size();
        double most = 0;
        for (std::size_t index = 0; index < bands.size(); ++index) {
            const Band& band = bands[index];
            // Words that overlap side by side belong to different lines, as with a PDF's words; but
            // a box may reach over the next word's by a share of the letters' height, however
            // narrow that word: "Loyer" boxed wide over the "1" of "1 234".
            const double reach =
                std::max(0.35 * std::min(width(word), band.lastWidth), boxReachPerHeight * (bottom - top));
            if (band.lastMaxX - word.rect.minX() > reach) continue;
            const double bandTop = band.tops[band.tops.size() / 2];
            const double bandBottom = band.bottoms[band.bottoms.size() / 2];
            const double overlap = std::min(bottom, bandBottom) - std::max(top, bandTop);
            // A box that only grazes a line, as a word of the next row boxed a little tall may,
            // is no word of it.
            if (!(overlap >= 0.5 * std::min(bottom - top, bandBottom - bandTop))) continue;
            if (overlap > most) {
                most = overlap;
                chosen = index;
            }
        }
        if (chosen == bands.size()) {
            groups.emplace_back();
            bands.emplace_back();
        }
        Band& band = bands[chosen];
        band.tops.insert(std::upper_bound(band.tops.begin(), band.tops.end(), top), top);
        band.bottoms.insert(std::upper_bound(band.bottoms.begin(), band.bottoms.end(), bottom), bottom);
        band.lastMaxX = word.rect.maxX();
        band.lastWidth = width(word);
        groups[chosen].push_back(std::move(word));
    }
    return groups;
}

std::vector<Line> pageLines(const ExtractedPage& page) {
    std::vector<TextItem> words = usableItems(page.items);
    if (page.scanned) words = deskew(std::move(words));
    std::vector<Line> lines;
    words = splitGluedTokens(std::move(words));
    std::vector<std::vector<TextItem>> groups =
        page.scanned ? groupRecognisedLines(std::move(words)) : groupLines(std::move(words));
    lines.reserve(groups.size());
    for (auto& group : groups) {
        lines.push_back(makeLine(page.index, std::move(group)));
    }
    stableSortByKey(lines, [](const Line& line) { return line.midY; });
    return lines;
}
}  // namespace mirovan::TableBuilder::detail
