#pragma once

#include <string_view>

/// Trimming by the parsers' white-space sets: the tab and the Unicode space separators (category
/// Zs, so no-break, ideographic and the other wide spaces too), optionally with the line breaks
/// U+000A to U+000D, U+0085, U+2028 and U+2029. Malformed UTF-8 is never trimmed.
namespace mirovan::TextTrim {
[[nodiscard]] bool isSpace(char32_t c);
[[nodiscard]] bool isSpaceOrLineBreak(char32_t c);
/// `text` without leading and trailing spaces and tabs; line breaks stay.
[[nodiscard]] std::string_view spaces(std::string_view text);
[[nodiscard]] std::string_view spacesAndLineBreaks(std::string_view text);
}  // namespace mirovan::TextTrim
