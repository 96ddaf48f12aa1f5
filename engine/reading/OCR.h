#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/reading/GreyImage.h"
#include "engine/reading/Recogniser.h"
#include "engine/records/ConversionProgress.h"
#include "engine/records/ExtractedDocument.h"
#include "engine/records/TextItem.h"

namespace poppler {
class page;
}

namespace mirovan {
/// Text recognition of scanned PDF pages and image files into positioned words.
namespace OCR {
/// Recognition languages in order of preference; see `Recogniser` for the models used.
inline constexpr std::array<std::string_view, 11> preferredLanguages{
    "en-US", "nb-NO", "sv-SE", "da-DK", "de-DE", "nl-NL", "fr-FR", "es-ES", "it-IT", "pt-BR", "pt-PT"};
inline constexpr int largestBitmapSide = 7000;
inline constexpr int smallestBitmapSide = 9;
inline constexpr int maxFrames = 50;
inline constexpr double minResolution = 72;
inline constexpr double maxResolution = 1200;

using ProgressCallback = std::function<void(const ConversionProgress&)>;

/// A PDF page drawn for recognition, with the displayed page's size in points.
struct RenderedPage {
    GreyImage image;
    double width = 0;
    double height = 0;
};

/// The recognised words of one PDF page at `dpi`, in the displayed page's points (top-left
/// origin, crop-box relative).
[[nodiscard]] std::vector<TextItem> recognisePage(double dpi, const poppler::page& page, std::int64_t index);
/// The page drawn at `dpi` (scaled down to 7000 pixels a side at most); no value when it
/// comes out smaller than 9 pixels a side or cannot be drawn.
[[nodiscard]] std::optional<RenderedPage> renderPage(double dpi, const poppler::page& page);
/// An image file as a document of kind `image`, one page per frame (at most 50).
/// Throws `MirovanError` (unreadableFile, tooLarge, emptyDocument) or `platform::Cancelled`.
[[nodiscard]] ExtractedDocument recogniseImages(std::span<const std::uint8_t> data, std::string_view fileName,
                                                const ProgressCallback& progress);
/// The words of one upright bitmap that shows a page of `pageWidth` × `pageHeight` points,
/// reporting how far it has got to `progress`; specks of dirt read as characters are left out
/// and a failed recognition yields no words. Throws only `platform::Cancelled`.
[[nodiscard]] std::vector<TextItem> recognise(const GreyImage& image, double pageWidth, double pageHeight,
                                              std::int64_t index, const Recogniser::Progress& progress = {});
/// Recognises a rendered page, prepared first as a scan is.
[[nodiscard]] std::vector<TextItem> recogniseRendered(const GreyImage& image, double pageWidth,
                                                      double pageHeight, std::int64_t index,
                                                      const Recogniser::Progress& progress = {});

/// The words with every figure the recogniser split at its separator joined again, in the place
/// of its first part: "25,779." and "80" on one row, a narrow gap apart, become "25,779.80". A
/// zero that a figure shows as the letter O is made a digit again ("EURO,01" becomes "EUR0,01").
[[nodiscard]] std::vector<RecognisedWord> joinSplitFigures(std::vector<RecognisedWord> words);

/// True for a numeric date with its year, "24.08.2024", "3/1/24" or "2024-08-24": a figure that
/// never carries a sign.
[[nodiscard]] bool readsAsDate(std::string_view text);

/// The words with each figure freed of the marks a speck adds to it: quotes, dashes and stops
/// around a date ("„14.01.2024", "12.07.2024:"), one of its stops read as a colon or comma
/// ("09:02.2024"), and quotes before an amount ("“412.78").
[[nodiscard]] std::vector<RecognisedWord> withoutMarksAroundFigures(std::vector<RecognisedWord> words);

/// The indices of the words that stand where a figure stands but read letters for some of its
/// digits: a whole figure with its cents ("TT.97"), or a figure's head up to its separator that
/// cents continue as `joinSplitFigures` joins them ("TT." and "97").
[[nodiscard]] std::vector<std::size_t> lettersInFigures(std::span<const RecognisedWord> words);

/// True when `again` reads the word `first` of `lettersInFigures` as a figure or its head in
/// digits alone: a digit for each letter read among its digits, every other character the same.
[[nodiscard]] bool readsDigitsForLetters(std::string_view first, std::string_view again);
}  // namespace OCR
}  // namespace mirovan
