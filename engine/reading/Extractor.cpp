#include "engine/reading/Extractor.h"

#include <algorithm>
#include <memory>
#include <string>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include "engine/reading/CSVReader.h"
#include "engine/reading/PageGeometry.h"
#include "engine/records/MirovanError.h"
#include "platform/Cancellation.h"
#include "platform/Files.h"
#include "platform/Unicode.h"

namespace mirovan::Extractor {
namespace {
constexpr std::string_view pdfSignature = "%PDF-";

/// The lower-cased text after the last dot of the last path component; empty when none.
std::string extensionOf(std::string_view fileName) {
    const auto slash = fileName.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return {};
    return platform::Unicode::lowercased(name.substr(dot + 1));
}

bool startsWithPDFSignature(std::span<const std::uint8_t> data) {
    return data.size() >= pdfSignature.size() &&
           std::equal(pdfSignature.begin(), pdfSignature.end(), data.begin(), [](char a, std::uint8_t b) {
               return static_cast<std::uint8_t>(a) == b;
           });
}

bool isOneOf(std::string_view extension, std::initializer_list<std::string_view> accepted) {
    return std::find(accepted.begin(), accepted.end(), extension) != accepted.end();
}

void report(const ProgressCallback& progress, ConversionProgress::Phase phase, int page, int pageCount,
            double done) {
    if (progress) {
        progress(ConversionProgress{
            .phase = phase, .page = page, .pageCount = pageCount, .fraction = done / pageCount});
    }
}

void silencePoppler() {
    // poppler writes every syntax complaint to standard error; damaged files are ours to report.
    static const bool silenced = [] {
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
        return true;
    }();
    (void)silenced;
}

ExtractedDocument readDelimitedText(std::span<const std::uint8_t> data, std::string_view fileName,
                                    std::string_view extension) {
    auto result = CSVReader::read(data, /*plainText=*/extension == "txt" || extension.empty());
    if (result.rows.empty()) throw MirovanError(MirovanError::Case::emptyDocument);
    return ExtractedDocument{.kind = DocumentKind::csv,
                             .fileName = std::string(fileName),
                             .pages = {},
                             .csvRows = std::move(result.rows)};
}

struct Box {
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;
    bool empty = true;

    void add(const poppler::rectf& rect) {
        if (empty) {
            *this = Box{rect.left(), rect.top(), rect.right(), rect.bottom(), false};
            return;
        }
        minX = std::min(minX, rect.left());
        minY = std::min(minY, rect.top());
        maxX = std::max(maxX, rect.right());
        maxY = std::max(maxY, rect.bottom());
    }
};

bool isSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

/// The Unicode scalars of poppler's UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::u32string scalarsOf(const poppler::ustring& text) {
    std::u32string scalars;
    scalars.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            scalars.push_back(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            scalars.push_back(0xFFFD);
        } else {
            scalars.push_back(unit);
        }
    }
    return scalars;
}

/// poppler's UTF-16 text as UTF-8.
std::string utf8Of(const poppler::ustring& units) {
    std::string text;
    text.reserve(units.size());
    bool ascii = true;
    for (const auto unit : units) {
        if (unit >= 0x80) {
            ascii = false;
            break;
        }
        text.push_back(static_cast<char>(unit));
    }
    return ascii ? text : platform::Unicode::encode(scalarsOf(units));
}

/// False when a word's box shows a damaged page (see `PageGeometry::isSane`).
bool appendWord(std::string text, const Box& box, std::int64_t index, std::vector<TextItem>& words) {
    if (text.empty() || box.empty) return true;
    if (!PageGeometry::isSane(box.minX) || !PageGeometry::isSane(box.minY) ||
        !PageGeometry::isSane(box.maxX) || !PageGeometry::isSane(box.maxY)) {
        return false;
    }
    const double width = box.maxX - box.minX;
    const double height = box.maxY - box.minY;
    if (!(width > 0) || !(height > 0)) return true;
    words.push_back(TextItem{.text = std::move(text),
                             .rect = Rect{.x = box.minX, .y = box.minY, .width = width, .height = height},
                             .page = index,
                             .source = TextSource::pdfText,
                             .confidence = 1.0});
    return true;
}

/// True when the words hold at least `minTextCharacters` characters; words hold no white space.
bool hasEnoughText(const std::vector<TextItem>& words) {
    std::size_t count = 0;
    for (const auto& word : words) {
        // Without a byte above ASCII every byte is one character: no break rules needed.
        const bool ascii =
            std::all_of(word.text.begin(), word.text.end(), [](char c) { return (c & 0x80) == 0; });
        count += ascii ? word.text.size() : platform::Unicode::characterCount(word.text);
        if (count >= minTextCharacters) return true;
    }
    return false;
}
}  // namespace

std::optional<PageWords> pageWords(const poppler::page& page, std::int64_t index) {
    const auto geometry = PageGeometry::of(page);
    if (!geometry) return std::nullopt;
    PageWords result{
        .words = {},
        .size = Size{.width = geometry->displayedWidth(), .height = geometry->displayedHeight()}};
    // poppler lays the text out as displayed: rotation applied, top-left origin, points
    // relative to the crop box. Its words break at spaces but not at no-break spaces.
    for (const poppler::text_box& box : page.text_list()) {
        const poppler::ustring units = box.text();
        // Every separator lies in the basic plane, so a UTF-16 unit test finds them all.
        const bool hasSeparator = std::any_of(units.begin(), units.end(), [](auto unit) {
            return !isSurrogate(unit) && platform::Unicode::isWhiteSpace(unit);
        });
        if (!hasSeparator) {
            Box whole;
            whole.add(box.bbox());
            if (!appendWord(utf8Of(units), whole, index, result.words)) return std::nullopt;
            continue;
        }
        const std::u32string text = scalarsOf(units);
        std::size_t start = 0;
        Box wordBox;
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || platform::Unicode::isWhiteSpace(text[i])) {
                const auto word = std::u32string_view(text).substr(start, i - start);
                if (!appendWord(platform::Unicode::encode(word), wordBox, index, result.words))
                    return std::nullopt;
                start = i + 1;
                wordBox = Box{};
            } else {
                wordBox.add(box.char_bbox(i));  // poppler counts its boxes in scalars
            }
        }
    }
    return result;
}

ExtractedDocument readPDF(std::span<const std::uint8_t> data, std::string_view fileName,
                          const ProgressCallback& progress) {
    // 1. Open, 2. unlock with the empty password, 3. check the page count,
    // 4. read each page, recognising the ones without text, 5. decide the kind.
    silencePoppler();
    std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
        reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size())));
    if (!document) throw MirovanError(MirovanError::Case::unreadableFile, std::string(fileName));
    if (document->is_locked()) {
        (void)document->unlock("", "");
        if (document->is_locked()) throw MirovanError(MirovanError::Case::encryptedPDF);
    }
    const int pageCount = document->pages();
    if (pageCount < 1) throw MirovanError(MirovanError::Case::emptyDocument);
    if (pageCount > maxPages) {
        throw MirovanError(MirovanError::Case::tooLarge, "more than " + std::to_string(maxPages) + " pages");
    }

    std::vector<ExtractedPage> pages;
    std::size_t scannedPages = 0;
    for (int i = 0; i < pageCount; ++i) {
        platform::checkCancellation();
        report(progress, ConversionProgress::Phase::reading, i + 1, pageCount, i);
        const std::unique_ptr<poppler::page> page(document->create_page(i));
        if (!page) continue;
        auto words = pageWords(*page, i);
        if (!words) continue;
        const bool scanned = !hasEnoughText(words->words);
        if (scanned) {
            report(progress, ConversionProgress::Phase::recognizing, i + 1, pageCount, i + 0.3);
            words->words = OCR::recognisePage(ocrDPI, *page, i);
            ++scannedPages;
        }
        pages.push_back(ExtractedPage{
            .index = i, .size = words->size, .items = std::move(words->words), .scanned = scanned});
    }
    if (std::all_of(
            pages.begin(), pages.end(), [](const ExtractedPage& page) { return page.items.empty(); })) {
        throw MirovanError(MirovanError::Case::emptyDocument);
    }
    const auto kind = pages.size() <= 2 * scannedPages ? DocumentKind::scannedPDF : DocumentKind::pdf;
    return ExtractedDocument{
        .kind = kind, .fileName = std::string(fileName), .pages = std::move(pages), .csvRows = {}};
}

ExtractedDocument extract(std::span<const std::uint8_t> data, std::string_view fileName,
                          const ProgressCallback& progress) {
    if (data.empty()) throw MirovanError(MirovanError::Case::emptyDocument);
    if (data.size() > maxFileBytes) throw MirovanError(MirovanError::Case::tooLarge, "more than 200 MB");
    const std::string extension = extensionOf(fileName);
    if (extension == "pdf" || startsWithPDFSignature(data)) return readPDF(data, fileName, progress);
    if (isOneOf(extension, {"png", "jpg", "jpeg", "heic", "heif", "tif", "tiff"})) {
        if (data.size() > maxImageBytes)
            throw MirovanError(MirovanError::Case::tooLarge, "images over 60 MB");
        return OCR::recogniseImages(data, fileName, progress);
    }
    if (isOneOf(extension, {"csv", "tsv", "txt", "tab", ""})) {
        if (data.size() > maxTextBytes)
            throw MirovanError(MirovanError::Case::tooLarge, "text files over 50 MB");
        return readDelimitedText(data, fileName, extension);
    }
    throw MirovanError(MirovanError::Case::unsupportedFile, "." + extension);
}

ExtractedDocument extract(const std::filesystem::path& path, const ProgressCallback& progress) {
    const std::string name = path.filename().string();
    std::vector<std::uint8_t> bytes;
    try {
        bytes = platform::readFile(path, maxFileBytes);
    } catch (const platform::FileError& error) {
        if (error.kind() == platform::FileError::Kind::tooLarge) {
            throw MirovanError(MirovanError::Case::tooLarge, "more than 200 MB");
        }
        throw MirovanError(MirovanError::Case::unreadableFile, name);
    }
    return extract(bytes, name, progress);
}
}  // namespace mirovan::Extractor
