#include "workbook/ExportCRC32.h"

#include <algorithm>
#include <limits>

#include <zlib.h>

namespace workbook::ExportCRC32 {
// zlib computes the same CRC-32 several bytes at a time, far faster than a byte table.
std::uint32_t update(std::span<const std::uint8_t> bytes, std::uint32_t previous) {
    uLong crc = previous;
    while (!bytes.empty()) {
        const auto length = std::min<std::size_t>(bytes.size(), std::numeric_limits<uInt>::max());
        crc = crc32(crc, bytes.data(), static_cast<uInt>(length));
        bytes = bytes.subspan(length);
    }
    return static_cast<std::uint32_t>(crc);
}
}  // namespace workbook::ExportCRC32
