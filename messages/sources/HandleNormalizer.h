#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

/// The comparable key of a contact's phone number or e-mail address as a phone's address book
/// stores it. Pure functions: no state, no failure.
namespace pelliton::HandleNormalizer {
/// The number of trailing digits in a suffix key.
inline constexpr std::size_t suffixLength = 8;

/// One scheme prefix and the format characters removed, then "+" and digits of a number, or the
/// whole text lower-cased when a letter stands among them; possibly empty.
[[nodiscard]] std::string normalize(std::string_view text);
/// True when the raw text contains "@".
[[nodiscard]] bool isEmail(std::string_view text);
/// The last eight digits of a key made of digits only; none for e-mail and short numbers.
[[nodiscard]] std::optional<std::string> suffixKey(std::string_view text);
/// Whether both handles name the same person, assuming no calling code.
[[nodiscard]] bool sameHandle(std::string_view a, std::string_view b);
}  // namespace pelliton::HandleNormalizer
