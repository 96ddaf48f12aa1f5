#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/reading/OCR.h"
#include "engine/records/ExtractedDocument.h"
#include "engine/records/TextItem.h"

class PDFDoc;  // poppler's core document

namespace mirovan {
/// Turns the bytes of one input file into an `ExtractedDocument`: PDF text with word
/// positions, recognised scanned pages and images, or the rows of delimited text.
namespace Extractor {
/// A PDF page whose words hold fewer non-white-space characters is recognised as an image.
inline constexpr std::size_t minTextCharacters = 20;
/// Resolution at which such a page is rendered for recognition.
inline constexpr double ocrDPI = 300.0;
inline constexpr std::size_t maxFileBytes = 200 * 1024 * 1024;
inline constexpr std::size_t maxImageBytes = 60 * 1024 * 1024;
inline constexpr std::size_t maxTextBytes = 50 * 1024 * 1024;
inline constexpr int maxPages = 500;
/// poppler's word layout slows down faster than the square of the characters piled on one spot,
/// so a page with more characters than this, far above any statement's, is refused unread.
inline constexpr std::size_t maxPageCharacters = 100'000;

using ProgressCallback = OCR::ProgressCallback;

/// The words of one PDF page and its displayed size.
struct PageWords {
    std::vector<TextItem> words;
    Size size{};
};

/// The document in `data`; only the extension of `fileName` is inspected. Reports
/// progress before each page or frame. Throws `MirovanError` or `platform::Cancelled`.
[[nodiscard]] ExtractedDocument extract(std::span<const std::uint8_t> data, std::string_view fileName,
                                        const ProgressCallback& progress = {});
/// Reads the file at `path` and extracts it; a file that cannot be read throws
/// `unreadableFile` naming the file.
[[nodiscard]] ExtractedDocument extract(const std::filesystem::path& path,
                                        const ProgressCallback& progress = {});
/// The PDF branch of `extract`.
[[nodiscard]] ExtractedDocument readPDF(std::span<const std::uint8_t> data, std::string_view fileName,
                                        const ProgressCallback& progress);
/// The words of page `index` (counted from 0) in displayed-page points (top-left origin,
/// crop-box relative), split at white space including no-break spaces. No value for a
/// missing or damaged page: an unusable crop box or a word with non-finite or absurd
/// coordinates. Throws `tooLarge` for a page over `maxPageCharacters` and `platform::Cancelled`,
/// both noticed while the page is read.
[[nodiscard]] std::optional<PageWords> pageWords(PDFDoc& document, std::int64_t index);
}  // namespace Extractor
}  // namespace mirovan
