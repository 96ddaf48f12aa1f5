#include "engine/reading/UnreadInk.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include <leptonica/allheaders.h>

#include "engine/reading/GreyImage.h"
#include "engine/reading/Leptonica.h"
#include "platform/Regex.h"
#include "platform/Unicode.h"

namespace mirovan::UnreadInk {
namespace {
/// A run of print is at least this share of the print's height tall: a mark shorter is a speck
/// or a rule.
constexpr double shortestRun = 0.5;
/// A dash set against the first digit is at least this share of the digit's height wide.
constexpr double touchingDash = 0.35;
/// A mark narrower and lower than this share of the print's height is a speck, even beside print.
constexpr double smallestMark = 0.1;
/// A mark this many times wider than the print is tall is a rule under or between rows.
constexpr double widestMark = 12;

bool holdsLetterOrDigit(const std::string& text) {
    const std::u32string scalars = platform::Unicode::decode(text);
    return std::any_of(scalars.begin(), scalars.end(), platform::Unicode::isLetterOrDigit);
}

enum State : std::uint8_t { open, covered, seen };

/// The marks of ink, each a set of touching dark pixels, that touch no word's box.
std::vector<Patch> uncoveredMarks(const GreyImage& image, std::span<const RecognisedWord> words, int height) {
    const int width = image.width();
    const int rows = image.height();
    std::vector<std::uint8_t> state(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows), open);
    const auto at = [width](int x, int y) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    };
    // A word's box is tight to its ink; its marks' edges may lie a pixel or two outside it.
    const int pad = std::max(1, height / 10);
    for (const RecognisedWord& word : words) {
        const int x0 = std::max(word.left - pad, 0);
        const int x1 = std::min(word.right + pad, width);
        for (int y = std::max(word.top - pad, 0); y < std::min(word.bottom + pad, rows); ++y) {
            if (x0 < x1) std::fill(state.begin() + at(x0, y), state.begin() + at(x1, y), covered);
        }
    }
    const l_uint32* const data = leptonica().pixGetData(image.pix());
    const std::ptrdiff_t wordsPerLine = leptonica().pixGetWpl(image.pix());
    const auto ink = [&](int x, int y) {
        return static_cast<int>(GET_DATA_BYTE(data + y * wordsPerLine, x)) < inkLevel;
    };
    std::vector<Patch> marks;
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
            if (state[at(x, y)] != open || !ink(x, y)) continue;
            Patch mark{.left = x, .top = y, .right = x + 1, .bottom = y + 1};
            bool touches = false;
            state[at(x, y)] = seen;
            stack.assign(1, {x, y});
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                mark.left = std::min(mark.left, px);
                mark.right = std::max(mark.right, px + 1);
                mark.top = std::min(mark.top, py);
                mark.bottom = std::max(mark.bottom, py + 1);
                for (int ny = std::max(py - 1, 0); ny <= std::min(py + 1, rows - 1); ++ny) {
                    for (int nx = std::max(px - 1, 0); nx <= std::min(px + 1, width - 1); ++nx) {
                        std::uint8_t& next = state[at(nx, ny)];
                        if (next == seen || !ink(nx, ny)) continue;
                        if (next == covered) {
                            touches = true;
                            continue;
                        }
                        next = seen;
                        stack.emplace_back(nx, ny);
                    }
                }
            }
            if (!touches) marks.push_back(mark);
        }
    }
    return marks;
}
}  // namespace

std::vector<std::optional<int>> dashesBeforeFigures(const GreyImage& image,
                                                    std::span<const RecognisedWord> words) {
    static const platform::Regex unsignedAmount(R"(^\d[\d.,'\u2019]*[.,]\d{2}$)");
    std::vector<std::optional<int>> dashes(words.size());
    const l_uint32* const data = leptonica().pixGetData(image.pix());
    const std::ptrdiff_t wordsPerLine = leptonica().pixGetWpl(image.pix());
    const auto ink = [&](int x, int y) {
        return static_cast<int>(GET_DATA_BYTE(data + y * wordsPerLine, x)) < inkLevel;
    };
    for (std::size_t index = 0; index < words.size(); ++index) {
        const RecognisedWord& word = words[index];
        const int height = word.bottom - word.top;
        if (height < 4 || !unsignedAmount.matches(word.text)) continue;
        // The ink of the band the figure stands in, from the room a sign takes before it up to
        // the figure's middle, column by column from the left: the dash is the first mark there.
        const int left = std::max(0, word.left - static_cast<int>(signGap * height));
        const int right = std::min(image.width(), word.left + height);
        const int top = word.top;
        const int bottom = std::min(image.height(), word.bottom);
        const auto otherWordHolds = [&](int x) {
            for (std::size_t other = 0; other < words.size(); ++other) {
                const RecognisedWord& box = words[other];
                if (other != index && x >= box.left && x < box.right && box.bottom > top && box.top < bottom)
                    return true;
            }
            return false;
        };
        // Column by column from the left: the first mark's extent, up to a blank column or up to
        // where it grows tall, a dash set against its first digit.
        int first = -1;
        int markTop = bottom;
        int markBottom = top;
        int end = -1;
        bool touching = false;
        int thinnest = 0;
        for (int x = left; x < right && end < 0; ++x) {
            int inkTop = -1;
            int inkBottom = -1;
            for (int y = top; y < bottom; ++y) {
                if (!ink(x, y)) continue;
                if (inkTop < 0) inkTop = y;
                inkBottom = y + 1;
            }
            if (inkTop < 0) {
                if (first >= 0) end = x;
                continue;
            }
            // Where the mark grows thicker than its thinnest column twice over, or tall, the dash
            // has met a digit.
            const int extent = inkBottom - inkTop;
            if (first < 0) {
                first = x;
                thinnest = extent;
            } else if (extent > 2 * thinnest + 1 ||
                       std::max(markBottom, inkBottom) - std::min(markTop, inkTop) >= shortestRun * height) {
                touching = true;
                end = x;
                break;
            }
            thinnest = std::min(thinnest, extent);
            markTop = std::min(markTop, inkTop);
            markBottom = std::max(markBottom, inkBottom);
        }
        if (first < 0 || end <= first) continue;
        const int dashWidth = end - first;
        const int thickness = markBottom - markTop;
        const int middle = (markTop + markBottom) / 2;
        // A digit's own foot or bar reaches a little way before its stem, never a dash's width.
        if (dashWidth < 2 * thickness || dashWidth > height ||
            (touching && dashWidth < touchingDash * height) || middle < top + height / 4 ||
            middle > bottom - height / 4 || otherWordHolds(first))
            continue;
        // The figure's digits follow the dash within the room a sign takes.
        int digits = end;
        while (digits < right && !touching) {
            bool inked = false;
            for (int y = top; y < bottom && !inked; ++y) inked = ink(digits, y);
            if (inked) break;
            ++digits;
        }
        if (digits == right || digits - end > signGap * height || digits < word.left - height / 10 ||
            digits > word.left + height)
            continue;
        dashes[index] = first;
    }
    return dashes;
}

int printHeight(std::span<const RecognisedWord> words) {
    std::vector<int> heights;
    for (const RecognisedWord& word : words) {
        if (word.bottom > word.top && holdsLetterOrDigit(word.text))
            heights.push_back(word.bottom - word.top);
    }
    if (heights.empty()) return 0;
    const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
    std::nth_element(heights.begin(), middle, heights.end());
    return *middle;
}

std::vector<bool> wordsAcrossRows(std::span<const RecognisedWord> words) {
    std::vector<bool> across(words.size(), false);
    const int height = printHeight(words);
    if (height < 4) return across;
    for (std::size_t index = 0; index < words.size(); ++index) {
        const RecognisedWord& upright = words[index];
        const int tall = upright.bottom - upright.top;
        const auto characters = static_cast<double>(platform::Unicode::characterCount(upright.text));
        if (!(tall > tallestRun * height && upright.right - upright.left < stackedWidth * tall * characters))
            continue;
        // The line's words over or under it are more of the column read on its side; words
        // beside it on the line are print of their own.
        for (std::size_t other = 0; other < words.size(); ++other) {
            const RecognisedWord& word = words[other];
            if (word.line == upright.line &&
                std::min(word.right, upright.right) > std::max(word.left, upright.left))
                across[other] = true;
        }
    }
    return across;
}

std::vector<Patch> uncoveredRuns(const GreyImage& image, std::span<const RecognisedWord> words) {
    const int height = printHeight(words);
    if (height < 4) return {};
    std::vector<Patch> marks = uncoveredMarks(image, words, height);
    std::erase_if(marks, [height](const Patch& mark) {
        const int markWidth = mark.right - mark.left;
        const int markHeight = mark.bottom - mark.top;
        return (markWidth < smallestMark * height && markHeight < smallestMark * height) ||
               markHeight > tallestRun * height || markWidth > widestMark * height;
    });
    std::sort(marks.begin(), marks.end(), [](const Patch& a, const Patch& b) {
        return a.left != b.left ? a.left < b.left : a.top < b.top;
    });
    // Marks side by side and level with each other join into runs, left to right.
    std::vector<std::size_t> runOf(marks.size());
    std::iota(runOf.begin(), runOf.end(), std::size_t{0});
    const auto root = [&runOf](std::size_t mark) {
        while (runOf[mark] != mark) mark = runOf[mark] = runOf[runOf[mark]];
        return mark;
    };
    const int gap = static_cast<int>(markGap * height);
    for (std::size_t first = 0; first < marks.size(); ++first) {
        for (std::size_t second = first + 1; second < marks.size(); ++second) {
            const Patch& a = marks[first];
            const Patch& b = marks[second];
            if (b.left > a.right + gap + static_cast<int>(widestMark * height)) break;
            const bool level = std::min(a.bottom, b.bottom) > std::max(a.top, b.top);
            const int apart = std::max(a.left, b.left) - std::min(a.right, b.right);
            if (level && apart < gap) runOf[root(second)] = root(first);
        }
    }
    std::vector<Patch> runs;
    std::vector<int> tallestMark;
    std::vector<std::size_t> runIndex(marks.size(), marks.size());
    for (std::size_t mark = 0; mark < marks.size(); ++mark) {
        const std::size_t head = root(mark);
        if (runIndex[head] == marks.size()) {
            runIndex[head] = runs.size();
            runs.push_back(marks[mark]);
            tallestMark.push_back(0);
        }
        Patch& run = runs[runIndex[head]];
        const Patch& piece = marks[mark];
        run = Patch{.left = std::min(run.left, piece.left),
                    .top = std::min(run.top, piece.top),
                    .right = std::max(run.right, piece.right),
                    .bottom = std::max(run.bottom, piece.bottom)};
        tallestMark[runIndex[head]] = std::max(tallestMark[runIndex[head]], piece.bottom - piece.top);
    }
    std::vector<Patch> print;
    for (std::size_t index = 0; index < runs.size(); ++index) {
        const Patch& run = runs[index];
        // Dots and commas alone, or specks in a row, hold no letter or figure as tall as the print's.
        if (tallestMark[index] < shortestRun * height || run.bottom - run.top > tallestRun * height) continue;
        // Print the picture's edge cuts, or the edge of the sheet, reads as nothing whole.
        if (run.left == 0 || run.top == 0 || run.right == image.width() || run.bottom == image.height())
            continue;
        print.push_back(run);
    }
    if (print.size() > mostRuns) return {};
    // A minus printed a space before its figure is too low to be print of its own: the run takes it.
    for (Patch& run : print) {
        const int middleTop = run.top + (run.bottom - run.top) / 4;
        const int middleBottom = run.bottom - (run.bottom - run.top) / 4;
        for (const Patch& dash : runs) {
            const int dashWidth = dash.right - dash.left;
            const int dashHeight = dash.bottom - dash.top;
            const int middle = (dash.top + dash.bottom) / 2;
            if (dash.right <= run.left && run.left - dash.right < signGap * height &&
                dashHeight < shortestRun * height && dashWidth >= 2 * dashHeight && dashWidth <= height &&
                middle >= middleTop && middle <= middleBottom) {
                run.left = dash.left;
                break;
            }
        }
    }
    std::sort(print.begin(), print.end(), [](const Patch& a, const Patch& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    return print;
}
}  // namespace mirovan::UnreadInk
