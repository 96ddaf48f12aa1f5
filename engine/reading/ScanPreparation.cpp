#include "engine/reading/ScanPreparation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <numeric>
#include <utility>

#include "engine/reading/Leptonica.h"
#include "engine/reading/OCR.h"

namespace mirovan::ScanPreparation {
namespace {
struct PixDeleter {
    void operator()(Pix* pix) const { leptonica().pixDestroy(&pix); }
};
using PixPointer = std::unique_ptr<Pix, PixDeleter>;

/// The ink of `picture` as a one-bit picture, ink set.
PixPointer inkOf(Pix* picture) { return PixPointer(leptonica().pixConvertTo1(picture, inkLevel)); }

/// `picture` scaled up to `resolution`, within `fullPixels` and the largest side a picture is
/// read at; a copy where it has the detail already.
std::optional<GreyImage> scaledUp(const GreyImage& picture, double dotsPerInch, double& scale) {
    const double pixels = static_cast<double>(picture.width()) * picture.height();
    scale =
        std::min({resolution / dotsPerInch,
                  std::sqrt(fullPixels / pixels),
                  static_cast<double>(OCR::largestBitmapSide) / std::max(picture.width(), picture.height())});
    // Less than a pixel in a hundred more gives the recogniser nothing.
    if (!(scale > 1.01)) {
        scale = 1;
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

/// Whitens in `picture` (8 bit, at `dotsPerInch`) the marks of dust: ink no larger than
/// `largestSpeck` each way and not within `printReach` of print, nor in a chain of such marks to
/// it, and the lone specks; then filters a page with much dust. Returns the pixels whitened.
long whitenDust(Pix* picture, double dotsPerInch) {
    const Leptonica& library = leptonica();
    const PixPointer ink = inkOf(picture);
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
    if (count == 0) return 0;
    if (count < leastDust * library.pixGetWidth(picture) * library.pixGetHeight(picture)) return count;
    const PixPointer median(library.pixMedianFilter(picture, 3, 3));
    if (median) library.pixCopy(picture, median.get());
    return count;
}

/// Turns the grain of `picture`'s paper (8 bit) white, where it has grain: grey within
/// `paperGrain` levels of the commonest grey lighter than ink, when there is more of it than of
/// the print darker than it. A lossless scan's light grey is the rim of its print's strokes,
/// and stays: the recogniser reads by it.
void whitenPaperGrain(Pix* picture) {
    const Leptonica& library = leptonica();
    NUMA* histogram = library.pixGetGrayHistogram(picture, 2);
    if (histogram == nullptr) return;
    std::array<int, 256> counts{};
    for (int level = 0; level < 256; ++level) library.numaGetIValue(histogram, level, &counts[level]);
    library.numaDestroy(&histogram);
    const int paper =
        static_cast<int>(std::max_element(counts.begin() + inkLevel, counts.end()) - counts.begin());
    const int grain = paper - paperGrain;
    // Paper hardly lighter than ink has no grain to tell from print.
    if (grain <= inkLevel) return;
    const long light = std::accumulate(counts.begin() + grain, counts.begin() + paper, 0L);
    const long darker = std::accumulate(counts.begin(), counts.begin() + grain, 0L);
    if (light > darker) library.pixThresholdToValue(picture, picture, grain, 255);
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
    const Leptonica& library = leptonica();
    const QuietPictures quiet;
    Prepared prepared{.image = GreyImage(nullptr)};
    std::optional<GreyImage> scaled = scaledUp(picture, dotsPerInch, prepared.scale);
    if (!scaled) return std::nullopt;
    prepared.dust = whitenDust(scaled->pix(), dotsPerInch * prepared.scale);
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
