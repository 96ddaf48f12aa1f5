/*
 * Fills 16 bytes from the kernel, overwrites the version and variant bits, and writes them as 36
 * characters.
 */
#include "platform/UUID.h"

#include <array>
#include <cerrno>
#include <cstdint>

#include <sys/random.h>

#include "platform/Fatal.h"

namespace platform {
std::string randomUUID() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // The call can return fewer bytes than asked, so each pass requests only the rest.
        const ssize_t count = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (count < 0) {
            if (errno == EINTR) continue;
            fatal("getrandom failed");
        }
        filled += static_cast<std::size_t>(count);
    }
    // Byte 6 gets the high digit 4; byte 8 keeps its low six bits, so 0xFF becomes 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        if (index == 4 || index == 6 || index == 8 || index == 10) text += '-';
        text += digits[bytes[index] >> 4];
        text += digits[bytes[index] & 0x0F];
    }
    return text;
}
}  // namespace platform
