#pragma once

#include <optional>
#include <string>
#include <string_view>

/// The comparable key of an address-book value of this computer's contacts. Pure functions.
namespace pelliton::MessagesHandleNormalizer {
/// An e-mail address lower-cased; else "+" (for a leading "+" or "00") and the ASCII digits;
/// else the trimmed text lower-cased. Possibly empty.
[[nodiscard]] std::string normalize(std::string_view text);
/// The last eight numeric characters of the key; none for e-mail and short numbers.
[[nodiscard]] std::optional<std::string> suffixKey(std::string_view text);
}  // namespace pelliton::MessagesHandleNormalizer
