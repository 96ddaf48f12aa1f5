#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/unistr.h>

namespace workbook::detail {
[[nodiscard]] icu::UnicodeString toUnicode(std::string_view text);
[[nodiscard]] std::string toUTF8(const icu::UnicodeString& text);
/// UTF-16 offsets of every grapheme-cluster boundary of `text`, 0 and its length included.
[[nodiscard]] std::vector<std::int32_t> characterBoundaries(const icu::UnicodeString& text);
/// Root-locale Unicode lower case.
[[nodiscard]] std::string lowercased(std::string_view text);
}  // namespace workbook::detail
