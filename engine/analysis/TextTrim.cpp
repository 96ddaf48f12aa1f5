/*
 * Trims UTF-8 text by decoding code points inward from each end until the predicate rejects one,
 * returning a view into the caller's buffer.
 */
#include "engine/analysis/TextTrim.h"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace mirovan::TextTrim {
namespace {
template <class Predicate>
std::string_view trimmed(std::string_view text, Predicate trims) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        // Malformed bytes give a negative c, which ends the scan and keeps them.
        if (c < 0 || !trims(static_cast<char32_t>(c))) break;
        start = next;
    }
    std::int32_t end = length;
    // When the first loop trimmed everything, start equals length and the view is empty.
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !trims(static_cast<char32_t>(c))) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}
}  // namespace

bool isSpace(char32_t c) {
    // Tab is a control character, so the category test below would miss it.
    if (c < 0x80) return c == U' ' || c == U'\t';
    return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isSpaceOrLineBreak(char32_t c) {
    // Unicode classes these as controls or line and paragraph separators, so isSpace rejects them.
    return isSpace(c) || (c >= U'\n' && c <= U'\r') || c == U'\u0085' || c == U'\u2028' || c == U'\u2029';
}

std::string_view spaces(std::string_view text) { return trimmed(text, isSpace); }

std::string_view spacesAndLineBreaks(std::string_view text) { return trimmed(text, isSpaceOrLineBreak); }
}  // namespace mirovan::TextTrim
