#pragma once

#include <cstdint>
#include <span>

namespace workbook::ExportCRC32 {
/// The CRC-32 of ZIP (ISO 3309, reflected polynomial 0xEDB88320) of `bytes`, continued
/// from `previous` (start with 0).
[[nodiscard]] std::uint32_t update(std::span<const std::uint8_t> bytes, std::uint32_t previous);
}  // namespace workbook::ExportCRC32
