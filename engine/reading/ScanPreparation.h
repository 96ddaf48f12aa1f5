#pragma once

#include <optional>

#include "engine/reading/GreyImage.h"

namespace mirovan {
/// A scanned page or an image frame made ready for the recogniser, as recognisers are fed: at
/// 300 dpi at least, freed of the dust a scanner's glass leaves, and straightened when it was
/// scanned or photographed at a tilt. Words read from the prepared picture lie on the page as
/// printed: rows level and columns upright, as the table builder finds them. They are not turned
/// back to where the tilted picture shows them: there a row drifts by more than its height across
/// the page and a column leans, and rows and columns no longer line up.
namespace ScanPreparation {
/// The resolution the recogniser reads print at best.
inline constexpr double resolution = 300;
/// A picture with a letter page's pixels at 300 dpi holds all the detail recognition needs: one
/// with more (a phone's photo, whatever resolution it states) is not scaled up.
inline constexpr double fullPixels = 2550.0 * 3300.0;
/// Darker than this grey is ink.
inline constexpr int inkLevel = 128;
/// A tilt smaller than this, in degrees, moves a line less than a pixel along a word: left as is,
/// so a page scanned straight reads as it always did.
inline constexpr double leastTilt = 0.1;
/// Tilts are looked for up to this many degrees either way.
inline constexpr double mostTilt = 5;
/// How sure the tilt must be (Leptonica's measure: the best angle's score against the
/// others'); a page with too few lines of print to tell is left as is.
inline constexpr double leastTiltConfidence = 3;
/// A mark of ink at most this wide and tall, in inches, lying on its own, is dust. A fixed-width
/// font's full stop stands as far from the digits beside it as dust may: at 10 points it is
/// larger.
inline constexpr double largestSpeck = 0.01;
/// A small mark within this many inches of print, or of another small mark that is, is print: a
/// decimal point (a fixed-width font's at 8 points too), a colon, an i's dot, an umlaut.
inline constexpr double printReach = 0.04;
/// How far, in inches, a stop's foot may lie from the foot of the letters beside it.
inline constexpr double baselineSlack = 0.007;
/// How far, in inches, an i's dot or an accent may lie over its letter.
inline constexpr double accentGap = 1.0 / 60;
/// A mark of ink at most this wide and tall, in inches, with no larger mark within `loneReach`, is
/// dust however small the print: print leaves no mark this small that far from the rest of it
/// (a hyphen is wider, a lone stop means nothing).
inline constexpr double largestLoneSpeck = 0.02;
inline constexpr double loneReach = 0.08;
/// How much a straightened picture is sharpened (Leptonica's unsharp masking, over 3 × 3 pixels).
inline constexpr float straightenedSharpening = 0.5F;
/// A page with this share of its pixels dust clear of the print has dust on the print too: it gets
/// a 3 × 3 median filter, which takes specks off the letters' edges.
inline constexpr double leastDust = 0.0001;

/// Grey up to this many levels darker than the paper's is paper: the faint specks that a JPEG's
/// compression leaves around print, or a camera's grain, which the recogniser reads as marks (a
/// thin minus as "="). Where there is more of it than of the print darker than it, it is grain
/// and turns white, and a speck darker than it is dust as a speck of ink is; a lossless scan has
/// less, the light rim of its strokes.
inline constexpr int paperGrain = 23;

/// A picture made ready, with what was done to it.
struct Prepared {
    GreyImage image;
    double scale = 1;  // prepared pixels per pixel of the picture
    double tilt = 0;   // degrees the picture was turned by to straighten it
    long dust = 0;     // pixels of dust whitened
};

/// `picture`, shown at `dotsPerInch`, made ready for recognition: scaled up to `resolution` (no
/// further than `fullPixels`), its dust whitened, its paper's grain too, and its tilt straightened;
/// itself where none of that applies. No value when Leptonica fails.
[[nodiscard]] std::optional<Prepared> prepare(GreyImage&& picture, double dotsPerInch);
/// The same with a copy of `picture`.
[[nodiscard]] std::optional<Prepared> prepare(const GreyImage& picture, double dotsPerInch);

/// The angle in degrees that turns `picture`'s lines of print level; no value when the tilt is
/// smaller than `leastTilt` or not sure enough to tell.
[[nodiscard]] std::optional<double> tiltOf(const GreyImage& picture);
}  // namespace ScanPreparation
}  // namespace mirovan
