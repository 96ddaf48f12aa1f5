#include "engine/table/TableBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/table/TBPatterns.h"
#include "engine/table/TableBuilderDetail.h"

namespace mirovan::TableBuilder::detail {
namespace {
constexpr double bodyIndent = 0.15;         // line heights right of the description boundary
constexpr std::size_t occupancyShare = 50;  // a bin needs more than one body line in this many
constexpr std::size_t bridgedShare = 20;    // a gap holds while at most one line in this many crosses it
// Tables are a page wide; far-off coordinates of a damaged page must not size the bins.
constexpr double maxColumnBinWidth = 20000.0;

bool isMoneyLike(const Phrase& phrase) {
    // `isMoney` answers `endsWithMoney` for the whole text, which is its own last piece
    // when it has no space.
    return phrase.isMoney || (phrase.wordCount < 3 && phrase.text.find(' ') != std::string::npos &&
                              TBPatterns::lastPieceIsMoney(phrase.text));
}

bool isFinite(const PhraseEdges& phrase) { return std::isfinite(phrase.minX) && std::isfinite(phrase.maxX); }

double distanceToSpan(const ColumnSpan& span, double x) {
    return std::min(std::abs(x - span.minX), std::abs(x - span.maxX));
}

}  // namespace

bool isBodyLine(const Line& line, std::size_t index, const std::set<std::size_t>& dailySet,
                double descriptionBoundary) {
    if (dailySet.contains(index)) return false;
    if (line.dateIdx) return true;
    const double left = line.phrases.empty() ? 0 : line.phrases.front().minX;
    return left >= descriptionBoundary + bodyIndent * line.h && (line.tableMoney || line.headerMask < 2);
}

std::vector<ColumnSpan> columnSpans(std::span<const Phrase> phrases, std::size_t lineCount, double gap) {
    std::vector<PhraseEdges> edges;
    edges.reserve(phrases.size());
    for (const Phrase& phrase : phrases)
        edges.push_back(PhraseEdges{.minX = phrase.minX, .maxX = phrase.maxX});
    return columnSpansOfEdges(edges, lineCount, gap);
}

std::vector<ColumnSpan> columnSpansOfEdges(std::span<const PhraseEdges> phrases, std::size_t lineCount,
                                           double gap, BridgedGaps bridged) {
    // 1. One-point bins from the leftmost to the rightmost phrase edge.
    double x0 = std::numeric_limits<double>::infinity();
    double x1 = -std::numeric_limits<double>::infinity();
    for (const PhraseEdges& phrase : phrases) {
        if (!isFinite(phrase)) continue;
        x0 = std::min(x0, phrase.minX);
        x1 = std::max(x1, phrase.maxX);
    }
    if (!std::isfinite(x0) || !std::isfinite(x1)) return {};
    const double width = std::clamp(std::ceil(x1 - x0), 0.0, maxColumnBinWidth);
    const auto lastBin = static_cast<std::size_t>(width) + 1;
    // 2. Every phrase counts in the bins it covers. A phrase spans many bins: it marks where its
    // run starts and ends, and one pass adds the marks up into the counts.
    std::vector<std::ptrdiff_t> changes(lastBin + 2, 0);
    for (const PhraseEdges& phrase : phrases) {
        if (!isFinite(phrase)) continue;
        const double from = std::max(std::floor(phrase.minX - x0), 0.0);
        const double to = std::min(static_cast<double>(lastBin), std::ceil(phrase.maxX - x0));
        if (to < from) continue;
        ++changes[static_cast<std::size_t>(from)];
        --changes[static_cast<std::size_t>(to) + 1];
    }
    std::vector<std::size_t> counts(lastBin + 1, 0);
    std::ptrdiff_t covering = 0;
    for (std::size_t bin = 0; bin <= lastBin; ++bin) {
        covering += changes[bin];
        counts[bin] = static_cast<std::size_t>(covering);
    }

    // 3.–4. Runs of occupied bins, closed by `gap` empty bins, are the columns.
    const std::size_t threshold = lineCount / occupancyShare;
    const std::size_t bridgeLimit = lineCount / bridgedShare;
    std::vector<ColumnSpan> spans;
    bool inRun = false;
    std::size_t runStart = 0;
    std::size_t lastOccupied = 0;
    std::size_t emptyBins = 0;
    const auto addSpan = [&](std::size_t first, std::size_t last) {
        spans.push_back(ColumnSpan{.minX = x0 + static_cast<double>(first) - 1,
                                   .maxX = x0 + static_cast<double>(last) + 1,
                                   .header = {}});
    };
    const auto closeRun = [&] {
        inRun = false;
        std::size_t partStart = runStart;
        if (bridged == BridgedGaps::holdWhenFew && bridgeLimit > threshold) {
            // Parted at each stretch of `gap` bins that few lines cover between bins many cover.
            std::optional<std::size_t> lastBusy;
            std::size_t fewBins = 0;
            for (std::size_t bin = runStart; bin <= lastOccupied; ++bin) {
                if (counts[bin] <= bridgeLimit) {
                    if (lastBusy) ++fewBins;
                    continue;
                }
                if (lastBusy && static_cast<double>(fewBins) >= gap) {
                    addSpan(partStart, *lastBusy);
                    partStart = bin;
                }
                lastBusy = bin;
                fewBins = 0;
            }
        }
        addSpan(partStart, lastOccupied);
    };
    for (std::size_t bin = 0; bin <= lastBin; ++bin) {
        if (counts[bin] > threshold) {
            if (!inRun) runStart = bin;
            inRun = true;
            lastOccupied = bin;
            emptyBins = 0;
        } else if (inRun && static_cast<double>(++emptyBins) >= gap) {
            closeRun();
        }
    }
    if (inRun) closeRun();
    return spans;
}

std::size_t columnIndex(std::span<const ColumnSpan> spans, double x) {
    for (std::size_t index = 0; index < spans.size(); ++index) {
        if (spans[index].minX <= x && x <= spans[index].maxX) return index;
    }
    std::size_t nearest = 0;
    for (std::size_t index = 1; index < spans.size(); ++index) {
        if (distanceToSpan(spans[index], x) < distanceToSpan(spans[nearest], x)) nearest = index;
    }
    return nearest;
}

namespace {
/// `rowCells` of a line, or of a line whose phrases hand their texts over (`LineRef` is
/// `Line`): a phrase that fills its cell alone moves its text there instead of copying it.
template <class LineRef>
std::vector<std::string> cellsOf(LineRef& line, std::span<const ColumnSpan> spans) {
    // Each cell is its texts joined with single spaces; a space comes before every text
    // that follows a non-empty start.
    const auto append = [](std::string& cell, std::string_view text) {
        if (!cell.empty()) cell += ' ';
        cell += text;
    };
    std::vector<std::string> cells(spans.size());
    std::vector<std::string> pieces;
    std::vector<bool> hasPiece;
    for (auto& phrase : line.phrases) {
        // Amounts are right-aligned: the right end names their column. A phrase within one
        // column goes there whether or not it is an amount.
        const std::size_t right = columnIndex(spans, phrase.maxX - 0.5);
        const std::size_t left = columnIndex(spans, phrase.minX + 0.5);
        if (left == right || isMoneyLike(phrase)) {
            if constexpr (!std::is_const_v<LineRef>) {
                if (cells[right].empty()) {
                    cells[right] = std::move(phrase.text);
                    continue;
                }
            }
            append(cells[right], phrase.text);
            continue;
        }
        pieces.assign(spans.size(), std::string());
        hasPiece.assign(spans.size(), false);
        for (const TextItem& word : line.wordsOf(phrase)) {
            const std::size_t column = columnIndex(spans, (word.rect.minX() + word.rect.maxX()) / 2);
            append(pieces[column], word.text);
            hasPiece[column] = true;
        }
        for (std::size_t column = 0; column < spans.size(); ++column) {
            if (hasPiece[column]) append(cells[column], pieces[column]);
        }
    }
    return cells;
}
}  // namespace

std::vector<std::string> rowCells(const Line& line, std::span<const ColumnSpan> spans) {
    return cellsOf<const Line>(line, spans);
}

std::vector<std::string> takeRowCells(Line& line, std::span<const ColumnSpan> spans) {
    return cellsOf<Line>(line, spans);
}
}  // namespace mirovan::TableBuilder::detail
