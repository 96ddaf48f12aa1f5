#include "engine/reading/Extractor.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>

#include <Error.h>
#include <ErrorCodes.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include "engine/reading/CSVReader.h"
#include "engine/reading/PageGeometry.h"
#include "engine/reading/RecognitionQueue.h"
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

/// poppler's global parameters for the whole process, and silence from both of its layers.
void preparePoppler() {
    static const bool prepared = [] {
        // poppler writes every syntax complaint to standard error; damaged files are ours to report.
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
        // Held for good: poppler-cpp would otherwise build its global tables afresh for every
        // document and tear them down again after it.
        static const GlobalParamsIniter* const parameters =
            new GlobalParamsIniter([](ErrorCategory, Goffset, const char*) {});
        (void)parameters;
        return true;
    }();
    (void)prepared;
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

void appendUTF8(char32_t scalar, std::string& text) {
    if (scalar < 0x80) {
        text.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        text.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        text.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        text.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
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

/// A box as poppler-cpp reports it: origin, width and height, so right and bottom carry the same
/// rounding as there.
poppler::rectf wordBox(const TextWord& word) {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    word.getBBox(&xMin, &yMin, &xMax, &yMax);
    return poppler::rectf(xMin, yMin, xMax - xMin, yMax - yMin);
}

/// The box of character `i` of `word`, as poppler-cpp reports it; empty past the last one.
poppler::rectf characterBox(const TextWord& word, std::size_t i) {
    if (i >= static_cast<std::size_t>(word.getLength())) return poppler::rectf(0, 0, 0, 0);
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    word.getCharBBox(static_cast<int>(i), &xMin, &yMin, &xMax, &yMax);
    return poppler::rectf(xMin, yMin, xMax - xMin, yMax - yMin);
}

/// Adds the pieces of `text` between white space, each boxed by its characters. False for a
/// damaged page.
bool appendPieces(std::u32string_view text, const TextWord& word, std::int64_t index,
                  std::vector<TextItem>& words) {
    std::size_t start = 0;
    Box box;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || platform::Unicode::isWhiteSpace(text[i])) {
            if (!appendWord(platform::Unicode::encode(text.substr(start, i - start)), box, index, words))
                return false;
            start = i + 1;
            box = Box{};
        } else {
            box.add(characterBox(word, i));  // poppler-cpp counts its boxes in scalars
        }
    }
    return true;
}

/// The word the way poppler-cpp hands it over: its UTF-8 text read back as UTF-16, which ends
/// the text at a NUL or at a code point UTF-8 cannot carry. Only such odd words take this way.
bool appendThroughUTF16(const TextWord& word, std::int64_t index, std::vector<TextItem>& words) {
    const std::unique_ptr<GooString> encoded(word.getText());
    const poppler::ustring units = poppler::ustring::from_utf8(encoded->c_str());
    // Every separator lies in the basic plane, so a UTF-16 unit test finds them all.
    const bool hasSeparator = std::any_of(units.begin(), units.end(), [](auto unit) {
        return !isSurrogate(unit) && platform::Unicode::isWhiteSpace(unit);
    });
    if (!hasSeparator) {
        Box whole;
        whole.add(wordBox(word));
        return appendWord(utf8Of(units), whole, index, words);
    }
    return appendPieces(scalarsOf(units), word, index, words);
}

/// Adds the words of one of poppler's words, split at white space. False for a damaged page.
bool appendWords(const TextWord& word, bool utf8Encoding, std::int64_t index, std::vector<TextItem>& words) {
    if (!utf8Encoding) return appendThroughUTF16(word, index, words);
    const int length = word.getLength();
    std::string text;
    text.reserve(static_cast<std::size_t>(length));
    bool hasSeparator = false;
    for (int i = 0; i < length; ++i) {
        const char32_t scalar = *word.getChar(i);
        if (scalar == 0 || isSurrogate(scalar) || scalar > 0x10FFFF) {
            return appendThroughUTF16(word, index, words);
        }
        if (scalar < 0x80) {
            // The ASCII white space of `platform::Unicode::isWhiteSpace`, without the call.
            hasSeparator = hasSeparator || scalar == U' ' || (scalar >= U'\t' && scalar <= U'\r');
            text.push_back(static_cast<char>(scalar));
        } else {
            hasSeparator = hasSeparator || platform::Unicode::isWhiteSpace(scalar);
            appendUTF8(scalar, text);
        }
    }
    if (!hasSeparator) {
        Box whole;
        whole.add(wordBox(word));
        return appendWord(std::move(text), whole, index, words);
    }
    std::u32string scalars;
    scalars.reserve(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) scalars.push_back(*word.getChar(i));
    return appendPieces(scalars, word, index, words);
}

/// The document opened through poppler-cpp, for rendering pages that need recognition.
class RenderedDocument {
public:
    explicit RenderedDocument(std::span<const std::uint8_t> data) : m_data(data) {}

    /// The page at `index`; null when poppler-cpp cannot give it.
    std::unique_ptr<poppler::page> page(int index) {
        if (!m_document) {
            m_document.reset(poppler::document::load_from_raw_data(
                reinterpret_cast<const char*>(m_data.data()), static_cast<int>(m_data.size())));
            if (m_document && m_document->is_locked()) (void)m_document->unlock("", "");
        }
        if (!m_document || m_document->is_locked()) return nullptr;
        return std::unique_ptr<poppler::page>(m_document->create_page(index));
    }

private:
    std::span<const std::uint8_t> m_data;
    std::unique_ptr<poppler::document> m_document;
};

/// A page read ahead of the progress reports: its words, and whether the queue recognises it.
struct ReadPage {
    std::optional<PageWords> words{};
    bool scanned = false;
};

/// Reads page `index`; a page with too little text is drawn here and queued for recognition.
ReadPage readPage(PDFDoc& document, RenderedDocument& rendered, int index, RecognitionQueue& recognitions) {
    auto words = pageWords(document, index);
    if (!words || hasEnoughText(words->words)) return ReadPage{.words = std::move(words), .scanned = false};
    const std::unique_ptr<poppler::page> page = rendered.page(index);
    auto image = page ? OCR::renderPage(ocrDPI, *page) : std::nullopt;
    if (!image) {
        recognitions.submit([] { return std::vector<TextItem>{}; });
    } else {
        recognitions.submit([image = std::make_shared<OCR::RenderedPage>(std::move(*image)), index] {
            return OCR::recogniseRendered(image->image, image->width, image->height, index);
        });
    }
    return ReadPage{.words = std::move(words), .scanned = true};
}
}  // namespace

std::optional<PageWords> pageWords(PDFDoc& document, std::int64_t index) {
    const int number = static_cast<int>(index) + 1;
    const Page* page = document.getCatalog()->getPage(number);
    if (page == nullptr) return std::nullopt;
    const auto geometry = PageGeometry::of(*page);
    if (!geometry) return std::nullopt;
    PageWords result{
        .words = {},
        .size = Size{.width = geometry->displayedWidth(), .height = geometry->displayedHeight()}};
    // poppler-cpp's own settings for its word list: laid out as displayed (rotation applied,
    // top-left origin, points relative to the crop box), in reading order. Words break at
    // spaces but not at no-break spaces.
    TextOutputDev device(nullptr,
                         /*physLayoutA=*/false,
                         /*fixedPitchA=*/0,
                         /*rawOrderA=*/false,
                         /*append=*/false);
    document.displayPageSlice(&device,
                              number,
                              /*hDPI=*/72,
                              /*vDPI=*/72,
                              /*rotate=*/0,
                              /*useMediaBox=*/false,
                              /*crop=*/false,
                              /*printing=*/false,
                              /*sliceX=*/-1,
                              /*sliceY=*/-1,
                              /*sliceW=*/-1,
                              /*sliceH=*/-1,
                              /*abortCheckCbk=*/nullptr,
                              /*abortCheckCbkData=*/nullptr,
                              /*annotDisplayDecideCbk=*/nullptr,
                              /*annotDisplayDecideCbkData=*/nullptr,
                              /*copyXRef=*/true);
    const std::unique_ptr<TextWordList> list = device.makeWordList();
    if (!list) return result;
    const bool utf8Encoding = globalParams->getTextEncodingName() == "UTF-8";
    result.words.reserve(static_cast<std::size_t>(list->getLength()));
    for (int i = 0; i < list->getLength(); ++i) {
        if (!appendWords(*list->get(i), utf8Encoding, index, result.words)) return std::nullopt;
    }
    return result;
}

ExtractedDocument readPDF(std::span<const std::uint8_t> data, std::string_view fileName,
                          const ProgressCallback& progress) {
    // 1. Open, trying the empty password, 2. check the page count,
    // 3. read each page, recognising the ones without text, 4. decide the kind.
    preparePoppler();
    // poppler-cpp refuses anything shorter than ten bytes before parsing; so do we.
    if (data.size() < 10) throw MirovanError(MirovanError::Case::unreadableFile, std::string(fileName));
    PDFDoc document(new MemStream(reinterpret_cast<const char*>(data.data()),
                                  0,
                                  static_cast<Goffset>(data.size()),
                                  Object(objNull)),
                    GooString(""),
                    GooString(""));
    if (!document.isOk()) {
        if (document.getErrorCode() == errEncrypted) throw MirovanError(MirovanError::Case::encryptedPDF);
        throw MirovanError(MirovanError::Case::unreadableFile, std::string(fileName));
    }
    const int pageCount = document.getNumPages();
    if (pageCount < 1) throw MirovanError(MirovanError::Case::emptyDocument);
    if (pageCount > maxPages) {
        throw MirovanError(MirovanError::Case::tooLarge, "more than " + std::to_string(maxPages) + " pages");
    }

    std::vector<ExtractedPage> pages;
    std::size_t scannedPages = 0;
    RenderedDocument rendered(data);
    // Scanned pages are recognised on the shared pool while this thread reads and draws the
    // pages after them; reports and results still come in page order.
    RecognitionQueue recognitions;
    std::deque<ReadPage> readAhead;
    int nextToRead = 0;
    for (int i = 0; i < pageCount; ++i) {
        platform::checkCancellation();
        report(progress, ConversionProgress::Phase::reading, i + 1, pageCount, i);
        while (nextToRead <= i || (nextToRead < pageCount && readAhead.size() < recognitions.workers())) {
            if (nextToRead > i) platform::checkCancellation();
            readAhead.push_back(readPage(document, rendered, nextToRead++, recognitions));
        }
        ReadPage page = std::move(readAhead.front());
        readAhead.pop_front();
        if (!page.words) continue;
        if (page.scanned) {
            report(progress, ConversionProgress::Phase::recognizing, i + 1, pageCount, i + 0.3);
            page.words->words = recognitions.takeFirst();
            ++scannedPages;
        }
        pages.push_back(ExtractedPage{.index = i,
                                      .size = page.words->size,
                                      .items = std::move(page.words->words),
                                      .scanned = page.scanned});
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
