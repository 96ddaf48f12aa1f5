#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/records/Size.h"
#include "engine/records/TextItem.h"

class PDFDoc;  // poppler's core document

namespace mirovan {
class ReadingBudget;

/// The words of a PDF's text pages, read through poppler's core library. Its API is poppler's
/// internal one and changes between releases, so it is used here alone, and the build checks
/// the poppler version it was written against.
class PDFText {
public:
    /// The words of one page and its displayed size.
    struct PageWords {
        std::vector<TextItem> words{};
        Size size{};
    };

    /// Opens the document in `data`, which must outlive this object, trying the empty password.
    /// Throws `MirovanError`: `encryptedPDF`, or `unreadableFile` naming `fileName`.
    PDFText(std::span<const std::uint8_t> data, std::string_view fileName);
    ~PDFText();
    PDFText(const PDFText&) = delete;
    PDFText& operator=(const PDFText&) = delete;

    [[nodiscard]] int pageCount() const;
    /// The words of page `index` (counted from 0) in displayed-page points (top-left origin,
    /// crop-box relative), split at white space including no-break spaces. No value for a
    /// missing or damaged page: an unusable crop box or a word with non-finite or absurd
    /// coordinates. The characters drawn are spent from `budget`. Throws `tooLarge` for a page
    /// over `Extractor::maxPageCharacters` or past the budget, and `platform::Cancelled`, all
    /// noticed while the page is read.
    [[nodiscard]] std::optional<PageWords> pageWords(std::int64_t index, ReadingBudget& budget);

    /// The characters counted on each spot of a page, for the page's text device.
    class SpotCounts;

private:
    std::unique_ptr<PDFDoc> m_document;
    std::unique_ptr<SpotCounts> m_spots;  // kept from page to page
};
}  // namespace mirovan
