#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/records/ColumnSpan.h"
#include "engine/records/ExtractedDocument.h"
#include "engine/records/ExtractedPage.h"
#include "engine/records/StatementTable.h"
#include "engine/records/TextItem.h"

/// The table builder's lines, phrases, anchors and regions: its phases and tests share them;
/// callers use `TableBuilder.h`.
namespace mirovan::TableBuilder::detail {
/// A run of words on one line that belong together.
struct Phrase {
    std::string text{};         // the words' texts joined with single spaces
    double minX = 0;            // smallest left edge of the words
    double maxX = 0;            // largest right edge of the words
    double conf = 1.0;          // smallest word confidence
    std::size_t firstWord = 0;  // where the words start in the line's `words`
    std::size_t wordCount = 0;  // how many of the line's words, left to right, it holds
    bool isMoney = false;       // the text is one money value
    friend bool operator==(const Phrase&, const Phrase&) = default;
};

/// One visual line of a page.
struct Line {
    std::int64_t page = 0;                  // the `index` of the line's page
    double minY = 0;                        // top edge
    double maxY = 0;                        // bottom edge
    double midY = 0;                        // mean of the words' vertical centres
    double h = 0;                           // median word height
    std::vector<Phrase> phrases{};          // left to right
    std::string text{};                     // all words, left to right, joined with single spaces
    double conf = 1.0;                      // smallest word confidence
    bool startsDate = false;                // the first phrase starts with a date
    bool hasMoney = false;                  // some phrase is, or ends with, a money value
    std::optional<std::int64_t> dateIdx{};  // the phrase holding the line's date
    bool tableMoney = false;                // carries an amount in a money column of the table
    std::int64_t headerMask = 0;            // phrases holding header words, on a line without date or money
    std::vector<TextItem> words{};          // all words, left to right; each phrase a run of them
    friend bool operator==(const Line&, const Line&) = default;

    /// The words of one of the line's phrases.
    [[nodiscard]] std::span<const TextItem> wordsOf(const Phrase& phrase) const {
        return std::span<const TextItem>(words).subspan(phrase.firstWord, phrase.wordCount);
    }
};

/// The lines of a document: one list per page, in page order.
using PageLines = std::vector<std::vector<Line>>;

/// The lines and row anchors of a document as the stages before the table regions leave
/// them; the later stages continue from here.
struct LineAnalysis {
    PageLines lines{};                                // each page's lines, sorted by midY
    std::vector<std::set<std::size_t>> dailySets{};   // per page: lines inside daily-balance sections
    std::vector<std::vector<std::size_t>> anchors{};  // per page: ascending indices of row-opening lines
    std::vector<std::size_t> tableTops{};  // per page: the lines above it hold statement information, no rows
    double dateColumn = 0;                 // left edge of the date column
    double descriptionBoundary = 0;        // undated lines starting left of it are no amounts
    std::vector<double> moneyEdges{};      // right edges of the money columns, ascending
    bool continuation = false;             // amounts often stand on their own lines
    bool hasTable = false;  // false: the result is `noTableResult(lines)` and the rest is unset
};

// Line assembly and token repair.

/// The words with every word that glues a date to letters, or letters to an amount, cut in two.
[[nodiscard]] std::vector<TextItem> splitGluedTokens(std::vector<TextItem> words);
/// The first `n` characters of the word and the rest, the rectangle cut by estimated
/// character widths; neither part is narrower than 1 point.
[[nodiscard]] std::pair<TextItem, TextItem> splitItem(const TextItem& word, std::size_t n);
/// One line of the words of one line group (never empty), cut into phrases at wide gaps.
[[nodiscard]] Line makeLine(std::int64_t page, std::vector<TextItem> words);
/// The phrase of `words`, which start at `firstWord` in their line's words.
[[nodiscard]] Phrase makePhrase(std::span<const TextItem> words, std::size_t firstWord);
/// Index of the phrase holding the line's date (0, 1 or 2); no value without one.
[[nodiscard]] std::optional<std::int64_t> datePhraseIndex(std::span<const Phrase> phrases);

// Lines and row anchors.

/// Sorted ascending, the element at count ÷ 2; 0 for no values.
[[nodiscard]] double upperMedian(std::vector<double> values);
/// The words with visible text and a height above 0, in order.
[[nodiscard]] std::vector<TextItem> usableItems(std::span<const TextItem> words);
/// The slope (y per x) by which a scanned page's words are tilted; 0 for fewer than 12 words.
[[nodiscard]] double skewSlope(std::span<const TextItem> words);
/// How well bands of 1.5 points along the slope gather the words: the sum of squared counts.
[[nodiscard]] double skewScore(std::span<const TextItem> words, double slope);
/// The words levelled when they are tilted by a slope between 0.0015 and 0.06.
[[nodiscard]] std::vector<TextItem> deskew(std::vector<TextItem> words);
/// The words grouped into visual lines, groups in the order they were opened.
[[nodiscard]] std::vector<std::vector<TextItem>> groupLines(std::vector<TextItem> words);
/// Recognised words grouped into visual lines: each joins, of the lines whose last word it does
/// not overlap side by side and whose band it overlaps by at least half the smaller height, the
/// one whose band it overlaps most, whatever its height; groups in the order they were opened.
[[nodiscard]] std::vector<std::vector<TextItem>> groupRecognisedLines(std::vector<TextItem> words);
/// The lines of one page, sorted by vertical centre.
[[nodiscard]] std::vector<Line> pageLines(const ExtractedPage& page);
/// Indices of the page's lines inside daily-balance sections.
[[nodiscard]] std::set<std::size_t> dailySections(std::span<const Line> lines);
/// Dated lines outside daily-balance sections with money on them or on one of the next two
/// undated lines; ascending.
[[nodiscard]] std::vector<std::size_t> rowAnchors(std::span<const Line> lines,
                                                  const std::set<std::size_t>& dailySet);
/// As `rowAnchors`, but the look-ahead counts only money in the table's money columns.
[[nodiscard]] std::vector<std::size_t> tableRowAnchors(std::span<const Line> lines,
                                                       const std::set<std::size_t>& dailySet);
/// Upper median of the largest cluster of values within `tolerance` of one value.
[[nodiscard]] std::optional<double> clusterMedian(std::span<const double> values, double tolerance);
/// Upper median of the first window of `width` holding the most values.
[[nodiscard]] std::optional<double> densestMedian(std::vector<double> values, double width);
/// An undated line with table money, starting at or right of `boundary`, that is neither a
/// page footer nor a labelled line: the amount of the row above it.
[[nodiscard]] bool isAmountContinuation(const Line& line, double boundary);
/// The lines, anchors and column hints of the document's pages, up to the continuation flag.
[[nodiscard]] LineAnalysis analyseLines(std::span<const ExtractedPage> pages);
/// The table of a document without a table: every line an other line.
[[nodiscard]] StatementTable noTableResult(const PageLines& lines);

// Table regions.

/// Line indices lower ..< upper of one page.
struct LineRange {
    std::size_t lower = 0;
    std::size_t upper = 0;
    friend bool operator==(const LineRange&, const LineRange&) = default;
};

/// The run of one page's lines that the table occupies.
struct Region {
    std::size_t start = 0;                   // first line
    std::size_t end = 0;                     // last line, inclusive
    std::optional<LineRange> headerRange{};  // the header lines; none without a header
    friend bool operator==(const Region&, const Region&) = default;
};

/// The table's region on each page (none on a page without row anchors), and the pages
/// whose region was dropped because their table is another one.
struct Regions {
    std::vector<std::optional<Region>> pages{};
    std::set<std::size_t> dropped{};  // positions in the page list
};

/// True when the folded, lower-cased text holds a page-footer word, or ends in a page count
/// such as "2 of 3" that is not a date ("Invoice due 12/03" is no footer).
[[nodiscard]] bool isPageFooter(std::string_view text);
/// The region of one page: its header or the lines above the first row that belong to it,
/// down to the last line that still belongs to the last row. No value without anchors.
[[nodiscard]] std::optional<Region> pageRegion(std::span<const Line> lines,
                                               std::span<const std::size_t> anchors,
                                               const std::set<std::size_t>& dailySet,
                                               double descriptionBoundary, bool continuation);
/// Every page's region, with the regions of pages that start another table dropped.
[[nodiscard]] Regions tableRegions(const LineAnalysis& analysis);
/// The header close above line `first`, grown upward over short header-like lines; none when no
/// header-like line stands within reach above it.
[[nodiscard]] std::optional<LineRange> findHeader(std::span<const Line> lines, std::size_t first);
/// The share of the words of either set that both hold; 0 for two empty sets.
[[nodiscard]] double wordSetSimilarity(const std::set<std::string>& a, const std::set<std::string>& b);
/// The folded words of the texts of lines `range`, in line order.
[[nodiscard]] std::vector<std::string> headerWords(LineRange range, std::span<const Line> lines);
/// The folded word sets of the header-like lines among lines start … end (inclusive).
[[nodiscard]] std::vector<std::set<std::string>> headerLikeWordSets(std::size_t start, std::size_t end,
                                                                    std::span<const Line> lines);
/// Every phrase holds a figure: a row of values such as a summary's dates and sums, with no
/// description.
[[nodiscard]] bool isRowOfValues(const Line& line);
/// True when no phrase has more than three space-separated words.
[[nodiscard]] bool isShortPhraseLine(std::span<const Phrase> phrases);

// Columns, cells and rows.

/// A line of a region that holds table content: dated, or an undated line right of the
/// description boundary that is not a header line.
[[nodiscard]] bool isBodyLine(const Line& line, std::size_t index, const std::set<std::size_t>& dailySet,
                              double descriptionBoundary);
/// The vertical bands the phrases occupy, split where at least `gap` points stay empty,
/// ascending; headers empty. Phrases with coordinates that are not finite are skipped.
[[nodiscard]] std::vector<ColumnSpan> columnSpans(std::span<const Phrase> phrases, std::size_t lineCount,
                                                  double gap);
/// The left and right edges of a phrase: all that the column spans read of it.
struct PhraseEdges {
    double minX = 0;
    double maxX = 0;
};
/// What a gap between two bands becomes when a few body lines run across it.
enum class BridgedGaps {
    joinBands,    // more than one line in fifty across it joins the bands into one column
    holdWhenFew,  // it still parts them while at most one line in twenty runs across it
};
/// `columnSpans` of phrases given by their edges. With `holdWhenFew`, a band is also parted
/// at every stretch of at least `gap` points that at most one line in twenty covers while
/// more cover each side: recognition runs specks and words across the gaps of a few lines.
[[nodiscard]] std::vector<ColumnSpan> columnSpansOfEdges(std::span<const PhraseEdges> phrases,
                                                         std::size_t lineCount, double gap,
                                                         BridgedGaps bridged = BridgedGaps::joinBands);
/// The first span holding `x`, else the nearest; `spans` is not empty.
[[nodiscard]] std::size_t columnIndex(std::span<const ColumnSpan> spans, double x);
/// One cell text per span: each phrase in the column of its position, a phrase that
/// straddles columns cut by words.
[[nodiscard]] std::vector<std::string> rowCells(const Line& line, std::span<const ColumnSpan> spans);
/// `rowCells`, with each phrase that fills its cell alone handing its text over to the cell
/// (its own left empty): for the rows made last, after which the lines are not read.
[[nodiscard]] std::vector<std::string> takeRowCells(Line& line, std::span<const ColumnSpan> spans);
}  // namespace mirovan::TableBuilder::detail
