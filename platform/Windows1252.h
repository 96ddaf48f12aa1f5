#pragma once

#include <cstdint>
#include <optional>

/// The Windows-1252 code page: Latin-1 with printable characters in place of most of the C1
/// controls 0x80 to 0x9F.
namespace platform::Windows1252 {
/// The code point of `byte`; no value for the five bytes the code page leaves undefined
/// (0x81, 0x8D, 0x8F, 0x90, 0x9D).
[[nodiscard]] std::optional<char32_t> decode(std::uint8_t byte);
/// The byte that stands for `c`; no value when the code page lacks it.
[[nodiscard]] std::optional<std::uint8_t> encode(char32_t c);
}  // namespace platform::Windows1252
