/*
 * Maps single bytes to code points and back, through a 32-entry table for 0x80 to 0x9F and by
 * equal value elsewhere.
 */
#include "platform/Windows1252.h"

#include <array>
#include <cstddef>

namespace platform::Windows1252 {
namespace {
/// The code points of bytes 0x80 to 0x9F; 0 where the code page leaves the byte undefined.
constexpr std::array<char16_t, 32> high{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};
}  // namespace

std::optional<char32_t> decode(std::uint8_t byte) {
    if (byte < 0x80 || byte > 0x9F) return byte;
    // Byte 0x80 reads entry 0, the euro sign U+20AC.
    const char16_t mapped = high[byte - 0x80];
    if (mapped == 0) return std::nullopt;
    return mapped;
}

std::optional<std::uint8_t> encode(char32_t c) {
    // Code points 0x80 to 0x9F are left to the search, which finds none of them: U+0085 has no
    // byte, although byte 0x85 decodes to U+2026.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
    for (std::size_t index = 0; index < high.size(); ++index) {
        if (high[index] != 0 && high[index] == c) return static_cast<std::uint8_t>(0x80 + index);
    }
    return std::nullopt;
}
}  // namespace platform::Windows1252
