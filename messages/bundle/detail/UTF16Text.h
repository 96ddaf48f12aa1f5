#pragma once

#include <string>
#include <string_view>

#include <unicode/unistr.h>

namespace pelliton::detail {
/// The UTF-16 form of UTF-8 text, every invalid byte sequence one U+FFFD, as the platform decodes.
[[nodiscard]] icu::UnicodeString toUTF16(std::string_view text);
/// The UTF-8 form of UTF-16 text.
[[nodiscard]] std::string toUTF8(const icu::UnicodeString& text);
}  // namespace pelliton::detail
