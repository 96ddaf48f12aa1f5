#include "engine/reading/Recogniser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include <leptonica/allheaders.h>
#include <malloc.h>
#include <tesseract/capi.h>
#include <tesseract/ocrclass.h>

#include "engine/reading/DocumentLanguages.h"
#include "engine/reading/Leptonica.h"
#include "engine/reading/OCR.h"
#include "engine/reading/RecogniserPool.h"
#include "engine/reading/RecognitionQueue.h"
#include "engine/reading/UnreadInk.h"
#include "platform/Cancellation.h"
#include "platform/Files.h"
#include "platform/OpenMP.h"
#include "platform/SharedLibrary.h"
#include "platform/Unicode.h"

namespace mirovan::Recogniser {
namespace {
bool tracing() { return std::getenv("MIROVAN_DEBUG_OCR") != nullptr; }

// One write per line, so lines of several conversions never interleave.
void traceLine(const std::string& line) { std::fwrite(line.data(), 1, line.size(), stderr); }

/// Tesseract's C interface, looked up in its library when the first engine is loaded: the
/// library needs some forty others, whose loading would otherwise lengthen every start.
struct Tesseract {
    decltype(&TessBaseAPICreate) create = nullptr;
    decltype(&TessBaseAPIDelete) destroy = nullptr;
    decltype(&TessBaseAPIInit5) init = nullptr;
    decltype(&TessBaseAPISetPageSegMode) setPageSegMode = nullptr;
    decltype(&TessBaseAPISetImage2) setImage = nullptr;
    decltype(&TessBaseAPISetSourceResolution) setSourceResolution = nullptr;
    decltype(&TessBaseAPISetRectangle) setRectangle = nullptr;
    decltype(&TessBaseAPIRecognize) recognize = nullptr;
    decltype(&TessBaseAPIGetIterator) iterator = nullptr;
    decltype(&TessBaseAPIClear) clear = nullptr;
    decltype(&TessResultIteratorDelete) deleteIterator = nullptr;
    decltype(&TessResultIteratorGetPageIterator) pageIterator = nullptr;
    decltype(&TessPageIteratorBegin) begin = nullptr;
    decltype(&TessPageIteratorIsAtBeginningOf) isAtBeginningOf = nullptr;
    decltype(&TessPageIteratorBoundingBox) boundingBox = nullptr;
    decltype(&TessPageIteratorBaseline) baseline = nullptr;
    decltype(&TessResultIteratorNext) next = nullptr;
    decltype(&TessResultIteratorCopy) copy = nullptr;
    decltype(&TessPageIteratorIsAtFinalElement) isAtFinalElement = nullptr;
    decltype(&TessResultIteratorGetUTF8Text) text = nullptr;
    decltype(&TessResultIteratorConfidence) confidence = nullptr;
    decltype(&TessResultIteratorWordRecognitionLanguage) language = nullptr;
    decltype(&TessResultIteratorWordIsFromDictionary) fromDictionary = nullptr;
    decltype(&TessDeleteText) deleteText = nullptr;
};

/// The library, loaded once and never unloaded; throws `RecognitionError` when it cannot be.
const Tesseract& tesseract() {
    static const std::optional<Tesseract> loaded = []() -> std::optional<Tesseract> {
        // Leptonica first, so its messages take our handler before Tesseract can print any.
        (void)leptonica();
        const auto library = platform::SharedLibrary::open(MIROVAN_TESSERACT_LIBRARY);
        if (!library) return std::nullopt;
        Tesseract found;
        const bool complete = library->find(found.create, "TessBaseAPICreate") &&
                              library->find(found.destroy, "TessBaseAPIDelete") &&
                              library->find(found.init, "TessBaseAPIInit5") &&
                              library->find(found.setPageSegMode, "TessBaseAPISetPageSegMode") &&
                              library->find(found.setImage, "TessBaseAPISetImage2") &&
                              library->find(found.setSourceResolution, "TessBaseAPISetSourceResolution") &&
                              library->find(found.setRectangle, "TessBaseAPISetRectangle") &&
                              library->find(found.recognize, "TessBaseAPIRecognize") &&
                              library->find(found.iterator, "TessBaseAPIGetIterator") &&
                              library->find(found.clear, "TessBaseAPIClear") &&
                              library->find(found.deleteIterator, "TessResultIteratorDelete") &&
                              library->find(found.pageIterator, "TessResultIteratorGetPageIterator") &&
                              library->find(found.begin, "TessPageIteratorBegin") &&
                              library->find(found.isAtBeginningOf, "TessPageIteratorIsAtBeginningOf") &&
                              library->find(found.boundingBox, "TessPageIteratorBoundingBox") &&
                              library->find(found.baseline, "TessPageIteratorBaseline") &&
                              library->find(found.next, "TessResultIteratorNext") &&
                              library->find(found.copy, "TessResultIteratorCopy") &&
                              library->find(found.isAtFinalElement, "TessPageIteratorIsAtFinalElement") &&
                              library->find(found.text, "TessResultIteratorGetUTF8Text") &&
                              library->find(found.confidence, "TessResultIteratorConfidence") &&
                              library->find(found.language, "TessResultIteratorWordRecognitionLanguage") &&
                              library->find(found.fromDictionary, "TessResultIteratorWordIsFromDictionary") &&
                              library->find(found.deleteText, "TessDeleteText");
        if (!complete) return std::nullopt;
        return found;
    }();
    if (!loaded)
        throw RecognitionError("the recognition library " MIROVAN_TESSERACT_LIBRARY " could not be loaded");
    return *loaded;
}

/// Tesseract's monitor with the recognition's progress callback beside it.
struct Monitor : tesseract::ETEXT_DESC {
    const Progress* report = nullptr;
};

/// With the LSTM engine alone, Tesseract's monitor counts the word pass as its first 70 percent
/// and sets the rest at the end, without a call.
constexpr double wordPassPercent = 70;

/// How a whole page is read: as one column of lines, each across the page. A statement's rows run
/// from the date to the balance; the page layout analysis took a sparse column of figures for a
/// block of its own, read a column of currency signs as text standing on its side, and left
/// minus signs and headings out of their rows.
constexpr tesseract::PageSegMode wholePageMode = tesseract::PSM_SINGLE_COLUMN;

/// One character of a recognised word, in the picture's pixels.
struct Symbol {
    std::string text;
    int left = 0;
    int right = 0;
    double confidence = 0;
};

/// The characters of the word at `at`, in their order.
std::vector<Symbol> symbolsOf(TessResultIterator* at) {
    const Tesseract& api = tesseract();
    std::vector<Symbol> symbols;
    const std::unique_ptr<TessResultIterator, decltype(api.deleteIterator)> symbol(api.copy(at),
                                                                                   api.deleteIterator);
    if (symbol == nullptr) return symbols;
    TessPageIterator* const page = api.pageIterator(symbol.get());
    do {
        const std::unique_ptr<char, decltype(api.deleteText)> text(
            api.text(symbol.get(), tesseract::RIL_SYMBOL), api.deleteText);
        int left = 0, top = 0, right = 0, bottom = 0;
        if (text != nullptr &&
            api.boundingBox(page, tesseract::RIL_SYMBOL, &left, &top, &right, &bottom) != 0) {
            symbols.push_back(Symbol{
                .text = text.get(),
                .left = left,
                .right = right,
                .confidence =
                    std::clamp(api.confidence(symbol.get(), tesseract::RIL_SYMBOL) / 100.0, 0.0, 1.0)});
        }
        if (api.isAtFinalElement(page, tesseract::RIL_WORD, tesseract::RIL_SYMBOL)) break;
    } while (api.next(symbol.get(), tesseract::RIL_SYMBOL));
    return symbols;
}

/// How sure the recogniser is of the letters and digits of `symbols`: the least sure one's
/// confidence, 0 … 1, so a speck read as a mark beside a word does not make it unsure; no value
/// when there are none.
std::optional<double> lettersConfidence(std::span<const Symbol> symbols) {
    std::optional<double> least;
    for (const Symbol& symbol : symbols) {
        if (DocumentLanguages::hasLettersOrDigits(symbol.text))
            least = std::min(least.value_or(1.0), symbol.confidence);
    }
    return least;
}

// Words of a phrase lie a space apart; a column's words lie further apart than this many times
// their height, and are no measure of the print's space.
constexpr double phraseGapPerHeight = 1.5;
// Where the recogniser's boxes are weighed for print, any grey darker than this is print: text
// printed in grey stays print, and the prepared picture's paper is white.
constexpr int paperLevel = 200;
// A line of print is some this many strokes of its letters high.
constexpr int strokesPerHeight = 12;
// Two characters of one recognised word that lie at least this share of the print's space apart
// are words of their own: the recogniser runs initials together ("A N" read as "AN").
constexpr double spaceInsideWord = 0.55;

/// True for a character that is a letter, not a digit or a mark.
bool isLetters(std::string_view text) {
    const std::u32string scalars = platform::Unicode::decode(text);
    return !scalars.empty() && std::all_of(scalars.begin(), scalars.end(), platform::Unicode::isAlphabetic);
}

/// How many letters `text` holds.
std::size_t letterCount(std::string_view text) {
    const std::u32string scalars = platform::Unicode::decode(text);
    return static_cast<std::size_t>(
        std::count_if(scalars.begin(), scalars.end(), platform::Unicode::isAlphabetic));
}

/// True when column `x` of `image` holds a pixel darker than `level` in rows [top, bottom).
bool columnInked(const GreyImage& image, int x, int top, int bottom, int level) {
    for (int y = top; y < bottom; ++y) {
        if (image.pixel(x, y) < level) return true;
    }
    return false;
}

/// The runs of blank columns of `word`'s box of `image` at least `narrowest` pixels wide, as
/// [left, right) pairs, left to right, those at its edges included; blank: no pixel of the word's
/// rows darker than paper.
std::vector<std::pair<int, int>> blankColumns(const RecognisedWord& word, const GreyImage& image,
                                              double narrowest) {
    const int x0 = std::max(word.left, 0);
    const int x1 = std::min(word.right, image.width());
    const int y0 = std::max(word.top, 0);
    const int y1 = std::min(word.bottom, image.height());
    std::vector<std::pair<int, int>> runs;
    int start = x0;
    for (int x = x0; x < x1; ++x) {
        if (!columnInked(image, x, y0, y1, paperLevel)) continue;
        if (x - start >= narrowest) runs.emplace_back(start, x);
        start = x + 1;
    }
    if (x1 - start >= narrowest) runs.emplace_back(start, x1);
    return runs;
}

/// The first and one past the last column of `word`'s box of `image` holding ink; its box where
/// none does.
std::pair<int, int> inkedExtent(const RecognisedWord& word, const GreyImage& image) {
    const int x0 = std::max(word.left, 0);
    const int x1 = std::min(word.right, image.width());
    const int y0 = std::max(word.top, 0);
    const int y1 = std::min(word.bottom, image.height());
    const auto inked = [&](int x) { return columnInked(image, x, y0, y1, paperLevel); };
    int left = x0;
    while (left < x1 && !inked(left)) ++left;
    if (left == x1) return {word.left, word.right};
    int right = x1;
    while (right > left && !inked(right - 1)) --right;
    return {left, right};
}

}  // namespace

std::vector<RecognisedWord> withBoxesOverTheirInk(const GreyImage& image, std::vector<RecognisedWord> words) {
    for (std::size_t index = 0; index < words.size(); ++index) {
        RecognisedWord& word = words[index];
        const int y0 = std::max(word.top, 0);
        const int y1 = std::min(word.bottom, image.height());
        if (y1 <= y0 || word.right <= word.left) continue;
        const int reach = (y1 - y0) / 2;
        const auto inked = [&](int x) {
            return x >= 0 && x < image.width() && columnInked(image, x, y0, y1, paperLevel);
        };
        const auto sameLine = [&](const RecognisedWord& other) {
            return other.top < word.bottom && word.top < other.bottom;
        };
        // The first blank column from `from` on, stepping by `step`, within the reach; none past it.
        const auto inkEnds = [&](int from, int step, int limit) -> std::optional<int> {
            for (int x = from, taken = 0; taken <= reach; x += step, ++taken) {
                if ((step < 0 && x < limit) || (step > 0 && x > limit)) return std::nullopt;
                if (!inked(x)) return x;
            }
            return std::nullopt;
        };
        const int leftLimit = index > 0 && sameLine(words[index - 1]) ? words[index - 1].right : 0;
        const int rightLimit = index + 1 < words.size() && sameLine(words[index + 1])
                                   ? words[index + 1].left - 1
                                   : image.width() - 1;
        // A glyph cut through runs on well past the edge; a pixel or two is the print's soft edge,
        // which every box cuts, and moving it would only shift the page's columns.
        const int cut = std::max(2, (y1 - y0) / 8);
        if (inked(word.left)) {
            const std::optional<int> blank = inkEnds(word.left - 1, -1, leftLimit);
            if (blank && word.left - (*blank + 1) >= cut) word.left = *blank + 1;
        }
        if (inked(word.right - 1)) {
            const std::optional<int> blank = inkEnds(word.right, 1, rightLimit);
            if (blank && *blank - word.right >= cut) word.right = *blank;
        }
    }
    return words;
}

namespace {
/// `words` with each word split where two of its characters lie a space apart on the page, as the
/// print's words do, and without the characters it reads on a space's width of blank paper at
/// either end: reading a line whole, the recogniser may run initials together ("TOJBLOGGS") and
/// read the gap before a word as marks ("~=SALARY"). The print's space is the middle gap between
/// the ink of words on a line; `symbols` holds each word's characters, whose boxes are rough: only their
/// middles say where each lies.
std::vector<RecognisedWord> splitSpacedWords(std::vector<RecognisedWord> words,
                                             const std::vector<std::vector<Symbol>>& symbols,
                                             const GreyImage& image) {
    // The recogniser's boxes are rough, wider than the ink at times: the print's space is
    // measured between the ink of words.
    std::vector<std::pair<int, int>> inks;
    inks.reserve(words.size());
    for (const RecognisedWord& word : words) inks.push_back(inkedExtent(word, image));
    std::vector<int> gaps;
    for (std::size_t index = 1; index < words.size(); ++index) {
        const RecognisedWord& before = words[index - 1];
        const RecognisedWord& after = words[index];
        const int gap = inks[index].first - inks[index - 1].second;
        if (after.line == before.line && gap > 0 && gap < phraseGapPerHeight * (before.bottom - before.top))
            gaps.push_back(gap);
    }
    // Too few spaces to tell the print's from a word's own.
    std::optional<double> space;
    if (gaps.size() >= 5) {
        std::nth_element(
            gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
        space = gaps[gaps.size() / 2];
    }
    std::vector<RecognisedWord> split;
    split.reserve(words.size());
    for (std::size_t index = 0; index < words.size(); ++index) {
        const RecognisedWord& word = words[index];
        const std::vector<Symbol>& characters = symbols[index];
        std::string whole;
        for (const Symbol& character : characters) whole += character.text;
        if (characters.size() < 2 || whole != word.text) {
            split.push_back(word);
            continue;
        }
        const std::vector<std::pair<int, int>> blanks =
            space ? blankColumns(word, image, spaceInsideWord * *space) : std::vector<std::pair<int, int>>{};
        // The ink lies between the blank paper at the word's ends, if any.
        int inkLeft = word.left;
        int inkRight = word.right;
        if (!blanks.empty() && blanks.front().first <= std::max(word.left, 0))
            inkLeft = blanks.front().second;
        if (!blanks.empty() && blanks.back().second >= std::min(word.right, image.width()))
            inkRight = blanks.back().first;
        const auto centre = [&](std::size_t at) { return (characters[at].left + characters[at].right) / 2; };
        // A mark given next to no width at a word's end was read from no ink either: narrower than
        // half a stroke, or a pixel in small print.
        const int stroke = std::max(3, (word.lineBottom - word.lineTop) / strokesPerHeight);
        const auto widthless = [&](std::size_t at) {
            return 2 * (characters[at].right - characters[at].left) < stroke &&
                   letterCount(characters[at].text) == 0 &&
                   characters[at].text.find_first_of("0123456789") == std::string::npos;
        };
        std::size_t from = 0;
        std::size_t to = characters.size();
        while (from < to && widthless(from)) ++from;
        while (to > from && widthless(to - 1)) --to;
        std::vector<std::size_t> kept;
        for (std::size_t at = from; at < to; ++at) {
            if (centre(at) >= inkLeft && centre(at) < inkRight) kept.push_back(at);
        }
        if (kept.empty()) continue;
        if (kept.size() == characters.size() && blanks.empty()) {
            split.push_back(word);
            continue;
        }
        // A blank whose middle lies between two capitals, or a letter and a mark, parts them: the
        // initials run together. Not a small letter, whose hook or tail may stand well apart from
        // a capital ("J" "an"), nor digits, which stand as far apart as the font sets them ("1" "1").
        const auto parting = [&](std::size_t before, std::size_t after) {
            const auto kind = [&](std::size_t at) {
                const std::string& text = characters[at].text;
                if (text.find_first_of("0123456789") != std::string::npos) return 'd';
                if (!isLetters(text)) return 'm';
                return platform::Unicode::lowercased(text) != text ? 'C' : 's';
            };
            const char first = kind(before);
            const char second = kind(after);
            const bool parts = (first == 'C' && second == 'C') || (first == 'C' && second == 'm') ||
                               (first == 'm' && second == 'C');
            if (!parts) return blanks.end();
            return std::find_if(blanks.begin(), blanks.end(), [&](const auto& blank) {
                const int middle = (blank.first + blank.second) / 2;
                return centre(before) < middle && middle < centre(after);
            });
        };
        std::size_t first = 0;
        int left = inkLeft;
        for (std::size_t at = 1; at <= kept.size(); ++at) {
            const auto gap = at < kept.size() ? parting(kept[at - 1], kept[at]) : blanks.end();
            if (at < kept.size() && gap == blanks.end()) continue;
            RecognisedWord piece = word;
            std::vector<Symbol> own;
            for (std::size_t in = first; in < at; ++in) own.push_back(characters[kept[in]]);
            piece.text.clear();
            for (const Symbol& character : own) piece.text += character.text;
            piece.left = left;
            piece.right = gap != blanks.end() ? gap->first : inkRight;
            if (own.size() < characters.size())
                piece.confidence = lettersConfidence(own).value_or(piece.confidence);
            if (gap != blanks.end()) left = gap->second;
            split.push_back(std::move(piece));
            first = at;
        }
    }
    return split;
}

/// The words of `image` or the rectangle of it set on `handle`, recognised now; the handle keeps its image.
std::vector<RecognisedWord> recogniseSet(TessBaseAPI* handle, const GreyImage& image,
                                         const Progress& progress) {
    const Tesseract& api = tesseract();
    // Tesseract asks between words whether to stop, so a cancelled task gives up its page at once.
    Monitor monitor;
    monitor.cancel = [](void*, int) { return platform::isCancelled(); };
    if (progress) {
        monitor.report = &progress;
        monitor.progress_callback2 = [](tesseract::ETEXT_DESC* self, int, int, int, int) {
            const auto& watched = static_cast<const Monitor&>(*self);
            (*watched.report)(std::clamp(watched.progress / wordPassPercent, 0.0, 1.0));
            return true;
        };
    }
    const int status = api.recognize(handle, &monitor);
    if (platform::isCancelled()) {
        api.clear(handle);
        throw platform::Cancelled();
    }
    if (status != 0) {
        api.clear(handle);
        throw RecognitionError("recognition failed");
    }
    std::vector<RecognisedWord> words;
    std::vector<std::vector<Symbol>> symbols;  // each word's
    const std::unique_ptr<TessResultIterator, decltype(api.deleteIterator)> iterator(api.iterator(handle),
                                                                                     api.deleteIterator);
    TessPageIterator* const page = iterator ? api.pageIterator(iterator.get()) : nullptr;
    // A box at a level exists exactly when the iterator has an element there.
    RecognisedWord word;
    const auto wordBox = [&] {
        return api.boundingBox(page, tesseract::RIL_WORD, &word.left, &word.top, &word.right, &word.bottom) !=
               0;
    };
    if (page == nullptr || !wordBox()) return words;
    api.begin(page);
    double lineConfidence = 0.0;
    int lineLeft = 0, lineTop = 0, lineRight = 0, lineBottom = 0;
    int baseLeft = 0, baseLeftY = 0, baseRight = 0, baseRightY = 0;
    bool hasBaseline = false;
    bool lineStarts = true;
    do {
        if (!wordBox()) continue;
        if (lineStarts || api.isAtBeginningOf(page, tesseract::RIL_TEXTLINE)) {
            if (!lineStarts) ++word.line;
            lineConfidence =
                std::clamp(api.confidence(iterator.get(), tesseract::RIL_TEXTLINE) / 100.0, 0.0, 1.0);
            if (!api.boundingBox(page, tesseract::RIL_TEXTLINE, &lineLeft, &lineTop, &lineRight, &lineBottom))
                lineTop = lineBottom = 0;
            hasBaseline =
                api.baseline(page, tesseract::RIL_TEXTLINE, &baseLeft, &baseLeftY, &baseRight, &baseRightY) !=
                0;
            lineStarts = false;
        }
        const std::unique_ptr<char, decltype(api.deleteText)> text(
            api.text(iterator.get(), tesseract::RIL_WORD), api.deleteText);
        if (text == nullptr || text.get()[0] == '\0') continue;
        word.text = text.get();
        const char* const language = api.language(iterator.get());
        word.language = language != nullptr ? language : "";
        word.fromDictionary = api.fromDictionary(iterator.get()) != 0;
        // A line without a box of its own keeps the word's.
        word.lineTop = lineBottom > lineTop ? std::min(lineTop, word.top) : word.top;
        word.lineBottom = lineBottom > lineTop ? std::max(lineBottom, word.bottom) : word.bottom;
        word.lineConfidence = lineConfidence;
        std::vector<Symbol> characters = symbolsOf(iterator.get());
        word.confidence =
            lettersConfidence(characters)
                .value_or(std::clamp(api.confidence(iterator.get(), tesseract::RIL_WORD) / 100.0, 0.0, 1.0));
        word.baseline.reset();
        if (hasBaseline) {
            const double middle = (word.left + word.right) / 2.0;
            word.baseline =
                baseRight == baseLeft
                    ? baseLeftY
                    : baseLeftY + (baseRightY - baseLeftY) * (middle - baseLeft) / (baseRight - baseLeft);
        }
        words.push_back(word);
        symbols.push_back(std::move(characters));
    } while (api.next(iterator.get(), tesseract::RIL_WORD));
    // Print read across the rows says nothing of them, and hides their ink from a reading again.
    const std::vector<bool> across = UnreadInk::wordsAcrossRows(words);
    std::size_t kept = 0;
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (across[index]) continue;
        if (kept != index) {
            words[kept] = std::move(words[index]);
            symbols[kept] = std::move(symbols[index]);
        }
        ++kept;
    }
    words.resize(kept);
    symbols.resize(kept);
    return withBoxesOverTheirInk(image, splitSpacedWords(std::move(words), symbols, image));
}

/// Sets `image` on the engine for the calling thread.
TessBaseAPI* prepare(const Engine& engine, const GreyImage& image, int dotsPerInch) {
    if (engine.handle() == nullptr) throw RecognitionError("the engine has no models");
    const Tesseract& api = tesseract();
    TessBaseAPI* const handle = engine.handle();
    // This thread may not have run Tesseract before: keep its parallel loops on it.
    platform::limitOpenMPThreads();
    api.setImage(handle, image.pix());
    api.setSourceResolution(handle, dotsPerInch);
    return handle;
}

/// True when the box of `word` holds no more ink than a speck: read as part of a whole line, the
/// gap between two columns may come back as marks ("~~", "—") where the page is blank.
bool readOnBlankPaper(const RecognisedWord& word, const GreyImage& image) {
    const int x0 = std::max(word.left, 0);
    const int x1 = std::min(word.right, image.width());
    const int y0 = std::max(word.top, 0);
    const int y1 = std::min(word.bottom, image.height());
    const int stroke = std::max(1, (y1 - y0) / strokesPerHeight);
    int ink = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (image.pixel(x, y) < paperLevel && ++ink >= stroke * stroke) return false;
        }
    }
    return true;
}

std::vector<RecognisedWord> run(const Engine& engine, const GreyImage& image, int dotsPerInch,
                                const Progress& progress) {
    const QuietPictures quiet;  // Tesseract's calls into Leptonica complain about boxes it clips
    TessBaseAPI* const handle = prepare(engine, image, dotsPerInch);
    std::vector<RecognisedWord> words = recogniseSet(handle, image, progress);
    tesseract().clear(handle);
    std::erase_if(words, [&](const RecognisedWord& word) { return readOnBlankPaper(word, image); });
    return words;
}

/// A rectangle of a picture, in pixels.
struct Area {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

/// How an area is read: as one word, or as one line of words.
enum class AreaHolds { word, line };

/// The words of each of `areas` of `image`, each read as one word or line, in the picture's pixels.
std::vector<std::vector<RecognisedWord>> runAreas(const Engine& engine, const GreyImage& image,
                                                  int dotsPerInch, std::span<const Area> areas,
                                                  AreaHolds holds) {
    const QuietPictures quiet;
    const Tesseract& api = tesseract();
    TessBaseAPI* const handle = prepare(engine, image, dotsPerInch);
    // The engine goes back to the pool reading whole pages again, also after an exception.
    api.setPageSegMode(handle,
                       holds == AreaHolds::word ? tesseract::PSM_SINGLE_WORD : tesseract::PSM_SINGLE_LINE);
    const struct WholePages {
        const Tesseract& api;
        TessBaseAPI* handle;
        ~WholePages() { api.setPageSegMode(handle, wholePageMode); }
    } wholePages{api, handle};
    std::vector<std::vector<RecognisedWord>> readings;
    readings.reserve(areas.size());
    for (const Area& area : areas) {
        // Each rectangle forgets what the one before it read; the boxes stay in the picture's pixels.
        api.setRectangle(handle, area.left, area.top, area.width, area.height);
        readings.push_back(recogniseSet(handle, image, {}));
    }
    api.clear(handle);
    return readings;
}

/// `image` read by an engine of the pool loaded with `models`.
std::vector<RecognisedWord> readWith(const std::string& models, const GreyImage& image, int dotsPerInch,
                                     const Progress& progress) {
    std::vector<RecognisedWord> words;
    {
        const RecogniserPool::Lease lease =
            RecogniserPool::current().acquire(models, std::int64_t{image.width()} * image.height());
        words = run(lease.engine(), image, dotsPerInch, progress);
    }
    // The page's working memory was freed into the arena of whichever thread read it, where the
    // allocator keeps it; as the threads take turns, every arena would grow to a page's worth.
    ::malloc_trim(0);
    return words;
}

// A bar read again alone is cut from the picture with this share of its line's height around
// it: a narrower margin than a word's keeps the ink of its neighbours out.
constexpr double barMargin = 0.1;

// A word read again is cut from the picture with this share of its line's height around it,
// short of its neighbours, so its letters keep their edges.
constexpr double wordMargin = 0.2;

/// The rectangle around `words[index]` to read it again in alone.
std::optional<Area> wordArea(std::span<const RecognisedWord> words, std::size_t index,
                             const GreyImage& image) {
    const RecognisedWord& word = words[index];
    const int margin = static_cast<int>(std::lround(wordMargin * (word.lineBottom - word.lineTop)));
    int x0 = std::max(word.left - margin, 0);
    int x1 = std::min(word.right + margin, image.width());
    if (index > 0 && words[index - 1].line == word.line) x0 = std::max(x0, words[index - 1].right + 1);
    if (index + 1 < words.size() && words[index + 1].line == word.line)
        x1 = std::min(x1, words[index + 1].left - 1);
    const int y0 = std::max(std::min(word.top, word.lineTop) - margin, 0);
    const int y1 = std::min(std::max(word.bottom, word.lineBottom) + margin, image.height());
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return Area{.left = x0, .top = y0, .width = x1 - x0, .height = y1 - y0};
}

/// Each of `areas` read alone with `models`, one engine of the pool reading them all.
std::vector<std::vector<RecognisedWord>> readAreasWith(const std::string& models, const GreyImage& image,
                                                       int dotsPerInch, std::span<const Area> areas,
                                                       AreaHolds holds = AreaHolds::word) {
    std::int64_t largest = 0;
    for (const Area& area : areas) largest = std::max(largest, std::int64_t{area.width} * area.height);
    const RecogniserPool::Lease lease = RecogniserPool::current().acquire(models, largest);
    return runAreas(lease.engine(), image, dotsPerInch, areas, holds);
}

/// The word of `words` that `patch` adjoins: level with it, and as near to it as a run's own marks
/// are to each other (`UnreadInk::markGap`); the nearest of such.
std::optional<std::size_t> adjoinedWord(std::span<const RecognisedWord> words,
                                        const UnreadInk::Patch& patch) {
    const int height = patch.bottom - patch.top;
    std::optional<std::size_t> nearest;
    int nearestGap = 0;
    for (std::size_t index = 0; index < words.size(); ++index) {
        const RecognisedWord& word = words[index];
        const int overlap = std::min(word.bottom, patch.bottom) - std::max(word.top, patch.top);
        const int gap = std::max(word.left, patch.left) - std::min(word.right, patch.right);
        if (2 * overlap <= std::min(height, word.bottom - word.top) ||
            !(gap < UnreadInk::markGap * std::max(height, word.bottom - word.top)))
            continue;
        if (!nearest || gap < nearestGap) {
            nearest = index;
            nearestGap = gap;
        }
    }
    return nearest;
}

/// `piece` put on the line of `words` its box lies level with, in its place from left to right;
/// on line `nextLine`, after them, where it lies level with none.
void placeOnItsLine(std::vector<RecognisedWord>& words, RecognisedWord piece, std::size_t& nextLine) {
    const RecognisedWord* host = nullptr;
    int most = 0;
    for (const RecognisedWord& word : words) {
        const int overlap = std::min(word.lineBottom, piece.bottom) - std::max(word.lineTop, piece.top);
        if (overlap > most) {
            most = overlap;
            host = &word;
        }
    }
    piece.lineConfidence = piece.confidence;
    if (host == nullptr || 2 * most <= piece.bottom - piece.top) {
        piece.line = nextLine++;
        words.push_back(std::move(piece));
        return;
    }
    piece.line = host->line;
    piece.lineTop = host->lineTop;
    piece.lineBottom = host->lineBottom;
    piece.lineConfidence = std::min(host->lineConfidence, piece.confidence);
    if (host->baseline) piece.baseline = host->baseline;
    auto place = std::find_if(
        words.begin(), words.end(), [&piece](const RecognisedWord& word) { return word.line == piece.line; });
    while (place != words.end() && place->line == piece.line && place->left < piece.left) ++place;
    words.insert(place, std::move(piece));
}

/// The letters and digits of `text`, in order: what a reading says, without the marks that a
/// speck beside it makes.
std::u32string lettersAndDigits(std::string_view text) {
    std::u32string kept = platform::Unicode::decode(text);
    std::erase_if(kept, [](char32_t scalar) { return !platform::Unicode::isLetterOrDigit(scalar); });
    return kept;
}

/// True for a minus as statements print one: hyphen, minus sign, en or em dash.
bool isMinus(char32_t scalar) {
    return scalar == U'-' || scalar == U'\u2212' || scalar == U'\u2013' || scalar == U'\u2014';
}

/// The words of one reading with a minus read as a word of its own before a figure written onto
/// the figure: a run of print read alone holds the one figure, so the dash before it is its sign.
std::vector<RecognisedWord> withMinusOnFigure(std::vector<RecognisedWord> pieces) {
    for (std::size_t index = 0; index + 1 < pieces.size();) {
        const std::u32string sign = platform::Unicode::decode(pieces[index].text);
        RecognisedWord& figure = pieces[index + 1];
        // A date carries no sign: the dash before it parts it from another.
        if (sign.size() != 1 || !isMinus(sign.front()) || figure.text.empty() || figure.text.front() < '0' ||
            figure.text.front() > '9' || OCR::readsAsDate(figure.text)) {
            ++index;
            continue;
        }
        figure.text.insert(0, "-");
        figure.left = std::min(figure.left, pieces[index].left);
        figure.confidence = std::min(figure.confidence, pieces[index].confidence);
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(index));
    }
    return pieces;
}

/// One recognition at a time reads words again in every language, or their marks over letters,
/// so that the process needs one engine with every language's models, the largest there is, and
/// does not unload the engines of the pages being read to make room for more.
class RereadGate {
public:
    RereadGate() {
        std::unique_lock lock(shared().mutex);
        if (!shared().changed.wait(lock, platform::currentStopToken(), [] { return !shared().busy; }))
            throw platform::Cancelled();
        shared().busy = true;
    }
    ~RereadGate() {
        {
            const std::lock_guard lock(shared().mutex);
            shared().busy = false;
        }
        shared().changed.notify_one();
    }
    RereadGate(const RereadGate&) = delete;
    RereadGate& operator=(const RereadGate&) = delete;

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable_any changed;
        bool busy = false;
    };
    static Shared& shared() {
        static Shared gate;
        return gate;
    }
};

}  // namespace

Engine::~Engine() {
    // An engine only ever holds a handle once the library has been loaded.
    if (m_handle != nullptr) tesseract().destroy(m_handle);
}

std::string_view modelForLanguage(std::string_view languageTag) {
    const std::string_view language = languageTag.substr(0, languageTag.find('-'));
    static const std::pair<std::string_view, std::string_view> models[] = {
        {"en", "eng"},
        {"nb", "nor"},
        {"no", "nor"},
        {"sv", "swe"},
        {"da", "dan"},
        {"de", "deu"},
        {"nl", "nld"},
        {"fr", "fra"},
        {"es", "spa"},
        {"it", "ita"},
        {"pt", "por"},
    };
    for (const auto& [tag, model] : models) {
        if (tag == language) return model;
    }
    return {};
}

std::string tessdataFolder() {
    // Tesseract 5 reads TESSDATA_PREFIX as the model folder itself.
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix != nullptr && prefix[0] != '\0') {
        return prefix;
    }
    return "/usr/share/tesseract-ocr/5/tessdata";
}

std::vector<std::string> installedLanguageModels(std::span<const std::string_view> languageTags) {
    const std::filesystem::path folder = tessdataFolder();
    std::vector<std::string> models;
    for (const std::string_view tag : languageTags) {
        const std::string model(modelForLanguage(tag));
        if (model.empty() || std::find(models.begin(), models.end(), model) != models.end()) continue;
        std::error_code error;
        if (std::filesystem::is_regular_file(folder / (model + ".traineddata"), error))
            models.push_back(model);
    }
    return models;
}

const std::string& languages() {
    // The preferred languages' own models, not the single Latin-script model: measured,
    // the ten of them load in about half the Latin model's time and recognise a page faster.
    static const std::string chosen = [] {
        std::string joined;
        for (const auto& model : installedLanguageModels(OCR::preferredLanguages)) {
            if (!joined.empty()) joined += '+';
            joined += model;
        }
        return joined.empty() ? std::string("eng") : joined;
    }();
    return chosen;
}

namespace {
// A model file is a table of its parts, their count (32 bits) and each one's offset (64 bits, -1
// for none; little-endian), and the parts in turn. Part 19 is the LSTM model's word list.
constexpr std::size_t wordListPart = 19;
constexpr std::size_t mostParts = 1000;

/// Reads `size` bytes of `bytes` at `at`, little-endian, as an unsigned number.
std::uint64_t littleEndian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t index = size; index-- > 0;) value = (value << 8) | bytes[at + index];
    return value;
}

/// The model file `bytes` without its word list; none when it is not a model file.
std::optional<std::vector<char>> withoutWordList(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) return std::nullopt;
    const std::size_t parts = littleEndian(bytes, 0, 4);
    const std::size_t tableEnd = 4 + 8 * parts;
    if (parts == 0 || parts > mostParts || tableEnd > bytes.size()) return std::nullopt;
    // Each part runs to the next one present, the last to the file's end.
    std::vector<std::optional<std::size_t>> offsets(parts);
    std::size_t previous = tableEnd;
    for (std::size_t part = 0; part < parts; ++part) {
        const auto offset = static_cast<std::int64_t>(littleEndian(bytes, 4 + 8 * part, 8));
        if (offset == -1) continue;
        if (offset < static_cast<std::int64_t>(previous) || static_cast<std::uint64_t>(offset) > bytes.size())
            return std::nullopt;
        offsets[part] = previous = static_cast<std::size_t>(offset);
    }
    std::vector<char> kept(tableEnd);
    const auto putLittleEndian = [&kept](std::size_t at, std::uint64_t value, std::size_t size) {
        for (std::size_t index = 0; index < size; ++index)
            kept[at + index] = static_cast<char>(value >> (8 * index));
    };
    putLittleEndian(0, parts, 4);
    for (std::size_t part = 0; part < parts; ++part) {
        std::uint64_t offset = ~std::uint64_t{0};
        if (offsets[part] && part != wordListPart) {
            std::size_t end = bytes.size();
            for (std::size_t next = part + 1; next < parts; ++next) {
                if (offsets[next]) {
                    end = *offsets[next];
                    break;
                }
            }
            offset = kept.size();
            kept.insert(kept.end(),
                        bytes.begin() + static_cast<std::ptrdiff_t>(*offsets[part]),
                        bytes.begin() + static_cast<std::ptrdiff_t>(end));
        }
        putLittleEndian(4 + 8 * part, offset, 8);
    }
    return kept;
}

/// Where the marks model is installed.
std::filesystem::path marksModelPath() {
    return std::filesystem::path(tessdataFolder()) / (std::string(marksModel) + ".traineddata");
}

/// The marks model's file without its word list, read once: the list of every Latin-script
/// language's words holds some 250 MB once loaded, and reading a word's marks again needs none.
const std::vector<char>& marksModelData() {
    static const std::optional<std::vector<char>> data = []() -> std::optional<std::vector<char>> {
        constexpr std::size_t largestModel = std::size_t{256} << 20;
        try {
            return withoutWordList(platform::readFile(marksModelPath(), largestModel));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }();
    if (!data)
        throw RecognitionError("the recognition model " + std::string(marksModel) + " could not be read");
    return *data;
}

bool hasMarksModel() {
    std::error_code error;
    return std::filesystem::is_regular_file(marksModelPath(), error);
}
}  // namespace

std::unique_ptr<Engine> loadEngine(const std::string& languages) {
    const Tesseract& api = tesseract();
    auto engine = std::make_unique<Engine>(api.create());
    // Dictionaries off: statement words are amounts, dates and names that a dictionary
    // would "correct"; the debug file keeps Tesseract's own chatter off standard error.
    std::array<char*, 3> names{const_cast<char*>("load_system_dawg"),
                               const_cast<char*>("load_freq_dawg"),
                               const_cast<char*>("debug_file")};
    std::array<char*, 3> values{
        const_cast<char*>("0"), const_cast<char*>("0"), const_cast<char*>("/dev/null")};
    // Without data in memory, Tesseract loads the models from its folder.
    const std::vector<char>* const inMemory = languages == marksModel ? &marksModelData() : nullptr;
    const int failed = api.init(engine->handle(),
                                inMemory != nullptr ? inMemory->data() : nullptr,
                                inMemory != nullptr ? static_cast<int>(inMemory->size()) : 0,
                                languages.c_str(),
                                tesseract::OEM_LSTM_ONLY,
                                nullptr,
                                0,
                                names.data(),
                                values.data(),
                                names.size(),
                                /*set_only_non_debug_params=*/0);
    if (failed != 0) {
        throw RecognitionError("the recognition models " + languages + " could not be loaded");
    }
    api.setPageSegMode(engine->handle(), wholePageMode);
    return engine;
}

namespace {
/// The words of `image` in the languages its document plans, before any sign is read again.
std::vector<RecognisedWord> readPicture(const GreyImage& image, int dotsPerInch, const Progress& progress,
                                        std::string* partLanguages) {
    const auto partsIn = [partLanguages](const std::string& parts) {
        if (partLanguages != nullptr) *partLanguages = parts;
    };
    DocumentLanguages* const document = DocumentLanguages::current();
    if (document == nullptr) {
        partsIn(languages());
        return readWith(languages(), image, dotsPerInch, progress);
    }
    // A picture read outside a queue of its document's pages takes its turn now.
    std::optional<DocumentLanguages::Turn> ownTurn;
    std::optional<std::size_t> turn = DocumentLanguages::currentTurn();
    if (!turn) turn = ownTurn.emplace(*document).number();
    DocumentLanguages::Plan plan = document->plan(*turn);
    std::vector<RecognisedWord> words;
    bool read = false;
    if (plan.provisional) {
        // Read before the document's languages were known: read again when they are others, or
        // with every language when the pictures before this one taught none.
        words = readWith(plan.languages, image, dotsPerInch, progress);
        DocumentLanguages::Plan settled = document->settle(*turn);
        read = settled.languages == plan.languages;
        plan = std::move(settled);
    }
    // The picture that teaches is read in every language while the pictures after it wait, and
    // then again in the languages it teaches, most often the first preferred one alone: with
    // cores to spare, that reading goes on meanwhile.
    const std::string firstPreferred = document->all().substr(0, document->all().find('+'));
    std::future<std::vector<RecognisedWord>> inFirstPreferred;
    if (!read && plan.learning && firstPreferred != plan.languages && RecognitionWorkers::current() > 1) {
        inFirstPreferred = std::async(
            std::launch::async, [&image, dotsPerInch, &firstPreferred, stop = platform::currentStopToken()] {
                const platform::TaskScope task(stop);
                return readWith(firstPreferred, image, dotsPerInch, {});
            });
    }
    if (!read) words = readWith(plan.languages, image, dotsPerInch, progress);
    if (plan.learning) {
        document->learn(*turn, words);
        const std::string learnt = document->learntOrAll();
        partsIn(learnt);
        if (learnt == plan.languages) return words;
        // Every language at once reads plain Latin words less surely than the few the document
        // is in ("Srl" read "Sri"): the page is read as the others are, its progress told already.
        words = inFirstPreferred.valid() && learnt == firstPreferred
                    ? inFirstPreferred.get()
                    : readWith(learnt, image, dotsPerInch, {});
        document->weighAgainst(*turn, words);
        return readUnsureWordsAgain(document->all(), image, dotsPerInch, std::move(words));
    }
    if (plan.languages == document->all()) {
        partsIn(plan.languages);
        return words;
    }
    if (document->readsPoorly(words)) {
        partsIn(document->all());
        return readWith(document->all(), image, dotsPerInch, progress);
    }
    partsIn(plan.languages);
    return readUnsureWordsAgain(document->all(), image, dotsPerInch, std::move(words));
}
}  // namespace

namespace {
/// The letters with marks of each language's alphabet, by the language's model.
constexpr std::pair<std::string_view, std::u32string_view> lettersWithMarks[] = {
    {"nor", U"æøåéÆØÅÉ"},
    {"swe", U"åäöéÅÄÖÉ"},
    {"dan", U"æøåéÆØÅÉ"},
    {"deu", U"äöüßÄÖÜ"},
    {"nld", U"ëïéèöüËÏÉÈÖÜ"},
    {"fra", U"àâæçéèêëîïôœùûüÿÀÂÆÇÉÈÊËÎÏÔŒÙÛÜŸ"},
    {"spa", U"áéíóúñüÁÉÍÓÚÑÜ"},
    {"ita", U"àèéìíîòóùúÀÈÉÌÍÎÒÓÙÚ"},
    {"por", U"áâãàçéêíóôõúÁÂÃÀÇÉÊÍÓÔÕÚ"},
};

/// The models of `all`, in its order, whose languages write every letter of `letters`, joined
/// with "+"; empty when none does.
std::string modelsWriting(const std::string& all, std::u32string_view letters) {
    std::string models;
    for (const auto& [model, alphabet] : lettersWithMarks) {
        const bool writes =
            std::all_of(letters.begin(), letters.end(), [alphabet = alphabet](char32_t letter) {
                return alphabet.find(letter) != std::u32string_view::npos;
            });
        const bool installed = ("+" + all + "+").find("+" + std::string(model) + "+") != std::string::npos;
        if (!writes || !installed) continue;
        if (!models.empty()) models += '+';
        models += model;
    }
    return models;
}

/// The letters with marks `again` reads where `first` reads other letters: the same characters
/// elsewhere, and each letter read otherwise one with marks of the same case ("Ü" where
/// "Uberweisung" reads "Überweisung", "û" where "brålée" reads "brûlée", "ß" where "StraBe" reads
/// "Straße"); none when it reads other characters, or a letter without marks.
std::u32string lettersWithMarksRead(std::string_view first, std::string_view again) {
    const std::u32string before = platform::Unicode::decode(first);
    const std::u32string after = platform::Unicode::decode(again);
    if (before.size() != after.size()) return {};
    const auto lower = [](char32_t letter) {
        const std::string encoded = platform::Unicode::encode(letter);
        return platform::Unicode::lowercased(encoded) == encoded;
    };
    std::u32string read;
    for (std::size_t index = 0; index < before.size(); ++index) {
        if (before[index] == after[index]) continue;
        // "ß" has no capital of its own in print.
        if (!platform::Unicode::isAlphabetic(before[index]) ||
            !platform::Unicode::isAlphabetic(after[index]) || after[index] < 0x80 ||
            (after[index] != U'ß' && lower(before[index]) != lower(after[index])))
            return {};
        read += after[index];
    }
    return read;
}

/// True for a word with at least two letters, which may carry marks that a model of another
/// language read without.
bool mayHaveMarks(std::string_view text) { return letterCount(text) >= 2; }

/// The runs of words of `words` that may have marks and `take`, side by side on one line, as
/// index ranges.
std::vector<std::pair<std::size_t, std::size_t>> runsOfLettered(std::span<const RecognisedWord> words,
                                                                bool (*take)(const RecognisedWord&)) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (!mayHaveMarks(words[index].text) || !take(words[index])) continue;
        if (!runs.empty() && runs.back().second == index && words[index - 1].line == words[index].line)
            runs.back().second = index + 1;
        else
            runs.emplace_back(index, index + 1);
    }
    return runs;
}

/// The rectangle around the run of `words` from `first` to `last`, each word's as `wordArea` has it.
std::optional<Area> runArea(std::span<const RecognisedWord> words, std::size_t first, std::size_t last,
                            const GreyImage& image) {
    std::optional<Area> run;
    for (std::size_t index = first; index < last; ++index) {
        const std::optional<Area> area = wordArea(words, index, image);
        if (!area) return std::nullopt;
        if (!run) {
            run = area;
            continue;
        }
        const int right = std::max(run->left + run->width, area->left + area->width);
        const int bottom = std::max(run->top + run->height, area->top + area->height);
        run->left = std::min(run->left, area->left);
        run->top = std::min(run->top, area->top);
        run->width = right - run->left;
        run->height = bottom - run->top;
    }
    return run;
}

/// Reads the words of `words` that may have marks and `take` again with `marksModel`, a run of
/// them on a line at a time, and gives each the letters with marks that reading and a model of a
/// language writing them both read. True when a word took some.
bool readMarksOf(const GreyImage& image, int dotsPerInch, std::vector<RecognisedWord>& words,
                 bool (*take)(const RecognisedWord&)) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::vector<Area> areas;
    for (const auto& [first, last] : runsOfLettered(words, take)) {
        if (const std::optional<Area> area = runArea(words, first, last, image)) {
            runs.emplace_back(first, last);
            areas.push_back(*area);
        }
    }
    if (areas.empty()) return false;
    const std::vector<std::vector<RecognisedWord>> readings =
        readAreasWith(std::string(marksModel), image, dotsPerInch, areas, AreaHolds::line);
    // The model of every Latin-script language reads a speck over a letter as a mark: a word
    // takes a letter with marks only when a model of a language writing it reads it too.
    struct Marked {
        std::size_t index;
        std::string text;
    };
    std::vector<std::pair<std::string, std::vector<Marked>>> toConfirm;
    for (std::size_t run = 0; run < runs.size(); ++run) {
        const auto [first, last] = runs[run];
        const std::vector<RecognisedWord>& reading = readings[run];
        if (reading.size() != last - first) continue;
        for (std::size_t index = first; index < last; ++index) {
            const RecognisedWord& again = reading[index - first];
            if (again.confidence < DocumentLanguages::sureWordConfidence) continue;
            const std::u32string read = lettersWithMarksRead(words[index].text, again.text);
            const std::string models = read.empty() ? std::string() : modelsWriting(languages(), read);
            if (tracing() && again.text != words[index].text)
                traceLine("ocr marks again: " + words[index].text + " " + again.text + " in [" + models +
                          "]\n");
            if (models.empty()) continue;
            auto group = std::find_if(toConfirm.begin(), toConfirm.end(), [&models](const auto& confirm) {
                return confirm.first == models;
            });
            if (group == toConfirm.end()) group = toConfirm.insert(toConfirm.end(), {models, {}});
            group->second.push_back(Marked{.index = index, .text = again.text});
        }
    }
    bool changed = false;
    for (const auto& [models, marked] : toConfirm) {
        std::vector<Area> wordAreas;
        for (const Marked& word : marked) wordAreas.push_back(*wordArea(words, word.index, image));
        const std::vector<std::vector<RecognisedWord>> confirmed =
            readAreasWith(models, image, dotsPerInch, wordAreas);
        for (std::size_t index = 0; index < marked.size(); ++index) {
            const bool same =
                confirmed[index].size() == 1 && confirmed[index].front().text == marked[index].text;
            if (tracing()) {
                traceLine("ocr marks confirmed by " + models + ": " + words[marked[index].index].text +
                          (same ? " -> " : " kept, not ") + marked[index].text + "\n");
            }
            if (!same) continue;
            words[marked[index].index].text = marked[index].text;
            changed = true;
        }
    }
    return changed;
}
}  // namespace

std::vector<RecognisedWord> readMarksOverLetters(const GreyImage& image, int dotsPerInch,
                                                 std::vector<RecognisedWord> words) {
    static const bool installed = hasMarksModel();
    if (!installed) return words;
    // One page at a time, as for unsure words: the process then holds one engine of the model
    // and of each set of languages confirming it, not one for every page being read.
    const RereadGate gate;
    // A word of the word list of the model that read it is rarely another language's: such words
    // are read again only on a page that shows letters with marks its models read without.
    if (readMarksOf(
            image, dotsPerInch, words, [](const RecognisedWord& word) { return !word.fromDictionary; }))
        readMarksOf(
            image, dotsPerInch, words, [](const RecognisedWord& word) { return word.fromDictionary; });
    return words;
}

std::vector<RecognisedWord> recognise(const GreyImage& image, int dotsPerInch, const Progress& progress,
                                      std::string* partLanguages, Extent extent) {
    // The figures are read again in the languages the picture's parts are read in: an engine the
    // document holds already, so reading them takes no more memory.
    std::string parts;
    std::vector<RecognisedWord> words = readPicture(image, dotsPerInch, progress, &parts);
    if (partLanguages != nullptr) *partLanguages = parts;
    words = withDashesBeforeFigures(image, std::move(words));
    words = readBarsBetweenWordsAgain(parts, image, dotsPerInch, std::move(words));
    if (extent == Extent::strip) return words;
    words = readUnreadInk(parts, image, dotsPerInch, std::move(words));
    return readMarksOverLetters(image, dotsPerInch, std::move(words));
}

std::vector<RecognisedWord> withDashesBeforeFigures(const GreyImage& image,
                                                    std::vector<RecognisedWord> words) {
    const std::vector<std::optional<int>> dashes = UnreadInk::dashesBeforeFigures(image, words);
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (!dashes[index]) continue;
        RecognisedWord& word = words[index];
        if (tracing()) traceLine("ocr dash before " + word.text + "\n");
        word.text.insert(0, "-");
        word.left = std::min(word.left, *dashes[index]);
    }
    return words;
}

namespace {
/// True when `words[index]` is one mark, neither letter nor digit ("|", ")"), between two words of
/// letters on its line, each less than a phrase's gap from it.
bool isBarBetweenWords(std::span<const RecognisedWord> words, std::size_t index) {
    if (index == 0 || index + 1 == words.size() ||
        platform::Unicode::characterCount(words[index].text) != 1 || letterCount(words[index].text) != 0 ||
        words[index].text.find_first_of("0123456789") != std::string::npos)
        return false;
    const RecognisedWord& bar = words[index];
    const RecognisedWord& before = words[index - 1];
    const RecognisedWord& after = words[index + 1];
    const double phraseGap = phraseGapPerHeight * (bar.lineBottom - bar.lineTop);
    return before.line == bar.line && after.line == bar.line && letterCount(before.text) > 0 &&
           letterCount(after.text) > 0 && bar.left - before.right < phraseGap &&
           after.left - bar.right < phraseGap;
}
}  // namespace

namespace {
/// The columns of the print `word` reads, [left, right): the run of inked columns of rows [top,
/// bottom) about the middle of its box, which the recogniser draws roughly, grown to blank paper
/// on both sides. The box itself where no column of it is inked.
std::pair<int, int> inkedColumns(const GreyImage& image, const RecognisedWord& word, int top, int bottom) {
    const auto inked = [&](int x) { return columnInked(image, x, top, bottom, UnreadInk::inkLevel); };
    const int left = std::max(word.left, 0);
    const int right = std::min(word.right, image.width());
    std::optional<int> seed;
    for (int offset = 0; !seed && offset <= (right - left) / 2; ++offset) {
        const int middle = (left + right) / 2;
        if (middle - offset >= left && inked(middle - offset))
            seed = middle - offset;
        else if (middle + offset < right && inked(middle + offset))
            seed = middle + offset;
    }
    if (!seed) return {word.left, word.right};
    int from = *seed;
    int to = *seed + 1;
    while (from > 0 && inked(from - 1)) --from;
    while (to < image.width() && inked(to)) ++to;
    return {from, to};
}
}  // namespace

std::vector<RecognisedWord> readBarsBetweenWordsAgain(const std::string& languages, const GreyImage& image,
                                                      int dotsPerInch, std::vector<RecognisedWord> words) {
    std::vector<std::size_t> bars;
    std::vector<Area> lines;
    std::vector<Area> alone;
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (!isBarBetweenWords(words, index)) continue;
        // With the words beside it, as a line: read alone, a J of a short hook reads as a bar or
        // a brace too, and a box holding its stem alone cuts the hook off. Where the line reads a
        // bar, the letter is read alone in a box holding all of its ink.
        const std::optional<Area> line = runArea(words, index - 1, index + 2, image);
        const RecognisedWord& bar = words[index];
        const int margin = static_cast<int>(std::lround(barMargin * (bar.lineBottom - bar.lineTop)));
        const int y0 = std::max(std::min(bar.top, bar.lineTop) - margin, 0);
        const int y1 = std::min(std::max(bar.bottom, bar.lineBottom) + margin, image.height());
        const auto [inkLeft, inkRight] = inkedColumns(image, bar, y0, y1);
        const int x0 = std::max(inkLeft - margin, 0);
        const int x1 = std::min(inkRight + margin, image.width());
        if (!line || x1 <= x0 || y1 <= y0) continue;
        bars.push_back(index);
        lines.push_back(*line);
        alone.push_back(Area{.left = x0, .top = y0, .width = x1 - x0, .height = y1 - y0});
    }
    if (bars.empty()) return words;
    const std::vector<std::vector<RecognisedWord>> linesRead =
        readAreasWith(languages, image, dotsPerInch, lines, AreaHolds::line);
    const std::vector<std::vector<RecognisedWord>> aloneRead =
        readAreasWith(languages, image, dotsPerInch, alone);
    // A printed bar may read as a letter of its shape, and stays a bar.
    constexpr std::string_view shapesOfABar[] = {"|", "I", "l", "i", "1", "!"};
    const auto isLetter = [&](const RecognisedWord& read) {
        return read.confidence >= DocumentLanguages::sureWordConfidence && isLetters(read.text) &&
               platform::Unicode::characterCount(read.text) == 1 &&
               std::find(std::begin(shapesOfABar), std::end(shapesOfABar), read.text) ==
                   std::end(shapesOfABar);
    };
    for (std::size_t index = 0; index < bars.size(); ++index) {
        RecognisedWord& bar = words[bars[index]];
        const std::vector<RecognisedWord>& line = linesRead[index];
        const RecognisedWord* letter = nullptr;
        if (line.size() == 3 && line[0].text == words[bars[index] - 1].text &&
            line[2].text == words[bars[index] + 1].text && isLetter(line[1]))
            letter = &line[1];
        else if (aloneRead[index].size() == 1 && isLetter(aloneRead[index].front()))
            letter = &aloneRead[index].front();
        if (tracing()) {
            std::string traced = "ocr bar again:";
            for (const RecognisedWord& again : line) traced += " " + again.text;
            traced += ", alone:";
            for (const RecognisedWord& again : aloneRead[index]) traced += " " + again.text;
            traceLine(traced + (letter != nullptr ? " taken\n" : " kept\n"));
        }
        if (letter == nullptr) continue;
        bar.text = letter->text;
        bar.confidence = letter->confidence;
        bar.language = letter->language;
        bar.fromDictionary = letter->fromDictionary;
    }
    return words;
}

std::vector<RecognisedWord> readUnsureWordsAgain(const std::string& all, const GreyImage& image,
                                                 int dotsPerInch, std::vector<RecognisedWord> words) {
    std::vector<std::size_t> unsure;
    std::vector<Area> areas;
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (!DocumentLanguages::readsUnsurely(words[index])) continue;
        if (const std::optional<Area> area = wordArea(words, index, image)) {
            unsure.push_back(index);
            areas.push_back(*area);
        }
    }
    if (areas.empty()) return words;
    std::vector<std::vector<RecognisedWord>> readings;
    {
        const RereadGate gate;
        readings = readAreasWith(all, image, dotsPerInch, areas);
    }
    for (std::size_t index = 0; index < unsure.size(); ++index) {
        RecognisedWord& word = words[unsure[index]];
        const std::vector<RecognisedWord>& reading = readings[index];
        const bool other = reading.size() == 1 &&
                           reading.front().confidence >= DocumentLanguages::sureWordConfidence &&
                           lettersAndDigits(reading.front().text) != lettersAndDigits(word.text);
        if (tracing()) {
            std::string line = "ocr word again: " + word.text + " " + std::to_string(word.confidence) +
                               (other ? " -> " : " kept, not ");
            for (const RecognisedWord& again : reading)
                line += again.text + " " + std::to_string(again.confidence) + " ";
            traceLine(line + "\n");
        }
        if (!other) continue;
        word.text = reading.front().text;
        word.confidence = reading.front().confidence;
        word.language = reading.front().language;
        word.fromDictionary = reading.front().fromDictionary;
    }
    return words;
}
std::vector<RecognisedWord> readUnreadInk(const std::string& languages, const GreyImage& image,
                                          int dotsPerInch, std::vector<RecognisedWord> words) {
    const std::vector<UnreadInk::Patch> patches = UnreadInk::uncoveredRuns(image, words);
    if (patches.empty()) return words;
    // A run that adjoins a word, as near to it as its own marks are to each other, is the part
    // of that word its box left out ("00" of "17.00"), or the word's own edge where the box falls
    // short of the ink: it is read together with the word.
    std::vector<std::optional<std::size_t>> adjoining;
    std::vector<Area> areas;
    for (const UnreadInk::Patch& patch : patches) {
        const std::optional<std::size_t> nearest = adjoinedWord(words, patch);
        UnreadInk::Patch around = patch;
        if (nearest) {
            const RecognisedWord& word = words[*nearest];
            around = {.left = std::min(patch.left, word.left),
                      .top = std::min(patch.top, word.top),
                      .right = std::max(patch.right, word.right),
                      .bottom = std::max(patch.bottom, word.bottom)};
        }
        const int margin = static_cast<int>(std::lround(wordMargin * (around.bottom - around.top)));
        const int x0 = std::max(around.left - margin, 0);
        const int y0 = std::max(around.top - margin, 0);
        adjoining.push_back(nearest);
        areas.push_back(Area{.left = x0,
                             .top = y0,
                             .width = std::min(around.right + margin, image.width()) - x0,
                             .height = std::min(around.bottom + margin, image.height()) - y0});
    }
    const std::vector<std::vector<RecognisedWord>> readings =
        readAreasWith(languages, image, dotsPerInch, areas, AreaHolds::line);
    // A word grows at most once, from the reading of the first run beside it.
    std::vector<bool> grown(words.size(), false);
    std::vector<bool> taken(words.size(), false);
    std::vector<RecognisedWord> found;
    for (std::size_t index = 0; index < readings.size(); ++index) {
        const std::vector<RecognisedWord>& reading = readings[index];
        std::vector<RecognisedWord> alone;  // the reading's words clear of any word read before
        if (!adjoining[index]) alone = reading;
        if (adjoining[index]) {
            // Only what the reading finds over the word grows it: a word a space beside it is
            // one of its own.
            RecognisedWord& word = words[*adjoining[index]];
            std::string again;
            double confidence = 1;
            int left = word.left;
            int right = word.right;
            for (const RecognisedWord& piece : reading) {
                if (std::min(piece.right, word.right) <= std::max(piece.left, word.left)) {
                    // The word itself, where its box fell short of its ink, is no word of its own.
                    if (lettersAndDigits(piece.text) != lettersAndDigits(word.text)) alone.push_back(piece);
                    continue;
                }
                again += piece.text;
                confidence = std::min(confidence, piece.confidence);
                left = std::min(left, piece.left);
                right = std::max(right, piece.right);
            }
            const std::u32string before = lettersAndDigits(word.text);
            const std::u32string after = lettersAndDigits(again);
            const bool grows = !grown[*adjoining[index]] &&
                               confidence >= DocumentLanguages::sureWordConfidence &&
                               after.size() > before.size() && after.find(before) != std::u32string::npos;
            // The sign the word was read with stays: read with more of the figure, a minus
            // before it may fall outside the line the recogniser finds.
            const std::u32string signs = platform::Unicode::decode(word.text);
            const std::u32string readAgain = platform::Unicode::decode(again);
            if (grows && std::any_of(signs.begin(), signs.end(), isMinus) &&
                std::none_of(readAgain.begin(), readAgain.end(), isMinus))
                again.insert(0, "-");
            if (tracing() && !again.empty()) {
                traceLine("ocr unread ink beside " + word.text + ": " + again + " " +
                          std::to_string(confidence) + (grows ? "\n" : " left out\n"));
            }
            if (grows) {
                grown[*adjoining[index]] = true;
                word.text = std::move(again);
                word.confidence = std::min(word.confidence, confidence);
                word.left = left;
                word.right = right;
                // A word the reading took in ("38" after "-550,") is part of the grown one now.
                for (std::size_t other = 0; other < words.size(); ++other) {
                    const RecognisedWord& inside = words[other];
                    const int across = std::min(inside.right, word.right) - std::max(inside.left, word.left);
                    const int down = std::min(inside.bottom, word.bottom) - std::max(inside.top, word.top);
                    if (other != *adjoining[index] && 2 * across > inside.right - inside.left &&
                        2 * down > inside.bottom - inside.top)
                        taken[other] = true;
                }
            }
        }
        alone = withMinusOnFigure(std::move(alone));
        for (const RecognisedWord& piece : alone) {
            const bool covers = std::any_of(words.begin(), words.end(), [&piece](const RecognisedWord& word) {
                return std::min(piece.right, word.right) > std::max(piece.left, word.left) &&
                       std::min(piece.bottom, word.bottom) > std::max(piece.top, word.top);
            });
            const bool sure = !covers && piece.confidence >= DocumentLanguages::sureWordConfidence &&
                              !lettersAndDigits(piece.text).empty();
            if (tracing()) {
                traceLine("ocr unread ink: " + piece.text + " " + std::to_string(piece.confidence) + " at " +
                          std::to_string(piece.left) + "," + std::to_string(piece.top) +
                          (sure ? "\n" : " left out\n"));
            }
            if (sure) found.push_back(piece);
        }
    }
    std::size_t nextLine = 0;
    for (const RecognisedWord& word : words) nextLine = std::max(nextLine, word.line + 1);
    std::size_t kept = 0;
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (taken[index]) continue;
        if (kept != index) words[kept] = std::move(words[index]);
        ++kept;
    }
    words.resize(kept);
    for (RecognisedWord& piece : found) placeOnItsLine(words, std::move(piece), nextLine);
    return words;
}

std::vector<RecognisedWord> recogniseWith(const std::string& languages, const GreyImage& image,
                                          int dotsPerInch) {
    const auto engine = loadEngine(languages);
    return run(*engine, image, dotsPerInch, {});
}
}  // namespace mirovan::Recogniser
