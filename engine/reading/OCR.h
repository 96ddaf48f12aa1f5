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
struct StripBound {
    double lo = 0;
    double hi = 0;
};

/// Recognition languages in order of preference; see `Recogniser` for the models used.
inline constexpr std::array<std::string_view, 11> preferredLanguages{
    "en-US", "nb-NO", "sv-SE", "da-DK", "de-DE", "nl-NL", "fr-FR", "es-ES", "it-IT", "pt-BR", "pt-PT"};
/// Column headings that show a page has a date column, compared lower-cased.
inline constexpr std::array<std::string_view, 11> dateHeaderWords{"date",
                                                                  "dato",
                                                                  "datum",
                                                                  "data",
                                                                  "fecha",
                                                                  "datum:",
                                                                  "buchungstag",
                                                                  "valuta",
                                                                  "valutadato",
                                                                  "posted",
                                                                  "transaction"};
/// The overlapping vertical strips of the second pass, as fractions of the rendered width.
inline constexpr std::array<StripBound, 5> stripBounds{StripBound{0.0, 0.3},
                                                       StripBound{0.2, 0.5},
                                                       StripBound{0.38, 0.6},
                                                       StripBound{0.5, 0.8},
                                                       StripBound{0.7, 1.0}};
inline constexpr int largestBitmapSide = 7000;
inline constexpr int smallestBitmapSide = 9;
inline constexpr int smallestStripWidth = 17;
inline constexpr double stripEdgeMargin = 1.5;
inline constexpr double overlapShare = 0.3;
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
/// origin, crop-box relative), the strip pass included when a test fires.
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
/// and a failed recognition yields no words. `partLanguages` and `extent` as with
/// `Recogniser::recognise`. Throws only `platform::Cancelled`.
[[nodiscard]] std::vector<TextItem> recognise(const GreyImage& image, double pageWidth, double pageHeight,
                                              std::int64_t index, const Recogniser::Progress& progress = {},
                                              std::string* partLanguages = nullptr,
                                              Recogniser::Extent extent = Recogniser::Extent::whole);
/// Recognises a rendered page, prepared (`ScanPreparation::prepare`) in its own place, and, when
/// either test fires, adds the strip pass's words; the first pass reports up to `firstPassShare` of
/// the page's progress, the strips the rest.
[[nodiscard]] std::vector<TextItem> recogniseRendered(GreyImage&& image, double pageWidth, double pageHeight,
                                                      std::int64_t index,
                                                      const Recogniser::Progress& progress = {});
/// The share of a page's recognition progress that its first pass takes.
inline constexpr double firstPassShare = 0.8;
/// Adds to `words` the strip words of `image` that no word covers yet, reporting the strips'
/// progress from 0 to 1. The strips are read in `languages` alone when given (those the page
/// was read in), else as the thread's document says.
void addStripWords(const GreyImage& image, double pageWidth, double pageHeight, std::int64_t index,
                   std::vector<TextItem>& words, const Recogniser::Progress& progress = {},
                   const std::string& languages = {});
/// Adds the strip words of one strip (already recognised, in strip points) to `words`.
void mergeStripWords(std::vector<TextItem> stripWords, StripBound bound, double stripOffset,
                     double stripWidth, std::vector<TextItem>& words);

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

/// Many amounts but few words: a column was probably missed.
[[nodiscard]] bool looksLikeMissedStrip(std::span<const TextItem> words);
/// Many amount lines without dates: a date column was probably missed.
[[nodiscard]] bool hasMissingDates(std::span<const TextItem> words);
}  // namespace OCR
}  // namespace mirovan
