#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "engine/reading/OCR.h"
#include "engine/reading/ReadingBudget.h"
#include "engine/records/ExtractedDocument.h"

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
/// Largest accepted PDF page count, scanned pages or not: the default of `ReadingBudget::Limits::pages`.
inline constexpr int maxPages = 500;
/// poppler's word layout slows down faster than the square of the characters piled on one spot,
/// so a page with more characters than this, far above any statement's, is refused unread.
inline constexpr std::size_t maxPageCharacters = 100'000;

using ProgressCallback = OCR::ProgressCallback;

/// The document in `data`; only the extension of `fileName` is inspected. Reports
/// progress before each page or frame. Throws `MirovanError` (`tooLarge` too for a file
/// beyond `limits`) or `platform::Cancelled`.
[[nodiscard]] ExtractedDocument extract(std::span<const std::uint8_t> data, std::string_view fileName,
                                        const ProgressCallback& progress = {},
                                        const ReadingBudget::Limits& limits = {});
/// Reads the file at `path` and extracts it; a file that cannot be read throws
/// `unreadableFile` naming the file.
[[nodiscard]] ExtractedDocument extract(const std::filesystem::path& path,
                                        const ProgressCallback& progress = {});
/// The PDF branch of `extract`, spending what it reads from `budget`.
[[nodiscard]] ExtractedDocument readPDF(std::span<const std::uint8_t> data, std::string_view fileName,
                                        const ProgressCallback& progress, ReadingBudget& budget);
}  // namespace Extractor
}  // namespace mirovan
