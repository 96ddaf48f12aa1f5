#pragma once

#include <string>
#include <string_view>

#include <unicode/unistr.h>

namespace pelliton::detail {
/// The UTF-16 form of UTF-8 text, every invalid byte sequence one U+FFFD, as the platform decodes.
[[nodiscard]] icu::UnicodeString toUTF16(std::string_view text);
/// Defined once, beside the workbook writer, which declares it too.
[[nodiscard]] std::string toUTF8(const icu::UnicodeString& text);
}  // namespace pelliton::detail
