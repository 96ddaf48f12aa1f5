#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::Unicode {
// The three white-space sets of the design.
/// Tab and the space separators (Zs: the space, no-break, thin, ideographic… spaces).
[[nodiscard]] bool isSpaceOrTab(char32_t c);
/// `isSpaceOrTab` plus the line breaks LF, VT, FF, CR, NEL, LS, PS.
[[nodiscard]] bool isSpaceOrLineBreak(char32_t c);
/// Unicode White_Space (no-break and thin spaces included).
[[nodiscard]] bool isWhiteSpace(char32_t c);

/// General category Cf: directional marks, zero-width joiners, the byte-order mark and the like.
[[nodiscard]] bool isFormatCharacter(char32_t c);

/// Unicode Alphabetic.
[[nodiscard]] bool isAlphabetic(char32_t c);
/// Any code point with a numeric type (decimal digits, other digits, numerals).
[[nodiscard]] bool isNumeric(char32_t c);
/// A decimal digit of any script (general category Nd).
[[nodiscard]] bool isDecimalDigit(char32_t c);
/// Letters and digits: Alphabetic or a numeric type.
[[nodiscard]] bool isLetterOrDigit(char32_t c);

/// The code points of UTF-8 text; invalid bytes become U+FFFD.
[[nodiscard]] std::u32string decode(std::string_view text);
/// The code point at byte `offset`, moving `offset` past it; invalid bytes give U+FFFD, as `decode`.
[[nodiscard]] char32_t nextCodePoint(std::string_view text, std::size_t& offset);
/// True when every byte is below 0x80.
[[nodiscard]] bool isASCII(std::string_view text);
/// 0-9 only.
[[nodiscard]] constexpr bool isASCIIDigit(char c) { return c >= '0' && c <= '9'; }
/// A-Z and a-z only.
[[nodiscard]] constexpr bool isASCIILetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
/// The text with A-Z lowered and every other byte as it is.
[[nodiscard]] std::string asciiLowercased(std::string_view text);
[[nodiscard]] std::string encode(std::u32string_view text);
[[nodiscard]] std::string encode(char32_t c);
/// True when the bytes are well-formed UTF-8.
[[nodiscard]] bool isValidUTF8(std::string_view bytes);
/// Length in UTF-16 code units, the unit the design's regex positions count.
[[nodiscard]] std::size_t utf16Length(std::string_view text);

/// Grapheme clusters ("characters"): "\r\n" and "e\u0301" count one each.
[[nodiscard]] std::size_t characterCount(std::string_view text);
/// The first `count` characters of `text` (all of it when shorter).
[[nodiscard]] std::string characterPrefix(std::string_view text, std::size_t count);
/// The byte offset where each character starts, then `text.size()`; {0} for empty text.
[[nodiscard]] std::vector<std::size_t> characterBoundaries(std::string_view text);

/// Canonical composition (NFC): the key for "canonically equivalent" comparisons.
[[nodiscard]] std::string nfc(std::string_view text);
[[nodiscard]] std::string lowercased(std::string_view text);
[[nodiscard]] std::string uppercased(std::string_view text);
/// Unicode full case folding.
[[nodiscard]] std::string caseFolded(std::string_view text);
/// Case- and diacritic-insensitive folding: lower case, canonical decomposition,
/// combining marks removed.
[[nodiscard]] std::string foldCaseAndDiacritics(std::string_view text);

/// `text` without leading and trailing characters of the given set.
[[nodiscard]] std::string_view trimSpaceOrTab(std::string_view text);
[[nodiscard]] std::string_view trimSpaceOrLineBreak(std::string_view text);
[[nodiscard]] std::string_view trimWhiteSpace(std::string_view text);
}  // namespace platform::Unicode
