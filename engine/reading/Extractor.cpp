#include "engine/reading/Extractor.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include "engine/reading/CSVReader.h"
#include "engine/reading/DocumentLanguages.h"
#include "engine/reading/ImageDecoder.h"
#include "engine/reading/Leptonica.h"
#include "engine/reading/PDFText.h"
#include "engine/reading/Recogniser.h"
#include "engine/reading/RecogniserPool.h"
#include "engine/reading/RecognitionQueue.h"
#include "engine/reading/ScanProgress.h"
#include "engine/records/MirovanError.h"
#include "platform/Cancellation.h"
#include "platform/Files.h"
#include "platform/Unicode.h"

namespace mirovan::Extractor {
static_assert(ReadingBudget::Limits{}.pages == maxPages);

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

/// A drawn page waiting for recognition counts this much of the page as done.
constexpr double drawnPageShare = 0.3;

ExtractedDocument readDelimitedText(std::span<const std::uint8_t> data, std::string_view fileName,
                                    std::string_view extension) {
    auto result = CSVReader::read(data, /*plainText=*/extension == "txt" || extension.empty());
    if (result.rows.empty()) throw MirovanError(MirovanError::Case::emptyDocument);
    return ExtractedDocument{.kind = DocumentKind::csv,
                             .fileName = std::string(fileName),
                             .pages = {},
                             .csvRows = CSVRows::taking(result.rows)};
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

std::int64_t characterCount(const std::vector<TextItem>& words) {
    std::int64_t count = 0;
    for (const TextItem& word : words)
        count += static_cast<std::int64_t>(platform::Unicode::decode(word.text).size());
    return count;
}

/// The frames an image file will be recognised in, counted from their headers before any is
/// decoded: a file of huge frames is refused before the work, not after it.
void spendFrames(std::span<const std::uint8_t> data, ReadingBudget& budget) {
    const auto decoder = ImageDecoder::open(data);
    if (!decoder) return;  // recognition says why
    for (int frame = 0; frame < std::min(decoder->frameCount(), OCR::maxFrames); ++frame) {
        if (const auto pixels = decoder->framePixels(frame)) budget.spendFrame(*pixels);
    }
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
    std::optional<PDFText::PageWords> words{};
    bool scanned = false;
};

/// Reads page `index`; a page with too little text is drawn here and queued for recognition.
ReadPage readPage(PDFText& document, RenderedDocument& rendered, int index, RecognitionQueue& recognitions,
                  ReadingBudget& budget) {
    auto words = document.pageWords(index, budget);
    if (!words || hasEnoughText(words->words)) return ReadPage{.words = std::move(words), .scanned = false};
    const std::unique_ptr<poppler::page> page = rendered.page(index);
    auto image = page ? OCR::renderPage(ocrDPI, *page) : std::nullopt;
    if (!image) {
        recognitions.submit([](const RecognitionQueue::PageProgress&) { return std::vector<TextItem>{}; });
    } else {
        std::shared_ptr<const DocumentLanguages::Turn> turn = DocumentLanguages::takeTurn();
        // The first picture teaches the document its languages, read in every one of them while
        // the pages after it wait: their engine, the largest, loads while the picture is prepared.
        if (turn && turn->number() == 0 && recognitions.workers() > 1 &&
            turn->document().learntOrAll() == turn->document().all())
            RecogniserPool::current().warm(turn->document().all());
        // Its room is counted until its words are read, so engines wait for the pictures drawn ahead
        // of them rather than go beyond the memory the pool keeps to.
        auto held = std::make_shared<RecogniserPool::Picture>(RecogniserPool::current().holdPicture(
            std::int64_t{image->image.width()} * image->image.height()));
        recognitions.submit([image = std::make_shared<OCR::RenderedPage>(std::move(*image)),
                             turn = std::move(turn),
                             held = std::move(held),
                             index](const RecognitionQueue::PageProgress& progress) {
            // On a thread of the pool, which reads in the document's languages too, in the page's turn.
            // The drawn picture is prepared in its place: a page being read holds one picture.
            const DocumentLanguages::Scope readIn(turn.get());
            return OCR::recogniseRendered(
                std::move(image->image), image->width, image->height, index, progress);
        });
    }
    return ReadPage{.words = std::move(words), .scanned = true};
}
}  // namespace

ExtractedDocument readPDF(std::span<const std::uint8_t> data, std::string_view fileName,
                          const ProgressCallback& progress, ReadingBudget& budget) {
    // 1. Open, trying the empty password, 2. check the page count,
    // 3. read each page, recognising the ones without text, 4. decide the kind.
    // poppler-cpp refuses anything shorter than ten bytes before parsing; so do we.
    if (data.size() < 10) throw MirovanError(MirovanError::Case::unreadableFile, std::string(fileName));
    PDFText document(data, fileName);
    const int pageCount = document.pageCount();
    if (pageCount < 1) throw MirovanError(MirovanError::Case::emptyDocument);
    // Decided here, before any page is read or drawn: however large, a page counts one.
    budget.admitPages(pageCount);

    std::vector<ExtractedPage> pages;
    std::size_t scannedPages = 0;
    RenderedDocument rendered(data);
    // Scanned pages are recognised on the shared pool while this thread reads and draws the
    // pages after them; reports and results still come in page order.
    RecognitionQueue recognitions;
    ScanProgress reports(progress, pageCount, drawnPageShare, recognitions.workers() > 1 && pageCount > 1);
    const auto queued = [&] { return reports.wanted() ? recognitions.status() : RecognitionQueue::Status{}; };
    std::deque<ReadPage> readAhead;
    int nextToRead = 0;
    // `workers()` pages are read ahead; while this thread waits for a page a worker reads, more
    // are drawn whenever fewer than `workers()` wait for or undergo recognition, so a slow page
    // holds up no other. The words of those done wait here, a few pages' worth at most.
    const std::size_t drawnAhead = recognitions.workers();
    const std::size_t readAheadPages = 2 * drawnAhead;
    const auto readNext = [&] {
        readAhead.push_back(readPage(document, rendered, nextToRead++, recognitions, budget));
    };
    const auto moved = [&reports](const RecognitionQueue::Status& status) { reports.update(status); };
    const auto roomAhead = [&] { return nextToRead < pageCount && readAhead.size() < readAheadPages; };
    for (int i = 0; i < pageCount; ++i) {
        platform::checkCancellation();
        reports.report(ConversionProgress::Phase::reading, i + 1, queued());
        while (nextToRead <= i || (nextToRead < pageCount && readAhead.size() < drawnAhead)) {
            if (nextToRead > i) platform::checkCancellation();
            readNext();
        }
        ReadPage page = std::move(readAhead.front());
        readAhead.pop_front();
        if (!page.words) continue;
        if (page.scanned) {
            reports.report(ConversionProgress::Phase::recognizing, i + 1, queued());
            while (roomAhead() && recognitions.waitForRoom(drawnAhead, moved)) {
                platform::checkCancellation();
                readNext();
            }
            page.words->words = recognitions.takeFirst(moved);
            budget.spendCharacters(characterCount(page.words->words));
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
                          const ProgressCallback& progress, const ReadingBudget::Limits& limits) {
    if (data.empty()) throw MirovanError(MirovanError::Case::emptyDocument);
    if (data.size() > maxFileBytes) throw MirovanError(MirovanError::Case::tooLarge, "more than 200 MB");
    const QuietPictures quiet;
    DocumentLanguages languages(Recogniser::languages());
    const DocumentLanguages::Scope readIn(languages);
    ReadingBudget budget(limits);
    const std::string extension = extensionOf(fileName);
    if (extension == "pdf" || startsWithPDFSignature(data)) return readPDF(data, fileName, progress, budget);
    if (isOneOf(extension, {"png", "jpg", "jpeg", "heic", "heif", "tif", "tiff"})) {
        if (data.size() > maxImageBytes)
            throw MirovanError(MirovanError::Case::tooLarge, "images over 60 MB");
        spendFrames(data, budget);
        ExtractedDocument document = OCR::recogniseImages(data, fileName, progress);
        for (const ExtractedPage& page : document.pages) budget.spendCharacters(characterCount(page.items));
        return document;
    }
    if (isOneOf(extension, {"csv", "tsv", "txt", "tab", ""})) {
        if (data.size() > maxTextBytes)
            throw MirovanError(MirovanError::Case::tooLarge, "text files over 50 MB");
        return readDelimitedText(data, fileName, extension);
    }
    throw MirovanError(MirovanError::Case::unsupportedFile, "." + extension);
}

ExtractedDocument extract(const std::filesystem::path& path, const ProgressCallback& progress) {
    // The name is shown and written out as text: bytes of another encoding show as U+FFFD.
    std::string name = path.filename().string();
    if (!platform::Unicode::isValidUTF8(name))
        name = platform::Unicode::encode(platform::Unicode::decode(name));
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
