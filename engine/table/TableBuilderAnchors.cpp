#include "engine/table/TableBuilder.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/table/CheckLists.h"
#include "engine/table/TBPatterns.h"
#include "engine/table/TableBuilderDetail.h"
#include "engine/text/DateParser.h"
#include "engine/text/SectionKind.h"
#include "engine/text/StatementLabels.h"
#include "platform/Unicode.h"

namespace mirovan::TableBuilder::detail {
namespace {
constexpr double dateColumnWindow = 12.0;
constexpr double dateColumnTolerance = 14.0;
constexpr double scannedAlignmentTolerance = 6.0;
constexpr double moneyEdgeGrouping = 4.0;
constexpr double moneyEdgeTolerance = 6.0;
constexpr double repeatedHeaderSimilarity = 0.8;

bool isDated(const Line& line) { return line.dateIdx.has_value(); }

double dateLeftEdge(const Line& line) { return line.phrases[static_cast<std::size_t>(*line.dateIdx)].minX; }

std::size_t anchorCount(const LineAnalysis& analysis) {
    std::size_t total = 0;
    for (const auto& anchors : analysis.anchors) total += anchors.size();
    return total;
}

/// A dated line outside the daily sections whose money stands on it or on one of the next
/// two lines before another dated line; `followingMoney` says which money counts below it. A
/// statement period printed above the table is no row, whatever money follows it.
template <class FollowingMoney>
std::vector<std::size_t> anchorsBy(std::span<const Line> lines, const std::set<std::size_t>& dailySet,
                                   FollowingMoney followingMoney) {
    std::vector<std::size_t> anchors;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const Line& line = lines[index];
        if (!isDated(line) || dailySet.contains(index)) continue;
        bool opensRow = line.hasMoney;
        for (std::size_t next = index + 1; !opensRow && next <= index + 2 && next < lines.size(); ++next) {
            if (isDated(lines[next])) break;
            opensRow = followingMoney(lines[next]);
        }
        if (opensRow && (line.hasMoney || !DateParser::isPeriodLine(line.text))) anchors.push_back(index);
    }
    return anchors;
}

/// Keeps the anchors near the date column, below the statement information of their page.
void keepAnchorsOfTheTable(LineAnalysis& analysis) {
    for (std::size_t page = 0; page < analysis.anchors.size(); ++page) {
        auto& anchors = analysis.anchors[page];
        const auto& lines = analysis.lines[page];
        std::erase_if(anchors, [&](std::size_t index) {
            return index < analysis.tableTops[page] ||
                   std::abs(dateLeftEdge(lines[index]) - analysis.dateColumn) > dateColumnTolerance;
        });
    }
}

// F. Scanned pages whose date column stands apart from the reference page's are moved
// sideways onto it.
void alignScannedPages(LineAnalysis& analysis, std::span<const ExtractedPage> pages) {
    std::size_t reference = 0;
    for (std::size_t page = 1; page < analysis.anchors.size(); ++page) {
        if (analysis.anchors[page].size() > analysis.anchors[reference].size()) reference = page;
    }
    if (analysis.anchors.empty() || analysis.anchors[reference].empty()) return;

    const auto dateEdges = [&](std::size_t page) {
        std::vector<double> edges;
        for (const std::size_t index : analysis.anchors[page])
            edges.push_back(dateLeftEdge(analysis.lines[page][index]));
        return edges;
    };
    const std::optional<double> referenceX = clusterMedian(dateEdges(reference), scannedAlignmentTolerance);
    if (!referenceX) return;
    for (std::size_t page = 0; page < pages.size(); ++page) {
        if (page == reference || !pages[page].scanned) continue;
        const std::optional<double> x = clusterMedian(dateEdges(page), scannedAlignmentTolerance);
        if (!x) continue;
        const double shift = *referenceX - *x;
        if (std::abs(shift) <= 0.5 || std::abs(shift) >= 80) continue;
        for (Line& line : analysis.lines[page]) {
            for (Phrase& phrase : line.phrases) {
                phrase.minX += shift;
                phrase.maxX += shift;
            }
            for (TextItem& word : line.words) word.rect.x += shift;
        }
    }
}

// G. The date column is where most anchors' dates start; anchors far from it go.
bool findDateColumn(LineAnalysis& analysis) {
    std::vector<double> edges;
    for (std::size_t page = 0; page < analysis.anchors.size(); ++page) {
        for (const std::size_t index : analysis.anchors[page])
            edges.push_back(dateLeftEdge(analysis.lines[page][index]));
    }
    const std::optional<double> column = densestMedian(std::move(edges), dateColumnWindow);
    if (!column) return false;
    analysis.dateColumn = *column;
    keepAnchorsOfTheTable(analysis);
    return anchorCount(analysis) > 0;
}

// H. Where descriptions start: after the date when only short numeric references stand
// before it, else at the line's start.
double descriptionBoundary(const LineAnalysis& analysis) {
    const auto isShortReference = [](const Phrase& phrase) {
        const std::u32string scalars = platform::Unicode::decode(phrase.text);
        return platform::Unicode::characterCount(phrase.text) < 21 &&
               std::any_of(scalars.begin(), scalars.end(), platform::Unicode::isNumeric) &&
               phrase.text.find(' ') == std::string::npos;
    };
    std::vector<double> values;
    for (std::size_t page = 0; page < analysis.anchors.size(); ++page) {
        for (const std::size_t index : analysis.anchors[page]) {
            const Line& line = analysis.lines[page][index];
            const auto date = static_cast<std::size_t>(*line.dateIdx);
            const auto before = std::span(line.phrases).first(date);
            const bool afterDate = std::all_of(before.begin(), before.end(), isShortReference);
            values.push_back(afterDate ? line.phrases[date].maxX - 2 : line.phrases.front().minX - 2);
        }
    }
    return upperMedian(std::move(values));
}

/// Money-like: money, or ending with money in fewer than 3 words. Every phrase here comes
/// from `makePhrase`, whose `isMoney` already says whether the whole text is money, so only
/// the last piece of a text with spaces is left to read.
bool isMadeMoneyLike(const Phrase& phrase) {
    return phrase.isMoney || (phrase.wordCount < 3 && phrase.text.find(' ') != std::string::npos &&
                              TBPatterns::lastPieceIsMoney(phrase.text));
}

// I. Money columns: right edges shared by the money of many anchors.
std::vector<double> moneyColumnEdges(const LineAnalysis& analysis) {
    std::vector<double> rightEdges;
    for (std::size_t page = 0; page < analysis.anchors.size(); ++page) {
        for (const std::size_t index : analysis.anchors[page]) {
            for (const Phrase& phrase : analysis.lines[page][index].phrases) {
                if (isMadeMoneyLike(phrase)) rightEdges.push_back(phrase.maxX);
            }
        }
    }
    std::sort(rightEdges.begin(), rightEdges.end());
    std::vector<std::vector<double>> groups;
    for (const double edge : rightEdges) {
        if (groups.empty() || edge > groups.back().back() + moneyEdgeGrouping) groups.emplace_back();
        groups.back().push_back(edge);
    }
    const std::size_t total = anchorCount(analysis);
    std::vector<double> edges;
    for (auto& group : groups) {
        if (total <= 9 || group.size() >= total / 10) edges.push_back(upperMedian(std::move(group)));
    }
    return edges;
}

bool findMoneyColumns(LineAnalysis& analysis) {
    analysis.moneyEdges = moneyColumnEdges(analysis);
    if (analysis.moneyEdges.empty()) return true;
    for (auto& lines : analysis.lines) {
        for (Line& line : lines) {
            line.tableMoney =
                std::any_of(line.phrases.begin(), line.phrases.end(), [&](const Phrase& phrase) {
                    // The edges first: they rule out most phrases without reading the text.
                    return std::any_of(analysis.moneyEdges.begin(),
                                       analysis.moneyEdges.end(),
                                       [&](double edge) {
                                           return std::abs(phrase.maxX - edge) <= moneyEdgeTolerance;
                                       }) &&
                           isMadeMoneyLike(phrase);
                });
        }
    }
    for (std::size_t page = 0; page < analysis.lines.size(); ++page) {
        analysis.anchors[page] = tableRowAnchors(analysis.lines[page], analysis.dailySets[page]);
    }
    keepAnchorsOfTheTable(analysis);
    return anchorCount(analysis) > 0;
}

/// True when a header-like line stands between lines `above` and `below`.
bool headerBetween(std::span<const Line> lines, std::size_t above, std::size_t below) {
    for (std::size_t index = above + 1; index < below; ++index) {
        if (lines[index].headerMask > 1) return true;
    }
    return false;
}

/// True when every amount of `line` ends where the amounts of the rows `run` end.
bool fitsMoneyColumns(const Line& line, std::span<const Line> lines, std::span<const std::size_t> run) {
    std::vector<double> edges;
    for (const std::size_t index : run) {
        for (const Phrase& phrase : lines[index].phrases) {
            if (isMadeMoneyLike(phrase)) edges.push_back(phrase.maxX);
        }
    }
    return std::all_of(line.phrases.begin(), line.phrases.end(), [&](const Phrase& phrase) {
        return !isMadeMoneyLike(phrase) || std::any_of(edges.begin(), edges.end(), [&](double edge) {
            return std::abs(phrase.maxX - edge) <= moneyEdgeTolerance;
        });
    });
}

std::set<std::string> wordSet(std::vector<std::string> words) {
    return std::set<std::string>(std::make_move_iterator(words.begin()),
                                 std::make_move_iterator(words.end()));
}

// G'. Of the header-like lines above the rows, the transactions' header is the one the rows
// below fit. A dated line at the top of a page that another header follows, over more rows, is
// the statement's information (a summary's headings over one row of its dates and sums) and no
// row: when it holds values alone, or its amounts stand apart from the rows' amounts. A header
// that repeats its own starts a new section of the same table instead.
void setAsideStatementInformation(LineAnalysis& analysis) {
    for (std::size_t page = 0; page < analysis.anchors.size(); ++page) {
        auto& anchors = analysis.anchors[page];
        const auto& lines = analysis.lines[page];
        while (anchors.size() >= 2) {
            const std::size_t row = anchors[0];
            const std::optional<LineRange> header = findHeader(lines, anchors[1]);
            if (!header || header->lower <= row) break;
            std::size_t runEnd = 2;
            while (runEnd < anchors.size() && !headerBetween(lines, anchors[runEnd - 1], anchors[runEnd]))
                ++runEnd;
            const auto run = std::span<const std::size_t>(anchors).subspan(1, runEnd - 1);
            const bool information =
                isRowOfValues(lines[row]) || (run.size() >= 2 && !fitsMoneyColumns(lines[row], lines, run));
            if (!information) break;
            const std::optional<LineRange> ownHeader = findHeader(lines, row);
            if (ownHeader &&
                wordSetSimilarity(wordSet(headerWords(*ownHeader, lines)),
                                  wordSet(headerWords(*header, lines))) >= repeatedHeaderSimilarity) {
                break;
            }
            analysis.tableTops[page] = row + 1;
            anchors.erase(anchors.begin());
        }
    }
}

// J. Statements that print amounts on a line of their own below the description.
bool continuationFlag(const LineAnalysis& analysis) {
    std::size_t continuations = 0;
    for (std::size_t page = 0; page < analysis.anchors.size(); ++page) {
        const auto& anchors = analysis.anchors[page];
        if (anchors.empty()) continue;
        for (std::size_t index = anchors.front(); index <= anchors.back(); ++index) {
            if (std::binary_search(anchors.begin(), anchors.end(), index) ||
                analysis.dailySets[page].contains(index)) {
                continue;
            }
            if (isAmountContinuation(analysis.lines[page][index], analysis.descriptionBoundary))
                ++continuations;
        }
    }
    const std::size_t total = anchorCount(analysis);
    return continuations >= 3 && continuations * 100 >= (total + continuations) * 15;
}
}  // namespace

bool isRowOfValues(const Line& line) {
    return line.phrases.size() >= 2 &&
           std::all_of(line.phrases.begin(), line.phrases.end(), [](const Phrase& phrase) {
               const std::u32string scalars = platform::Unicode::decode(phrase.text);
               return std::any_of(scalars.begin(), scalars.end(), platform::Unicode::isNumeric);
           });
}

std::set<std::size_t> dailySections(std::span<const Line> lines) {
    std::set<std::size_t> daily;
    bool inside = false;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const Line& line = lines[index];
        bool belongs = inside;
        if (!isDated(line) && !line.hasMoney) {
            const std::optional<SectionKind> kind = classifySection(line.text);
            belongs = (!kind && inside) || kind == SectionKind::daily;
        }
        if (belongs) daily.insert(index);
        inside = belongs;
    }
    return daily;
}

std::vector<std::size_t> rowAnchors(std::span<const Line> lines, const std::set<std::size_t>& dailySet) {
    return anchorsBy(lines, dailySet, [](const Line& line) { return line.hasMoney; });
}

std::vector<std::size_t> tableRowAnchors(std::span<const Line> lines, const std::set<std::size_t>& dailySet) {
    return anchorsBy(lines, dailySet, [](const Line& line) { return line.tableMoney; });
}

std::optional<double> clusterMedian(std::span<const double> values, double tolerance) {
    std::vector<double> taken;
    for (const double value : values) {
        std::vector<double> cluster;
        for (const double other : values) {
            if (std::abs(other - value) <= tolerance) cluster.push_back(other);
        }
        if (taken.empty() || cluster.size() > taken.size()) taken = std::move(cluster);
    }
    if (taken.empty()) return std::nullopt;
    return upperMedian(std::move(taken));
}

std::optional<double> densestMedian(std::vector<double> values, double width) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    std::size_t bestStart = 0;
    std::size_t bestEnd = 0;
    std::size_t end = 0;
    for (std::size_t start = 0; start < values.size(); ++start) {
        end = std::max(end, start);
        while (end < values.size() && values[end] <= values[start] + width) ++end;
        if (end - start > bestEnd - bestStart) {
            bestStart = start;
            bestEnd = end;
        }
    }
    return upperMedian(std::vector<double>(values.begin() + static_cast<std::ptrdiff_t>(bestStart),
                                           values.begin() + static_cast<std::ptrdiff_t>(bestEnd)));
}

bool isAmountContinuation(const Line& line, double boundary) {
    if (isDated(line) || !line.tableMoney) return false;
    const bool startsRightOfBoundary =
        line.phrases.empty() ? boundary <= 0 : line.phrases.front().minX >= boundary;
    if (!startsRightOfBoundary) return false;
    if (isPageFooter(line.text)) return false;
    return !StatementLabels::classify(line.text).has_value();
}

StatementTable noTableResult(const PageLines& lines) {
    StatementTable table;
    for (const auto& page : lines) {
        for (const Line& line : page) {
            table.otherLines.push_back(TableRow{
                .page = line.page, .y = line.minY, .cells = {}, .text = line.text, .confidence = line.conf});
        }
    }
    return table;
}

LineAnalysis analyseLines(std::span<const ExtractedPage> pages) {
    // 1. The lines of every page, with check lists split into one line per check.
    LineAnalysis analysis;
    for (const ExtractedPage& page : pages) analysis.lines.push_back(pageLines(page));
    analysis.lines = CheckLists::detect(std::move(analysis.lines));
    analysis.tableTops.assign(analysis.lines.size(), 0);

    // 2. Daily-balance sections and the first row anchors.
    for (const auto& lines : analysis.lines) {
        analysis.dailySets.push_back(dailySections(lines));
        analysis.anchors.push_back(rowAnchors(lines, analysis.dailySets.back()));
    }

    // 3. Scanned pages aligned, the date column found and the anchors filtered by it; a summary
    // above the table is no row.
    alignScannedPages(analysis, pages);
    if (!findDateColumn(analysis)) return analysis;
    setAsideStatementInformation(analysis);

    // 4. The description boundary, the money columns and the anchors that use them.
    analysis.descriptionBoundary = descriptionBoundary(analysis);
    if (!findMoneyColumns(analysis)) return analysis;

    // 5. Whether amounts tend to stand on lines of their own.
    analysis.continuation = continuationFlag(analysis);
    analysis.hasTable = true;
    return analysis;
}
}  // namespace mirovan::TableBuilder::detail
