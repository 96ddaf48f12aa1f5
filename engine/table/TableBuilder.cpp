#include "engine/table/TableBuilder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/table/TBPatterns.h"
#include "engine/table/TableBuilderDetail.h"
#include "engine/text/DateParser.h"
#include "platform/Unicode.h"

namespace mirovan::TableBuilder {
using namespace detail;
namespace {
constexpr double minimumColumnGap = 2.5;
constexpr double columnGapShare = 0.35;  // of the body height median
constexpr double tightDateGap = 0.5;     // line heights between a date and its description
constexpr double splitMargin = 3.0;
constexpr double farHeaderDistance = 2.5;  // body height medians
constexpr double summaryGap = 2.0;         // line heights between a summary's headings and values

/// The phrases (their edges: all the column spans read) and heights of the lines that hold
/// table content.
struct Body {
    std::vector<PhraseEdges> phrases;
    std::vector<double> heights;
    bool recognised = false;  // some lines come from scanned pages
};

bool inHeader(const Region& region, std::size_t index) {
    return region.headerRange && index >= region.headerRange->lower && index < region.headerRange->upper;
}

Body bodyOf(const LineAnalysis& analysis, const Regions& regions, std::span<const ExtractedPage> pages) {
    Body body;
    for (std::size_t page = 0; page < regions.pages.size(); ++page) {
        const std::optional<Region>& region = regions.pages[page];
        if (!region) continue;
        body.recognised = body.recognised || pages[page].scanned;
        for (std::size_t index = region->start; index <= region->end; ++index) {
            const Line& line = analysis.lines[page][index];
            if (inHeader(*region, index) ||
                !isBodyLine(line, index, analysis.dailySets[page], analysis.descriptionBoundary)) {
                continue;
            }
            for (const Phrase& phrase : line.phrases)
                body.phrases.push_back(PhraseEdges{.minX = phrase.minX, .maxX = phrase.maxX});
            body.heights.push_back(line.h);
        }
    }
    return body;
}

// The x position MIROVAN_DEBUG_X asks to trace; none unless its whole value is a number.
std::optional<double> tracedX() {
    const char* value = std::getenv("MIROVAN_DEBUG_X");
    if (value == nullptr) return std::nullopt;
    std::string_view text(value);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    double x = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), x);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return x;
}

std::string traceInteger(double value) {
    if (!std::isfinite(value) || std::abs(value) >= 9.0e18) {
        char buffer[64];
        const auto [end, error] = std::to_chars(std::begin(buffer), std::end(buffer), std::trunc(value));
        return std::string(std::begin(buffer), error == std::errc{} ? end : std::begin(buffer));
    }
    return std::to_string(static_cast<std::int64_t>(std::trunc(value)));
}

/// Writes one trace line in one piece, so lines of concurrent conversions do not mix.
void writeTrace(std::string_view line) {
    while (!line.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
        if (written <= 0) return;
        line.remove_prefix(static_cast<std::size_t>(written));
    }
}

// B. Which body phrases lie at the traced x position.
void traceColumn(const LineAnalysis& analysis, const Regions& regions) {
    const std::optional<double> x = tracedX();
    if (!x) return;
    for (std::size_t page = 0; page < regions.pages.size(); ++page) {
        const std::optional<Region>& region = regions.pages[page];
        if (!region) continue;
        for (std::size_t index = region->start; index <= region->end; ++index) {
            const Line& line = analysis.lines[page][index];
            if (!isBodyLine(line, index, analysis.dailySets[page], analysis.descriptionBoundary)) continue;
            for (const Phrase& phrase : line.phrases) {
                if (phrase.minX <= *x && *x <= phrase.maxX) {
                    std::string traced = "p";
                    traced += std::to_string(page);
                    traced += " x";
                    traced += traceInteger(phrase.minX);
                    traced += '-';
                    traced += traceInteger(phrase.maxX);
                    traced += " '";
                    traced += phrase.text;
                    traced += "' in: ";
                    traced += line.text;
                    traced += '\n';
                    writeTrace(traced);
                }
            }
        }
    }
}

// D. Bands that ran a date column into the description: split where most dates end.
void splitDateColumn(const LineAnalysis& analysis, std::vector<ColumnSpan>& spans) {
    std::size_t all = 0;
    std::size_t tight = 0;
    double dateEnd = std::numeric_limits<double>::infinity();
    for (std::size_t page = 0; page < analysis.anchors.size(); ++page) {
        for (const std::size_t index : analysis.anchors[page]) {
            const Line& line = analysis.lines[page][index];
            if (line.dateIdx != 0 || line.phrases.size() < 2) continue;
            ++all;
            if (line.phrases[1].minX - line.phrases[0].maxX < tightDateGap * line.h) {
                ++tight;
                dateEnd = std::min(dateEnd, line.phrases[0].maxX);
            }
        }
    }
    if (all == 0 || all > 2 * tight || spans.empty()) return;
    const double cut = dateEnd + 1;
    for (std::size_t index = 0; index < spans.size(); ++index) {
        if (spans[index].minX < cut && cut + splitMargin < spans[index].maxX) {
            const ColumnSpan description{.minX = cut + 0.5, .maxX = spans[index].maxX, .header = {}};
            spans[index].maxX = cut - 0.5;
            spans.insert(spans.begin() + static_cast<std::ptrdiff_t>(index) + 1, description);
            return;
        }
    }
}

double edgeDistance(const ColumnSpan& span, double x) {
    return std::min(std::abs(x - span.minX), std::abs(x - span.maxX));
}

/// The first span whose nearer edge lies closest to `x`.
std::size_t nearestSpan(std::span<const ColumnSpan> spans, double x) {
    std::size_t nearest = 0;
    for (std::size_t index = 1; index < spans.size(); ++index) {
        if (edgeDistance(spans[index], x) < edgeDistance(spans[nearest], x)) nearest = index;
    }
    return nearest;
}

/// A header phrase with its line's position in the header.
struct HeaderPhrase {
    const Phrase* phrase = nullptr;
    std::size_t ordinal = 0;
};

// F. Each column's header: the header phrases over it, line by line, left to right. A
// header phrase far from every column adds a column of its own.
void nameColumns(const LineAnalysis& analysis, const Regions& regions, double bodyHeight,
                 std::vector<ColumnSpan>& spans) {
    const auto source = std::find_if(regions.pages.begin(), regions.pages.end(), [](const auto& region) {
        return region && region->headerRange;
    });
    if (source == regions.pages.end()) return;
    const LineRange range = *(*source)->headerRange;
    const auto& lines = analysis.lines[static_cast<std::size_t>(source - regions.pages.begin())];

    std::vector<std::vector<HeaderPhrase>> assigned(spans.size());
    for (std::size_t index = range.lower; index < range.upper; ++index) {
        for (const Phrase& phrase : lines[index].phrases) {
            std::optional<std::size_t> column;
            double bestOverlap = 0;
            for (std::size_t span = 0; span < spans.size(); ++span) {
                const double overlap =
                    std::min(spans[span].maxX, phrase.maxX) - std::max(spans[span].minX, phrase.minX);
                if (overlap > bestOverlap) {
                    bestOverlap = overlap;
                    column = span;
                }
            }
            if (!column) {
                const double centre = (phrase.minX + phrase.maxX) / 2;
                column = nearestSpan(spans, centre);
                if (edgeDistance(spans[*column], centre) > farHeaderDistance * bodyHeight) {
                    spans.push_back(ColumnSpan{.minX = phrase.minX, .maxX = phrase.maxX, .header = {}});
                    std::stable_sort(
                        spans.begin(), spans.end(), [](const ColumnSpan& a, const ColumnSpan& b) {
                            return a.minX < b.minX;
                        });
                    column = static_cast<std::size_t>(std::find_if(spans.begin(),
                                                                   spans.end(),
                                                                   [&](const ColumnSpan& span) {
                                                                       return span.minX == phrase.minX &&
                                                                              span.maxX == phrase.maxX;
                                                                   }) -
                                                      spans.begin());
                    assigned.insert(assigned.begin() + static_cast<std::ptrdiff_t>(*column),
                                    std::vector<HeaderPhrase>{});
                }
            }
            assigned[*column].push_back(HeaderPhrase{.phrase = &phrase, .ordinal = index - range.lower});
        }
    }
    for (std::size_t column = 0; column < spans.size(); ++column) {
        auto& phrases = assigned[column];
        std::stable_sort(phrases.begin(), phrases.end(), [](const HeaderPhrase& a, const HeaderPhrase& b) {
            if (a.ordinal != b.ordinal) return a.ordinal < b.ordinal;
            return a.phrase->minX < b.phrase->minX;
        });
        std::string header;
        for (const HeaderPhrase& entry : phrases) {
            if (!header.empty()) header += ' ';
            header += entry.phrase->text;
        }
        spans[column].header = std::move(header);
    }
}

/// The row of `line`, which hands its text over: the lines are not read after the rows are made.
TableRow rowOf(Line& line, std::vector<std::string> cells) {
    return TableRow{.page = line.page,
                    .y = line.minY,
                    .cells = std::move(cells),
                    .text = std::move(line.text),
                    .confidence = line.conf};
}

/// A summary's headings each joined to the value under it, one other line a value, so that
/// "Statement date 28/03/2025" reads as the statement's date and "Closing balance 1,234.56" as its
/// closing balance. Each heading goes to the value it overlaps most, or stands nearest to.
void appendSummaryLines(const Line& headings, const Line& values, const std::vector<std::string>& noCells,
                        std::vector<TableRow>& otherLines) {
    std::vector<std::string> texts(values.phrases.size());
    for (const Phrase& heading : headings.phrases) {
        std::size_t nearest = 0;
        double bestOverlap = -std::numeric_limits<double>::infinity();
        for (std::size_t index = 0; index < values.phrases.size(); ++index) {
            const Phrase& value = values.phrases[index];
            const double overlap = std::min(heading.maxX, value.maxX) - std::max(heading.minX, value.minX);
            if (overlap > bestOverlap) {
                bestOverlap = overlap;
                nearest = index;
            }
        }
        if (!texts[nearest].empty()) texts[nearest] += ' ';
        texts[nearest] += heading.text;
    }
    for (std::size_t index = 0; index < values.phrases.size(); ++index) {
        std::string text = std::move(texts[index]);
        if (!text.empty()) text += ' ';
        text += values.phrases[index].text;
        otherLines.push_back(TableRow{.page = values.page,
                                      .y = values.minY,
                                      .cells = noCells,
                                      .text = std::move(text),
                                      .confidence = std::min(headings.conf, values.conf)});
    }
}

/// A line of headings, words without a date or money, over a line of values close below it that
/// holds two dates or sums or more and no description, and that no dated line follows: a summary
/// of the statement, such as its date, the next statement's and its balances, not a table's
/// header and first row.
bool opensSummary(std::span<const Line> lines, std::size_t index) {
    if (index + 1 >= lines.size()) return false;
    const Line& headings = lines[index];
    const Line& values = lines[index + 1];
    if (index + 2 < lines.size() && lines[index + 2].dateIdx) return false;
    const auto holdsLetter = [](const Phrase& phrase) {
        const std::u32string scalars = platform::Unicode::decode(phrase.text);
        return std::any_of(scalars.begin(), scalars.end(), platform::Unicode::isAlphabetic);
    };
    // A date a row would not start with is a value too: its year after a month name ("14 Nov 2025",
    // "31 MAR 25") or a period from one date to another.
    const auto isValue = [](const Phrase& phrase) {
        return phrase.isMoney || TBPatterns::endsWithMoney(phrase.text) ||
               TBPatterns::isEntirelyDate(phrase.text) || DateParser::looksLikeDate(phrase.text) ||
               DateParser::isPeriodLine(phrase.text);
    };
    // A value other than a date or a sum is a code or a number ("S$22,800", "40918822"): a word
    // of three letters or more describes a row.
    const auto isCode = [](const Phrase& phrase) {
        std::size_t run = 0;
        for (const char32_t c : platform::Unicode::decode(phrase.text)) {
            run = platform::Unicode::isAlphabetic(c) ? run + 1 : 0;
            if (run >= 3) return false;
        }
        return true;
    };
    return !headings.dateIdx && !headings.hasMoney && headings.phrases.size() >= 2 &&
           std::all_of(headings.phrases.begin(), headings.phrases.end(), holdsLetter) &&
           values.minY - headings.maxY < summaryGap * values.h &&
           std::count_if(values.phrases.begin(), values.phrases.end(), isValue) >= 2 &&
           std::all_of(values.phrases.begin(), values.phrases.end(), [&](const Phrase& phrase) {
               return isValue(phrase) || isCode(phrase);
           });
}

// H. Region lines become rows, the first header and everything else other lines, a summary's
// headings each with its value; repeated headers of later pages are left out.
StatementTable assemble(LineAnalysis& analysis, const Regions& regions, std::vector<ColumnSpan> spans) {
    StatementTable table;
    const std::vector<std::string> noCells(spans.size());
    bool headerSeen = false;
    for (std::size_t page = 0; page < analysis.lines.size(); ++page) {
        auto& lines = analysis.lines[page];
        const std::optional<Region>& region = regions.pages[page];
        const auto isOther = [&](std::size_t index) {
            return !region || index < region->start || index > region->end ||
                   analysis.dailySets[page].contains(index);
        };
        for (std::size_t index = 0; index < lines.size(); ++index) {
            Line& line = lines[index];
            if (isOther(index) && index + 1 < lines.size() && isOther(index + 1) &&
                opensSummary(lines, index)) {
                appendSummaryLines(line, lines[index + 1], noCells, table.otherLines);
                ++index;
            } else if (isOther(index)) {
                table.otherLines.push_back(rowOf(line, noCells));
            } else if (inHeader(*region, index)) {
                if (!headerSeen) table.otherLines.push_back(rowOf(line, noCells));
            } else {
                std::vector<std::string> cells = takeRowCells(line, spans);
                table.rows.push_back(rowOf(line, std::move(cells)));
            }
        }
        if (region && region->headerRange) headerSeen = true;
    }
    table.columns = std::move(spans);
    return table;
}
}  // namespace

StatementTable build(std::span<const ExtractedPage> pages) {
    // 1.–9. Lines, check lists, daily sections, row anchors and the column hints.
    LineAnalysis analysis = analyseLines(pages);
    if (!analysis.hasTable) return noTableResult(analysis.lines);

    // 10. The table's region on every page; pages that start another table are dropped.
    const Regions regions = tableRegions(analysis);

    // 11. Body lines, the trace, the column spans with the date column split off, and
    // their headers.
    const Body body = bodyOf(analysis, regions, pages);
    traceColumn(analysis, regions);
    const double bodyHeight = upperMedian(body.heights);
    std::vector<ColumnSpan> spans =
        columnSpansOfEdges(body.phrases,
                           body.heights.size(),
                           std::max(columnGapShare * bodyHeight, minimumColumnGap),
                           body.recognised ? BridgedGaps::holdWhenFew : BridgedGaps::joinBands);
    splitDateColumn(analysis, spans);
    if (spans.size() < 2) return noTableResult(analysis.lines);
    nameColumns(analysis, regions, bodyHeight, spans);

    // 12. Rows and other lines.
    return assemble(analysis, regions, std::move(spans));
}

StatementTable build(const ExtractedDocument& document) {
    if (document.kind == DocumentKind::csv) return fromCSV(document.csvRows);
    return build(document.pages);
}
}  // namespace mirovan::TableBuilder
