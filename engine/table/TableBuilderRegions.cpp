/*
 * Finds the run of lines on each page that makes up the table. `tableRegions` asks `pageRegion`
 * for one range per page, grown up and down from that page's anchor lines, then walks the pages in
 * order and drops those whose header words point to a different table. The upward steps hand their
 * new start on to the next, so the header or balance lines must be settled before section headings
 * are looked for. Distance limits scale with line height or row pitch, except the header search,
 * which has a fixed reach.
 */
#include "engine/table/TableBuilder.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/records/TextFold.h"
#include "engine/table/TBPatterns.h"
#include "engine/table/TableBuilderDetail.h"
#include "engine/text/SectionKind.h"
#include "platform/Unicode.h"

namespace mirovan::TableBuilder::detail {
namespace {
constexpr double headerSearchReach = 130.0;
constexpr double headerGrowthGap = 1.6;    // line heights
constexpr double broughtForwardGap = 2.0;  // line heights
constexpr double sectionHeadingGap = 3.2;  // line heights
constexpr std::size_t maxSectionHeadings = 2;
// A floor for the pitch: a last row 10 high gives at least 12, however tightly the page's other
// lines are set.
constexpr double rowPitchFactor = 1.2;  // line heights of the last row
// With a pitch of 12, a centre more than 24 below the previous line's ends the region; a line
// without table money already ends it beyond 17.4.
constexpr double regionBreakPitches = 2.0;
constexpr double descriptionLinePitches = 1.45;
constexpr double sameTableSimilarity = 0.5;

bool isDated(const Line& line) { return line.dateIdx.has_value(); }

std::string foldedText(const Line& line) {
    return platform::Unicode::lowercased(platform::Unicode::foldCaseAndDiacritics(line.text));
}

bool isBroughtForward(const Line& line) {
    return TBPatterns::carriedForwardRegex().contains(foldedText(line));
}

// Measured edge to edge, so lines that overlap vertically give a negative gap and pass every
// "closer than" test.
double verticalGap(const Line& above, const Line& below) { return below.minY - above.maxY; }

// A line without phrases is treated as starting at 0, so it passes only when the boundary is 0 or
// less.
bool startsRight(const Line& line, double boundary) {
    return line.phrases.empty() ? boundary <= 0 : line.phrases.front().minX >= boundary;
}

/// C. Without a header: a brought-forward balance and, where amounts stand on lines of
/// their own, the amount lines of the first row.
std::size_t growWithoutHeader(std::span<const Line> lines, std::size_t start,
                              const std::set<std::size_t>& dailySet, double boundary, bool continuation) {
    // `start` is the topmost line accepted so far, and each gap is measured to it, so the first
    // line that fails ends the climb.
    while (start >= 1) {
        const Line& line = lines[start - 1];
        if (!line.hasMoney || !isBroughtForward(line) ||
            verticalGap(line, lines[start]) >= broughtForwardGap * line.h) {
            break;
        }
        --start;
    }
    // Goes on from where the loop above stopped, so amount lines can also join above a balance
    // already taken.
    while (continuation && start >= 1) {
        const Line& line = lines[start - 1];
        if (dailySet.contains(start - 1) || !isAmountContinuation(line, boundary) ||
            verticalGap(line, lines[start]) >= broughtForwardGap * line.h) {
            break;
        }
        --start;
    }
    return start;
}

/// D. Up to two section headings right above the table.
std::size_t takeSectionHeadings(std::span<const Line> lines, std::size_t start,
                                const std::set<std::size_t>& dailySet) {
    for (std::size_t taken = 0; taken < maxSectionHeadings && start >= 1; ++taken) {
        const Line& line = lines[start - 1];
        const bool joins = !dailySet.contains(start - 1) && !isDated(line) && !line.hasMoney &&
                           verticalGap(line, lines[start]) < sectionHeadingGap * line.h &&
                           classifySection(line.text).has_value();
        // Headings must follow one another without a break: one that stands above some other line
        // stays outside, even if fewer than two were taken.
        if (!joins) break;
        --start;
    }
    return start;
}

/// E.1 The usual distance between line centres on the page.
double rowPitch(std::span<const Line> lines, const Line& last) {
    std::vector<double> distances;
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const double distance = lines[k].midY - lines[k - 1].midY;
        // Lines with the same centre are left out, as their zeros would pull the median down. With
        // no distances at all the median is 0 and the floor from the last row's height decides.
        if (distance > 0) distances.push_back(distance);
    }
    return std::max(upperMedian(std::move(distances)), rowPitchFactor * last.h);
}

/// E. The last line below the last row that still belongs to it.
std::size_t extendDown(std::span<const Line> lines, std::size_t last, const std::set<std::size_t>& dailySet,
                       double boundary, bool continuation) {
    const double pitch = rowPitch(lines, lines[last]);
    std::size_t end = last;
    // Set while the last row has shown no table money; the first fitting line below that has some
    // supplies it.
    bool awaitingAmount = !lines[last].tableMoney;
    for (std::size_t index = last + 1; index < lines.size(); ++index) {
        const Line& line = lines[index];
        // Taken from the line just above, not from the last row, so a long description may run on
        // as long as its lines stay close.
        const double distance = line.midY - lines[index - 1].midY;
        if (dailySet.contains(index) || distance > regionBreakPitches * pitch) break;
        const bool describesRow = !isDated(line) && startsRight(line, boundary) && !isPageFooter(line.text);
        if (!line.tableMoney) {
            if (distance > descriptionLinePitches * pitch || !describesRow) break;
        } else if (awaitingAmount && describesRow) {
            awaitingAmount = false;
        } else if (!isBroughtForward(line) &&
                   (awaitingAmount || !continuation || !isAmountContinuation(line, boundary))) {
            break;
        }
        end = index;
    }
    return end;
}

}  // namespace

std::optional<LineRange> findHeader(std::span<const Line> lines, std::size_t first) {
    std::optional<std::size_t> bottom;
    // The test comes before the decrement, so the unsigned index never wraps, and `first` = 0
    // finds no header.
    for (std::size_t k = first; k-- > 0;) {
        if (verticalGap(lines[k], lines[first]) >= headerSearchReach) break;
        // A mask of 1 is too weak to start a header here, though it is enough below for a line to
        // join one from above.
        if (lines[k].headerMask > 1) {
            bottom = k;
            break;
        }
    }
    if (!bottom) return std::nullopt;
    std::size_t top = *bottom;
    while (top > 0) {
        const Line& line = lines[top - 1];
        const bool joins = verticalGap(line, lines[top]) < headerGrowthGap * lines[top].h &&
                           line.headerMask >= 1 && !classifySection(line.text) &&
                           isShortPhraseLine(line.phrases);
        if (!joins) break;
        --top;
    }
    // `upper` is exclusive, whereas `Region::end` is the last line itself.
    return LineRange{.lower = top, .upper = *bottom + 1};
}

double wordSetSimilarity(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::size_t shared = 0;
    for (const std::string& word : a) shared += b.contains(word) ? 1 : 0;
    // Shared words over the union: three words against two of the same give 2 / 3. Two empty sets
    // give 0, as the divisor is held at 1 or more.
    const std::size_t all = a.size() + b.size() - shared;
    return static_cast<double>(shared) / static_cast<double>(std::max<std::size_t>(all, 1));
}

bool isPageFooter(std::string_view text) {
    const std::string folded = platform::Unicode::lowercased(platform::Unicode::foldCaseAndDiacritics(text));
    for (const platform::Regex::Match& match : TBPatterns::pageFooterRegex().allMatches(folded)) {
        const std::string_view found = match.group(folded, 0);
        // Only the page-count form starts with a digit; "12/03" at a line's end is a date.
        const bool isPageCount = !found.empty() && platform::Unicode::isASCIIDigit(found.front());
        // A match that reads as a date is passed over and the search goes on, so a page count
        // later in the line is still found.
        if (!isPageCount || TBPatterns::dateStartLength(found) == 0) return true;
    }
    return false;
}

bool isShortPhraseLine(std::span<const Phrase> phrases) {
    // A line with no phrases passes. Words are runs of characters other than the space, so doubled
    // spaces do not raise the count.
    return std::all_of(phrases.begin(), phrases.end(), [](const Phrase& phrase) {
        std::size_t words = 0;
        bool inWord = false;
        for (const char c : phrase.text) {
            if (c != ' ' && !inWord) ++words;
            inWord = c != ' ';
        }
        return words <= 3;
    });
}

std::vector<std::string> headerWords(LineRange range, std::span<const Line> lines) {
    std::vector<std::string> words;
    for (std::size_t index = range.lower; index < range.upper; ++index) {
        for (std::string& word : TextFold::words(lines[index].text)) words.push_back(std::move(word));
    }
    return words;
}

std::vector<std::set<std::string>> headerLikeWordSets(std::size_t start, std::size_t end,
                                                      std::span<const Line> lines) {
    std::vector<std::set<std::string>> sets;
    // `end` is included, unlike in `headerWords`. Each line gives a set of its own, so a header of
    // two lines yields up to two sets.
    for (std::size_t index = start; index <= end; ++index) {
        const Line& line = lines[index];
        if (line.headerMask < 2 || isDated(line) || line.hasMoney) continue;
        const std::vector<std::string> words = TextFold::words(line.text);
        sets.emplace_back(words.begin(), words.end());
    }
    return sets;
}

std::optional<Region> pageRegion(std::span<const Line> lines, std::span<const std::size_t> anchors,
                                 const std::set<std::size_t>& dailySet, double descriptionBoundary,
                                 bool continuation) {
    // The first and last anchors are taken as the first and last rows, so the anchors must be in
    // ascending order.
    if (anchors.empty()) return std::nullopt;
    // 1. The header above the first row, or the lines above it that belong to the table.
    Region region{.start = anchors.front(), .end = anchors.back(), .headerRange = {}};
    region.headerRange = findHeader(lines, anchors.front());
    if (region.headerRange) {
        region.start = region.headerRange->lower;
    } else {
        region.start = growWithoutHeader(lines, region.start, dailySet, descriptionBoundary, continuation);
    }
    // 2. Section headings just above.
    region.start = takeSectionHeadings(lines, region.start, dailySet);
    // 3. The lines below the last row that still belong to it.
    region.end = extendDown(lines, anchors.back(), dailySet, descriptionBoundary, continuation);
    return region;
}

Regions tableRegions(const LineAnalysis& analysis) {
    Regions regions;
    for (std::size_t page = 0; page < analysis.lines.size(); ++page) {
        // A page without a region still gets an empty entry, which keeps the indices equal to the
        // page numbers used below.
        regions.pages.push_back(pageRegion(analysis.lines[page],
                                           analysis.anchors[page],
                                           analysis.dailySets[page],
                                           analysis.descriptionBoundary,
                                           analysis.continuation));
    }

    // A page whose header shares too few words with the first header, and with every
    // header-like line seen inside the table so far, starts another table; pages without
    // a header that follow it belong to that other table too.
    std::optional<std::set<std::string>> reference;
    std::vector<std::set<std::string>> seen;
    bool previousDropped = false;
    for (std::size_t page = 0; page < regions.pages.size(); ++page) {
        std::optional<Region>& region = regions.pages[page];
        // `previousDropped` is left as it was, so a page without a region does not end a run of
        // dropped pages.
        if (!region) continue;
        const auto& lines = analysis.lines[page];
        bool dropped = previousDropped;
        if (region->headerRange) {
            const std::vector<std::string> words = headerWords(*region->headerRange, lines);
            const std::set<std::string> current(words.begin(), words.end());
            if (!reference) {
                reference = current;
                dropped = false;
            } else {
                const bool matchesSeen = std::any_of(seen.begin(), seen.end(), [&](const auto& words) {
                    return wordSetSimilarity(words, current) >= sameTableSimilarity;
                });
                // With three words each and two shared, the similarity is 2 / 4 = 0.5, which still
                // counts as the same table.
                dropped = wordSetSimilarity(*reference, current) < sameTableSimilarity && !matchesSeen;
            }
        }
        if (dropped) {
            region.reset();
            regions.dropped.insert(page);
        } else {
            // Only kept pages add to `seen`; otherwise a dropped table's header would let its
            // later pages back in.
            for (auto& words : headerLikeWordSets(region->start, region->end, lines))
                seen.push_back(std::move(words));
        }
        previousDropped = dropped;
    }
    return regions;
}
}  // namespace mirovan::TableBuilder::detail
