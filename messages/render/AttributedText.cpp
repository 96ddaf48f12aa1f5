/*
 * Builds, cuts and joins UTF-16 text whose styles and directions are kept as runs beside it, and
 * sorts scalars by script. attributedText and redactedText create such values from UTF-8;
 * substring and append then shift the runs so that they keep indexing the text they travel with.
 * Run offsets count UTF-16 units, so a scalar above U+FFFF counts as two. The contains functions
 * walk UTF-8 one scalar at a time and stop at the first match.
 */
#include "messages/render/AttributedText.h"

#include <algorithm>

#include "platform/Unicode.h"

namespace pelliton {
namespace {
constexpr char32_t leftToRightIsolate = 0x2066;
constexpr char32_t rightToLeftIsolate = 0x2067;
constexpr char32_t firstStrongIsolate = 0x2068;
constexpr char32_t popDirectionalIsolate = 0x2069;

// The four isolate controls are consecutive, U+2066 to U+2069, so one range check covers the three
// openers and the closer.
bool isIsolateControl(char32_t scalar) {
    return scalar >= leftToRightIsolate && scalar <= popDirectionalIsolate;
}

void appendUTF16(std::u16string& out, char32_t scalar) {
    // Scalars above U+FFFF need a surrogate pair. For U+1F600 the remainder is 0xF600: its upper
    // bits give 0x3D and its low ten bits 0x200, so the units are 0xD83D and 0xDE00.
    if (scalar > 0xFFFF) {
        scalar -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (scalar >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (scalar & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(scalar));
    }
}

template <class Predicate>
bool anyScalar(std::string_view text, Predicate predicate) {
    // nextCodePoint moves the offset forward itself, which is what ends the loop.
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (predicate(platform::Unicode::nextCodePoint(text, offset))) return true;
    }
    return false;
}

std::vector<StyleRun> clippedStyles(const std::vector<StyleRun>& runs, TextRange range) {
    std::vector<StyleRun> result;
    for (const StyleRun& run : runs) {
        const auto start = std::max(run.range.location, range.location);
        const auto end = std::min(run.range.end(), range.end());
        // Runs that only touch the range, or miss it, are dropped. A run at 4 with length 6,
        // clipped to the range 6 to 16, overlaps from 6 to 10 and becomes location 0, length 4.
        if (end > start) result.push_back({{start - range.location, end - start}, run.style});
    }
    return result;
}

std::vector<DirectionRun> clippedDirections(const std::vector<DirectionRun>& runs, TextRange range) {
    std::vector<DirectionRun> result;
    for (const DirectionRun& run : runs) {
        const auto start = std::max(run.range.location, range.location);
        const auto end = std::min(run.range.end(), range.end());
        if (end > start) result.push_back({{start - range.location, end - start}, run.direction});
    }
    return result;
}
}  // namespace

TextStyle AttributedText::styleAt(std::int64_t index) const {
    for (const StyleRun& run : styles) {
        if (index >= run.range.location && index < run.range.end()) return run.style;
    }
    // The fallback also answers for an index that no run covers; with no runs at all the default
    // style is returned.
    return styles.empty() ? TextStyle{} : styles.back().style;
}

std::optional<WritingDirection> AttributedText::paragraphStyleAt(std::int64_t index) const {
    for (const DirectionRun& run : paragraphStyles) {
        if (index >= run.range.location && index < run.range.end()) return run.direction;
    }
    return std::nullopt;
}

AttributedText AttributedText::substring(TextRange range) const {
    range.location = std::clamp<std::int64_t>(range.location, 0, length());
    // Clamped after the location, because the limit depends on it: in a text of 12 units, location
    // 8 with length 10 becomes length 4. The limit cannot be negative once the location lies
    // within the text.
    range.length = std::clamp<std::int64_t>(range.length, 0, length() - range.location);
    return AttributedText{
        .text = text.substr(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length)),
        .styles = clippedStyles(styles, range),
        .directions = clippedDirections(directions, range),
        .paragraphStyles = clippedDirections(paragraphStyles, range),
    };
}

void AttributedText::append(const AttributedText& other) {
    // Taken before the text grows, since the appended runs must move by the old length.
    const auto offset = length();
    text += other.text;
    for (StyleRun run : other.styles) {
        run.range.location += offset;
        styles.push_back(run);
    }
    for (DirectionRun run : other.directions) {
        run.range.location += offset;
        directions.push_back(run);
    }
    for (DirectionRun run : other.paragraphStyles) {
        run.range.location += offset;
        paragraphStyles.push_back(run);
    }
}

std::string AttributedText::utf8() const {
    std::u32string scalars;
    scalars.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char16_t unit = text[index];
        // A high surrogate counts as paired only when a low one follows. The bounds check comes
        // first, so a high surrogate in the last position falls through to the replacement branch.
        if (unit >= 0xD800 && unit <= 0xDBFF && index + 1 < text.size() && text[index + 1] >= 0xDC00 &&
            text[index + 1] <= 0xDFFF) {
            scalars.push_back(0x10000 + ((char32_t(unit) - 0xD800) << 10) +
                              (char32_t(text[index + 1]) - 0xDC00));
            // Skips the low surrogate just consumed, which would otherwise be reported as
            // unpaired.
            ++index;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            scalars.push_back(0xFFFD);
        } else {
            scalars.push_back(unit);
        }
    }
    return platform::Unicode::encode(scalars);
}

AttributedText attributedText(std::string_view text, const Font& font, Color color) {
    // The isolate state machine: controls never reach the output, isolates do not nest, and
    // one still open at the end records nothing.
    enum class State { closed, leftToRight, byContent };
    AttributedText result;
    State state = State::closed;
    std::int64_t openStart = 0;
    bool contentIsRightToLeft = false;
    bool contentIsEmpty = true;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const char32_t scalar = platform::Unicode::nextCodePoint(text, offset);
        if (!isIsolateControl(scalar)) {
            appendUTF16(result.text, scalar);
            if (state != State::closed) {
                contentIsEmpty = false;
                // One right-to-left scalar anywhere in the isolate settles it; later left-to-right
                // text does not undo it.
                contentIsRightToLeft = contentIsRightToLeft || isRightToLeftScalar(scalar);
            }
            continue;
        }
        if (scalar == popDirectionalIsolate) {
            // A closer without an opener, or an isolate with no content, records no run. For "a",
            // U+2066, "bc", U+2069 the text is "abc" and the run has location 1, length 2.
            if (state != State::closed && !contentIsEmpty) {
                const bool rightToLeft = state == State::byContent && contentIsRightToLeft;
                result.directions.push_back(
                    {{openStart, result.length() - openStart},
                     rightToLeft ? WritingDirection::rightToLeft : WritingDirection::leftToRight});
            }
            state = State::closed;
            continue;
        }
        // U+2067 and U+2068 are both judged by their content. An opener met while another isolate
        // is open restarts the tracking, so the earlier one leaves its text but no direction run.
        state = scalar == leftToRightIsolate ? State::leftToRight : State::byContent;
        openStart = result.length();
        contentIsEmpty = true;
        contentIsRightToLeft = false;
    }
    // The single style is added last, when the full length is known. Empty text gets no style run.
    if (!result.text.empty()) result.styles.push_back({{0, result.length()}, {font, color, false}});
    return result;
}

AttributedText redactedText(std::string_view text, const Font& font) {
    AttributedText result;
    result.text = u"\u2009";
    // Isolate controls stay in the text here and no direction runs are made. An empty input still
    // gives the two thin spaces, styled as one run of length 2.
    for (const char32_t scalar : platform::Unicode::decode(text)) appendUTF16(result.text, scalar);
    result.text += u"\u2009";
    result.styles.push_back({{0, result.length()}, {font, Ink::white, true}});
    return result;
}

std::string isolateLeftToRight(std::string_view text) {
    if (text.empty()) return {};
    return "\u2066" + std::string(text) + "\u2069";
}

std::string strippingBidiControls(std::string_view text) {
    std::u32string kept;
    for (const char32_t scalar : platform::Unicode::decode(text)) {
        if (!isIsolateControl(scalar) && scalar != 0x200E && scalar != 0x200F) kept.push_back(scalar);
    }
    return platform::Unicode::encode(kept);
}

bool isRightToLeftScalar(char32_t s) {
    return (s >= 0x0590 && s <= 0x08FF) || (s >= 0xFB1D && s <= 0xFDFF) || (s >= 0xFE70 && s <= 0xFEFF) ||
           (s >= 0x10800 && s <= 0x10FFF) || (s >= 0x1E800 && s <= 0x1EFFF);
}

bool containsRightToLeft(std::string_view text) { return anyScalar(text, isRightToLeftScalar); }

bool containsComplexScript(std::string_view text) {
    return anyScalar(text, [](char32_t s) {
        return (s >= 0x0590 && s <= 0x1CFF) || (s >= 0xA800 && s <= 0xABFF) || (s >= 0xFB1D && s <= 0xFDFF) ||
               (s >= 0xFE70 && s <= 0xFEFF) || (s >= 0x10800 && s <= 0x11FFF) ||
               (s >= 0x1E800 && s <= 0x1EFFF);
    });
}

bool containsEmojiSequence(std::string_view text) {
    return anyScalar(text, [](char32_t s) {
        return (s >= 0x1F3FB && s <= 0x1F3FF) || s == 0x200D || s == 0x20E3 || (s >= 0xE0020 && s <= 0xE007F);
    });
}

bool containsFlag(std::string_view text) {
    return anyScalar(text, [](char32_t s) { return s >= 0x1F1E6 && s <= 0x1F1FF; });
}
}  // namespace pelliton
