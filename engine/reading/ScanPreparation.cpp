#include "engine/reading/ScanPreparation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <memory>
#include <numbers>
#include <numeric>
#include <utility>
#include <vector>

#include "engine/reading/Leptonica.h"
#include "engine/reading/OCR.h"

namespace mirovan::ScanPreparation {
namespace {
struct PixDeleter {
    void operator()(Pix* pix) const { leptonica().pixDestroy(&pix); }
};
using PixPointer = std::unique_ptr<Pix, PixDeleter>;

/// The pixels of `picture` darker than `level` as a one-bit picture, those set.
PixPointer inkOf(Pix* picture, int level = inkLevel) {
    return PixPointer(leptonica().pixConvertTo1(picture, level));
}

/// `picture` scaled up to `resolution`, within `fullPixels` and the largest side a picture is
/// read at; itself where it has the detail already.
std::optional<GreyImage> scaledUp(GreyImage picture, double dotsPerInch, double& scale) {
    const double pixels = static_cast<double>(picture.width()) * picture.height();
    scale =
        std::min({resolution / dotsPerInch,
                  std::sqrt(fullPixels / pixels),
                  static_cast<double>(OCR::largestBitmapSide) / std::max(picture.width(), picture.height())});
    // Less than a pixel in a hundred more gives the recogniser nothing.
    if (!(scale > 1.01)) {
        scale = 1;
        if (std::max(picture.width(), picture.height()) <= OCR::largestBitmapSide) return picture;
        return picture.fittedInto(OCR::largestBitmapSide);
    }
    std::optional<GreyImage> scaled = picture.scaled(scale);
    if (scaled) scale = static_cast<double>(scaled->width()) / picture.width();
    return scaled;
}

/// The marks of `ink` (at `dotsPerInch`) no larger than `largestLoneSpeck` each way with no larger
/// mark within `loneReach`.
PixPointer loneSpecks(Pix* ink, double dotsPerInch) {
    const Leptonica& library = leptonica();
    const int speck = std::max(1, static_cast<int>(std::lround(largestLoneSpeck * dotsPerInch)));
    const PixPointer marks(
        library.pixSelectBySize(ink, speck, speck, 8, L_SELECT_IF_BOTH, L_SELECT_IF_LTE, nullptr));
    const PixPointer print(marks ? library.pixSubtract(nullptr, ink, marks.get()) : nullptr);
    const int reach = 2 * static_cast<int>(std::lround(loneReach * dotsPerInch)) + 1;
    const PixPointer nearPrint(print ? library.pixDilateBrick(nullptr, print.get(), reach, reach) : nullptr);
    const PixPointer touching(nearPrint ? library.pixAnd(nullptr, marks.get(), nearPrint.get()) : nullptr);
    const PixPointer near(touching ? library.pixSeedfillBinary(nullptr, touching.get(), marks.get(), 8)
                                   : nullptr);
    return PixPointer(near ? library.pixSubtract(nullptr, marks.get(), near.get()) : nullptr);
}

/// Whitens the pixels of `marks` in `picture`, with the grey rim around each, lighter than ink.
/// Returns the pixels of `marks`.
long whiten(Pix* picture, Pix* marks) {
    const Leptonica& library = leptonica();
    l_int32 count = 0;
    library.pixCountPixels(marks, &count, nullptr);
    if (count == 0) return 0;
    const PixPointer rims(library.pixDilateBrick(nullptr, marks, 3, 3));
    if (!rims) return 0;
    library.pixSetMasked(picture, rims.get(), 255);
    return count;
}

/// The bounding box of a mark of ink, its edges' pixels included.
struct Mark {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    [[nodiscard]] int width() const { return right - left + 1; }
    [[nodiscard]] int height() const { return bottom - top + 1; }
};

/// The marks of `ink`, eight-connected.
std::vector<Mark> marksOf(Pix* ink) {
    const Leptonica& library = leptonica();
    BOXA* boxes = library.pixConnCompBB(ink, 8);
    if (boxes == nullptr) return {};
    std::vector<Mark> marks;
    const int count = library.boxaGetCount(boxes);
    marks.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        l_int32 x = 0, y = 0, width = 0, height = 0;
        if (library.boxaGetBoxGeometry(boxes, index, &x, &y, &width, &height) != 0) continue;
        marks.push_back({x, y, x + width - 1, y + height - 1});
    }
    library.boxaDestroy(&boxes);
    return marks;
}

/// Marks filed by the squares of a grid they cover, to find those near a place.
class MarkGrid {
public:
    MarkGrid(const std::vector<Mark>& marks, int width, int height, int square)
        : m_marks(marks),
          m_square(square),
          m_columns(width / square + 1),
          m_rows(height / square + 1),
          m_filed(static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(m_rows)) {
        for (std::size_t index = 0; index < marks.size(); ++index) {
            const Mark& mark = marks[index];
            for (int row = std::max(0, mark.top / square); row <= std::min(m_rows - 1, mark.bottom / square);
                 ++row) {
                for (int column = std::max(0, mark.left / square);
                     column <= std::min(m_columns - 1, mark.right / square);
                     ++column)
                    m_filed[static_cast<std::size_t>(row) * m_columns + column].push_back(index);
            }
        }
    }

    /// Whether a mark within `reach` of `around` meets `test`.
    template <typename Test>
    [[nodiscard]] bool anyNear(const Mark& around, int reach, const Test& test) const {
        const int firstRow = std::max(0, (around.top - reach) / m_square);
        const int lastRow = std::min(m_rows - 1, (around.bottom + reach) / m_square);
        const int firstColumn = std::max(0, (around.left - reach) / m_square);
        const int lastColumn = std::min(m_columns - 1, (around.right + reach) / m_square);
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int column = firstColumn; column <= lastColumn; ++column) {
                for (const std::size_t index : m_filed[static_cast<std::size_t>(row) * m_columns + column]) {
                    if (test(m_marks[index])) return true;
                }
            }
        }
        return false;
    }

private:
    const std::vector<Mark>& m_marks;
    int m_square;
    int m_columns;
    int m_rows;
    std::vector<std::vector<std::size_t>> m_filed;
};

/// The horizontal gap between `a` and `b`: 0 where they overlap.
int gapAcross(const Mark& a, const Mark& b) {
    return std::max({0, b.left - a.right - 1, a.left - b.right - 1});
}

/// Whether `a` and `b` share a column of pixels, or lie a pixel apart.
bool overlapAcross(const Mark& a, const Mark& b) { return a.left <= b.right + 1 && b.left <= a.right + 1; }

/// Sets in `to` the pixels of `from` (one bit each, of one size) within `mark`.
void copyMark(Pix* from, Pix* to, const Mark& mark) {
    const Leptonica& library = leptonica();
    l_uint32* const source = library.pixGetData(from);
    l_uint32* const target = library.pixGetData(to);
    const int words = library.pixGetWpl(from);
    for (int y = mark.top; y <= mark.bottom; ++y) {
        for (int x = mark.left; x <= mark.right; ++x) {
            if (GET_DATA_BIT(source + static_cast<std::ptrdiff_t>(y) * words, x))
                SET_DATA_BIT(target + static_cast<std::ptrdiff_t>(y) * words, x);
        }
    }
}

/// The small marks of `kept` (near print, at `dotsPerInch`) that lie where no small mark of print
/// does, as a one-bit picture; `accents` gets the dots over letters. A small mark of print is a stop's foot
/// on the line of the letters beside it, a dot over a stem (an i's, a j's), a pair of dots over a letter (an
/// umlaut), a dot beside or over such a mark (an ellipsis, a colon's upper dot), or a piece of a letter's
/// thin stroke that the ink's grey leaves apart. Dust falls anywhere: beside a figure halfway up, over a
/// stop, over a wide letter alone.
PixPointer misplacedMarks(Pix* kept, Pix* print, double dotsPerInch, PixPointer& accents) {
    const Leptonica& library = leptonica();
    const int width = library.pixGetWidth(kept), height = library.pixGetHeight(kept);
    PixPointer misplaced(library.pixCreate(width, height, 1));
    if (!misplaced) return nullptr;
    const std::vector<Mark> small = marksOf(kept);
    if (small.empty()) return misplaced;
    const std::vector<Mark> letters = marksOf(print);
    const int reach = static_cast<int>(std::lround(printReach * dotsPerInch));
    const int slack = std::max(1, static_cast<int>(std::lround(baselineSlack * dotsPerInch)));
    const int gap = std::max(1, static_cast<int>(std::lround(accentGap * dotsPerInch)));
    const int dot = 2 * std::max(1, static_cast<int>(std::lround(largestSpeck * dotsPerInch)));
    const int square = std::max(16, reach);
    const MarkGrid letterGrid(letters, width, height, square);
    const MarkGrid smallGrid(small, width, height, square);
    const auto over = [gap](const Mark& speck, const Mark& letter) {
        return overlapAcross(speck, letter) && letter.top > speck.bottom &&
               letter.top - speck.bottom - 1 <= gap;
    };
    const auto level = [slack](const Mark& a, const Mark& b) { return std::abs(a.top - b.top) <= slack; };
    const auto isAccent = [&](const Mark& speck, const Mark& letter) {
        if (!over(speck, letter)) return false;
        if (letter.width() <= 3 * speck.width()) return true;
        const auto partner = [&](const Mark& other) {
            return (other.left != speck.left || other.top != speck.top) && other.width() <= dot &&
                   other.height() <= dot && level(speck, other) && over(other, letter);
        };
        return smallGrid.anyNear(speck, letter.width(), partner) ||
               letterGrid.anyNear(speck, letter.width(), partner);
    };
    const auto isPrint = [&](const Mark& speck, const Mark& letter) {
        const bool piece = speck.left <= letter.right + 2 && letter.left <= speck.right + 2 &&
                           speck.top <= letter.bottom + 2 && letter.top <= speck.bottom + 2;
        const bool stop = gapAcross(speck, letter) <= reach && letter.height() >= 2 * speck.height() &&
                          std::abs(letter.bottom - speck.bottom) <= slack;
        return piece || stop || isAccent(speck, letter);
    };
    std::vector<Mark> ofPrint;
    std::vector<Mark> undecided;
    for (const Mark& speck : small) {
        if (letterGrid.anyNear(speck, reach, [&](const Mark& letter) { return isPrint(speck, letter); }))
            ofPrint.push_back(speck);
        else
            undecided.push_back(speck);
    }
    // A dot of print may be small or a little larger: a colon's dots are not always alike.
    std::vector<Mark> dots = ofPrint;
    std::copy_if(letters.begin(), letters.end(), std::back_inserter(dots), [dot](const Mark& letter) {
        return letter.width() <= dot && letter.height() <= dot;
    });
    const MarkGrid dotGrid(dots, width, height, square);
    accents.reset(library.pixCreate(width, height, 1));
    if (!accents) return nullptr;
    for (const Mark& speck : ofPrint) {
        if (!letterGrid.anyNear(speck, reach, [&](const Mark& letter) { return isAccent(speck, letter); }))
            continue;
        copyMark(kept, accents.get(), speck);
    }
    for (const Mark& speck : undecided) {
        // A colon's dots at 8 points lie farther apart than print's reach.
        const bool besideADot = dotGrid.anyNear(speck, 2 * reach, [&](const Mark& other) {
            const bool inARow =
                gapAcross(speck, other) <= reach && std::abs(other.bottom - speck.bottom) <= slack;
            const bool stacked = std::abs(other.left - speck.left) <= 1 &&
                                 std::abs(other.right - speck.right) <= 1 && other.top > speck.bottom &&
                                 other.top - speck.bottom - 1 <= 2 * reach;
            return inARow || stacked;
        });
        if (besideADot) continue;
        copyMark(kept, misplaced.get(), speck);
    }
    return misplaced;
}

/// Puts back into `filtered`, `picture` after a median filter, the marks of ink the filter took
/// away whole, with their grey rims: a filter meant for specks on the letters' edges must not
/// take a thin minus or an umlaut's dots (`accents`).
void keepMarksFilteredAway(Pix* picture, Pix* filtered, Pix* accents, double dotsPerInch, int level) {
    const Leptonica& library = leptonica();
    const PixPointer before = inkOf(picture, level);
    const PixPointer after = inkOf(filtered, level);
    if (!before || !after) return;
    const PixPointer left(library.pixAnd(nullptr, before.get(), after.get()));
    const PixPointer kept(left ? library.pixSeedfillBinary(nullptr, left.get(), before.get(), 8) : nullptr);
    const PixPointer gone(kept ? library.pixSubtract(nullptr, before.get(), kept.get()) : nullptr);
    const int speck = std::max(1, static_cast<int>(std::lround(largestSpeck * dotsPerInch)));
    // What the filter is for: specks, not larger marks; and of the small marks, not the accents.
    const PixPointer back(gone ? library.pixSelectBySize(
                                     gone.get(), speck, speck, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GT, nullptr)
                               : nullptr);
    const PixPointer dots(gone ? library.pixAnd(nullptr, gone.get(), accents) : nullptr);
    if (!back || !dots) return;
    library.pixOr(back.get(), back.get(), dots.get());
    const PixPointer rims(library.pixDilateBrick(nullptr, back.get(), 3, 3));
    if (!rims) return;
    const int width = library.pixGetWidth(picture), height = library.pixGetHeight(picture);
    l_uint32* const mask = library.pixGetData(rims.get());
    l_uint32* const from = library.pixGetData(picture);
    l_uint32* const to = library.pixGetData(filtered);
    const int maskWords = library.pixGetWpl(rims.get()), words = library.pixGetWpl(picture);
    for (int y = 0; y < height; ++y) {
        const l_uint32* const maskLine = mask + static_cast<std::ptrdiff_t>(y) * maskWords;
        l_uint32* const fromLine = from + static_cast<std::ptrdiff_t>(y) * words;
        l_uint32* const toLine = to + static_cast<std::ptrdiff_t>(y) * words;
        for (int x = 0; x < width; ++x) {
            if (GET_DATA_BIT(maskLine, x)) SET_DATA_BYTE(toLine, x, GET_DATA_BYTE(fromLine, x));
        }
    }
}

/// Whitens in `picture` (8 bit, at `dotsPerInch`) the marks of dust: ink (grey darker than `level`)
/// no larger than `largestSpeck` each way and not within `printReach` of print, nor in a chain of
/// such marks to it, and the lone specks. On a page with much dust, also the small marks near print
/// that lie where print puts none; then filters it. Returns the pixels whitened.
long whitenDust(Pix* picture, double dotsPerInch, int level) {
    const Leptonica& library = leptonica();
    const PixPointer ink = inkOf(picture, level);
    if (!ink) return 0;
    const int speck = std::max(1, static_cast<int>(std::lround(largestSpeck * dotsPerInch)));
    const PixPointer small(
        library.pixSelectBySize(ink.get(), speck, speck, 8, L_SELECT_IF_BOTH, L_SELECT_IF_LTE, nullptr));
    if (!small) return 0;
    const PixPointer print(library.pixSubtract(nullptr, ink.get(), small.get()));
    const int reach = 2 * static_cast<int>(std::lround(printReach * dotsPerInch)) + 1;
    const PixPointer nearPrint(print ? library.pixDilateBrick(nullptr, print.get(), reach, reach) : nullptr);
    if (!nearPrint) return 0;
    // A small mark that reaches near print is print, and so is one near such a mark, in a chain:
    // the top dot of a colon, the second dot of an umlaut. Each mark is grown by half the reach,
    // and the grown marks that touch print's reach keep every small mark inside them.
    const PixPointer touching(library.pixAnd(nullptr, small.get(), nearPrint.get()));
    const int half = 2 * static_cast<int>(std::lround(printReach * dotsPerInch / 2)) + 1;
    const PixPointer grown(library.pixDilateBrick(nullptr, small.get(), half, half));
    const PixPointer chained(
        touching && grown ? library.pixSeedfillBinary(nullptr, touching.get(), grown.get(), 8) : nullptr);
    const PixPointer kept(chained ? library.pixAnd(nullptr, small.get(), chained.get()) : nullptr);
    if (!kept) return 0;
    const PixPointer dust(library.pixSubtract(nullptr, small.get(), kept.get()));
    // A speck scaled up from a picture under 300 dpi outgrows the small marks, but lies as far
    // from print.
    const PixPointer lone = loneSpecks(ink.get(), dotsPerInch);
    const PixPointer alsoLone(lone && dust ? library.pixSubtract(nullptr, lone.get(), dust.get()) : nullptr);
    if (!alsoLone) return 0;
    const long count = whiten(picture, dust.get()) + whiten(picture, alsoLone.get());
    if (count == 0 || count < leastDust * library.pixGetWidth(picture) * library.pixGetHeight(picture))
        return count;
    // On a dusty page, a small mark near print is print only where print puts one.
    PixPointer accents;
    const PixPointer misplaced = misplacedMarks(kept.get(), print.get(), dotsPerInch, accents);
    const long besidePrint = misplaced ? whiten(picture, misplaced.get()) : 0;
    const PixPointer median(library.pixMedianFilter(picture, 3, 3));
    if (!median) return count + besidePrint;
    if (accents) keepMarksFilteredAway(picture, median.get(), accents.get(), dotsPerInch, level);
    library.pixCopy(picture, median.get());
    return count + besidePrint;
}

/// Where `picture`'s paper (8 bit) has grain, the grey from which on it is grain: within
/// `paperGrain` levels of the commonest grey lighter than ink, when there is more of it than of
/// the print darker than it. A lossless scan's light grey is the rim of its print's strokes, and
/// no grain: the recogniser reads by it.
std::optional<int> grainLevel(Pix* picture) {
    const Leptonica& library = leptonica();
    NUMA* histogram = library.pixGetGrayHistogram(picture, 2);
    if (histogram == nullptr) return std::nullopt;
    std::array<int, 256> counts{};
    for (int level = 0; level < 256; ++level) library.numaGetIValue(histogram, level, &counts[level]);
    library.numaDestroy(&histogram);
    const int paper =
        static_cast<int>(std::max_element(counts.begin() + inkLevel, counts.end()) - counts.begin());
    const int grain = paper - paperGrain;
    // Paper hardly lighter than ink has no grain to tell from print.
    if (grain <= inkLevel) return std::nullopt;
    const long light = std::accumulate(counts.begin() + grain, counts.begin() + paper, 0L);
    const long darker = std::accumulate(counts.begin(), counts.begin() + grain, 0L);
    if (light <= darker) return std::nullopt;
    return grain;
}

/// Turns the grain of `picture`'s paper (8 bit) white, where it has grain (`grainLevel`).
void whitenPaperGrain(Pix* picture) {
    if (const std::optional<int> grain = grainLevel(picture))
        leptonica().pixThresholdToValue(picture, picture, *grain, 255);
}
}  // namespace

std::optional<double> tiltOf(const GreyImage& picture) {
    const Leptonica& library = leptonica();
    const PixPointer ink = inkOf(picture.pix());
    if (!ink) return std::nullopt;
    l_float32 angle = 0;
    l_float32 confidence = 0;
    // Leptonica's own steps: a sweep at a quarter of the size a degree apart, then a search at half.
    if (library.pixFindSkewSweepAndSearch(ink.get(), &angle, &confidence, 4, 2, mostTilt, 1, 0.01F) != 0)
        return std::nullopt;
    if (!(confidence >= leastTiltConfidence) || !(std::abs(angle) >= leastTilt) ||
        !(std::abs(angle) <= mostTilt))
        return std::nullopt;
    return angle;
}

std::optional<Prepared> prepare(const GreyImage& picture, double dotsPerInch) {
    std::optional<GreyImage> copy = picture.copied();
    if (!copy) return std::nullopt;
    return prepare(std::move(*copy), dotsPerInch);
}

std::optional<Prepared> prepare(GreyImage&& picture, double dotsPerInch) {
    const Leptonica& library = leptonica();
    const QuietPictures quiet;
    Prepared prepared{.image = GreyImage(nullptr)};
    std::optional<GreyImage> scaled = scaledUp(std::move(picture), dotsPerInch, prepared.scale);
    if (!scaled) return std::nullopt;
    // Where the paper has grain, its specks darker than the grain's level are dust as ink's are:
    // the recogniser reads a grey speck beside a figure as a stop, a colon or a digit too.
    const int dustLevel = grainLevel(scaled->pix()).value_or(inkLevel);
    prepared.dust = whitenDust(scaled->pix(), dotsPerInch * prepared.scale, dustLevel);
    whitenPaperGrain(scaled->pix());
    prepared.image = std::move(*scaled);
    if (const std::optional<double> tilt = tiltOf(prepared.image)) {
        // An area map keeps the strokes' grey edges, which the recogniser reads by.
        Pix* straight = library.pixRotate(prepared.image.pix(),
                                          static_cast<float>(*tilt * std::numbers::pi / 180),
                                          L_ROTATE_AREA_MAP,
                                          L_BRING_IN_WHITE,
                                          0,
                                          0);
        if (straight == nullptr) return std::nullopt;
        // The map's averaging softens the strokes' edges as a slight blur would: sharpened back.
        Pix* sharp = library.pixUnsharpMaskingGray(straight, 1, straightenedSharpening);
        library.pixDestroy(&straight);
        if (sharp == nullptr) return std::nullopt;
        prepared.image = GreyImage(sharp);
        prepared.tilt = *tilt;
    }
    return prepared;
}
}  // namespace mirovan::ScanPreparation
