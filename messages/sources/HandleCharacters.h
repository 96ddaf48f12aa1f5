#pragma once

#include <string_view>
#include <vector>

/// The characters phone-number handles are read by, shared by the handle keys.
namespace pelliton::HandleCharacters {
/// The text's characters (grapheme clusters), each a view into `text`.
[[nodiscard]] std::vector<std::string_view> split(std::string_view text);
/// True for one of the separators written between a phone number's digits: "-().‐‑‒–—/".
[[nodiscard]] bool isSeparator(std::string_view character);
}  // namespace pelliton::HandleCharacters
