#pragma once

#include <optional>
#include <span>
#include <vector>

#include "engine/reading/Recogniser.h"

namespace mirovan {
class GreyImage;

/// Print on a scanned page that no recognised word covers. Tesseract's layout analysis drops a
/// column of figures that stands sparse between wider ones (a debit column holding a figure on
/// one row in three, its heading with it); the ink is on the page all the same.
namespace UnreadInk {
/// A rectangle of the picture, in pixels, right and bottom outside it.
struct Patch {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

/// Darker than this grey is ink.
inline constexpr int inkLevel = 128;
/// Marks less than this share of the print's height apart are one run of print: a word, or
/// words a proportional font's space apart. A fixed-width font sets its full stop as far from
/// the digits as half the height of a digit.
inline constexpr double markGap = 0.8;
/// A page with more runs than this left unread holds no print the recogniser missed, but a
/// picture, handwriting or a pattern: reading them would take long and find nothing.
inline constexpr std::size_t mostRuns = 400;

/// The runs of print in `image` that none of `words` touches, in reading order: marks of ink side
/// by side, less than `markGap` of the print's height apart, together as tall as its letters and
/// figures give or take. A speck, a rule, a stamp or a logo is none: too small, too thin or too
/// tall; nor is a run the picture's edge cuts. The print's height is the median height of `words` that hold a
/// letter or digit; without such words there is none to measure, and nothing is found.
[[nodiscard]] std::vector<Patch> uncoveredRuns(const GreyImage& image, std::span<const RecognisedWord> words);

/// For each of `words` that reads as an amount without a sign, the left edge of a dash printed as
/// its minus, where one stands before its first digit and the recogniser left it out: a mark of
/// ink level with the figure's middle, at least twice as wide as it is thick and no wider than the
/// figure is tall, the first ink within `signGap` of the figure's height before its digits, inside
/// the word's box (boxed with the first digit) or outside it, in no other word's box.
[[nodiscard]] std::vector<std::optional<int>> dashesBeforeFigures(const GreyImage& image,
                                                                  std::span<const RecognisedWord> words);
/// A minus stands at most this share of the figure's height before its first digit: a space of a
/// font of fixed widths, and the room beside the dash in its own.
inline constexpr double signGap = 1.5;

/// The median height of `words` that hold a letter or digit: the print's height. 0 without such.
[[nodiscard]] int printHeight(std::span<const RecognisedWord> words);

/// For each of `words`, whether it is print of several rows read on its side: the recogniser may
/// take a column of figures, or their first digits, standing sparse beside the rest for a line of
/// text turned upright, and read it as a few letters as tall as the rows ("PRP"), with small
/// words over or under them ("oO"). Such a word is more than `tallestRun` of the print's height
/// tall and narrower, for each of its characters, than `stackedWidth` of its height; the words of
/// its line that lie over or under it go with it. They cover ink that is none of theirs, which
/// `uncoveredRuns` finds once they are gone.
[[nodiscard]] std::vector<bool> wordsAcrossRows(std::span<const RecognisedWord> words);
/// A character is at least this share as wide as it is tall, give or take: "I" and "1" in a
/// sans serif.
inline constexpr double stackedWidth = 0.15;
/// A run of print is at most this many times the print's height: one taller is a logo, a stamp
/// or a rule across.
inline constexpr double tallestRun = 1.6;
}  // namespace UnreadInk
}  // namespace mirovan
