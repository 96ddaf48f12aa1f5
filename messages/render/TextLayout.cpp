/*
 * Breaks attributed text into measured lines with Pango, one paragraph at a time. A short text is
 * typeset in one go; a longer one is cut into chunks at cluster boundaries, and each chunk gives
 * back its lines and how many units they cover, which is where the next chunk starts. A paragraph
 * cut by a chunk's end is taken up again from its last line, since that line may hold more once
 * the following text is there. As a chunk can then begin inside a paragraph, the paragraph's
 * direction is found in the whole text and handed to the chunk as a style.
 */
#include "messages/render/TextLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>

#include <pango/pango.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "messages/render/PangoText.h"
#include "platform/Fatal.h"
#include "platform/Unicode.h"

namespace pelliton {
std::string_view rawValue(BreakMode mode) {
    switch (mode) {
        case BreakMode::word: return "word";
        case BreakMode::cluster: return "cluster";
    }
    // Reached only by a value outside the enumerators, which gets an empty name.
    return {};
}

namespace TextLayout {
namespace {
/// Where chunked typesetting stands in the whole text: the paragraph the next chunk begins in
/// and the direction found for it.
struct ParagraphContext {
    // The whole text, not the chunk; borrowed, so it must outlive the context.
    const AttributedText* text = nullptr;
    std::int64_t paragraphStart = 0;
    // The cached direction holds only for the paragraph that starts here.
    std::int64_t cachedStart = 0;
    std::uint8_t cachedDirection = 3;  // 0 left-to-right, 1 right-to-left, 2 none, 3 nothing cached
};

struct ChunkResult {
    std::vector<LaidLine> lines;
    // Units from the chunk's start that `lines` cover. At 0 with no lines, the caller must retry
    // with a larger chunk.
    std::int64_t consumed = 0;
};

char32_t scalarAt(const std::u16string& text, std::size_t index, std::size_t& units) {
    const char16_t unit = text[index];
    units = 1;
    // A high surrogate counts as a pair only with a low one after it: D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200 = 0x1F600 and two units. A lone surrogate is returned as it is, with one
    // unit.
    if (unit >= 0xD800 && unit <= 0xDBFF && index + 1 < text.size() && text[index + 1] >= 0xDC00 &&
        text[index + 1] <= 0xDFFF) {
        units = 2;
        return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[index + 1]) - 0xDC00);
    }
    return unit;
}

int pangoWidth(double width) {
    // Zero, negative and NaN widths become the narrowest real width, because Pango reads -1 as no
    // limit and a NaN cannot be cast to int.
    if (std::isnan(width) || width * PANGO_SCALE < 1) return 1;
    // Too wide for an int, at about two million points, so the text is laid out without wrapping.
    // An ordinary 200.5 points becomes 205312.
    if (width * PANGO_SCALE >= INT_MAX) return -1;
    return static_cast<int>(width * PANGO_SCALE);
}

/// The end of the paragraph content that starts at `start`, and the end of its delimiter.
std::pair<std::int64_t, std::int64_t> paragraphEnd(const std::u16string& text, std::int64_t start) {
    auto index = static_cast<std::size_t>(start);
    while (index < text.size() && !isParagraphSeparator(text[index])) ++index;
    const auto contentEnd = static_cast<std::int64_t>(index);
    if (index == text.size()) return {contentEnd, contentEnd};
    // CR LF is one delimiter, or the LF would make an empty paragraph of its own: "ab\r\ncd" from
    // 0 gives {2, 4}, and "ab\ncd" gives {2, 3}.
    if (text[index] == u'\r' && index + 1 < text.size() && text[index + 1] == u'\n')
        return {contentEnd, contentEnd + 2};
    return {contentEnd, contentEnd + 1};
}

/// Width of the line's characters up to the last one that is not white space.
double inkedWidth(const PangoText::Layout& layout, PangoLayoutLine* line, const std::u16string& text,
                  std::int64_t offset, std::int64_t start, std::int64_t end) {
    // Index just past the last character that is not white space; it stays at `start` for a blank
    // line, whose width is then 0.
    std::int64_t lastInked = start;
    for (auto index = static_cast<std::size_t>(start); index < static_cast<std::size_t>(end);) {
        std::size_t units = 1;
        const char32_t scalar = scalarAt(text, index, units);
        index += units;
        if (!platform::Unicode::isWhiteSpace(scalar)) lastInked = static_cast<std::int64_t>(index);
    }
    if (lastInked == start) return 0;
    int* ranges = nullptr;
    int count = 0;
    pango_layout_line_get_x_ranges(line,
                                   layout.byteAt(start - offset),
                                   layout.byteAt(std::min(lastInked, end) - offset),
                                   &ranges,
                                   &count);
    double width = 0;
    // In mixed-direction text one run of characters can cover several separate stretches of the
    // line, so their lengths are summed: 0 to 2048 and 4096 to 5120 make 3072 Pango units, or 3
    // points.
    for (int range = 0; range < count; ++range) width += ranges[2 * range + 1] - ranges[2 * range];
    g_free(ranges);
    return std::max(0.0, width / PANGO_SCALE);
}

bool holdsSeveralClusters(PangoLayout* layout, PangoLayoutLine* line) {
    int count = 0;
    const PangoLogAttr* attributes = pango_layout_get_log_attrs_readonly(layout, &count);
    const char* text = pango_layout_get_text(layout);
    // The line gives byte offsets but the attributes are kept per character, so both ends are
    // converted.
    const int firstCharacter = static_cast<int>(g_utf8_pointer_to_offset(text, text + line->start_index));
    const int lastCharacter =
        static_cast<int>(g_utf8_pointer_to_offset(text, text + line->start_index + line->length));
    // The line's first character is left out, since a cluster starts there in any case; a further
    // cursor position inside the line means it can still be broken.
    for (int character = firstCharacter + 1; character < lastCharacter && character < count; ++character) {
        if (attributes[character].is_cursor_position) return true;
    }
    return false;
}

/// Lays out one paragraph's content [start, contentEnd) and appends its lines; the last line
/// also takes the delimiter up to `paragraphEnd`, so the ranges tile the text.
void typesetParagraph(const std::shared_ptr<const AttributedText>& text, BreakMode mode, double width,
                      std::int64_t start, std::int64_t contentEnd, std::int64_t delimiterEnd,
                      std::vector<LaidLine>& lines) {
    const WritingDirection direction =
        paragraphDirection(*text, start).value_or(WritingDirection::leftToRight);
    std::int64_t position = start;
    bool clusterOnce = false;  // one line broken again at clusters after an overshoot
    // The body runs once even for an empty paragraph, so a blank line in the text still gets its
    // row.
    do {
        const BreakMode currentMode = clusterOnce ? BreakMode::cluster : mode;
        const PangoText::Layout layout =
            PangoText::makeLayout(*text, {position, contentEnd - position}, direction);
        PangoLayout* pango = layout.layout.get();
        pango_layout_set_width(pango, pangoWidth(width));
        pango_layout_set_wrap(pango, currentMode == BreakMode::word ? PANGO_WRAP_WORD_CHAR : PANGO_WRAP_CHAR);
        const int lineCount = pango_layout_get_line_count(pango);
        std::int64_t next = contentEnd;
        bool restart = false;
        for (int index = 0; index < lineCount; ++index) {
            PangoLayoutLine* line = pango_layout_get_line_readonly(pango, index);
            const std::int64_t lineStart =
                position + layout.unitOfByte[static_cast<std::size_t>(line->start_index)];
            // The end comes from where the next line starts, not from this line's own length, so
            // units Pango leaves between two lines belong to the earlier one.
            std::int64_t lineEnd = contentEnd;
            if (index + 1 < lineCount) {
                PangoLayoutLine* following = pango_layout_get_line_readonly(pango, index + 1);
                lineEnd = position + layout.unitOfByte[static_cast<std::size_t>(following->start_index)];
            }
            if (lineEnd <= lineStart && lineStart < contentEnd) continue;  // controls only
            // Half a point of overshoot is let pass: at a width of 200, 200.4 is kept and 200.6 is
            // broken again. A single cluster wider than the line is kept, as nothing in it can be
            // split.
            const double lineWidth = inkedWidth(layout, line, text->text, position, lineStart, lineEnd);
            if (!clusterOnce && currentMode == BreakMode::word && lineWidth > width + 0.5 &&
                holdsSeveralClusters(pango, line)) {
                // The suggested break overshoots: this one line is broken again at clusters.
                next = lineStart;
                restart = true;
                break;
            }
            PangoRectangle logical{};
            pango_layout_line_get_extents(line, nullptr, &logical);
            const bool last = lineEnd == contentEnd;
            // Pango measures y downwards from the baseline, so the top is negative: y -12288 with
            // height 16384 gives an ascent of 12 and a descent of 4.
            lines.push_back(LaidLine{
                .text = text,
                .range = {lineStart, (last ? delimiterEnd : lineEnd) - lineStart},
                .width = lineWidth,
                .ascent = -static_cast<double>(logical.y) / PANGO_SCALE,
                .descent = static_cast<double>(logical.height + logical.y) / PANGO_SCALE,
                .leading = 0,
            });
            // Only the first line is taken from the cluster layout; the text after it is laid out
            // afresh in the caller's mode.
            if (clusterOnce) {
                next = lineEnd;
                restart = true;
                break;
            }
        }
        // Without a restart the lines already reach the end of the content. Otherwise the flag
        // flips, on for the line that overshot and off again after it.
        if (!restart) return;
        clusterOnce = !clusterOnce;
        position = next;
    } while (position < contentEnd);
}

ChunkResult typesetChunk(const std::shared_ptr<const AttributedText>& text, BreakMode mode, bool keepTail,
                         double width) {
    ChunkResult result;
    const std::u16string& units = text->text;
    const std::int64_t length = text->length();
    // A chunk that ends in a separator has a complete last paragraph, so nothing needs to be held
    // back.
    const bool endsWithSeparator = !units.empty() && isParagraphSeparator(units.back());
    std::int64_t start = 0;
    while (start < length) {
        const auto [contentEnd, delimiterEnd] = paragraphEnd(units, start);
        const std::size_t before = result.lines.size();
        typesetParagraph(text, mode, width, start, contentEnd, delimiterEnd, result.lines);
        // The code below reads the last line, and a paragraph without lines would drop its units
        // from the tiling.
        if (result.lines.size() == before) {
            platform::fatal("text layout: a paragraph gave no lines");
        }
        // If the last line of a 4,096-unit chunk starts at 4050, `consumed` is 4050 and those 46
        // units are typeset again with what follows. If it is the chunk's only line, nothing is
        // consumed.
        if (!keepTail && delimiterEnd == length && !endsWithSeparator) {
            // The unfinished last paragraph is left for the next chunk, from its last line on.
            result.consumed = result.lines.back().range.location;
            result.lines.pop_back();
            return result;
        }
        start = delimiterEnd;
    }
    result.consumed = length;
    return result;
}

void applyParagraphDirection(AttributedText& chunk, std::int64_t chunkStart, ParagraphContext& context) {
    // A chunk that begins at a paragraph start can find its direction from its own text.
    if (context.paragraphStart >= chunkStart || chunk.text.empty()) return;
    // An explicit style wins over the direction found from the characters.
    if (chunk.paragraphStyleAt(0)) return;
    // A paragraph spread over many chunks is scanned once, not again for each chunk.
    if (context.cachedDirection == 3 || context.cachedStart != context.paragraphStart) {
        context.cachedDirection =
            static_cast<std::uint8_t>(firstStrongDirection(context.paragraphStart, context.text->text));
        context.cachedStart = context.paragraphStart;
    }
    if (context.cachedDirection > 1) return;
    std::int64_t end = 0;
    while (end < chunk.length() && !isParagraphSeparator(chunk.text[static_cast<std::size_t>(end)])) ++end;
    // Covers the first paragraph with its separator, or the whole chunk when there is none; later
    // paragraphs find their own direction.
    end = std::min(end + 1, chunk.length());
    chunk.paragraphStyles.insert(
        chunk.paragraphStyles.begin(),
        {{0, end},
         context.cachedDirection == 0 ? WritingDirection::leftToRight : WritingDirection::rightToLeft});
}

/// Moves `end` back to the start of the cluster holding it, or forward to its end when that
/// start is not after `position`.
std::int64_t clusterBoundary(icu::BreakIterator& clusters, std::int64_t position, std::int64_t end,
                             std::int64_t length) {
    if (end >= length || clusters.isBoundary(static_cast<int32_t>(end))) return std::min(end, length);
    const std::int64_t before = clusters.preceding(static_cast<int32_t>(end));
    // The result must lie after `position`, or the chunk would be empty and the caller would not
    // advance. With a cluster from 4095 to 4098 and `end` at 4096, the cut goes to 4095, or to
    // 4098 if `position` is already 4095.
    if (before > position) return before;
    const std::int64_t after = clusters.following(static_cast<int32_t>(end));
    return after == icu::BreakIterator::DONE ? length : std::min<std::int64_t>(after, length);
}
}  // namespace

std::vector<LaidLine> typesetLines(const std::shared_ptr<const AttributedText>& text, BreakMode mode,
                                   double width) {
    const std::int64_t length = text->length();
    if (length == 0) return {};
    // The lines share the caller's text here, so their ranges index it directly; in the chunked
    // path they index the chunk.
    if (length <= chunkLength) return typesetChunk(text, mode, true, width).lines;

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) platform::fatal("text layout: no ICU character break iterator");
    // Borrows the text's buffer without copying it, and the iterator reads through it, so both
    // must stay unchanged until the loop is done.
    const icu::UnicodeString alias(false, text->text.data(), static_cast<int32_t>(length));
    clusters->setText(alias);

    std::vector<LaidLine> lines;
    ParagraphContext context{.text = text.get()};
    std::int64_t position = 0;
    std::int64_t size = chunkLength;
    while (position < length) {
        const std::int64_t end =
            clusterBoundary(*clusters, position, std::min(position + size, length), length);
        auto chunk = std::make_shared<AttributedText>(text->substring({position, end - position}));
        applyParagraphDirection(*chunk, position, context);
        const bool reachesEnd = end == length;
        ChunkResult result = typesetChunk(chunk, mode, reachesEnd, width);
        if (result.lines.empty() && !reachesEnd) {
            // The start stays put and the size goes from 4,096 to 8,192 and so on, until a line is
            // complete or the text ends.
            size *= 2;  // one paragraph filled the chunk without a complete line
            continue;
        }
        lines.insert(lines.end(),
                     std::make_move_iterator(result.lines.begin()),
                     std::make_move_iterator(result.lines.end()));
        // Looks back through the consumed units for the last separator. With none, the next chunk
        // is still in the same paragraph and the known start stands.
        for (std::int64_t index = position + result.consumed; index > position; --index) {
            if (isParagraphSeparator(text->text[static_cast<std::size_t>(index - 1)])) {
                context.paragraphStart = index;
                break;
            }
        }
        position += result.consumed;
        size = chunkLength;
    }
    return lines;
}

int firstStrongDirection(std::int64_t start, const std::u16string& text) {
    for (auto index = static_cast<std::size_t>(std::max<std::int64_t>(start, 0)); index < text.size();) {
        if (isParagraphSeparator(text[index])) return 2;
        const char16_t unit = text[index];
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            const bool paired = unit <= 0xDBFF && index + 1 < text.size() && text[index + 1] >= 0xDC00 &&
                                text[index + 1] <= 0xDFFF;
            // A lone surrogate is no character and must not decide the direction.
            if (!paired) {
                ++index;  // unpaired surrogates are skipped
                continue;
            }
        }
        std::size_t units = 1;
        const char32_t scalar = scalarAt(text, index, units);
        index += units;
        // Tested before the alphabetic check, because Hebrew and Arabic letters are alphabetic too
        // and would otherwise count as left-to-right. Digits and punctuation pass both tests, so
        // "12, abc" gives 0.
        if (isRightToLeftScalar(scalar)) return 1;
        if (platform::Unicode::isAlphabetic(scalar)) return 0;
    }
    return 2;
}

std::optional<WritingDirection> paragraphDirection(const AttributedText& text, std::int64_t index) {
    // An index past either end is clamped, then moved back to just after the previous separator,
    // so the answer is the same for each index within a paragraph's content.
    std::int64_t start = std::clamp<std::int64_t>(index, 0, text.length());
    while (start > 0 && !isParagraphSeparator(text.text[static_cast<std::size_t>(start - 1)])) --start;
    if (const auto styled = text.paragraphStyleAt(start)) return styled;
    switch (firstStrongDirection(start, text.text)) {
        case 0: return WritingDirection::leftToRight;
        case 1: return WritingDirection::rightToLeft;
        // No strong character decides it, so the choice is the caller's; the typesetting here
        // takes left-to-right.
        default: return std::nullopt;
    }
}
}  // namespace TextLayout
}  // namespace pelliton
