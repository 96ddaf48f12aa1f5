#include "engine/reading/PDFText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <Error.h>
#include <ErrorCodes.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include "engine/reading/Extractor.h"
#include "engine/reading/PageGeometry.h"
#include "engine/reading/ReadingBudget.h"
#include "engine/records/MirovanError.h"
#include "platform/Cancellation.h"
#include "platform/Unicode.h"

namespace mirovan {
namespace {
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

/// The page's crop box and rotation as poppler-cpp reports them for the same page.
std::optional<PageGeometry> geometryOf(const Page& page) {
    // The same rectangle poppler-cpp builds from the crop box, so both agree to the last bit.
    const PDFRectangle* crop = page.getCropBox();
    return PageGeometry::fromCropBox(
        poppler::rectf(crop->x1, crop->y1, crop->x2 - crop->x1, crop->y2 - crop->y1), page.getRotate());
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
            platform::Unicode::encode(scalar, text);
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
}  // namespace

/// The characters counted on each spot of one page, in an open table that keeps its slots from
/// page to page: every character drawn asks once, and a page starts without clearing or
/// allocating anything. A slot counts eight neighbouring spots of a row, so the characters of
/// a line mostly land in the slot the one before them used, and the table stays small.
class PDFText::SpotCounts {
public:
    /// An em square of a page: a character's origin in device space in units of its font size,
    /// and the size's power of two.
    struct Spot {
        std::int64_t column = 0;
        std::int64_t row = 0;
        int sizeClass = 0;
        friend bool operator==(const Spot&, const Spot&) = default;
    };

    void startPage() {
        m_used = 0;
        m_last = nullptr;
        if (++m_page != 0) return;
        // After four billion pages the marks come round again: forget them all.
        for (Entry& entry : m_entries) entry.page = 0;
        m_page = 1;
    }

    /// The count of `spot` on this page, raised by one. Counts stop at 255, far past any limit
    /// they are held against.
    std::uint32_t add(const Spot& spot) {
        // Arithmetic shifts, so a run of eight never straddles zero.
        const Run run{.firstColumn = spot.column >> 3, .row = spot.row, .sizeClass = spot.sizeClass};
        if (m_last == nullptr || !(m_last->run == run)) m_last = &entryOf(run);
        std::uint8_t& count = m_last->counts[static_cast<std::size_t>(spot.column & 7)];
        if (count != std::numeric_limits<std::uint8_t>::max()) ++count;
        return count;
    }

private:
    /// Eight spots side by side in one row: columns `8 * firstColumn` onwards.
    struct Run {
        std::int64_t firstColumn = 0;
        std::int64_t row = 0;
        int sizeClass = 0;
        friend bool operator==(const Run&, const Run&) = default;
    };

    struct Entry {
        Run run{};
        std::uint32_t page = 0;  // the page whose counts these are; any other marks a free slot
        std::array<std::uint8_t, 8> counts{};
    };

    static std::size_t hashOf(const Run& run) noexcept {
        const auto mixed = static_cast<std::uint64_t>(run.firstColumn) * 0x9E3779B97F4A7C15ULL ^
                           static_cast<std::uint64_t>(run.row) * 0xC2B2AE3D27D4EB4FULL ^
                           static_cast<std::uint64_t>(run.sizeClass);
        return static_cast<std::size_t>(mixed ^ (mixed >> 29));
    }

    /// The slot that holds `run` on this page, or the free one where it belongs.
    std::size_t slotOf(const Run& run) const {
        const std::size_t mask = m_entries.size() - 1;
        std::size_t slot = hashOf(run) & mask;
        while (m_entries[slot].page == m_page && !(m_entries[slot].run == run)) slot = (slot + 1) & mask;
        return slot;
    }

    /// The slot of `run` on this page, taken and zeroed if it has none yet.
    Entry& entryOf(const Run& run) {
        if (2 * (m_used + 1) > m_entries.size()) grow();
        Entry& entry = m_entries[slotOf(run)];
        if (entry.page != m_page) {
            entry = Entry{.run = run, .page = m_page, .counts = {}};
            ++m_used;
        }
        return entry;
    }

    void grow() {
        std::vector<Entry> previous(m_entries.empty() ? 1024 : 2 * m_entries.size());
        previous.swap(m_entries);
        m_last = nullptr;
        for (const Entry& entry : previous) {
            if (entry.page == m_page) m_entries[slotOf(entry.run)] = entry;
        }
    }

    std::vector<Entry> m_entries;  // a power of two long, at most half of it this page's
    std::size_t m_used = 0;
    std::uint32_t m_page = 0;
    Entry* m_last = nullptr;  // the slot the last character counted in
};

namespace {
/// `std::ilogb` of a positive finite `value`, read from its exponent bits where it is normal.
int binaryExponent(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased = static_cast<int>(bits >> 52 & 0x7FF);
    return biased == 0 ? std::ilogb(value) : biased - 1023;
}

/// poppler's text device that stops reading a page once it holds too many characters or its
/// task is cancelled, and then skips the word layout, the slow part. Nor does the layout, which
/// no cancellation reaches, get more than a few characters piled on one spot: past those, a
/// spot's characters are left out, for no reader could tell them apart either.
class BoundedTextOutputDev final : public TextOutputDev {
public:
    /// Characters of one size class that may start within one em square: fake bold and
    /// shadowed text draw a glyph two to four times, a line puts two or three in a square.
    static constexpr std::uint32_t maxCharactersOnOneSpot = 64;
    static_assert(maxCharactersOnOneSpot < 255, "spot counts stop at 255");

    // poppler-cpp's own settings for its word list: laid out as displayed (rotation applied,
    // top-left origin, points relative to the crop box), in reading order.
    /// Stops too once the page has drawn more than `allowance` characters.
    /// Counts the characters on each spot in `spots`, which it starts afresh.
    BoundedTextOutputDev(std::int64_t allowance, PDFText::SpotCounts& spots)
        : TextOutputDev(nullptr, /*physLayoutA=*/false, /*fixedPitchA=*/0, /*rawOrderA=*/false,
                        /*append=*/false),
          m_allowance(static_cast<std::size_t>(std::max<std::int64_t>(allowance, 0))),
          m_spots(spots) {
        m_spots.startPage();
    }

    void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX, double originY,
                  CharCode c, int nBytes, const Unicode* u, int uLen) override {
        if (++m_characters > Extractor::maxPageCharacters || m_characters > m_allowance) return;
        if (isPiled(*state, x, y)) return;
        TextOutputDev::drawChar(state, x, y, dx, dy, originX, originY, c, nBytes, u, uLen);
    }

    void endPage() override {
        if (!shouldStop()) TextOutputDev::endPage();
    }

    [[nodiscard]] bool isOverCap() const { return m_characters > Extractor::maxPageCharacters; }
    [[nodiscard]] bool isOverAllowance() const { return m_characters > m_allowance; }
    [[nodiscard]] bool shouldStop() const {
        return isOverCap() || isOverAllowance() || platform::isCancelled();
    }
    /// The characters drawn, counted up to where the page stopped.
    [[nodiscard]] std::size_t characters() const { return m_characters; }
    /// For poppler's `abortCheckCbk`, checked between the page's drawing operators.
    static bool shouldAbort(void* device) {
        return static_cast<const BoundedTextOutputDev*>(device)->shouldStop();
    }

private:
    /// `state.getTransformedFontSize()`, worked out again only when what it is made of changed:
    /// a run of text draws all its characters at one size.
    double transformedFontSize(const GfxState& state) {
        const double* text = state.getTextMat();
        const double* ctm = state.getCTM();
        const std::array<double, 7> inputs{
            text[2], text[3], state.getFontSize(), ctm[0], ctm[1], ctm[2], ctm[3]};
        if (inputs != m_sizeInputs) {  // NaN never matches, so it is never taken from here
            m_sizeInputs = inputs;
            m_size = state.getTransformedFontSize();
            m_perSize = 1 / m_size;
        }
        return m_size;
    }

    bool isPiled(const GfxState& state, double x, double y) {
        double deviceX = 0;
        double deviceY = 0;
        state.transform(x, y, &deviceX, &deviceY);
        const double size = transformedFontSize(state);
        if (!(size > 0) || !std::isfinite(size) || !std::isfinite(deviceX) || !std::isfinite(deviceY)) {
            return false;
        }
        // Far outside any page the squares merge; such words are dropped later anyway.
        const auto square = [size, perSize = m_perSize](double at) {
            // A product with the reciprocal is a few units in the last place off the quotient, far
            // less than the margin here: it settles the square, sparing a division, unless the
            // quotient lies within a hair of a whole number.
            const double near = at * perSize;
            if (std::abs(near) < 1e6) {
                const auto truncated = static_cast<std::int64_t>(near);
                const double fraction = near - static_cast<double>(truncated);
                if (std::abs(fraction) > 1e-9 && std::abs(fraction) < 1 - 1e-9)
                    return fraction < 0 ? truncated - 1 : truncated;
            }
            // std::floor without the library call, exact: the clamped range is whole in a double.
            const double scaled = std::clamp(at / size, -1e15, 1e15);
            const auto truncated = static_cast<std::int64_t>(scaled);
            return static_cast<double>(truncated) > scaled ? truncated - 1 : truncated;
        };
        const PDFText::SpotCounts::Spot spot{
            .column = square(deviceX), .row = square(deviceY), .sizeClass = binaryExponent(size)};
        return m_spots.add(spot) > maxCharactersOnOneSpot;
    }

    std::size_t m_allowance = 0;
    std::size_t m_characters = 0;
    PDFText::SpotCounts& m_spots;
    std::array<double, 7> m_sizeInputs = nanInputs();  // of the last size worked out
    double m_size = 0;
    double m_perSize = 0;  // 1 / m_size

    static std::array<double, 7> nanInputs() {
        std::array<double, 7> inputs{};
        inputs.fill(std::numeric_limits<double>::quiet_NaN());
        return inputs;
    }
};
}  // namespace

PDFText::PDFText(std::span<const std::uint8_t> data, std::string_view fileName) {
    preparePoppler();
    m_document = std::make_unique<PDFDoc>(new MemStream(reinterpret_cast<const char*>(data.data()),
                                                        0,
                                                        static_cast<Goffset>(data.size()),
                                                        Object(objNull)),
                                          GooString(""),
                                          GooString(""));
    m_spots = std::make_unique<SpotCounts>();
    if (!m_document->isOk()) {
        if (m_document->getErrorCode() == errEncrypted) throw MirovanError(MirovanError::Case::encryptedPDF);
        throw MirovanError(MirovanError::Case::unreadableFile, std::string(fileName));
    }
}

PDFText::~PDFText() = default;

int PDFText::pageCount() const { return m_document->getNumPages(); }

std::optional<PDFText::PageWords> PDFText::pageWords(std::int64_t index, ReadingBudget& budget) {
    const int number = static_cast<int>(index) + 1;
    const Page* page = m_document->getCatalog()->getPage(number);
    if (page == nullptr) return std::nullopt;
    const auto geometry = geometryOf(*page);
    if (!geometry) return std::nullopt;
    PageWords result{
        .words = {},
        .size = Size{.width = geometry->displayedWidth(), .height = geometry->displayedHeight()}};
    // Words break at spaces but not at no-break spaces.
    BoundedTextOutputDev device(budget.charactersLeft(), *m_spots);
    m_document->displayPageSlice(&device,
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
                                 /*abortCheckCbk=*/&BoundedTextOutputDev::shouldAbort,
                                 /*abortCheckCbkData=*/&device,
                                 /*annotDisplayDecideCbk=*/nullptr,
                                 /*annotDisplayDecideCbkData=*/nullptr,
                                 /*copyXRef=*/false);
    if (device.isOverCap()) {
        throw MirovanError(MirovanError::Case::tooLarge, "pages with more than 100,000 characters");
    }
    // Counted before the word layout, the slow part, which a page over the budget never reaches.
    budget.spendCharacters(static_cast<std::int64_t>(device.characters()));
    platform::checkCancellation();
    const std::unique_ptr<TextWordList> list = device.makeWordList();
    if (!list) return result;
    const bool utf8Encoding = globalParams->getTextEncodingName() == "UTF-8";
    result.words.reserve(static_cast<std::size_t>(list->getLength()));
    for (int i = 0; i < list->getLength(); ++i) {
        if (!appendWords(*list->get(i), utf8Encoding, index, result.words)) return std::nullopt;
    }
    return result;
}
}  // namespace mirovan
