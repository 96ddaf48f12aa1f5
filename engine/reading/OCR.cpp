#include "engine/reading/OCR.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include "engine/reading/DocumentLanguages.h"
#include "engine/reading/PageGeometry.h"
#include "engine/reading/Recogniser.h"
#include "engine/reading/RecognitionQueue.h"
#include "engine/reading/ScanPreparation.h"
#include "engine/text/AmountParser.h"
#include "engine/text/DateParser.h"
#include "platform/Regex.h"
#include "platform/Unicode.h"

namespace mirovan::OCR {
namespace {
bool tracing() { return std::getenv("MIROVAN_DEBUG_OCR") != nullptr; }

// One write per line, so lines of several conversions never interleave.
void trace(const std::string& line) { std::fwrite(line.data(), 1, line.size(), stderr); }

const platform::Regex& amountPattern() {
    static const platform::Regex pattern(R"(^[-+(]?\d[\d.,]*[.,]\d{2}\)?-?$)");
    return pattern;
}

const platform::Regex& dollarAmountPattern() {
    static const platform::Regex pattern(R"(^[-+(]?\$?\d[\d.,]*[.,]\d{2}\)?-?$)");
    return pattern;
}

const platform::Regex& longWordPattern() {
    static const platform::Regex pattern(R"(^\p{L}{4,}[.,:]?$)");
    return pattern;
}

const platform::Regex& datePattern() {
    static const platform::Regex pattern(R"(^(\d{1,2}[./-]\d{1,2}([./-]\d{2,4})?|\d{4}-\d{2}-\d{2})\*?$)");
    return pattern;
}

bool namesMonth(std::string_view word) {
    return DateParser::parsePartial("1 " + std::string(word) + " 2026", DateOrder::dmy).has_value();
}

std::string flag(bool value) { return value ? "true" : "false"; }

// A PDF's text box runs from the font's ascent above the baseline to its descent below it:
// in common text faces about 1.25 and 0.3 times the height of a capital or a digit.
constexpr double ascentPerCapHeight = 1.25;
constexpr double descentPerCapHeight = 0.3;

/// How far a line's capitals and digits rise above its baseline: the upper median over its
/// words, so punctuation and a speck read into a word do not decide. No value without a baseline.
std::optional<double> lineCapHeight(std::span<const RecognisedWord> line) {
    std::vector<double> rises;
    for (const RecognisedWord& word : line) {
        if (word.baseline) rises.push_back(*word.baseline - word.top);
    }
    if (rises.empty()) return std::nullopt;
    std::sort(rises.begin(), rises.end());
    const double rise = rises[rises.size() / 2];
    if (!(rise > 0)) return std::nullopt;
    return rise;
}

/// The cap height of most words of the page: the upper median over its words of their lines'.
std::optional<double> typicalCapHeight(std::span<const std::span<RecognisedWord>> lines,
                                       std::span<const std::optional<double>> capHeights) {
    std::vector<double> heights;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        if (capHeights[line]) heights.insert(heights.end(), lines[line].size(), *capHeights[line]);
    }
    if (heights.empty()) return std::nullopt;
    std::sort(heights.begin(), heights.end());
    return heights[heights.size() / 2];
}

// A speck of dirt read as a character is far smaller than any word of the print: a word whose
// ink fits in a quarter of the page's cap height each way is left out.
constexpr double speckShare = 0.25;

bool isSpeck(const RecognisedWord& word, double printCapHeight) {
    return std::max(word.right - word.left, word.bottom - word.top) < speckShare * printCapHeight;
}

/// The page rendered at `scale` into an 8-bit grey bitmap of `width` × `height` pixels.
std::optional<GreyImage> render(const poppler::page& page, double scale, int width, int height) {
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    renderer.set_render_hint(poppler::page_renderer::antialiasing);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
    renderer.set_paper_color(0xFFFFFFFF);
    // The renderer applies the page's own rotation and draws its crop box.
    const poppler::image image = renderer.render_page(&page, 72 * scale, 72 * scale, 0, 0, width, height);
    if (!image.is_valid() || image.format() != poppler::image::format_gray8 || image.width() != width ||
        image.height() != height) {
        return std::nullopt;
    }
    return GreyImage::fromGreyBytes(
        reinterpret_cast<const unsigned char*>(image.const_data()), width, height, image.bytes_per_row());
}

// A figure printed in a font of fixed widths has room around its decimal point, which the
// recogniser takes for a space: "25,779." and "80". Measured in such fonts against the taller
// piece (a comma reaches below the digits), the ink beside a point or comma lies at most 0.86 of
// the height apart, and words a space apart at least 1.05: a gap narrower than this share of
// the taller piece's height is no space between words. Against the cents alone, 8-point
// Courier's comma lay a whole height before them ("46.506," and "14CR").
constexpr double splitFigureGap = 0.95;

// What may follow the digits of an amount: a sign, or a currency, a debit or credit mark or both
// written on, as the amounts around it are ("45€CR").
constexpr std::string_view amountEnd = R"((?:[)\-]|(?:(?:kr|\p{Sc})(?:DR|CR|Dr|Cr)?|DR|CR|Dr|Cr)-?)?$)";

/// True when `tail` goes on the figure `head` began, split at a separator: "25,779." and "80",
/// "-1." and "014,08", "2" and ".98", "11595," and "31kr-", "01." and "02." and "2023", "11" and
/// ".10.24", "09/1" and "1/2023". The recogniser may box the whole figure as the first and read
/// its cents again over its end. The recogniser may take the two for lines of their own, and read
/// a zero of the cents as the letter O ("0." and "O1DR", "39441," and "7Okr").
bool continuesFigure(const RecognisedWord& head, const RecognisedWord& tail) {
    static const platform::Regex endsWithPoint(R"(\d[.,]$)");
    static const platform::Regex digitsOn("^(?:[\\dO]\\d{1,2}|\\dO)(?:[.,]\\d{2,3})*" +
                                          std::string(amountEnd));
    static const platform::Regex endsWithDigit(R"(\d$)");
    static const platform::Regex pointOn("^[.,\u201A\u201E](?:[\\dO]\\d|\\dO)" + std::string(amountEnd));
    // Or its groups of thousands, then its cents: "24" "„364,31".
    static const platform::Regex groupsOn("^[.,\u201A\u201E]\\d{3}(?:[.,]\\d{3})*[.,]\\d{2}" +
                                          std::string(amountEnd));
    // A date's day and month, each with its point, then the year: "01." "02." "2023".
    static const platform::Regex dayOrMonth(R"(^\d{1,2}\.(?:\d{1,2}\.)?$)");
    static const platform::Regex monthOrYear(R"(^(?:\d{1,2}\.(?:\d{2}|\d{4})?|\d{4})$)");
    // Or any two pieces of digits and stops that make a date together, the recogniser breaking it
    // where a stop or a narrow digit leaves room: "11" ".10.24", "17" ".08.", "05.09" ".2023",
    // "09/1" "1/2023".
    // Dashes only with the year: "12" "-05" is a figure and a debit as often as a date.
    static const platform::Regex datePiece(R"(^[\d./-]+$)");
    static const platform::Regex date(
        R"(^\d{1,2}(?:([./])\d{1,2}(?:\1(?:\d{2}|\d{4})?)?|-\d{1,2}-(?:\d{2}|\d{4}))$)");
    const int gap = tail.left - head.right;
    const int height = tail.bottom - tail.top;
    const int overlap = std::min(head.bottom, tail.bottom) - std::max(head.top, tail.top);
    // The recogniser may box the figure whole and read its cents again as a word of their own;
    // or box it whole, read its digits up to the separator, and give the separator and the cents
    // as words inside that box ("-5042" "," "900€").
    const bool within = gap < 0 && tail.left > head.left && tail.right <= head.right;
    const bool readAgain = gap < 0 && (tail.left <= head.left || (within && head.text.ends_with(tail.text)));
    const int taller = std::max(height, head.bottom - head.top);
    if (readAgain || gap >= splitFigureGap * taller || 2 * overlap < height) return false;
    return (endsWithPoint.contains(head.text) && digitsOn.contains(tail.text)) ||
           (endsWithDigit.contains(head.text) &&
            (pointOn.contains(tail.text) || groupsOn.contains(tail.text))) ||
           (within && endsWithDigit.contains(head.text) && (tail.text == "." || tail.text == ",")) ||
           (dayOrMonth.matches(head.text) && monthOrYear.matches(tail.text)) ||
           (datePiece.matches(head.text) && datePiece.matches(tail.text) &&
            date.matches(head.text + tail.text));
}

// The recogniser may read a figure's point or comma as a low quotation mark ("7,974" "‚40").
constexpr std::string_view lowQuotes[] = {"\u201A", "\u201E"};

/// The cents of a split figure as printed, after `head`: a zero of the cents read as the letter
/// O made a digit again, and a separator read as a low quotation mark made the one the figure's
/// thousands do not use.
std::string figureTail(std::string_view head, std::string tail) {
    for (const std::string_view quote : lowQuotes) {
        if (!tail.starts_with(quote)) continue;
        // Before a group of thousands, the quote is the separator the figure's cents do not use.
        const std::size_t own = tail.find_first_of(".,", quote.size());
        if (own != std::string::npos) {
            tail.replace(0, quote.size(), tail[own] == ',' ? "." : ",");
            break;
        }
        const std::size_t comma = head.rfind(','), point = head.rfind('.');
        const bool groupsWithComma =
            comma != std::string_view::npos && (point == std::string_view::npos || comma > point);
        tail.replace(0, quote.size(), groupsWithComma ? "." : ",");
        break;
    }
    const std::size_t first = !tail.empty() && (tail[0] == '.' || tail[0] == ',') ? 1 : 0;
    for (std::size_t at = first; at < std::min(first + 2, tail.size()); ++at) {
        if (tail[at] == 'O') tail[at] = '0';
    }
    return tail;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// `word` with the zeros of its figure that were read as the letter O made digits again: after a
/// currency code or sign written on and before the separator ("EURO,01"), or between digits
/// ("1O5,00", "EUR1O,00"). Only a word that so becomes a whole figure changes: "EURO", a name
/// ending in O before a figure ("TOPO,50") and an O that starts a word keep their letters.
std::string withFigureZeros(std::string word) {
    static const platform::Regex figure("^[-+(]?(\\p{Lu}{3}|\\p{Sc})?([\\dO][\\dO.,]*[.,][\\dO]{2,3})" +
                                        std::string(amountEnd));
    static const platform::Regex mended("^\\d[\\d.,]*[.,]\\d{2,3}$");
    if (word.find('O') == std::string::npos) return word;
    const std::optional<platform::Regex::Match> match = figure.firstMatch(word);
    if (!match) return word;
    const platform::Regex::Range& currency = match->groups[1];
    const bool afterCurrency = currency.found && AmountParser::currencyRegex().matches(match->group(word, 1));
    const platform::Regex::Range& digits = match->groups[2];
    std::string number(match->group(word, 2));
    for (std::size_t run = 0; run < number.size();) {
        if (number[run] != 'O') {
            ++run;
            continue;
        }
        std::size_t end = run;
        while (end < number.size() && number[end] == 'O') ++end;
        const bool digitBefore = run == 0 ? afterCurrency : isDigit(number[run - 1]);
        const bool digitAfter =
            end < number.size() &&
            (isDigit(number[end]) || ((number[end] == '.' || number[end] == ',') && end + 1 < number.size() &&
                                      isDigit(number[end + 1])));
        if (digitBefore && digitAfter) std::fill(number.begin() + run, number.begin() + end, '0');
        run = end;
    }
    if (!mended.matches(number)) return word;
    return word.replace(digits.location, digits.length, number);
}
}  // namespace

std::vector<RecognisedWord> joinSplitFigures(std::vector<RecognisedWord> words) {
    const auto mayBegin = [](const RecognisedWord& word) {
        return !word.text.empty() && (word.text.back() == '.' || word.text.back() == ',' ||
                                      (word.text.back() >= '0' && word.text.back() <= '9'));
    };
    std::vector<bool> taken(words.size(), false);
    // A figure may have been split more than once ("01." "02." "2023"), and its later pieces may
    // come first and be joined only after its head was tried ("32." "853," "930"): pass again
    // until nothing joins.
    for (bool joinedAny = true; joinedAny;) {
        joinedAny = false;
        for (std::size_t head = 0; head < words.size(); ++head) {
            for (std::size_t tail = 0; tail < words.size() && !taken[head] && mayBegin(words[head]);) {
                if (tail == head || taken[tail] || !continuesFigure(words[head], words[tail])) {
                    ++tail;
                    continue;
                }
                RecognisedWord& joined = words[head];
                joined.text += figureTail(joined.text, words[tail].text);
                joined.right = std::max(joined.right, words[tail].right);
                joined.top = std::min(joined.top, words[tail].top);
                joined.bottom = std::max(joined.bottom, words[tail].bottom);
                joined.confidence = std::min(joined.confidence, words[tail].confidence);
                taken[tail] = true;
                joinedAny = true;
                tail = 0;
            }
        }
    }
    std::vector<RecognisedWord> kept;
    kept.reserve(words.size());
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (taken[index]) continue;
        words[index].text = withFigureZeros(std::move(words[index].text));
        kept.push_back(std::move(words[index]));
    }
    return kept;
}

bool readsAsDate(std::string_view text) {
    static const platform::Regex pattern(R"(^(\d{1,2}([./-])\d{1,2}\2\d{2,4}|\d{4}-\d{2}-\d{2})$)");
    return pattern.matches(text);
}

std::vector<RecognisedWord> withoutMarksAroundFigures(std::vector<RecognisedWord> words) {
    const auto isMark = [](char32_t c) {
        return std::u32string_view(
                   U"\"'`,.:;_|~-\u00ab\u00bb\u00b4\u2010\u2011\u2012\u2013\u2014\u2015\u2018\u2019"
                   U"\u201a\u201b\u201c\u201d\u201e\u201f\u2212")
                   .find(c) != std::u32string_view::npos;
    };
    // Raised quotes only: a low one ("„", "‚") is a thousands separator read wrongly.
    const auto isQuote = [](char32_t c) {
        return std::u32string_view(U"\"'`\u00b4\u2018\u2019\u201b\u201c\u201d\u201f").find(c) !=
               std::u32string_view::npos;
    };
    const auto isDigits = [](std::string_view text) {
        return !text.empty() &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // A colon or comma for one of the date's stops: the other stop shows which it was.
    static const platform::Regex misreadStop(
        R"(^\d{1,2}[:;,][0-9]{1,2}[./-]\d{2,4}$|^\d{1,2}[./-]\d{1,2}[:;,]\d{2,4}$)");
    const auto isMinusLike = [](char32_t c) {
        return c == U'-' || (c >= 0x2010 && c <= 0x2015) || c == 0x2212;
    };
    for (std::size_t index = 0; index < words.size(); ++index) {
        RecognisedWord& word = words[index];
        if (readsAsDate(word.text)) continue;
        std::u32string text = platform::Unicode::decode(word.text);
        // A wide minus sign read as two ("-—6") is one minus.
        std::size_t minuses = 0;
        while (minuses < text.size() && isMinusLike(text[minuses])) ++minuses;
        if (minuses >= 2 && minuses < text.size() && text[minuses] >= U'0' && text[minuses] <= U'9') {
            text.replace(0, minuses, U"-");
            word.text = platform::Unicode::encode(text);
            continue;
        }
        std::size_t first = 0;
        std::size_t end = text.size();
        while (first < end && isMark(text[first])) ++first;
        while (end > first && isMark(text[end - 1])) --end;
        std::string inner = platform::Unicode::encode(std::u32string_view(text).substr(first, end - first));
        if (misreadStop.matches(inner)) {
            const char stop = inner[inner.find_first_of("./-")];
            std::replace_if(
                inner.begin(), inner.end(), [](char c) { return c == ':' || c == ';' || c == ','; }, stop);
        }
        if (readsAsDate(inner)) {
            word.text = std::move(inner);
            continue;
        }
        // An amount keeps its sign and brackets, and a stop after it may end a day and month
        // ("12.05."): only quotes before it are specks, unless digits stand just before them, whose
        // thousands separator the quote is ("24 '364.31").
        if (index > 0 && words[index - 1].line == word.line && isDigits(words[index - 1].text)) continue;
        first = 0;
        while (first < text.size() && isQuote(text[first])) ++first;
        if (first == 0) continue;
        inner = platform::Unicode::encode(std::u32string_view(text).substr(first));
        if (amountPattern().matches(inner)) word.text = std::move(inner);
    }
    return words;
}

std::vector<TextItem> recognise(const GreyImage& image, double pageWidth, double pageHeight,
                                std::int64_t index, const Recogniser::Progress& progress,
                                std::string* partLanguages, Recogniser::Extent extent) {
    std::vector<TextItem> items;
    if (!(pageWidth > 0) || !(pageHeight > 0)) return items;
    const double scaleX = pageWidth / image.width();
    const double scaleY = pageHeight / image.height();
    const double dotsPerInch = std::clamp(72.0 / scaleX, 1.0, 10000.0);
    std::vector<RecognisedWord> words;
    try {
        words = Recogniser::recognise(
            image, static_cast<int>(std::lround(dotsPerInch)), progress, partLanguages, extent);
    } catch (const RecognitionError& error) {
        if (tracing()) trace(std::string("ocr error ") + error.what() + "\n");
        return items;
    }
    words = withoutMarksAroundFigures(joinSplitFigures(std::move(words)));
    items.reserve(words.size());
    std::vector<std::span<RecognisedWord>> lines;
    for (std::size_t first = 0; first < words.size();) {
        std::size_t end = first + 1;
        while (end < words.size() && words[end].line == words[first].line) ++end;
        lines.emplace_back(words.begin() + static_cast<std::ptrdiff_t>(first),
                           words.begin() + static_cast<std::ptrdiff_t>(end));
        first = end;
    }
    std::vector<std::optional<double>> capHeights;
    for (const auto& line : lines) capHeights.push_back(lineCapHeight(line));
    const std::optional<double> printCapHeight = typicalCapHeight(lines, capHeights);
    for (std::size_t lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
        const std::optional<double>& capHeight = capHeights[lineIndex];
        for (auto& word : lines[lineIndex]) {
            if (printCapHeight && isSpeck(word, *printCapHeight)) continue;
            // Tesseract boxes a word tight to its ink, so "a" is shorter than "Mrt", and a line
            // of capitals and digits is shorter than a PDF's line of the same size. The line
            // assembly measures gaps against word heights as a PDF gives them: from the font's
            // ascent to its descent, the same for every word of the line.
            double top = word.lineTop;
            double bottom = word.lineBottom;
            if (capHeight && word.baseline) {
                top = *word.baseline - ascentPerCapHeight * *capHeight;
                bottom = *word.baseline + descentPerCapHeight * *capHeight;
            }
            items.push_back(TextItem{
                .text = std::move(word.text),
                .rect = Rect{.x = word.left * scaleX,
                             .y = top * scaleY,
                             .width = (word.right - word.left) * scaleX,
                             .height = (bottom - top) * scaleY},
                .page = index,
                .source = TextSource::ocr,
                .confidence = word.lineConfidence,
            });
        }
    }
    return items;
}

std::vector<TextItem> recogniseRendered(GreyImage&& picture, double pageWidth, double pageHeight,
                                        std::int64_t index, const Recogniser::Progress& progress) {
    if (!(pageWidth > 0) || !(pageHeight > 0)) return {};
    const double dotsPerInch = picture.width() * 72.0 / pageWidth;
    // Read as prepared: straightened, its words lie on the page as printed.
    const std::optional<ScanPreparation::Prepared> prepared =
        ScanPreparation::prepare(std::move(picture), dotsPerInch);
    if (!prepared) return {};
    const GreyImage& image = prepared->image;
    const auto share = [&progress](double from, double to) -> Recogniser::Progress {
        if (!progress) return {};
        return [&progress, from, to](double done) { progress(from + (to - from) * done); };
    };
    // The strips are parts of the page: read in the languages it settled on, so a strip that
    // reads less surely than a whole page is not read once more with every language.
    std::string stripLanguages;
    auto words = recognise(image, pageWidth, pageHeight, index, share(0, firstPassShare), &stripLanguages);
    const bool strip = looksLikeMissedStrip(words);
    const bool missingDates = hasMissingDates(words);
    if (tracing()) {
        trace("ocr page " + std::to_string(index) + ": items " + std::to_string(words.size()) + " strip " +
              flag(strip) + " missingDates " + flag(missingDates) + "\n");
    }
    if (strip || missingDates)
        addStripWords(image, pageWidth, pageHeight, index, words, share(firstPassShare, 1), stripLanguages);
    return words;
}

std::vector<TextItem> recognisePage(double dpi, const poppler::page& page, std::int64_t index) {
    auto rendered = renderPage(dpi, page);
    if (!rendered) return {};
    return recogniseRendered(std::move(rendered->image), rendered->width, rendered->height, index);
}

std::optional<RenderedPage> renderPage(double dpi, const poppler::page& page) {
    const auto geometry = PageGeometry::of(page);
    if (!geometry) return std::nullopt;
    const double width = geometry->displayedWidth();
    const double height = geometry->displayedHeight();
    double scale = dpi / 72;
    if (scale * std::max(width, height) > largestBitmapSide)
        scale = largestBitmapSide / std::max(width, height);
    const double pixelWidth = std::round(width * scale);
    const double pixelHeight = std::round(height * scale);
    if (!(pixelWidth >= smallestBitmapSide) || !(pixelHeight >= smallestBitmapSide) ||
        pixelWidth > largestBitmapSide || pixelHeight > largestBitmapSide) {
        return std::nullopt;
    }
    auto image = render(page, scale, static_cast<int>(pixelWidth), static_cast<int>(pixelHeight));
    if (!image) return std::nullopt;
    return RenderedPage{.image = std::move(*image), .width = width, .height = height};
}

void mergeStripWords(std::vector<TextItem> stripWords, StripBound bound, double stripOffset,
                     double stripWidth, std::vector<TextItem>& words) {
    for (auto& word : stripWords) {
        word.rect.x += stripOffset;
        const double left = word.rect.x - stripOffset;
        const double right = word.rect.x + word.rect.width - stripOffset;
        if (left < stripEdgeMargin && bound.lo > 0) continue;
        if (right > stripWidth - stripEdgeMargin && bound.hi < 1) continue;
        const auto overlapsHeldWord = [&](const TextItem& held) {
            const double overlapWidth =
                std::min(word.rect.x + word.rect.width, held.rect.x + held.rect.width) -
                std::max(word.rect.x, held.rect.x);
            const double overlapHeight =
                std::min(word.rect.y + word.rect.height, held.rect.y + held.rect.height) -
                std::max(word.rect.y, held.rect.y);
            if (!(overlapWidth > 0) || !(overlapHeight > 0)) return false;
            const double smaller =
                std::min(word.rect.width * word.rect.height, held.rect.width * held.rect.height);
            return overlapWidth * overlapHeight > overlapShare * smaller;
        };
        if (std::any_of(words.begin(), words.end(), overlapsHeldWord)) continue;
        words.push_back(std::move(word));
    }
}

void addStripWords(const GreyImage& image, double pageWidth, double pageHeight, std::int64_t index,
                   std::vector<TextItem>& words, const Recogniser::Progress& progress,
                   const std::string& languages) {
    // The strips are read at once on the shared pool, each in the page's languages (else the
    // document's), and merged in their order, so the words are those of reading them one after
    // the other.
    struct Strip {
        StripBound bound;
        double offset = 0;
        double width = 0;
    };
    const double pixels = image.width();
    std::vector<Strip> strips;
    // An engine of every language is the largest there is: strips read in them wait for the one
    // that read the page rather than load others, which takes longer than reading the strips.
    std::optional<RecognitionWorkers> oneAtATime;
    if (languages == Recogniser::languages()) oneAtATime.emplace(1);
    RecognitionQueue recognitions;
    const std::shared_ptr<DocumentLanguages> fixed =
        languages.empty() ? nullptr : DocumentLanguages::fixed(languages);
    DocumentLanguages* const document = fixed ? fixed.get() : DocumentLanguages::current();
    for (const StripBound bound : stripBounds) {
        const double x0 = std::round(bound.lo * pixels);
        const double x1 = std::round(bound.hi * pixels);
        const double columns = x1 - x0;
        if (columns < smallestStripWidth) continue;
        auto cropped = image.cropped(static_cast<int>(x0), static_cast<int>(columns));
        if (!cropped) continue;
        const Strip strip{
            .bound = bound, .offset = pageWidth * x0 / pixels, .width = pageWidth * columns / pixels};
        strips.push_back(strip);
        recognitions.submit([cropped = std::make_shared<GreyImage>(std::move(*cropped)),
                             width = strip.width,
                             pageHeight,
                             index,
                             fixed,
                             document](const RecognitionQueue::PageProgress& stripProgress) {
            const DocumentLanguages::Scope readIn(document);
            return recognise(
                *cropped, width, pageHeight, index, stripProgress, nullptr, Recogniser::Extent::strip);
        });
    }
    const auto count = static_cast<double>(stripBounds.size());
    for (std::size_t taken = 0; taken < strips.size(); ++taken) {
        const auto heard = [&](const RecognitionQueue::Status& status) {
            if (progress) progress((static_cast<double>(taken) + status.recognised) / count);
        };
        std::vector<TextItem> stripWords = recognitions.takeFirst(heard);
        mergeStripWords(
            std::move(stripWords), strips[taken].bound, strips[taken].offset, strips[taken].width, words);
    }
}

bool looksLikeMissedStrip(std::span<const TextItem> words) {
    int amounts = 0;
    int plainWords = 0;
    for (const auto& word : words) {
        if (amountPattern().matches(word.text)) {
            ++amounts;
        } else if (longWordPattern().matches(word.text) && !namesMonth(word.text)) {
            ++plainWords;
        }
    }
    return amounts >= 20 && amounts > 2 * plainWords;
}

namespace {
/// A numeric date: a year, month and day, or a day and a month in either order, perhaps with a year.
/// An amount under a hundred ("81.69", "3.50") has the shape of a day and a month but seldom their values.
bool readsAsNumericDate(std::string_view text) {
    if (!datePattern().contains(text)) return false;
    if (text.ends_with('*')) text.remove_suffix(1);
    return std::ranges::any_of(
        std::array{DateOrder::dmy, DateOrder::mdy, DateOrder::ymd},
        [text](DateOrder order) { return DateParser::parsePartial(text, order).has_value(); });
}

/// The dates written with a month's name among a line's words, left to right: a month beside its
/// day ("02 Jan 2024", "Jan 2,"), or a word holding both ("02JAN", "2-Jan-24").
int wordedDates(std::span<const TextItem* const> line) {
    static const platform::Regex day(R"(^\d{1,2}[.,]?$)");
    static const platform::Regex letter(R"(\p{L})");
    static const platform::Regex digit(R"(\d)");
    int dates = 0;
    for (std::size_t index = 0; index < line.size(); ++index) {
        const std::string& text = line[index]->text;
        if (!letter.contains(text)) continue;
        if (digit.contains(text)) {
            if (DateParser::parsePartial(text, DateOrder::dmy)) ++dates;
            continue;
        }
        const bool dayBeside = (index > 0 && day.matches(line[index - 1]->text)) ||
                               (index + 1 < line.size() && day.matches(line[index + 1]->text));
        if (dayBeside && namesMonth(text)) ++dates;
    }
    return dates;
}
}  // namespace

bool hasMissingDates(std::span<const TextItem> words) {
    if (words.empty()) return false;
    std::vector<double> heights;
    heights.reserve(words.size());
    for (const auto& word : words) heights.push_back(word.rect.height);
    std::sort(heights.begin(), heights.end());
    const double medianHeight = heights[heights.size() / 2];

    std::vector<const TextItem*> byMiddle;
    for (const auto& word : words) byMiddle.push_back(&word);
    std::stable_sort(byMiddle.begin(), byMiddle.end(), [](const TextItem* a, const TextItem* b) {
        return a->rect.midY() < b->rect.midY();
    });
    struct Line {
        double y = 0;
        bool hasAmount = false;
        int dates = 0;
        std::vector<const TextItem*> words;
    };
    std::vector<Line> lines;
    for (const TextItem* word : byMiddle) {
        const double middle = word->rect.midY();
        if (lines.empty() || !(std::abs(middle - lines.back().y) <= 0.5 * medianHeight)) {
            lines.push_back(Line{.y = middle, .hasAmount = false, .dates = 0, .words = {}});
        }
        if (dollarAmountPattern().contains(word->text)) lines.back().hasAmount = true;
        if (readsAsNumericDate(word->text)) ++lines.back().dates;
        lines.back().words.push_back(word);
    }
    // A date with a month's name is as much a date as a numeric one.
    for (Line& line : lines) {
        if (!line.hasAmount) continue;
        std::stable_sort(line.words.begin(), line.words.end(), [](const TextItem* a, const TextItem* b) {
            return a->rect.x < b->rect.x;
        });
        line.dates += wordedDates(line.words);
    }

    std::vector<int> dateCounts;
    for (const auto& line : lines) {
        if (line.hasAmount) dateCounts.push_back(line.dates);
    }
    const auto amountLines = static_cast<std::ptrdiff_t>(dateCounts.size());
    if (amountLines < 12) return false;
    std::sort(dateCounts.begin(), dateCounts.end());
    if (tracing()) {
        std::string line = "money lines " + std::to_string(amountLines) + " date counts [";
        for (std::size_t i = 0; i < dateCounts.size(); ++i) {
            if (i > 0) line += ", ";
            line += std::to_string(dateCounts[i]);
        }
        trace(line + "]\n");
    }
    const int quartile = dateCounts[static_cast<std::size_t>(3 * amountLines / 4)];

    const bool hasDateHeader = std::any_of(words.begin(), words.end(), [](const TextItem& word) {
        const std::string lower = platform::Unicode::lowercased(word.text);
        return std::find(dateHeaderWords.begin(), dateHeaderWords.end(), lower) != dateHeaderWords.end();
    });
    if (hasDateHeader) {
        const auto dated =
            std::count_if(dateCounts.begin(), dateCounts.end(), [](int count) { return count >= 1; });
        if (2 * dated < amountLines) return true;
    }
    if (quartile < 1) return false;
    const auto low = std::count_if(
        dateCounts.begin(), dateCounts.end(), [quartile](int count) { return count < quartile; });
    if (low < 4) return false;
    return 10 * low >= amountLines;
}
}  // namespace mirovan::OCR
