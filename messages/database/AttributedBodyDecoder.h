#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace pelliton::AttributedBodyDecoder {
/// The cleaned text of a typed-stream archive ("streamtyped"): the guarded unarchiver first,
/// the byte scan as the fallback; nothing exactly when the scan finds no string.
[[nodiscard]] std::optional<std::string> decode(std::span<const std::uint8_t> bytes);
/// The unarchiver's text, only for an archive with the header, a final 0x86, a string the scan
/// finds, and a class census made of allowed classes that names an attributed string.
[[nodiscard]] std::optional<std::string> unarchiveIfSafe(std::span<const std::uint8_t> bytes);
/// The first archived string, read straight from the bytes after "NSString"; nothing when it is
/// missing, runs past the end or is not UTF-8.
[[nodiscard]] std::optional<std::string> scanString(std::span<const std::uint8_t> bytes);
/// The class names defined in the archive; the empty set for fewer than 3 bytes, nothing for a
/// malformed archive.
[[nodiscard]] std::optional<std::set<std::string>> archivedClassNames(std::span<const std::uint8_t> bytes);
/// More than 13 bytes starting 0x04 0x0B "streamtyped".
[[nodiscard]] bool hasTypedStreamHeader(std::span<const std::uint8_t> bytes);
/// The text of an unarchived string or attributed string; nothing for another object or failure.
[[nodiscard]] std::optional<std::string> unarchive(std::span<const std::uint8_t> bytes);
/// Removes attachment placeholders (U+FFFC) and, at either end, the white space around them; a
/// text without any placeholder comes back unchanged.
[[nodiscard]] std::string cleanText(std::string_view text);
}  // namespace pelliton::AttributedBodyDecoder
